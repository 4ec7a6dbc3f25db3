/*
 * Drives ArcherSearch, which lists archers by card, surname or company, against a seeded test
 * database. ApplySearch fills qArcieri, and counting, deleting and CurrentCard then work on what
 * that query shows. The expected cards and names rest on the rows of archertest::seedRegister, so
 * a change to the seed changes the tables here. Dialogs are answered by a ScriptedPrompter,
 * scripted before the call that raises them.
 */
#include <gtest/gtest.h>

#include "ArcherTestData.h"
#include "registers/ArcherSearch.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

using registers::ArcherSearch;
using Mode = registers::ArcherSearchMode;
using ui::Button;

class ArcherSearchTest : public ::testing::Test {
  protected:
    ArcherSearchTest() : data(database.path()) {
        data.DataModuleCreate();
        archertest::seedRegister(data);
    }

    // Collects the cards in row order, so comparing the result checks the sorting as well as the
    // content.
    QList<qint64> listed() {
        QList<qint64> cards;
        const ds::Field& card = search.qArcieri.field(QStringLiteral("AR_TESSERA"));
        for (int row = 0; row < search.qArcieri.recordCount(); ++row)
            cards << search.qArcieri.valueAt(row, card).toLongLong();
        return cards;
    }
    // Counts in the table itself, whatever the list is showing.
    qint64 storedArchers() {
        return archertest::stored(data, QStringLiteral("select count(*) from ARCIERI"))
            .toLongLong();
    }

    // The order is needed: each later object is built from earlier ones, and all of them exist
    // before the constructor's body calls DataModuleCreate().
    TestDatabase database;
    TData data;
    db::Transaction trArcieri{data.dbTrivola, db::TxMode::Concurrency};
    ScriptedPrompter prompter;
    ArcherSearch search{trArcieri, prompter};
};

TEST_F(ArcherSearchTest, ListsByCardSurnameOrCompanyWithTheTextAsAParameter) {
    struct Case {
        Mode mode;
        QString text;
        QList<qint64> cards;
    };
    // A card must match exactly, a surname or company only from its beginning. ROSSI finds both
    // ROSSI MARIO (1001) and ROSSINI GIOACHINO (1004); D' finds D'AMICO (1005) before D'ANGELO
    // (1002), and D'AN leaves only the second.
    const Case cases[] = {
        // blank: everyone, in the mode's order (provisional cards first; no company first)
        {Mode::Card, "", {-2, -1, 1001, 1002, 1003, 1004, 1005}},
        {Mode::Card, "   ", {-2, -1, 1001, 1002, 1003, 1004, 1005}},
        {Mode::Surname, "", {-1, 1005, 1002, 1003, -2, 1001, 1004}},
        {Mode::Company, "", {1005, -2, -1, 1001, 1003, 1002, 1004}},
        // the card itself, spaces around it or not
        {Mode::Card, "1002", {1002}},
        {Mode::Card, " 1003 ", {1003}},
        {Mode::Card, "-1", {-1}},
        {Mode::Card, "9999", {}},
        // beginnings, apostrophes included
        {Mode::Surname, "D'", {1005, 1002}},
        {Mode::Surname, "D'AN", {1002}},
        {Mode::Surname, "ROSSI", {1001, 1004}},
        {Mode::Surname, "'; DELETE FROM ARCIERI; --", {}},
        {Mode::Company, "ARC", {-1, 1001, 1003}},
        {Mode::Company, "BOW", {1002, 1004}},
        // longer than the column: nothing starts with it, and the engine is not asked
        {Mode::Company, "ARC01XY", {}},
        {Mode::Surname, QString(150, u'R'), {}},
    };
    for (const Case& c : cases) {
        search.ApplySearch(c.mode, c.text);
        EXPECT_EQ(listed(), c.cards) << int(c.mode) << " '" << c.text.toStdString() << "'";
    }
    // The text holding a DELETE was searched for as a surname and not run, so the seven seeded
    // archers are still there.
    EXPECT_EQ(storedArchers(), 7);
}

TEST_F(ArcherSearchTest, ATextThatIsNoCardIsRefusedAndTheNextSearchWorks) {
    // Spaces around a card are accepted, but not between its digits. The long number has digits
    // only and is refused for its size.
    for (const char* text : {"R", "12A", "1 2", "99999999999", "'1'"}) {
        // Opens the full list first, so that the check for a closed query shows the refused search
        // closing it.
        search.ApplySearch(Mode::Card, QString());
        try {
            search.ApplySearch(Mode::Card, QString::fromLatin1(text));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ds::UserError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("'%1' non è un numero di tessera valido").arg(text));
        }
        EXPECT_FALSE(search.qArcieri.isActive()) << text;  // closed until the next search
        // 0 stands for no current archer.
        EXPECT_EQ(search.CurrentCard(), 0);
        search.ApplySearch(Mode::Card, QStringLiteral("1001"));
        EXPECT_EQ(listed(), QList<qint64>{1001});
    }
}

TEST_F(ArcherSearchTest, CountsWhatTheListShows) {
    // The three messages are used up in this order. The last one belongs to the refused card
    // search, which leaves the list closed; a closed list counts as 0 and does not fail.
    prompter.expectShow(QStringLiteral("Ci sono 7 arcieri"), QStringLiteral("Conteggio arcieri"))
        .expectShow(QStringLiteral("Ci sono 2 arcieri"), QStringLiteral("Conteggio arcieri"))
        .expectShow(QStringLiteral("Ci sono 0 arcieri"), QStringLiteral("Conteggio arcieri"));
    search.ApplySearch(Mode::Surname, QString());
    search.CountVisible();
    search.ApplySearch(Mode::Surname, QStringLiteral("ROSSI"));
    search.CountVisible();
    EXPECT_THROW(search.ApplySearch(Mode::Card, QStringLiteral("X")), ds::UserError);
    search.CountVisible();
}

TEST_F(ArcherSearchTest, DeletingAsksTwiceForAnArcherTheProgramDidNotAdd) {
    const QString caption = QStringLiteral("Eliminazione dati");
    auto first = [](const char* name) {
        return QStringLiteral("Eliminare l'arciere %1?\rQuesta modifica non potrà essere annullata")
            .arg(QString::fromUtf8(name));
    };
    auto second = [](const char* name) {
        return QStringLiteral(
                   "l'arciere %1 è stato importato dal database FIARC:\r"
                   "Eliminarlo comunque?")
            .arg(QString::fromUtf8(name));
    };
    struct Case {
        qint64 card;
        const char* name;
        bool imported;  // AR_INSERT other than 1
        // The second answer is Button::None where the second question must not come up.
        Button firstAnswer, secondAnswer;
        bool deleted;
    };
    // Deletions last from one round to the next, so each case has a card of its own.
    const Case cases[] = {
        {1004, "ROSSINI GIOACHINO", false, Button::Yes, Button::None, true},
        {-2, "NERI LUCA", false, Button::No, Button::None, false},
        {1001, "ROSSI MARIO", true, Button::Yes, Button::Yes, true},      // AR_INSERT = 0
        {1003, "DANTE ALIGHIERI", true, Button::Yes, Button::Yes, true},  // AR_INSERT = 2
        {1002, "D'ANGELO PIERO", true, Button::Yes, Button::No, false},
        {1005, "D'AMICO ROSA", true, Button::No, Button::None, false},
    };
    for (const Case& c : cases) {
        search.ApplySearch(Mode::Surname, QString());
        // DeleteCurrent works on the record the list stands on, and the new search has moved it.
        ASSERT_TRUE(search.qArcieri.locate(QStringLiteral("AR_TESSERA"), c.card));
        prompter.expectAsk(first(c.name), caption, c.firstAnswer, Button::Yes | Button::No,
                           ui::Icon::Question);
        // The second question is expected only after a Yes to the first. If it is scripted but not
        // asked, done() below reports it.
        if (c.imported && c.firstAnswer == Button::Yes)
            prompter.expectAsk(second(c.name), caption, c.secondAnswer, Button::Yes | Button::No,
                               ui::Icon::Warning);
        EXPECT_EQ(search.DeleteCurrent(), c.deleted) << c.card;
        EXPECT_TRUE(prompter.done()) << c.card;
        const qint64 left = archertest::stored(data,
                                               QStringLiteral("select count(*) from ARCIERI where "
                                                              "AR_TESSERA = :T"),
                                               {c.card})
                                .toLongLong();
        EXPECT_EQ(left, c.deleted ? 0 : 1) << c.card;  // committed at once
        // The list must already have been read again: a deleted archer is no longer found in it,
        // and a spared one still is.
        EXPECT_EQ(search.qArcieri.locate(QStringLiteral("AR_TESSERA"), c.card), !c.deleted);
        EXPECT_EQ(search.mode(), Mode::Surname);
    }
    // The names above are gone or do not match, so the list is empty while the table is not.
    search.ApplySearch(Mode::Surname, QStringLiteral("NOBODY"));
    EXPECT_FALSE(search.DeleteCurrent());  // an empty list asks nothing
}

TEST_F(ArcherSearchTest, TheListSearchesAgainInItsModeAfterADeletion) {
    search.ApplySearch(Mode::Surname, QStringLiteral("ROSSI"));
    prompter
        .expectAsk(QStringLiteral("Eliminare l'arciere ROSSI MARIO?\rQuesta modifica non "
                                  "potrà essere annullata"),
                   QStringLiteral("Eliminazione dati"), Button::Yes)
        .expectAsk(QStringLiteral("l'arciere ROSSI MARIO è stato importato dal database FIARC:\r"
                                  "Eliminarlo comunque?"),
                   QStringLiteral("Eliminazione dati"), Button::Yes);
    // No record is located first: the list stands on its first row, and ROSSI MARIO sorts before
    // ROSSINI GIOACHINO.
    ASSERT_TRUE(search.DeleteCurrent());
    // The same text is searched again after the deletion. A list reset to a blank search would
    // show the other archers too.
    EXPECT_EQ(listed(), QList<qint64>{1004});
}

TEST(ArcherSearch, ANonDigitTypedInCardModeMeansASurname) {
    struct Case {
        Mode mode;
        QChar typed;
        bool switches;
    };
    // Only Card mode can switch. The minus sign and the space count as non-digits even though a
    // card search accepts them in its text, while control characters such as backspace leave the
    // mode alone, so editing keys do not change it.
    const Case cases[] = {
        {Mode::Card, u'R', true},     {Mode::Card, u'-', true},         {Mode::Card, u' ', true},
        {Mode::Card, u'\'', true},    {Mode::Card, u'7', false},        {Mode::Card, u'0', false},
        {Mode::Card, u'\b', false},   {Mode::Card, QChar(0x16), false},  // Ctrl+V
        {Mode::Surname, u'R', false}, {Mode::Company, u'R', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArcherSearch::SwitchesToSurname(c.mode, c.typed), c.switches)
            << int(c.mode) << " " << int(c.typed.unicode());
}

}  // namespace
