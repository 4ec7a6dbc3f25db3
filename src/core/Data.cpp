/*
 * Keeps the program's database connection, its reference tables and the shared questions asked
 * about archers, entrants, butts and places. The constructor only prepares statements and hooks;
 * DataModuleCreate upgrades the schema and opens the tables, and DataModuleDestroy posts what is
 * still being edited and closes them, so a restore can run the two as a pair around the swap of
 * the file. The tables share trTrivolaMain, so a commit or rollback for one takes in pending
 * changes of the others. Hooks on the tables refuse a change by throwing, after a message or with
 * one. Methods given a transaction work in the caller's instead and leave committing to it.
 */
#include "Data.h"

#include <QCoreApplication>
#include <QDir>

#include "ArcherName.h"
#include "AutoBackup.h"
#include "Codes.h"
#include "DatabaseRecovery.h"
#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"
#include "platform/db/Win1252.h"

namespace {

// A code longer than its column can match nothing; the engine would refuse to compare it.
bool fitsColumn(const QString& code, int width) {
    // The width is measured after conversion to Windows-1252, where a character takes one byte, so
    // the limit is compared with stored bytes.
    return db::toWin1252(code).size() <= width;
}

// Blanks around the number are accepted, but empty text is not: toLongLong fails on it and the
// user gets the error, with the text quoted as typed. A minus sign passes.
qint64 wholeNumber(const QString& text, const QString& what) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) throw ds::UserError(QStringLiteral("'%1' non è un %2 valido").arg(text, what));
    return n;
}

// Negative numbers must get through here, because NextProvisionalCard hands out cards below zero.
qint64 card(const QString& text) {
    return wholeNumber(text, QStringLiteral("numero di tessera"));
}

// For statements that select a COUNT. A null or missing value converts to 0 and so answers false.
bool countIsPositive(db::Query& q) {
    return q.scalar().toLongLong() > 0;
}

void describe(ds::Field& field, const QString& title, bool required) {
    field.label = title;
    field.required = required;
}

// Catches both a QVariant that holds nothing and one that has a type but a null value.
bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Used for the refusal to edit a type as well as for the refusal to delete one.
const QString kTypeCaption = QStringLiteral("Impossibile cancellare");

}  // namespace

// No table is opened here, so building the object does not need a reachable database.
// DataModuleCreate must run before the tables are used.
TData::TData(const QString& database, QObject* parent)
    : QObject(parent),
      trTrivolaMain(dbTrivola, db::TxMode::ReadCommitted),
      tbTipiGara(trTrivolaMain),
      tbClassi(trTrivolaMain),
      tbCateg(trTrivolaMain),
      tbImpostazioni(trTrivolaMain),
      tbArcieri(trTrivolaMain),
      qNumGare(trTrivolaMain, QStringLiteral("select count(GA_ID) FROM GARE")),
      qNumIscritti(trTrivolaMain),
      qCollegati(trTrivolaMain),
      m_database(database) {
    // Types flagged 0, the protected ones, come ahead of those flagged 1; within each flag they go
    // by name.
    tbTipiGara.setSelectSql(QStringLiteral("select * from TIPIGARA ORDER BY TG_CANDELETE,TG_TIPO"));
    tbTipiGara.setUpdateTable(QStringLiteral("TIPIGARA"), {QStringLiteral("TG_ID")});
    tbTipiGara.setGenerator(QStringLiteral("TG_ID"), QStringLiteral("GEN_TIPIGARA_ID"));

    // These hooks run before the dataset acts, so an exception thrown from one of them stops the
    // edit, delete or post.
    tbTipiGara.onNewRecord = [this](ds::Dataset& d) { tbTipiGaraNewRecord(d); };
    tbTipiGara.beforeEdit = [this](ds::Dataset& d) { tbTipiGaraBeforeEdit(d); };
    tbTipiGara.beforeDelete = [this](ds::Dataset& d) { tbTipiGaraBeforeDelete(d); };
    tbTipiGara.beforePost = [this](ds::Dataset& d) { tbTipiGaraBeforePost(d); };

    tbClassi.setSelectSql(QStringLiteral("select * from CLASSI"));
    tbClassi.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
    describe(tbClassi.field(QStringLiteral("CL_COD")), QStringLiteral("Codice"), true);
    tbClassi.field(QStringLiteral("CL_COD")).code = true;
    describe(tbClassi.field(QStringLiteral("CL_CLASSE")), QStringLiteral("Classe"), false);

    // Classes and categories share one rule. The field name is captured by value because the hooks
    // run long after this loop's variables are gone; the last argument tells a deletion from a
    // save.
    for (auto [table, code] : {std::pair{&tbClassi, QStringLiteral("CL_COD")},
                               std::pair{&tbCateg, QStringLiteral("CA_COD")}}) {
        table->beforeDelete = [this, code](ds::Dataset& d) { refuseGroupCodeInUse(d, code, true); };
        table->beforePost = [this, code](ds::Dataset& d) { refuseGroupCodeInUse(d, code, false); };
    }

    // The categories window edits the code and the name only; the sort key is left alone. The
    // table is still named, so that a save checks the row it read.
    tbCateg.setSelectSql(QStringLiteral("select * from CATEGORIE"));
    tbCateg.setUpdateTable(QStringLiteral("CATEGORIE"), {QStringLiteral("CA_COD")});
    tbCateg.setInsertSql(
        QStringLiteral("insert into CATEGORIE (CA_COD, CA_CLASS) values (:CA_COD, :CA_CLASS)"));
    // The row is found by the code it had when read, since the edit may change the code itself:
    // renaming "A" to "B" must look for "A".
    tbCateg.setModifySql(QStringLiteral(
        "update CATEGORIE set CA_COD = :CA_COD, CA_CLASS = :CA_CLASS where CA_COD = :OLD_CA_COD"));
    tbCateg.setDeleteSql(QStringLiteral("delete from CATEGORIE where CA_COD = :OLD_CA_COD"));
    describe(tbCateg.field(QStringLiteral("CA_COD")), QStringLiteral("Codice"), true);
    tbCateg.field(QStringLiteral("CA_COD")).code = true;
    describe(tbCateg.field(QStringLiteral("CA_CLASS")), QStringLiteral("Categoria"), false);

    tbImpostazioni.setSelectSql(QStringLiteral("select * from IMPOSTAZIONI"));
    tbImpostazioni.setUpdateTable(QStringLiteral("IMPOSTAZIONI"), {QStringLiteral("IM_ID")});
    // Runs when the organising company's code is set, and fills in the company's name beside it
    // when the register knows the code.
    tbImpostazioni.field(QStringLiteral("IM_CODCOMP")).validate =
        [this](const ds::Field&, const QVariant& code) { tbImpostazioniIM_CODCOMPValidate(code); };

    // Needs a card in :TESSERA before it is opened, which is why DataModuleCreate leaves it
    // closed.
    tbArcieri.setSelectSql(QStringLiteral("select * from ARCIERI WHERE AR_TESSERA=:TESSERA"));
    tbArcieri.setUpdateTable(QStringLiteral("ARCIERI"), {QStringLiteral("AR_TESSERA")});

    // IS_AGGREGATO holds the card an entrant is linked to, so this lists those linked to
    // :IS_TESSERA. The left join keeps an entrant whose card is not in ARCIERI; name and company
    // then come back null.
    qCollegati.setSql(QStringList{
        QStringLiteral("select IS_TESSERA, IS_ASSENTE, %1 AS NOME, "
                       "AR_COMPAGNIA from ISCRITTI LEFT JOIN ARCIERI ON AR_TESSERA=IS_TESSERA")
            .arg(archer_name::sql()),
        QStringLiteral("where IS_IDGARA=:IS_IDGARA and IS_AGGREGATO=:IS_TESSERA"),
        QStringLiteral("order by IS_TESSERA")});

    qArcherExists.setSql(
        QStringLiteral("SELECT COUNT(AR_TESSERA) AS NUM FROM ARCIERI WHERE AR_TESSERA=:T"));
    qEntrantExists.setSql(QStringLiteral(
        "SELECT COUNT(IS_TESSERA) AS NUM FROM ISCRITTI WHERE IS_TESSERA=:T AND IS_IDGARA=:G"));
    qFindCompany.setSql(
        QStringLiteral("SELECT CO_SIGLA,CO_DESCRI FROM COMPAGNIE WHERE CO_SIGLA=:S"));
    qCategoryExists.setSql(
        QStringLiteral("SELECT COUNT(CA_COD) AS NUM FROM CATEGORIE WHERE CA_COD=:C"));
    qClassExists.setSql(QStringLiteral("SELECT COUNT(CL_COD) AS NUM FROM CLASSI WHERE CL_COD=:C"));
    qCaptainQualified.setSql(QStringLiteral("SELECT AR_CS FROM ARCIERI WHERE AR_TESSERA=:T"));
    qArcherCompany.setSql(QStringLiteral("SELECT AR_COMPAGNIA FROM ARCIERI WHERE AR_TESSERA=:T"));
    qPairedCard.setSql(
        QStringLiteral("SELECT IS_AGGREGATO FROM ISCRITTI WHERE IS_TESSERA=:T AND IS_IDGARA=:G"));
    // The test for a scored entry comes from entry::sql, so a change to that rule there reaches
    // this count too.
    qButtHasScores.setSql(QStringLiteral("SELECT COUNT(IS_ID) AS NUMERO FROM ISCRITTI WHERE "
                                         "IS_PIAZZOLA=:P AND IS_IDGARA=:G AND ") +
                          entry::sql::scored());
    // MIN over an empty table gives one row with a null, a case NextProvisionalCard has to handle.
    qProvisionalCard.setSql(QStringLiteral("SELECT MIN(AR_TESSERA) as MINIMO FROM ARCIERI"));
    qNumIscritti.setSql(PlacesCountSql());
}

// DataModuleDestroy may post a record and the post may be refused. An exception leaving a
// destructor would end the program, so it is only logged here.
TData::~TData() {
    try {
        DataModuleDestroy();
    } catch (const std::exception& e) {
        qWarning("Chiusura del database non riuscita: %s", e.what());
    }
}

// Closing first lets this be called again on a module already in use. The schema is upgraded
// before a table is opened, so the tables are read with their final columns.
void TData::DataModuleCreate() {
    dbTrivola.close();
    dbTrivola.setDatabase(m_database);
    // Cleared before the attempt, so that upgradeMessage cannot report an upgrade from an earlier
    // opening.
    m_lastUpgrade = {};
    core::removeLeftovers(m_database);
    try {
        m_lastUpgrade = core::upgradeSchema(dbTrivola, m_safetyBackup);
    } catch (const db::Error& e) {
        // The connection is closed before the error goes on to the caller, who gets it with the
        // recovery hint for this database added.
        dbTrivola.close();
        throw core::withRecoveryHint(e, m_database);
    }
    tbTipiGara.open();
    tbCateg.open();
    tbClassi.open();
    tbImpostazioni.open();
}

// Empty when the last opening changed nothing, so a caller can test the text to decide whether to
// show it. The line about the copy appears only if one was taken.
QString TData::upgradeMessage() const {
    if (!m_lastUpgrade.upgraded()) return {};
    QString text =
        QString::fromUtf8("Il database è stato aggiornato dalla versione %1 alla versione %2.")
            .arg(m_lastUpgrade.from)
            .arg(m_lastUpgrade.to);
    if (!m_lastUpgrade.backup.isEmpty())
        text += QStringLiteral("\nCopia di sicurezza presa prima dell'aggiornamento: %1")
                    .arg(QDir::toNativeSeparators(m_lastUpgrade.backup));
    return text;
}

// A record still being edited is posted, not dropped. The post goes through the beforePost rules,
// and a refusal leaves this method before the connection is closed. tbArcieri is in the list
// because it may have been opened since DataModuleCreate.
void TData::DataModuleDestroy() {
    for (ds::Dataset* d : {&tbTipiGara, &tbClassi, &tbCateg, &tbImpostazioni, &tbArcieri}) {
        if (d->isEditing()) d->post();
        d->close();
    }
    // These queries hold cursors on the connection, so they are closed ahead of it.
    for (db::Query* q : {&qNumGare, &qNumIscritti, &qCollegati}) q->close();
    dbTrivola.close();
}

// The database file and the program's folder, in the order the output-path checks take them:
// places where an exported file must not be written.
ui::ProtectedPaths TData::ProtectedOutputs() const {
    return {m_database, QCoreApplication::applicationDirPath()};
}

// A missing prompter is a programming error, not something the user can put right, hence
// logic_error and not UserError. It must be set before an edit or deletion that may raise a
// message.
ui::Prompter& TData::prompter() const {
    if (!m_prompter)
        throw std::logic_error("Il modulo dati non sa a chi mostrare i messaggi (nessun Prompter)");
    return *m_prompter;
}

// With ok the pending record is posted and committed, otherwise it is cancelled and rolled back. A
// refused post throws before the commit, leaving the record in editing and the table open. The
// retaining forms keep the other tables on this transaction open.
void TData::EndReferenceEdit(ds::Dataset& table, bool ok) {
    if (ok) {
        if (table.isEditing()) table.post();
        if (trTrivolaMain.isActive()) trTrivolaMain.commitRetaining();
    } else {
        if (table.isEditing()) table.cancel();
        if (trTrivolaMain.isActive()) trTrivolaMain.rollbackRetaining();
    }
    // the rows in memory keep the order and the values of before: read them again
    table.close();
    table.open();
}

// --- rules on the competition types

bool TData::isProtectedType(const QVariant& canDelete) {
    // a missing flag reads as 0, as the flag has always been read
    return isNull(canDelete) || canDelete.toLongLong() == 0;
}

// Types added by the user are marked as changeable; without the flag they would read as protected
// and could not be edited again.
void TData::tbTipiGaraNewRecord(ds::Dataset& d) {
    d.field(QStringLiteral("TG_CANDELETE")).setValue(1);
}

// The user has already been told why, so Abort only stops the edit and carries no text.
void TData::tbTipiGaraBeforeEdit(ds::Dataset& d) {
    if (!isProtectedType(d.field(QStringLiteral("TG_CANDELETE")).value())) return;
    prompter().show(QString::fromUtf8("Non è possibile modificare questo tipo di gara!"),
                    kTypeCaption, ui::Icon::Warning);
    throw ds::Abort();
}

// A protected type is refused outright and the question is not asked. For the others, an answer
// other than Yes aborts the deletion.
void TData::tbTipiGaraBeforeDelete(ds::Dataset& d) {
    if (isProtectedType(d.field(QStringLiteral("TG_CANDELETE")).value())) {
        prompter().show(QString::fromUtf8("Non è possibile eliminare questo tipo di gara!"),
                        kTypeCaption, ui::Icon::Warning);
        throw ds::Abort();
    }
    if (prompter().ask(QStringLiteral("Eliminare il tipo selezionato?"),
                       QStringLiteral("Eliminazione in corso"), ui::Icon::Information,
                       ui::Button::Yes | ui::Button::No, ui::Button::Yes) != ui::Button::Yes)
        throw ds::Abort();
}

// Stops a class or category code from vanishing while entries or archers still carry it. A new
// record has no former code to protect. A save that leaves the code as it was passes without a
// count, and sameCode ignores trailing blanks: "RI" saved as "RI " is no change, "RI" saved as
// "RJ" is.
void TData::refuseGroupCodeInUse(ds::Dataset& d, const QString& codeField, bool deleting) {
    if (d.state() == ds::State::Insert) return;
    const ds::Field& field = d.field(codeField);
    // The value as read from the database, because that is the one the entries and archers refer
    // to; the field may already hold the new one.
    const QString code = field.oldValue().toString();
    if (!deleting && codes::sameCode(field.asString(), code)) return;
    // Anything other than CL_COD is treated as the category field, so a third kind of code would
    // need its own branch here and in the messages below.
    const bool klass = codeField == QLatin1String("CL_COD");
    // counted in the window's own transaction: what it already changed counts too
    db::Query q(d.transaction(),
                klass ? QStringLiteral("SELECT (SELECT COUNT(*) FROM ISCRITTI WHERE IS_CLASSE=:C), "
                                       "(SELECT COUNT(*) FROM ARCIERI WHERE AR_LASTCLA=:C) "
                                       "FROM RDB$DATABASE")
                      : QStringLiteral("SELECT (SELECT COUNT(*) FROM ISCRITTI WHERE IS_CATEG=:C), "
                                       "(SELECT COUNT(*) FROM ARCIERI WHERE AR_LASTCAT=:C) "
                                       "FROM RDB$DATABASE"));
    q.setParam(QStringLiteral("C"), code);
    q.open();
    // RDB$DATABASE has a single row, so both counts arrive together: entries in column 0, archers
    // in column 1.
    const qint64 entries = q.value(0).toLongLong();
    const qint64 archers = q.value(1).toLongLong();
    q.close();
    if (entries == 0 && archers == 0) return;
    QStringList users;
    if (entries > 0)
        users << (entries == 1 ? QStringLiteral("1 iscrizione")
                               : QStringLiteral("%1 iscrizioni").arg(entries));
    // In the plural form the first arg fills %1 with the number and leaves %2 for the word added
    // at the end; in the singular that word fills %1. One entry and three archers of a class give
    // "1 iscrizione e da 3 arcieri come ultima classe" once joined.
    if (archers > 0)
        users << (archers == 1 ? QStringLiteral("1 arciere come ultima %1")
                               : QStringLiteral("%1 arcieri come ultima %2").arg(archers))
                     .arg(klass ? QStringLiteral("classe") : QStringLiteral("categoria"));
    // The four texts go in through one arg call, which replaces them together, so a percent sign
    // inside a code is not taken for a placeholder.
    throw ds::UserError(
        QString::fromUtf8("La %1 \"%2\" è usata da %3: non può essere %4, o i suoi arcieri "
                          "resterebbero fuori dalle classifiche. Cambiare prima la %1 di quelle "
                          "iscrizioni e di quegli arcieri.")
            .arg(klass ? QStringLiteral("classe") : QStringLiteral("categoria"), code.trimmed(),
                 users.join(QStringLiteral(" e da ")),
                 deleting ? QStringLiteral("eliminata") : QStringLiteral("cambiata di codice")));
}

// A name made only of blanks counts as missing, and the number of butts must be at least 1. Either
// failure gives the same message and keeps the record unsaved.
void TData::tbTipiGaraBeforePost(ds::Dataset& d) {
    const ds::Field& name = d.field(QStringLiteral("TG_TIPO"));
    const ds::Field& butts = d.field(QStringLiteral("TG_NUMPIAZZ"));
    if (name.isNull() || name.asString().trimmed().isEmpty() || butts.isNull() ||
        butts.asInteger() <= 0)
        throw ds::UserError(
            QStringLiteral("Inseire una descrizione e un numero di piazzole valido"));
}

// --- rules on the settings

void TData::tbImpostazioniIM_CODCOMPValidate(const QVariant& code) {
    // only a warning: the organising company may be missing from a register not yet updated
    QString name;
    // When the company is unknown nothing is thrown, so the code is accepted and IM_COMPAGNIA
    // keeps the name it had.
    if (FindCompany(code.toString(), name)) {
        tbImpostazioni.field(QStringLiteral("IM_COMPAGNIA")).setValue(name);
        return;
    }
    prompter().show(
        QStringLiteral("La compagnia specificata non esiste nell'archivio: Verificare il codice"),
        QStringLiteral("Attenzione"), ui::Icon::Warning);
}

// --- existence and lookup checks

bool TData::ArcherExists(const QString& cardText) {
    // Empty or non-numeric text raises a UserError here instead of answering false.
    qArcherExists.setParam(QStringLiteral("T"), card(cardText));
    return countIsPositive(qArcherExists);
}

// An empty card answers true before anything is checked, unlike in ArcherExists, so true does not
// prove that there is an entry. Otherwise both texts must be whole numbers or a UserError is
// thrown.
bool TData::EntrantExists(const QString& cardText, const QString& competition) {
    if (cardText.isEmpty()) return true;
    qEntrantExists.setParam(QStringLiteral("T"), card(cardText));
    qEntrantExists.setParam(QStringLiteral("G"),
                            wholeNumber(competition, QStringLiteral("numero di gara")));
    return countIsPositive(qEntrantExists);
}

// The name is cleared first, so after a false answer it is empty and not left over from an earlier
// call.
bool TData::FindCompany(const QString& code, QString& name) {
    name.clear();
    if (!fitsColumn(code, 6)) return false;
    qFindCompany.setParam(QStringLiteral("S"), code);
    qFindCompany.open();
    // Decided by the row and not by the name: a company with a null description is found, with an
    // empty name.
    const bool found = !qFindCompany.eof();
    if (found) name = qFindCompany.value(QStringLiteral("CO_DESCRI")).toString();
    qFindCompany.close();
    return found;
}

// A code wider than three characters answers false without a query, so callers can pass typed text
// as it is.
bool TData::CategoryExists(const QString& code) {
    if (!fitsColumn(code, 3)) return false;
    qCategoryExists.setParam(QStringLiteral("C"), code);
    return countIsPositive(qCategoryExists);
}

bool TData::ClassExists(const QString& code) {
    if (!fitsColumn(code, 3)) return false;
    qClassExists.setParam(QStringLiteral("C"), code);
    return countIsPositive(qClassExists);
}

// Only a flag of exactly 1 qualifies. An unknown card or a null flag reads as 0 and answers false.
bool TData::IsCaptainQualified(qint64 cardNumber) {
    qCaptainQualified.setParam(QStringLiteral("T"), cardNumber);
    return qCaptainQualified.scalar().toLongLong() == 1;
}

// Empty both for an unknown card and for an archer without a company; the two cannot be told apart
// from the answer.
QString TData::GetArcherCompany(qint64 cardNumber) {
    qArcherCompany.setParam(QStringLiteral("T"), cardNumber);
    return qArcherCompany.scalar().toString();
}

// Answers 0 when the card is not entered in the competition or is linked to nobody.
qint64 TData::GetPairedCard(qint64 competition, qint64 cardNumber) {
    qPairedCard.setParam(QStringLiteral("T"), cardNumber);
    qPairedCard.setParam(QStringLiteral("G"), competition);
    return qPairedCard.scalar().toLongLong();
}

bool TData::ButtHasScores(qint64 competition, qint64 butt) {
    qButtHasScores.setParam(QStringLiteral("P"), butt);
    qButtHasScores.setParam(QStringLiteral("G"), competition);
    return countIsPositive(qButtHasScores);
}

// --- places

QString TData::PlacesCountSql() {
    // one statement (a competition that is not there gives no row)
    return QStringLiteral(
               "SELECT G.GA_POSTI AS NUM,"
               " (SELECT COUNT(IS_TESSERA) FROM ISCRITTI WHERE IS_IDGARA=G.GA_ID AND %1)"
               " AS ISCRITTI,"
               " (SELECT SUM(PR_QTA) FROM PRENOTAZIONI WHERE PR_GARA=G.GA_ID AND PR_INATTESA=0)"
               " AS PRENOTATI"
               " FROM GARE G WHERE G.GA_ID=:GARA")
        .arg(entry::sql::admitted());
}

// The query must hold the text of PlacesCountSql, as columns are read by position: places,
// admitted, reserved. A caller may pass one bound to its own transaction. Reserved adds up
// quantities, not rows, where PR_INATTESA is 0: reservations for 3 and 2 make 5.
TData::PlacesCount TData::ReadPlacesCount(db::Query& query, qint64 competition) {
    query.setParam(QStringLiteral("GARA"), competition);
    query.open();
    PlacesCount count;
    // an empty count or sum (nothing to add up) is none
    if (!query.eof()) {
        if (!db::isNullValue(query.value(0))) count.places = query.value(0).toLongLong();
        if (!db::isNullValue(query.value(1))) count.admitted = query.value(1).toLongLong();
        if (!db::isNullValue(query.value(2))) count.reserved = query.value(2).toLongLong();
    }
    query.close();
    return count;
}

// An unknown competition gives no row and one with a null GA_POSTI gives no number; both leave
// places unset and end in the same refusal.
qint64 TData::FreePlaces(qint64 competition) {
    const PlacesCount count = ReadPlacesCount(qNumIscritti, competition);
    // Without a number of places nothing can be said about free ones: say so plainly.
    if (!count.places)
        throw ds::UserError(
            QStringLiteral("Indicare il numero di posti della gara prima di continuare"));
    return count.free();
}

// --- pairing

int TData::ListLinkedEntrants(qint64 competition, qint64 cardNumber, QStringList* list,
                              bool includeAbsent, bool numbersOnly, bool sameCompany) {
    // Read once, for the sameCompany comparison in the loop. Missing companies become empty text,
    // so an archer without one matches linked entrants who have none either.
    const QString company = GetArcherCompany(cardNumber);
    qCollegati.setParam(QStringLiteral("IS_IDGARA"), competition);
    qCollegati.setParam(QStringLiteral("IS_TESSERA"), cardNumber);
    qCollegati.open();
    const QVector<db::Row> rows = qCollegati.fetchAll();
    if (!list) return 0;
    list->clear();
    // The positions are looked up once, before the loop, and then used on each row.
    const int cTessera = qCollegati.columnIndex(QStringLiteral("IS_TESSERA"));
    const int cAssente = qCollegati.columnIndex(QStringLiteral("IS_ASSENTE"));
    const int cNome = qCollegati.columnIndex(QStringLiteral("NOME"));
    const int cCompagnia = qCollegati.columnIndex(QStringLiteral("AR_COMPAGNIA"));
    int count = 0;
    for (const db::Row& r : rows) {
        // A null IS_ASSENTE reads as 0, that is, present.
        if (!includeAbsent && r[cAssente].toLongLong() != 0) continue;
        // the joined AR_COMPAGNIA is what the archer register holds for that card
        if (sameCompany && r[cCompagnia].toString() != company) continue;
        const QString cardText = r[cTessera].toString();
        *list << (numbersOnly ? cardText
                              : cardText + QStringLiteral(" - ") + r[cNome].toString() +
                                    QStringLiteral(" - ") + r[cCompagnia].toString());
        // Counted after both filters, so the answer equals the number of lines put in the list.
        ++count;
    }
    return count;
}

// Maps a card to the number of entrants linked to it who are not absent. If 501, 502 and 503 are
// linked to 500 and 503 is absent, 500 maps to 2. A card with none has no key at all, so look it
// up with a default of 0. Run in the caller's transaction, it counts changes not yet committed
// there.
QHash<qint64, int> TData::PresentFollowerCounts(qint64 competition, db::Transaction& tr) {
    db::Query& q = callerQuery(QStringLiteral("select IS_AGGREGATO, count(*) from ISCRITTI where "
                                              "IS_IDGARA = :G and %1 and IS_AGGREGATO "
                                              "is not null group by IS_AGGREGATO")
                                   .arg(entry::sql::notAbsent()),
                               tr);
    q.setParam(QStringLiteral("G"), competition);
    QHash<qint64, int> counts;
    for (q.open(); !q.eof(); q.next())
        counts.insert(q.value(0).toLongLong(), static_cast<int>(q.value(1).toLongLong()));
    q.close();
    return counts;
}

// --- numbering

qint64 TData::NextProvisionalCard() {
    // Provisional cards count downwards from -1: with real cards only, or an empty register, the
    // answer is -1; with a lowest card of -4 it is -5. Nothing is reserved, so a second call
    // before the archer is inserted gives the same number.
    const QVariant min = qProvisionalCard.scalar();
    if (!min.isValid() || min.toLongLong() > 0) return -1;
    return min.toLongLong() - 1;
}

db::Query& TData::callerQuery(const QString& sql, db::Transaction& tr) {
    // forget the statements of transactions that are gone
    std::erase_if(m_callerQueries, [](const auto& q) { return !q->boundTransaction(); });
    // A statement is reused only for the same transaction and the same text. The caller gets the
    // shared object itself, so it must be done with its rows before asking for the same statement
    // again.
    for (const auto& q : m_callerQueries)
        if (q->boundTransaction() == &tr && q->sql() == sql) return *q;
    // Held through a pointer, so references handed out earlier stay valid as the list grows.
    m_callerQueries.push_back(std::make_unique<db::Query>(tr, sql));
    return *m_callerQueries.back();
}

// One more than the highest priority in the competition: 8 after 7, and 1 when there is none. The
// number is not held for the caller; it counts only once written.
qint64 TData::NextPriority(PriorityOf kind, qint64 competition, db::Transaction& tr) {
    db::Query& q = callerQuery(kind == PriorityOf::Reservations
                                   ? QStringLiteral("SELECT MAX(PR_PRIORITA) AS MASSIMO FROM "
                                                    "PRENOTAZIONI WHERE PR_GARA=:G")
                                   : QStringLiteral("SELECT MAX(IS_PRIORITA) AS MASSIMO FROM "
                                                    "ISCRITTI WHERE IS_IDGARA=:G"),
                               tr);
    q.setParam(QStringLiteral("G"), competition);
    const QVariant max = q.scalar();
    return max.isValid() ? max.toLongLong() + 1 : 1;
}

// The record must already carry the new priority when this is called. With A, B, C at 1, 2, 3 and
// D just saved at 2, the sort keys become A 1, D 2, B 3, C 4, so only B and C are written. Gaps
// close as well: 1, 3, 4 end as 1, 2, 3. Rows with a null priority are neither counted nor
// changed.
void TData::RenumberPriorities(PriorityOf kind, qint64 competition, qint64 record, qint64 priority,
                               db::Transaction& tr) {
    // Table and column names cannot be statement parameters, so they are put into the text from
    // these fixed pairs; the values themselves go in as parameters.
    const bool res = kind == PriorityOf::Reservations;
    const QString table = res ? QStringLiteral("PRENOTAZIONI") : QStringLiteral("ISCRITTI");
    const QString gara = res ? QStringLiteral("PR_GARA") : QStringLiteral("IS_IDGARA");
    const QString id = res ? QStringLiteral("PR_ID") : QStringLiteral("IS_ID");
    const QString pri = res ? QStringLiteral("PR_PRIORITA") : QStringLiteral("IS_PRIORITA");

    // In one statement, the result of two passes: first the others at or after p move down by
    // one in their order (p+1, p+2, ...) while the record keeps its own priority; then all of
    // them are numbered 1..n in that order. Ties keep the order of their ids. Only rows whose
    // number changes are written, so rows another window holds are left alone when they can be.
    const QString sql =
        QStringLiteral(
            "MERGE INTO %1 T USING ("
            " SELECT ID, ROW_NUMBER() OVER (ORDER BY K, CASE WHEN ID = :R THEN 0 ELSE 1 END, ID)"
            " AS NEWPRI FROM ("
            "  SELECT %2 AS ID, CASE WHEN %2 = :R OR %3 < :P THEN %3"
            "   ELSE :P + ROW_NUMBER() OVER (PARTITION BY CASE WHEN %2 = :R OR %3 < :P"
            "   THEN 0 ELSE 1 END ORDER BY %3, %2) END AS K"
            "  FROM %1 WHERE %4 = :G AND %3 IS NOT NULL) X) S"
            " ON T.%2 = S.ID"
            " WHEN MATCHED AND T.%3 IS DISTINCT FROM S.NEWPRI THEN UPDATE SET %3 = S.NEWPRI")
            .arg(table, id, pri, gara);
    // The text depends only on the kind, so each transaction needs at most two of these
    // statements. The caller commits, which lets the renumbering stand or fall with the change
    // that made it necessary.
    db::Query& q = callerQuery(sql, tr);
    q.setParam(QStringLiteral("G"), competition);
    q.setParam(QStringLiteral("R"), record);
    q.setParam(QStringLiteral("P"), priority);
    q.exec();
}

// Call it before the first change of a destructive operation: a failed backup throws, and the work
// must not start. The answer is the line to add to the closing message, empty when no backup
// function is set. The same function is given to the schema upgrade.
QString TData::TakeSafetyBackup() {
    if (!m_safetyBackup) return {};
    QString file;
    try {
        file = m_safetyBackup();
    } catch (const db::Error& e) {
        // Turned into a UserError so that the user reads first that the operation was not carried
        // out, then the engine's reason, with the technical details kept apart.
        throw ds::UserError(
            QStringLiteral(
                "Copia di sicurezza non riuscita: l'operazione non è stata eseguita.\r\r") +
                e.sentence(),
            e.details());
    }
    return core::AutoBackup::messageLine(file);
}
