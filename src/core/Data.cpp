#include "Data.h"

#include "platform/db/Win1252.h"

namespace {

// A code longer than its column can match nothing; the engine would refuse to compare it.
bool fitsColumn(const QString& code, int width) {
    return db::toWin1252(code).size() <= width;
}

qint64 wholeNumber(const QString& text, const QString& what) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) throw ds::UserError(QStringLiteral("'%1' non è un %2 valido").arg(text, what));
    return n;
}

qint64 card(const QString& text) {
    return wholeNumber(text, QStringLiteral("numero di tessera"));
}

bool countIsPositive(db::Query& q) {
    return q.scalar().toLongLong() > 0;
}

void describe(ds::Field& field, const QString& title, bool required) {
    field.label = title;
    field.required = required;
}

bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

const QString kTypeCaption = QStringLiteral("Impossibile cancellare");

}  // namespace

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
      dummyQRY(trTrivolaMain),
      m_database(database) {
    tbTipiGara.setSelectSql(QStringLiteral("select * from TIPIGARA ORDER BY TG_CANDELETE,TG_TIPO"));
    tbTipiGara.setUpdateTable(QStringLiteral("TIPIGARA"), {QStringLiteral("TG_ID")});
    tbTipiGara.setGenerator(QStringLiteral("TG_ID"), QStringLiteral("GEN_TIPIGARA_ID"));

    tbTipiGara.onNewRecord = [this](ds::Dataset& d) { tbTipiGaraNewRecord(d); };
    tbTipiGara.beforeEdit = [this](ds::Dataset& d) { tbTipiGaraBeforeEdit(d); };
    tbTipiGara.beforeDelete = [this](ds::Dataset& d) { tbTipiGaraBeforeDelete(d); };
    tbTipiGara.beforePost = [this](ds::Dataset& d) { tbTipiGaraBeforePost(d); };

    tbClassi.setSelectSql(QStringLiteral("select * from CLASSI"));
    tbClassi.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
    describe(tbClassi.field(QStringLiteral("CL_COD")), QStringLiteral("Codice"), true);
    describe(tbClassi.field(QStringLiteral("CL_CLASSE")), QStringLiteral("Classe"), false);

    // The categories window edits the code and the name only; the sort key is left alone.
    tbCateg.setSelectSql(QStringLiteral("select * from CATEGORIE"));
    tbCateg.setInsertSql(
        QStringLiteral("insert into CATEGORIE (CA_COD, CA_CLASS) values (:CA_COD, :CA_CLASS)"));
    tbCateg.setModifySql(QStringLiteral(
        "update CATEGORIE set CA_COD = :CA_COD, CA_CLASS = :CA_CLASS where CA_COD = :OLD_CA_COD"));
    tbCateg.setDeleteSql(QStringLiteral("delete from CATEGORIE where CA_COD = :OLD_CA_COD"));
    describe(tbCateg.field(QStringLiteral("CA_COD")), QStringLiteral("Codice"), true);
    describe(tbCateg.field(QStringLiteral("CA_CLASS")), QStringLiteral("Categoria"), false);

    tbImpostazioni.setSelectSql(QStringLiteral("select * from IMPOSTAZIONI"));
    tbImpostazioni.setUpdateTable(QStringLiteral("IMPOSTAZIONI"), {QStringLiteral("IM_ID")});
    tbImpostazioni.field(QStringLiteral("IM_CODCOMP")).validate =
        [this](const ds::Field&, const QVariant& code) { tbImpostazioniIM_CODCOMPValidate(code); };

    tbArcieri.setSelectSql(QStringLiteral("select * from ARCIERI WHERE AR_TESSERA=:TESSERA"));
    tbArcieri.setUpdateTable(QStringLiteral("ARCIERI"), {QStringLiteral("AR_TESSERA")});

    qCollegati.setSql(QStringList{
        QStringLiteral("select IS_TESSERA, IS_ASSENTE, AR_COGNOME || ' ' || AR_NOME AS NOME, "
                       "AR_COMPAGNIA from ISCRITTI LEFT JOIN ARCIERI ON AR_TESSERA=IS_TESSERA"),
        QStringLiteral("where IS_IDGARA=:IS_IDGARA and IS_AGGREGATO=:IS_TESSERA"),
        QStringLiteral("order by IS_TESSERA")});
}

TData::~TData() {
    try {
        DataModuleDestroy();
    } catch (const std::exception& e) {
        qWarning("Chiusura del database non riuscita: %s", e.what());
    }
}

void TData::DataModuleCreate() {
    dbTrivola.close();
    dbTrivola.setDatabase(m_database);
    tbTipiGara.open();
    tbCateg.open();
    tbClassi.open();
    tbImpostazioni.open();
}

void TData::DataModuleDestroy() {
    for (ds::Dataset* d : {&tbTipiGara, &tbClassi, &tbCateg, &tbImpostazioni, &tbArcieri}) {
        if (d->isEditing()) d->post();
        d->close();
    }
    for (db::Query* q : {&qNumGare, &qNumIscritti, &qCollegati, &dummyQRY}) q->close();
    dbTrivola.close();
}

ui::Prompter& TData::prompter() const {
    if (!m_prompter)
        throw std::logic_error("Il modulo dati non sa a chi mostrare i messaggi (nessun Prompter)");
    return *m_prompter;
}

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

void TData::tbTipiGaraNewRecord(ds::Dataset& d) {
    d.field(QStringLiteral("TG_CANDELETE")).setValue(1);
}

void TData::tbTipiGaraBeforeEdit(ds::Dataset& d) {
    if (!isProtectedType(d.field(QStringLiteral("TG_CANDELETE")).value())) return;
    prompter().show(QString::fromUtf8("Non è possibile modificare questo tipo di gara!"),
                    kTypeCaption, ui::Icon::Warning);
    throw ds::Abort();
}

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
    db::Query q(trTrivolaMain,
                QStringLiteral("SELECT COUNT(AR_TESSERA) AS NUM FROM ARCIERI WHERE AR_TESSERA=:T"));
    q.setParam(QStringLiteral("T"), card(cardText));
    return countIsPositive(q);
}

bool TData::EntrantExists(const QString& cardText, const QString& competition) {
    if (cardText.isEmpty()) return true;
    db::Query q(trTrivolaMain, QStringLiteral("SELECT COUNT(IS_TESSERA) AS NUM FROM ISCRITTI "
                                              "WHERE IS_TESSERA=:T AND IS_IDGARA=:G"));
    q.setParam(QStringLiteral("T"), card(cardText));
    q.setParam(QStringLiteral("G"), wholeNumber(competition, QStringLiteral("numero di gara")));
    return countIsPositive(q);
}

bool TData::FindCompany(const QString& code, QString& name) {
    name.clear();
    if (!fitsColumn(code, 6)) return false;
    db::Query q(trTrivolaMain,
                QStringLiteral("SELECT CO_SIGLA,CO_DESCRI FROM COMPAGNIE WHERE CO_SIGLA=:S"));
    q.setParam(QStringLiteral("S"), code);
    q.open();
    if (q.eof()) return false;
    name = q.value(QStringLiteral("CO_DESCRI")).toString();
    return true;
}

bool TData::CategoryExists(const QString& code) {
    if (!fitsColumn(code, 3)) return false;
    db::Query q(trTrivolaMain,
                QStringLiteral("SELECT COUNT(CA_COD) AS NUM FROM CATEGORIE WHERE CA_COD=:C"));
    q.setParam(QStringLiteral("C"), code);
    return countIsPositive(q);
}

bool TData::ClassExists(const QString& code) {
    if (!fitsColumn(code, 3)) return false;
    db::Query q(trTrivolaMain,
                QStringLiteral("SELECT COUNT(CL_COD) AS NUM FROM CLASSI WHERE CL_COD=:C"));
    q.setParam(QStringLiteral("C"), code);
    return countIsPositive(q);
}

bool TData::IsCaptainQualified(qint64 cardNumber) {
    db::Query q(trTrivolaMain, QStringLiteral("SELECT AR_CS FROM ARCIERI WHERE AR_TESSERA=:T"));
    q.setParam(QStringLiteral("T"), cardNumber);
    q.open();
    return !q.eof() && q.value(0).toLongLong() == 1;
}

QString TData::GetArcherCompany(qint64 cardNumber) {
    dummyQRY.setSql(QStringLiteral("SELECT AR_COMPAGNIA FROM ARCIERI WHERE AR_TESSERA=:T"));
    dummyQRY.setParam(QStringLiteral("T"), cardNumber);
    const QString code = dummyQRY.scalar().toString();
    return code;
}

qint64 TData::GetPairedCard(qint64 competition, qint64 cardNumber) {
    dummyQRY.setSql(
        QStringLiteral("SELECT IS_AGGREGATO FROM ISCRITTI WHERE IS_TESSERA=:T AND IS_IDGARA=:G"));
    dummyQRY.setParam(QStringLiteral("T"), cardNumber);
    dummyQRY.setParam(QStringLiteral("G"), competition);
    return dummyQRY.scalar().toLongLong();
}

bool TData::ButtHasScores(qint64 competition, qint64 butt) {
    dummyQRY.setSql(QStringList{
        QStringLiteral("SELECT COUNT(IS_ID) AS NUMERO FROM ISCRITTI WHERE IS_PIAZZOLA=:P "
                       "AND IS_IDGARA=:G AND IS_PUNTI<>0"),
        QStringLiteral(" AND IS_CONFERMATO=1")});
    dummyQRY.setParam(QStringLiteral("P"), butt);
    dummyQRY.setParam(QStringLiteral("G"), competition);
    return countIsPositive(dummyQRY);
}

// --- places

qint64 TData::FreePlaces(qint64 competition) {
    qNumIscritti.setSql(QStringLiteral("SELECT GA_POSTI AS NUM from GARE WHERE GA_ID=:GARA"));
    qNumIscritti.setParam(QStringLiteral("GARA"), competition);
    const QVariant places = qNumIscritti.scalar();
    // Without a number of places nothing can be said about free ones: say so plainly.
    if (!places.isValid())
        throw ds::UserError(
            QStringLiteral("Indicare il numero di posti della gara prima di continuare"));
    qint64 result = places.toLongLong();

    qNumIscritti.setSql(
        QStringLiteral("SELECT COUNT(IS_TESSERA) AS NUM from ISCRITTI WHERE "
                       "IS_IDGARA=:GARA AND IS_INATTESA=0 AND IS_ASSENTE=0"));
    qNumIscritti.setParam(QStringLiteral("GARA"), competition);
    if (const QVariant n = qNumIscritti.scalar(); n.isValid()) result -= n.toLongLong();

    qNumIscritti.setSql(QStringLiteral(
        "select SUM(PR_QTA) AS NUM from PRENOTAZIONI WHERE PR_GARA=:GARA AND PR_INATTESA=0"));
    qNumIscritti.setParam(QStringLiteral("GARA"), competition);
    if (const QVariant n = qNumIscritti.scalar(); n.isValid()) result -= n.toLongLong();
    return result;
}

// --- pairing

int TData::ListLinkedEntrants(qint64 competition, qint64 cardNumber, QStringList* list,
                              bool includeAbsent, bool numbersOnly, bool sameCompany) {
    const QString company = GetArcherCompany(cardNumber);
    qCollegati.setParam(QStringLiteral("IS_IDGARA"), competition);
    qCollegati.setParam(QStringLiteral("IS_TESSERA"), cardNumber);
    qCollegati.open();
    const QVector<db::Row> rows = qCollegati.fetchAll();
    if (!list) return 0;
    list->clear();
    const int cTessera = qCollegati.columnIndex(QStringLiteral("IS_TESSERA"));
    const int cAssente = qCollegati.columnIndex(QStringLiteral("IS_ASSENTE"));
    const int cNome = qCollegati.columnIndex(QStringLiteral("NOME"));
    const int cCompagnia = qCollegati.columnIndex(QStringLiteral("AR_COMPAGNIA"));
    int count = 0;
    for (const db::Row& r : rows) {
        if (!includeAbsent && r[cAssente].toLongLong() != 0) continue;
        // the joined AR_COMPAGNIA is what the archer register holds for that card
        if (sameCompany && r[cCompagnia].toString() != company) continue;
        const QString cardText = r[cTessera].toString();
        *list << (numbersOnly ? cardText
                              : cardText + QStringLiteral(" - ") + r[cNome].toString() +
                                    QStringLiteral(" - ") + r[cCompagnia].toString());
        ++count;
    }
    return count;
}

// --- numbering

qint64 TData::NextProvisionalCard() {
    dummyQRY.setSql(QStringLiteral("SELECT MIN(AR_TESSERA) as MINIMO FROM ARCIERI"));
    const QVariant min = dummyQRY.scalar();
    if (!min.isValid() || min.toLongLong() > 0) return -1;
    return min.toLongLong() - 1;
}

qint64 TData::NextPriority(PriorityOf kind, qint64 competition, db::Transaction& tr) {
    db::Query q(tr, kind == PriorityOf::Reservations
                        ? QStringLiteral("SELECT MAX(PR_PRIORITA) AS MASSIMO FROM PRENOTAZIONI "
                                         "WHERE PR_GARA=:G")
                        : QStringLiteral("SELECT MAX(IS_PRIORITA) AS MASSIMO FROM ISCRITTI "
                                         "WHERE IS_IDGARA=:G"));
    q.setParam(QStringLiteral("G"), competition);
    const QVariant max = q.scalar();
    return max.isValid() ? max.toLongLong() + 1 : 1;
}

void TData::RenumberPriorities(PriorityOf kind, qint64 competition, qint64 record, qint64 priority,
                               db::Transaction& tr) {
    const bool res = kind == PriorityOf::Reservations;
    const QString table = res ? QStringLiteral("PRENOTAZIONI") : QStringLiteral("ISCRITTI");
    const QString gara = res ? QStringLiteral("PR_GARA") : QStringLiteral("IS_IDGARA");
    const QString id = res ? QStringLiteral("PR_ID") : QStringLiteral("IS_ID");
    const QString pri = res ? QStringLiteral("PR_PRIORITA") : QStringLiteral("IS_PRIORITA");

    db::Query updater(tr,
                      QStringLiteral("UPDATE %1 SET %2=:PRI WHERE %3=:UPDID").arg(table, pri, id));
    auto renumber = [&](db::Query& reader, qint64 counter) {
        reader.open();
        const QVector<db::Row> ids = reader.fetchAll();
        for (const db::Row& r : ids) {
            ++counter;
            updater.setParam(QStringLiteral("PRI"), counter);
            updater.setParam(QStringLiteral("UPDID"), r[0]);
            updater.exec();
        }
    };

    // make room: the others at or after p move down by one, in their order
    db::Query reader(tr, QStringLiteral("SELECT %1 AS ID FROM %2 WHERE %3=:G AND %1<>:R AND "
                                        "%4>=:P AND NOT (%4 IS NULL) ORDER BY %4")
                             .arg(id, table, gara, pri));
    reader.setParam(QStringLiteral("G"), competition);
    reader.setParam(QStringLiteral("R"), record);
    reader.setParam(QStringLiteral("P"), priority);
    renumber(reader, priority);

    // close the gaps: 1..n in priority order
    reader.setSql(QStringLiteral("SELECT %1 AS ID FROM %2 WHERE %3=:G AND NOT (%4 IS NULL) "
                                 "ORDER BY %4")
                      .arg(id, table, gara, pri));
    reader.clearParams();
    reader.setParam(QStringLiteral("G"), competition);
    renumber(reader, 0);
}
