#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <QWidget>

#include "scoring/ButtBoard.h"

// The butts as cards in a grid that fills the width it is given (and grows downwards when the
// butts need more room than the height): each card lists its archers with role, class, category
// and company in the colours of the grids, under a header with its captains and markers and the
// count against the limits.
//
// Mouse: an archer dragged onto another card asks to move him there; a card's header dragged onto
// another card asks to swap the two butts. Keyboard: the arrows select, Enter (or the space bar)
// picks the selected archer or butt up and, on another card, puts it down; digits typed while
// something is picked up name the butt to put it on; Escape puts it back. The view only asks:
// the page decides through the board's rules.
class ButtBoardView : public QWidget {
    Q_OBJECT

  public:
    explicit ButtBoardView(const scoring::ButtBoard& board, QWidget* parent = nullptr);

    // The board was read again: lay the cards out anew, keeping the selection on the same archer
    // or butt where it still is.
    void boardChanged();

    // The selection: a card and a line in it (-1: its header).
    int selectedCard() const { return m_card; }
    int selectedLine() const { return m_line; }
    void select(int card, int line);
    // The archer selected, 0 when the header is.
    qint64 selectedEntrant() const;
    // What is picked up by the keyboard, and the butt number typed so far.
    bool picking() const { return m_picked.card >= 0; }
    QString typedButt() const { return m_typed; }

    // The font's pixel size the cards use, and the grid (for tests and pictures).
    int fontPixels() const { return m_fontPx; }
    int columns() const { return m_columns; }
    QRect cardRect(int card) const {
        return card >= 0 && card < m_rects.size() ? m_rects[card] : QRect();
    }
    QRect lineRect(int card, int line) const;
    // Where an archer's name is painted, and the text painted there: his pairing mark ("↳" paired
    // to another, "+n" heading n others) and his name, elided only past the room laid out for it.
    QRect nameRect(int card, int line) const;
    QString shownName(int card, int line) const;
    // A name gets room for about this many capitals at any type and width.
    static constexpr int NameCapitals = 24;

    // A card's header after its title, left to right: the captains ("C1") and markers ("S2")
    // when it has archers, the present count against the limits, the most of one company
    // against its limit; each with the colour it is painted on (invalid: none) when broken.
    struct HeaderPart {
        QString text;
        QColor colour;
    };
    QList<HeaderPart> headerParts(int card) const;

    QSize sizeHint() const override;

    static const char* const MimeType;

  signals:
    void moveRequested(qint64 card, qint64 butt);
    void swapRequested(qint64 butt, qint64 other);
    void selectionChanged();
    // A line for the page's status: what is picked up and the butt typed.
    void hint(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Spot {
        int card = -1;
        int line = -1;  // -1: the header
    };
    void layoutCards();
    QFont cardFont() const;
    int viewportHeight() const;
    Spot spotAt(const QPoint& pos) const;
    int cardAt(const QPoint& pos) const;
    void putDown(int targetCard);
    void putDownOnButt(qint64 butt);
    void cancelPick();
    void emitHint();
    void moveSelection(int dx, int dy);
    QString tooltipFor(const Spot& s) const;

    const scoring::ButtBoard& m_board;
    QVector<QRect> m_rects;
    int m_columns = 1;
    int m_fontPx = 12;
    int m_lineH = 16;
    // where an archer's name lies on his line, from the widths of the type laid out: after the
    // role (nameLeft), before the class and the company (nameRight)
    int m_nameLeft = 0;
    int m_nameRight = 0;
    int m_card = 0;
    int m_line = -1;
    qint64 m_selectedButt = -1;
    qint64 m_selectedEntrant = 0;
    Spot m_picked;
    qint64 m_pickedCard = 0;  // the archer picked up (by card number)
    QString m_typed;
    QPoint m_pressPos;
    Spot m_pressSpot;
    int m_dropCard = -1;  // the card under a drag
    int m_laidOutWidth = -1;
    int m_laidOutHeight = -1;  // of the scroll area's viewport: the type fits it when it can
};
