#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/SchemaUpgrade.h"
#include "platform/dataset/Dataset.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/OutputPaths.h"
#include "platform/ui/Prompter.h"

// The data module: the one connection, the main transaction, the reference datasets every
// window resolves codes through, and the small queries several windows share. Every window
// receives it; nothing finds it on its own.
// A QObject so that a window may own it; it has no signals or slots, hence no meta-object, and
// the rules and the command line that use it need no generated code.
class TData : public QObject {
  public:
    // Which waiting list a priority belongs to.
    enum class PriorityOf { Reservations, Entries };

    // database: the file (or server path) to open; DataModuleCreate opens it.
    explicit TData(const QString& database, QObject* parent = nullptr);
    ~TData() override;

    // The database this module opens (a file, or host:/path on a server).
    const QString& database() const { return m_database; }

    // Points the connection at the database and opens the reference datasets. An unopenable
    // database raises db::Error with the engine's text; the module stays usable for a retry.
    void DataModuleCreate();
    // What opening did to an older database (see core::upgradeSchema; the safety backup below
    // is its copy first): from and to the same version when nothing was needed.
    const core::SchemaUpgradeResult& lastUpgrade() const { return m_lastUpgrade; }
    // The message that tells the user an upgrade was done, empty when none was.
    QString upgradeMessage() const;
    // Closes every dataset, then the connection (which commits what is pending).
    void DataModuleDestroy();

    // Whom the data module's own rules and the register windows talk to (the protected
    // competition types, the company code and the logo of the settings). The program sets its
    // message boxes here at start-up, tests a scripted prompter; it must outlive the module.
    void setPrompter(ui::Prompter* prompter) { m_prompter = prompter; }
    // While none is set this is a std::logic_error: what needs the user is refused, so that a
    // protected type stays protected.
    ui::Prompter& prompter() const;

    // The backup taken before work that deletes or rewrites much: answers the file it wrote,
    // throws (db::Error) when it cannot. None is set by default, so that a rule's own tests
    // need none; the program and trivola-cli set one that writes to Backup/ beside the database.
    using SafetyBackup = std::function<QString()>;
    void setSafetyBackup(SafetyBackup backup) { m_safetyBackup = std::move(backup); }
    bool hasSafetyBackup() const { return static_cast<bool>(m_safetyBackup); }
    // Takes that backup when one is set and answers the line the operation's closing message
    // ends with ("Copia di sicurezza: FILE"), empty when none is set. A failure is a
    // ds::UserError saying why: the operation must then not run.
    QString TakeSafetyBackup();

    // What no output file may replace: this module's database and the program's own folder.
    ui::ProtectedPaths ProtectedOutputs() const;

    // A competition type whose TG_CANDELETE is 0 or null is protected: it can be neither
    // changed nor deleted. Types the user makes get 1.
    static bool isProtectedType(const QVariant& canDelete);

    // Ends a window's round of changes to a reference dataset (types, classes, categories) on
    // trTrivolaMain. ok: a pending record is posted (a refusal throws and nothing else happens,
    // so the window can stay open) and the transaction is committed; otherwise the record is
    // cancelled and the whole transaction rolled back. Both retain their context. The dataset
    // is then read again, so that every window sees the list in its order.
    void EndReferenceEdit(ds::Dataset& table, bool ok);

    // --- existence and lookup checks (on trTrivolaMain: committed data only)
    // A card typed as text; a text that is not a whole number is a ds::UserError.
    bool ArcherExists(const QString& card);
    // true for an empty card text (counts as already entered).
    bool EntrantExists(const QString& card, const QString& competition);
    bool FindCompany(const QString& code, QString& name);
    bool CategoryExists(const QString& code);
    bool ClassExists(const QString& code);
    bool IsCaptainQualified(qint64 card);
    QString GetArcherCompany(qint64 card);
    // The card this entrant is paired to; 0 when missing or not paired.
    qint64 GetPairedCard(qint64 competition, qint64 card);
    bool ButtHasScores(qint64 competition, qint64 butt);

    // The places of a competition as every count of them reads them: its number of places, the
    // places admitted entrants take and those reservations not waiting hold.
    struct PlacesCount {
        std::optional<qint64> places;  // none when the competition gives no number (or is missing)
        qint64 admitted = 0;
        qint64 reserved = 0;
        // Neither taken nor reserved; may be negative. Without a number of places there are
        // none, so this is what the others take, below zero: the summary shows it so, and the
        // rules that would admit someone on it refuse instead (FreePlaces).
        qint64 free() const { return places.value_or(0) - admitted - reserved; }
    };
    // The statement of PlacesCount, competition as :GARA, and its reading.
    static QString PlacesCountSql();
    static PlacesCount ReadPlacesCount(db::Query& query, qint64 competition);

    // Places neither taken by admitted entrants nor reserved; may be negative. A competition
    // without a number of places (or a missing one) is a ds::UserError.
    qint64 FreePlaces(qint64 competition);

    // Fills list (when given) with the entrants of the competition paired to card, in card
    // order, and answers how many it listed.
    int ListLinkedEntrants(qint64 competition, qint64 card, QStringList* list, bool includeAbsent,
                           bool numbersOnly, bool sameCompany);

    // For every head of a pairing in the competition, how many of his followers are not absent;
    // read in one statement on the caller's transaction, for lists that show it on every row.
    QHash<qint64, int> PresentFollowerCounts(qint64 competition, db::Transaction& tr);

    // The card number for an archer without a federation card: below every existing one,
    // never 0 (the first is -1).
    qint64 NextProvisionalCard();

    // On the caller's transaction, so that its own uncommitted work counts.
    qint64 NextPriority(PriorityOf kind, qint64 competition, db::Transaction& tr);
    // Gives record the priority p, pushes the others at or after p down by one and closes
    // every gap, so that the priorities run 1..n. Records without a priority keep none.
    void RenumberPriorities(PriorityOf kind, qint64 competition, qint64 record, qint64 priority,
                            db::Transaction& tr);

    db::Connection dbTrivola;
    db::Transaction trTrivolaMain;
    ds::Dataset tbTipiGara;
    ds::Dataset tbClassi;
    ds::Dataset tbCateg;
    ds::Dataset tbImpostazioni;
    ds::Dataset tbArcieri;
    db::Query qNumGare;
    db::Query qNumIscritti;  // FreePlaces
    db::Query qCollegati;    // ListLinkedEntrants

    // Raised while a spreadsheet import runs: the archer window then leaves the hand-editing
    // markers alone.
    bool ImportInProgress = false;
    // The name of the special ranking printed last: the printouts' "ClassSpeciale".
    QString SpecialRankingName;

  private:
    // Each shared routine keeps its own statement, prepared at its first call: they run many
    // times a second while a grid paints or an import walks its rows.
    db::Query qArcherExists{trTrivolaMain};
    db::Query qEntrantExists{trTrivolaMain};
    db::Query qFindCompany{trTrivolaMain};
    db::Query qCategoryExists{trTrivolaMain};
    db::Query qClassExists{trTrivolaMain};
    db::Query qCaptainQualified{trTrivolaMain};
    db::Query qArcherCompany{trTrivolaMain};
    db::Query qPairedCard{trTrivolaMain};
    db::Query qButtHasScores{trTrivolaMain};
    db::Query qProvisionalCard{trTrivolaMain};
    // The statements that run on a caller's transaction, kept per transaction.
    db::Query& callerQuery(const QString& sql, db::Transaction& tr);
    std::vector<std::unique_ptr<db::Query>> m_callerQueries;

    void tbTipiGaraNewRecord(ds::Dataset& d);
    void tbTipiGaraBeforeEdit(ds::Dataset& d);
    void tbTipiGaraBeforeDelete(ds::Dataset& d);
    void tbTipiGaraBeforePost(ds::Dataset& d);
    // A class or category that entries or archers use is neither deleted nor given another code:
    // its archers would drop out of every ranking.
    void refuseGroupCodeInUse(ds::Dataset& d, const QString& codeField, bool deleting);
    void tbImpostazioniIM_CODCOMPValidate(const QVariant& code);

    QString m_database;
    ui::Prompter* m_prompter = nullptr;
    core::SchemaUpgradeResult m_lastUpgrade;
    SafetyBackup m_safetyBackup;
};
