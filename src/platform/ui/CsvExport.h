#pragma once

#include <QAction>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

#include "platform/ui/CsvFile.h"
#include "platform/ui/OutputPaths.h"
#include "platform/ui/Prompter.h"

class QTableView;

namespace ui {

// What a grid shows, as the user sees it: the captions and cells of its visible columns in the
// order they stand on screen (a column the user hid or moved follows), the rows it does not hide,
// each cell's text as it is drawn (numbers and dates in the display's own form).
struct GridText {
    QStringList header;
    QVector<QStringList> rows;
};
GridText gridText(const QTableView& grid);

// "Esporta CSV…" on a grid's context menu: the file is asked with a save dialog, in the user's
// documents folder under the list's name, and written with what the grid shows at that moment.
// A file that may not be written (the database, the program's folder) or cannot be written is
// refused with a message; nothing is written then.
class CsvExportAction : public QAction {
    Q_OBJECT

  public:
    // prompter: the window's; without one the action asks through message boxes of its own.
    CsvExportAction(QTableView* grid, const QString& listName, ProtectedPaths outputs,
                    Prompter* prompter);
    ~CsvExportAction() override;

    static QString caption() { return QString::fromUtf8("Esporta CSV…"); }
    // The file the dialog proposes: the list's name in the user's documents folder.
    QString suggestedFile() const;
    // Asks the file and writes it; the file written, empty when the user gave up or it failed.
    QString exportGrid();

    // Whom the action asks from now on (a test hands its scripted prompter here).
    void setPrompter(Prompter* prompter) { m_prompter = prompter; }

  private:
    QPointer<QTableView> m_grid;
    QString m_listName;
    ProtectedPaths m_outputs;
    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter* m_prompter;
};

// Gives a grid its "Esporta CSV…"; listName names the proposed file ("Arcieri" -> Arcieri.csv).
CsvExportAction* addCsvExport(QTableView* grid, const QString& listName,
                              const ProtectedPaths& outputs, Prompter* prompter = nullptr);

}  // namespace ui
