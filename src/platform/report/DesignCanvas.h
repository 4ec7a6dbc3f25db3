#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include "platform/report/TemplateEditor.h"
#include "platform/ui/Prompter.h"

class QRubberBand;

namespace report {

// Runs what the user asked for; a failure is told through the prompter, never thrown out of
// an event handler or a slot.
template <class Action>
void guarded(ui::Prompter& prompter, Action&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        prompter.show(QString::fromUtf8(error.what()), QStringLiteral("Errore"), ui::Icon::Error);
    }
}

// The template at scale: its bands stacked in template order, each under a caption naming
// it, with their objects drawn as on paper. The mouse selects, moves and resizes objects and
// drags a band's lower edge; every change goes through the editor, one step of undo each.
class DesignCanvas : public QWidget {
  public:
    DesignCanvas(TemplateEditor& editor, ui::Prompter& prompter, QWidget* parent = nullptr);

    double pixelsPerMm() const;
    void setZoom(double zoom);  // 1: the default 3 pixels to the millimetre
    double zoom() const { return m_zoom; }
    // Where a point of a band is drawn, in this widget's coordinates.
    QPointF toPixels(int band, QPointF mmInBand) const;
    int bandTop(int band) const;       // pixels
    double bandWidth(int band) const;  // millimetres: a label cell on a label sheet
    // The template changed: size and picture follow.
    void refresh();

    // After a change or a selection made here.
    std::function<void()> changed;
    // Keys the window acts on (moving, deleting, undoing); true when one was used.
    std::function<bool(QKeyEvent*)> keyPressed;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    enum class Drag { None, Move, Resize, BandEdge, Rubber };

    double bandTopExact(int band) const;  // pixels, kept in double until drawn
    double bandHeight(int band) const;    // millimetres, with a dragged edge's preview
    QRectF bandPixels(int band) const;
    // Never empty: a flat line gets some thickness, so that it can be hit.
    QRectF pixels(int band, const QRectF& mm) const;
    QRectF handlePixels(ObjectRef ref) const;
    QRectF previewGeometry(ObjectRef ref) const;  // millimetres, as a drag would leave it
    std::optional<ObjectRef> objectAt(QPointF pos) const;
    std::optional<ObjectRef> handleAt(QPointF pos) const;
    int bandEdgeAt(QPointF pos) const;  // -1: none
    int bandAt(QPointF pos) const;      // the band whose strip or caption holds pos; -1: none
    QSize contentSize() const;
    QPointF dragMm() const;  // the drag so far in millimetres
    void drawBand(QPainter& painter, int band) const;
    void drawObjects(QPainter& painter, int band) const;
    void finishDrag(Qt::KeyboardModifiers modifiers);
    void updateCursor(QPointF pos);
    void notify();

    TemplateEditor& m_editor;
    ui::Prompter& m_prompter;
    double m_zoom = 1;
    Drag m_drag = Drag::None;
    QPoint m_press;
    QPoint m_current;
    ObjectRef m_pressed;      // the object a press landed on
    bool m_dragging = false;  // moved past the drag distance since the press
    int m_band = -1;          // the band of a dragged edge or of a rubber band
    QRubberBand* m_rubber = nullptr;
};

}  // namespace report
