#pragma once

#include <QString>
#include <memory>

#include "platform/report/Prepared.h"
#include "platform/report/ReportData.h"

class TData;

namespace reports {

// Whether a competition with this value in its flag GA_USA_SPEC_<n> uses its special ranking n:
// only then is there a special ranking to print (the page "Stampe" shows its button only then).
bool usesSpecialRanking(const QVariant& flag);

// The refusal of a printout without one entrant to print.
QString emptyPrintoutText();

// A printout ready to be laid out: the template to load and the data it is filled from.
struct ReportJob {
    QString templateName;  // base name: "<templateName>.rep" beside the program
    std::unique_ptr<report::ReportData> data;
};

// The competition's printouts. Each routine sets up its statement (values as parameters),
// registers the datasets and variables under the names the templates use, loads its template
// afresh from the templates' folder and lays it out. Everything reads committed data through
// the data module's main transaction. Failures are exceptions with Italian texts: a missing
// template says "Modello di stampa non trovato: " and its file.
class Reports {
  public:
    Reports(TData& data, QString templateDir);
    void setTemplateDir(const QString& dir) { m_templateDir = dir; }

    // limit -1: the whole ranking; otherwise the positions up to limit (ties included).
    report::PreparedReport PrintRanking(qint64 competition, int limit);
    // n: 1 or 2. Remembers the ranking's name for "ClassSpeciale".
    report::PreparedReport PrintSpecialRanking(qint64 competition, int n);
    // Whether the competition, as saved, uses its special ranking n (see usesSpecialRanking).
    bool UsesSpecialRanking(qint64 competition, int n);
    // kind 1: butt list; 2: entrants with their butt; 3: score envelopes; 4: score labels.
    report::PreparedReport PrintButtReport(qint64 competition, int kind);
    report::PreparedReport PrintEntrantsByCompany(qint64 competition);
    report::PreparedReport PrintClassSummary(qint64 competition, bool includeWaiting);

    // The same, stopping before the layout: for the checks of who is in each printout.
    ReportJob rankingJob(qint64 competition, int limit);
    ReportJob specialRankingJob(qint64 competition, int n);
    ReportJob buttReportJob(qint64 competition, int kind);
    ReportJob entrantsByCompanyJob(qint64 competition);
    ReportJob classSummaryJob(qint64 competition, bool includeWaiting);

    // Loads the job's template and lays the report out. A printout without a row of entrants
    // is refused (ds::UserError with emptyPrintoutText()): nothing to print, no file to write.
    report::PreparedReport prepare(ReportJob& job) const;
    QString templateFile(const QString& templateName) const;

  private:
    // A ranking's printout is refused (ds::UserError naming them) while a ranked entry's class or
    // category is no longer in the registers.
    void refuseUnknownGroups(qint64 competition, bool special);
    ReportJob startJob(const QString& templateName, qint64 competition);
    // order: the fields the rows are sorted by after reading, texts in Italian order
    void addDetail(ReportJob& job, const QString& name, const QString& sql,
                   const QStringList& order, const QVariantHash& params = {});
    // "Classifica provvisoria" while the scores changed since the ranking was prepared,
    // "Classifica finale" once the competition is concluded, "Premiazioni" up to a position.
    QString rankingTitle(qint64 competition, int limit);

    TData& m_data;
    QString m_templateDir;
};

}  // namespace reports
