#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <map>
#include <utility>

#include "platform/db/Connection.h"
#include "scoring/ButtBoard.h"
#include "scoring/ButtBoardPage.h"
#include "scoring/ScoringFixture.h"
#include "shell/GaraForm.h"
#include "support/MeanwhilePrompter.h"

namespace {

using scoring::ButtBoard;

const QString Board = QStringLiteral("Tabellone piazzole");
const QString GroupQuestion = QStringLiteral(
    "All'arciere risulta accoppiato l'iscritto con tessera 103: spostare anche l'iscritto "
    "accoppiato?\rRispondendo Si verranno spostati tutti gli iscritti.\rRispondendo No verrà "
    "spostato solo l'iscritto corrente e non i suoi accoppiati.\rRispondendo Annulla non verrà "
    "spostato nessuno");
const QString FollowerQuestion = QStringLiteral(
    "L'arciere risulta appartenente ad un gruppo: spostarlo comunque?\rPer spostare tutto il "
    "gruppo spostare il capogruppo (tessera 101)");
const QString CaptainQuestion = QStringLiteral(
    "ARCIERE0101 Nome (tessera 101) è il caposquadra della piazzola 1: spostarlo comunque?\rLa "
    "piazzola 1 resterà senza caposquadra e il ruolo resta con l'arciere.");
const QString SwapQuestion =
    QStringLiteral("Scambiare la piazzola 1 con la 2?\rLo scambio si potrà annullare con Ctrl+Z");

// Four butts for 2 to 3 archers. Butt 1: captain 101 with his follower 103, and 102; butt 2: 104
// and 105 of one company; 106 without a butt; 107 absent on butt 3; 108 on the waiting list.
class ButtBoardTest : public ScoringFixture {
  protected:
    ButtBoardTest() {
        addCompetition(1, 4, 3, 2);
        addArchers({{101, "C1"},
                    {102, "C2"},
                    {103, "C1"},
                    {104, "C3"},
                    {105, "C3"},
                    {106, "C1"},
                    {107, "C2"},
                    {108, "C2"}});
        addEntries({{.card = 101, .butt = 1, .role = 2},
                    {.card = 102, .butt = 1},
                    {.card = 103, .pairedTo = 101, .butt = 1},
                    {.card = 104, .butt = 2},
                    {.card = 105, .butt = 2},
                    {.card = 106},
                    {.card = 107, .absent = 1, .butt = 3},
                    {.card = 108, .waiting = 1}});
        board.open(1);
    }

    QList<qint64> cardsOn(qint64 butt) {
        QList<qint64> cards;
        const int i = board.indexOf(butt);
        if (i >= 0)
            for (const scoring::BoardEntrant& e : board.butts()[i].entrants) cards << e.card;
        std::sort(cards.begin(), cards.end());
        return cards;
    }

    ButtBoard board{data, user, random};
};

TEST_F(ButtBoardTest, ShowsEveryButtWithItsArchersCountsAndLimits) {
    QList<qint64> numbers;
    for (const scoring::BoardButt& b : board.butts()) numbers << b.number;
    EXPECT_EQ(numbers, (QList<qint64>{-1, 1, 2, 3, 4}));  // the empty butt 4 too
    EXPECT_EQ(cardsOn(1), (QList<qint64>{101, 102, 103}));
    EXPECT_EQ(cardsOn(-1), (QList<qint64>{106}));  // the waiting list is not on the board
    EXPECT_EQ(board.buttOf(108), ButtBoard::NoButt);

    const scoring::BoardButt& one = board.butts()[board.indexOf(1)];
    EXPECT_EQ(one.entrants.first().card, 101);  // the captain heads his butt
    EXPECT_EQ(one.entrants.first().role, 2);
    EXPECT_EQ(one.entrants.first().followers, 1);
    EXPECT_EQ(one.present, 3);
    EXPECT_EQ(one.companyMost, 2);
    EXPECT_FALSE(board.overfull(one));
    EXPECT_FALSE(board.companyBroken(one));

    const scoring::BoardButt& three = board.butts()[board.indexOf(3)];
    EXPECT_EQ(three.present, 0);  // the absent archer is listed, not counted
    EXPECT_FALSE(board.underfull(three));
    const scoring::BoardButt& two = board.butts()[board.indexOf(2)];
    board.setCompanyLimit(1);
    EXPECT_TRUE(board.companyBroken(two));
    EXPECT_FALSE(board.underfull(two));
}

// An archer deleted from the register while entered, with codes padded by blanks, is on the
// board under his card and moves like any other.
TEST_F(ButtBoardTest, AnEntryWhoseArcherWasDeletedIsShownAndMoves) {
    execSql(data.dbTrivola, QStringLiteral("delete from ARCIERI where AR_TESSERA = 104"));
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_CLASSE = 'SEM ' where IS_TESSERA = 104"));
    board.refresh();
    const scoring::BoardButt& two = board.butts()[board.indexOf(2)];
    ASSERT_EQ(two.entrants.first().card, 104);
    EXPECT_EQ(two.entrants.first().name, QStringLiteral("(arciere non in archivio)"));
    EXPECT_EQ(two.entrants.first().klass, QStringLiteral("SEM"));
    EXPECT_EQ(two.entrants.first().company, QString());
    ASSERT_TRUE(board.moveEntrant(104, 4));
    EXPECT_EQ(buttOf(104), 4);
}

TEST_F(ButtBoardTest, AHeadMovesWithHisGroupAfterTheEntryWindowsQuestionAndUndoPutsThemBack) {
    user.expectAsk(CaptainQuestion, Board, ui::Button::Yes);
    user.expectAsk(GroupQuestion, QStringLiteral("Cambio di piazzola"), ui::Button::Yes);
    ASSERT_TRUE(board.moveEntrant(101, 3));
    EXPECT_EQ(buttOf(101), 3);
    EXPECT_EQ(buttOf(103), 3);
    EXPECT_EQ(buttOf(102), 1);
    EXPECT_EQ(cardsOn(3), (QList<qint64>{101, 103, 107}));  // the board shows what is saved
    EXPECT_EQ(roleOf(101), 2);
    ASSERT_TRUE(board.canUndo());

    ASSERT_TRUE(board.undo());
    EXPECT_EQ(buttOf(101), 1);
    EXPECT_EQ(buttOf(103), 1);
    EXPECT_FALSE(board.canUndo());
    EXPECT_EQ(cardsOn(1), (QList<qint64>{101, 102, 103}));
}

TEST_F(ButtBoardTest, AMoveARuleOrTheUserRefusesChangesNothing) {
    const auto before = placement();
    // a follower: the entry window's question, answered no
    user.expectAsk(FollowerQuestion, QStringLiteral("Cambio piazzola"), ui::Button::No);
    EXPECT_FALSE(board.moveEntrant(103, 2));
    // the head: "Annulla" moves nobody
    user.expectAsk(CaptainQuestion, Board, ui::Button::Yes);
    user.expectAsk(GroupQuestion, QStringLiteral("Cambio di piazzola"), ui::Button::Cancel);
    EXPECT_FALSE(board.moveEntrant(101, 2));
    // a confirmed entrant without a class: the entry window refuses to save it, so does the board
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_CLASSE = NULL where IS_TESSERA = 102"));
    board.refresh();
    user.expectShow(QStringLiteral("Prima di confermare l'arciere è necessario specificare Classe "
                                   "e Categoria"),
                    QStringLiteral("Dati necessari"));
    EXPECT_FALSE(board.moveEntrant(102, 2));
    // a butt no field could have
    user.expectShowStartingWith(QStringLiteral("Nulla è stato spostato: La piazzola deve essere"),
                                Board);
    EXPECT_FALSE(board.moveEntrant(104, 10000));

    EXPECT_EQ(placement(), before);
    EXPECT_FALSE(board.canUndo());
}

TEST_F(ButtBoardTest, TwoButtsSwapByTheScoreWindowsSwapAndUndoSwapsThemBack) {
    user.expectAsk(SwapQuestion, QStringLiteral("Scambio piazzole"), ui::Button::Yes);
    ASSERT_TRUE(board.swapButts(1, 2));
    EXPECT_EQ(cardsOn(2), (QList<qint64>{101, 102, 103}));
    EXPECT_EQ(cardsOn(1), (QList<qint64>{104, 105}));
    EXPECT_EQ(buttOf(104), 1);
    EXPECT_EQ(roleOf(101), 2);  // the roles go with the archers

    ASSERT_TRUE(board.undo());
    EXPECT_EQ(buttOf(101), 1);
    EXPECT_EQ(buttOf(104), 2);

    user.expectAsk(SwapQuestion, QStringLiteral("Scambio piazzole"), ui::Button::No);
    EXPECT_FALSE(board.swapButts(1, 2));
    user.expectShowStartingWith(QStringLiteral("Gli arcieri senza piazzola"), Board);
    EXPECT_FALSE(board.swapButts(-1, 2));
    EXPECT_EQ(buttOf(101), 1);
    EXPECT_EQ(buttOf(106), -1);
}

// Another PC (a second connection) saves after the board was read: a move based on the old view
// is refused and nothing of the other's work is written over.
TEST_F(ButtBoardTest, AMoveOnAnOldViewIsRefusedAndTheOtherPCsWorkStays) {
    db::Connection other;
    other.setDatabase(database.path());
    execSql(other, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 4 where IS_TESSERA = 102"));

    user.expectShowStartingWith(QStringLiteral("La piazzola 1 è stata cambiata in un'altra "
                                               "finestra o su un altro computer: nulla è stato "
                                               "spostato."),
                                Board);
    EXPECT_FALSE(board.moveEntrant(102, 3));
    EXPECT_EQ(buttOf(102), 4);
    EXPECT_EQ(cardsOn(4), (QList<qint64>{102}));  // read again: the board shows the other's move

    // the destination changed meanwhile is an old view too
    execSql(other, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 3 where IS_TESSERA = 106"));
    user.expectShowStartingWith(QStringLiteral("La piazzola 3 è stata cambiata"), Board);
    EXPECT_FALSE(board.moveEntrant(104, 3));
    EXPECT_EQ(buttOf(104), 2);

    // a swap of a butt the other changed
    execSql(other, QStringLiteral("update ISCRITTI set IS_CAPOSQ = 1 where IS_TESSERA = 105"));
    user.expectAsk(SwapQuestion, QStringLiteral("Scambio piazzole"), ui::Button::Yes);
    user.expectShowStartingWith(QStringLiteral("La piazzola 2 è stata cambiata"), Board);
    EXPECT_FALSE(board.swapButts(1, 2));
    EXPECT_EQ(buttOf(101), 1);

    // the undo of a move the other has since changed again
    ASSERT_TRUE(board.moveEntrant(104, 4));
    execSql(other, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 1 where IS_TESSERA = 104"));
    user.expectShowStartingWith(QStringLiteral("La piazzola 4 è stata cambiata"), Board);
    EXPECT_FALSE(board.undo());
    EXPECT_EQ(buttOf(104), 1);
    EXPECT_FALSE(board.canUndo());
}

TEST_F(ButtBoardTest, ARowTheOtherPCHoldsIsNotMovedAndSaysWhy) {
    db::Connection other;
    other.setDatabase(database.path());
    db::Transaction held(other, db::TxMode::ReadCommitted);
    db::Query lock(held,
                   QStringLiteral("update ISCRITTI set IS_PAGATO = 1 where IS_TESSERA = 102"));
    lock.exec();

    user.expectShowStartingWith(QStringLiteral("Nulla è stato spostato: "), Board);
    EXPECT_FALSE(board.moveEntrant(102, 3));
    held.rollback();
    EXPECT_EQ(buttOf(102), 1);
    EXPECT_FALSE(board.canUndo());
}

struct RaceCase {
    const char* name;
    const char* meanwhile;           // what the other PC saves while the group question is open
    qint64 refusedButt;              // the butt the refusal names
    std::map<qint64, qint64> after;  // where the archers then are: as the other PC left them
};

class ButtBoardRaceTest : public ButtBoardTest, public ::testing::WithParamInterface<RaceCase> {};

// The head of a group moves to butt 3 with his follower; while the group question is open the
// other PC saves a row the move touches. The move is refused whole and the other's work stays.
TEST_P(ButtBoardRaceTest, AMoveIsRefusedWholeWhenAnotherPCChangesWhatItTouchesDuringItsQuestion) {
    const RaceCase& c = GetParam();
    db::Connection other;
    other.setDatabase(database.path());
    MeanwhilePrompter prompter(user, QStringLiteral("spostare anche l'iscritto accoppiato?"),
                               [&] { execSql(other, QString::fromUtf8(c.meanwhile)); });
    ButtBoard racing(data, prompter, random);
    racing.open(1);

    user.expectAsk(CaptainQuestion, Board, ui::Button::Yes);
    user.expectAsk(GroupQuestion, QStringLiteral("Cambio di piazzola"), ui::Button::Yes);
    user.expectShowStartingWith(QStringLiteral("La piazzola %1 è stata cambiata in un'altra "
                                               "finestra o su un altro computer: nulla è stato "
                                               "spostato.")
                                    .arg(c.refusedButt),
                                Board);
    EXPECT_FALSE(racing.moveEntrant(101, 3));
    EXPECT_TRUE(prompter.happened());
    for (const auto& [card, butt] : c.after) EXPECT_EQ(buttOf(card), butt) << "tessera " << card;
    EXPECT_FALSE(racing.canUndo());
    for (const auto& [card, butt] : c.after) EXPECT_EQ(racing.buttOf(card), butt);  // read again
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtBoardRaceTest,
    ::testing::Values(RaceCase{"FollowerMovedElsewhere",
                               "update ISCRITTI set IS_PIAZZOLA = 4 where IS_TESSERA = 103",
                               1,
                               {{101, 1}, {103, 4}, {102, 1}}},
                      RaceCase{"ArcherPutOnTheTargetButt",
                               "update ISCRITTI set IS_PIAZZOLA = 3 where IS_TESSERA = 106",
                               3,
                               {{101, 1}, {103, 1}, {106, 3}}},
                      RaceCase{"HeadMovedElsewhere",
                               "update ISCRITTI set IS_PIAZZOLA = 4 where IS_TESSERA = 101",
                               1,
                               {{101, 4}, {103, 1}}},
                      RaceCase{"HeadMadeMarker",
                               "update ISCRITTI set IS_CAPOSQ = 1 where IS_TESSERA = 101",
                               1,
                               {{101, 1}, {103, 1}}}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

// The group and the swap also move waiting entrants (the board does not show them): Ctrl+Z puts
// every row back.
TEST_F(ButtBoardTest, UndoPutsBackTheWaitingEntrantsAGroupMoveOrASwapTookAlong) {
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_AGGREGATO = 101, IS_PIAZZOLA = 1 "
                           "where IS_TESSERA = 108"));
    board.refresh();
    const auto before = placement();
    user.expectAsk(CaptainQuestion, Board, ui::Button::Yes);
    user.expectAsk(QStringLiteral("All'arciere risultano accoppiati 2 altri iscritti: spostare "
                                  "anche gli iscritti accoppiati?\rRispondendo Si verranno "
                                  "spostati tutti gli iscritti.\rRispondendo No verrà spostato "
                                  "solo l'iscritto corrente e non i suoi accoppiati.\rRispondendo "
                                  "Annulla non verrà spostato nessuno"),
                   QStringLiteral("Cambio di piazzola"), ui::Button::Yes);
    ASSERT_TRUE(board.moveEntrant(101, 3));
    EXPECT_EQ(buttOf(108), 3);
    ASSERT_TRUE(board.undo());
    EXPECT_EQ(placement(), before);

    user.expectAsk(SwapQuestion, QStringLiteral("Scambio piazzole"), ui::Button::Yes);
    ASSERT_TRUE(board.swapButts(1, 2));
    EXPECT_EQ(buttOf(108), 2);
    ASSERT_TRUE(board.undo());
    EXPECT_EQ(placement(), before);
}

// Reading the board again (the page shown again) keeps the undo while the rows it would put back
// are where the move left them; a row another PC moved since drops it.
TEST_F(ButtBoardTest, TheUndoOutlivesAReadingAgainUntilAnotherPCMovesItsRows) {
    ASSERT_TRUE(board.moveEntrant(106, 4));
    board.open(1);
    ASSERT_TRUE(board.canUndo());
    ASSERT_TRUE(board.undo());
    EXPECT_EQ(buttOf(106), -1);

    ASSERT_TRUE(board.moveEntrant(106, 4));
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 3 where "
                                           "IS_TESSERA = 106"));
    board.refresh();
    EXPECT_FALSE(board.canUndo());
    EXPECT_EQ(buttOf(106), 3);
}

// A butt beyond the competition's count is asked for first.
TEST_F(ButtBoardTest, AButtBeyondTheCompetitionsIsAskedFirst) {
    const QString question = QStringLiteral(
        "La gara ha 4 piazzole: spostare comunque ARCIERE0106 Nome (tessera 106) nella piazzola "
        "211?");
    user.expectAsk(question, Board, ui::Button::No);
    EXPECT_FALSE(board.moveEntrant(106, 211));
    EXPECT_EQ(buttOf(106), -1);
    user.expectAsk(question, Board, ui::Button::Yes);
    EXPECT_TRUE(board.moveEntrant(106, 211));
    EXPECT_EQ(buttOf(106), 211);
}

// The page: the keyboard alone moves an archer (select, pick up, type the butt, put down) and
// Ctrl+Z takes it back; a drop of an archer or of a header asks for the same moves.
class ButtBoardPageTest : public ButtBoardTest {
  protected:
    ButtBoardPageTest() : page(data, user, random, [] { return qint64(1); }) {
        page.resize(1000, 600);
        page.show();
        page.activateWindow();  // Ctrl+Z is the window's shortcut
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
        page.showBoard();
    }

    void drop(const QByteArray& what, qint64 onButt) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(ButtBoardView::MimeType), what);
        const QPoint at = page.view->cardRect(page.board().indexOf(onButt)).center();
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.view, &enter);
        QDropEvent dropped(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.view, &dropped);
        QApplication::processEvents();  // the move runs once the drag has ended
    }

    ButtBoardPage page;
};

TEST_F(ButtBoardPageTest, EveryMoveCanBeMadeFromTheKeyboard) {
    ButtBoardView* view = page.view;
    view->setFocus();
    // from the header of the first card (the archers without a butt) down to 106, then pick up
    view->select(0, -1);
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->selectedEntrant(), 106);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(view->picking());
    QTest::keyClicks(view, QStringLiteral("4"));
    EXPECT_EQ(view->typedButt(), QStringLiteral("4"));
    EXPECT_TRUE(page.lblStato->text().contains(QStringLiteral("piazzola 4")));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(view->picking());
    EXPECT_EQ(buttOf(106), 4);
    EXPECT_EQ(view->selectedEntrant(), 106);  // the selection follows the archer
    EXPECT_TRUE(page.btnAnnulla->isEnabled());

    // the arrows to another card, Enter puts the archer down on it
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Left);
    ASSERT_EQ(page.board().butts()[view->selectedCard()].number, 3);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(buttOf(106), 3);

    // Escape puts back what was picked up
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->picking());

    // Ctrl+Z: the last move undone
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(buttOf(106), 4);
    EXPECT_FALSE(page.btnAnnulla->isEnabled());

    // a header picked up and put down on another card swaps the two butts
    view->select(page.board().indexOf(1), -1);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Right);
    user.expectAsk(SwapQuestion, QStringLiteral("Scambio piazzole"), ui::Button::Yes);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(buttOf(101), 2);
    EXPECT_EQ(buttOf(104), 1);
}

TEST_F(ButtBoardPageTest, DropsMoveAnArcherAndSwapTwoButts) {
    drop("E:102", 4);
    EXPECT_EQ(buttOf(102), 4);
    user.expectAsk(SwapQuestion, QStringLiteral("Scambio piazzole"), ui::Button::Yes);
    drop("B:1", 2);
    EXPECT_EQ(buttOf(101), 2);
    EXPECT_EQ(buttOf(105), 1);
    drop("nonsense", 3);  // what another program drops is ignored
    EXPECT_EQ(buttOf(106), -1);
}

TEST_F(ButtBoardPageTest, TheCompetitionWindowShowsTheBoardOnItsPage) {
    TGaraForm form(data, 1, nullptr, &user, &random);
    form.show();
    form.PageControl1->setCurrentIndex(TGaraForm::Tabellone);
    EXPECT_EQ(form.PageControl1->tabText(TGaraForm::Tabellone), Board);
    EXPECT_EQ(form.board->board().competition(), 1);
    EXPECT_EQ(form.board->board().butts().size(), 5);
    EXPECT_TRUE(
        form.board->lblStato->text().startsWith(QStringLiteral("5 arcieri sulle piazzole")));
}

}  // namespace
