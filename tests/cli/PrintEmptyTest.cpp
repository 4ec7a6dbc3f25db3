/*
 * Runs a list of printouts against a competition that has no entrants and expects the same refusal
 * from each: status 1, a message on the error stream, nothing on standard output and no file. The
 * fixture stores just the competition and closes its connection so that the program can open the
 * database.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/TestDatabase.h"

// `print` of a competition without entrants: "busta 0 di 0" or a page of headers would pass for
// a printout, so nothing is written and the exit status says it.

namespace {

// No test here adds an entrant, archer or fee; the empty competition is the whole setup.
class PrintEmptyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        // GA_USA_SPEC_1 is 1 and GA_USA_SPEC_2 is 0; of the special rankings, the list below tries
        // speciale1 only.
        db::Query q(tr, QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, "
                                       "GA_NUMPIAZZ, GA_POSTI, GA_TERMINATA, GA_USAFRECCE, "
                                       "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, '2024-09-15', "
                                       "'Trofeo', 1, 24, 60, 0, 0, 1, 0)"));
        q.exec();
        tr.commit();
        database.connection().close();  // the embedded engine: one process at a time
    }

    // what holds the report name and any options of its own, and goes before the options common to
    // all runs.
    CliOutcome print(const QStringList& what, const QString& out) {
        return cliprocess::run(QStringList{QStringLiteral("print")} + what +
                               QStringList{QStringLiteral("--competition"), QStringLiteral("1"),
                                           QStringLiteral("--out"), out,
                                           QStringLiteral("--database"), database.path()});
    }

    TestDatabase database;
    QTemporaryDir dir;
};

TEST_F(PrintEmptyTest, NoFileIsWrittenAndTheExitStatusIsOne) {
    // The first item of an entry is the report name, which also names the output file; the rest
    // are its options. A further printout is covered by adding an entry.
    const QStringList printouts[] = {
        {QStringLiteral("classifica")},
        {QStringLiteral("premiazioni"), QStringLiteral("--limit"), QStringLiteral("0")},
        {QStringLiteral("speciale1")},
        {QStringLiteral("buste")},
        {QStringLiteral("etichette")},
        {QStringLiteral("iscritti-compagnia")},
        {QStringLiteral("riepilogo")},
        {QStringLiteral("compagnie")},
        {QStringLiteral("attestati")},
        {QStringLiteral("accettazione")},
        {QStringLiteral("incassi")},
    };
    for (const QStringList& what : printouts) {
        SCOPED_TRACE(what.join(u' ').toStdString());
        const QString out = QDir(dir.path()).filePath(what.first() + QStringLiteral(".pdf"));
        const CliOutcome r = print(what, out);
        EXPECT_EQ(r.status, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Nessun iscritto da stampare")))
            << r.err.toStdString();
        // The refusal goes to the error stream alone, so a script reading standard output gets
        // nothing.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

}  // namespace
