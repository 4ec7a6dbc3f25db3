/*
 * Seeds one competition with two unpaid entrants from different companies, runs the command line
 * program on it, and judges each run by its exit status, error text, PDF text and the rows left in
 * the tables. The test and the program use the same database in turns, so the fixture closes its
 * connection before a run and after each look at the tables. The steps of the receipts test build
 * on one another: the receipt issued for one company is what the later runs find, reprint or miss.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/PdfText.h"
#include "support/TestDatabase.h"

// `print accettazione|ricevute|incassi`: the receipts ask whether to mark the unpaid paid, which
// --mark-paid answers; --company chooses one company, --number prints an issued receipt again.

namespace {

// gtest builds a new fixture object for each test, so a receipt issued in one test does not shift
// the numbers another expects.
class PrintDeskCliTest : public ::testing::Test {
  protected:
    // Both entrants are in class SEM, whose fee is 15, and both start with IS_PAGATO 0. The
    // amounts expected below follow from this: 15,00 for one company's receipt and 30,00 for the
    // two together. Changing the fee or adding an entrant changes those figures and the count in
    // the question about unpaid entrants.
    void SetUp() override {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        for (const char* sql :
             {"insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, GA_NUMPIAZZ, GA_POSTI, "
              "GA_TERMINATA, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, '2026-05-17', "
              "'Trofeo', 1, 24, 60, 0, 0, 0, 0)",
              "insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) values (1, 1, 'SEM', "
              "15)",
              "insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, AR_CS, "
              "AR_INSERT) values (7, 'ROSSI', 'MARIO', 'AAA', 0, 1)",
              "insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, AR_CS, "
              "AR_INSERT) values (8, 'BIANCHI', 'ANNA', 'BBB', 0, 1)",
              "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, IS_CATEG, IS_PAGATO, "
              "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_ASSENTE) values (1, 1, 7, 'SEM', 'AS', 0, "
              "1, 0, 0, 0)",
              "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, IS_CATEG, IS_PAGATO, "
              "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_ASSENTE) values (2, 1, 8, 'SEM', 'AS', 0, "
              "1, 0, 0, 0)"})
            db::Query(tr, QString::fromLatin1(sql)).exec();
        // The program runs on a connection of its own and sees only committed rows, so the commit
        // has to come before the close and before any run.
        tr.commit();
        database.connection().close();  // the embedded engine: one process at a time
    }

    // Every run is for competition 1, the only one seeded. The options in more go last, after the
    // common ones.
    CliOutcome print(const QString& report, const QStringList& more, const QString& out) {
        return cliprocess::run(QStringList{QStringLiteral("print"), report,
                                           QStringLiteral("--competition"), QStringLiteral("1"),
                                           QStringLiteral("--out"), out,
                                           QStringLiteral("--database"), database.path()} +
                               more);
    }
    // Counts the receipts of all competitions, which is enough with a single one seeded. It leaves
    // the connection closed, so a test can call print() straight afterwards.
    qint64 receipts() {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        const qint64 n =
            db::Query(tr, QStringLiteral("select count(*) from RICEVUTE")).scalar().toLongLong();
        tr.commit();
        database.connection().close();
        return n;
    }
    // simplified() turns each run of white space, the form feed between pages included, into one
    // space. An expected string can therefore match across line breaks and column gaps in the
    // layout.
    QString text(const QString& file) { return pdfPages(file).join(u'\f').simplified(); }

    TestDatabase database;
    QTemporaryDir dir;
};

// A receipt takes its number and marks the money before its file is written: a file that cannot
// be written is refused before that, so that no receipt is issued without paper.
TEST_F(PrintDeskCliTest, AReceiptWhoseFileCannotBeWrittenIsNotIssued) {
    // The folder manca is never created inside dir, so the path fails on its folder and not on the
    // file name.
    const QString out = dir.filePath(QStringLiteral("manca/ricevute.pdf"));
    const CliOutcome r = print(QStringLiteral("ricevute"),
                               {QStringLiteral("--mark-paid"), QStringLiteral("yes")}, out);
    EXPECT_EQ(r.status, 1);
    // The message shows paths with the platform's separators, so the expected text is converted
    // the same way.
    EXPECT_TRUE(r.err.contains(
        QString::fromUtf8("Impossibile scrivere il file %1: la cartella %2 "
                          "non esiste")
            .arg(QDir::toNativeSeparators(out), QDir::toNativeSeparators(dir.filePath("manca")))))
        << r.err.toStdString();
    EXPECT_EQ(receipts(), 0);
    // receipts() closed the connection, so it is opened again for the second check: no entrant may
    // be marked paid either.
    database.connection().open();
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    EXPECT_EQ(db::Query(tr, QStringLiteral("select count(*) from ISCRITTI where IS_PAGATO = 1"))
                  .scalar()
                  .toLongLong(),
              0);
    tr.commit();
    database.connection().close();
}

TEST_F(PrintDeskCliTest, ReceiptsAreIssuedAsMarkPaidAnswersAndPrintedAgainByNumber) {
    const QString out = dir.filePath(QStringLiteral("ricevute.pdf"));
    // unanswered, the question stops the command before anything is saved
    CliOutcome r = print(QStringLiteral("ricevute"), {}, out);
    EXPECT_EQ(r.status, 1);
    // The count covers both companies, since no --company narrows this run.
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 iscritti non risultano pagati")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(receipts(), 0);

    r = print(QStringLiteral("ricevute"), {QStringLiteral("--mark-paid"), QStringLiteral("maybe")},
              out);
    // A value that is neither yes nor no ends with status 2, while a print that is refused or has
    // nothing to print ends with 1.
    EXPECT_EQ(r.status, 2) << r.err.toStdString();

    // Only BIANCHI belongs to BBB, so the receipt holds one fee of 15 and ROSSI must not appear on
    // it.
    r = print(QStringLiteral("ricevute"),
              {QStringLiteral("--company"), QStringLiteral("BBB"), QStringLiteral("--mark-paid"),
               QStringLiteral("yes")},
              out);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QString printed = text(out);
    EXPECT_TRUE(printed.contains(QStringLiteral("Ricevuta n. 1"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("8 BIANCHI ANNA")));
    EXPECT_TRUE(printed.contains(QString::fromUtf8("Totale € 15,00")));
    EXPECT_FALSE(printed.contains(QStringLiteral("ROSSI")));

    // BBB has nothing left; AAA's entrant, not marked paid, stays off
    QFile::remove(out);
    r = print(QStringLiteral("ricevute"),
              {QStringLiteral("--company"), QStringLiteral("BBB"), QStringLiteral("--mark-paid"),
               QStringLiteral("no")},
              out);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nessuna ricevuta da stampare")))
        << r.err.toStdString();
    // The file of the previous run was removed first; otherwise this check would find that one and
    // fail.
    EXPECT_FALSE(QFile::exists(out));
    // Still the one receipt issued for BBB: the run with no has added nothing.
    EXPECT_EQ(receipts(), 1);

    // Printing again adds the word Duplicato and keeps the number, and the count stays at 1
    // because no new receipt is stored.
    r = print(QStringLiteral("ricevute"), {QStringLiteral("--number"), QStringLiteral("1")}, out);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    printed = text(out);
    EXPECT_TRUE(printed.contains(QStringLiteral("Ricevuta n. 1 Duplicato")));
    EXPECT_TRUE(printed.contains(QStringLiteral("8 BIANCHI ANNA")));
    EXPECT_EQ(receipts(), 1);

    QFile::remove(out);
    // Number 2 is one past the only receipt issued so far.
    r = print(QStringLiteral("ricevute"), {QStringLiteral("--number"), QStringLiteral("2")}, out);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.err.contains(QString::fromUtf8("La ricevuta n. 2 non è stata emessa per questa gara")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// Both reports run without --mark-paid although the two entrants are unpaid, and each must show
// the sum of their fees, 15 + 15 = 30.
TEST_F(PrintDeskCliTest, TheAcceptanceSheetAndTheTakingsPrint) {
    for (const char* report : {"accettazione", "incassi"}) {
        SCOPED_TRACE(report);
        const QString out = dir.filePath(QString::fromLatin1(report) + QStringLiteral(".pdf"));
        const CliOutcome r = print(QString::fromLatin1(report), {}, out);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(text(out).contains(QString::fromUtf8("€ 30,00"))) << text(out).toStdString();
    }
}

}  // namespace
