#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "platform/report/TemplateEditor.h"
#include "platform/ui/Prompter.h"

class QCheckBox;
class QComboBox;
class QCompleter;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWheelEvent;

namespace report {

// The properties of the one selected object. Each editor commits on its own, one step of undo
// per change. A text or rule with a fault is shown with it as it is typed and is never put in
// the template, so that a saved template cannot fail at print time.
class PropertyPanel : public QWidget {
  public:
    PropertyPanel(TemplateEditor& editor, ui::Prompter& prompter, QWidget* parent = nullptr);

    // The selection or the template changed: the editors show the object anew.
    void showSelection();
    // Puts in the template what is typed and sound but not yet committed (before a save).
    void commitPending();

    // After a change made here.
    std::function<void()> changed;

    QLabel* title = nullptr;
    QDoubleSpinBox *x = nullptr, *y = nullptr, *width = nullptr, *height = nullptr;
    QLabel* textLabel = nullptr;  // "Testo" or, for a picture, "Espressione"
    QPlainTextEdit* text = nullptr;
    QLabel* textFault = nullptr;
    QListWidget* names = nullptr;  // a double click inserts the name where the user typed last
    QFontComboBox* family = nullptr;
    QDoubleSpinBox* size = nullptr;
    QCheckBox *bold = nullptr, *italic = nullptr, *underline = nullptr;
    QComboBox *align = nullptr, *valign = nullptr;
    QCheckBox* wrap = nullptr;
    QComboBox* fit = nullptr;  // what a text too long for its box does
    QDoubleSpinBox* minSize = nullptr;
    QCheckBox *frameLeft = nullptr, *frameTop = nullptr, *frameRight = nullptr,
              *frameBottom = nullptr;
    QPushButton* fill = nullptr;
    QPushButton* noFill = nullptr;
    QPushButton* color = nullptr;
    QDoubleSpinBox* lineWidth = nullptr;
    QLineEdit* visible = nullptr;
    QLabel* visibleFault = nullptr;
    QCompleter* completer = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool hasObject() const { return m_ref.band >= 0; }
    const ReportObject& current() const { return m_editor.object(m_ref); }
    void build();
    std::vector<QObject*> editors() const;  // the ones whose signals commit
    void load();
    void clear();
    // Applies one property change to the shown object as a single change of the template.
    void change(const std::function<void(ReportObject&)>& apply);
    void commitGeometry();
    void commitText();
    void commitVisible();
    void checkText();
    void checkVisible();
    void chooseColor(bool forFill);
    void insertName(const QString& name);
    void scrollPanel(QWheelEvent* event);

    TemplateEditor& m_editor;
    ui::Prompter& m_prompter;
    ObjectRef m_ref;                 // band -1: none shown
    QWidget* m_lastField = nullptr;  // the text or the rule, whichever the user typed in last
    // Typed by the user since the object was shown: only that is ever committed.
    bool m_textEdited = false;
    bool m_visibleEdited = false;
    QWidget* m_body = nullptr;
    QGroupBox *m_textGroup = nullptr, *m_fontGroup = nullptr, *m_alignGroup = nullptr,
              *m_frameGroup = nullptr, *m_lineGroup = nullptr;
};

}  // namespace report
