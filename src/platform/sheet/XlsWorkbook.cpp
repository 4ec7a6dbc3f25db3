#include "XlsWorkbook.h"

#include <freexl.h>
// GLib names a struct field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gsf/gsf.h>
#pragma pop_macro("signals")

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sheet/GridSheet.h"

namespace sheet {

namespace {

// Record types of BIFF8 this file reads or writes.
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
};

constexpr int kMaxRecordData = 8224;
constexpr int kDefaultXf = 15;
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
constexpr int kMaxTextLength = 32767;
constexpr quint16 kBiff8 = 0x0600;

// A file that is not what it claims: the reason, to be put in a message with the file's name.
struct Damaged {
    QString reason;
};

[[noreturn]] void damaged(const char* reason) {
    throw Damaged{QString::fromUtf8(reason)};
}

// ---- Little-endian fields -------------------------------------------------------------------

void need(const QByteArray& b, qsizetype at, qsizetype size) {
    if (at < 0 || at + size > b.size()) damaged("un record è più corto del dovuto");
}
quint8 u8(const QByteArray& b, qsizetype at) {
    need(b, at, 1);
    return quint8(b[at]);
}
quint16 u16(const QByteArray& b, qsizetype at) {
    need(b, at, 2);
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}
quint32 u32(const QByteArray& b, qsizetype at) {
    return u16(b, at) | quint32(u16(b, at + 2)) << 16;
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

qsizetype recordSize(const xls::Record& r) {
    return 4 + r.data.size();
}

// The records point into stream, which must outlive them; a record that is changed makes its
// own copy first. A sheet of thousands of cells thus costs no allocation per record.
QList<xls::Record> readRecords(const QByteArray& stream) {
    QList<xls::Record> out;
    qsizetype at = 0;
    while (at + 4 <= stream.size()) {
        const quint16 type = u16(stream, at), size = u16(stream, at + 2);
        if (at + 4 + size > stream.size()) damaged("il file è troncato");
        if (size > kMaxRecordData) damaged("un record supera la dimensione ammessa");
        out.append(xls::Record{type, QByteArray::fromRawData(stream.constData() + at + 4, size)});
        at += 4 + size;
    }
    return out;
}

// ---- Substreams -----------------------------------------------------------------------------

// One BOF..EOF run of records (charts embedded in a worksheet stay inside it) and where it began.
struct Substream {
    quint32 offset = 0;
    QList<xls::Record> records;
};

std::vector<Substream> splitSubstreams(const QList<xls::Record>& records) {
    std::vector<Substream> out;
    quint32 at = 0;
    int depth = 0;
    for (const xls::Record& r : records) {
        if (r.type == kBof && depth++ == 0) out.push_back({at, {}});
        if (depth > 0) out.back().records.append(r);
        if (r.type == kEof && depth > 0) --depth;
        at += quint32(recordSize(r));
    }
    if (depth != 0) damaged("il file è troncato");
    if (out.empty()) damaged("non contiene alcun foglio");
    const QByteArray& bof = out.front().records.front().data;
    if (u16(bof, 0) != kBiff8) damaged("non è nel formato Excel 97-2003 (BIFF8)");
    for (const xls::Record& r : out.front().records)
        if (r.type == kFilePass) damaged("è protetto da password");
    return out;
}

// A BOUNDSHEET8 record: where a sheet's substream starts, its kind and name.
struct SheetEntry {
    int record = 0;  // index in the globals
    quint32 offset = 0;
    quint8 kind = 0;  // 0 = worksheet
    QString name;
};

QString shortUnicodeString(const QByteArray& b, qsizetype at, int cch) {
    const bool wide = u8(b, at) & 1;
    QString s;
    for (int i = 0; i < cch; ++i)
        s.append(QChar(wide ? u16(b, at + 1 + 2 * i) : u8(b, at + 1 + i)));
    return s;
}

std::vector<SheetEntry> sheetEntries(const Substream& globals) {
    std::vector<SheetEntry> out;
    for (int i = 0; i < globals.records.size(); ++i) {
        const xls::Record& r = globals.records[i];
        if (r.type != kBoundSheet) continue;
        out.push_back(
            {i, u32(r.data, 0), u8(r.data, 5), shortUnicodeString(r.data, 7, u8(r.data, 6))});
    }
    return out;
}

Substream* substreamAt(std::vector<Substream>& streams, quint32 offset) {
    for (Substream& s : streams)
        if (s.offset == offset && &s != &streams.front()) return &s;
    damaged("un foglio punta a una posizione che non esiste");
}

// ---- Shared string table --------------------------------------------------------------------

// One SST entry with its formatting runs and phonetic block kept as they came.
struct SstString {
    QString text;
    QByteArray runs;
    QByteArray ext;
};

// Reads across an SST record and its CONTINUE records: characters cut by a record boundary go on
// after a byte that tells their width again; every other field simply goes on.
class SegmentReader {
  public:
    explicit SegmentReader(QList<QByteArray> segments) : m_segments(std::move(segments)) {}

    bool atEnd() {
        skipExhausted();
        return m_segment >= m_segments.size();
    }
    quint8 byte() {
        skipExhausted();
        if (m_segment >= m_segments.size()) damaged("la tabella dei testi è troncata");
        return quint8(m_segments[m_segment][m_pos++]);
    }
    quint16 word() {
        const quint8 low = byte();
        return quint16(low | byte() << 8);
    }
    quint32 dword() {
        const quint16 low = word();
        return low | quint32(word()) << 16;
    }
    QByteArray bytes(quint32 n) {
        QByteArray out;
        for (quint32 i = 0; i < n; ++i) out.append(char(byte()));
        return out;
    }
    QString characters(int count, bool wide) {
        QString s;
        s.reserve(count);
        while (s.size() < count) {
            if (m_segment < m_segments.size() && m_pos >= m_segments[m_segment].size()) {
                ++m_segment;
                m_pos = 0;
                wide = byte() & 1;
                continue;
            }
            if (m_segment >= m_segments.size()) damaged("la tabella dei testi è troncata");
            if (wide && m_segments[m_segment].size() - m_pos < 2)
                damaged("un testo è spezzato a metà di un carattere");
            s.append(QChar(wide ? word() : byte()));
        }
        return s;
    }

  private:
    void skipExhausted() {
        while (m_segment < m_segments.size() && m_pos >= m_segments[m_segment].size()) {
            ++m_segment;
            m_pos = 0;
        }
    }

    QList<QByteArray> m_segments;
    qsizetype m_segment = 0;
    qsizetype m_pos = 0;
};

struct Sst {
    std::vector<SstString> strings;
    QHash<QString, quint32> plain;  // text -> index, for strings without formatting
    int firstRecord = -1;           // index of the SST record in the globals
    int recordCount = 0;            // the SST, its CONTINUEs and the EXTSST

    quint32 indexOf(const QString& text) {
        const auto found = plain.constFind(text);
        if (found != plain.constEnd()) return *found;
        strings.push_back({text, {}, {}});
        plain.insert(text, quint32(strings.size() - 1));
        return quint32(strings.size() - 1);
    }
};

Sst readSst(const Substream& globals) {
    Sst sst;
    const QList<xls::Record>& records = globals.records;
    for (int i = 0; i < records.size() && sst.firstRecord < 0; ++i)
        if (records[i].type == kSst) sst.firstRecord = i;
    if (sst.firstRecord < 0) return sst;
    QList<QByteArray> segments{records[sst.firstRecord].data.mid(8)};
    int end = sst.firstRecord + 1;
    for (; end < records.size() && records[end].type == kContinue; ++end)
        segments.append(records[end].data);
    if (end < records.size() && records[end].type == kExtSst) ++end;
    sst.recordCount = end - sst.firstRecord;
    const quint32 unique = u32(records[sst.firstRecord].data, 4);
    SegmentReader in(segments);
    for (quint32 i = 0; i < unique && !in.atEnd(); ++i) {
        const quint16 cch = in.word();
        const quint8 flags = in.byte();
        const quint16 runs = (flags & 0x08) ? in.word() : 0;
        const quint32 ext = (flags & 0x04) ? in.dword() : 0;
        SstString s;
        s.text = in.characters(cch, flags & 0x01);
        s.runs = in.bytes(4u * runs);
        s.ext = in.bytes(ext);
        if (s.runs.isEmpty() && s.ext.isEmpty() && !sst.plain.contains(s.text))
            sst.plain.insert(s.text, quint32(sst.strings.size()));
        sst.strings.push_back(std::move(s));
    }
    return sst;
}

// Writes the SST as records of at most kMaxRecordData bytes, and the EXTSST that points into it.
class SstWriter {
  public:
    SstWriter(quint32 total, quint32 unique) : m_unique(unique) {
        m_records.append(xls::Record{kSst, {}});
        put32(m_records.back().data, total);
        put32(m_records.back().data, unique);
        m_perBucket = std::max<quint32>(8, (unique + 127) / 128);
    }

    void add(const SstString& s, quint32 index) {
        const bool wide =
            std::any_of(s.text.begin(), s.text.end(), [](QChar c) { return c.unicode() > 0xFF; });
        const int charSize = wide ? 2 : 1;
        const int header = 3 + (s.runs.isEmpty() ? 0 : 2) + (s.ext.isEmpty() ? 0 : 4);
        if (room() < header + (s.text.isEmpty() ? 0 : charSize)) startContinue();
        if (index % m_perBucket == 0)
            m_buckets.push_back({int(m_records.size() - 1), int(current().size())});
        put16(current(), quint16(s.text.size()));
        current().append(
            char((wide ? 0x01 : 0) | (s.ext.isEmpty() ? 0 : 0x04) | (s.runs.isEmpty() ? 0 : 0x08)));
        if (!s.runs.isEmpty()) put16(current(), quint16(s.runs.size() / 4));
        if (!s.ext.isEmpty()) put32(current(), quint32(s.ext.size()));
        addCharacters(s.text, wide);
        for (qsizetype at = 0; at < s.runs.size(); at += 4) {
            if (room() < 4) startContinue();
            current().append(s.runs.mid(at, 4));
        }
        for (qsizetype at = 0; at < s.ext.size();) {
            if (room() == 0) startContinue();
            const qsizetype n = std::min<qsizetype>(room(), s.ext.size() - at);
            current().append(s.ext.mid(at, n));
            at += n;
        }
    }

    // The records, with the EXTSST last; position is where the SST record starts in the stream.
    QList<xls::Record> finish(quint32 position) const {
        std::vector<quint32> starts;
        for (const xls::Record& r : m_records) {
            starts.push_back(position);
            position += quint32(recordSize(r));
        }
        xls::Record ext{kExtSst, {}};
        put16(ext.data, quint16(m_perBucket));
        for (const auto& [record, offset] : m_buckets) {
            put32(ext.data, starts[record] + 4 + quint32(offset));
            put16(ext.data, quint16(4 + offset));
            put16(ext.data, 0);
        }
        QList<xls::Record> out = m_records;
        out.append(ext);
        return out;
    }

  private:
    QByteArray& current() { return m_records.back().data; }
    int room() const { return kMaxRecordData - int(m_records.back().data.size()); }
    void startContinue() { m_records.append(xls::Record{kContinue, {}}); }

    void addCharacters(const QString& text, bool wide) {
        const int charSize = wide ? 2 : 1;
        for (qsizetype i = 0; i < text.size();) {
            if (room() < charSize) {
                startContinue();
                current().append(char(wide ? 0x01 : 0x00));
            }
            const qsizetype n = std::min<qsizetype>(room() / charSize, text.size() - i);
            for (qsizetype k = i; k < i + n; ++k) {
                if (wide)
                    put16(current(), text[k].unicode());
                else
                    current().append(char(text[k].unicode()));
            }
            i += n;
        }
    }

    QList<xls::Record> m_records;
    quint32 m_unique;
    quint32 m_perBucket = 8;
    std::vector<std::pair<int, int>> m_buckets;  // record index, offset of the string in its data
};

// ---- Cell table -----------------------------------------------------------------------------

bool isCellRecord(quint16 type) {
    switch (type) {
        case kLabelSst:
        case kLabel:
        case kRString:
        case kNumber:
        case kRk:
        case kMulRk:
        case kBlank:
        case kMulBlank:
        case kFormula:
        case kBoolErr:
            return true;
        default:
            return false;
    }
}

// Records that belong to the formula before them (with the CONTINUE records that may follow).
bool isFormulaTail(quint16 type) {
    return type == kString || type == kShrFmla || type == kArray || type == kTable;
}

bool isCellTableRecord(quint16 type) {
    return isCellRecord(type) || isFormulaTail(type) || type == kRow || type == kDbCell;
}

// One cell record, or a MULRK/MULBLANK run, with the records that follow a formula.
struct CellItem {
    int first = 0;  // zero-based columns
    int last = 0;
    QList<xls::Record> records;

    quint16 type() const { return records.front().type; }
    const QByteArray& data() const { return records.front().data; }
    int xf(int column) const {
        if (type() == kMulRk) return u16(data(), 4 + 6 * (column - first));
        if (type() == kMulBlank) return u16(data(), 4 + 2 * (column - first));
        return u16(data(), 4);
    }
};

// A row's records as read; they become cell items only in a row that is written, so that a large
// sheet with a few written cells costs little.
struct RowCells {
    QByteArray rowRecord;         // empty when the sheet has no ROW record for it
    QList<xls::Record> read;      // its cell records (with formula tails) in file order
    std::vector<CellItem> items;  // by column, once parsed
    bool parsed = false;

    CellItem* itemAt(int column) {
        for (CellItem& item : items)
            if (item.first <= column && column <= item.last) return &item;
        return nullptr;
    }
};

CellItem parseCellItem(const xls::Record& r) {
    static const QHash<quint16, int> minimum{
        {kLabelSst, 10}, {kLabel, 9}, {kRString, 9},  {kNumber, 14},  {kRk, 10},
        {kMulRk, 12},    {kBlank, 6}, {kMulBlank, 8}, {kFormula, 20}, {kBoolErr, 8}};
    need(r.data, 0, minimum.value(r.type));
    CellItem item{u16(r.data, 2), u16(r.data, 2), {r}};
    const int width = r.type == kMulRk ? 6 : 2;
    if (r.type == kMulRk || r.type == kMulBlank) {
        item.last = u16(r.data, r.data.size() - 2);
        if ((r.data.size() - 6) % width != 0 ||
            item.last - item.first + 1 != (r.data.size() - 6) / width)
            damaged("una sequenza di celle è incoerente");
    }
    return item;
}

// The cells of a worksheet substream: the records between the first and last ROW or cell record
// become rows of cells; whatever else sat among them is kept to go after them.
struct CellTable {
    std::map<int, RowCells> rows;
    QList<xls::Record> others;
    int begin = 0;  // [begin, end) in the substream's records
    int end = 0;
};

int afterDimensions(const QList<xls::Record>& records) {
    for (int i = 0; i < records.size(); ++i)
        if (records[i].type == kDimensions) return i + 1;
    damaged("un foglio non ha il record DIMENSIONS");
}

CellTable readCellTable(const QList<xls::Record>& records) {
    CellTable table;
    table.begin = -1;
    int depth = 0;
    for (int i = 0; i < records.size(); ++i) {
        depth += records[i].type == kBof ? 1 : records[i].type == kEof ? -1 : 0;
        if (depth == 1 && isCellTableRecord(records[i].type)) {
            if (table.begin < 0) table.begin = i;
            table.end = i + 1;
        }
    }
    if (table.begin < 0) table.begin = table.end = afterDimensions(records);
    while (table.end < records.size() && records[table.end].type == kContinue) ++table.end;
    RowCells* last = nullptr;
    bool inFormula = false;
    for (int i = table.begin; i < table.end; ++i) {
        const xls::Record& r = records[i];
        const bool tail = isFormulaTail(r.type) || (r.type == kContinue && inFormula);
        inFormula = r.type == kFormula || (tail && last);
        if (r.type == kRow) {
            need(r.data, 0, 16);
            table.rows[u16(r.data, 0)].rowRecord = r.data;
        } else if (isCellRecord(r.type)) {
            need(r.data, 0, 4);
            last = &table.rows[u16(r.data, 0)];
            last->read.append(r);
        } else if (tail && last) {
            last->read.append(r);
        } else if (r.type != kDbCell) {
            table.others.append(r);
        }
    }
    return table;
}

void parseRow(RowCells& cells) {
    if (cells.parsed) return;
    for (const xls::Record& r : cells.read) {
        if (isCellRecord(r.type))
            cells.items.push_back(parseCellItem(r));
        else if (!cells.items.empty())
            cells.items.back().records.append(r);
    }
    std::stable_sort(cells.items.begin(), cells.items.end(),
                     [](const CellItem& a, const CellItem& b) { return a.first < b.first; });
    cells.parsed = true;
}

xls::Record cellRecord(quint16 type, int row, int column, int xf) {
    xls::Record r{type, {}};
    put16(r.data, quint16(row));
    put16(r.data, quint16(column));
    put16(r.data, quint16(xf));
    return r;
}

// The cells [from, to] of a MULRK or MULBLANK run, as a run again or as a single cell.
CellItem subRun(const CellItem& run, int from, int to) {
    const bool rk = run.type() == kMulRk;
    const int width = rk ? 6 : 2;
    const int row = u16(run.data(), 0);
    const QByteArray cells =
        run.data().mid(4 + width * (from - run.first), width * (to - from + 1));
    const quint16 single = rk ? quint16(kRk) : quint16(kBlank);
    xls::Record r{from == to ? single : run.type(), {}};
    put16(r.data, quint16(row));
    put16(r.data, quint16(from));
    r.data.append(cells);
    if (from != to) put16(r.data, quint16(to));
    return {from, to, {r}};
}

// A formula whose shared or array definition other cells lean on cannot be replaced alone.
bool anchorsOtherCells(const CellItem& item) {
    for (const xls::Record& r : item.records) {
        if (r.type != kShrFmla && r.type != kArray && r.type != kTable) continue;
        need(r.data, 0, 6);
        if (u16(r.data, 0) != u16(r.data, 2) || u8(r.data, 4) != u8(r.data, 5)) return true;
    }
    return false;
}

struct SheetDefaults {
    std::vector<std::pair<std::pair<int, int>, int>> columns;  // (first, last) -> XF
    quint16 rowHeight = 0x00FF;

    explicit SheetDefaults(const QList<xls::Record>& records) {
        for (const xls::Record& r : records) {
            if (r.type == kColInfo && r.data.size() >= 8)
                columns.push_back({{u16(r.data, 0), u16(r.data, 2)}, u16(r.data, 6)});
            if (r.type == kDefaultRowHeight && r.data.size() >= 4) rowHeight = u16(r.data, 2);
        }
    }

    int xf(const RowCells& row, int column) const {
        const QByteArray& rec = row.rowRecord;
        if (!rec.isEmpty() && (u16(rec, 12) & 0x0080)) return u16(rec, 14) & 0x0FFF;
        for (const auto& [range, xf] : columns)
            if (range.first <= column && column <= range.second) return xf;
        return kDefaultXf;
    }
};

QString cellName(int row, int column) {
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
    return name + QString::number(row + 1);
}

xls::Record valueRecord(int row, int column, int xf, const QVariant& value, Sst& sst) {
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.isEmpty()) return cellRecord(kBlank, row, column, xf);
        if (text.size() > kMaxTextLength)
            throw SheetError(QString::fromUtf8("Il testo per la cella %1 supera i %2 caratteri "
                                               "che un file .xls può contenere")
                                 .arg(cellName(row, column))
                                 .arg(kMaxTextLength));
        xls::Record r = cellRecord(kLabelSst, row, column, xf);
        put32(r.data, sst.indexOf(text));
        return r;
    }
    const qint64 n = value.toLongLong();
    if (n >= -(1 << 29) && n < (1 << 29)) {
        xls::Record r = cellRecord(kRk, row, column, xf);
        put32(r.data, quint32(n << 2) | 0x02);
        return r;
    }
    if (std::llabs(n) > (qint64(1) << 53))
        throw SheetError(QString::fromUtf8("Il numero %1 per la cella %2 è troppo grande per un "
                                           "file .xls")
                             .arg(n)
                             .arg(cellName(row, column)));
    xls::Record r = cellRecord(kNumber, row, column, xf);
    const double d = double(n);
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    put32(r.data, quint32(bits & 0xFFFFFFFFu));
    put32(r.data, quint32(bits >> 32));
    return r;
}

void placeValue(RowCells& cells, int row, int column, const QVariant& value,
                const SheetDefaults& defaults, Sst& sst) {
    parseRow(cells);
    auto& items = cells.items;
    int xf = defaults.xf(cells, column);
    if (CellItem* old = cells.itemAt(column)) {
        if (anchorsOtherCells(*old))
            throw SheetError(QString::fromUtf8("La cella %1 contiene una formula condivisa con "
                                               "altre celle e non può essere sovrascritta")
                                 .arg(cellName(row, column)));
        xf = old->xf(column);
        const CellItem run = *old;
        items.erase(items.begin() + (old - items.data()));
        if (run.first < column) items.push_back(subRun(run, run.first, column - 1));
        if (column < run.last) items.push_back(subRun(run, column + 1, run.last));
    }
    items.push_back({column, column, {valueRecord(row, column, xf, value, sst)}});
    std::sort(items.begin(), items.end(),
              [](const CellItem& a, const CellItem& b) { return a.first < b.first; });
}

QByteArray newRowRecord(int row, quint16 height) {
    QByteArray r;
    put16(r, quint16(row));
    put16(r, 0);
    put16(r, 0);
    put16(r, height);
    put32(r, 0);
    put16(r, 0x0100);
    put16(r, kDefaultXf);
    return r;
}

void fitRowRecord(RowCells& cells, int row, quint16 height) {
    if (cells.rowRecord.isEmpty()) cells.rowRecord = newRowRecord(row, height);
    set16(cells.rowRecord, 2, quint16(cells.items.front().first));
    set16(cells.rowRecord, 4, quint16(cells.items.back().last + 1));
}

// ROW records of each block of 32 rows, then the cells of those rows.
QList<xls::Record> emitCellTable(const CellTable& table) {
    QList<xls::Record> out;
    for (auto block = table.rows.begin(); block != table.rows.end();) {
        const int blockIndex = block->first / 32;
        auto next = block;
        while (next != table.rows.end() && next->first / 32 == blockIndex) ++next;
        for (auto it = block; it != next; ++it)
            if (!it->second.rowRecord.isEmpty())
                out.append(xls::Record{kRow, it->second.rowRecord});
        for (auto it = block; it != next; ++it) {
            if (!it->second.parsed) out.append(it->second.read);
            for (const CellItem& item : it->second.items) out.append(item.records);
        }
        block = next;
    }
    return out;
}

// DIMENSIONS grows to take in the written rows; it never shrinks, so what it covered stays.
void updateDimensions(QList<xls::Record>& records, const CellTable& table) {
    quint32 rowFirst = UINT32_MAX, rowEnd = 0;
    quint16 colFirst = UINT16_MAX, colEnd = 0;
    for (const auto& [row, cells] : table.rows) {
        if (cells.items.empty()) continue;
        rowFirst = std::min(rowFirst, quint32(row));
        rowEnd = std::max(rowEnd, quint32(row + 1));
        colFirst = std::min(colFirst, quint16(cells.items.front().first));
        colEnd = std::max(colEnd, quint16(cells.items.back().last + 1));
    }
    for (xls::Record& r : records) {
        if (r.type != kDimensions || rowEnd == 0) continue;
        need(r.data, 0, 12);
        const bool wasEmpty = u32(r.data, 4) == 0 || u16(r.data, 10) == 0;
        if (!wasEmpty) {
            rowFirst = std::min(rowFirst, u32(r.data, 0));
            rowEnd = std::max(rowEnd, u32(r.data, 4));
            colFirst = std::min(colFirst, u16(r.data, 8));
            colEnd = std::max(colEnd, u16(r.data, 10));
        }
        set32(r.data, 0, rowFirst);
        set32(r.data, 4, rowEnd);
        set16(r.data, 8, colFirst);
        set16(r.data, 10, colEnd);
    }
}

using Edits = GridSheet::Edits;

// The worksheet's records with the edits in place (rows and columns from 1 in the edits).
QList<xls::Record> editSheet(const QList<xls::Record>& records, const Edits& edits, Sst& sst) {
    CellTable table = readCellTable(records);
    const SheetDefaults defaults(records);
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
        const int row = it.key().first - 1, column = it.key().second - 1;
        RowCells& cells = table.rows[row];
        placeValue(cells, row, column, it.value(), defaults, sst);
        fitRowRecord(cells, row, defaults.rowHeight);
    }
    QList<xls::Record> out = records.mid(0, table.begin);
    updateDimensions(out, table);
    out.append(emitCellTable(table));
    out.append(table.others);
    out.append(records.mid(table.end));
    return out;
}

// Stream positions move when a sheet grows, so the INDEX/DBCELL lookup aids (which hold
// positions) go; readers find the cells without them, as in files LibreOffice writes.
QList<xls::Record> withoutLookupAids(const QList<xls::Record>& records) {
    QList<xls::Record> out;
    for (const xls::Record& r : records)
        if (r.type != kIndex && r.type != kDbCell) out.append(r);
    return out;
}

quint32 countSstReferences(const std::vector<Substream>& streams) {
    quint32 n = 0;
    for (std::size_t i = 1; i < streams.size(); ++i)
        for (const xls::Record& r : streams[i].records) n += r.type == kLabelSst;
    return n;
}

QList<xls::Record> sstRecords(const Sst& sst, quint32 total, quint32 position) {
    SstWriter writer(total, quint32(sst.strings.size()));
    for (std::size_t i = 0; i < sst.strings.size(); ++i) writer.add(sst.strings[i], quint32(i));
    return writer.finish(position);
}

// The globals with a fresh SST in place of the old one (or before the EOF if there was none).
QList<xls::Record> rebuildGlobals(const QList<xls::Record>& globals, const Sst& sst,
                                  quint32 total) {
    QList<xls::Record> out;
    quint32 position = 0;
    const bool insertAtEnd = sst.firstRecord < 0 && !sst.strings.empty();
    for (int i = 0; i < globals.size(); ++i) {
        const bool atSst = i == sst.firstRecord;
        const bool beforeEof = insertAtEnd && i == globals.size() - 1;
        if (atSst || beforeEof) {
            const QList<xls::Record> fresh = sstRecords(sst, total, position);
            for (const xls::Record& r : fresh) position += quint32(recordSize(r));
            out.append(fresh);
            if (atSst) {
                i += sst.recordCount - 1;
                continue;
            }
        }
        out.append(globals[i]);
        position += quint32(recordSize(globals[i]));
    }
    return out;
}

const SheetEntry& worksheetNamed(const std::vector<SheetEntry>& entries, const QString& name) {
    for (const SheetEntry& entry : entries)
        if (entry.kind == 0 && entry.name == name) return entry;
    damaged("un foglio non si ritrova più nel file");
}

// The workbook stream with the edits of each sheet (by name) written in.
QByteArray editedStream(const QByteArray& stream, const std::map<QString, Edits>& edits) {
    std::vector<Substream> streams = splitSubstreams(readRecords(stream));
    Substream& globals = streams.front();
    const std::vector<SheetEntry> entries = sheetEntries(globals);
    Sst sst = readSst(globals);
    for (const auto& [name, sheetEdits] : edits) {
        if (sheetEdits.isEmpty()) continue;
        Substream* sheet = substreamAt(streams, worksheetNamed(entries, name).offset);
        sheet->records = editSheet(sheet->records, sheetEdits, sst);
    }
    for (std::size_t i = 1; i < streams.size(); ++i)
        streams[i].records = withoutLookupAids(streams[i].records);
    const quint32 total = countSstReferences(streams);
    // The globals keep their size whatever the sheet positions they hold, so they are measured
    // first, then written with the positions the sheets now have.
    quint32 position =
        quint32(xls::serializeRecords(rebuildGlobals(globals.records, sst, total)).size());
    QByteArray body;
    for (std::size_t i = 1; i < streams.size(); ++i) {
        for (const SheetEntry& entry : entries)
            if (entry.offset == streams[i].offset)
                set32(globals.records[entry.record].data, 0, position);
        const QByteArray bytes = xls::serializeRecords(streams[i].records);
        position += quint32(bytes.size());
        body.append(bytes);
    }
    return xls::serializeRecords(rebuildGlobals(globals.records, sst, total)) + body;
}

// ---- Compound document ----------------------------------------------------------------------

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

GRef<GsfInfile> openDocument(const QByteArray& document) {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
    GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(document.constData()),
                                              document.size(), FALSE));
    GError* error = nullptr;
    GRef<GsfInfile> ole(gsf_infile_msole_new(input.get(), &error));
    if (error) g_error_free(error);
    if (!ole) damaged("non è un documento Office valido");
    return ole;
}

QByteArray readInput(GsfInput* input) {
    QByteArray out(qsizetype(gsf_input_size(input)), Qt::Uninitialized);
    if (!out.isEmpty() && !gsf_input_read(input, out.size(), reinterpret_cast<guint8*>(out.data())))
        damaged("un flusso del documento non si legge per intero");
    return out;
}

bool isStorage(GsfInput* child) {
    return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

void copyClassId(GsfInfile* from, GsfOutfile* to) {
    guint8 clsid[16];
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from), clsid))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), clsid);
}

void copyStorage(GsfInfile* from, GsfOutfile* to, const QByteArray* workbook) {
    copyClassId(from, to);
    for (int i = 0; i < gsf_infile_num_children(from); ++i) {
        const char* name = gsf_infile_name_by_index(from, i);
        GRef<GsfInput> child(gsf_infile_child_by_index(from, i));
        if (!child) damaged("un flusso del documento non si apre");
        const bool storage = isStorage(child.get());
        GRef<GsfOutput> out(gsf_outfile_new_child(to, name, storage));
        if (storage) {
            copyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(out.get()), nullptr);
        } else {
            const QByteArray bytes =
                workbook && qstrcmp(name, "Workbook") == 0 ? *workbook : readInput(child.get());
            gsf_output_write(out.get(), bytes.size(),
                             reinterpret_cast<const guint8*>(bytes.constData()));
        }
        gsf_output_close(out.get());
    }
}

QByteArray documentStream(const QByteArray& document) {
    const GRef<GsfInfile> ole = openDocument(document);
    GRef<GsfInput> stream(gsf_infile_child_by_name(ole.get(), "Workbook"));
    if (stream) return readInput(stream.get());
    if (GRef<GsfInput>(gsf_infile_child_by_name(ole.get(), "Book")))
        damaged(
            "è nel vecchio formato Excel 5.0/95, che non è gestito; salvarlo come Excel "
            "97-2003");
    damaged("non contiene una cartella di lavoro Excel");
}

QByteArray documentWith(const QByteArray& document, const QByteArray& stream) {
    const GRef<GsfInfile> ole = openDocument(document);
    GRef<GsfOutput> sink(gsf_output_memory_new());
    {
        GRef<GsfOutfile> out(gsf_outfile_msole_new(sink.get()));
        copyStorage(ole.get(), out.get(), &stream);
        if (!gsf_output_close(GSF_OUTPUT(out.get()))) damaged("il documento non si compone");
    }
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(gsf_output_size(sink.get())));
}

// ---- Reading the cells ----------------------------------------------------------------------

QString errorText(quint8 code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULLO!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALORE!");
        case 0x17:
            return QStringLiteral("#RIF!");
        case 0x1D:
            return QStringLiteral("#NOME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        default:
            return QStringLiteral("#N/D");
    }
}

QString boolText(bool value) {
    return value ? QStringLiteral("VERO") : QStringLiteral("FALSO");
}

// The text of a STRING record (a formula's text result).
QString unicodeString(const QByteArray& data) {
    return shortUnicodeString(data, 2, u16(data, 0));
}

// What FreeXL cannot tell: booleans and errors (BOOLERR) and the cached results of formulas,
// which it leaves empty (a formula giving a date shows the date's serial number). Key: (row,
// column) from 1.
using Overrides = QHash<std::pair<int, int>, QString>;

// The cached result of a formula; a text result comes in the STRING record after it.
QString formulaResult(const QByteArray& formula) {
    need(formula, 0, 20);
    if (u16(formula, 12) != 0xFFFF) {
        double value = 0;
        const QByteArray bits = formula.mid(6, 8);
        std::memcpy(&value, bits.constData(), sizeof value);
        return numberText(value);
    }
    switch (u8(formula, 6)) {
        case 1:
            return boolText(u8(formula, 8));
        case 2:
            return errorText(u8(formula, 8));
        default:
            return QString();
    }
}

Overrides overridesOf(const QList<xls::Record>& records) {
    Overrides out;
    std::optional<std::pair<int, int>> awaitingText;
    for (const xls::Record& r : records) {
        if (r.type == kString && awaitingText) {
            out.insert(*awaitingText, unicodeString(r.data));
            awaitingText.reset();
        }
        if (r.type != kShrFmla && r.type != kArray) awaitingText.reset();
        if (r.type != kBoolErr && r.type != kFormula) continue;
        need(r.data, 0, 8);
        const std::pair<int, int> at{u16(r.data, 0) + 1, u16(r.data, 2) + 1};
        if (r.type == kBoolErr) {
            out.insert(at, u8(r.data, 7) ? errorText(u8(r.data, 6)) : boolText(u8(r.data, 6)));
        } else {
            out.insert(at, formulaResult(r.data));
            if (u16(r.data, 12) == 0xFFFF && u8(r.data, 6) == 0) awaitingText = at;
        }
    }
    return out;
}

QString dateText(const char* iso) {
    return QDate::fromString(QString::fromLatin1(iso, 10), QStringLiteral("yyyy-MM-dd"))
        .toString(QStringLiteral("dd/MM/yyyy"));
}

QString cellText(const FreeXL_CellValue& v) {
    switch (v.type) {
        case FREEXL_CELL_INT:
            return QString::number(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return QString::fromUtf8(v.value.text_value);
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
            return dateText(v.value.text_value);
        case FREEXL_CELL_TIME:
            return QString::fromLatin1(v.value.text_value);
        default:
            return QString();
    }
}

class FreeXlHandle {
  public:
    explicit FreeXlHandle(const QString& path) {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK)
            throw Damaged{
                QString::fromUtf8("il contenuto è danneggiato (errore FreeXL %1)").arg(rc)};
    }
    ~FreeXlHandle() { freexl_close(m_handle); }
    FreeXlHandle(const FreeXlHandle&) = delete;
    FreeXlHandle& operator=(const FreeXlHandle&) = delete;

    const void* get() const { return m_handle; }
    unsigned info(unsigned short what) const {
        unsigned value = 0;
        freexl_get_info(m_handle, what, &value);
        return value;
    }

  private:
    const void* m_handle = nullptr;
};

// ---- The workbook ---------------------------------------------------------------------------

class XlsSheet : public GridSheet {
  public:
    explicit XlsSheet(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    void write(int row, int column, const QVariant& value) override {
        if (row > kMaxRows || column > kMaxColumns)
            throw SheetError(QString::fromUtf8("Un file .xls ha al più %1 righe e %2 colonne: "
                                               "la cella riga %3, colonna %4 non esiste")
                                 .arg(kMaxRows)
                                 .arg(kMaxColumns)
                                 .arg(row)
                                 .arg(column));
        GridSheet::write(row, column, value);
    }

  private:
    QString m_name;
};

class XlsWorkbook : public Workbook {
  public:
    explicit XlsWorkbook(const QString& path) : Workbook(path) {}

    Format format() const override { return Format::Xls; }
    int sheetCount() const override { return int(m_sheets.size()); }
    Sheet& sheet(int position) override {
        if (position < 1 || position > sheetCount())
            throw SheetError(QStringLiteral("Il file %1 non ha un foglio numero %2")
                                 .arg(QFileInfo(path()).fileName())
                                 .arg(position));
        return *m_sheets[position - 1];
    }
    void save() override;

    void load();

  private:
    void readSheet(const FreeXlHandle& xl, unsigned short index, const Overrides& overrides);
    std::map<QString, Overrides> readOverrides() const;

    QByteArray m_document;  // the file as read (or as last saved)
    std::vector<std::unique_ptr<XlsSheet>> m_sheets;
};

QString unreadable(const QString& path, const QString& reason) {
    return QString::fromUtf8("Il file %1 non è un foglio di calcolo leggibile: %2")
        .arg(QFileInfo(path).fileName(), reason);
}

void XlsWorkbook::load() {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("Impossibile aprire il file %1: %2")
                             .arg(QFileInfo(path()).fileName(), file.errorString()));
    m_document = file.readAll();
    try {
        if (m_document.isEmpty()) damaged("il file è vuoto");
        const std::map<QString, Overrides> overrides = readOverrides();
        const FreeXlHandle xl(path());
        if (xl.info(FREEXL_BIFF_PASSWORD) == FREEXL_BIFF_OBFUSCATED)
            damaged("è protetto da password");
        const unsigned count = xl.info(FREEXL_BIFF_SHEET_COUNT);
        // FreeXL gives up on a sheet whose cells lie outside the area the sheet declares.
        if (count < overrides.size()) damaged("uno o più fogli sono danneggiati");
        for (unsigned short i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(xl.get(), i, &name) != FREEXL_OK)
                damaged("un foglio manca");
            const auto found = overrides.find(QString::fromUtf8(name));
            readSheet(xl, i, found == overrides.end() ? Overrides() : found->second);
        }
    } catch (const Damaged& d) {
        throw SheetError(unreadable(path(), d.reason));
    }
}

// Checks the stream the way the writer will need it, and gathers what FreeXL cannot tell.
std::map<QString, Overrides> XlsWorkbook::readOverrides() const {
    const QByteArray stream = documentStream(m_document);
    std::vector<Substream> streams = splitSubstreams(readRecords(stream));
    std::map<QString, Overrides> out;
    for (const SheetEntry& entry : sheetEntries(streams.front()))
        if (entry.kind == 0)
            out[entry.name] = overridesOf(substreamAt(streams, entry.offset)->records);
    return out;
}

void XlsWorkbook::readSheet(const FreeXlHandle& xl, unsigned short index,
                            const Overrides& overrides) {
    const char* name = nullptr;
    freexl_get_worksheet_name(xl.get(), index, &name);
    auto sheet = std::make_unique<XlsSheet>(QString::fromUtf8(name));
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xl.get(), index) != FREEXL_OK ||
        freexl_worksheet_dimensions(xl.get(), &rows, &columns) != FREEXL_OK)
        damaged("un foglio non si legge");
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(xl.get(), r, c, &value) != FREEXL_OK) continue;
            const auto known = overrides.constFind({int(r) + 1, int(c) + 1});
            const QString text = known != overrides.constEnd() ? *known : cellText(value);
            sheet->set(int(r) + 1, int(c) + 1, text);
        }
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        if (sheet->text(it.key().first, it.key().second).isEmpty())
            sheet->set(it.key().first, it.key().second, it.value());
    m_sheets.push_back(std::move(sheet));
}

void XlsWorkbook::save() {
    std::map<QString, Edits> edits;
    for (const auto& sheet : m_sheets) edits[sheet->name()] = sheet->edits();
    const QString name = QFileInfo(path()).fileName();
    QByteArray document;
    try {
        document = documentWith(m_document, editedStream(documentStream(m_document), edits));
    } catch (const Damaged& d) {
        throw SheetError(
            QString::fromUtf8("Impossibile salvare il file %1: %2").arg(name, d.reason));
    }
    QSaveFile out(path());
    if (!out.open(QIODevice::WriteOnly) || out.write(document) != document.size() || !out.commit())
        throw SheetError(QString::fromUtf8("Impossibile salvare il file %1: %2; il file è rimasto "
                                           "com'era")
                             .arg(name, out.errorString()));
    m_document = document;
    for (const auto& sheet : m_sheets) sheet->clearEdits();
}

}  // namespace

namespace xls {

namespace {

template <class F>
auto reporting(F f) {
    try {
        return f();
    } catch (const Damaged& d) {
        throw SheetError(
            QString::fromUtf8("Il flusso non è un foglio di calcolo leggibile: %1").arg(d.reason));
    }
}

}  // namespace

QList<Record> parseRecords(const QByteArray& stream) {
    return reporting([&] {
        QList<Record> records = readRecords(stream);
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

QByteArray workbookStream(const QByteArray& document) {
    return reporting([&] { return documentStream(document); });
}

QByteArray replaceWorkbookStream(const QByteArray& document, const QByteArray& stream) {
    return reporting([&] { return documentWith(document, stream); });
}

int cellFormat(const QByteArray& stream, int sheetPosition, int row, int column) {
    return reporting([&] {
        std::vector<Substream> streams = splitSubstreams(readRecords(stream));
        int position = 0;
        for (const SheetEntry& entry : sheetEntries(streams.front())) {
            if (entry.kind != 0 || ++position != sheetPosition) continue;
            CellTable table = readCellTable(substreamAt(streams, entry.offset)->records);
            RowCells& cells = table.rows[row - 1];
            parseRow(cells);
            const CellItem* item = cells.itemAt(column - 1);
            return item ? item->xf(column - 1) : -1;
        }
        return -1;
    });
}

}  // namespace xls

std::unique_ptr<Workbook> openXls(const QString& path) {
    auto workbook = std::make_unique<XlsWorkbook>(path);
    workbook->load();
    return workbook;
}

}  // namespace sheet
