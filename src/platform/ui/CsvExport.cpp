/*
 * Turns the content of a grid into a CSV file when the user triggers the action. exportGrid asks
 * for a path, has it checked against the protected outputs, then takes the cells through gridText
 * and passes them to the csv functions, which build and write the bytes. An empty string from
 * exportGrid stands for any outcome without a file, whether cancelled, refused or failed.
 */
#include "CsvExport.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>

#include "platform/ui/BusyCursor.h"
#include "platform/ui/QtPrompter.h"

namespace ui {

namespace {

// A cell's text as the grid draws it. Texts are taken whole (the delegate would turn their line
// breaks into symbols); numbers and dates in the grid's own display form.
QString cellText(const QTableView& grid, const QModelIndex& index) {
    const QVariant value = index.data(Qt::DisplayRole);
    // An empty text still fills its place in the row, so the cells after it stay under their
    // captions.
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::QString) return value.toString();
    // displayText follows the grid's locale: 1.5 comes out as 1,5 in an Italian one. A delegate of
    // another kind leaves the value to plain toString.
    if (const auto* delegate =
            qobject_cast<const QStyledItemDelegate*>(grid.itemDelegateForIndex(index)))
        return delegate->displayText(value, grid.locale());
    return value.toString();
}

}  // namespace

GridText gridText(const QTableView& grid) {
    GridText result;
    const QAbstractItemModel* model = grid.model();
    if (!model) return result;
    const QHeaderView* header = grid.horizontalHeader();
    QVector<int> columns;
    // Goes by screen position and keeps the model's column number. With columns 0, 1, 2 dragged
    // into the order 2, 0, 1 and 0 hidden, columns becomes 2, 1. The caption is added in the same
    // step, so header and cells stay aligned.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical)) continue;
        columns << logical;
        result.header << model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        if (grid.isRowHidden(row)) continue;
        QStringList cells;
        cells.reserve(columns.size());
        for (const int column : columns) cells << cellText(grid, model->index(row, column));
        result.rows << cells;
    }
    return result;
}

// The grid is the parent and so owns the action. A prompter passed in is not owned and must stay
// alive while the action may use it.
CsvExportAction::CsvExportAction(QTableView* grid, const QString& listName, ProtectedPaths outputs,
                                 Prompter* prompter)
    : QAction(caption(), grid),
      m_grid(grid),
      m_listName(listName),
      m_outputs(std::move(outputs)),
      m_ownPrompter(prompter ? nullptr : std::make_unique<QtPrompter>(grid)),
      m_prompter(prompter ? prompter : m_ownPrompter.get()) {
    setToolTip(
        QStringLiteral("Salva l'elenco com'è mostrato in un file CSV per i fogli di calcolo"));
    connect(this, &QAction::triggered, this, [this] { exportGrid(); });
}

CsvExportAction::~CsvExportAction() = default;

QString CsvExportAction::suggestedFile() const {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = m_listName + QStringLiteral(".csv");
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

QString CsvExportAction::exportGrid() {
    if (!m_grid) return {};
    QString file =
        m_prompter->saveFile(QStringLiteral("Esporta CSV"),
                             QStringLiteral("File CSV (*.csv);;Tutti i file (*)"), suggestedFile());
    if (file.isEmpty()) return {};
    // Checked before the grid is read or the file opened, so a refused path is left as it was.
    if (const QString refusal = outputRefusal(file, m_outputs); !refusal.isEmpty()) {
        m_prompter->show(refusal, QStringLiteral("Errore"), Icon::Error);
        return {};
    }
    QString failure;
    {
        // The inner block ends the wait cursor before a failure is shown; failure is declared
        // outside it to outlast it.
        const BusyCursor busy;
        const GridText text = gridText(*m_grid);
        failure = csv::write(file, csv::document(text.header, text.rows));
    }
    if (!failure.isEmpty()) {
        m_prompter->show(failure, QStringLiteral("Errore"), Icon::Error);
        return {};
    }
    return file;
}

CsvExportAction* addCsvExport(QTableView* grid, const QString& listName,
                              const ProtectedPaths& outputs, Prompter* prompter) {
    auto* action = new CsvExportAction(grid, listName, outputs, prompter);
    // With this policy Qt builds the context menu from the grid's own actions, so others added to
    // the grid appear beside this one.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addAction(action);
    return action;
}

}  // namespace ui
