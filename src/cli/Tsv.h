#pragma once

#include <QStringList>
#include <QTextStream>
#include <QVariant>

namespace cli {

// A database value as one tab-separated cell: null is empty, a date is yyyy-MM-dd, and tabs and
// line breaks inside a text become spaces, so that a note never splits a row.
QString cell(const QVariant& value);

// One line of standard output: the cells joined by tabs.
void writeRow(QTextStream& out, const QStringList& cells);

}  // namespace cli
