#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/report/ReportData.h"
#include "platform/report/Template.h"

// The designer's model: one template being edited, the selection, undo and redo, and saving
// back to its own file. It knows nothing of windows; every change goes through it so that it
// can be undone.
namespace report {

class DataScope;

// An object of the template: its band and its place in that band.
struct ObjectRef {
    int band = -1;
    int object = -1;
    bool operator==(const ObjectRef&) const = default;
    auto operator<=>(const ObjectRef&) const = default;
};

class TemplateEditor {
  public:
    // names: what the template's expressions may name (datasets with their fields and the
    // variables), as the printout registers them.
    TemplateEditor(Template report, QString file, const ReportData& names);

    const Template& report() const { return m_report; }
    const QString& file() const { return m_file; }
    const ReportObject& object(ObjectRef ref) const;
    const Band& band(int index) const { return m_report.bands[size_t(index)]; }

    // --- grid: positions and sizes snap to it when it is on (millimetres)
    void setSnap(bool on) { m_snap = on; }
    bool snap() const { return m_snap; }
    double grid() const { return m_grid; }
    double snapped(double mm) const;

    // --- selection
    const std::vector<ObjectRef>& selection() const { return m_selection; }
    void select(const std::vector<ObjectRef>& objects);
    void addToSelection(ObjectRef ref);
    void clearSelection() { m_selection.clear(); }
    bool isSelected(ObjectRef ref) const;

    // --- changes, each one step of undo. Positions are kept inside their band's width and
    // height; sizes are at least the grid.
    void moveSelection(double dx, double dy);
    void resizeSelection(double dw, double dh);
    void setGeometry(ObjectRef ref, const QRectF& geometry);
    // Any other property of one object (text, font, alignment, frame, fill, visible rule…).
    void updateObject(ObjectRef ref, const ReportObject& changed);
    // A taller band that leaves no page room for a row (bandsFault) is a TemplateError and
    // nothing changes.
    void setBandHeight(int band, double height);
    // A page the reader would refuse (pageFault), or one too low for the bands (bandsFault), is
    // a TemplateError and nothing changes. On a
    // narrower band or label cell every object is brought inside it.
    void setPage(const PageSetup& page);
    // A new object in band, selected; answers where it is.
    ObjectRef addObject(int band, ReportObject::Kind kind);
    void deleteSelection();

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < int(m_history.size()) - 1; }
    void undo();
    void redo();

    // --- expressions: the Italian fault of a text with [expressions] or of a bare expression
    // (a picture's bytes, a visible rule), empty when it is sound. Sound is more than names that
    // exist: the expression is evaluated on the sample row of names (each dataset's first row;
    // a printout's designer gives one of typical values), so that a division by zero or a date
    // made of a text is refused here rather than at every print.
    QString textFault(const QString& text) const;
    QString expressionFault(const QString& expression) const;
    // Every name an expression may use, e.g. frdsPiazzole."AR_COGNOME", Versione, Page#.
    QStringList knownNames() const;
    // The first fault of the template, naming its object: an expression (names, then its value
    // on the sample row), or bands that no page can hold (bandsFault); empty when none.
    QString templateFault() const;

    // --- file
    bool isModified() const { return m_done != m_saved; }
    // The file holds something else than what was read or last saved here: another program,
    // or the designer on another PC sharing the folder, wrote it meanwhile.
    bool fileChangedElsewhere() const;
    // Writes the template to its file at once (beside it first, then in its place). A fault
    // of the template or of the file is a TemplateError with an Italian text, and the old file
    // stays as it was.
    void save();
    // Puts the template of original in place of the edited one (one step of undo; the file is
    // written only by save()).
    void replaceWith(const Template& original);

  private:
    DataScope sampleScope() const;
    QString sampleFault() const;
    void commit(Template changed);
    ReportObject& mutableObject(Template& t, ObjectRef ref) const;
    QRectF kept(const Template& t, ObjectRef ref, QRectF geometry) const;

    Template m_report;
    QString m_file;
    QByteArray m_fileStamp;  // what the file held when read or saved here
    const ReportData& m_names;
    std::vector<Template> m_history;  // every state; m_done indexes the current one
    int m_done = 0;
    int m_saved = 0;
    std::vector<ObjectRef> m_selection;
    bool m_snap = true;
    double m_grid = 1.0;
};

}  // namespace report
