#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The first sheet of a workbook as LibreOffice reads it: converted to CSV by `soffice --headless`
// (a profile of its own, UTF-8, comma separated) and split into rows of cells. Empty when soffice
// is not installed (available() says so) or the conversion failed (error says why).
bool sofficeAvailable();
QVector<QStringList> sofficeCsv(const QString& workbook, QString* error = nullptr);
