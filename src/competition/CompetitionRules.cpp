#include "CompetitionRules.h"

#include <cmath>

#include "competition/Fees.h"
#include "core/EntryFacts.h"

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorText.h"

namespace competition {

namespace {

const QString kId = QStringLiteral("GA_ID");

// A name of spaces alone counts as missing, so it too gets the default.
bool isBlank(const ds::Field& f) {
    return f.isNull() || f.asString().trimmed().isEmpty();
}

// A special ranking in use has a name (the default one when none was typed); one not in use
// keeps none.
void nameSpecialRanking(ds::Dataset& record, const char* flag, const char* name,
                        const QString& defaultName) {
    ds::Field& used = record.field(QString::fromLatin1(flag));
    ds::Field& title = record.field(QString::fromLatin1(name));
    if (used.asInteger() == 1) {
        if (isBlank(title)) title.setValue(defaultName);
    } else if (!title.isNull()) {
        title.clear();
    }
}

// A number field that refuses values outside least..most (an empty one is left alone).
void limit(ds::Field& field, qint64 least, qint64 most, const QString& what) {
    // The bounds and the text are captured by value because the check outlives this call. Both
    // ends are accepted: with 1 as the least, 0 is refused and 1 passes.
    field.validate = [least, most, what](const ds::Field&, const QVariant& value) {
        if (db::isNullValue(value)) return;
        const qint64 n = value.toLongLong();
        if (n < least || n > most)
            throw ds::UserError(QString::fromUtf8("%1 deve essere un numero da %2 a %3: %4 non è "
                                                  "accettato")
                                    .arg(what)
                                    .arg(least)
                                    .arg(most)
                                    .arg(n));
    };
}

}  // namespace

CompetitionRules::CompetitionRules(TData& data, db::Transaction& trGara, ui::Prompter& prompter)
    : tbGara(trGara),
      tbQuoteGara(trGara),
      m_data(data),
      m_tr(trGara),
      m_prompter(prompter),
      m_unpaid(trGara, QStringLiteral("SELECT COUNT(IS_TESSERA) AS NUM FROM ISCRITTI\n"
                                      "WHERE IS_IDGARA=:GA_ID AND %1 AND IS_PAGATO=0")
                           .arg(entry::sql::notWaiting())) {
    tbGara.setSelectSql(QStringLiteral("select * from GARE where GA_ID=:IDGARA"));
    tbGara.setUpdateTable(QStringLiteral("GARE"), {kId});
    tbGara.setGenerator(kId, QStringLiteral("GEN_GARE_ID"));
    for (const char* flag : {"GA_USAFRECCE", "GA_USA_SPEC_1", "GA_USA_SPEC_2"})
        tbGara.field(QString::fromLatin1(flag)).required = true;
    tbGara.field(QStringLiteral("GA_TIPO")).onChange = [this](ds::Field& f) {
        tbGaraGA_TIPOChange(f);
    };
    limit(tbGara.field(QStringLiteral("GA_NUMPIAZZ")), 1, MaxButts,
          QString::fromUtf8("Il numero di piazzole"));
    limit(tbGara.field(QStringLiteral("GA_POSTI")), 0, MaxPlaces,
          QString::fromUtf8("Il numero di posti disponibili"));
    limit(tbGara.field(QStringLiteral("GA_NUMMAX")), 0, MaxArchersPerButt,
          QString::fromUtf8("Il numero massimo di arcieri per piazzola"));
    limit(tbGara.field(QStringLiteral("GA_NUMMIN")), 0, MaxArchersPerButt,
          QString::fromUtf8("Il numero minimo di arcieri per piazzola"));
    limit(tbGara.field(QStringLiteral("GA_MIGLIORI_COMP")), 1, MaxCompanyScores,
          QString::fromUtf8("Il numero di punteggi sommati per compagnia"));
    tbGara.onNewRecord = [this](ds::Dataset& d) { tbGaraNewRecord(d); };
    tbGara.beforePost = [this](ds::Dataset& d) { tbGaraBeforePost(d); };
    tbGara.addLookupField(QStringLiteral("L_TIPOGARA"), QStringLiteral("GA_TIPO"), &data.tbTipiGara,
                          QStringLiteral("TG_ID"), QStringLiteral("TG_TIPO"), 30);

    tbQuoteGara.setSelectSql(
        QStringLiteral("select * from QUOTEGARA where QG_GARA=:GA_ID order by QG_CLASSE"));
    tbQuoteGara.setUpdateTable(QStringLiteral("QUOTEGARA"), {QStringLiteral("QG_ID")});
    tbQuoteGara.setGenerator(QStringLiteral("QG_ID"), QStringLiteral("GEN_QUOTEGARA_ID"));
    tbQuoteGara.setMaster(&tbGara);
    tbQuoteGara.field(QStringLiteral("QG_CLASSE")).readOnly = true;
    tbQuoteGara.field(QStringLiteral("QG_QUOTA")).validate =
        [](const ds::Field&, const QVariant& fee) { ValidateFee(fee); };
    // A fee typed on the page is saved at once, as the other pages save theirs:
    // the desk's sheets and the other PCs read it from then on.
    tbQuoteGara.afterPost = [this](ds::Dataset&) {
        if (m_tr.isActive()) m_tr.commitRetaining();
    };
    // and a fee given up (or refused) leaves nothing of its own behind in the transaction
    tbQuoteGara.afterCancel = [this](ds::Dataset&) {
        if (m_tr.isActive()) m_tr.rollbackRetaining();
    };
}

void CompetitionRules::ValidateFee(const QVariant& fee) {
    if (db::isNullValue(fee)) return;  // no fee: the class pays nothing
    const double amount = fee.toDouble();
    if (amount < 0)
        throw ds::UserError(QString::fromUtf8("La quota non può essere negativa: %1")
                                .arg(fees::money(fees::fromNumeric(fee))));
    // the column keeps cents: a third decimal would be rounded away without a word
    if (std::abs(amount * 100.0 - std::round(amount * 100.0)) > 1e-6)
        throw ds::UserError(QString::fromUtf8("La quota ha al massimo due decimali"));
    if (amount >= MaxFee)
        throw ds::UserError(QString::fromUtf8("La quota non può superare %1")
                                .arg(fees::euro(fees::Cents(MaxFee) * 100 - 1)));
}

void CompetitionRules::SaveFees() {
    if (!tbQuoteGara.isEditing()) return;
    try {
        tbQuoteGara.post();
    } catch (...) {
        // Changed, deleted or held by another PC: the row shows what is saved now, and the
        // fee can be typed again over it; nothing of the other PC's is written over.
        tbQuoteGara.refreshRecord();
        throw;
    }
}

// An id of 0 or less means a new competition. The null parameter matches no row, since GA_ID =
// NULL is never true, so the set opens empty and append starts its only record, with the defaults
// from tbGaraNewRecord.
void CompetitionRules::open(qint64 id) {
    if (id <= 0) {
        m_shownGara = 0;
        tbGara.setParam(QStringLiteral("IDGARA"), QVariant());
        tbGara.open();
        tbGara.append();
    } else {
        tbGara.setParam(QStringLiteral("IDGARA"), id);
        tbGara.open();
        m_shownGara = id;
    }
    tbQuoteGara.open();
}

// The choice rests on the number noted by open, not on whether the record is being edited.
QString CompetitionRules::Caption() const {
    if (m_shownGara == 0) return QStringLiteral("Inserimento nuova gara");
    return tbGara.field(QStringLiteral("GA_DESCRI")).asString() + QStringLiteral(" del ") +
           tbGara.field(QStringLiteral("GA_DATA")).asString();
}

void CompetitionRules::tbGaraNewRecord(ds::Dataset& record) {
    const ds::Dataset& settings = m_data.tbImpostazioni;
    if (settings.isActive() && !settings.isEmpty()) {
        record.field(QStringLiteral("GA_NUMMIN"))
            .setValue(settings.valueAt(0, settings.field(QStringLiteral("IM_MINNUM"))));
        record.field(QStringLiteral("GA_NUMMAX"))
            .setValue(settings.valueAt(0, settings.field(QStringLiteral("IM_MAXNUM"))));
    }
    for (const char* flag : {"GA_TERMINATA", "GA_USAFRECCE", "GA_USA_SPEC_1", "GA_USA_SPEC_2"})
        record.field(QString::fromLatin1(flag)).setValue(0);
    record.field(QStringLiteral("GA_MIGLIORI_COMP")).setValue(DefaultCompanyScores);
}

// Choosing a type overwrites both the butts and the places, typed values included. With 24 butts
// for the type and GA_NUMMAX at 6, the places become 144. A type not found leaves butts null:
// GA_NUMPIAZZ is emptied and the places become 0.
void CompetitionRules::tbGaraGA_TIPOChange(ds::Field& type) {
    ds::Dataset& record = type.dataset();
    const ds::Dataset& types = m_data.tbTipiGara;
    QVariant butts;
    if (types.isActive())
        for (int row = 0; row < types.recordCount(); ++row)
            if (types.valueAt(row, types.field(QStringLiteral("TG_ID"))) == type.value())
                butts = types.valueAt(row, types.field(QStringLiteral("TG_NUMPIAZZ")));
    record.field(QStringLiteral("GA_NUMPIAZZ")).setValue(butts);
    // an empty number per butt makes no places: the page then asks for them
    record.field(QStringLiteral("GA_POSTI"))
        .setValue(record.field(QStringLiteral("GA_NUMMAX")).asInteger() * butts.toLongLong());
}

// Runs inside each post of the competition. An exception here stops the post, and save then never
// reaches its commit.
void CompetitionRules::tbGaraBeforePost(ds::Dataset& record) {
    nameSpecialRanking(record, "GA_USA_SPEC_1", "GA_NOME_SPEC_1", QStringLiteral("Speciale 1"));
    nameSpecialRanking(record, "GA_USA_SPEC_2", "GA_NOME_SPEC_2", QStringLiteral("Speciale 2"));
    // Checked at each post with the flag at 1, not only when it changes: a concluded competition
    // edited again must still have its fees paid.
    if (record.field(QStringLiteral("GA_TERMINATA")).asInteger() == 1 && !AllFeesPaid())
        throw ds::UserError(
            QString::fromUtf8("Non sono state pagate tutte le quote: non è "
                              "possibile segnare la gara come conclusa"));
    // Arrows decide ties in the ranking: a ranking prepared with the other setting is stale.
    // Its stamp is the one a deleted entry leaves (no row of the entrants changed).
    const ds::Field& arrows = record.field(QStringLiteral("GA_USAFRECCE"));
    // Only an edited record can have a ranking prepared under the old setting. The update runs in
    // the shared transaction, so save commits it with the record and cancel takes it back.
    if (record.state() == ds::State::Edit && arrows.value() != arrows.oldValue()) {
        db::Query stale(m_tr, QStringLiteral("update CLASSIFICHE set CF_CANCELLATO = "
                                             "gen_id(GEN_CLASSIFICA, 1) where CF_GARA = :G"));
        stale.setParam(QStringLiteral("G"), record.field(kId).value());
        stale.exec();
    }
}

// Counts what the transaction sees in the database. A competition with no entrants gives 0 and so
// counts as paid.
bool CompetitionRules::AllFeesPaid() {
    m_unpaid.setParam(kId, tbGara.field(kId).value());
    return m_unpaid.scalar().toLongLong() == 0;
}

// The order matters: post runs the checks and may throw, which leaves the record unsaved and
// nothing committed.
void CompetitionRules::save() {
    tbGara.post();
    m_tr.commitRetaining();
}

// The typed values are dropped first. The rollback then undoes everything uncommitted in the
// shared transaction, not only the competition's row.
void CompetitionRules::cancel() {
    tbGara.cancel();
    m_tr.rollbackRetaining();
}

// Pending edits are settled first, so the places are judged on what was saved or, after No, on
// what was restored. An exception from save passes to the caller here, while MayClose turns it
// into a message.
bool CompetitionRules::MayLeaveDataPage() {
    if (tbGara.isEditing()) {
        switch (m_prompter.ask(QStringLiteral("Salvare le modifiche effettuate?"),
                               QStringLiteral("Salvataggio Dati"), ui::Icon::Question,
                               ui::Button::Yes | ui::Button::No | ui::Button::Cancel,
                               ui::Button::Yes)) {
            case ui::Button::Yes:
                save();
                break;
            case ui::Button::No:
                cancel();
                break;
            // Cancel or a closed dialog: stay on the page and leave the edit open.
            default:
                return false;
        }
    }
    const ds::Field& places = tbGara.field(QStringLiteral("GA_POSTI"));
    if (!places.isNull() && places.asInteger() > 0) return true;
    m_prompter.show(QStringLiteral("Prima inserire il numero di posti disponibili"),
                    QStringLiteral("Attenzione"), ui::Icon::Error);
    tbGara.edit();  // on a set left empty by "No", a new competition starts again
    if (focusField) focusField(QStringLiteral("GA_POSTI"));
    return false;
}

bool CompetitionRules::MayClose() {
    SaveFees();  // a refused fee keeps the window open, the fee as typed
    if (!tbGara.isEditing()) return true;
    switch (m_prompter.ask(QStringLiteral("Salvare le modifiche ai dati?"),
                           QStringLiteral("Salvataggio dati"), ui::Icon::Warning,
                           ui::Button::Yes | ui::Button::No | ui::Button::Cancel,
                           ui::Button::Yes)) {
        case ui::Button::Yes:
            try {
                save();
            } catch (const ds::Abort&) {
                return false;
            } catch (const std::exception& e) {
                // the window stays open with what was typed; the reason is said plainly
                m_prompter.showWithDetails(
                    QStringLiteral("I dati non sono stati salvati e la finestra resta aperta:\r") +
                        ui::errorText(e),
                    QStringLiteral("Salvataggio dati"), ui::Icon::Error, ui::errorDetails(e));
                return false;
            }
            return true;
        case ui::Button::No:
            cancel();
            return true;
        default:
            return false;
    }
}

// Adds a fee row for each class that lacks one, committing each by itself. With classes A, B and C
// and a row for B present, A is committed, B is refused and rolled back, C is committed; a single
// commit at the end would lose A to B's rollback. That rollback also drops other uncommitted work
// in the shared transaction, so the competition must be saved beforehand.
void CompetitionRules::CreateFeeRows() {
    const ds::Dataset& classes = m_data.tbClassi;
    const QVariant competition = tbGara.field(kId).value();
    for (int row = 0; classes.isActive() && row < classes.recordCount(); ++row) {
        const QVariant code = classes.valueAt(row, classes.field(QStringLiteral("CL_COD")));
        try {
            tbQuoteGara.append();
            tbQuoteGara.field(QStringLiteral("QG_GARA")).setValue(competition);
            tbQuoteGara.field(QStringLiteral("QG_CLASSE")).setValue(code);
            tbQuoteGara.post();
        } catch (const db::Error& e) {
            // The refused record is still pending in the dataset and has to go before the next
            // append. The rollback then clears the transaction, if the error left it active.
            tbQuoteGara.cancel();
            if (m_tr.isActive()) m_tr.rollbackRetaining();
            // the class has its row already: the database refuses a second one
            if (e.isKeyViolation()) continue;
            throw;
        } catch (...) {
            tbQuoteGara.cancel();
            throw;
        }
        if (m_tr.isActive()) m_tr.commitRetaining();
    }
    // Reopened so that the rows are read back from the database in the select's QG_CLASSE order,
    // old and new together.
    tbQuoteGara.close();
    tbQuoteGara.open();
}

}  // namespace competition
