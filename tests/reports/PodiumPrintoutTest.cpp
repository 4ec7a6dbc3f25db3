/*
 * Checks the certificates and the company ranking from the database to the finished PDF, and the
 * two windows that lead to them. The shared fixture stores scores and prepares the ranking once,
 * so each test starts with placements that agree with the scores; a test that needs a stale or
 * empty ranking changes the tables afterwards. The printouts are examined at three levels: the
 * rows of the report job, the text and page sizes of the written PDF, and the prepared report
 * handed to the preview. Messages and questions to the user are announced to a scripted user
 * before the call that raises them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "platform/dataset/Errors.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/Output.h"
#include "reports/PrintsPage.h"
#include "reports/Reports.h"
#include "scoring/CompanyRanking.h"
#include "scoring/Ranking.h"
#include "scoring/ScoringFixture.h"
#include "shell/GaraForm.h"
#include "shell/ImpostazioniForm.h"
#include "support/PdfText.h"

namespace {

const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

// Two groups with the ranking prepared: in SEM/AS two archers tie on the third place and a fifth
// comes after them; SEF/LB has two archers only. Three companies, one archer without any.
class PodiumPrintouts : public ScoringFixture {
  protected:
    // The order matters: the ranking is prepared last, from the scores already stored. A setScores
    // call made later in a test therefore leaves the placements out of date, which two tests rely
    // on.
    void SetUp() override {
        addCompetition(1, 4, 20, 3);
        // The doubled quote is SQL's escape, so the stored name is Trofeo dell'Orso, with an
        // apostrophe that must survive to the page.
        execSql(data.dbTrivola, QStringLiteral("update GARE set GA_DESCRI = 'Trofeo dell''Orso', "
                                               "GA_DATA = '2026-05-17' where GA_ID = 1"));
        execSql(data.dbTrivola,
                QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values ('C01', "
                               "'Arcieri della Valle')"));
        // The surnames are chosen so that printed order can be told from card order: NERI has card
        // 4 and VERDI card 3.
        addArchers({{1, "C01", 0, QStringLiteral("ROSSI")},
                    {2, "C01", 0, QStringLiteral("BIANCHI")},
                    {3, "C02", 0, QStringLiteral("VERDI")},
                    {4, "C02", 0, QStringLiteral("NERI")},
                    {5, "C01", 0, QStringLiteral("GIALLI")},
                    {6, "C03", 0, QStringLiteral("BRUNI")},
                    {7, {}, 0, QStringLiteral("NICCOLÒ")}});
        addEntries({{1}, {2}, {3}, {4}, {5}, {6, "SEF", "LB"}, {7, "SEF", "LB"}});
        // The first figure is the one summed for the companies: C01 gets 300 + 290 + 100 = 690 and
        // C02 gets 280 + 280 = 560.
        setScores(1, {300, 5, 1});
        setScores(2, {290, 5, 1});
        setScores(3, {280, 4, 1});
        setScores(4, {280, 4, 1});  // tied third
        // Out of the podium, yet still one of C01's three scores, so this archer is missing from
        // the certificates and present in the company ranking.
        setScores(5, {100, 0, 0});
        setScores(6, {200, 3, 0});
        // Beats card 6 with 250 against 200, so the first place of this group goes to the higher
        // card.
        setScores(7, {250, 3, 0});
        // Must be announced before PrepareRanking, which shows this message when it succeeds.
        user.expectShow(QStringLiteral("Classifica generata con successo!"),
                        QStringLiteral("Trivola by QVN"));
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on with
        // unprepared placements.
        ASSERT_TRUE(scoring::Ranking(trGara, user).PrepareRanking(1));
    }

    // Returns what the program wrote to standard output. A program that cannot start gives an
    // empty string, and the caller's checks on the text then fail.
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.start(program, arguments);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    reports::Reports reports{data, Templates};
    // Removed with its contents when the test ends, along with the PDFs written there.
    QTemporaryDir dir;
};

// One A4 landscape page for each archer in the first three of his group, the tied third both,
// each page naming the archer, the place, the class and category, the competition and its date.
TEST_F(PodiumPrintouts, TheCertificatesAreALandscapePageForEachPodiumArcherTiesIncluded) {
    const QString pdf = dir.filePath(QStringLiteral("attestati.pdf"));
    report::writePdf(reports.PrintCertificates(1), pdf);

    // Given a page range, pdfinfo reports a size for each page instead of a single one; 99 is just
    // an upper bound beyond the six pages.
    const QString info =
        run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("99"), pdf});
    // Multiline matching lets ^ and $ stand at the ends of the "Pages:" line inside the longer
    // output. Six is two archers of SEF/LB plus places 1, 2, 3 and 3 of SEM/AS.
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("^Pages: +6$"), QRegularExpression::MultilineOption)))
        << info.toStdString();
    const QRegularExpression size(QStringLiteral(R"(Page +\d+ size: +([\d.]+) x ([\d.]+) pts)"));
    int landscape = 0;
    for (auto match = size.globalMatch(info); match.hasNext();) {
        const auto m = match.next();
        // A4 on its side is 297 by 210 mm; at 72 points to 25.4 mm that is 841.89 by 595.28, hence
        // the rounding to 842 and 595.
        EXPECT_EQ(qRound(m.captured(1).toDouble()), 842);
        EXPECT_EQ(qRound(m.captured(2).toDouble()), 595);
        ++landscape;
    }
    // Without this count the loop would pass even if no size line had matched.
    EXPECT_EQ(landscape, 6);

    const QStringList pages = pdfPages(pdf);
    // Fatal on purpose: the loop below indexes pages 0 to 5.
    ASSERT_EQ(pages.size(), 6);
    // by class, then category, then place: Seniores Femminile before Seniores Maschile
    const struct {
        const char* name;
        const char* place;
        const char* group;
    } expected[] = {
        {"NICCOLÒ Nome", "1° classificato", "classe Seniores Femminile"},
        {"BRUNI Nome", "2° classificato", "classe Seniores Femminile"},
        {"ROSSI Nome", "1° classificato", "classe Seniores Maschile"},
        {"BIANCHI Nome", "2° classificato", "classe Seniores Maschile"},
        {"NERI Nome", "3° classificato", "classe Seniores Maschile"},
        {"VERDI Nome", "3° classificato", "classe Seniores Maschile"},
    };
    // The row order is part of the check, the tied pair included: NERI comes before VERDI.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Runs of spaces and line breaks become single spaces, so a phrase broken over two lines
        // in the PDF is still found.
        const QString page = pages[i].simplified();
        for (const char* text : {expected[i].name, expected[i].place, expected[i].group,
                                 "Trofeo dell'Orso", "17/05/2026", "ATTESTATO"})
            EXPECT_TRUE(page.contains(QString::fromUtf8(text))) << text << "\n"
                                                                << page.toStdString();
    }
    EXPECT_FALSE(pages.join(QString()).contains(QStringLiteral("GIALLI")));
}

// The printout lists under each company the scores it sums, as the rules rank them.
TEST_F(PodiumPrintouts, TheCompanyRankingPrintsTheRulesRankingAndTheScoresSummed) {
    reports::ReportJob job = reports.companyRankingJob(1);
    job.data->open();
    const report::Dataset* rows = job.data->dataset(QStringLiteral("ClassificaCompagnie"));
    QStringList listed;
    // There is one row for each archer counted, with the company's place and sum repeated on it:
    // card 5 gives "1 C01 690 5".
    for (int r = 0; r < rows->rowCount(); ++r) {
        const report::Dataset::Row& row = rows->row(r);
        listed << QStringLiteral("%1 %2 %3 %4")
                      .arg(row[size_t(rows->fieldIndex(QStringLiteral("CP_POSIZIONE")))].toString(),
                           row[size_t(rows->fieldIndex(QStringLiteral("CO_SIGLA")))].toString(),
                           row[size_t(rows->fieldIndex(QStringLiteral("CP_PUNTI")))].toString(),
                           row[size_t(rows->fieldIndex(QStringLiteral("IS_TESSERA")))].toString());
    }
    // C01 sums its three (690), C02 has two of three, C03 one
    EXPECT_EQ(listed, (QStringList{QStringLiteral("1 C01 690 1"), QStringLiteral("1 C01 690 2"),
                                   QStringLiteral("1 C01 690 5"), QStringLiteral("2 C02 560 3"),
                                   QStringLiteral("2 C02 560 4"), QStringLiteral("3 C03 200 6")}));

    const QString pdf = dir.filePath(QStringLiteral("compagnie.pdf"));
    report::writePdf(reports.PrintCompanyRanking(1), pdf);
    const QString text = pdfPages(pdf).join(QString()).simplified();
    // "solo 2 su 3" belongs to C02, which has only two archers to fill the three scores.
    for (const char* expected : {"Classifica per compagnie", "Somma dei migliori 3 punteggi",
                                 "Arcieri della Valle", "solo 2 su 3", "ROSSI Nome"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8("NICCOLÒ")));  // no company

    // a score changed since the ranking was prepared: the sums are the scores', and say so
    setScores(5, {500, 0, 0});
    // A new job is built because the title is worked out from the present scores; it can be read
    // without opening the job's data.
    reports::ReportJob stale = reports.companyRankingJob(1);
    EXPECT_EQ(stale.data->variable(QStringLiteral("TitoloClassifica")).toString(),
              QStringLiteral("Classifica per compagnie (provvisoria)"));
}

// As the ranking's printout: an entry of a class gone from the registers is named and nothing
// prints; a ranking not prepared has no podium, and no company without a ranked archer.
TEST_F(PodiumPrintouts, TheyRefuseAnUnknownClassAndAnEmptyPrintout) {
    // Runs a printout and returns the text of its UserError, or an empty string if it printed. Any
    // other exception passes through and fails the test.
    const auto refusal = [&](const std::function<void()>& print) {
        try {
            print();
        } catch (const ds::UserError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // Card 5 is fifth and gets no certificate, yet its unknown class stops the certificates too:
    // the check reaches beyond the podium.
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_CLASSE = 'XX' where IS_TESSERA = 5"));
    for (const auto& print : std::initializer_list<std::function<void()>>{
             [&] { reports.PrintCertificates(1); }, [&] { reports.PrintCompanyRanking(1); }})
        EXPECT_TRUE(refusal(print).contains(QStringLiteral("classe \"XX\" non in archivio")))
            << refusal(print).toStdString();

    // Applies to every entry. The class has to be valid again, or the refusal for the unknown
    // class could hide the one for an empty printout.
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_CLASSE = 'SEM', IS_CLASSIF = "
                                           "NULL, IS_CONFERMATO = 0"));
    for (const auto& print : std::initializer_list<std::function<void()>>{
             [&] { reports.PrintCertificates(1); }, [&] { reports.PrintCompanyRanking(1); }})
        EXPECT_EQ(refusal(print), reports::emptyPrintoutText());
}

// The settings open the designer on both templates beside the program, knowing every name they
// use, with numbers on the sample rows where the printouts have them.
TEST_F(PodiumPrintouts, TheSettingsOpenTheDesignerOnThePodiumsTemplates) {
    // The designer gets copies of the templates, so nothing done in it can touch those in the
    // source tree.
    QTemporaryDir program;
    for (const char* name : {"ClassificaCompagnie", "Attestati"})
        ASSERT_TRUE(
            QFile::copy(Templates + QStringLiteral("/%1.rep").arg(QLatin1String(name)),
                        program.filePath(QStringLiteral("%1.rep").arg(QLatin1String(name)))));
    TImpostazioniForm settings(data);
    settings.setProgramDir(program.path());
    const struct {
        QPushButton* button;
        const char* file;
        const char* number;
    } cases[] = {
        {settings.btnCompagnie, "ClassificaCompagnie.rep", "ClassificaCompagnie.\"CP_PUNTI\""},
        {settings.btnAttestati, "Attestati.rep", "Attestati.\"IS_CLASSIF\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        bool opened = false;
        // Takes the place of running the designer's window, so the checks are made inside the
        // call. It is set again for each case because it captures that case's variables by
        // reference.
        settings.runDesigner = [&](report::DesignerWindow& designer) {
            opened = true;
            const report::TemplateEditor& editor = designer.editor();
            EXPECT_EQ(QFileInfo(editor.file()).fileName(), QLatin1String(c.file));
            EXPECT_EQ(editor.templateFault(), QString());
            const QString number = QLatin1String(c.number);
            // Division by zero can only be reported once the name has been resolved to a number,
            // so this fault proves that the sample rows supply one.
            EXPECT_EQ(editor.textFault(QStringLiteral("[%1 / 0]").arg(number)),
                      QStringLiteral("Divisione per zero"));
            // The same field divided by 2 has no fault, so the one above came from the zero and
            // not from the name.
            EXPECT_EQ(editor.textFault(QStringLiteral("[%1 / 2]").arg(number)), QString());
        };
        c.button->click();
        // The checks in the callback count only if the click really reached it.
        EXPECT_TRUE(opened);
    }
}

// The page "Stampe" prints both; a ranking gone stale since it was prepared is asked about first,
// as for the ranking's own printouts.
TEST_F(PodiumPrintouts, ThePrintsPageButtonsPrintThemAndAskFirstWhenTheRankingIsStale) {
    QTemporaryDir programDir;
    // The form's settings file goes into a temporary directory, so the test neither reads nor
    // leaves one elsewhere.
    TGaraForm form(data, 1, nullptr, &user, &random,
                   programDir.filePath(QStringLiteral("GaraForm.ini")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentIndex(TGaraForm::Stampe);
    PrintsPage* page = form.printing;
    page->setTemplateDir(Templates);
    QStringList shown;
    // Collects the name and page count of each printout in place of a preview.
    page->onPreview = [&](report::PreparedReport&& p) {
        shown << QStringLiteral("%1 %2").arg(p.name).arg(p.pages.size());
    };
    // The ranking is still fresh here, so no question has been announced for these two clicks.
    page->btnCompagnie->click();
    page->btnAttestati->click();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("ClassificaCompagnie 1"),
                                  QStringLiteral("Attestati 6")}));

    setScores(5, {500, 0, 0});
    const QString stale = QString::fromUtf8(
        "La classifica non è aggiornata: punteggi, presenze, classi o categorie sono cambiati "
        "dopo l'ultimo «Prepara classifica».\r\rStampare comunque la classifica?");
    // The same question comes twice and the answers are used in order: No for the certificates,
    // Yes for the company ranking.
    user.expectAsk(stale, QStringLiteral("Classifica"), ui::Button::No)
        .expectAsk(stale, QStringLiteral("Classifica"), ui::Button::Yes);
    page->btnAttestati->click();
    page->btnCompagnie->click();
    // Two printouts from before plus the one answered with Yes; the refused one never reaches the
    // preview.
    EXPECT_EQ(shown.size(), 3);
    // Confirms that both questions were really asked.
    EXPECT_TRUE(user.done());
}

}  // namespace
