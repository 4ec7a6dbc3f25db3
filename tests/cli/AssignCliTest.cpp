#include <gtest/gtest.h>

#include <QProcess>

#include "support/Sql.h"
#include "support/TestDatabase.h"

// `trivola-cli assign` on a day whose butts are assigned already: what it prints and how it exits
// must tell the truth about who is present without a butt, read back from the database.
namespace {

struct Outcome {
    // A process that crashed is reported as -1, which no case expects.
    int status = -1;
    QStringList out;
    QString err;
};

// A competition of two butts of at most four archers, and its entrants as a full run left them.
class Day {
  public:
    Day() {
        // Two butts of at most four give eight places, which the full case fills exactly with
        // cards 1 to 8. The id 1 is the one assign() passes as --competition and the queries
        // filter on.
        execSql(database.connection(),
                QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                               "GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, GA_USA_SPEC_1, "
                               "GA_USA_SPEC_2) values (1, 'Gara', 100, 2, 4, 1, 0, 0, 0)"));
    }
    // card, qualified captain, head (0: none), butt, role, waiting
    void enter(int card, int qualified, int head, int butt, int role, int waiting = 0) {
        // Each archer gets a company of his own (C1, C2 and so on), so no two entrants share one.
        // The surname is the same for all, which leaves the card number to tell them apart in the
        // report.
        execSql(database.connection(),
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                               "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, 'ARCIERE', 'M', :C, "
                               ":Q, 1)"),
                {card, QStringLiteral("C%1").arg(card), qualified});
        // The values follow the order of the placeholders, so waiting comes before role here
        // although enter() takes them the other way round. A head of 0 is stored as null, and a
        // butt of -1 stands for no butt.
        execSql(database.connection(),
                QStringLiteral("insert into ISCRITTI (IS_ID, IS_ORD, IS_IDGARA, IS_TESSERA, "
                               "IS_CLASSE, IS_CATEG, IS_AGGREGATO, IS_PIAZZOLA, IS_PAGATO, "
                               "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_ASSENTE) values (:I, 0, "
                               "1, :T, 'SEM', 'AS', :H, :P, 1, 1, :W, :R, 0)"),
                {card, card, head == 0 ? QVariant() : QVariant(head), butt, waiting, role});
    }
    Outcome assign(const QStringList& options) {
        // The child process must be able to open the file, so this connection lets go of it first.
        database.connection().close();
        QProcess p;
        // The seed is the same in each run, so the cases differ only by their rows and options.
        p.start(QStringLiteral(TRIVOLA_CLI),
                QStringList{QStringLiteral("assign"), QStringLiteral("--database"), database.path(),
                            QStringLiteral("--competition"), QStringLiteral("1"),
                            QStringLiteral("--seed"), QStringLiteral("5")} +
                    options);
        // There is no time limit: both streams are read below only once the process is done.
        p.waitForFinished(-1);
        Outcome r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Dropping empty parts removes the piece after the last line end, so the list compares
        // line by line with the expected report.
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QStringList presentWithoutButt() {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        // Both -1 and null count as no butt. Waiting and absent archers are left out, because only
        // present ones are owed a place.
        db::Query q(tr, QStringLiteral("select IS_TESSERA from ISCRITTI where IS_IDGARA = 1 and "
                                       "IS_INATTESA = 0 and IS_ASSENTE = 0 and (IS_PIAZZOLA = -1 "
                                       "or IS_PIAZZOLA is null) order by IS_TESSERA"));
        QStringList cards;
        for (q.open(); !q.eof(); q.next()) cards << q.value(0).toString();
        return cards;
    }
    qint64 scalar(const QString& sql) {
        return storedValue(database.connection(), sql).toLongLong();
    }

    TestDatabase database;
};

TEST(AssignCli, OnlyTheMissingPlacesEveryPresentArcherOrSaysWhoIsLeft) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to a plain function pointer and get their
        // Day as an argument.
        void (*day)(Day&);
        QStringList options;
        int status;
        QStringList report;  // after the header line
        QStringList withoutButt;
    };
    const Case cases[] = {
        {"everybody already placed",
         [](Day& t) {
             t.enter(1, 1, 0, 1, 2);
             t.enter(2, 1, 0, 2, 2);
             t.enter(3, 0, 0, 1, 0);
         },
         {},
         0,
         {},
         {}},
        {"a waiting follower placed with his group hides a present archer",
         [](Day& t) {
             t.enter(1, 1, 0, 1, 2);
             t.enter(2, 1, 0, 2, 2);
             // Three rows have a butt (1, 2, 3) and three archers are present (1, 2, 4), so
             // comparing the two counts would suggest that nobody is missing. Card 4 must still be
             // found and placed.
             t.enter(3, 0, 1, 1, 0, 1);  // waiting, placed with his head
             t.enter(4, 0, 0, -1, 0);    // present, no butt
         },
         {},
         0,
         {},
         {}},
        {"a late captain follows a head who captains a butt",
         [](Day& t) {
             t.enter(1, 1, 0, 1, 2);
             t.enter(2, 1, 0, 2, 2);
             t.enter(3, 0, 2, 2, 0);
             // Card 4 has to join his head on butt 2, where there is room, without becoming a
             // second captain there: both checks after the run would notice.
             t.enter(4, 1, 2, -1, 0);  // qualified, late
         },
         {},
         0,
         {},
         {}},
        {"full butts and no overflow",
         [](Day& t) {
             t.enter(1, 1, 0, 1, 2);
             t.enter(2, 1, 0, 2, 2);
             // Cards 3 to 5 go to butt 1 and 6 to 8 to butt 2. With the two captains that makes
             // four on each, so card 9 has nowhere to go when overflow is refused.
             for (int card = 3; card <= 8; ++card) t.enter(card, 0, 0, card <= 5 ? 1 : 2, 0);
             t.enter(9, 0, 0, -1, 0);
         },
         {QStringLiteral("--overflow"), QStringLiteral("no")},
         1,
         {QStringLiteral("Ci sono arcieri non inseriti in piazzola, procedere all'assegnazione "
                         "manuale."),
          QStringLiteral("-------------------------------------------------"),
          QStringLiteral("Un arciere non risulta inserito in piazzola"),
          QStringLiteral("L'Arciere 9 non risulta inserito in piazzola")},
         {QStringLiteral("9")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case: no placement carries over to the next one.
        Day t;
        c.day(t);
        const Outcome r = t.assign(QStringList{QStringLiteral("--missing")} + c.options);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // The header line is printed even when there is nothing to report, so an empty report
        // still means exactly one line.
        EXPECT_EQ(r.out, QStringList{QStringLiteral("report")} + c.report) << r.err.toStdString();
        EXPECT_EQ(t.presentWithoutButt(), c.withoutButt);
        // whatever else happened, each of the two butts has exactly one captain
        for (int butt : {1, 2})
            EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from ISCRITTI where IS_CAPOSQ = 2 "
                                              "and IS_PIAZZOLA = %1")
                                   .arg(butt)),
                      1)
                << "butt " << butt;
        // and every follower sits with his head
        EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from ISCRITTI F join ISCRITTI H on "
                                          "H.IS_TESSERA = F.IS_AGGREGATO and H.IS_IDGARA = "
                                          "F.IS_IDGARA where F.IS_PIAZZOLA <> H.IS_PIAZZOLA")),
                  0);
    }
}

}  // namespace

namespace {

// Six present archers and one qualified captain for two butts: the question "Non ci sono
// abbastanza caposquadra" is answered by --captains-short (yes: fewer butts, each with its
// captain; no: the butts stay, one without a captain), and nothing is decided without it.
TEST(AssignCli, CaptainsShortAnswersTheQuestionOfTooFewCaptains) {
    struct Case {
        const char* name;
        QStringList options;
        int status;
        qint64 butts;  // butts in use afterwards
        int withoutButt;
    };
    const Case cases[] = {
        {"yes", {QStringLiteral("--captains-short"), QStringLiteral("yes")}, 0, 1, 0},
        {"no", {QStringLiteral("--captains-short"), QStringLiteral("no")}, 0, 2, 0},
        {"no option", {}, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Day t;
        t.enter(1, 1, 0, -1, 0);
        for (int card = 2; card <= 6; ++card) t.enter(card, 0, 0, -1, 0);
        const Outcome r =
            t.assign(QStringList{QStringLiteral("--all"), QStringLiteral("--overflow"),
                                 QStringLiteral("yes")} +
                     c.options);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(t.scalar(QStringLiteral("select count(distinct IS_PIAZZOLA) from ISCRITTI where "
                                          "IS_PIAZZOLA > 0")),
                  c.butts);
        EXPECT_EQ(t.presentWithoutButt().size(), c.withoutButt);
        // unanswered, the question is what the command says
        EXPECT_EQ(r.err.contains(QStringLiteral("Non ci sono abbastanza caposquadra")),
                  c.options.isEmpty())
            << r.err.toStdString();
        EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from ISCRITTI where IS_CAPOSQ = 2")),
                  c.butts == 0 ? 0 : 1);
    }
}

}  // namespace
