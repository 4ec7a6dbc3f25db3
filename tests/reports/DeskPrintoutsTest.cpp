#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "competition/Fees.h"
#include "platform/dataset/Errors.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/Output.h"
#include "reports/PrintsPage.h"
#include "reports/Receipts.h"
#include "reports/Reports.h"
#include "scoring/ScoringFixture.h"
#include "shell/GaraForm.h"
#include "shell/ImpostazioniForm.h"
#include "support/PdfText.h"

namespace {

const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

// Two companies at the desk: fees of 25,00 for SEM and 12,50 for SEF, none for CAM.
//   AAA: 1 SEM paid, 2 SEF not paid, 3 SEM waiting, 4 SEM absent and paid
//   BBB: 5 CAM not paid, 6 SEM not paid
//   7 has no company
class DeskPrintouts : public ScoringFixture {
  protected:
    void SetUp() override {
        addCompetition(1, 4, 20, 3);
        execSql(data.dbTrivola, QStringLiteral("update GARE set GA_DATA = '2026-05-17', "
                                               "GA_DESCRI = 'Trofeo del Serchio' where GA_ID = 1"));
        execSql(data.dbTrivola, QStringLiteral("update IMPOSTAZIONI set IM_COMPAGNIA = "
                                               "'Arcieri della Garfagnana'"));
        execSql(data.dbTrivola, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) "
                                               "values ('AAA', 'Arcieri Apuani')"));
        execSql(data.dbTrivola, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) "
                                               "values ('BBB', 'Compagnia del Bosco')"));
        setFee("SEM", "25.00");
        setFee("SEF", "12.50");
        addArchers({{1, "AAA", 0, "ROSSI"},
                    {2, "AAA", 0, "BIANCHI"},
                    {3, "AAA", 0, "VERDI"},
                    {4, "AAA", 0, "NERI"},
                    {5, "BBB", 0, "GIALLI"},
                    {6, "BBB", 0, "BRUNI"},
                    {7, "", 0, "SOLI"}});
        addEntries({{1, "SEM"},
                    {2, "SEF"},
                    {3, "SEM", "AS", 1},
                    {4, "SEM", "AS", 0, 1},
                    {5, "CAM"},
                    {6, "SEM"},
                    {7, "SEF"}});
        pay({1, 4});
    }

    void setFee(const char* klass, const char* amount) {
        execSql(data.dbTrivola,
                QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) values "
                               "(gen_id(GEN_QUOTEGARA_ID, 1), 1, :C, :Q)"),
                {QString::fromLatin1(klass), QString::fromLatin1(amount)});
    }
    void pay(const QList<qint64>& cards) {
        for (qint64 card : cards)
            execSql(data.dbTrivola,
                    QStringLiteral("update ISCRITTI set IS_PAGATO = 1 where IS_TESSERA = :T"),
                    {card});
    }
    // the question before a receipt, as the desk reads it, for more than one entrant
    static QString askText(int unpaid, const QString& company = {}) {
        return QString::fromUtf8(
                   "%1 iscritti%2 non risultano pagati. Segnarli come pagati ora e "
                   "metterli nella ricevuta?\r(No: la ricevuta elenca solo chi ha "
                   "già pagato.)")
            .arg(unpaid)
            .arg(company.isEmpty() ? QString() : QStringLiteral(" della compagnia ") + company);
    }
    reports::Receipts::Issued issue(const QString& company = {}) {
        return reports::Receipts(data, user).issue(1, company);
    }
    // card -> receipt, as stored
    QMap<qint64, qint64> receiptOf() {
        QMap<qint64, qint64> out;
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("select IS_TESSERA, IS_RICEVUTA from ISCRITTI where "
                                       "IS_RICEVUTA is not null"));
        for (q.open(); !q.eof(); q.next())
            out.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
        return out;
    }
    // number -> (company, total in cents)
    QMap<qint64, std::pair<QString, fees::Cents>> receipts() {
        QMap<qint64, std::pair<QString, fees::Cents>> out;
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("select RI_NUMERO, RI_COMPAGNIA, RI_TOTALE from RICEVUTE "
                                       "where RI_GARA = 1"));
        for (q.open(); !q.eof(); q.next())
            out.insert(q.value(0).toLongLong(),
                       {q.value(1).toString(), fees::fromNumeric(q.value(2))});
        return out;
    }
    QStringList pdf(const report::PreparedReport& printout) {
        const QString file = dir.filePath(QStringLiteral("stampa.pdf"));
        report::writePdf(printout, file);
        return pdfPages(file);
    }
    static QString squeezed(QString page) {
        return page.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    }

    QTemporaryDir dir;
};

using Receipt = std::pair<QString, fees::Cents>;

// Without marking anyone paid: one receipt for each company with a paid entry on no receipt,
// numbered in the order of the codes; the absent entry that paid is on it, the unpaid are not.
TEST_F(DeskPrintouts, AReceiptListsWhatTheCompanyPaidAndNoOneElse) {
    user.expectAsk(askText(4), QStringLiteral("Ricevute"), ui::Button::No);
    const auto issued = issue();
    EXPECT_EQ(issued.first, 1);
    EXPECT_EQ(issued.last, 1);
    EXPECT_EQ(receiptOf(), (QMap<qint64, qint64>{{1, 1}, {4, 1}}));
    EXPECT_EQ(receipts(), (QMap<qint64, Receipt>{{1, {QStringLiteral("AAA"), 5000}}}));
}

// Marking paid takes the admitted unpaid entries of every company (never a waiting one), each
// collected at its class's fee; a company's receipt follows another's without a gap.
TEST_F(DeskPrintouts, MarkingPaidPutsTheAdmittedOnTheirCompanysReceipt) {
    user.expectAsk(askText(4), QStringLiteral("Ricevute"), ui::Button::Yes);
    const auto issued = issue();
    EXPECT_EQ(issued.count(), 3);
    EXPECT_EQ(receipts(), (QMap<qint64, Receipt>{{1, {QString(), 1250}},
                                                 {2, {QStringLiteral("AAA"), 6250}},
                                                 {3, {QStringLiteral("BBB"), 2500}}}));
    EXPECT_EQ(receiptOf(), (QMap<qint64, qint64>{{7, 1}, {1, 2}, {2, 2}, {4, 2}, {5, 3}, {6, 3}}));
    EXPECT_EQ(stored(QStringLiteral("select IS_PAGATO from ISCRITTI where IS_TESSERA = 3")), 0);
    EXPECT_EQ(fees::fromNumeric(
                  stored(QStringLiteral("select IS_VERSATO from ISCRITTI where IS_TESSERA = 2"))),
              1250);
}

// Issuing again lists only what was paid since, under the next number; with nothing new there is
// no receipt and no number is used.
TEST_F(DeskPrintouts, IssuingAgainListsOnlyWhatWasPaidSince) {
    user.expectAsk(askText(4), QStringLiteral("Ricevute"), ui::Button::No);
    ASSERT_EQ(issue().count(), 1);
    user.expectAsk(askText(4), QStringLiteral("Ricevute"), ui::Button::No);
    EXPECT_TRUE(issue().empty());
    pay({6});
    user.expectAsk(QString::fromUtf8("1 iscritto della compagnia BBB non risulta pagato. Segnarlo "
                                     "come pagato ora e metterlo nella ricevuta?\r(No: la "
                                     "ricevuta elenca solo chi ha già pagato.)"),
                   QStringLiteral("Ricevute"), ui::Button::No);
    const auto issued = issue(QStringLiteral("BBB"));
    EXPECT_EQ(issued.first, 2);
    EXPECT_EQ(issued.last, 2);
    EXPECT_EQ(receiptOf().value(6), 2);
    EXPECT_EQ(receipts().size(), 2);
}

// One company's receipt leaves the others' entries as they were; "Annulla" saves nothing.
TEST_F(DeskPrintouts, OneCompanysReceiptAndCancelling) {
    user.expectAsk(askText(2, QStringLiteral("BBB")), QStringLiteral("Ricevute"),
                   ui::Button::Cancel);
    EXPECT_THROW(issue(QStringLiteral("BBB")), ds::Abort);
    EXPECT_TRUE(receipts().isEmpty());
    user.expectAsk(askText(2, QStringLiteral("BBB")), QStringLiteral("Ricevute"), ui::Button::Yes);
    EXPECT_EQ(issue(QStringLiteral("BBB")).count(), 1);
    EXPECT_EQ(receiptOf(), (QMap<qint64, qint64>{{5, 1}, {6, 1}}));
    EXPECT_EQ(stored(QStringLiteral("select IS_PAGATO from ISCRITTI where IS_TESSERA = 2")), 0);
}

// What the company holds on paper: the club, the competition, the number and date, each entrant
// paid for with the amount collected, the total. A class changed after payment keeps what was
// collected; reprinting shows the receipt as it was issued.
TEST_F(DeskPrintouts, AReceiptReadsBackWithItsEntrantsAndTotal) {
    user.expectAsk(askText(4), QStringLiteral("Ricevute"), ui::Button::Yes);
    ASSERT_EQ(issue().count(), 3);
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_CLASSE = 'SEF' where IS_TESSERA = 1"));
    reports::Reports reports{data, Templates};
    const QStringList pages = pdf(reports.PrintReceiptAgain(1, 2));
    ASSERT_EQ(pages.size(), 1);
    const QString page = squeezed(pages[0]);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    for (const QString& expected :
         {QStringLiteral("Arcieri della Garfagnana"), QStringLiteral("Trofeo del Serchio"),
          QStringLiteral("Gara del 17/05/2026"), QStringLiteral("Ricevuta n. 2 Duplicato"),
          QStringLiteral("del ") + today, QStringLiteral("Ricevuto dalla compagnia AAA"),
          QStringLiteral("Arcieri Apuani"), QStringLiteral("1 ROSSI Nome Seniores Femminile 25,00"),
          QStringLiteral("2 BIANCHI Nome Seniores Femminile 12,50"),
          QStringLiteral("4 NERI Nome Seniores Maschile 25,00"), QStringLiteral("Tiratori: 3"),
          QString::fromUtf8("Totale € 62,50")})
        EXPECT_TRUE(page.contains(expected)) << expected.toStdString() << "\n"
                                             << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("GIALLI")));
    // all three as issued, a page each
    const QStringList issued = pdf(reports.PrintReceipts(1, 1, 3));
    EXPECT_EQ(issued.size(), 3);
    EXPECT_FALSE(issued.join(u' ').contains(QStringLiteral("Duplicato")));
    EXPECT_THROW(reports.PrintReceiptAgain(1, 4), ds::UserError);
}

// The acceptance sheet: per company its entrants with what each owes and is still to collect,
// the company's totals, the competition's at the end.
TEST_F(DeskPrintouts, TheAcceptanceSheetAddsUpEachCompany) {
    reports::Reports reports{data, Templates};
    const QString all = squeezed(pdf(reports.PrintAcceptance(1)).join(u' '));
    for (const QString& expected :
         {QStringLiteral("Compagnia AAA – Arcieri Apuani"),
          QStringLiteral("2 BIANCHI Nome SEF AS 12,50 No 12,50"),
          QStringLiteral("4 NERI Nome SEM AS Assente 25,00 Sì 0,00"),
          QStringLiteral("1 ROSSI Nome SEM AS 25,00 Sì 0,00"),
          QStringLiteral("3 VERDI Nome SEM AS In attesa 0,00 No 0,00"),
          QStringLiteral("Iscritti della compagnia: 4 62,50 12,50"),
          QStringLiteral("5 GIALLI Nome CAM AS 0,00 No 0,00"),
          QStringLiteral("Iscritti della compagnia: 2 25,00 25,00"),
          QStringLiteral("Compagnia (nessuna)"),
          QString::fromUtf8("Totale della gara: 7 iscritti € 100,00 € 50,00"),
          QString::fromUtf8("Incassato: € 50,00 Da rendere (pagato più del dovuto): € 0,00")})
        EXPECT_TRUE(all.contains(expected)) << expected.toStdString() << "\n" << all.toStdString();
}

// The takings: by class and by company, each part adding up to the competition's totals.
TEST_F(DeskPrintouts, TheTakingsAddUpByClassAndByCompany) {
    reports::Reports reports{data, Templates};
    const QString all = squeezed(pdf(reports.PrintTakings(1)).join(u' '));
    for (const QString& expected :
         {QStringLiteral("Per classe"),
          QStringLiteral("CAM Cacciatori Maschile 1 0,00 0,00 0,00 0,00"),
          QStringLiteral("SEF Seniores Femminile 2 25,00 0,00 25,00 0,00"),
          QStringLiteral("SEM Seniores Maschile 4 75,00 50,00 25,00 0,00"),
          QStringLiteral("Per compagnia"), QStringLiteral("AAA Arcieri Apuani 4 62,50 50,00 12,50"),
          QStringLiteral("BBB Compagnia del Bosco 2 25,00 0,00 25,00"),
          QStringLiteral("(nessuna compagnia) 1 12,50 0,00 12,50"),
          QString::fromUtf8("Totale della gara 7 € 100,00 € 50,00 € 50,00 € 0,00")})
        EXPECT_TRUE(all.contains(expected)) << expected.toStdString() << "\n" << all.toStdString();
    EXPECT_EQ(all.count(QString::fromUtf8("Totale della gara 7 € 100,00")), 2);
}

// The page "Stampe": the desk's buttons, the companies to choose a receipt for, a receipt printed
// again by its number.
TEST_F(DeskPrintouts, TheDesksButtonsPrintTheirSheets) {
    QTemporaryDir programDir;
    TGaraForm form(data, 1, nullptr, &user, &random,
                   programDir.filePath(QStringLiteral("GaraForm.ini")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentIndex(TGaraForm::Stampe);
    PrintsPage* page = form.printing;
    page->setTemplateDir(Templates);
    std::vector<report::PreparedReport> shown;
    page->onPreview = [&](report::PreparedReport&& p) { shown.push_back(std::move(p)); };

    QStringList choices;
    for (int i = 0; i < page->cbRicevute->count(); ++i) choices << page->cbRicevute->itemText(i);
    EXPECT_EQ(choices, (QStringList{QStringLiteral("Tutte le compagnie"),
                                    QString::fromUtf8("AAA – Arcieri Apuani"),
                                    QString::fromUtf8("BBB – Compagnia del Bosco")}));
    page->cbRicevute->setCurrentIndex(2);
    user.expectAsk(askText(2, QStringLiteral("BBB")), QStringLiteral("Ricevute"), ui::Button::Yes);
    page->btnRicevute->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back().name, QStringLiteral("Ricevuta"));
    EXPECT_EQ(receiptOf(), (QMap<qint64, qint64>{{5, 1}, {6, 1}}));

    page->spRistampa->setValue(1);
    page->btnRistampa->click();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(receipts().size(), 1);  // printed again, not issued again

    page->btnAccettazione->click();
    page->btnIncassi->click();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2].name, QStringLiteral("Accettazione"));
    EXPECT_EQ(shown[3].name, QStringLiteral("RiepilogoIncassi"));

    // a receipt that could not be printed takes no number
    QTemporaryDir empty;
    page->setTemplateDir(empty.path());
    user.expectShow(
        QString::fromUtf8("Si è verificato un errore:\rModello di stampa non trovato: ") +
            empty.filePath(QStringLiteral("Ricevuta.rep")),
        QStringLiteral("Errore"));
    page->cbRicevute->setCurrentIndex(0);
    page->btnRicevute->click();
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(receipts().size(), 1);
}

// The settings open the designer on each of the desk's templates beside the program, knowing every
// name it uses, with amounts on the sample row: "Totale" and a line's amount evaluate as printed.
TEST_F(DeskPrintouts, TheSettingsOpenTheDesignerOnTheDesksTemplates) {
    QTemporaryDir program;
    for (const char* name : {"Accettazione", "Ricevuta", "RiepilogoIncassi"})
        ASSERT_TRUE(
            QFile::copy(Templates + QStringLiteral("/%1.rep").arg(QLatin1String(name)),
                        program.filePath(QStringLiteral("%1.rep").arg(QLatin1String(name)))));
    TImpostazioniForm settings(data);
    settings.setProgramDir(program.path());
    const struct {
        QPushButton* button;
        const char* file;
        const char* amount;
    } cases[] = {
        {settings.btnAccettazione, "Accettazione.rep", "frdsAccettazione.\"DOVUTO\""},
        {settings.btnRicevuta, "Ricevuta.rep", "frdsRicevute.\"VERSATO\""},
        {settings.btnIncassi, "RiepilogoIncassi.rep", "frdsIncassi.\"DA_INCASSARE\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        bool opened = false;
        settings.runDesigner = [&](report::DesignerWindow& designer) {
            opened = true;
            const report::TemplateEditor& editor = designer.editor();
            EXPECT_EQ(QFileInfo(editor.file()).fileName(), QLatin1String(c.file));
            EXPECT_EQ(editor.templateFault(), QString());
            // an amount is a number on the sample row
            const QString amount = QLatin1String(c.amount);
            EXPECT_EQ(editor.textFault(QStringLiteral("[%1 / 0]").arg(amount)),
                      QStringLiteral("Divisione per zero"));
            EXPECT_EQ(editor.textFault(QStringLiteral("[%1 / 2]").arg(amount)), QString());
        };
        c.button->click();
        EXPECT_TRUE(opened);
    }
}

}  // namespace
