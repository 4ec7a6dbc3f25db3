/*
 * Runs confirm and pay as separate processes on five entrants in different states, then compares
 * the stored flags, the lines on standard error and the exit status. SetUp() inserts the rows and
 * closes the connection; stored() reads one flag for each card after a run and closes it again, so
 * that the next process can open the database. Entrants skipped under --all leave the exit status
 * at 0, while a refused card that was named gives 1.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/TestDatabase.h"

namespace {

using cliprocess::lines;

// confirm and pay on a competition whose entrants are in every state the buttons care about.
class CliDayOfWork : public ::testing::Test {
  protected:
    void SetUp() override {
        exec(
            QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, GA_NUMPIAZZ, "
                           "GA_POSTI, GA_TERMINATA, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
                           "values (1, '2026-05-10', 'Gara', 1, 10, 60, 0, 0, 0, 0)"));
        // card, waiting, absent, class, confirmed, paid
        entrant(1001, 0, 0, QStringLiteral("SEM"), 0, 0);  // the buttons act on him
        entrant(1002, 1, 0, QStringLiteral("SEM"), 0, 0);  // waiting
        entrant(1003, 0, 1, QStringLiteral("SEM"), 0, 0);  // absent
        entrant(1004, 0, 0, QString(), 0, 0);              // no class yet
        entrant(1005, 0, 0, QStringLiteral("SEM"), 1, 1);  // done already: stays done
        database.connection().close();
    }
    // Values are matched to the parameters by position, so a list must follow the order in which
    // the query names them. The transaction is committed here, as rows left uncommitted would be
    // invisible to the child process.
    void exec(const QString& sql, const QVariantList& values = {}) {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        db::Query q(tr, sql);
        const QStringList names = q.parameterNames();
        for (int i = 0; i < names.size(); ++i) q.setParam(names[i], values.value(i));
        q.exec();
        tr.commit();
    }
    // An empty class stores null for both class and category, so card 1004 lacks the two things
    // that confirming asks for.
    void entrant(int card, int waiting, int absent, const QString& klass, int confirmed, int paid) {
        exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                            "AR_INSERT) values (:T, :S, 'M', 0, 1)"),
             {card, QStringLiteral("A%1").arg(card)});
        // The card serves as the row's id too, so each card can be entered once. No entrant has a
        // butt or a captain's role, as neither matters to these commands.
        exec(QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_INATTESA, "
                            "IS_ASSENTE, IS_CLASSE, IS_CATEG, IS_CONFERMATO, IS_PAGATO, "
                            "IS_CAPOSQ, IS_PIAZZOLA) values (:I, 1, :T, :W, :A, :C, :K, :F, :P, "
                            "0, -1)"),
             {card, card, waiting, absent, klass.isEmpty() ? QVariant() : QVariant(klass),
              klass.isEmpty() ? QVariant() : QVariant(QStringLiteral("AS")), confirmed, paid});
    }
    // The database and the competition are added after the arguments, so a test writes only the
    // command and its choice of cards.
    cliprocess::Outcome cli(const QStringList& args) {
        return cliprocess::run(args + QStringList{QStringLiteral("--database"), database.path(),
                                                  QStringLiteral("--competition"),
                                                  QStringLiteral("1")});
    }
    // card -> the flag as stored
    QMap<int, int> stored(const char* flag) {
        QMap<int, int> m;
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        // A column name can't be bound as a parameter, so the flag is put into the text of the
        // query. It comes from the constants in the tests.
        db::Query q(tr, QStringLiteral("select IS_TESSERA, %1 from ISCRITTI order by IS_TESSERA")
                            .arg(QLatin1String(flag)));
        for (q.open(); !q.eof(); q.next()) m[q.value(0).toInt()] = q.value(1).toInt();
        tr.commit();
        // The tests run the program again after reading, so the file must be free by then.
        database.connection().close();
        return m;
    }

    TestDatabase database;
};

TEST_F(CliDayOfWork, AllDoesWhatTheButtonCouldAndListsTheOthersAsSkipped) {
    struct Case {
        const char* name;
        const char* command;
        const char* flag;
        // The whole table is compared, so a change to a card that should have been skipped shows
        // as well as a missing one.
        QMap<int, int> after;
        QStringList skipped;  // the lines on standard error, in the list's order
    };
    // Confirming needs a class and refuses waiting and absent archers, so only 1001 changes.
    // Paying refuses just the waiting one, so 1003 and 1004 are marked along with 1001. Card 1005
    // starts at 1 and must stay there in both cases.
    const Case cases[] = {
        {"confirm",
         "confirm",
         "IS_CONFERMATO",
         {{1001, 1}, {1002, 0}, {1003, 0}, {1004, 0}, {1005, 1}},
         {QString::fromUtf8("Saltata la tessera 1004: Prima di confermare l'arciere è necessario "
                            "specificare Classe e Categoria"),
          QString::fromUtf8("Saltata la tessera 1002: Non è possibile confermare la presenza di "
                            "un arciere in lista d'attesa!"),
          QString::fromUtf8("Saltata la tessera 1003: Non è possibile confermare la presenza di "
                            "un arciere assente!")}},
        {"pay",
         "pay",
         "IS_PAGATO",
         {{1001, 1}, {1002, 0}, {1003, 1}, {1004, 1}, {1005, 1}},
         {QString::fromUtf8("Saltata la tessera 1002: Non è possibile segnare come pagato un "
                            "arciere in lista d'attesa!")}},
    };
    // Both cases run on the same database, since SetUp() is called once for the test. Each looks
    // at its own column, so the order doesn't matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cliprocess::Outcome r =
            cli({QString::fromLatin1(c.command), QStringLiteral("--all")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QStringList said = lines(r.err);
        // Taking the last line from an empty list is not allowed, so the test stops here if
        // nothing was said.
        ASSERT_FALSE(said.isEmpty());
        // The summary comes last. Once it is taken off, the rest must be exactly the skipped
        // cards.
        const QString summary = said.takeLast();
        EXPECT_EQ(said, c.skipped);
        // The count must agree with the lines above it: 3 for confirm and 1 for pay.
        EXPECT_TRUE(summary.contains(QStringLiteral("saltati: %1").arg(c.skipped.size())))
            << summary.toStdString();
        EXPECT_EQ(stored(c.flag), c.after);
        // a second run changes nothing, and in particular undoes nothing
        EXPECT_EQ(cli({QString::fromLatin1(c.command), QStringLiteral("--all")}).status, 0);
        // A command that merely flipped the flag would turn 1001 and 1005 back to 0 on the second
        // run.
        EXPECT_EQ(stored(c.flag), c.after);
    }
}

TEST_F(CliDayOfWork, ANamedCardRefusedExitsWithOneAfterDoingTheRest) {
    // The refused card comes before the good one, so 1001 can be confirmed only if the run goes on
    // after a refusal. Card 77 was never entered, which is a different failure from being on the
    // waiting list.
    const cliprocess::Outcome r =
        cli({QStringLiteral("confirm"), QStringLiteral("--card"), QStringLiteral("1002"),
             QStringLiteral("--card"), QStringLiteral("1001"), QStringLiteral("--card"),
             QStringLiteral("77")});
    // One refused card is enough for status 1, even though another was confirmed in the same run.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Saltata la tessera 1002: Non è possibile")))
        << r.err.toStdString();
    // A card that is not entered gets a message of its own, without the "Saltata" used for
    // entrants who are skipped.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Tessera 77 non iscritta alla gara")))
        << r.err.toStdString();
    // Read back from the database: the good card was saved although the run ended with an error
    // status.
    EXPECT_EQ(stored("IS_CONFERMATO").value(1001), 1);
}

}  // namespace
