#pragma once

#include <QDialog>
#include <memory>

#include "platform/report/ReportData.h"
#include "platform/report/Template.h"
#include "platform/report/TemplateEditor.h"
#include "platform/ui/Prompter.h"

class QKeyEvent;
class QLabel;
class QLayout;

namespace report {

class DesignCanvas;
class PropertyPanel;

// The template designer: one template drawn at scale with its bands and objects, edited with
// the mouse, the keyboard and a property panel, saved back to its own file. What it cannot do is
// deliberate: no new template, no other file, no preview, no change to where the data comes
// from.
class DesignerWindow : public QDialog {
    Q_OBJECT

  public:
    // file: the template edited and saved; original: the shipped template that "Ripristina
    // modello originale" puts back (empty: no such action); names: what its expressions may
    // name. A template that cannot be read is a TemplateError before any window opens.
    DesignerWindow(const QString& file, const QString& original, const ReportData& names,
                   ui::Prompter& prompter, QWidget* parent = nullptr);
    ~DesignerWindow() override;

    TemplateEditor& editor() { return *m_editor; }
    DesignCanvas* canvas() const { return m_canvas; }
    PropertyPanel* panel() const { return m_panel; }

    // The toolbar's actions, callable from tests.
    bool saveTemplate();  // false when it could not be written (the user was told)
    void restoreOriginal();
    void editPage();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void changed();  // after any change: canvas, panel, actions and title follow
    void fitScreen();
    void buildToolBar(QLayout* layout);
    void addObject(ReportObject::Kind kind);
    // The keys of the designer; true when the key was one of them.
    bool commandKey(QKeyEvent* event);
    bool selectionKey(QKeyEvent* event);

    std::unique_ptr<TemplateEditor> m_editor;
    QString m_original;
    ui::Prompter& m_prompter;
    DesignCanvas* m_canvas = nullptr;
    PropertyPanel* m_panel = nullptr;
    QLabel* m_margins = nullptr;  // texts too near the sheet's edge for common printers
    QLabel* m_status = nullptr;
    struct Actions;
    std::unique_ptr<Actions> m_actions;
};

}  // namespace report
