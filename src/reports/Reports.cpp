#include "reports/Reports.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <memory>

#include "core/ArcherName.h"
#include "core/Data.h"
#include "core/EntryFacts.h"
#include "core/QrCode.h"
#include "core/Version.h"
#include "platform/dataset/Errors.h"
#include "platform/db/ItalianOrder.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/report/Layout.h"
#include "platform/report/Template.h"
#include "scoring/ButtPhones.h"
#include "scoring/RankingOrder.h"
#include "scoring/RankingState.h"

namespace reports {

namespace {

// Names in select order, the same order in which fill adds the values, so the two match by
// position.
QStringList columnsOf(db::Query& query) {
    QStringList names;
    for (const db::Column& c : query.columns()) names << c.name;
    return names;
}

// Every row of an open statement into the dataset of its columns, in the order of the fields
// named: the engine sorts text by its bytes (ÇAKIR after VON WALDBURG), the printouts as an
// Italian reader looks names up. The statement's own order stays between equal rows.
// derive: appends to each row what the statement cannot give.
void fill(report::Dataset& target, db::Query& query, const QStringList& order = {},
          const std::function<void(report::Dataset::Row&, const report::Dataset&)>& derive = {}) {
    target.clear();
    QList<db::Row> rows = query.fetchAll();
    std::vector<int> fields;
    for (const QString& name : order)
        if (const int index = target.fieldIndex(name); index >= 0) fields.push_back(index);
    db::italianSort(rows, fields);
    for (const db::Row& row : rows) {
        report::Dataset::Row values(row.begin(), row.end());
        if (derive) derive(values, target);
        target.addRow(std::move(values));
    }
}

// The rankings print a group header at every change of class and category: an older database may
// hold a code with trailing blanks ("RI "), which the engine takes for the same code, so the
// printout must see one spelling too.
const QString kGroupCodes = QStringLiteral(
    "TRIM(TRAILING FROM IS_CLASSE) AS IS_CLASSE, TRIM(TRAILING FROM IS_CATEG) AS IS_CATEG");

const QString GaraSql = QStringLiteral(
    "select GA_DATA, GA_DESCRI, GA_ID, GA_NOME_SPEC_1, GA_NOME_SPEC_2, GA_NOTE, GA_USAFRECCE "
    "from GARE WHERE GA_ID=:GARA");

// The dataset of each printout whose rows are the entrants it prints.
const QHash<QString, QString> kEntrantsDataset{
    {QStringLiteral("Classifica"), QStringLiteral("Classifica")},
    {QStringLiteral("ClassificaSpec"), QStringLiteral("ClassificaSpec")},
    {QStringLiteral("Piazzole"), QStringLiteral("frdsPiazzole")},
    {QStringLiteral("IscrittiEPiazzole"), QStringLiteral("frdsPiazzole")},
    {QStringLiteral("BusteScore"), QStringLiteral("frdsPiazzole")},
    {QStringLiteral("Etichette"), QStringLiteral("frdsPiazzole")},
    {QStringLiteral("IscrittiPerCompagnia"), QStringLiteral("frdsIscrPerComp")},
    {QStringLiteral("Riepilogo"), QStringLiteral("frdsRiepilogo")},
    {QStringLiteral("ClassificaCompagnie"), QStringLiteral("ClassificaCompagnie")},
    {QStringLiteral("Attestati"), QStringLiteral("Attestati")},
    {QStringLiteral("Accettazione"), QStringLiteral("frdsAccettazione")},
    {QStringLiteral("Ricevuta"), QStringLiteral("frdsRicevute")},
    {QStringLiteral("RiepilogoIncassi"), QStringLiteral("frdsIncassi")},
};

}  // namespace

bool usesSpecialRanking(const QVariant& flag) {
    // Null counts as not used, and so does any number but 1.
    return !db::isNullValue(flag) && flag.toLongLong() == 1;
}

Reports::Reports(TData& data, QString templateDir)
    : m_data(data), m_templateDir(std::move(templateDir)) {}

QString Reports::templateFile(const QString& templateName) const {
    return QDir(m_templateDir).filePath(templateName + QStringLiteral(".rep"));
}

ReportJob Reports::startJob(const QString& templateName, qint64 competition) {
    ReportJob job{templateName, std::make_unique<report::ReportData>()};
    report::ReportData& data = *job.data;
    db::Query settings(m_data.trTrivolaMain, QStringLiteral("select * from IMPOSTAZIONI"));
    settings.open();
    fill(data.addDataset(QStringLiteral("frdsImpostazioni"), columnsOf(settings)), settings);
    db::Query gara(m_data.trTrivolaMain, GaraSql);
    gara.setParam(QStringLiteral("GARA"), competition);
    gara.open();
    fill(data.addDataset(QStringLiteral("Gara"), columnsOf(gara)), gara);
    data.setVariable(QStringLiteral("Versione"), core::GetVersionText(2));
    data.setVariable(QStringLiteral("ClassSpeciale"), m_data.SpecialRankingName);
    // a printed list is dated, so that two copies of a ranking can be told apart
    data.setVariable(QStringLiteral("DataStampa"), QDateTime::currentDateTime().toString(
                                                       QStringLiteral("dd/MM/yyyy 'alle' HH:mm")));
    return job;
}

// A dataset filled for the competition its master "Gara" stands on.
void Reports::addDetail(ReportJob& job, const QString& name, const QString& sql,
                        const QStringList& order, const QVariantHash& params,
                        const QStringList& derived,
                        std::function<void(report::Dataset::Row&, const report::Dataset&)> derive) {
    db::Query shape(m_data.trTrivolaMain, sql);
    shape.prepare();
    report::Dataset& detail = job.data->addDataset(name, columnsOf(shape) + derived);
    TData& module = m_data;
    detail.setMaster(
        QStringLiteral("Gara"), [&module, sql, order, params, derive](
                                    report::Dataset& self, const report::Dataset& master) {
            db::Query query(module.trTrivolaMain, sql);
            query.setParam(QStringLiteral("GA_ID"), master.value(QStringLiteral("GA_ID")));
            for (auto p = params.cbegin(); p != params.cend(); ++p)
                query.setParam(p.key(), p.value());
            query.open();
            fill(self, query, order, derive);
        });
}

void Reports::refuseUnknownGroups(qint64 competition, bool special) {
    // an entry of a class or category no longer in the registers would be missing from the page
    scoring::refuseUnknownGroups(m_data.trTrivolaMain, competition, special);
}

ReportJob Reports::rankingJob(qint64 competition, int limit) {
    refuseUnknownGroups(competition, false);
    ReportJob job = startJob(QStringLiteral("Classifica"), competition);
    // exactly whom the ranking ranks; the awards up to the limit
    QString more;
    QVariantHash params;
    if (limit != -1) {
        more = QStringLiteral(" AND I.IS_CLASSIF<=:LIMITE");
        params.insert(QStringLiteral("LIMITE"), limit);
    }
    const QString sql = scoring::ranking_order::rankedListing(
        kGroupCodes, more, QStringLiteral("I.IS_CLASSE, I.IS_CATEG, I.IS_CLASSIF"));
    // archers tied on a position in the order of their names
    addDetail(
        job, QStringLiteral("Classifica"), sql,
        {QStringLiteral("IS_CLASSE"), QStringLiteral("IS_CATEG"), QStringLiteral("IS_CLASSIF"),
         QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME")},
        params);
    job.data->setVariable(QStringLiteral("TitoloClassifica"), rankingTitle(competition, limit));
    return job;
}

ReportJob Reports::specialRankingJob(qint64 competition, int n) {
    if (n != 1 && n != 2) throw std::invalid_argument("special ranking 1 or 2");
    const QString number = QString::number(n);
    refuseUnknownGroups(competition, true);
    ReportJob job = startJob(QStringLiteral("ClassificaSpec"), competition);
    // the name stays for every later printout, until another special ranking is printed
    m_data.SpecialRankingName = job.data->dataset(QStringLiteral("Gara"))
                                    ->value(QStringLiteral("GA_NOME_SPEC_") + number)
                                    .toString();
    job.data->setVariable(QStringLiteral("ClassSpeciale"), m_data.SpecialRankingName);
    const QStringList lines{
        QStringLiteral("select IS_TESSERA, %2, %1, AR_NOME, AR_COMPAGNIA, "
                       "CA_CLASS, CL_CLASSE,")
            .arg(archer_name::surnameSql(), kGroupCodes),
        QStringLiteral("IS_SPEC_%1 AS IS_PUNTI,").arg(number),
        QStringLiteral("IS_CLASSIF_%1 AS IS_CLASSIF from ISCRITTI I").arg(number),
        QStringLiteral("left join ARCIERI on IS_TESSERA=AR_TESSERA"),
        QStringLiteral("inner join CLASSI on IS_CLASSE=CL_COD"),
        QStringLiteral("inner join CATEGORIE on IS_CATEG=CA_COD"),
        QStringLiteral("WHERE I.IS_IDGARA=:GA_ID AND ") +
            scoring::ranking_order::specialRankedEntrants(),
        QStringLiteral("order by I.IS_CLASSE, I.IS_CATEG, IS_CLASSIF_%1").arg(number),
    };
    addDetail(
        job, QStringLiteral("ClassificaSpec"), lines.join(u'\n'),
        {QStringLiteral("IS_CLASSE"), QStringLiteral("IS_CATEG"), QStringLiteral("IS_CLASSIF"),
         QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME")});
    return job;
}

ReportJob Reports::buttReportJob(qint64 competition, int kind) {
    static const char* const Templates[] = {"Piazzole", "IscrittiEPiazzole", "BusteScore",
                                            "Etichette"};
    if (kind < 1 || kind > 4) throw std::invalid_argument("butt report kind 1 to 4");
    ReportJob job = startJob(QLatin1String(Templates[kind - 1]), competition);
    const QString order = kind == 2
                              ? QStringLiteral("order by ARCIERI.AR_COGNOME, AR_NOME,IS_TESSERA")
                              : QStringLiteral("order by IS_PIAZZOLA,IS_CAPOSQ DESC, IS_TESSERA");
    const QStringList lines{
        QStringLiteral("select IS_TESSERA, %1, AR_NOME, AR_COMPAGNIA, IS_PIAZZOLA, "
                       "IS_CAPOSQ, IS_CLASSE, IS_CATEG, TRIM(PC_CODICE) AS PASSCODE from ISCRITTI ")
            .arg(archer_name::surnameSql()),
        QStringLiteral("left join ARCIERI on IS_TESSERA=AR_TESSERA"),
        QStringLiteral(
            "left join PIAZZOLE_CODICI on PC_GARA=IS_IDGARA and PC_PIAZZOLA=IS_PIAZZOLA"),
        QStringLiteral("WHERE IS_IDGARA=:GA_ID AND ") + entry::sql::admitted(),
        order,
    };
    // the butt's QR code is drawn once for all its rows: a crowded field has hundreds of labels
    // and a few dozen butts
    const QString url = m_serviceUrl;
    auto drawn = std::make_shared<QHash<QString, QByteArray>>();
    addDetail(job, QStringLiteral("frdsPiazzole"), lines.join(u'\n'),
              kind == 2 ? QStringList{QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME"),
                                      QStringLiteral("IS_TESSERA")}
                        : QStringList{},
              {}, {QStringLiteral("PASSCODE_QR")},
              [url, drawn](report::Dataset::Row& row, const report::Dataset& rows) {
                  const QVariant code = row[size_t(rows.fieldIndex(QStringLiteral("PASSCODE")))];
                  if (db::isNullValue(code) || code.toString().isEmpty()) {
                      row.emplace_back();
                      return;
                  }
                  auto picture = drawn->find(code.toString());
                  if (picture == drawn->end())
                      picture = drawn->insert(code.toString(),
                                              qrPicture(passcodeQrText(url, code.toString())));
                  row.emplace_back(*picture);
              });
    // a butt not assigned yet prints empty
    job.data->dataset(QStringLiteral("frdsPiazzole"))
        ->setDisplayText(QStringLiteral("IS_PIAZZOLA"), [](const QVariant& butt) {
            return butt.isNull() || butt.toLongLong() == -1 ? QString() : butt.toString();
        });
    // a butt without a passcode yet says so rather than print a blank the captain would ask about
    job.data->dataset(QStringLiteral("frdsPiazzole"))
        ->setDisplayText(QStringLiteral("PASSCODE"), [](const QVariant& code) {
            return db::isNullValue(code) || code.toString().isEmpty() ? QStringLiteral("—")
                                                                      : code.toString();
        });
    return job;
}

ReportJob Reports::entrantsByCompanyJob(qint64 competition) {
    ReportJob job = startJob(QStringLiteral("IscrittiPerCompagnia"), competition);
    const QStringList lines{
        QStringLiteral(
            "select IS_TESSERA, %1, AR_NOME, AR_COMPAGNIA, IS_PIAZZOLA, "
            "IS_CAPOSQ, IS_CLASSE, IS_CATEG, IS_PAGATO, IS_INATTESA, IS_ASSENTE, IS_NOTE, "
            "CASE WHEN %2 THEN 1 ELSE 0 END AS IS_PRESENTE, "
            "CASE WHEN %3 AND %4 THEN 1 ELSE 0 END AS C_ASSENTE "
            "from ISCRITTI ")
            .arg(archer_name::surnameSql(), entry::sql::admitted(), entry::sql::notWaiting(),
                 entry::sql::absent()),
        QStringLiteral("left join ARCIERI on IS_TESSERA=AR_TESSERA"),
        QStringLiteral("WHERE IS_IDGARA=:GA_ID"),
        QStringLiteral(
            "order by AR_COMPAGNIA, IS_INATTESA, IS_ASSENTE, ARCIERI.AR_COGNOME, AR_NOME"),
    };
    // in each company who shoots first, then the absent, then the waiting list
    addDetail(
        job, QStringLiteral("frdsIscrPerComp"), lines.join(u'\n'),
        {QStringLiteral("AR_COMPAGNIA"), QStringLiteral("IS_INATTESA"),
         QStringLiteral("IS_ASSENTE"), QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME")});
    return job;
}

ReportJob Reports::classSummaryJob(qint64 competition, bool includeWaiting) {
    ReportJob job = startJob(QStringLiteral("Riepilogo"), competition);
    const QStringList lines{
        QStringLiteral("SELECT COUNT(IS_TESSERA) AS NUM, CL_CLASSE, CA_CLASS FROM ISCRITTI LEFT "
                       "JOIN CLASSI ON IS_CLASSE=CL_COD LEFT JOIN CATEGORIE ON IS_CATEG=CA_COD"),
        includeWaiting ? QStringLiteral("WHERE IS_IDGARA=:GA_ID")
                       : QStringLiteral("WHERE IS_IDGARA=:GA_ID AND ") + entry::sql::notWaiting(),
        QStringLiteral("GROUP BY CL_CLASSE, CA_CLASS"),
        QStringLiteral("ORDER BY CL_CLASSE, CA_CLASS"),
    };
    addDetail(job, QStringLiteral("frdsRiepilogo"), lines.join(u'\n'),
              {QStringLiteral("CL_CLASSE"), QStringLiteral("CA_CLASS")});
    return job;
}

QString Reports::rankingTitle(qint64 competition, int limit) {
    db::Query finished(m_data.trTrivolaMain,
                       QStringLiteral("select GA_TERMINATA from GARE where GA_ID = :GARA"));
    finished.setParam(QStringLiteral("GARA"), competition);
    finished.open();
    const bool concluded = !finished.eof() && !db::isNullValue(finished.value(0)) &&
                           finished.value(0).toLongLong() == 1;
    const bool stale =
        scoring::rankingState(m_data.trTrivolaMain, competition) == scoring::RankingState::Stale;
    // what is signed must say whether it can still change
    if (limit != -1)
        return stale ? QStringLiteral("Premiazioni (classifica provvisoria)")
                     : QStringLiteral("Premiazioni");
    if (stale) return QStringLiteral("Classifica provvisoria");
    return concluded ? QStringLiteral("Classifica finale") : QStringLiteral("Classifica");
}

QString emptyPrintoutText() {
    return QStringLiteral("Nessun iscritto da stampare");
}

QString passcodeQrText(const QString& serviceUrl, const QString& passcode) {
    if (passcode.isEmpty()) return {};
    return serviceUrl.isEmpty() ? passcode : scoring::ButtPhones::EntryLink(serviceUrl, passcode);
}

QByteArray qrPicture(const QString& text) {
    const core::QrCode code(text);
    if (code.isEmpty()) return {};
    // ten pixels a module: the printout scales it to its box, and a module stays square and
    // sharp-edged on paper at any size a template gives it
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    code.image(10).save(&buffer, "PNG");
    return png;
}

void issueMissingPasscodes(TData& data, qint64 competition) {
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    scoring::ButtPhones::Passcodes(tr, competition);
    tr.commit();
}

report::PreparedReport Reports::prepare(ReportJob& job) const {
    const report::Template layout = report::readTemplate(templateFile(job.templateName));
    report::PreparedReport printout = report::prepare(layout, *job.data);
    // an envelope "busta 0 di 0" or a ranking of headers only is paper nobody wants, and a
    // file of it would pass for a printout
    const report::Dataset* entrants =
        job.data->dataset(kEntrantsDataset.value(job.templateName, QStringLiteral("-")));
    if (entrants && entrants->rowCount() == 0) throw ds::UserError(emptyPrintoutText());
    return printout;
}

report::PreparedReport Reports::PrintRanking(qint64 competition, int limit) {
    ReportJob job = rankingJob(competition, limit);
    return prepare(job);
}

report::PreparedReport Reports::PrintSpecialRanking(qint64 competition, int n) {
    // From here on the stored name is changed, even when reading the template then fails.
    ReportJob job = specialRankingJob(competition, n);
    return prepare(job);
}

bool Reports::UsesSpecialRanking(qint64 competition, int n) {
    if (n != 1 && n != 2) throw std::invalid_argument("special ranking 1 or 2");
    db::Query used(m_data.trTrivolaMain,
                   QStringLiteral("select GA_USA_SPEC_%1 from GARE where GA_ID = :GARA").arg(n));
    used.setParam(QStringLiteral("GARA"), competition);
    used.open();
    // eof is tested first, so a competition that does not exist answers false and value(0) is read
    // only when there is a row.
    return !used.eof() && usesSpecialRanking(used.value(0));
}

report::PreparedReport Reports::PrintButtReport(qint64 competition, int kind) {
    ReportJob job = buttReportJob(competition, kind);
    return prepare(job);
}

report::PreparedReport Reports::PrintEntrantsByCompany(qint64 competition) {
    ReportJob job = entrantsByCompanyJob(competition);
    return prepare(job);
}

report::PreparedReport Reports::PrintClassSummary(qint64 competition, bool includeWaiting) {
    ReportJob job = classSummaryJob(competition, includeWaiting);
    return prepare(job);
}

}  // namespace reports
