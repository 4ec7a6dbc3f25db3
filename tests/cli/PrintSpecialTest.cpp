/*
 * Stores two competitions, one archer and an entry of his in each, then runs the command line's
 * print on that database and checks exit status, both output streams and the file on disk.
 * Competition 1 has both special rankings switched off and competition 2 only the second switched
 * on, so refusal and success are tried on the same data. The rows are committed and the test's
 * connection closed before the program starts, because it opens the same database file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/PdfText.h"
#include "support/TestDatabase.h"

// `print speciale1|speciale2` prints a special ranking only for a competition that uses it, as
// the page "Stampe" shows its button only then.

namespace {

class PrintSpecialTest : public ::testing::Test {
  protected:
    // Runs before each test on a new fixture, so a test finds just these rows and an empty output
    // directory.
    void SetUp() override {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        // 1 uses neither special ranking, 2 only the second, named
        for (const auto& [id, first, second] : {std::tuple{1, 0, 0}, std::tuple{2, 0, 1}}) {
            // Both names are filled in for both competitions and only the two flags differ.
            // Competition 1 holds 'Roving' and 'Tiro al volo' with flags 0 and 0, so a refusal has
            // to follow from the flag and not from a missing name.
            db::Query q(
                tr,
                QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, GA_NUMPIAZZ, "
                               "GA_POSTI, GA_TERMINATA, GA_USAFRECCE, GA_USA_SPEC_1, "
                               "GA_NOME_SPEC_1, GA_USA_SPEC_2, GA_NOME_SPEC_2) values (:ID, "
                               "'2024-09-15', 'Trofeo', 1, 24, 60, 0, 0, :S1, 'Roving', :S2, "
                               "'Tiro al volo')"));
            q.setParam(QStringLiteral("ID"), id);
            q.setParam(QStringLiteral("S1"), first);
            q.setParam(QStringLiteral("S2"), second);
            q.exec();
        }
        // one archer in each: a ranking of nobody is not printed at all
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                            "AR_CS, AR_INSERT) values (7, 'ROSSI', 'MARIO', 0, 1)"));
        archer.exec();
        for (const int id : {1, 2}) {
            // :ID fills both the entry's id and its competition: entry 1 belongs to competition 1,
            // entry 2 to competition 2, both for card 7.
            db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                               "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, "
                                               "IS_INATTESA, IS_CAPOSQ) values (:ID, :ID, 7, 'SEM', "
                                               "'AS', 0, 1, 0, 0)"));
            entry.setParam(QStringLiteral("ID"), id);
            entry.exec();
        }
        // Without the commit the rows would stay in this transaction and the program would not see
        // them.
        tr.commit();
        database.connection().close();  // the embedded engine: one process at a time
    }

    CliOutcome print(const QString& report, int competition, const QString& out) {
        return cliprocess::run({QStringLiteral("print"), report, QStringLiteral("--competition"),
                                QString::number(competition), QStringLiteral("--out"), out,
                                QStringLiteral("--database"), database.path()});
    }

    TestDatabase database;
    QTemporaryDir dir;
};

TEST_F(PrintSpecialTest, ASpecialRankingTheCompetitionDoesNotUseIsRefusedAndNothingWritten) {
    const struct {
        const char* name;
        const char* report;
        int competition;
        const char* message;
    } cases[] = {
        {"no special ranking, the first", "speciale1", 1,
         "La gara non usa la classifica speciale 1"},
        {"no special ranking, the second", "speciale2", 1,
         "La gara non usa la classifica speciale 2"},
        {"only the second, the first asked", "speciale1", 2,
         "La gara non usa la classifica speciale 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to a path made from its own name, so the check that no file exists
        // cannot be confused by another case.
        const QString out =
            QDir(dir.path()).filePath(QString::fromUtf8(c.name) + QStringLiteral(".pdf"));
        const CliOutcome r = print(QString::fromUtf8(c.report), c.competition, out);
        EXPECT_EQ(r.status, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // A refusal leaves standard output empty, without even the "file, pages" header, so a
        // script reading it gets no half table.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // a file already there stays as it was
    const QString kept = QDir(dir.path()).filePath(QStringLiteral("classifica.pdf"));
    {
        // The inner block destroys the QFile, which flushes and closes it, before the program is
        // given the same path.
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("prima");
    }
    EXPECT_EQ(print(QStringLiteral("speciale2"), 1, kept).status, 1);
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("prima"));
}

TEST_F(PrintSpecialTest, ASpecialRankingTheCompetitionUsesPrintsUnderItsName) {
    const QString out = QDir(dir.path()).filePath(QStringLiteral("speciale.pdf"));
    const CliOutcome r = print(QStringLiteral("speciale2"), 2, out);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The table is compared whole: the header, then one row with the path as it was given and a
    // page count of 1.
    EXPECT_EQ(cliprocess::lines(r.out),
              (QStringList{QStringLiteral("file\tpages"), out + QStringLiteral("\t1")}));
    // The title searched for is GA_NOME_SPEC_2 of competition 2. The pages are joined because it
    // does not matter which one carries it.
    EXPECT_TRUE(pdfPages(out).join(QString()).contains(QStringLiteral("Tiro al volo")));
}

}  // namespace
