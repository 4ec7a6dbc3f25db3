#pragma once

// The compound document (OLE2) around a .xls workbook: the workbook stream out of it, and a copy
// of it with that stream replaced.

#include <QByteArray>

namespace sheet::xls::detail {

// The "Workbook" stream; a document without one (or with an Excel 5.0 "Book") is Damaged.
QByteArray documentStream(const QByteArray& document);
// The document with the "Workbook" stream replaced and every other stream and storage copied.
QByteArray documentWith(const QByteArray& document, const QByteArray& stream);

}  // namespace sheet::xls::detail
