#pragma once

#include <QByteArray>
#include <QList>

#include "Random.h"

// The mutations of the fuzz driver. Byte mutations work on any file; the structure-aware ones
// open the container first, since a byte changed inside a zip mostly dies at its checksum and
// one changed inside an .xls mostly dies at the container: they change what the reader sees
// behind the container and wrap it again.
namespace fuzz {

// A few random byte-level changes stacked (flips, interesting integers, runs inserted, deleted
// or duplicated, a splice with another input of the pool). The result is at most maxSize bytes.
QByteArray mutateBytes(Random& random, QByteArray data, const QList<QByteArray>& pool,
                       qsizetype maxSize);

// Changes to an XML text: attribute values swapped for hostile numbers and addresses, a DTD
// with an entity, elements duplicated or dropped, snippets of the format inserted.
enum class XmlDialect { Xlsx, Ods, Rep };
QByteArray mutateXml(Random& random, QByteArray xml, XmlDialect dialect, qsizetype maxSize);

// .xlsx and .ods: one member's XML changed and the archive written again, or the archive's own
// headers (sizes, methods) changed. Empty when the input is no archive the mutator can open.
QByteArray mutateZip(Random& random, const QByteArray& archive, XmlDialect dialect,
                     qsizetype maxSize);

// .xls: the records of the Workbook stream retyped, resized, duplicated, dropped or their
// fields set to interesting integers, and the stream put back into the compound document.
// Empty when the input has no Workbook stream the record layer can read.
QByteArray mutateXlsRecords(Random& random, const QByteArray& document, qsizetype maxSize);

// A compound document: its tree changed (streams added on either side of the mini stream's
// limit, dropped or resized, a storage added) and written again in either sector size, or a
// word of its header, tables or directory set to a sector number with a meaning of its own.
// Empty when the input is no document the container can read.
QByteArray mutateCompoundFile(Random& random, const QByteArray& document, qsizetype maxSize);

}  // namespace fuzz
