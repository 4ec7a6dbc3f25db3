#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/ui/Colors.h"
#include "scoring/ButtBoardPage.h"
#include "scoring/ButtBoardView.h"
#include "scoring/ScoringFixture.h"
#include "shell/GaraForm.h"

// What the board's cards show and what the page keeps, as the competition window lays them out.
namespace {

using Part = ButtBoardView::HeaderPart;

// 24 butts of 7 archers, a day the type cannot grow on. Butt 1 is headed by a captain of 24
// capitals with a follower of 24 capitals.
class ButtBoardViewTest : public ScoringFixture {
  protected:
    ButtBoardViewTest() {
        addCompetition(1, 24, 8, 5);
        std::vector<Archer> archers;
        std::vector<Entry> entries;
        for (qint64 card = 1; card <= 24 * 7; ++card) {
            archers.push_back({card, QStringLiteral("C%1").arg(card % 9)});
            Entry e{card};
            e.butt = (card - 1) / 7 + 1;
            const int seat = static_cast<int>((card - 1) % 7);
            e.role = seat == 0 ? 2 : seat <= 2 ? 1 : 0;
            if (card == 2) e.pairedTo = 1;
            entries.push_back(e);
        }
        addArchers(archers);
        addEntries(entries);
        rename(1, "MONTEMAGGIORI", "GUENDALINA");
        rename(2, "DELLA GHERARDESCA", "SILVIA");
    }

    void rename(qint64 card, const char* surname, const char* name) {
        execSql(data.dbTrivola,
                QStringLiteral("update ARCIERI set AR_COGNOME = :S, AR_NOME = :N where "
                               "AR_TESSERA = :T"),
                {QString::fromLatin1(surname), QString::fromLatin1(name), card});
    }

    // The competition window on its board, at a screen's size.
    std::unique_ptr<TGaraForm> boardAt(QSize size) {
        auto form = std::make_unique<TGaraForm>(data, 1, nullptr, &user, &random,
                                                programDir.filePath(QStringLiteral("Gara.ini")));
        form->resize(size);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->PageControl1->setCurrentIndex(TGaraForm::Tabellone);
        QApplication::processEvents();
        return form;
    }

    // Where card is on the board: its card's index and its line.
    std::pair<int, int> spotOf(const scoring::ButtBoard& board, qint64 card) {
        const int c = board.indexOf(board.buttOf(card));
        const auto& list = board.butts()[c].entrants;
        for (int i = 0; i < list.size(); ++i)
            if (list[i].card == card) return {c, i};
        return {c, -1};
    }

    QTemporaryDir programDir;
};

TEST_F(ButtBoardViewTest, NamesOf24CapitalsShowWholeWithTheirPairingMarksFirst) {
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {{"1366x768", {1366, 768}}, {"1920x1080", {1920, 1080}}};
    int columnsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto form = boardAt(c.size);
        const ButtBoardView* view = form->board->view;
        const scoring::ButtBoard& board = form->board->board();
        const auto [headCard, headLine] = spotOf(board, 1);
        const auto [followerCard, followerLine] = spotOf(board, 2);
        EXPECT_EQ(view->shownName(headCard, headLine),
                  QStringLiteral("+1 MONTEMAGGIORI GUENDALINA"));
        EXPECT_EQ(view->shownName(followerCard, followerLine),
                  QStringLiteral("↳ DELLA GHERARDESCA SILVIA"));
        // the wider screen buys columns, never at the names' cost
        EXPECT_GT(view->columns(), columnsBefore);
        columnsBefore = view->columns();
        // the name's room stays inside its card, beside the class and the company
        EXPECT_TRUE(view->cardRect(headCard).contains(view->nameRect(headCard, headLine)));
    }
}

TEST_F(ButtBoardViewTest, TheHeaderCountsCaptainsAndMarkersAndTheStatusCountsTheWrongButts) {
    // butt 2 loses its captain, butt 3 gets a second one, butt 4 a third marker
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_CAPOSQ = 0 where IS_TESSERA = 8"));
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_CAPOSQ = 2 where IS_TESSERA = 19"));
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_CAPOSQ = 1 where IS_TESSERA = 26"));
    const auto form = boardAt({1366, 768});
    const ButtBoardView* view = form->board->view;
    const scoring::ButtBoard& board = form->board->board();
    const QColor red = Colors::No;
    struct Case {
        qint64 butt;
        QString captains, markers;
        bool captainsWrong, markersWrong;
    };
    const Case cases[] = {
        {1, QStringLiteral("C1"), QStringLiteral("S2"), false, false},
        {2, QStringLiteral("C0"), QStringLiteral("S2"), true, false},
        {3, QStringLiteral("C2"), QStringLiteral("S2"), true, false},
        {4, QStringLiteral("C1"), QStringLiteral("S3"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.butt);
        const QList<Part> parts = view->headerParts(board.indexOf(c.butt));
        ASSERT_GE(parts.size(), 3);
        EXPECT_EQ(parts[0].text, c.captains);
        EXPECT_EQ(parts[0].colour, c.captainsWrong ? red : QColor());
        EXPECT_EQ(parts[1].text, c.markers);
        EXPECT_EQ(parts[1].colour, c.markersWrong ? red : QColor());
        EXPECT_EQ(parts[2].text, QStringLiteral("7 [5–8]"));
    }
    // an empty butt has no roles to count, nor the archers without a butt
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = -1 where "
                                           "IS_PIAZZOLA = 24"));
    form->board->refresh();
    EXPECT_EQ(view->headerParts(board.indexOf(24)).size(), 1);
    EXPECT_EQ(view->headerParts(board.indexOf(-1)).size(), 1);
    EXPECT_TRUE(form->board->lblStato->text().endsWith(
        QStringLiteral("; 3 piazzole senza 1 caposquadra e 2 segnapunti")))
        << form->board->lblStato->text().toStdString();
}

// The organiser looks at another page and comes back: the move is still his to take back, and
// the board shows what was saved meanwhile.
TEST_F(ButtBoardViewTest, TheUndoStaysAfterLeavingThePageAndComingBack) {
    const auto form = boardAt({1366, 768});
    ButtBoardPage* page = form->board;
    page->moveEntrant(5, 2);  // a plain archer of butt 1
    ASSERT_EQ(buttOf(5), 2);
    ASSERT_TRUE(page->btnAnnulla->isEnabled());

    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 20 where "
                                           "IS_TESSERA = 100"));
    const int reads = page->board().reads();
    form->PageControl1->setCurrentIndex(TGaraForm::Piazzole);
    form->PageControl1->setCurrentIndex(TGaraForm::Tabellone);
    EXPECT_GT(page->board().reads(), reads);
    EXPECT_EQ(page->board().buttOf(100), 20);
    EXPECT_TRUE(page->board().canUndo());
    EXPECT_TRUE(page->btnAnnulla->isEnabled());

    page->undo();
    EXPECT_EQ(buttOf(5), 1);
    EXPECT_FALSE(page->btnAnnulla->isEnabled());
}

}  // namespace
