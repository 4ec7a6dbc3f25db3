/*
 * Draws the report template at scale and turns mouse gestures into editor changes. A press decides
 * the kind of drag, moves past the drag distance only change a preview, and the release hands the
 * result to the editor. While m_dragging is set, bandHeight and previewGeometry return the
 * previewed values, and the drawing code goes through them; finishDrag therefore clears the flag
 * once it has what it needs. Positions inside a band are in millimetres and go through toPixels,
 * whereas captions and gaps are fixed pixel sizes that zoom does not touch.
 */
#include "platform/report/DesignCanvas.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>
#include <cmath>

#include "platform/report/Layout.h"
#include "platform/report/Prepared.h"
#include "platform/report/Render.h"

namespace report {

namespace {

constexpr double BasePixelsPerMm = 3;
constexpr int Outer = 24;    // grey around the paper
constexpr int Caption = 16;  // the strip above a band naming it
constexpr int Gap = 8;       // below a band's lower edge, before the next caption
constexpr int Handle = 8;    // the resize square of a selected object
// Kept smaller than Gap, so the grab zone ends before the next band's caption begins.
constexpr int EdgeZone = 5;  // how far below its lower edge a band can be grabbed
constexpr int Shadow = 3;

const QColor CaptionColor(227, 236, 247);
const QColor CaptionText(40, 70, 120);
const QColor EdgeColor(110, 140, 185);
const QColor OutlineColor(175, 175, 175);
const QColor SelectionColor(30, 111, 217);

QString kindName(Band::Kind kind) {
    switch (kind) {
        case Band::Kind::ReportTitle:
            return QStringLiteral("Titolo");
        case Band::Kind::PageHeader:
            return QStringLiteral("Intestazione pagina");
        case Band::Kind::GroupHeader:
            return QStringLiteral("Intestazione gruppo");
        case Band::Kind::MasterData:
            return QStringLiteral("Dati");
        case Band::Kind::GroupFooter:
            return QStringLiteral("Piè di gruppo");
        case Band::Kind::PageFooter:
            return QStringLiteral("Piè di pagina");
        case Band::Kind::Summary:
            return QStringLiteral("Riepilogo");
    }
    // Reached only by a value outside the enumeration; the caption then starts without a kind.
    return {};
}

// A data band named "Righe" on dataset "gara" reads "Dati «Righe» – gara"; a group header shows
// its condition in the same place.
QString caption(const Band& band) {
    QString text = kindName(band.kind);
    if (!band.name.isEmpty()) text += QStringLiteral(" «%1»").arg(band.name);
    if (band.kind == Band::Kind::MasterData && !band.dataset.isEmpty())
        text += QStringLiteral(" – %1").arg(band.dataset);
    if (band.kind == Band::Kind::GroupHeader && !band.condition.isEmpty())
        text += QStringLiteral(" – %1").arg(band.condition);
    return text;
}

QString millimetres(double mm) {
    // Four significant digits with the locale's decimal sign: 123.456 shows as 123.5, or 123,5 in
    // Italian.
    return QStringLiteral("%1 mm").arg(QLocale().toString(mm, 'g', 4));
}

// An object as the printout would draw it, its raw text and [expressions] shown as written.
PreparedItem drawnItem(const ReportObject& object, const QRectF& geometry) {
    PreparedItem item = itemFor(object);
    // The rectangle comes from the caller instead of the object, so an object being dragged is
    // drawn at its preview position.
    item.rect = geometry;
    if (object.kind == ReportObject::Kind::Picture) {
        // Its bytes come only with the data: a grey box stands for it.
        item.kind = PreparedItem::Kind::Text;
        item.text = QStringLiteral("Immagine");
        item.fill = QColor(215, 215, 215);
        item.color = QColor(90, 90, 90);
        item.font = FontStyle{};
        item.font.size = 8;
        item.halign = HAlign::Center;
        item.valign = VAlign::Center;
        item.wordWrap = true;
    }
    return item;
}

}  // namespace

DesignCanvas::DesignCanvas(TemplateEditor& editor, ui::Prompter& prompter, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_prompter(prompter) {
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    setMouseTracking(true);  // the cursor tells what a press would grab
    setFocusPolicy(Qt::StrongFocus);
    // The rubber band is a child of this widget, which deletes it; it stays hidden until a
    // selection drag shows it.
    m_rubber = new QRubberBand(QRubberBand::Rectangle, this);
    // Reads the page and the bands at once, so the editor must already hold a report here.
    refresh();
}

double DesignCanvas::pixelsPerMm() const {
    return BasePixelsPerMm * m_zoom;
}

void DesignCanvas::setZoom(double zoom) {
    m_zoom = zoom;
    refresh();
}

void DesignCanvas::refresh() {
    setMinimumSize(contentSize());
    update();
}

double DesignCanvas::bandWidth(int band) const {
    const PageSetup& page = m_editor.report().page;
    // The gaps lie only between columns: 190 mm printable with 3 columns and 5 mm gaps leaves (190
    // - 10) / 3 = 60 mm for each.
    if (m_editor.band(band).kind == Band::Kind::MasterData && page.columns > 1)
        return (page.printableWidth() - (page.columns - 1) * page.columnGap) / page.columns;
    return page.printableWidth();
}

double DesignCanvas::bandHeight(int band) const {
    const double height = m_editor.band(band).height;
    if (m_drag != Drag::BandEdge || !m_dragging || band != m_band) return height;
    // As the editor will leave it: snapped, never above the objects it holds.
    double lowest = m_editor.grid();
    for (const ReportObject& object : m_editor.band(band).objects)
        lowest = std::max(lowest, object.geometry.bottom());
    // At zoom 1, 30 pixels down add 10 mm, so a 20 mm band previews at 30 mm. Dragged up to 15 mm
    // with an object ending at 18 mm, it stops at 18.
    return std::max(m_editor.snapped(height + dragMm().y()), lowest);
}

double DesignCanvas::bandTopExact(int band) const {
    const double scale = pixelsPerMm();
    // With a 10 mm top margin at zoom 1 the first band starts at 24 + 30 + 16 = 70 pixels. If it
    // is 20 mm high, the second starts at 70 + 60 + 8 + 16 = 154. Heights come from bandHeight, so
    // the bands below a dragged edge move with it.
    double top = Outer + m_editor.report().page.marginTop * scale + Caption;
    for (int i = 0; i < band; ++i) top += bandHeight(i) * scale + Gap + Caption;
    return top;
}

int DesignCanvas::bandTop(int band) const {
    // Rounded only for the caller; toPixels uses the exact value, so rounding errors do not add up
    // from band to band.
    return int(std::lround(bandTopExact(band)));
}

QPointF DesignCanvas::toPixels(int band, QPointF mmInBand) const {
    const double scale = pixelsPerMm();
    return {Outer + (m_editor.report().page.marginLeft + mmInBand.x()) * scale,
            bandTopExact(band) + mmInBand.y() * scale};
}

QRectF DesignCanvas::bandPixels(int band) const {
    const double scale = pixelsPerMm();
    return {toPixels(band, {0, 0}), QSizeF(bandWidth(band) * scale, bandHeight(band) * scale)};
}

QRectF DesignCanvas::pixels(int band, const QRectF& mm) const {
    // The corners are converted separately and then put in order, so a negative width or height
    // still gives a usable rectangle.
    QRectF rect =
        QRectF(toPixels(band, mm.topLeft()), toPixels(band, mm.bottomRight())).normalized();
    // A vertical line of zero width becomes 6 pixels wide, 3 to each side of where it is drawn.
    if (rect.width() < 6) rect.adjust(-3, 0, 3, 0);
    if (rect.height() < 6) rect.adjust(0, -3, 0, 3);
    return rect;
}

QRectF DesignCanvas::handlePixels(ObjectRef ref) const {
    // Taken from the preview, so the handle stays on the corner while the object is being resized.
    const QRectF geometry = previewGeometry(ref);
    QRectF handle(0, 0, Handle, Handle);
    handle.moveCenter(toPixels(ref.band, geometry.bottomRight()));
    return handle;
}

// Mirrors what the editor will do with the drag, so that the picture does not jump on release.
QRectF DesignCanvas::previewGeometry(ObjectRef ref) const {
    const ReportObject& object = m_editor.object(ref);
    QRectF g = object.geometry;
    if (!m_dragging || !m_editor.isSelected(ref)) return g;
    if (m_drag != Drag::Move && m_drag != Drag::Resize) return g;
    const QPointF d = dragMm();
    const bool line = object.kind == ReportObject::Kind::Line;
    // A line may shrink to nothing in either direction, which is how it gets flat or upright;
    // other objects keep at least one grid step.
    const double minimum = line ? 0 : m_editor.grid();
    const double width = bandWidth(ref.band);
    const double height = m_editor.band(ref.band).height;
    if (m_drag == Drag::Move) {
        g.moveTo(m_editor.snapped(g.left() + d.x()), m_editor.snapped(g.top() + d.y()));
    } else {
        g.setWidth(std::clamp(m_editor.snapped(g.width() + d.x()), minimum, width));
        // std::clamp needs its upper bound to be no less than its lower one, which a band lower
        // than a grid step would break without the inner max.
        g.setHeight(
            std::clamp(m_editor.snapped(g.height() + d.y()), minimum, std::max(minimum, height)));
    }
    // Position is limited after size, so growing can push an object back: one at 80 mm widened to
    // 30 mm in a 100 mm band moves to 70.
    g.moveLeft(std::clamp(g.left(), 0.0, width - g.width()));
    // An object taller than its band would give a negative limit; it is held at the top instead.
    g.moveTop(std::clamp(g.top(), 0.0, std::max(0.0, height - g.height())));
    return g;
}

std::optional<ObjectRef> DesignCanvas::objectAt(QPointF pos) const {
    const auto& bands = m_editor.report().bands;
    // Bands are searched from the last as well, matching the paint order, so an object that sticks
    // out over a neighbouring band is found where it shows.
    for (int b = int(bands.size()) - 1; b >= 0; --b) {
        const auto& objects = bands[size_t(b)].objects;
        // The last drawn is on top.
        for (int o = int(objects.size()) - 1; o >= 0; --o) {
            if (pixels(b, objects[size_t(o)].geometry).contains(pos)) return ObjectRef{b, o};
        }
    }
    return std::nullopt;
}

std::optional<ObjectRef> DesignCanvas::handleAt(QPointF pos) const {
    for (ObjectRef ref : m_editor.selection()) {
        // The target is one pixel larger on each side than the square that is drawn.
        if (handlePixels(ref).adjusted(-1, -1, 1, 1).contains(pos)) return ref;
    }
    return std::nullopt;
}

int DesignCanvas::bandEdgeAt(QPointF pos) const {
    for (int b = 0; b < int(m_editor.report().bands.size()); ++b) {
        const QRectF band = bandPixels(b);
        // The zone runs from 1 pixel above the lower edge to 5 below it, within the band's width
        // only.
        if (pos.x() >= band.left() && pos.x() <= band.right() && pos.y() >= band.bottom() - 1 &&
            pos.y() <= band.bottom() + EdgeZone)
            return b;
    }
    return -1;
}

int DesignCanvas::bandAt(QPointF pos) const {
    for (int b = 0; b < int(m_editor.report().bands.size()); ++b) {
        const QRectF band = bandPixels(b);
        // One band's zone ends where the next one's caption starts, so there is no dead strip
        // between bands. The horizontal position does not count.
        if (pos.y() >= band.top() - Caption && pos.y() < band.bottom() + Gap) return b;
    }
    return -1;
}

QSize DesignCanvas::contentSize() const {
    const PageSetup& page = m_editor.report().page;
    const QSizeF paper = page.paperSize() * pixelsPerMm();
    const int count = int(m_editor.report().bands.size());
    // Measured from the paper's top edge, which lies Outer pixels down in the widget.
    const double bands = count > 0 ? bandPixels(count - 1).bottom() + Gap - Outer : 0;
    // Captions and gaps take room that the printed page does not have, so the drawn paper grows
    // beyond its real height when the stacked bands need it.
    const double height = std::max(paper.height(), bands + page.marginBottom * pixelsPerMm());
    return {int(std::ceil(paper.width())) + 2 * Outer, int(std::ceil(height)) + 2 * Outer};
}

QPointF DesignCanvas::dragMm() const {
    // At zoom 1, 15 pixels are 5 mm. A press sets both points equal, so a plain click measures
    // zero.
    return QPointF(m_current - m_press) / pixelsPerMm();
}

void DesignCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize content = contentSize();
    const QRect paper(Outer, Outer, content.width() - 2 * Outer, content.height() - 2 * Outer);
    painter.fillRect(paper.translated(Shadow, Shadow), QColor(0, 0, 0, 90));
    painter.fillRect(paper, Qt::white);

    // The printable width, so that the margins show.
    const PageSetup& page = m_editor.report().page;
    const double scale = pixelsPerMm();
    painter.setPen(QPen(QColor(210, 210, 210), 1, Qt::DashLine));
    for (double x : {page.marginLeft, page.paperSize().width() - page.marginRight}) {
        const double px = Outer + x * scale;
        painter.drawLine(QPointF(px, paper.top()), QPointF(px, paper.bottom()));
    }
    // Each band is painted before its own objects, so the grid dots lie under them.
    for (int b = 0; b < int(m_editor.report().bands.size()); ++b) {
        drawBand(painter, b);
        drawObjects(painter, b);
    }
}

void DesignCanvas::drawBand(QPainter& painter, int band) const {
    const Band& b = m_editor.band(band);
    const QRectF strip = bandPixels(band);
    const QRectF head(strip.left(), strip.top() - Caption, strip.width(), Caption - 1);
    painter.fillRect(head, CaptionColor);
    QFont font = this->font();
    font.setPointSizeF(7.5);
    painter.setFont(font);
    painter.setPen(CaptionText);
    const QRectF text = head.adjusted(4, 0, -4, 0);
    const QString height = millimetres(bandHeight(band));
    // The height's room is set aside first; the caption is shortened to what is left, so the two
    // never overlap.
    const int heightWidth = QFontMetrics(font).horizontalAdvance(height) + 8;
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, height);
    painter.drawText(
        text.adjusted(0, 0, -heightWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(caption(b), Qt::ElideRight, int(text.width()) - heightWidth));

    // The grid the objects snap to; every fifth step when single steps would crowd.
    if (m_editor.snap()) {
        const double scale = pixelsPerMm();
        double step = m_editor.grid();
        // A 1 mm grid at zoom 1 would put dots 3 pixels apart, so they are drawn every 5 mm, 15
        // pixels apart. Snapping still uses the single step.
        if (step * scale < 6) step *= 5;
        painter.setPen(QPen(QColor(200, 200, 200), 1));
        // Repeated addition can land a hair above the band's size; the small tolerance keeps the
        // last row and column of dots.
        for (double y = 0; y <= bandHeight(band) + 1e-9; y += step) {
            for (double x = 0; x <= bandWidth(band) + 1e-9; x += step)
                painter.drawPoint(toPixels(band, {x, y}));
        }
    }
    painter.setPen(QPen(OutlineColor, 1, Qt::DotLine));
    painter.drawLine(strip.topLeft(), strip.bottomLeft());
    painter.drawLine(strip.topRight(), strip.bottomRight());
    painter.setPen(QPen(EdgeColor, 1));
    painter.drawLine(strip.bottomLeft(), strip.bottomRight());

    // The other cells of a label sheet repeat this one.
    const PageSetup& page = m_editor.report().page;
    if (b.kind == Band::Kind::MasterData && page.columns > 1) {
        painter.setPen(QPen(OutlineColor, 1, Qt::DashLine));
        for (int column = 1; column < page.columns; ++column) {
            // Column n lies n cell widths plus n gaps to the right of the first.
            const QRectF cell =
                strip.translated(column * (bandWidth(band) + page.columnGap) * pixelsPerMm(), 0);
            painter.drawRect(cell);
            painter.drawText(cell, Qt::AlignCenter,
                             QStringLiteral("Colonna %1 (ripete la prima)").arg(column + 1));
        }
    }
}

void DesignCanvas::drawObjects(QPainter& painter, int band) const {
    const auto& objects = m_editor.band(band).objects;
    PreparedPage paper;
    for (int o = 0; o < int(objects.size()); ++o)
        paper.items.push_back(drawnItem(objects[size_t(o)], previewGeometry({band, o})));
    painter.save();
    // The items are measured from the band's corner, so the painter's origin is moved there;
    // restore brings it back for the outlines, which use widget coordinates.
    painter.translate(toPixels(band, {0, 0}));
    drawPage(painter, paper, pixelsPerMm());
    painter.restore();

    // An outline for every object, so that one without frame or text can still be found.
    for (int o = 0; o < int(objects.size()); ++o) {
        const ObjectRef ref{band, o};
        if (m_editor.isSelected(ref)) continue;
        if (objects[size_t(o)].kind == ReportObject::Kind::Line) continue;
        painter.setPen(QPen(OutlineColor, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(pixels(band, previewGeometry(ref)));
    }
    for (ObjectRef ref : m_editor.selection()) {
        // The selection can span several bands, and each band draws only its own part.
        if (ref.band != band) continue;
        painter.setPen(QPen(SelectionColor, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(pixels(band, previewGeometry(ref)).adjusted(-1, -1, 1, 1));
        painter.fillRect(handlePixels(ref), SelectionColor);
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    guarded(m_prompter, [&] {
        const QPointF pos = event->position();
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        // Setting both points makes the drag start at zero instead of at the end of the previous
        // one.
        m_press = m_current = event->position().toPoint();
        m_dragging = false;
        // Handles come first because one on an object at the bottom of a band overlaps the band's
        // edge zone. With Shift they are passed over, so that a click there can still change the
        // selection.
        if (!shift) {
            if (handleAt(pos)) {
                m_drag = Drag::Resize;
                return;
            }
        }
        if (const int edge = bandEdgeAt(pos); edge >= 0) {
            m_drag = Drag::BandEdge;
            m_band = edge;
            return;
        }
        if (const auto ref = objectAt(pos)) {
            m_pressed = *ref;
            // Shift on a selected object takes it out, and no drag follows, since the rest of the
            // selection should not move with this press.
            if (shift && m_editor.isSelected(*ref)) {
                std::vector<ObjectRef> rest;
                for (ObjectRef other : m_editor.selection())
                    if (other != *ref) rest.push_back(other);
                m_editor.select(rest);
                m_drag = Drag::None;
            } else {
                if (shift) {
                    m_editor.addToSelection(*ref);
                } else if (!m_editor.isSelected(*ref)) {
                    // Pressing an object that is already selected leaves the whole selection in
                    // place, so that it can be dragged together.
                    m_editor.select({*ref});
                }
                m_drag = Drag::Move;
            }
            notify();
            return;
        }
        if (!shift && !m_editor.selection().empty()) {
            m_editor.clearSelection();
            notify();
        }
        m_drag = Drag::Rubber;
        // Remembered from the press: the selection rectangle picks only from the band it started
        // in, and one started outside the bands gets -1 and picks nothing.
        m_band = bandAt(pos);
    });
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::None) {
        updateCursor(pos);
        return;
    }
    // Small shakes of the hand during a click do not count as a drag. Once the distance has been
    // passed, coming back near the start does not cancel it.
    if (!m_dragging && (pos - m_press).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_current = pos;
    if (m_drag == Drag::Rubber) {
        m_rubber->setGeometry(QRect(m_press, pos).normalized());
        m_rubber->show();
    } else if (m_drag == Drag::BandEdge) {
        refresh();  // the bands below follow the edge
    } else {
        // Moving or resizing objects cannot change the canvas size, so a repaint is enough.
        update();
    }
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // For a click the two points stay equal, even if the mouse slipped a few pixels.
    if (m_dragging) m_current = event->position().toPoint();
    // guarded catches the editor's exceptions, so the drag state below is reset and the preview
    // disappears even when a change is refused.
    guarded(m_prompter, [&] { finishDrag(event->modifiers()); });
    m_drag = Drag::None;
    m_dragging = false;
    m_rubber->hide();
    refresh();
    updateCursor(event->position());
}

// Each drag is one change, made on release.
void DesignCanvas::finishDrag(Qt::KeyboardModifiers modifiers) {
    const QPointF d = dragMm();
    switch (m_drag) {
        case Drag::None:
            return;
        case Drag::Move:
            if (m_dragging) {
                m_dragging = false;  // the editor's geometry, not the preview, from here on
                m_editor.moveSelection(d.x(), d.y());
            } else if (!(modifiers & Qt::ShiftModifier)) {
                m_editor.select({m_pressed});  // a click within a selection picks that one
            }
            break;
        case Drag::Resize:
            // A click on a handle changes nothing, so it returns before notify.
            if (!m_dragging) return;
            m_dragging = false;
            m_editor.resizeSelection(d.x(), d.y());
            break;
        case Drag::BandEdge: {
            if (!m_dragging) return;
            // Must be read before m_dragging is cleared: afterwards bandHeight returns the stored
            // height and the drag would be lost.
            const double height = bandHeight(m_band);
            m_dragging = false;
            // An edge brought back to where it was makes no change in the editor.
            if (height != m_editor.band(m_band).height) m_editor.setBandHeight(m_band, height);
            break;
        }
        case Drag::Rubber: {
            if (!m_dragging || m_band < 0) return;
            const QRectF area = QRectF(QRect(m_press, m_current).normalized());
            std::vector<ObjectRef> touched;
            // With Shift the rectangle adds to the selection; without it the press has already
            // cleared the old one.
            if (modifiers & Qt::ShiftModifier) touched = m_editor.selection();
            const auto& objects = m_editor.band(m_band).objects;
            for (int o = 0; o < int(objects.size()); ++o) {
                const ObjectRef ref{m_band, o};
                // Touching an object is enough, it need not be enclosed. The search keeps one that
                // was already selected from being listed twice.
                if (pixels(m_band, objects[size_t(o)].geometry).intersects(area) &&
                    std::find(touched.begin(), touched.end(), ref) == touched.end())
                    touched.push_back(ref);
            }
            m_editor.select(touched);
            break;
        }
    }
    notify();
}

void DesignCanvas::updateCursor(QPointF pos) {
    // Tested in the same order as a press, so the cursor matches what an unshifted press would
    // grab. An unselected object gets the normal cursor, although pressing it selects it and can
    // start a move.
    if (handleAt(pos)) {
        setCursor(Qt::SizeFDiagCursor);
    } else if (bandEdgeAt(pos) >= 0) {
        setCursor(Qt::SizeVerCursor);
    } else if (const auto ref = objectAt(pos); ref && m_editor.isSelected(*ref)) {
        setCursor(Qt::SizeAllCursor);
    } else {
        unsetCursor();
    }
}

void DesignCanvas::keyPressEvent(QKeyEvent* event) {
    // The hook is optional and goes first; a key it does not use gets Qt's default handling, which
    // passes it on to the parent widget.
    if (keyPressed && keyPressed(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesignCanvas::notify() {
    // Only repaints; after a drag, mouseReleaseEvent also calls refresh, which adapts the size to
    // a changed band height.
    update();
    if (changed) changed();
}

}  // namespace report
