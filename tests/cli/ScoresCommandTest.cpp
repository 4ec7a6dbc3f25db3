/*
 * Feeds score files to the command line and follows the points from the stored entries to the
 * ranking, its printouts and the exported workbook. The fixture builds one competition whose
 * entries differ in what matters to these commands: known or unknown archer, confirmed or not,
 * waiting, absent. The tests alternate between the program and direct reads or updates of the
 * database, and the helpers close the connection at each change of hands. A refused command must
 * leave no scores and no output file behind.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "platform/sheet/Workbook.h"
#include "support/CliProcess.h"
#include "support/PdfText.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// What the program shows in place of a name when the card has no row in ARCIERI. It is kept in one
// place because the ranking, the PDFs and the workbook are all checked for it.
const QString kMissing = QStringLiteral("(arciere non in archivio)");

// One butt of a competition: card -1 a provisional card whose archer was deleted from the
// register (by hand or by an update), 1002 and 1003 archers the register holds, all confirmed;
// 1006 on the butt too but not confirmed; 1004 waiting and 1005 absent, on no butt.
class ScoresCommandTest : public ::testing::Test {
  protected:
    ScoresCommandTest() {
        exec(
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_POSTI, GA_NUMPIAZZ, "
                           "GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
                           "values (1, 'Gara', '2026-05-10', 60, 2, 6, 2, 0, 0, 0)"));
        // Card -1 is left out on purpose, so its entry has no archer behind it. The others get a
        // surname made from the card and the name M: card 1002 reads "ARCIERE1002 M".
        for (int card : {1002, 1003, 1004, 1005, 1006})
            exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, :S, 'M', '07AR', 0, "
                                "1)"),
                 {card, QStringLiteral("ARCIERE%1").arg(card)});
        const struct {
            int card, waiting, absent, confirmed, butt;
        } entries[] = {{-1, 0, 0, 1, 1},    {1002, 0, 0, 1, 1},  {1003, 0, 0, 1, 1},
                       {1004, 1, 0, 0, -1}, {1005, 0, 1, 0, -1}, {1006, 0, 0, 0, 1}};
        // The values follow the placeholders' order in the statement, with the butt second, and
        // not the order of the struct's members. All entries share class SEM and category AS, so
        // they compete in a single ranking.
        for (const auto& e : entries)
            exec(QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                                "IS_CATEG, IS_PIAZZOLA, IS_INATTESA, IS_ASSENTE, IS_CONFERMATO, "
                                "IS_PAGATO, IS_CAPOSQ) values (gen_id(GEN_ISCRITTI_ID, 1), 1, :T, "
                                "'SEM', 'AS', :P, :W, :A, :C, 1, 0)"),
                 {e.card, e.butt, e.waiting, e.absent, e.confirmed});
        database.connection().close();
    }
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(database.connection(), sql, values);
    }
    // The database and competition 1 are added after the caller's arguments, so the tests give
    // only the command and what is particular to it.
    CliOutcome cli(const QStringList& args) {
        database.connection().close();  // the embedded engine: one process holds the file
        return runCliProcess(args + QStringList{QStringLiteral("--database"), database.path(),
                                                QStringLiteral("--competition"),
                                                QStringLiteral("1")});
    }
    // Writes the text to one fixed path and returns it. Truncating matters because a test may call
    // this repeatedly: a shorter text must not keep the tail of a longer one. The file is closed
    // on return, before the program reads it.
    QString file(const QString& text) {
        const QString path = dir.filePath(QStringLiteral("punti.tsv"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return path;
    }
    // card -> "points/spots/super", as stored
    QMap<qint64, QString> scores() {
        QMap<qint64, QString> out;
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        // If one of the three columns is null the joined text is null too, and coalesce turns it
        // into an empty string. An entry without scores is therefore "", which differs from a
        // stored "0/0/0".
        db::Query q(tr, QStringLiteral("select IS_TESSERA, coalesce(IS_PUNTI || '/' || IS_SPOT || "
                                       "'/' || IS_SUPER, '') from ISCRITTI"));
        for (q.open(); !q.eof(); q.next())
            out.insert(q.value(0).toLongLong(), q.value(1).toString());
        tr.commit();
        // Closed here too, so a caller can start the program straight after reading the scores.
        database.connection().close();
        return out;
    }

    TestDatabase database;
    QTemporaryDir dir;
};

TEST_F(ScoresCommandTest, EachLineLandsOnItsOwnCardAndAnArcherGoneFromTheRegisterIsRanked) {
    // This file starts with a header row and has -1 between the two known cards, so a score put on
    // the wrong line's card would show in the checks below.
    CliOutcome r = cli({QStringLiteral("scores"),
                        file(QStringLiteral("card\tpoints\tspots\tsuper\n"
                                            "1002\t90\t5\t1\n-1\t80\t4\t0\n1003\t70\t2\t0\n"))});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QMap<qint64, QString> stored = scores();
    EXPECT_EQ(stored.value(-1), QStringLiteral("80/4/0"));
    EXPECT_EQ(stored.value(1002), QStringLiteral("90/5/1"));
    EXPECT_EQ(stored.value(1003), QStringLiteral("70/2/0"));

    // Entry 1006 is on the butt but neither confirmed nor scored. With this option the ranking
    // goes through and lists only the three scored cards.
    r = cli({QStringLiteral("rank"), QStringLiteral("--ignore-unconfirmed")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(outputLines(r.out),
              (QStringList{QStringLiteral("class\tcategory\tposition\tcard\tname\tpoints"),
                           QStringLiteral("SEM\tAS\t1\t1002\tARCIERE1002 M\t90"),
                           QStringLiteral("SEM\tAS\t2\t-1\t") + kMissing + QStringLiteral("\t80"),
                           QStringLiteral("SEM\tAS\t3\t1003\tARCIERE1003 M\t70")}));

    // the printed ranking and the federation's workbook list him too
    const QString pdf = dir.filePath(QStringLiteral("classifica.pdf"));
    r = cli({QStringLiteral("print"), QStringLiteral("classifica"), QStringLiteral("--out"), pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(pdfPages(pdf).join(QString()).contains(kMissing));
    const QString xls = dir.filePath(QStringLiteral("classifica.xls"));
    r = cli({QStringLiteral("export-ranking"), xls});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::unique_ptr<sheet::Workbook> book = sheet::Workbook::open(xls);
    sheet::Sheet& ranking = book->sheet(2);
    QStringList rows;
    // Row 1 is passed over and lastRow is included. Columns 1 and 2 give card and surname, so the
    // expected text is "1002/ARCIERE1002" without the M.
    for (int row = 2; row <= ranking.lastRow(); ++row)
        rows << ranking.text(row, 1) + u'/' + ranking.text(row, 2);
    EXPECT_EQ(rows,
              (QStringList{QStringLiteral("1002/ARCIERE1002"), QStringLiteral("-1/") + kMissing,
                           QStringLiteral("1003/ARCIERE1003")}));

    // his certificate too; his company is unknown, so the company ranking sums the other two
    const QString certificates = dir.filePath(QStringLiteral("attestati.pdf"));
    r = cli({QStringLiteral("print"), QStringLiteral("attestati"), QStringLiteral("--out"),
             certificates});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Three pages for three ranked archers, one certificate each.
    EXPECT_EQ(outputLines(r.out),
              (QStringList{QStringLiteral("file\tpages"), certificates + QStringLiteral("\t3")}));
    // Index 1 is the second page, that of position 2. value() gives an empty string if the page is
    // not there, so the check fails instead of reading past the end.
    EXPECT_TRUE(pdfPages(certificates).value(1).contains(kMissing));
    r = cli({QStringLiteral("rank"), QStringLiteral("--companies"),
             QStringLiteral("--ignore-unconfirmed")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Cards 1002 and 1003 add up to 90 + 70 = 160 points, 5 + 2 = 7 spots and 1 + 0 = 1 super,
    // from 2 scores. The 80 points of card -1 appear in no row.
    EXPECT_EQ(outputLines(r.out),
              (QStringList{QStringLiteral("position\tcompany\tname\tpoints\tspots\tsuper\tscores"),
                           QStringLiteral("1\t07AR\t07AR\t160\t7\t1\t2")}));
    const QString companies = dir.filePath(QStringLiteral("compagnie.pdf"));
    r = cli(
        {QStringLiteral("print"), QStringLiteral("compagnie"), QStringLiteral("--out"), companies});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(pdfPages(companies).join(QString()).contains(QStringLiteral("ARCIERE1003 M")));
}

// A class deleted from the registers while an entry still used it (a database from before the
// refusal): the ranking, its printouts and the federation's workbook refuse, naming the entry, rather than leave
// him out with success.
TEST_F(ScoresCommandTest, AnEntryOfAClassNoLongerInTheRegistersStopsTheRankingAndTheExport) {
    // Scores and confirms the four entries that are neither waiting nor absent: -1, 1002, 1003 and
    // 1006. Nobody is left unconfirmed among them, so rank is run without --ignore-unconfirmed and
    // the class changed next is the reason for the refusal.
    exec(QStringLiteral("update ISCRITTI set IS_PUNTI = 50, IS_SPOT = 1, IS_SUPER = 0, IS_CONFERMATO "
                        "= 1 where IS_INATTESA = 0 and IS_ASSENTE = 0"));
    exec(QStringLiteral("update ISCRITTI set IS_CLASSE = 'XX' where IS_TESSERA = 1003"));
    // The expected text identifies the entry by card and name and quotes the class code, which is
    // enough to find and correct it.
    const QString named = QStringLiteral("1003 ARCIERE1003 M: classe \"XX\" non in archivio");
    CliOutcome r = cli({QStringLiteral("rank")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(named)) << r.err.toStdString();
    const QString xls = dir.filePath(QStringLiteral("classifica.xls"));
    r = cli({QStringLiteral("export-ranking"), xls});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(named)) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(xls));
    // The four printouts share one output path. That works because each refusal is checked to
    // leave no file, so the next one starts without it.
    for (const char* printout : {"classifica", "premiazioni", "compagnie", "attestati"}) {
        SCOPED_TRACE(printout);
        const QString pdf = dir.filePath(QStringLiteral("classifica.pdf"));
        r = cli({QStringLiteral("print"), QString::fromLatin1(printout), QStringLiteral("--out"),
                 pdf});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(named)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

TEST_F(ScoresCommandTest, AFileWithALineTheScoreWindowCouldNotTakeSavesNothing) {
    // These files have no header, so "Riga 1" is the first line of the text. Two cases put good
    // lines before the refused one: saving line by line would leave 90/5/1 on card 1002. The large
    // numbers go past 32 bits: 4294967596 is 2^32 + 300 and would become an acceptable 300 if cut,
    // while 2147483648 is one more than a signed 32-bit integer can hold.
    const struct Case {
        const char* name;
        QString lines;
        QString message;
    } cases[] = {
        {"a card not entered", QStringLiteral("1002\t90\t5\t1\n7777\t1\t1\t1\n"),
         QString::fromUtf8("Riga 2: la tessera 7777 non è iscritta alla gara")},
        {"a card on the waiting list", QStringLiteral("1004\t1\t1\t1\n"),
         QString::fromUtf8("Riga 1: la tessera 1004 è in lista d'attesa")},
        {"an absent card", QStringLiteral("1005\t1\t1\t1\n"),
         QString::fromUtf8("Riga 1: la tessera 1005 è assente")},
        {"a card not confirmed", QStringLiteral("1006\t1\t1\t1\n"),
         QString::fromUtf8("Riga 1: la tessera 1006 non è confermata")},
        {"a card listed twice", QStringLiteral("1002\t90\t5\t1\n1003\t1\t1\t1\n1002\t80\t5\t1\n"),
         QString::fromUtf8("Riga 3: la tessera 1002 è già alla riga 1")},
        {"a negative score", QStringLiteral("1002\t-1\t5\t1\n"),
         QString::fromUtf8("Riga 1: '-1' non è un punteggio (un numero intero da 0 a 99999)")},
        {"a score past 2^31", QStringLiteral("1002\t2147483648\t5\t1\n"),
         QString::fromUtf8("Riga 1: '2147483648' non è un punteggio")},
        {"a score past 2^32", QStringLiteral("1002\t90\t4294967596\t1\n"),
         QString::fromUtf8("Riga 1: '4294967596' non è un punteggio")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliOutcome r = cli({QStringLiteral("scores"), file(c.lines)});
        EXPECT_EQ(r.status, 1);
        // Part of the message is enough, so the two overflow cases leave out the allowed range,
        // which the negative score already checks.
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // No entry has a score at the start and the cases share one database, so a single value
        // saved by a refused file would show here.
        for (const QString& stored : scores()) EXPECT_EQ(stored, QString());
    }
}

}  // namespace
