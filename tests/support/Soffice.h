#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The first sheet of a workbook as LibreOffice reads it: converted to CSV by `soffice --headless`
// (a profile of its own, UTF-8, comma separated) and split into rows of cells. Empty when soffice
// is not installed (available() says so) or the conversion failed (error says why).
bool sofficeAvailable();
// The option that gives soffice a profile of its own in folder. The folder goes as an encoded
// URL: a temporary folder named after the program ("Trivola by QVN-…") holds blanks, with which
// a plain file:// URL leaves soffice hanging.
QString sofficeProfileOption(const QString& folder);
QVector<QStringList> sofficeCsv(const QString& workbook, QString* error = nullptr);
