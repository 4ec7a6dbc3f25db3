#pragma once

#include <QString>
#include <QVariant>

class QHeaderView;
class QWidget;

namespace ui {

// Where a window was and how its grids were laid out, kept in an ini file (QSettings' ini format)
// under a group of the window's own, so that two windows can share one file. A missing, unreadable
// or damaged file, or a value that makes no sense, leaves the window as it is; saving rewrites the
// entries. Nothing here throws: a window must open and close whatever the file holds.
class Placement {
  public:
    Placement(QString iniPath, QString group);

    // The placement file of a form: <programDir>/WinSetup/<form>.ini.
    static QString fileFor(const QString& programDir, const QString& form);

    // Position, size and window state (normal or maximized). A top-level window is kept on a
    // screen; a child window (in a multiple-document area) is placed as saved.
    void restore(QWidget* window) const;
    void save(QWidget* window) const;

    // Column widths and order of a grid's header, under a name of the grid's own in the group.
    // A saved layout with another number of columns is ignored.
    void restoreColumns(QHeaderView* header, const QString& grid) const;
    void saveColumns(const QHeaderView* header, const QString& grid) const;

    // Any other setting the window keeps with its placement (a filter's check box).
    QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    void setValue(const QString& key, const QVariant& value) const;

  private:
    QString m_path;
    QString m_group;
};

}  // namespace ui
