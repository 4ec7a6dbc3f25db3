#pragma once

#include <QStringList>
#include <QTextStream>
#include <QVariant>

#include "Command.h"

namespace cli {

// A database value as one cell: null is empty, a date is yyyy-MM-dd, anything else its text.
QString cell(const QVariant& value);

// One line of standard output: the cells joined by tabs. Tabs and line breaks inside a cell
// become spaces, so that a note never splits a row.
void writeRow(QTextStream& out, const QStringList& cells);

// --csv, which the commands that print a list take.
Option csvOption();
// One line of a command's list: tab-separated, or with --csv as the program's CSV files are
// written (";" between fields, quotes where a field needs them, CR LF at the end, line breaks
// kept inside their quotes). The CSV list starts with UTF-8's byte-order mark, which spreadsheet
// programs need to read accents right, unless standard output is a terminal, where it would
// only show as a stray sign.
void writeListRow(Context& c, const QStringList& cells);

}  // namespace cli
