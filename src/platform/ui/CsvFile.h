#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The CSV files themselves, without a grid: the command line writes the same files as the
// windows and links no widget.
namespace ui {

// Lists as a spreadsheet program opens them in an Italian setting: fields separated by ";",
// lines ended by CR LF, UTF-8 text behind a byte-order mark so that accents are read right.
namespace csv {

// One field as written: in double quotes (its own quotes doubled) when it holds a ";", a quote,
// a line break or blanks at either end, which a reader would otherwise split or trim; text that
// a spreadsheet program would run as a formula (=, +, -, @, a tab or carriage return in front)
// with an apostrophe in front, numbers such as -1 as they are.
QString field(const QString& text);
// One line: the fields joined by ";" and ended by CR LF.
QString line(const QStringList& fields);
// A whole list, header first; bom: the byte-order mark in front.
QByteArray document(const QStringList& header, const QVector<QStringList>& rows, bool bom = true);

// Writes content to path through a temporary file that replaces path only when everything was
// written; answers the Italian message of what went wrong, empty when the file was written.
// Nothing already at path is touched when it fails.
QString write(const QString& path, const QByteArray& content);

}  // namespace csv

}  // namespace ui
