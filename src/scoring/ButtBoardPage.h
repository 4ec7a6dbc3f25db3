#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QWidget>
#include <functional>

#include "scoring/ButtBoard.h"
#include "scoring/ButtBoardView.h"

class TData;

// The page "Tabellone piazzole" of the competition window: every butt as a card, the archers
// moved by dragging them or by the keyboard, two butts swapped by dragging a header, the last
// move undone with Ctrl+Z. What other windows and PCs saved shows whenever the page is shown
// and with "Aggiorna" (F5).
class ButtBoardPage : public QWidget {
    Q_OBJECT

  public:
    // competition: tells the page which competition it shows (the window's record).
    ButtBoardPage(TData& data, ui::Prompter& prompter, competition::RandomSource& random,
                  std::function<qint64()> competition, QWidget* parent = nullptr);

    // The page is shown: the board is read on the competition.
    void showBoard();
    void refresh();
    void moveEntrant(qint64 card, qint64 butt);
    void swapButts(qint64 butt, qint64 other);
    void undo();

    scoring::ButtBoard& board() { return m_board; }

    ButtBoardView* view;
    QScrollArea* scroll;
    QPushButton* btnAggiorna;
    QPushButton* btnAnnulla;  // "Annulla spostamento" (Ctrl+Z)
    QSpinBox* spCompagnia;    // the most archers of one company a butt should hold
    QLabel* lblStato;         // the counts, or what the keyboard picked up

  private:
    void changed();
    void showCounts();

    scoring::ButtBoard m_board;
    std::function<qint64()> m_competition;
};
