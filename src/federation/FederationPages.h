#pragma once

#include <QString>

class QWidget;
class TData;
namespace db {
class Transaction;
}
namespace ui {
class Prompter;
}
namespace competition {
class RandomSource;
}

namespace federation {

// What the competition window's pages run for the federation's spreadsheets. The pages belong to
// the features below this one and only offer the buttons; the window that gathers them connects
// the buttons to these.

// "Importa arcieri": the options (kept in importIni), the sign-up sheet, then the import with its
// progress window over owner. True when entrants may have been added.
bool ImportEntrantsFromSheet(TData& data, db::Transaction& tr, ui::Prompter& prompter,
                             competition::RandomSource& random, qint64 competition,
                             const QString& importIni, QWidget* owner);

// "Esporta classifica": the ranking into a copy of the federation's workbook templateFile, then
// the copy opened in the spreadsheet program (or its place named when none opens it).
void ExportRankingToWorkbook(TData& data, ui::Prompter& prompter, qint64 competition,
                             const QString& templateFile, QWidget* owner);

}  // namespace federation
