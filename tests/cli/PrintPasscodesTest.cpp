/*
 * Prints envelopes and labels for a competition with two occupied butts and compares the result
 * with the passcodes stored in the database. The QR codes are checked as a reader would see them:
 * pdftoppm turns a page into an image, zbarimg decodes it, and the text must be the butt's page
 * followed by its passcode. Both tools must be installed and on the path. The other test checks
 * that a refused service URL leaves neither a file nor a passcode behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/PdfText.h"
#include "support/TestDatabase.h"

// `print buste|etichette` issues the passcodes the butts lack, and with --service-url their QR
// codes link to the butt's page.

namespace {

// No passcodes are seeded, so those found after a run were issued by that run.
class PrintPasscodesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, "
                                     "GA_NUMPIAZZ, GA_POSTI, GA_TERMINATA, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, '2024-09-15', "
                                     "'Trofeo', 1, 2, 60, 0, 0, 0, 0)"))
            .exec();
        // Each card number gives its own butt: 101 - 100 = 1 and 102 - 100 = 2, which puts one
        // entrant on each of the two butts.
        for (const int card : {101, 102}) {
            db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, "
                                                "AR_NOME, AR_CS, AR_INSERT) values (:T, 'ROSSI', 'MARIO', 0, 1)"));
            archer.setParam(QStringLiteral("T"), card);
            archer.exec();
            // IS_ID is drawn from the generator, so the generator has already moved past the
            // seeded ids if the program draws from it too.
            db::Query entry(tr, QStringLiteral(
                                    "insert into ISCRITTI (IS_ID, IS_ORD, IS_IDGARA, IS_TESSERA, "
                                    "IS_CLASSE, IS_CATEG, IS_PIAZZOLA, IS_PAGATO, IS_CONFERMATO, "
                                    "IS_INATTESA, IS_CAPOSQ, IS_ASSENTE) values (gen_id("
                                    "GEN_ISCRITTI_ID, 1), 0, 1, :T, 'SEM', 'AS', :P, 0, 1, 0, 2, "
                                    "0)"));
            entry.setParam(QStringLiteral("T"), card);
            entry.setParam(QStringLiteral("P"), card - 100);
            entry.exec();
        }
        tr.commit();
        database.connection().close();  // the embedded engine: one process at a time
    }

    // --out and --service-url are left to the caller, as they differ from test to test.
    CliOutcome print(const QString& what, const QStringList& more) {
        return cliprocess::run(QStringList{QStringLiteral("print"), what, QStringLiteral("--competition"),
                                           QStringLiteral("1"), QStringLiteral("--database"),
                                           database.path(), QStringLiteral("--ignore-roles")} +
                               more);
    }

    // Sorted by butt, so with both butts filled codes[0] belongs to butt 1 and codes[1] to butt 2.
    // The connection is opened and closed within the call, because it is closed while the program
    // runs and must be closed again before another run.
    QStringList passcodes() {
        database.connection().open();
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("select PC_CODICE from PIAZZOLE_CODICI where PC_GARA = 1 "
                                       "order by PC_PIAZZOLA"));
        q.open();
        QStringList codes;
        for (const db::Row& r : q.fetchAll()) codes << r[0].toString();
        tr.commit();
        database.connection().close();
        return codes;
    }

    TestDatabase database;
    QTemporaryDir dir;
};

TEST_F(PrintPasscodesTest, TheEnvelopesGetTheirPasscodesAndTheQrCodesLinkToTheButtsPage) {
    const QString out = QDir(dir.path()).filePath(QStringLiteral("buste.pdf"));
    const CliOutcome r = print(QStringLiteral("buste"),
                               {QStringLiteral("--out"), out, QStringLiteral("--service-url"),
                                QStringLiteral("http://10.1.2.3:8080/")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList codes = passcodes();
    // The sizes are asserted, not just expected, because the loop indexes both lists and must not
    // run on shorter ones.
    ASSERT_EQ(codes.size(), 2);
    const QStringList pages = pdfPages(out);
    ASSERT_EQ(pages.size(), 2);
    // The name has no suffix because pdftoppm adds .png itself; the reader below is given the full
    // name. The image is overwritten for each butt.
    const QString png = QDir(dir.path()).filePath(QStringLiteral("busta"));
    for (int butt = 1; butt <= 2; ++butt) {
        SCOPED_TRACE(butt);
        EXPECT_TRUE(pages[butt - 1].contains(codes[butt - 1]));
        // With the same number for first and last page only this butt's page is rendered, so a
        // code from the other envelope cannot be read by mistake.
        ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-r"), QStringLiteral("300"),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     QStringLiteral("-f"), QString::number(butt),
                                     QStringLiteral("-l"), QString::number(butt), out, png}),
                  0);
        QProcess reader;
        reader.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                                 png + QStringLiteral(".png")});
        // Also false when zbarimg cannot be started, so a missing tool fails here and not as a
        // wrong code.
        ASSERT_TRUE(reader.waitForFinished(60000));
        // The URL given ends in a slash and the link has only one before piazzola, so the slash
        // must not be doubled. trimmed() drops the line end that zbarimg prints after the text.
        EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
                  QStringLiteral("http://10.1.2.3:8080/piazzola#") + codes[butt - 1]);
    }
}

TEST_F(PrintPasscodesTest, AServiceUrlThatIsNoWebAddressIsRefusedAndNothingIsWritten) {
    // In order: another scheme, no scheme, a scheme without a host, and a script instead of an
    // address.
    for (const char* wrong : {"ftp://10.1.2.3/", "10.1.2.3:8080", "http://", "javascript:alert(1)"}) {
        SCOPED_TRACE(wrong);
        const QString out = QDir(dir.path()).filePath(QStringLiteral("etichette.pdf"));
        const CliOutcome r = print(QStringLiteral("etichette"),
                                   {QStringLiteral("--out"), out, QStringLiteral("--service-url"),
                                    QString::fromLatin1(wrong)});
        EXPECT_NE(r.status, 0);
        // The message must name the option, so that the user knows which argument was refused.
        EXPECT_TRUE(r.err.contains(QStringLiteral("--service-url"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // Checked once after all four runs: had any of them issued passcodes before refusing the URL,
    // they would show up here.
    EXPECT_TRUE(passcodes().isEmpty());
}

}  // namespace
