/*
 * Draws the butts as a grid of cards and turns mouse, drag and keyboard input into requests to
 * move an archer or swap two butts. It holds the board as const and changes nothing itself: a
 * request leaves as a signal, and boardChanged() must be called once the board has been read
 * again. layoutCards() fixes the type size and the card rectangles, which painting, hit testing
 * and scrolling then share. Selection and pick are kept as indexes for drawing, with card and butt
 * numbers beside them, because indexes lose their meaning when the list changes.
 */
#include "scoring/ButtBoardView.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "core/Codes.h"
#include "core/EntryFacts.h"
#include "platform/ui/Colors.h"

// dragEnterEvent() looks for this type, so drags that do not carry it are not accepted. The data
// is a letter, a colon and a number: "E:" with an archer's card, "B:" with a butt's number.
const char* const ButtBoardView::MimeType = "application/x-trivola-butt-board";

namespace {

constexpr int Gap = 6;       // between cards
constexpr int Pad = 4;       // inside a card
constexpr int MinLines = 2;  // an empty butt still offers room to drop on
constexpr int LargestFont = 15;
constexpr int SmallestFont = 10;  // below this the names are no longer read from a chair

const QColor HeaderPlain{0xE4, 0xE4, 0xE4};
const QColor Selection{0x1E, 0x5A, 0xC8};
const QColor DropTarget{0x1E, 0x96, 0x3C};

QString roleLetter(int role) {
    return role == entry::Captain  ? QStringLiteral("C")
           : role == entry::Marker ? QStringLiteral("S")
                                   : QString();
}

QString roleName(int role) {
    return role == entry::Captain  ? QStringLiteral("caposquadra")
           : role == entry::Marker ? QStringLiteral("segnapunti")
                                   : QString();
}

QString buttTitle(qint64 number) {
    return number == entry::NoButt ? QStringLiteral("Senza piazzola")
                                   : QStringLiteral("Piazzola %1").arg(number);
}

// The widths of an archer's line at a type: the role box, the name (room for about 24 capitals,
// a surname and a first name, after the pairing mark), the class and category, the company.
// The columns are bought with name width, not the other way round: a card nobody can read a
// name on is no use however many fit the screen.
struct LineWidths {
    int role, name, klass, company;
    // The 3 is the space between the role box and the name; layoutCards() adds the same 3 to find
    // where the name starts.
    int total() const { return role + 3 + name + klass + company; }
};

LineWidths lineWidths(const QFontMetrics& fm, int lineH) {
    const QString capitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // An average capital times the number wanted, multiplied before dividing so that whole-number
    // division loses little: an alphabet 260 wide and 24 capitals give 260 * 24 / 26 = 240, before
    // the room for the mark.
    const int name = fm.horizontalAdvance(capitals) * ButtBoardView::NameCapitals /
                         static_cast<int>(capitals.size()) +
                     fm.horizontalAdvance(QStringLiteral("+9 ")) + 4;
    return {lineH - 2, name, fm.horizontalAdvance(QStringLiteral("SCM AN")) + 2 * Pad,
            fm.horizontalAdvance(QStringLiteral("000000")) + Pad};
}

// The marks go before the name, where eliding a long name cannot cut them away.
QString markedName(const scoring::BoardEntrant& e) {
    // At most one mark is shown, as a count of followers replaces the arrow: with 2 followers the
    // name starts with "+2 ".
    QString marks;
    if (e.head != 0) marks = QStringLiteral("↳ ");
    if (e.followers > 0) marks = QStringLiteral("+%1 ").arg(e.followers);
    return marks + e.name;
}

}  // namespace

ButtBoardView::ButtBoardView(const scoring::ButtBoard& board, QWidget* parent)
    : QWidget(parent), m_board(board) {
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Without tracking, move events come only while a button is held, which is all that starting a
    // drag needs.
    setMouseTracking(false);
    // Qt no longer clears the background before painting, so paintEvent() must fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize ButtBoardView::sizeHint() const {
    return {800, 500};
}

// Brings layout, selection and pick into line with a board that has just been read again. The
// layout comes before select(), which scrolls by the new rectangles.
void ButtBoardView::boardChanged() {
    // the board is already read again: the selection is found by who and where, not by index
    const qint64 entrant = m_selectedEntrant;
    const qint64 butt = m_selectedButt;
    m_laidOutWidth = -1;
    layoutCards();
    // the same archer where he is now, or else the same butt
    const qint64 now = entrant != 0 ? m_board.buttOf(entrant) : scoring::ButtBoard::NoButt;
    m_card = -1;  // select() below scrolls to it and tells the page, even at the same index
    if (now != scoring::ButtBoard::NoButt) {
        const int c = m_board.indexOf(now);
        const auto& list = m_board.butts()[c].entrants;
        for (int i = 0; i < list.size(); ++i)
            if (list[i].card == entrant) select(c, i);
    } else {
        const int c = m_board.indexOf(butt);
        // A butt that is no longer listed leaves the selection on the first card's header.
        select(c >= 0 ? c : 0, -1);
    }
    // The pick holds indexes into the old list, which may now point at another archer, so it is
    // dropped and not carried over.
    if (picking()) cancelPick();
    update();
}

// Finds the type size, the columns and a rectangle for each butt, in the board's order, and stores
// them for painting and hit testing.
void ButtBoardView::layoutCards() {
    const auto& butts = m_board.butts();
    const int width = std::max(200, this->width());
    const int viewportHeight = this->viewportHeight();

    // the largest type at which every card fits the width and the height; the smallest readable
    // one, and a scroll, when none does
    auto lay = [&](int px, QVector<QRect>* rects, int* columns) {
        QFont f = font();
        f.setPixelSize(px);
        const QFontMetrics fm(f);
        const int lineH = fm.height() + 4;
        const int minWidth = lineWidths(fm, lineH).total() + 2 * Pad;
        // N columns need N cards and N + 1 gaps, hence one gap taken off first. With a width of
        // 1000 and cards of at least 300, (1000 - 6) / 306 gives 3 columns; the width left over
        // then widens the cards to (1000 - 24) / 3 = 325.
        const int cols = std::max(1, (width - Gap) / (minWidth + Gap));
        const int cardW = (width - Gap * (cols + 1)) / cols;
        int y = Gap;
        rects->clear();
        for (int first = 0; first < butts.size(); first += cols) {
            // The cards of a row share the height of the one with the most archers, so the next
            // row starts on one line.
            int lines = MinLines;
            for (int i = first; i < std::min<int>(first + cols, butts.size()); ++i)
                lines = std::max<int>(lines, butts[i].entrants.size());
            // One line more than the archers, for the header.
            const int h = lineH * (lines + 1) + 2 * Pad;
            for (int i = first; i < std::min<int>(first + cols, butts.size()); ++i)
                rects->append(QRect(Gap + (i - first) * (cardW + Gap), y, cardW, h));
            y += h + Gap;
        }
        *columns = cols;
        // The height used, with the gap under the last row, to be compared with the viewport.
        return y;
    };
    int px = LargestFont;
    QVector<QRect> rects;
    int cols = 1;
    // Tries 15 down to 11 and stops at the first size that fits; if none does, px ends at 10,
    // which the loop itself has not laid out.
    for (; px > SmallestFont; --px)
        if (lay(px, &rects, &cols) <= viewportHeight) break;
    // Laid out again so that the rectangles and the columns belong to the chosen size, also when
    // the loop ran to its end.
    const int total = lay(px, &rects, &cols);
    m_fontPx = px;
    QFont f = font();
    f.setPixelSize(px);
    m_lineH = QFontMetrics(f).height() + 4;
    const LineWidths w = lineWidths(QFontMetrics(f), m_lineH);
    m_nameLeft = w.role + 3;
    m_nameRight = w.klass + w.company;
    m_rects = rects;
    m_columns = cols;
    // The widget's real width, not the one raised to 200 above, as resizeEvent() compares it with
    // width().
    m_laidOutWidth = this->width();
    m_laidOutHeight = viewportHeight;
    // When this exceeds the viewport's height the scroll area scrolls; when it does not, the cards
    // fit without scrolling.
    setMinimumHeight(total);
}

void ButtBoardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Compares the viewport's height and not the view's own: the minimum height set by
    // layoutCards() can resize the view, and comparing that height would lay the cards out again
    // for nothing.
    if (width() != m_laidOutWidth || viewportHeight() != m_laidOutHeight) layoutCards();
}

int ButtBoardView::viewportHeight() const {
    // QScrollArea makes its widget a child of the viewport, so the area is the grandparent.
    // Outside a scroll area the view's own height serves.
    if (auto* area =
            qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        return area->viewport()->height();
    return height();
}

QRect ButtBoardView::lineRect(int card, int line) const {
    const QRect r = cardRect(card);
    if (r.isNull()) return {};
    const int top = r.top() + Pad + (line + 1) * m_lineH;
    return QRect(r.left() + Pad, top, r.width() - 2 * Pad, m_lineH);
}

QFont ButtBoardView::cardFont() const {
    QFont f = font();
    f.setPixelSize(m_fontPx);
    return f;
}

QRect ButtBoardView::nameRect(int card, int line) const {
    const QRect l = lineRect(card, line);
    if (l.isNull()) return {};
    // The other columns have fixed widths, so the name takes whatever a wider card has to spare.
    return QRect(l.left() + m_nameLeft, l.top(), l.width() - m_nameLeft - m_nameRight,
                 l.height());
}

// Gives the name as it appears on the card, marks and ellipsis included, or an empty text for a
// card or line out of range. It must use the same font and the same 2 pixels of margin as
// paintEvent(), or the two would cut a name at different places.
QString ButtBoardView::shownName(int card, int line) const {
    const auto& butts = m_board.butts();
    if (card < 0 || card >= butts.size() || line < 0 || line >= butts[card].entrants.size())
        return {};
    return QFontMetrics(cardFont())
        .elidedText(markedName(butts[card].entrants[line]), Qt::ElideRight,
                    nameRect(card, line).width() - 2);
}

// The parts run from left to right; an invalid colour means that the part gets no background of
// its own.
QList<ButtBoardView::HeaderPart> ButtBoardView::headerParts(int card) const {
    const auto& butts = m_board.butts();
    if (card < 0 || card >= butts.size()) return {};
    const scoring::BoardButt& b = butts[card];
    // The card for archers without a butt shows its count alone, as no limits or roles are judged
    // there.
    if (b.number == entry::NoButt) return {{QString::number(b.present), {}}};
    QList<HeaderPart> parts;
    const QColor broken = Colors::No;
    // An empty butt shows no role counts, so it is not marked for lacking them.
    if (!b.entrants.isEmpty()) {
        parts.append({QStringLiteral("C%1").arg(b.captains),
                      m_board.captainsBroken(b) ? broken : QColor()});
        parts.append({QStringLiteral("S%1").arg(b.markers),
                      m_board.markersBroken(b) ? broken : QColor()});
    }
    QColor countColour;
    if (m_board.overfull(b)) countColour = Colors::Overfull;
    // Tested last, so this colour wins if both limits are reported broken.
    if (m_board.underfull(b)) countColour = Colors::Underfull;
    parts.append(
        {QStringLiteral("%1 [%2–%3]").arg(b.present).arg(m_board.minimum()).arg(m_board.maximum()),
         countColour});
    if (b.companyMost > 0)
        parts.append({QStringLiteral("C %1/%2").arg(b.companyMost).arg(m_board.companyLimit()),
                      m_board.companyBroken(b) ? broken : QColor()});
    return parts;
}

void ButtBoardView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    QFont plain = font();
    plain.setPixelSize(m_fontPx);
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetrics fm(plain);
    const auto& butts = m_board.butts();
    // The rectangles date from the last layout, so the index is checked against both lists.
    for (int c = 0; c < butts.size() && c < m_rects.size(); ++c) {
        const QRect r = m_rects[c];
        if (!r.intersects(event->rect())) continue;
        const scoring::BoardButt& b = butts[c];
        p.fillRect(r, Qt::white);

        // the header: the butt, then its roles, its count against the limits and the company
        // limit, each on red or the limits' colours when broken
        const QRect header(r.left() + 1, r.top() + 1, r.width() - 1, m_lineH + Pad);
        p.fillRect(header, b.scored ? Colors::ScoresIn : HeaderPlain);
        p.setPen(Qt::black);
        p.setFont(plain);
        int right = header.right() - Pad;
        const QList<HeaderPart> parts = headerParts(c);
        // Drawn from the last part to the first, starting at the right edge. What is left when the
        // loop ends is the title's room, and the title is elided to fit it.
        for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
            const int w = fm.horizontalAdvance(part->text) + 2 * Pad;
            const QRect cr(right - w, header.top() + 1, w, header.height() - 2);
            if (part->colour.isValid()) p.fillRect(cr, part->colour);
            // White text goes with the one strong background; a part with no colour of its own
            // compares unequal and stays black.
            p.setPen(part->colour == Colors::No ? Qt::white : Qt::black);
            p.drawText(cr, Qt::AlignCenter, part->text);
            p.setPen(Qt::black);
            right = cr.left() - 2;
        }
        p.setFont(bold);
        const QRect titleRect(header.left() + Pad, header.top(), right - header.left() - Pad,
                              header.height());
        p.drawText(
            titleRect, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(bold).elidedText(buttTitle(b.number), Qt::ElideRight, titleRect.width()));
        p.setFont(plain);

        // the archers
        const LineWidths widths = lineWidths(fm, m_lineH);
        for (int i = 0; i < b.entrants.size(); ++i) {
            const scoring::BoardEntrant& e = b.entrants[i];
            const QRect line = lineRect(c, i).adjusted(0, 2, 0, 0);
            QRect role(line.left(), line.top(), widths.role, line.height() - 2);
            if (e.role == entry::Captain) p.fillRect(role, Colors::Captain);
            if (e.role == entry::Marker) p.fillRect(role, Colors::Marker);
            p.drawText(role, Qt::AlignCenter, roleLetter(e.role));
            const QRect name = nameRect(c, i).adjusted(0, 2, 0, -2);
            QColor state;
            if (!e.confirmed) state = Colors::Unconfirmed;
            // Set after the unconfirmed colour, so an absent archer shows as absent whether
            // confirmed or not.
            if (e.absent) state = Colors::Absent;
            if (state.isValid()) p.fillRect(name, state);
            // as shownName() tells it, with the metrics at hand
            p.drawText(name.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(markedName(e), Qt::ElideRight, name.width() - 2));
            // QRect::right() is the last pixel inside the rectangle, so + 1 starts this column
            // right beside the name.
            const QRect klass(name.right() + 1, line.top(), widths.klass, line.height() - 2);
            QColor kc;
            if (entry::isCub(e.klass)) kc = Colors::Cub;
            if (entry::isScout(e.klass)) kc = Colors::Scout;
            if (kc.isValid()) p.fillRect(klass, kc);
            p.drawText(klass, Qt::AlignCenter,
                       fm.elidedText(e.klass + u' ' + e.category, Qt::ElideRight, widths.klass));
            const QRect comp(klass.right() + 1, line.top(), widths.company, line.height() - 2);
            p.drawText(comp, Qt::AlignVCenter | Qt::AlignRight,
                       fm.elidedText(e.company, Qt::ElideRight, widths.company));
        }

        // frames: the card, the drop target, the selection and what is picked up
        p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (c == m_dropCard) {
            p.setPen(QPen(DropTarget, 3));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        }
        if (m_picked.card == c) {
            p.setPen(QPen(Selection, 2, Qt::DashLine));
            const QRect pr = m_picked.line < 0 ? header : lineRect(c, m_picked.line);
            p.drawRect(pr.adjusted(1, 1, -2, -1));
        }
        if (c == m_card) {
            // The thinner frame keeps the selection visible while another widget has the focus.
            p.setPen(QPen(Selection, hasFocus() ? 2 : 1));
            const QRect sr = m_line < 0 ? header : lineRect(c, m_line);
            p.drawRect(sr.adjusted(0, 0, -1, 0));
        }
    }
}

int ButtBoardView::cardAt(const QPoint& pos) const {
    for (int c = 0; c < m_rects.size(); ++c)
        if (m_rects[c].contains(pos)) return c;
    // Positions in the gaps between cards belong to none.
    return -1;
}

ButtBoardView::Spot ButtBoardView::spotAt(const QPoint& pos) const {
    Spot s;
    s.card = cardAt(pos);
    if (s.card < 0) return s;
    const int offset = pos.y() - m_rects[s.card].top() - Pad;
    const int line = offset / m_lineH - 1;
    const int count = static_cast<int>(m_board.butts()[s.card].entrants.size());
    s.line = offset < m_lineH ? -1 : (line < count ? line : -2);  // -2: below the archers
    return s;
}

// The single place where the selection is set. Callers may pass positions beyond the ends, as both
// indexes are clamped here; an empty board clears them to -1.
void ButtBoardView::select(int card, int line) {
    const auto& butts = m_board.butts();
    if (butts.isEmpty()) {
        m_card = -1;
        m_line = -1;
        return;
    }
    card = std::clamp(card, 0, static_cast<int>(butts.size()) - 1);
    // A card without archers allows just -1, its header.
    line = std::clamp(line, -1, static_cast<int>(butts[card].entrants.size()) - 1);
    // Stored before the early return: after the board is read again the same indexes can stand for
    // another butt or archer, and boardChanged() looks these numbers up next time.
    m_selectedButt = butts[card].number;
    m_selectedEntrant = line >= 0 ? butts[card].entrants[line].card : 0;
    if (card == m_card && line == m_line) return;
    m_card = card;
    m_line = line;
    if (auto* area =
            qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
        const QRect r = m_line < 0 ? cardRect(m_card) : lineRect(m_card, m_line);
        // The margins reach from the centre to both sides: half the width covers the rectangle,
        // and the full height also brings in some of what lies above and below it.
        area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2, r.height());
    }
    update();
    emit selectionChanged();
}

qint64 ButtBoardView::selectedEntrant() const {
    const auto& butts = m_board.butts();
    // Returns 0 when a header or nothing is selected, which putDownOnButt() takes as no archer.
    if (m_card < 0 || m_card >= butts.size() || m_line < 0 ||
        m_line >= butts[m_card].entrants.size())
        return 0;
    return butts[m_card].entrants[m_line].card;
}

void ButtBoardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const Spot s = spotAt(event->position().toPoint());
    m_pressPos = event->position().toPoint();
    m_pressSpot = s;
    if (s.card >= 0) select(s.card, s.line == -2 ? m_line : s.line);
    // With something picked up, a click on a card puts it down there, so keyboard and mouse can be
    // mixed.
    if (picking() && s.card >= 0) putDown(s.card);
}

void ButtBoardView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a quick pair as a double click instead of a press; without
    // this, that press would be lost.
    mousePressEvent(event);
}

void ButtBoardView::mouseMoveEvent(QMouseEvent* event) {
    // A drag needs a press on a header or an archer; the empty room below the archers starts none.
    if (!(event->buttons() & Qt::LeftButton) || m_pressSpot.card < 0 || m_pressSpot.line == -2)
        return;
    // Small movements during a click stay below the platform's drag distance and do not become a
    // drag.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() <
        QApplication::startDragDistance())
        return;
    const scoring::BoardButt& b = m_board.butts()[m_pressSpot.card];
    auto* mime = new QMimeData;
    QString what;
    if (m_pressSpot.line >= 0)
        what = QStringLiteral("E:%1").arg(b.entrants[m_pressSpot.line].card);
    else
        what = QStringLiteral("B:%1").arg(b.number);
    mime->setData(QString::fromLatin1(MimeType), what.toLatin1());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Cleared before exec(), which returns only when the drag has ended, so later move events
    // cannot start a second drag from the same press.
    m_pressSpot = Spot();
    drag->exec(Qt::MoveAction);
}

void ButtBoardView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(MimeType))) event->acceptProposedAction();
}

void ButtBoardView::dragMoveEvent(QDragMoveEvent* event) {
    const int c = cardAt(event->position().toPoint());
    // Move events come in quick succession; repainting only when the card under the pointer
    // changes spares the rest.
    if (c != m_dropCard) {
        m_dropCard = c;
        update();
    }
    if (c >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ButtBoardView::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropCard = -1;
    update();
}

void ButtBoardView::dropEvent(QDropEvent* event) {
    const int c = cardAt(event->position().toPoint());
    m_dropCard = -1;
    update();
    const QString what =
        QString::fromLatin1(event->mimeData()->data(QString::fromLatin1(MimeType)));
    // The shortest useful data has three characters, such as "E:7".
    if (c < 0 || what.size() < 3) return;
    bool ok = false;
    // Skips the letter and the colon: "E:1234" gives 1234, and the header of the card without a
    // butt, "B:-1", gives -1.
    const qint64 value = what.mid(2).toLongLong(&ok);
    if (!ok) return;
    event->acceptProposedAction();
    // The target is kept as a butt's number, not an index, because the signal goes out later, when
    // the list may have changed.
    const qint64 target = m_board.butts()[c].number;
    // the rules may ask questions: after the drag has ended, not inside it
    if (what.startsWith(u'E'))
        QMetaObject::invokeMethod(
            this, [this, value, target] { emit moveRequested(value, target); },
            Qt::QueuedConnection);
    else if (what.startsWith(u'B'))
        QMetaObject::invokeMethod(
            this, [this, value, target] { emit swapRequested(value, target); },
            Qt::QueuedConnection);
}

void ButtBoardView::moveSelection(int dx, int dy) {
    const auto& butts = m_board.butts();
    if (butts.isEmpty()) return;
    // Left and right keep the line, clamped to the new card, and follow the board's order: from
    // the last card of a row, right leads to the first of the next.
    if (dx != 0) {
        select(m_card + dx, m_line);
        return;
    }
    const int count = static_cast<int>(butts[m_card].entrants.size());
    if (dy < 0 && m_line <= -1) {
        // From a header, up goes to the last line of the card above; 999 stands for that line, as
        // select() clamps it. In the top row the selection stays put.
        if (m_card - m_columns >= 0) select(m_card - m_columns, 999);
        return;
    }
    if (dy > 0 && m_line >= count - 1) {
        // With 3 columns, down from the last archer of card 1 goes to the header of card 4. An
        // empty card is left at once, since its header already counts as its last line.
        if (m_card + m_columns < butts.size()) select(m_card + m_columns, -1);
        return;
    }
    select(m_card, m_line + dy);
}

void ButtBoardView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            moveSelection(-1, 0);
            return;
        case Qt::Key_Right:
            moveSelection(1, 0);
            return;
        case Qt::Key_Up:
            moveSelection(0, -1);
            return;
        case Qt::Key_Down:
            moveSelection(0, 1);
            return;
        case Qt::Key_Home:
            select(0, -1);
            return;
        case Qt::Key_End:
            select(static_cast<int>(m_board.butts().size()) - 1, -1);
            return;
        case Qt::Key_Escape:
            // Escape is used up only while something is picked up; otherwise it goes on to the
            // base class and may serve the window.
            if (picking()) {
                cancelPick();
                return;
            }
            break;
        case Qt::Key_Backspace:
            if (picking() && !m_typed.isEmpty()) {
                m_typed.chop(1);
                emitHint();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The same keys pick up and put down. The first press stores the place, for drawing,
            // and the archer's number, for the request.
            if (!picking()) {
                if (m_card < 0) return;
                m_picked = {m_card, m_line};
                m_pickedCard = selectedEntrant();
                m_typed.clear();
                emitHint();
                update();
            } else if (!m_typed.isEmpty()) {
                // A typed number takes precedence over the selected card, so a butt can be chosen
                // without moving to it.
                putDownOnButt(m_typed.toLongLong());
            } else {
                putDown(m_card);
            }
            return;
        default:
            break;
    }
    const QString text = event->text();
    // Digits are collected only during a pick and up to four of them; further ones go on to the
    // base class.
    if (picking() && text.size() == 1 && text.front().isDigit() && m_typed.size() < 4) {
        m_typed += text;
        emitHint();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ButtBoardView::putDown(int targetCard) {
    if (targetCard < 0 || targetCard >= m_board.butts().size()) return;
    putDownOnButt(m_board.butts()[targetCard].number);
}

void ButtBoardView::putDownOnButt(qint64 butt) {
    // Copied because cancelPick() clears both. The pick ends before a signal goes out, so whoever
    // answers by reading the board again finds nothing picked up.
    const Spot picked = m_picked;
    const qint64 entrant = m_pickedCard;
    cancelPick();
    if (picked.card < 0 || picked.card >= m_board.butts().size()) return;
    // A picked archer asks for a move and a picked header for a swap.
    if (picked.line >= 0 && entrant != 0)
        emit moveRequested(entrant, butt);
    else if (picked.line < 0)
        emit swapRequested(m_board.butts()[picked.card].number, butt);
}

// Also ends a pick that was carried out; the empty hint it sends lets the page show its counts
// again.
void ButtBoardView::cancelPick() {
    m_picked = Spot();
    m_pickedCard = 0;
    m_typed.clear();
    emitHint();
    update();
}

void ButtBoardView::emitHint() {
    // An empty text tells the listener that there is no pick to describe.
    if (!picking()) {
        emit hint(QString());
        return;
    }
    const scoring::BoardButt& b = m_board.butts()[m_picked.card];
    QString what = m_picked.line < 0
                       ? QStringLiteral(
                             "Piazzola %1 presa: Invio su un'altra piazzola per "
                             "scambiarle")
                             .arg(b.number)
                       : QStringLiteral("%1 preso: Invio su una piazzola per spostarlo")
                             .arg(b.entrants[m_picked.line].name);
    // The digits typed so far are echoed, as nothing else on the card view shows them before
    // Enter.
    if (!m_typed.isEmpty())
        what += QStringLiteral(" — piazzola %1, Invio per confermare").arg(m_typed);
    emit hint(what + QStringLiteral(" (Esc annulla)"));
}

QString ButtBoardView::tooltipFor(const Spot& s) const {
    if (s.card < 0) return {};
    const scoring::BoardButt& b = m_board.butts()[s.card];
    // The header's text spells out the figures that headerParts() abbreviates, and leaves out the
    // same ones: the company when nobody is counted, the roles when the butt is empty.
    if (s.line == -1) {
        if (b.number == -1)
            return QStringLiteral("Arcieri senza piazzola: %1 presenti").arg(b.present);
        QString t = QStringLiteral("Piazzola %1: %2 arcieri presenti (minimo %3, massimo %4)")
                        .arg(b.number)
                        .arg(b.present)
                        .arg(m_board.minimum())
                        .arg(m_board.maximum());
        if (b.companyMost > 0)
            t += QStringLiteral("\nal massimo %1 della stessa compagnia (%2; limite %3)")
                     .arg(b.companyMost)
                     .arg(b.companyMostCode)
                     .arg(m_board.companyLimit());
        if (!b.entrants.isEmpty())
            t += QStringLiteral("\ncapisquadra %1, segnapunti %2 (ne servono %3 e %4)")
                     .arg(b.captains)
                     .arg(b.markers)
                     .arg(scoring::ButtBoard::CaptainsPerButt)
                     .arg(scoring::ButtBoard::MarkersPerButt);
        if (b.scored) t += QStringLiteral("\npunteggi inseriti");
        return t;
    }
    // Below the archers there is nothing to tell, and event() hides the tooltip on an empty text.
    if (s.line < 0) return {};
    const scoring::BoardEntrant& e = b.entrants[s.line];
    QStringList parts{QStringLiteral("%1 — tessera %2").arg(e.name).arg(e.card)};
    if (!e.company.isEmpty()) parts << QStringLiteral("Compagnia %1").arg(e.company);
    parts << QStringLiteral("Classe %1, categoria %2").arg(e.klass, e.category);
    if (e.role != entry::Archer) parts << roleName(e.role);
    // Absence goes before a missing confirmation, in the order the colours follow when painting.
    if (e.absent)
        parts << QStringLiteral("assente");
    else if (!e.confirmed)
        parts << QStringLiteral("presenza non confermata");
    if (e.head != 0) parts << QStringLiteral("accoppiato alla tessera %1").arg(e.head);
    if (e.followers > 0) parts << QStringLiteral("capogruppo di %1 arcieri").arg(e.followers);
    return parts.join(u'\n');
}

bool ButtBoardView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The text is worked out for the spot under the pointer, as the cards are painted and have
        // no widgets to carry tooltips of their own.
        const QString text = tooltipFor(spotAt(help->pos()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}
