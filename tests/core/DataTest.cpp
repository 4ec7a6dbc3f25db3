/*
 * Exercises TData against a test database: counting free places, looking up codes and cards,
 * listing linked entrants and numbering the waiting list. The fixture's helpers write rows
 * straight into the tables, a test then calls the data module, and the outcome is read from the
 * return value or, for priorities, back from the database. NextPriority and RenumberPriorities
 * work inside a transaction handed over by the caller, who writes the record's own priority first,
 * then renumbers, then commits. A plain two-pass statement of the renumbering rule in this program
 * serves as the reference for randomly drawn lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "core/Data.h"
#include "platform/db/Error.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

using Kind = TData::PriorityOf;

class DataTest : public ::testing::Test {
  protected:
    // The module gets the path at construction but can run queries only after DataModuleCreate, so
    // the fixture calls it before any test body runs.
    DataTest() : data(database.path()) { data.DataModuleCreate(); }

    // Test rows go in on their own transaction and are committed: the shared queries read
    // committed data only.
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(data.dbTrivola, sql, values);
    }
    // The number of places is a QVariant so that a test can store null, which FreePlaces must
    // treat as an error and not as zero.
    void addCompetition(int id, const QVariant& places) {
        exec(QStringLiteral("insert into GARE (GA_ID, GA_POSTI, GA_USAFRECCE, GA_USA_SPEC_1, "
                            "GA_USA_SPEC_2) values (:ID, :P, 0, 0, 0)"),
             {id, places});
    }
    // The first name is fixed to 'M', which is why the linked-entrant lines further down read
    // "ROSSI M".
    void addArcher(int card, const QString& surname, const QString& company, int captain = 0) {
        exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, "
                            "AR_CS, AR_INSERT) values (:T, :C, 'M', :S, :CS, 1)"),
             {card, surname, company, captain});
    }
    // A null pairedTo means the entrant is linked to no one; otherwise it is the card, not the
    // IS_ID, of the entrant followed. Values are bound by position, so their list follows the
    // order of the placeholders and not that of the parameters.
    void addEntry(int id, int competition, int card, int waiting = 0, int absent = 0,
                  const QVariant& pairedTo = {}, const QVariant& priority = {}) {
        exec(QStringLiteral(
                 "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_AGGREGATO, "
                 "IS_INATTESA, IS_ASSENTE, IS_PRIORITA, IS_PAGATO, IS_CONFERMATO, "
                 "IS_CAPOSQ, IS_PIAZZOLA) values (:I, :G, :T, :A, :W, :AB, :P, 0, 0, 0, -1)"),
             {id, competition, card, pairedTo, waiting, absent, priority});
    }
    void addReservation(int id, int competition, const QString& company, int qty, int waiting,
                        const QVariant& priority = {}) {
        exec(QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                            "PR_INATTESA, PR_PRIORITA) values (:I, :G, :S, :Q, :W, :P)"),
             {id, competition, company, qty, waiting, priority});
    }
    // Gives the stored priorities as one line, such as "A=1 B=- C=3", with a dash for null. It
    // reads in a transaction of its own, so a test must commit its renumbering before calling it.
    // Rows of all competitions are included, which lets a test notice a change in the wrong one.
    QString priorities(Kind kind) {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr,
                    kind == Kind::Reservations
                        ? QStringLiteral("select PR_SIGLA || '=' || coalesce(PR_PRIORITA, '-') "
                                         "from PRENOTAZIONI order by PR_SIGLA")
                        : QStringLiteral("select IS_TESSERA || '=' || coalesce(IS_PRIORITA, '-') "
                                         "from ISCRITTI order by IS_TESSERA"));
        QStringList out;
        for (q.open(); !q.eof(); q.next()) out << q.value(0).toString();
        return out.join(u' ');
    }

    // The database is declared before the module because members are built in this order and
    // destroyed in reverse: the path must exist when data is constructed, and the module must be
    // gone before its database is.
    TestDatabase database;
    TData data;
};

TEST_F(DataTest, FreePlacesCountsOnlyAdmittedEntriesAndReservations) {
    addCompetition(1, 50);
    addCompetition(2, 10);
    int id = 0;
    // Cards 1000 and 1001 are absent, so 38 of these 40 entries take a place.
    for (int i = 0; i < 40; ++i) addEntry(++id, 1, 1000 + i, 0, i < 2 ? 1 : 0);  // 2 absent
    for (int i = 0; i < 3; ++i) addEntry(++id, 1, 2000 + i, 1);                  // waiting
    addEntry(++id, 2, 3000);
    EXPECT_EQ(data.FreePlaces(2), 9);  // no reservations: the null sum is ignored
    addReservation(1, 1, QStringLiteral("A"), 5, 0);
    addReservation(2, 1, QStringLiteral("B"), 4, 1);
    // That is 7: the three waiting entries and the waiting reservation of 4 take nothing from the
    // 50 places.
    EXPECT_EQ(data.FreePlaces(1), 50 - 38 - 5);
    addReservation(3, 2, QStringLiteral("A"), 12, 0);
    // One entry and 12 reserved places against 10 give 10 - 1 - 12 = -3; the result is not clamped
    // at zero.
    EXPECT_EQ(data.FreePlaces(2), -3);  // may go below zero
}

TEST_F(DataTest, FreePlacesWithoutANumberOfPlacesIsAClearError) {
    addCompetition(1, QVariant());
    // Competition 1 exists with a null number of places and 99 does not exist at all; both must
    // end in the same message.
    for (int competition : {1, 99}) {
        try {
            data.FreePlaces(competition);
            FAIL() << competition;
        } catch (const ds::UserError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Indicare il numero di posti della gara prima di continuare"));
        }
    }
}

// The expected card is one less than the smaller of zero and the lowest card on file. With 1234 or
// 0 as the lowest that gives -1, and with -7 it gives -8, so a provisional number cannot collide
// with a stored one.
TEST_F(DataTest, NextProvisionalCardIsBelowEveryCardAndNeverZero) {
    EXPECT_EQ(data.NextProvisionalCard(), -1);  // empty register
    addArcher(1234, QStringLiteral("ROSSI"), QStringLiteral("A"));
    EXPECT_EQ(data.NextProvisionalCard(), -1);
    addArcher(0, QStringLiteral("ZERO"), QStringLiteral("A"));
    EXPECT_EQ(data.NextProvisionalCard(), -1);
    addArcher(-7, QStringLiteral("BIANCHI"), QStringLiteral("A"));
    EXPECT_EQ(data.NextProvisionalCard(), -8);
}

TEST_F(DataTest, CodesWithQuotesAreFoundOrMissedButNeverBreakTheStatement) {
    exec(QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values (:S, :D)"),
         {QStringLiteral("07AR'X"), QString::fromUtf8("Arcieri dell'Àrco")});
    // This company has a null description: it must count as found while the name comes back empty.
    exec(QStringLiteral("insert into COMPAGNIE (CO_SIGLA) values ('NONAME')"));
    addArcher(5, QStringLiteral("D'ANGELO"), QStringLiteral("07AR'X"), 1);
    addArcher(6, QStringLiteral("ROSSI"), QString(), 0);

    // The old text shows that the output parameter is overwritten in both outcomes, with the
    // description when the code is found and with an empty string when it is not.
    QString name = QStringLiteral("old");
    EXPECT_TRUE(data.FindCompany(QStringLiteral("07AR'X"), name));
    EXPECT_EQ(name, QString::fromUtf8("Arcieri dell'Àrco"));
    EXPECT_TRUE(data.FindCompany(QStringLiteral("NONAME"), name));
    EXPECT_EQ(name, QString());
    name = QStringLiteral("old");
    // "07AR'" is the beginning of a stored code, so this also demands a match on the whole code.
    for (const char* code : {"D'ANGELO", "' OR '", "07AR'", ""}) {
        EXPECT_FALSE(data.FindCompany(QString::fromUtf8(code), name)) << code;
        EXPECT_EQ(name, QString());
    }
    EXPECT_TRUE(data.ClassExists(QStringLiteral("SCF")));
    EXPECT_TRUE(data.CategoryExists(QStringLiteral("LB")));
    for (const char* code : {"D'", "ZZZ", "D'ANGELO", ""}) {
        EXPECT_FALSE(data.ClassExists(QString::fromUtf8(code))) << code;
        EXPECT_FALSE(data.CategoryExists(QString::fromUtf8(code))) << code;
    }
    EXPECT_EQ(data.GetArcherCompany(5), QStringLiteral("07AR'X"));
    EXPECT_EQ(data.GetArcherCompany(6), QString());
    // Card 99 is not in the register. It gives the same empty company as card 6, and the same "no"
    // to the captain question below, without an error.
    EXPECT_EQ(data.GetArcherCompany(99), QString());
    EXPECT_TRUE(data.IsCaptainQualified(5));
    EXPECT_FALSE(data.IsCaptainQualified(6));
    EXPECT_FALSE(data.IsCaptainQualified(99));
}

// ArcherExists and EntrantExists take the card as typed. Surrounding spaces are accepted, while
// text that is not a whole number is refused with a UserError and not answered with false, so a
// typing mistake is not taken for an unknown card.
TEST_F(DataTest, CardTextsMustBeWholeNumbers) {
    addArcher(5, QStringLiteral("ROSSI"), QStringLiteral("A"));
    addCompetition(1, 10);
    addEntry(1, 1, 5);
    EXPECT_TRUE(data.ArcherExists(QStringLiteral("5")));
    EXPECT_TRUE(data.ArcherExists(QStringLiteral(" 5 ")));
    EXPECT_FALSE(data.ArcherExists(QStringLiteral("6")));
    EXPECT_TRUE(data.EntrantExists(QStringLiteral("5"), QStringLiteral("1")));
    EXPECT_FALSE(data.EntrantExists(QStringLiteral("5"), QStringLiteral("2")));
    for (const char* bad : {"R", "5' OR '1'='1", "D'ANGELO", "1.5"}) {
        try {
            data.ArcherExists(QString::fromUtf8(bad));
            FAIL() << bad;
        } catch (const ds::UserError& e) {
            // The message quotes the text as it was typed, apostrophes included.
            EXPECT_EQ(e.message(), QStringLiteral("'%1' non è un numero di tessera valido")
                                       .arg(QString::fromUtf8(bad)));
        }
        EXPECT_THROW(data.EntrantExists(QString::fromUtf8(bad), QStringLiteral("1")),
                     ds::UserError);
    }
}

// With no DataModuleCreate before it, the first call has no open connection to use, so it can
// succeed only if the empty card is answered before any query. The later failure to open must
// leave the connection closed.
TEST(DataWithoutDatabase, EmptyCardCountsAsEnteredWithoutAQuery) {
    TData data(QStringLiteral("/nonexistent/DB_TRIVOLA.FDB"));
    EXPECT_TRUE(data.EntrantExists(QString(), QStringLiteral("1")));
    EXPECT_THROW(data.DataModuleCreate(), db::Error);
    EXPECT_FALSE(data.dbTrivola.isOpen());
}

TEST_F(DataTest, PairingAndScores) {
    addCompetition(1, 10);
    addEntry(1, 1, 10);
    addEntry(2, 1, 11, 0, 0, 10);
    EXPECT_EQ(data.GetPairedCard(1, 11), 10);
    // Zero stands both for an entrant who is linked to no one and for one who is not entered, so a
    // caller cannot tell the two apart from the result.
    EXPECT_EQ(data.GetPairedCard(1, 10), 0);  // not paired
    EXPECT_EQ(data.GetPairedCard(1, 99), 0);  // missing
    // Points and a butt are not enough: the entry must be confirmed as well before the butt counts
    // as having scores. The last two checks vary the butt and then the competition.
    exec(QStringLiteral("update ISCRITTI set IS_PIAZZOLA=3, IS_PUNTI=120 where IS_ID=1"));
    EXPECT_FALSE(data.ButtHasScores(1, 3));  // not confirmed yet
    exec(QStringLiteral("update ISCRITTI set IS_CONFERMATO=1 where IS_ID=1"));
    EXPECT_TRUE(data.ButtHasScores(1, 3));
    EXPECT_FALSE(data.ButtHasScores(1, 4));
    EXPECT_FALSE(data.ButtHasScores(2, 3));
}

TEST_F(DataTest, ListLinkedEntrantsFollowsItsSwitches) {
    addCompetition(1, 10);
    addArcher(10, QStringLiteral("CAPO"), QStringLiteral("A"));
    addArcher(11, QStringLiteral("ROSSI"), QStringLiteral("A"));
    addArcher(12, QStringLiteral("VERDI"), QStringLiteral("B"));
    addArcher(13, QString::fromUtf8("NICOLÒ"), QStringLiteral("A"));
    addEntry(1, 1, 10);
    // Card 12 is entered before card 11, so the expected lists also show that the order is by card
    // and not by insertion.
    addEntry(2, 1, 12, 0, 0, 10);
    addEntry(3, 1, 11, 0, 0, 10);
    addEntry(4, 1, 13, 0, 1, 10);  // absent
    addEntry(5, 1, 14, 0, 0, 10);  // not in the register

    struct Case {
        bool absent, numbers, same;
        QStringList lines;
    };
    // The third case keeps company A, that of card 10, and so drops 12, who is in B, and 14, who
    // has no register entry to give a company. The second case drops just the absent 13.
    const Case cases[] = {
        {true, true, false, {"11", "12", "13", "14"}},
        {false, true, false, {"11", "12", "14"}},
        {true, true, true, {"11", "13"}},
        {false,
         false,
         false,
         {"11 - ROSSI M - A", "12 - VERDI M - B", "14 - (arciere non in archivio) - "}},
        {true, false, true, {"11 - ROSSI M - A", QString::fromUtf8("13 - NICOLÒ M - A")}},
    };
    for (const Case& c : cases) {
        // The stale line must disappear, because the call replaces the list's content and does not
        // add to it.
        QStringList list{QStringLiteral("stale")};
        EXPECT_EQ(data.ListLinkedEntrants(1, 10, &list, c.absent, c.numbers, c.same),
                  c.lines.size());
        EXPECT_EQ(list, c.lines) << c.absent << c.numbers << c.same;
    }
    // Without a list to fill the result is 0, even though four entrants are linked to card 10.
    EXPECT_EQ(data.ListLinkedEntrants(1, 10, nullptr, true, true, false), 0);
    QStringList none{QStringLiteral("stale")};
    EXPECT_EQ(data.ListLinkedEntrants(1, 11, &none, true, true, false), 0);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(DataTest, NextPrioritySeesTheCallersOwnWork) {
    addCompetition(1, 10);
    // One transaction serves the insert and the calls after it. Were the priority read through
    // another one, the uncommitted 4 would be missed and the next number would be given as 1
    // instead of 5.
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    for (Kind kind : {Kind::Reservations, Kind::Entries})
        EXPECT_EQ(data.NextPriority(kind, 1, tr), 1);
    db::Query(tr, QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                                 "PR_INATTESA, PR_PRIORITA) values (1, 1, 'A', 2, 1, 4)"))
        .exec();
    EXPECT_EQ(data.NextPriority(Kind::Reservations, 1, tr), 5);  // not committed, yet seen
    // Numbering is separate for each competition and for each kind, so the reservation with
    // priority 4 affects neither of these two.
    EXPECT_EQ(data.NextPriority(Kind::Reservations, 2, tr), 1);
    EXPECT_EQ(data.NextPriority(Kind::Entries, 1, tr), 1);
}

TEST_F(DataTest, RenumberPrioritiesPutsTheRecordAtItsPlaceAndClosesGaps) {
    addCompetition(1, 10);
    addCompetition(2, 10);
    // reservations of companies A..D and entries of cards 1..4, priorities 1..4
    for (int i = 1; i <= 4; ++i) {
        addReservation(i, 1, QString(QChar(u'A' + i - 1)), 1, 1, i);
        addEntry(i, 1, i, 1, 0, {}, i);
    }
    addReservation(9, 2, QStringLiteral("Z"), 1, 1, 7);  // another competition: untouched
    struct Case {
        Kind kind;
        const char* before;
    };
    for (Kind kind : {Kind::Reservations, Kind::Entries}) {
        const bool res = kind == Kind::Reservations;
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // D (id 4) moved to 2
        db::Query(tr, res ? QStringLiteral("update PRENOTAZIONI set PR_PRIORITA=2 where PR_ID=4")
                          : QStringLiteral("update ISCRITTI set IS_PRIORITA=2 where IS_ID=4"))
            .exec();
        // The record already holds its new priority when this is called. With A=1 B=2 C=3 D=2 and
        // place 2 for D, B and C move on to 3 and 4, and A, being before the place, keeps 1.
        data.RenumberPriorities(kind, 1, 4, 2, tr);
        // Without the commit priorities() would still see the old numbers, since it reads through
        // another transaction.
        tr.commit();
        EXPECT_EQ(priorities(kind),
                  res ? QStringLiteral("A=1 B=3 C=4 D=2 Z=7") : QStringLiteral("1=1 2=3 3=4 4=2"));

        // B (id 2) leaves the waiting list: its priority is cleared and the gap closes
        db::Query(tr, res ? QStringLiteral("update PRENOTAZIONI set PR_PRIORITA=null where PR_ID=2")
                          : QStringLiteral("update ISCRITTI set IS_PRIORITA=null where IS_ID=2"))
            .exec();
        // Place 0 goes with a record that has left the list. From A=1 C=4 D=2 the remaining three
        // are closed up to A=1 D=2 C=3, while B stays null.
        data.RenumberPriorities(kind, 1, 2, 0, tr);
        tr.commit();
        EXPECT_EQ(priorities(kind),
                  res ? QStringLiteral("A=1 B=- C=3 D=2 Z=7") : QStringLiteral("1=1 2=- 3=3 4=2"));
    }
}

// The rule in two passes, as it reads: the others at or after p move down by one in their order
// while the record keeps its own priority, then all are numbered 1..n (ties in id order, the
// record first).
std::map<int, std::optional<int>> renumbered(std::map<int, std::optional<int>> pri, int record,
                                             int p) {
    // For priorities 1:2, 2:2, 3:5 with record 2 at place 2, the first pass gives 1 and 3 the
    // numbers 3 and 4. The second pass then orders them 2, 1, 3 and numbers them 1, 2, 3.
    std::vector<int> after;
    for (const auto& [id, v] : pri)
        if (id != record && v && *v >= p) after.push_back(id);
    // The ids were collected in ascending order from the map, and a stable sort keeps that order
    // among equal priorities.
    std::stable_sort(after.begin(), after.end(), [&](int a, int b) { return *pri[a] < *pri[b]; });
    // Counting starts after p, so the first of the others gets p + 1 and p itself is left to the
    // record.
    int counter = p;
    for (int id : after) pri[id] = ++counter;
    std::vector<int> all;
    for (const auto& [id, v] : pri)
        if (v) all.push_back(id);
    std::sort(all.begin(), all.end(), [&](int a, int b) {
        // False sorts before true, so at equal priority the record precedes the others, which then
        // follow by id.
        return std::tuple(*pri[a], a != record, a) < std::tuple(*pri[b], b != record, b);
    });
    counter = 0;
    for (int id : all) pri[id] = ++counter;
    return pri;
}

TEST_F(DataTest, RenumberPrioritiesGivesWhatTheTwoPassesGive) {
    addCompetition(1, 10);
    // The seed is fixed and the standard defines this generator's output, so a failing round can
    // be repeated by running the test again.
    std::mt19937 random(20261213);
    for (int round = 0; round < 60; ++round) {
        std::map<int, std::optional<int>> before;
        for (int id = 1; id <= 7; ++id) {
            const int v = static_cast<int>(random() % 7);  // 0: none; ties are frequent
            before[id] = v == 0 ? std::optional<int>() : std::optional<int>(v);
        }
        const int record = 1 + static_cast<int>(random() % 7);
        // The place passed is the priority the record already has, or 0 when it has none, as a
        // caller would pass it after storing the change.
        const int p = before[record] ? *before[record] : 0;
        exec(QStringLiteral("delete from ISCRITTI"));
        for (const auto& [id, v] : before)
            addEntry(id, 1, id, 1, 0, {}, v ? QVariant(*v) : QVariant());
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        data.RenumberPriorities(Kind::Entries, 1, record, p, tr);
        tr.commit();
        QStringList expected;
        for (const auto& [id, v] : renumbered(before, record, p))
            expected << QStringLiteral("%1=%2").arg(id).arg(v ? QString::number(*v)
                                                              : QStringLiteral("-"));
        // Card and id are the same number here, so the map's ascending order matches the card
        // order of priorities(). The assertion stops at the first round that differs.
        ASSERT_EQ(priorities(Kind::Entries), expected.join(u' ')) << "round " << round;
    }
}

TEST_F(DataTest, ARenumberingStoppedByAHeldRowStoresNothing) {
    addCompetition(1, 10);
    for (int i = 1; i <= 4; ++i) addEntry(i, 1, i, 1, 0, {}, i);
    // This transaction stays open with an uncommitted change to row 3. Moving entry 4 to place 1
    // pushes 1, 2 and 3 down, so the renumbering is bound to meet that row.
    db::Transaction otherWindow(data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query(otherWindow, QStringLiteral("update ISCRITTI set IS_PUNTI = 1 where IS_ID = 3"))
        .exec();
    try {
        // Declared inside the try block, so the exception destroys this transaction, uncommitted,
        // before the stored priorities are checked. The change to entry 4 made below must be lost
        // along with the renumbering.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_PRIORITA = 1 where IS_ID = 4")).exec();
        data.RenumberPriorities(Kind::Entries, 1, 4, 1, tr);
        ADD_FAILURE() << "a held row was renumbered";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
    }
    otherWindow.rollback();
    EXPECT_EQ(priorities(Kind::Entries), QStringLiteral("1=1 2=2 3=3 4=4"));
}

}  // namespace
