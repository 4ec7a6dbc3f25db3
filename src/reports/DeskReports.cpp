// The desk's sheets: acceptance, receipts and takings. Every amount comes from competition/Fees.h,
// worked out by the statement and printed in its form, so that the paper and the entrants page
// never disagree by a cent.
#include "competition/Fees.h"
#include "core/ArcherName.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/report/Template.h"
#include "platform/ui/ErrorText.h"
#include "reports/Receipts.h"
#include "reports/Reports.h"

namespace reports {

namespace {

// The alias under which the statements below name ISCRITTI. The fee expressions are built on it,
// so a statement that uses them must call the table I.
const QString I = QStringLiteral("I");

// A company as the group headers compare it: an older database may hold a code with trailing
// blanks, which the engine takes for the same company.
const QString kCompany = QStringLiteral("TRIM(TRAILING FROM AR_COMPAGNIA)");

// The amount fields print as the desk reads money ("1.250,00"); the totals with the euro sign.
void printAsMoney(ReportJob& job, const QString& dataset, const QStringList& fields) {
    // The formatter is attached to the job's dataset by name, so addDetail must have added that
    // dataset first.
    for (const QString& field : fields)
        job.data->dataset(dataset)->setDisplayText(
            field, [](const QVariant& amount) { return fees::money(fees::fromNumeric(amount)); });
}

}  // namespace

// The totals are worked out by their own call for the whole competition, not by adding up the
// printed rows. The count goes in as a number, the amounts as finished text with the euro sign, so
// a template can print those but not calculate with them. What is still to collect and what is to
// be given back stay two separate figures.
void Reports::addTotals(ReportJob& job, qint64 competition) {
    const fees::Totals totals = fees::totalsOf(m_data.trTrivolaMain, competition);
    report::ReportData& data = *job.data;
    data.setVariable(QStringLiteral("TotaleIscritti"), totals.entries);
    data.setVariable(QStringLiteral("TotaleDovuto"), fees::euro(totals.owed));
    data.setVariable(QStringLiteral("TotaleIncassato"), fees::euro(totals.collected));
    data.setVariable(QStringLiteral("TotaleDaIncassare"), fees::euro(totals.toCollect));
    data.setVariable(QStringLiteral("TotaleDaRendere"), fees::euro(totals.excess));
}

// Gives a row for each entrant of the competition. The left joins keep an entrant whose archer or
// company record is missing. The window sums repeat the company's totals on all its rows: two
// entrants owing 10,00 and 15,00 both carry COMP_DOVUTO 25,00, so a footer prints the value of one
// row and must not add them up. Entrants without a company share one partition, because SQL groups
// nulls together.
ReportJob Reports::acceptanceJob(qint64 competition) {
    ReportJob job = startJob(QStringLiteral("Accettazione"), competition);
    // The final "order by 4, 2, 3, 1" counts columns of this select: company, surname, name, card.
    // Adding or moving a column means renumbering it, or a company's rows no longer stand together
    // under one header.
    const QStringList lines{
        QStringLiteral("select I.IS_TESSERA, %1, AR_NOME, %2 AS AR_COMPAGNIA, CO_DESCRI, "
                       "I.IS_CLASSE, I.IS_CATEG, I.IS_PAGATO, I.IS_INATTESA, I.IS_ASSENTE, ")
            .arg(archer_name::surnameSql(), kCompany),
        QStringLiteral("%1 AS DOVUTO, %2 AS VERSATO, %3 AS DA_INCASSARE, ")
            .arg(fees::sql::owed(I), fees::sql::collected(I), fees::sql::toCollect(I)),
        // the company's totals on each of its rows, for its footer
        QStringLiteral("SUM(%1) OVER (PARTITION BY %3) AS COMP_DOVUTO, "
                       "SUM(%2) OVER (PARTITION BY %3) AS COMP_DA_INCASSARE")
            .arg(fees::sql::owed(I), fees::sql::toCollect(I), kCompany),
        QStringLiteral("from ISCRITTI I left join ARCIERI on I.IS_TESSERA=AR_TESSERA"),
        QStringLiteral("left join COMPAGNIE on CO_SIGLA=AR_COMPAGNIA"),
        QStringLiteral("WHERE I.IS_IDGARA=:GA_ID"),
        QStringLiteral("order by 4, 2, 3, 1"),
    };
    // The fields listed here repeat the statement's order, company then surname then name; keep
    // the two in step.
    addDetail(
        job, QStringLiteral("frdsAccettazione"), lines.join(u'\n'),
        {QStringLiteral("AR_COMPAGNIA"), QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME")});
    printAsMoney(
        job, QStringLiteral("frdsAccettazione"),
        {QStringLiteral("DOVUTO"), QStringLiteral("VERSATO"), QStringLiteral("DA_INCASSARE"),
         QStringLiteral("COMP_DOVUTO"), QStringLiteral("COMP_DA_INCASSARE")});
    addTotals(job, competition);
    return job;
}

// Gives a row for each entrant on the receipts numbered from first to last, both included; equal
// bounds give a single receipt. Entrants are matched on competition and number together, because
// the number alone does not tell which competition it belongs to. That join is an inner one, so a
// receipt with no entrant gives no row. The company comes from the receipt itself, not from the
// archer's present record.
ReportJob Reports::receiptsJob(qint64 competition, qint64 first, qint64 last) {
    ReportJob job = startJob(QStringLiteral("Ricevuta"), competition);
    // In "order by R.RI_NUMERO, 7, 8, 6" the positions are surname, name and card, so a receipt's
    // rows stay together and its people are in alphabetical order. RI_TOTALE belongs to the
    // receipt and repeats on each of its rows; it is not to be summed.
    const QStringList lines{
        QStringLiteral("select R.RI_NUMERO, R.RI_DATA, R.RI_TOTALE, R.RI_COMPAGNIA, CO_DESCRI, "
                       "I.IS_TESSERA, %1, AR_NOME, I.IS_CLASSE, CL_CLASSE, I.IS_CATEG, "
                       "%2 AS VERSATO")
            .arg(archer_name::surnameSql(), fees::sql::collected(I)),
        QStringLiteral("from RICEVUTE R"),
        QStringLiteral("join ISCRITTI I on I.IS_IDGARA=R.RI_GARA and I.IS_RICEVUTA=R.RI_NUMERO"),
        QStringLiteral("left join ARCIERI on I.IS_TESSERA=AR_TESSERA"),
        QStringLiteral("left join COMPAGNIE on CO_SIGLA=R.RI_COMPAGNIA"),
        QStringLiteral("left join CLASSI on CL_COD=I.IS_CLASSE"),
        QStringLiteral("WHERE R.RI_GARA=:GA_ID and R.RI_NUMERO between :DAL and :AL"),
        QStringLiteral("order by R.RI_NUMERO, 7, 8, 6"),
    };
    addDetail(
        job, QStringLiteral("frdsRicevute"), lines.join(u'\n'),
        {QStringLiteral("RI_NUMERO"), QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME")},
        {{QStringLiteral("DAL"), first}, {QStringLiteral("AL"), last}});
    printAsMoney(job, QStringLiteral("frdsRicevute"), {QStringLiteral("VERSATO")});
    // Set to empty for an ordinary print so that the variable exists in every receipts job;
    // PrintReceiptAgain overwrites it afterwards.
    job.data->setVariable(QStringLiteral("Duplicato"), QString());
    job.data->dataset(QStringLiteral("frdsRicevute"))
        ->setDisplayText(QStringLiteral("RI_TOTALE"), [](const QVariant& amount) {
            return fees::euro(fees::fromNumeric(amount));
        });
    return job;
}

// Both halves group the same entrants, so either one alone gives the whole: with three entrants of
// one company, two in one class and one in another, section 1 has lines of 2 and 1 and section 2 a
// line of 3. Adding the sections together would count everyone twice.
ReportJob Reports::takingsJob(qint64 competition) {
    ReportJob job = startJob(QStringLiteral("RiepilogoIncassi"), competition);
    // one list of two parts, each adding up to the competition's totals: by class, by company
    const QString sums = QStringLiteral(
                             "COUNT(*) AS ISCRITTI, SUM(%1) AS DOVUTO, SUM(%2) AS "
                             "INCASSATO, SUM(%3) AS DA_INCASSARE, SUM(%4) AS DA_RENDERE")
                             .arg(fees::sql::owed(I), fees::sql::collected(I),
                                  fees::sql::toCollect(I), fees::sql::excess(I));
    // Codes that differ just by trailing blanks fall into one line, as kCompany does for the
    // companies.
    const QString byClass = QStringLiteral("TRIM(TRAILING FROM I.IS_CLASSE)");
    // The halves of the union must give the same columns in the same order, and the names come
    // from the first. The cast sets VOCE to 100 characters, since the second half puts CO_DESCRI
    // in that column. "order by 1, 3, 2" sorts by section, then description, then code, which
    // settles equal descriptions.
    const QStringList lines{
        QStringLiteral("select 1 AS SEZIONE, %1 AS CODICE, CAST(CL_CLASSE AS VARCHAR(100)) AS "
                       "VOCE, %2")
            .arg(byClass, sums),
        QStringLiteral("from ISCRITTI I left join CLASSI on CL_COD=I.IS_CLASSE"),
        QStringLiteral("WHERE I.IS_IDGARA=:GA_ID group by %1, CL_CLASSE").arg(byClass),
        QStringLiteral("union all"),
        QStringLiteral("select 2, %1, CO_DESCRI, %2").arg(kCompany, sums),
        QStringLiteral("from ISCRITTI I left join ARCIERI on I.IS_TESSERA=AR_TESSERA"),
        QStringLiteral("left join COMPAGNIE on CO_SIGLA=AR_COMPAGNIA"),
        QStringLiteral("WHERE I.IS_IDGARA=:GA_ID group by %1, CO_DESCRI").arg(kCompany),
        QStringLiteral("order by 1, 3, 2"),
    };
    addDetail(job, QStringLiteral("frdsIncassi"), lines.join(u'\n'),
              {QStringLiteral("SEZIONE"), QStringLiteral("VOCE"), QStringLiteral("CODICE")});
    printAsMoney(job, QStringLiteral("frdsIncassi"),
                 {QStringLiteral("DOVUTO"), QStringLiteral("INCASSATO"),
                  QStringLiteral("DA_INCASSARE"), QStringLiteral("DA_RENDERE")});
    addTotals(job, competition);
    return job;
}

report::PreparedReport Reports::PrintAcceptance(qint64 competition) {
    ReportJob job = acceptanceJob(competition);
    return prepare(job);
}

report::PreparedReport Reports::PrintReceipts(qint64 competition, qint64 first, qint64 last) {
    ReportJob job = receiptsJob(competition, first, last);
    return prepare(job);
}

report::PreparedReport Reports::PrintReceiptAgain(qint64 competition, qint64 number) {
    // Without this check a number that was never issued would select no rows and give a sheet
    // without a receipt instead of a message. The competition is part of the test, since a number
    // used in another one does not count.
    db::Query issued(m_data.trTrivolaMain, QStringLiteral("select count(*) from RICEVUTE where "
                                                          "RI_GARA=:G and RI_NUMERO=:N"));
    issued.setParam(QStringLiteral("G"), competition);
    issued.setParam(QStringLiteral("N"), number);
    if (issued.scalar().toLongLong() == 0)
        throw ds::UserError(
            QString::fromUtf8("La ricevuta n. %1 non è stata emessa per questa gara").arg(number));
    // The same number as both bounds narrows the range to this one receipt.
    ReportJob job = receiptsJob(competition, number, number);
    // a second paper for the same money must say so
    job.data->setVariable(QStringLiteral("Duplicato"), QStringLiteral("Duplicato"));
    return prepare(job);
}

// Issues the receipts still due and then prints them, in that order, because the paper needs the
// numbers. Once issue() has returned, the receipts are recorded whatever becomes of the print, so
// a later failure must report the numbers and never lead to a second issue.
report::PreparedReport Reports::PrintNewReceipts(qint64 competition, const QString& company,
                                                 ui::Prompter& prompter, QString* issuedText) {
    // The result is dropped on purpose: reading the template here makes a fault in it show before
    // any receipt is issued.
    report::readTemplate(templateFile(QStringLiteral("Ricevuta")));
    const Receipts::Issued issued = Receipts(m_data, prompter).issue(competition, company);
    if (issued.empty()) throw ds::UserError(Receipts::nothingToIssueText());
    // The wording follows the count: numbers 12 to 14 give the plural text with "12–14", a single
    // receipt names its number alone. Both texts end in a colon, ready for the reason of the
    // failure.
    const bool one = issued.count() == 1;
    const QString numbers =
        one ? QString::fromUtf8("La ricevuta n. %1 è stata emessa e salvata, ma non stampata: ")
                  .arg(issued.first)
            : QString::fromUtf8(
                  "Le ricevute n. %1–%2 sono state emesse e salvate, ma non "
                  "stampate: ")
                  .arg(issued.first)
                  .arg(issued.last);
    // Filled before printing, so the caller has the numbers even when the print below throws. A
    // null pointer means the caller does not want them.
    if (issuedText) *issuedText = numbers;
    try {
        // Goes through PrintReceipts, not PrintReceiptAgain, so a first print does not carry the
        // duplicate mark.
        return PrintReceipts(competition, issued.first, issued.last);
    } catch (const std::exception& e) {
        // the money is recorded: the paper can be had again by number, and must be
        throw ds::UserError(numbers + ui::errorText(e) +
                            (one ? QString::fromUtf8("\rStamparla con «Ristampa ricevuta n.».")
                                 : QString::fromUtf8("\rStamparle con «Ristampa ricevuta n.».")));
    }
}

report::PreparedReport Reports::PrintTakings(qint64 competition) {
    ReportJob job = takingsJob(competition);
    return prepare(job);
}

}  // namespace reports
