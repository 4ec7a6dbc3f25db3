#pragma once

// The BIFF8 record layer under the .xls workbook: little-endian fields, records, the substreams
// of a workbook stream and the sheets its globals list. Every field is read through a bounds
// check, so that a damaged or crafted file ends in a Damaged reason, never in a wild read.

#include <QByteArray>
#include <QList>
#include <QString>
#include <new>
#include <vector>

#include "platform/sheet/SheetError.h"
#include "platform/sheet/XlsWorkbook.h"

namespace sheet::xls::detail {

// Record types of BIFF8 the workbook reads or writes.
enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kExtSst = 0x00FF,
    kContinue = 0x003C,
    kIndex = 0x020B,
    kDbCell = 0x00D7,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kColInfo = 0x007D,
    kDefaultRowHeight = 0x0225,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kBlank = 0x0201,
    kMulBlank = 0x00BE,
    kFormula = 0x0006,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kShrFmla = 0x04BC,
    kArray = 0x0221,
    kTable = 0x0236,
    kXf = 0x00E0,
    kFormat = 0x041E,
    kDateMode = 0x0022,
};

constexpr int kMaxRecordData = 8224;
constexpr int kDefaultXf = 15;
constexpr quint16 kBiff8 = 0x0600;

// A file that is not what it claims: the reason, to be put in a message with the file's name.
struct Damaged {
    QString reason;
};

[[noreturn]] inline void damaged(const QString& reason) {
    throw Damaged{reason};
}
[[noreturn]] inline void damaged(const char* reason) {
    throw Damaged{QString::fromUtf8(reason)};
}

// ---- Little-endian fields -------------------------------------------------------------------

inline void need(const QByteArray& b, qsizetype at, qsizetype size) {
    if (at < 0 || size < 0 || size > b.size() || at > b.size() - size)
        damaged("un record è più corto del dovuto");
}
inline quint8 u8(const QByteArray& b, qsizetype at) {
    need(b, at, 1);
    return quint8(b[at]);
}
inline quint16 u16(const QByteArray& b, qsizetype at) {
    need(b, at, 2);
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}
inline quint32 u32(const QByteArray& b, qsizetype at) {
    return u16(b, at) | quint32(u16(b, at + 2)) << 16;
}
double f64(const QByteArray& b, qsizetype at);

void put16(QByteArray& b, quint16 v);
void put32(QByteArray& b, quint32 v);
void set16(QByteArray& b, qsizetype at, quint16 v);
void set32(QByteArray& b, qsizetype at, quint32 v);

inline qsizetype recordSize(const Record& r) {
    return 4 + r.data.size();
}

// The records point into stream, which must outlive them; a record that is changed makes its
// own copy first. A sheet of thousands of cells thus costs no allocation per record.
QList<Record> readRecords(const QByteArray& stream);

// ---- Substreams -----------------------------------------------------------------------------

// One BOF..EOF run of records (charts embedded in a worksheet stay inside it) and where it began.
struct Substream {
    quint32 offset = 0;
    QList<Record> records;
};

// The substreams of a BIFF8 workbook, the globals first; an older BIFF or an encrypted workbook
// is Damaged.
std::vector<Substream> splitSubstreams(const QList<Record>& records);

// A BOUNDSHEET8 record: where a sheet's substream starts, its kind and name.
struct SheetEntry {
    int record = 0;  // index in the globals
    quint32 offset = 0;
    quint8 kind = 0;  // 0 = worksheet
    QString name;
};

// A ShortXLUnicodeString's characters: cch of them after a byte that tells their width.
QString shortUnicodeString(const QByteArray& b, qsizetype at, int cch);
std::vector<SheetEntry> sheetEntries(const Substream& globals);
// The sheet's substream that starts at offset (never the globals).
Substream* substreamAt(std::vector<Substream>& streams, quint32 offset);

// Runs f, turning a Damaged into a SheetError about a stream (no file to name).
template <class F>
auto reporting(F f) {
    try {
        return f();
    } catch (const Damaged& d) {
        throw SheetError(
            QString::fromUtf8("Il flusso non è un foglio di calcolo leggibile: %1").arg(d.reason));
    } catch (const std::bad_alloc&) {
        throw SheetError(
            QString::fromUtf8("Il flusso non è un foglio di calcolo leggibile: il suo "
                              "contenuto non sta nella memoria disponibile"));
    }
}

}  // namespace sheet::xls::detail
