/*
 * Opens a .xls workbook, collects edits to its sheets and saves them by patching the stream it was
 * read from. load() fills the sheets with texts for display; save() goes back to the kept
 * document, and editedStream applies the edits to the raw records, so formulas and formats that
 * are not touched survive. The edits of the sheets come first, since they add strings to the
 * shared table; then the globals are rebuilt and the sheet positions written into them. The new
 * document replaces the kept one only once the file is committed, so a failed save can be tried
 * again.
 */
#include "XlsWorkbook.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/sheet/GridSheet.h"
#include "platform/sheet/SheetLimits.h"
#include "platform/sheet/XlsCells.h"
#include "platform/sheet/XlsContainer.h"
#include "platform/sheet/XlsRecords.h"
#include "platform/sheet/XlsStrings.h"

namespace sheet {

namespace {

using namespace xls::detail;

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

// ROW and DBCELL count as part of the table, so that its range spans them and a rewritten table
// leaves no old ones behind.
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
    // The column must lie in first..last. In a MULRK that starts at column 3, the format of column
    // 5 is at 4 + 6 * 2 = 16; a MULBLANK has 2 bytes a cell, which gives 8.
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

    // Finds nothing before parseRow has run, and the pointer is good only until items changes.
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
    // The shortest length for each type is checked once here, covering the fixed fields that are
    // read later.
    need(r.data, 0, minimum.value(r.type));
    CellItem item{u16(r.data, 2), u16(r.data, 2), {r}};
    const int width = r.type == kMulRk ? 6 : 2;
    if (r.type == kMulRk || r.type == kMulBlank) {
        item.last = u16(r.data, r.data.size() - 2);
        // The last column sits in the final two bytes and must agree with the length. Three RK
        // cells take 2 + 2 + 3 * 6 + 2 = 24 bytes: 24 - 6 = 18 divides by 6 and gives 3, so
        // columns 4 to 6 pass. Without this, xf() and subRun() could compute offsets outside the
        // cells.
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

// The place for the cell table in a sheet that has none yet: right after DIMENSIONS, so that
// editSheet finds that record in the part before the table.
int afterDimensions(const QList<xls::Record>& records) {
    for (int i = 0; i < records.size(); ++i)
        if (records[i].type == kDimensions) return i + 1;
    damaged("un foglio non ha il record DIMENSIONS");
}

// Works in two passes: the first finds the range of the table, the second shares its records out
// among the rows.
CellTable readCellTable(const QList<xls::Record>& records) {
    CellTable table;
    table.begin = -1;
    int depth = 0;
    for (int i = 0; i < records.size(); ++i) {
        depth += records[i].type == kBof ? 1 : records[i].type == kEof ? -1 : 0;
        // The sheet's own BOF makes the depth 1. Records of an embedded chart are at depth 2 and
        // do not stretch the range.
        if (depth == 1 && isCellTableRecord(records[i].type)) {
            if (table.begin < 0) table.begin = i;
            table.end = i + 1;
        }
    }
    if (table.begin < 0) table.begin = table.end = afterDimensions(records);
    while (table.end < records.size() && records[table.end].type == kContinue) ++table.end;
    // Stays valid while rows are added, because a std::map does not move its elements.
    RowCells* last = nullptr;
    bool inFormula = false;
    for (int i = table.begin; i < table.end; ++i) {
        const xls::Record& r = records[i];
        // A CONTINUE goes with whatever came before it. In FORMULA, STRING, CONTINUE it joins the
        // formula's row; after a record that is kept in others it goes there too.
        const bool tail = isFormulaTail(r.type) || (r.type == kContinue && inFormula);
        inFormula = r.type == kFormula || (tail && last);
        if (r.type == kRow) {
            need(r.data, 0, 16);
            // If a row has two ROW records, the later one wins. The 16 bytes required above are
            // what SheetDefaults::xf and fitRowRecord count on.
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

// Runs at most once per row: a second pass would add the cells from read again, over those already
// placed.
void parseRow(RowCells& cells) {
    if (cells.parsed) return;
    for (const xls::Record& r : cells.read) {
        if (isCellRecord(r.type))
            cells.items.push_back(parseCellItem(r));
        else if (!cells.items.empty())
            cells.items.back().records.append(r);
    }
    // Stable, so that if the file has two records for one column they keep their order and itemAt
    // finds the earlier one.
    std::stable_sort(cells.items.begin(), cells.items.end(),
                     [](const CellItem& a, const CellItem& b) { return a.first < b.first; });
    cells.parsed = true;
}

// The 6 bytes that the cell records made here share: row, column and format. The caller appends
// the value.
xls::Record cellRecord(quint16 type, int row, int column, int xf) {
    xls::Record r{type, {}};
    put16(r.data, quint16(row));
    put16(r.data, quint16(column));
    put16(r.data, quint16(xf));
    return r;
}

// The cells [from, to] of a MULRK or MULBLANK run, as a run again or as a single cell.
CellItem subRun(const CellItem& run, int from, int to) {
    // Both ends must lie inside the run. For columns 2 to 6 of a MULRK, the part 5 to 6 is the 12
    // bytes from 4 + 6 * 3 = 22.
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
    // A run ends with its last column and a single cell does not. One RK cell is thus 4 + 6 = 10
    // bytes, the format and value pair being the same in both records.
    if (from != to) put16(r.data, quint16(to));
    return {from, to, {r}};
}

// A formula whose shared or array definition other cells lean on cannot be replaced alone.
bool anchorsOtherCells(const CellItem& item) {
    for (const xls::Record& r : item.records) {
        if (r.type != kShrFmla && r.type != kArray && r.type != kTable) continue;
        need(r.data, 0, 6);
        // The record begins with its range, rows as two words and columns as two bytes. A range of
        // a single cell leaves nobody else depending on it, so such a formula may be replaced.
        if (u16(r.data, 0) != u16(r.data, 2) || u8(r.data, 4) != u8(r.data, 5)) return true;
    }
    return false;
}

// The formats and the height for cells and rows that the sheet does not have yet, taken from its
// records before they are edited.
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
        // The row's format counts only if its flag 0x0080 is set, and then goes before that of the
        // column; the index is the low 12 bits of the word.
        if (!rec.isEmpty() && (u16(rec, 12) & 0x0080)) return u16(rec, 14) & 0x0FFF;
        for (const auto& [range, xf] : columns)
            if (range.first <= column && column <= range.second) return xf;
        return kDefaultXf;
    }
};

QString cellName(int row, int column) {
    QString name;
    // Letters have no zero digit, hence the c - 1. Column 27 starts with c = 28: 27 % 26 = 1 gives
    // B, then c = 27 / 26 = 1 gives A, so the name is AB.
    for (int c = column + 1; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
    return name + QString::number(row + 1);
}

xls::Record valueRecord(int row, int column, int xf, const QVariant& value, Sst& sst) {
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // An empty text becomes a BLANK, which clears the value but keeps the cell's format.
        if (text.isEmpty()) return cellRecord(kBlank, row, column, xf);
        if (text.size() > kMaxCellText)
            throw SheetError(QString::fromUtf8("Il testo per la cella %1 supera i %2 caratteri "
                                               "che un file .xls può contenere")
                                 .arg(cellName(row, column))
                                 .arg(kMaxCellText));
        xls::Record r = cellRecord(kLabelSst, row, column, xf);
        put32(r.data, sst.indexOf(text));
        return r;
    }
    const qint64 n = value.toLongLong();
    // An RK holds a signed integer of 30 bits above two flag bits, of which 0x02 marks an integer:
    // 5 is stored as 5 * 4 + 2 = 22. The limits are -536870912 and 536870911; beyond them a NUMBER
    // is written.
    if (n >= -(1 << 29) && n < (1 << 29)) {
        xls::Record r = cellRecord(kRk, row, column, xf);
        put32(r.data, quint32(n << 2) | 0x02);
        return r;
    }
    // Up to 2^53 a double holds each integer exactly; past that the stored number could differ
    // from the one given, so it is refused.
    if (std::llabs(n) > (qint64(1) << 53))
        throw SheetError(QString::fromUtf8("Il numero %1 per la cella %2 è troppo grande per un "
                                           "file .xls")
                             .arg(n)
                             .arg(cellName(row, column)));
    xls::Record r = cellRecord(kNumber, row, column, xf);
    const double d = double(n);
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    // The low half goes first, matching the little-endian double that f64 reads.
    put32(r.data, quint32(bits & 0xFFFFFFFFu));
    put32(r.data, quint32(bits >> 32));
    return r;
}

// Replaces one cell, keeping its neighbours. A new cell takes the format of its row or column, one
// that exists keeps its own, and a run that contains the column is split around it.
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
        // Copied because the erase destroys the item that old points to.
        const CellItem run = *old;
        items.erase(items.begin() + (old - items.data()));
        // Writing column 3 into a run from 2 to 6 leaves a single cell at 2 and a run from 4 to 6.
        // At either end of a run one of these parts is empty and is left out.
        if (run.first < column) items.push_back(subRun(run, run.first, column - 1));
        if (column < run.last) items.push_back(subRun(run, column + 1, run.last));
    }
    items.push_back({column, column, {valueRecord(row, column, xf, value, sst)}});
    // The order by column gives fitRowRecord the row's bounds from the first and last item.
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
    // The flag 0x0080 is not set, so SheetDefaults::xf passes over the default format below, and
    // further new cells in this row still take their column's format.
    put16(r, 0x0100);
    put16(r, kDefaultXf);
    return r;
}

// Needs at least one item in the row, which placeValue has just made sure of. The second bound is
// one past the last column: cells in columns 2 to 5 give 2 and 6.
void fitRowRecord(RowCells& cells, int row, quint16 height) {
    if (cells.rowRecord.isEmpty()) cells.rowRecord = newRowRecord(row, height);
    set16(cells.rowRecord, 2, quint16(cells.items.front().first));
    set16(cells.rowRecord, 4, quint16(cells.items.back().last + 1));
}

// ROW records of each block of 32 rows, then the cells of those rows.
QList<xls::Record> emitCellTable(const CellTable& table) {
    QList<xls::Record> out;
    for (auto block = table.rows.begin(); block != table.rows.end();) {
        // Rows 0 to 31 are block 0, rows 32 to 63 block 1. The map is in row order, so a block is
        // one unbroken stretch of it.
        const int blockIndex = block->first / 32;
        auto next = block;
        while (next != table.rows.end() && next->first / 32 == blockIndex) ++next;
        for (auto it = block; it != next; ++it)
            if (!it->second.rowRecord.isEmpty())
                out.append(xls::Record{kRow, it->second.rowRecord});
        for (auto it = block; it != next; ++it) {
            // A row that was not edited goes out just as it was read. Its items are empty, so its
            // cells are not written twice.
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
        // Unparsed rows have no items and are skipped; the area the sheet declared already speaks
        // for them.
        if (cells.items.empty()) continue;
        rowFirst = std::min(rowFirst, quint32(row));
        rowEnd = std::max(rowEnd, quint32(row + 1));
        colFirst = std::min(colFirst, quint16(cells.items.front().first));
        colEnd = std::max(colEnd, quint16(cells.items.back().last + 1));
    }
    for (xls::Record& r : records) {
        if (r.type != kDimensions || rowEnd == 0) continue;
        need(r.data, 0, 12);
        // An empty area is not merged, because its zero start would pull the new one to the first
        // row. If the first cell written is in row 9, rowFirst stays 9 instead of min(9, 0) = 0.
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
        // Creates the row if the sheet has none there, and the map puts it in its place.
        RowCells& cells = table.rows[row];
        placeValue(cells, row, column, it.value(), defaults, sst);
        fitRowRecord(cells, row, defaults.rowHeight);
    }
    QList<xls::Record> out = records.mid(0, table.begin);
    // Done on the part before the table, where DIMENSIONS is, and after the edits, whose items it
    // measures.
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
    // Starts after the globals. The total covers cells of sheets that were not edited as well, so
    // it is taken when the edits are done.
    for (std::size_t i = 1; i < streams.size(); ++i)
        for (const xls::Record& r : streams[i].records) n += r.type == kLabelSst;
    return n;
}

// The globals with a fresh SST in place of the old one (or before the EOF if there was none).
QList<xls::Record> rebuildGlobals(const QList<xls::Record>& globals, const Sst& sst,
                                  quint32 total) {
    QList<xls::Record> out;
    quint32 position = 0;
    // Without an old table and without strings nothing is inserted. With strings, the new table
    // goes before the last record, which is the EOF that closed the substream.
    const bool insertAtEnd = sst.firstRecord < 0 && !sst.strings.empty();
    for (int i = 0; i < globals.size(); ++i) {
        const bool atSst = i == sst.firstRecord;
        const bool beforeEof = insertAtEnd && i == globals.size() - 1;
        if (atSst || beforeEof) {
            // position is where the table will start in the new stream; the EXTSST needs it for
            // its absolute offsets.
            const QList<xls::Record> fresh = sstRecords(sst, total, position);
            for (const xls::Record& r : fresh) position += quint32(recordSize(r));
            out.append(fresh);
            if (atSst) {
                // Jumps over the old table; the loop adds the last step. With firstRecord 40 and
                // recordCount 3, i becomes 42 and the next record copied is 43.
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
    // A reference into streams, which must not grow or shrink from here on.
    Substream& globals = streams.front();
    const std::vector<SheetEntry> entries = sheetEntries(globals);
    Sst sst = readSst(globals);
    // The sheets share one sst, so a text new to two of them is stored once. The table is
    // complete, and its size known, only after this loop.
    for (const auto& [name, sheetEdits] : edits) {
        if (sheetEdits.isEmpty()) continue;
        Substream* sheet = substreamAt(streams, worksheetNamed(entries, name).offset);
        sheet->records = editSheet(sheet->records, sheetEdits, sst);
    }
    // Sheets without edits lose them too: growth in an earlier sheet or in the globals moves these
    // as well.
    for (std::size_t i = 1; i < streams.size(); ++i)
        streams[i].records = withoutLookupAids(streams[i].records);
    const quint32 total = countSstReferences(streams);
    // The globals keep their size whatever the sheet positions they hold, so they are measured
    // first, then written with the positions the sheets now have.
    quint32 position =
        quint32(xls::serializeRecords(rebuildGlobals(globals.records, sst, total)).size());
    QByteArray body;
    for (std::size_t i = 1; i < streams.size(); ++i) {
        // The offsets compared are the old ones, which neither streams nor entries has updated.
        // Several entries can name one substream, and each of them gets the new position.
        for (const SheetEntry& entry : entries)
            if (entry.offset == streams[i].offset)
                set32(globals.records[entry.record].data, 0, position);
        const QByteArray bytes = xls::serializeRecords(streams[i].records);
        position += quint32(bytes.size());
        body.append(bytes);
    }
    // Built a second time to take in the positions just set. The length equals the one measured,
    // as only the 4 bytes of each position differ.
    return xls::serializeRecords(rebuildGlobals(globals.records, sst, total)) + body;
}

// ---- The workbook ---------------------------------------------------------------------------

class XlsSheet : public GridSheet {
  public:
    explicit XlsSheet(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    // Refused at once, since the code that saves narrows rows and columns to 16 bits without
    // checking them. Both limits are themselves allowed, as counting starts at 1.
    void write(int row, int column, const QVariant& value) override {
        if (row > kXlsMaxRows || column > kXlsMaxColumns)
            throw SheetError(QString::fromUtf8("Un file .xls ha al più %1 righe e %2 colonne: "
                                               "la cella riga %3, colonna %4 non esiste")
                                 .arg(kXlsMaxRows)
                                 .arg(kXlsMaxColumns)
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
    int sheetCount() const override { return int(m_positions.size()); }
    Sheet& sheet(int position) override {
        if (position < 1 || position > sheetCount())
            throw SheetError(QStringLiteral("Il file %1 non ha un foglio numero %2")
                                 .arg(QFileInfo(path()).fileName())
                                 .arg(position));
        return *m_positions[std::size_t(position - 1)];
    }
    void save() override;

    void load();

  private:
    QByteArray m_document;  // the file as read (or as last saved)
    // Each worksheet stream once, under the name of its first entry; the entries in their order
    // point at them. A file whose thousands of entries all name one stream costs that stream once.
    std::vector<std::unique_ptr<XlsSheet>> m_sheets;
    // Plain pointers owned by m_sheets; they hold when that vector grows, because it moves the
    // unique_ptrs and not the sheets.
    std::vector<XlsSheet*> m_positions;
};

QString unreadable(const QString& path, const QString& reason) {
    return QString::fromUtf8("Il file %1 non è un foglio di calcolo leggibile: %2")
        .arg(QFileInfo(path).fileName(), reason);
}

// What a file's content asked of memory beyond what there is, in words for the desk.
const char* const kNoMemory = "il suo contenuto non sta nella memoria disponibile";

void XlsWorkbook::load() {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("Impossibile aprire il file %1: %2")
                             .arg(QFileInfo(path()).fileName(), file.errorString()));
    try {
        m_document = file.readAll();
        if (m_document.isEmpty()) damaged("il file è vuoto");
        // the records point into stream, which lives until every sheet is read
        const QByteArray stream = documentStream(m_document);
        std::vector<Substream> streams = splitSubstreams(readRecords(stream));
        const Sst sst = readSst(streams.front());
        const NumberFormats formats = NumberFormats::of(streams.front());
        std::unordered_map<quint32, XlsSheet*> read;  // by the offset of its stream
        for (const SheetEntry& entry : sheetEntries(streams.front())) {
            if (entry.kind != 0) continue;  // charts and macro sheets hold no cells to read
            // A new offset starts as null. If entries A and B both hold offset 5000, the stream is
            // read once into a sheet called A, and positions 1 and 2 both lead to it.
            XlsSheet*& sheet = read[entry.offset];
            if (!sheet) {
                m_sheets.push_back(std::make_unique<XlsSheet>(entry.name));
                sheet = m_sheets.back().get();
                readCells(substreamAt(streams, entry.offset)->records, sst, formats, *sheet);
            }
            m_positions.push_back(sheet);
        }
    } catch (const Damaged& d) {
        throw SheetError(unreadable(path(), d.reason));
    } catch (const std::bad_alloc&) {
        // Dropping the sheets read so far frees their memory before the message is built. The
        // positions point into them, so they go too.
        m_positions.clear();
        m_sheets.clear();
        throw SheetError(unreadable(path(), QString::fromUtf8(kNoMemory)));
    }
}

void XlsWorkbook::save() {
    std::map<QString, Edits> edits;
    // Keyed by name because editedStream looks the sheet up again in the stored stream. Sheets
    // without edits are listed but passed over there.
    for (const auto& sheet : m_sheets) edits[sheet->name()] = sheet->edits();
    const QString name = QFileInfo(path()).fileName();
    QByteArray document;
    try {
        // The whole new document is made in memory before the file is opened, so an error up to
        // here leaves the file on disk alone.
        document = documentWith(m_document, editedStream(documentStream(m_document), edits));
    } catch (const Damaged& d) {
        throw SheetError(
            QString::fromUtf8("Impossibile salvare il file %1: %2").arg(name, d.reason));
    } catch (const std::bad_alloc&) {
        throw SheetError(QString::fromUtf8("Impossibile salvare il file %1: %2; il file è "
                                           "rimasto com'era")
                             .arg(name, QString::fromUtf8(kNoMemory)));
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(). The tests run in
    // order, so commit() is reached only when open and write have succeeded.
    QSaveFile out(path());
    // unbuffered: a write that fails (a full disk) is seen here; a buffered one can fail in the
    // flush at commit() unnoticed and put a cut file in place of the whole one
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        out.write(document) != document.size() || out.error() != QFileDevice::NoError ||
        !out.commit())
        throw SheetError(QString::fromUtf8("Impossibile salvare il file %1: %2; il file è rimasto "
                                           "com'era")
                             .arg(name, out.errorString()));
    // Reached only after a commit. The next save starts from this document, which already has the
    // edits; left in place, they would be applied to it again.
    m_document = document;
    for (const auto& sheet : m_sheets) sheet->clearEdits();
}

}  // namespace

namespace xls {}  // namespace xls

namespace xls {

using namespace detail;

// The format index of a cell as stored in the stream, or -1 when there is no such cell or sheet.
// Row, column and sheet position count from 1.
int cellFormat(const QByteArray& stream, int sheetPosition, int row, int column) {
    return reporting([&] {
        std::vector<Substream> streams = splitSubstreams(readRecords(stream));
        int position = 0;
        for (const SheetEntry& entry : sheetEntries(streams.front())) {
            // Entries that are not worksheets fail the first test and do not advance position, so
            // the numbers match those of XlsWorkbook::sheet.
            if (entry.kind != 0 || ++position != sheetPosition) continue;
            CellTable table = readCellTable(substreamAt(streams, entry.offset)->records);
            // A missing row is created empty in this local table, so itemAt returns null and the
            // answer is -1. Only the row asked for is parsed.
            RowCells& cells = table.rows[row - 1];
            parseRow(cells);
            const CellItem* item = cells.itemAt(column - 1);
            return item ? item->xf(column - 1) : -1;
        }
        return -1;
    });
}

}  // namespace xls

// Returns a workbook that is fully read; if load() throws, the half-filled object is destroyed and
// the SheetError goes on to the caller.
std::unique_ptr<Workbook> openXls(const QString& path) {
    auto workbook = std::make_unique<XlsWorkbook>(path);
    workbook->load();
    return workbook;
}

}  // namespace sheet
