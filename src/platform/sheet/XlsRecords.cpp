/*
 * Turns a workbook stream into records and back, and finds its parts. readRecords cuts the bytes
 * into records, splitSubstreams groups them into BOF..EOF runs with their stream offsets, and
 * sheetEntries and substreamAt lead from a sheet's entry in the globals to its run by that offset.
 * Bytes missing from a field or a record end in Damaged, which parseRecords turns into a
 * SheetError. The records of readRecords borrow the stream's bytes, whereas those of parseRecords
 * own theirs.
 */
#include "XlsRecords.h"

#include <algorithm>
#include <cstring>

namespace sheet::xls::detail {

double f64(const QByteArray& b, qsizetype at) {
    need(b, at, 8);
    double value = 0;
    std::memcpy(&value, b.constData() + at, sizeof value);
    return value;
}

void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}
void set16(QByteArray& b, qsizetype at, quint16 v) {
    need(b, at, 2);
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void set32(QByteArray& b, qsizetype at, quint32 v) {
    set16(b, at, quint16(v & 0xFFFF));
    set16(b, at + 2, quint16(v >> 16));
}

QList<Record> readRecords(const QByteArray& stream) {
    QList<Record> out;
    qsizetype at = 0;
    while (at + 4 <= stream.size()) {
        const quint16 type = u16(stream, at), size = u16(stream, at + 2);
        // The size is checked against what is left before a view of the data is made. A tail of
        // fewer than four bytes ends the loop without an error.
        if (at + 4 + size > stream.size()) damaged("il file è troncato");
        if (size > kMaxRecordData) damaged("un record supera la dimensione ammessa");
        out.append(Record{type, QByteArray::fromRawData(stream.constData() + at + 4, size)});
        at += 4 + size;
    }
    return out;
}

// ---- Substreams -----------------------------------------------------------------------------

std::vector<Substream> splitSubstreams(const QList<Record>& records) {
    std::vector<Substream> out;
    quint32 at = 0;
    int depth = 0;
    for (const Record& r : records) {
        // A BOF opens a substream only at depth 0; a nested one just deepens. For BOF BOF EOF EOF
        // the depth goes 1, 2, 1, 0 and one substream comes out with all four records.
        if (r.type == kBof && depth++ == 0) out.push_back({at, {}});
        if (depth > 0) out.back().records.append(r);
        if (r.type == kEof && depth > 0) --depth;
        // Records outside a substream still count, because sheet entries hold absolute stream
        // positions.
        at += quint32(recordSize(r));
    }
    if (depth != 0) damaged("il file è troncato");
    if (out.empty()) damaged("non contiene alcun foglio");
    const QByteArray& bof = out.front().records.front().data;
    if (u16(bof, 0) != kBiff8) damaged("non è nel formato Excel 97-2003 (BIFF8)");
    for (const Record& r : out.front().records)
        if (r.type == kFilePass) damaged("è protetto da password");
    return out;
}

QString shortUnicodeString(const QByteArray& b, qsizetype at, int cch) {
    const bool wide = u8(b, at) & 1;
    // the whole text must be in the record before anything is made of its length
    need(b, at + 1, qsizetype(cch) * (wide ? 2 : 1));
    QString s;
    s.reserve(cch);
    for (int i = 0; i < cch; ++i)
        s.append(QChar(wide ? u16(b, at + 1 + 2 * i) : u8(b, at + 1 + i)));
    return s;
}

std::vector<SheetEntry> sheetEntries(const Substream& globals) {
    std::vector<SheetEntry> out;
    for (int i = 0; i < globals.records.size(); ++i) {
        const Record& r = globals.records[i];
        if (r.type != kBoundSheet) continue;
        out.push_back(
            {i, u32(r.data, 0), u8(r.data, 5), shortUnicodeString(r.data, 7, u8(r.data, 6))});
    }
    return out;
}

Substream* substreamAt(std::vector<Substream>& streams, quint32 offset) {
    // the substreams come in the order of their offsets: a workbook of thousands of sheet
    // entries finds each in a few steps
    const auto found =
        std::lower_bound(streams.begin() + (streams.empty() ? 0 : 1), streams.end(), offset,
                         [](const Substream& s, quint32 at) { return s.offset < at; });
    // lower_bound gives the first offset that is not smaller, so an offset inside a substream
    // lands on the next one and has to be refused here.
    if (found != streams.end() && found->offset == offset) return &*found;
    damaged("un foglio punta a una posizione che non esiste");
}

}  // namespace sheet::xls::detail

namespace sheet::xls {

using namespace detail;

QList<Record> parseRecords(const QByteArray& stream) {
    return reporting([&] {
        QList<Record> records = readRecords(stream);
        // fromRawData shares the caller's buffer; the deep copy lets the result outlive stream.
        for (Record& r : records) r.data = QByteArray(r.data.constData(), r.data.size());
        return records;
    });
}

QByteArray serializeRecords(const QList<Record>& records) {
    QByteArray out;
    for (const Record& r : records) {
        put16(out, r.type);
        put16(out, quint16(r.data.size()));
        out.append(r.data);
    }
    return out;
}

}  // namespace sheet::xls
