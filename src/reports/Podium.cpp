// The podium's printouts: the company ranking and the certificates of the first three.
#include "core/Data.h"
#include "platform/db/Query.h"
#include "reports/Reports.h"
#include "scoring/CompanyRanking.h"
#include "scoring/RankingOrder.h"
#include "scoring/RankingState.h"

namespace reports {

namespace {

// The places a certificate goes to, in each class and category.
constexpr int kPodium = 3;

// The company ranking's dataset, a row per score counted: the company's position, code, name,
// sums, whether it had all the scores summed (1/0) and how many it had, then the archer's card,
// name and scores.
const QStringList& companyRankingFields() {
    static const QStringList fields{
        QStringLiteral("CP_POSIZIONE"), QStringLiteral("CO_SIGLA"),   QStringLiteral("CO_DESCRI"),
        QStringLiteral("CP_PUNTI"),     QStringLiteral("CP_SPOT"),    QStringLiteral("CP_SUPER"),
        QStringLiteral("CP_COMPLETA"),  QStringLiteral("CP_CONTATI"), QStringLiteral("IS_TESSERA"),
        QStringLiteral("ARCIERE"),      QStringLiteral("IS_PUNTI"),   QStringLiteral("IS_SPOT"),
        QStringLiteral("IS_SUPER")};
    return fields;
}

}  // namespace

ReportJob Reports::companyRankingJob(qint64 competition) {
    // an entry of a class gone from the registers is not ranked, and its company would lose it
    refuseUnknownGroups(competition, false);
    ReportJob job = startJob(QStringLiteral("ClassificaCompagnie"), competition);
    report::Dataset& rows =
        job.data->addDataset(QStringLiteral("ClassificaCompagnie"), companyRankingFields());
    const int best = scoring::CompanyRanking::best(m_data.trTrivolaMain, competition);
    // a row per score counted, under its company's line
    for (const scoring::CompanyStanding& s : scoring::CompanyRanking::rank(
             scoring::CompanyRanking::rankedEntries(m_data.trTrivolaMain, competition), best))
        for (const scoring::CompanyEntry& e : s.counted)
            rows.addRow({s.position, s.company, s.name, s.points, s.spots, s.super,
                         qint64(s.complete ? 1 : 0), qint64(s.counted.size()), e.card, e.archer,
                         e.points, e.spots, e.super});
    const bool stale =
        scoring::rankingState(m_data.trTrivolaMain, competition) == scoring::RankingState::Stale;
    job.data->setVariable(QStringLiteral("TitoloClassifica"),
                          stale ? QStringLiteral("Classifica per compagnie (provvisoria)")
                                : QStringLiteral("Classifica per compagnie"));
    job.data->setVariable(QStringLiteral("PunteggiSommati"), qint64(best));
    return job;
}

ReportJob Reports::certificatesJob(qint64 competition) {
    refuseUnknownGroups(competition, false);
    ReportJob job = startJob(QStringLiteral("Attestati"), competition);
    // the positions "Prepara classifica" stored: those tied on the third place all have theirs
    const QString sql = scoring::ranking_order::rankedListing(
        QStringLiteral("I.IS_CLASSE, I.IS_CATEG"), QStringLiteral(" AND I.IS_CLASSIF<=:PODIO"),
        QStringLiteral("I.IS_CLASSE, I.IS_CATEG, I.IS_CLASSIF"));
    addDetail(
        job, QStringLiteral("Attestati"), sql,
        {QStringLiteral("CL_CLASSE"), QStringLiteral("CA_CLASS"), QStringLiteral("IS_CLASSIF"),
         QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME")},
        {{QStringLiteral("PODIO"), kPodium}});
    return job;
}

report::PreparedReport Reports::PrintCompanyRanking(qint64 competition) {
    ReportJob job = companyRankingJob(competition);
    return prepare(job);
}

report::PreparedReport Reports::PrintCertificates(qint64 competition) {
    ReportJob job = certificatesJob(competition);
    return prepare(job);
}

}  // namespace reports
