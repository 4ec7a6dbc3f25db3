#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "platform/sheet/Workbook.h"

namespace sheet {

// An Excel 97-2003 workbook (BIFF8 in a compound document), read and written by one record
// layer of our own: saving re-emits the workbook stream with the written cells and keeps every
// other record and stream.
std::unique_ptr<Workbook> openXls(const QString& path);

// The record layer under the workbook, for whoever needs to look inside a saved file.
namespace xls {

struct Record {
    quint16 type = 0;
    QByteArray data;
};

// The records of a stream, in order; a record cut short is a SheetError.
QList<Record> parseRecords(const QByteArray& stream);
QByteArray serializeRecords(const QList<Record>& records);

// The "Workbook" stream of a compound document, and the document with that stream replaced and
// every other stream copied unchanged. A document that is not BIFF8 is a SheetError.
QByteArray workbookStream(const QByteArray& document);
QByteArray replaceWorkbookStream(const QByteArray& document, const QByteArray& stream);

// The XF (cell format) index of a cell of a worksheet (positions from 1, rows and columns as the
// user sees them), or -1 when the sheet holds no record for that cell.
int cellFormat(const QByteArray& stream, int sheetPosition, int row, int column);

}  // namespace xls

}  // namespace sheet
