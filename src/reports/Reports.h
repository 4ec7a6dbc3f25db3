#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/report/Prepared.h"
#include "platform/report/ReportData.h"

class TData;
namespace ui {
class Prompter;
}

namespace reports {

// Whether a competition with this value in its flag GA_USA_SPEC_<n> uses its special ranking n:
// only then is there a special ranking to print (the page "Stampe" shows its button only then).
bool usesSpecialRanking(const QVariant& flag);

// The refusal of a printout without one entrant to print.
QString emptyPrintoutText();

// What the QR code beside a butt's passcode holds: the link that opens the butt's entry page on
// a phone with the passcode filled in, when the address the phones reach the service at is known
// (serviceUrl, "http://192.168.1.20:8080/"); else the passcode alone, which the page takes as
// typed. An empty passcode has no code.
QString passcodeQrText(const QString& serviceUrl, const QString& passcode);
// A QR code as the PNG bytes a picture object prints; empty for an empty text.
QByteArray qrPicture(const QString& text);

// The envelopes and labels print each butt's passcode: the butts that have none yet get theirs
// (through the rules, committed) before those printouts are read, so that the paper and the
// service agree. The printouts themselves only read, and print "—" for a butt without one.
void issueMissingPasscodes(TData& data, qint64 competition);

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
    // Where phones reach the service ("http://ADDRESS:PORT/"), for the passcodes' QR codes;
    // empty while it is not known (see passcodeQrText).
    void setServiceUrl(const QString& url) { m_serviceUrl = url; }
    const QString& serviceUrl() const { return m_serviceUrl; }

    // limit -1: the whole ranking; otherwise the positions up to limit (ties included).
    report::PreparedReport PrintRanking(qint64 competition, int limit);
    // n: 1 or 2. Remembers the ranking's name for "ClassSpeciale".
    report::PreparedReport PrintSpecialRanking(qint64 competition, int n);
    // Whether the competition, as saved, uses its special ranking n (see usesSpecialRanking).
    bool UsesSpecialRanking(qint64 competition, int n);
    // kind 1: butt list; 2: entrants with their butt; 3: score envelopes; 4: score labels.
    // Each row of the butts' dataset carries its butt's passcode (PASSCODE, null for a butt
    // without one) and its QR code (PASSCODE_QR, PNG bytes).
    report::PreparedReport PrintButtReport(qint64 competition, int kind);
    report::PreparedReport PrintEntrantsByCompany(qint64 competition);
    report::PreparedReport PrintClassSummary(qint64 competition, bool includeWaiting);
    // "Classifica per compagnie" (scoring/CompanyRanking): a company's line, then the scores it
    // sums. "Attestati": a page for each archer the prepared ranking puts in the first three of
    // his class and category, ties included.
    report::PreparedReport PrintCompanyRanking(qint64 competition);
    report::PreparedReport PrintCertificates(qint64 competition);
    // The desk's sheets, with the amounts as competition/Fees.h reckons and prints them: every
    // entrant company by company with what it owes ("Accettazione"); the competition's receipts
    // first to last, issued already by Receipts ("Ricevuta"); the totals by class and by company
    // ("Riepilogo incassi").
    report::PreparedReport PrintAcceptance(qint64 competition);
    report::PreparedReport PrintReceipts(qint64 competition, qint64 first, qint64 last);
    // A receipt issued already, printed again as it was issued and marked "Duplicato"; a number
    // the competition never issued is refused, naming it.
    report::PreparedReport PrintReceiptAgain(qint64 competition, qint64 number);
    // New receipts (Receipts::issue, for every company or the one whose code is given), printed.
    // The template is read first, so that one that cannot be read costs no number; with nothing
    // to list the refusal is Receipts::nothingToIssueText(). The receipts are saved before they
    // are laid out: a failure then names their numbers, for printing them again. issued, when
    // given, gets those numbers (a file written afterwards may fail too).
    report::PreparedReport PrintNewReceipts(qint64 competition, const QString& company,
                                            ui::Prompter& prompter, QString* issuedText = nullptr);
    report::PreparedReport PrintTakings(qint64 competition);

    // The same, stopping before the layout: for the checks of who is in each printout.
    ReportJob rankingJob(qint64 competition, int limit);
    ReportJob specialRankingJob(qint64 competition, int n);
    ReportJob buttReportJob(qint64 competition, int kind);
    ReportJob entrantsByCompanyJob(qint64 competition);
    ReportJob classSummaryJob(qint64 competition, bool includeWaiting);
    ReportJob companyRankingJob(qint64 competition);
    ReportJob certificatesJob(qint64 competition);
    ReportJob acceptanceJob(qint64 competition);
    ReportJob receiptsJob(qint64 competition, qint64 first, qint64 last);
    ReportJob takingsJob(qint64 competition);

    // Loads the job's template and lays the report out. A printout without a row of entrants
    // is refused (ds::UserError with emptyPrintoutText()): nothing to print, no file to write.
    report::PreparedReport prepare(ReportJob& job) const;
    QString templateFile(const QString& templateName) const;

  private:
    // A ranking's printout is refused (ds::UserError naming them) while a ranked entry's class or
    // category is no longer in the registers.
    void refuseUnknownGroups(qint64 competition, bool special);
    ReportJob startJob(const QString& templateName, qint64 competition);
    // order: the fields the rows are sorted by after reading, texts in Italian order;
    // derived: fields the statement cannot give, appended to each row by derive from its values
    void addDetail(ReportJob& job, const QString& name, const QString& sql,
                   const QStringList& order, const QVariantHash& params = {},
                   const QStringList& derived = {},
                   std::function<void(report::Dataset::Row&, const report::Dataset&)> derive = {});
    // "Classifica provvisoria" while the scores changed since the ranking was prepared,
    // "Classifica finale" once the competition is concluded, "Premiazioni" up to a position.
    QString rankingTitle(qint64 competition, int limit);
    // The competition's totals as the variables TotaleIscritti, TotaleDovuto, TotaleIncassato,
    // TotaleDaIncassare and TotaleDaRendere, printed as amounts.
    void addTotals(ReportJob& job, qint64 competition);

    TData& m_data;
    QString m_templateDir;
    QString m_serviceUrl;
};

}  // namespace reports
