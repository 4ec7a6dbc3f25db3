/*
 * Keeps a sheet as sparse rows of cell texts, and counts separately how much one file may fill.
 * Cells arrive through set, directly or by way of write, which also records the edit; they are
 * appended as they come, and a row is sorted only when text, a clearing or an unrepeat needs it.
 * Repeated rows stay as ranges pointing at a source row until one of them is set. Because text and
 * nextRow sort rows and rebuild the row list although they are const, concurrent reads of one
 * sheet need a lock. The grid never consults CellBudget, so whoever fills it has to do the
 * counting.
 */
#include "GridSheet.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "platform/sheet/SheetLimits.h"

namespace sheet {

QString numberText(double value) {
    // Below 1e15 a whole double is exact and fits a qint64, so 3.0 gives "3". The finite test
    // comes first because infinity equals its own floor. Everything else gets 15 significant
    // digits, which turns 0.1 + 0.2 into "0.3".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString writtenText(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) return value.toString();
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok)
        throw SheetError(
            QStringLiteral("Valore non scrivibile in una cella: %1").arg(value.toString()));
    return QString::number(n);
}

namespace {

bool byColumn(const std::pair<int, QString>& cell, int column) {
    return cell.first < column;
}

}  // namespace

// Stability matters here: equal columns keep the order they were given in, so the last of a run is
// the newest. Cells (3,a), (1,b), (3,c) become (1,b), (3,c).
GridSheet::Row& GridSheet::ordered(Row& row) {
    if (row.sorted) return row;
    auto& cells = row.cells;
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // of a column given twice the last one counts: keep the last of each run
    auto kept = cells.begin();
    for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
        if (std::next(cell) != cells.end() && std::next(cell)->first == cell->first) continue;
        // Skips moving a string onto itself, which is the case until the first duplicate has been
        // dropped.
        if (kept != cell) *kept = std::move(*cell);
        ++kept;
    }
    cells.erase(kept, cells.end());
    row.sorted = true;
    return row;
}

// Runs are keyed by their first row, so the only candidate is the last one starting at or before
// the row. With a run 5 to 8, row 7 finds it and row 9 gets nullptr.
const GridSheet::Copies* GridSheet::copiesOf(int row) const {
    auto run = m_copies.upper_bound(row);
    if (run == m_copies.begin()) return nullptr;
    --run;
    return row <= run->second.last ? &run->second : nullptr;
}

void GridSheet::repeatRow(int row, int times) {
    if (times <= 0) return;
    const auto found = m_rows.find(row);
    if (found == m_rows.end() || found->second.cells.empty()) return;
    // Row 4 repeated 3 times is stored under key 5 as {7, 4}. The row list isn't marked stale,
    // since nextRow looks at the runs separately.
    m_copies[row + 1] = {row + times, row};
    m_lastRow = std::max(m_lastRow, row + times);
}

void GridSheet::unrepeat(int row) {
    // A source row is recognised by the run that starts right after it; failing that, the row must
    // lie inside a run, or there is nothing to do.
    auto run = m_copies.find(row + 1);
    if (run == m_copies.end() || run->second.source != row) {
        if (!copiesOf(row)) return;
        run = std::prev(m_copies.upper_bound(row));
    }
    // Copied by value because erasing the run destroys the original.
    const Copies copies = run->second;
    const int first = run->first;
    m_copies.erase(run);
    // Ordering the source first lets the new rows keep their default sorted flag truthfully.
    const std::vector<std::pair<int, QString>> cells = ordered(m_rows[copies.source]).cells;
    for (int r = first; r <= copies.last; ++r) m_rows[r].cells = cells;
    m_rowNumbersStale = true;
}

QString GridSheet::text(int row, int column) const {
    auto found = m_rows.find(row);
    if (found == m_rows.end()) {
        const Copies* copies = copiesOf(row);
        if (!copies) return {};
        found = m_rows.find(copies->source);
        if (found == m_rows.end()) return {};
    }
    // The binary search needs strictly ascending columns, which ordered guarantees.
    const auto& cells = ordered(found->second).cells;
    const auto cell = std::lower_bound(cells.begin(), cells.end(), column, byColumn);
    return cell != cells.end() && cell->first == column ? cell->second : QString();
}

// Returns the first row after the given one that holds a cell, or 0 when there is none. With row 4
// copied to 5 to 7 and cells in row 9, the calls go 4 to 5, 7 to 9, and 9 to 0.
int GridSheet::nextRow(int row) const {
    if (m_rowNumbersStale) {
        m_rowNumbers.clear();
        m_rowNumbers.reserve(m_rows.size());
        for (auto& [number, cells] : m_rows)
            if (!cells.cells.empty()) m_rowNumbers.push_back(number);
        std::sort(m_rowNumbers.begin(), m_rowNumbers.end());
        m_rowNumbersStale = false;
    }
    const auto next = std::upper_bound(m_rowNumbers.begin(), m_rowNumbers.end(), row);
    int found = next == m_rowNumbers.end() ? 0 : *next;
    if (m_copies.empty()) return found;
    int copy = 0;
    if (copiesOf(row + 1))
        copy = row + 1;
    else if (const auto run = m_copies.upper_bound(row); run != m_copies.end())
        copy = run->first;
    // Own rows and copies are two separate sequences; the nearer one wins, and 0 means that side
    // has nothing left.
    if (copy != 0 && (found == 0 || copy < found)) found = copy;
    return found;
}

void GridSheet::set(int row, int column, const QString& text) {
    m_rowNumbersStale = true;
    // Must come before any change, or altering a source would alter all its copies too.
    if (!m_copies.empty()) unrepeat(row);
    if (text.isEmpty()) {
        const auto found = m_rows.find(row);
        if (found == m_rows.end()) return;
        // Ordering first also drops older duplicates of the column, which would otherwise reappear
        // once the newest was erased. The last row and column are not lowered.
        auto& cells = ordered(found->second).cells;
        const auto cell = std::lower_bound(cells.begin(), cells.end(), column, byColumn);
        if (cell != cells.end() && cell->first == column) cells.erase(cell);
        return;
    }
    if (!m_lastUsed || m_lastUsedRow != row) {
        m_lastUsed = &m_rows[row];
        m_lastUsedRow = row;
    }
    Row& cells = *m_lastUsed;
    if (!cells.cells.empty() && cells.cells.back().first == column)
        cells.cells.back().second = text;
    else {
        // Only a step backwards breaks the order; an equal column was replaced in place above.
        if (!cells.cells.empty() && cells.cells.back().first > column) cells.sorted = false;
        cells.cells.emplace_back(column, text);
    }
    m_lastRow = std::max(m_lastRow, row);
    m_lastColumn = std::max(m_lastColumn, column);
}

void GridSheet::write(int row, int column, const QVariant& value) {
    if (row < 1 || column < 1)
        throw SheetError(
            QStringLiteral("Cella inesistente: riga %1, colonna %2").arg(row).arg(column));
    // Converted before the edit is recorded, so a refused value leaves both the edits and the cell
    // untouched.
    const QString text = writtenText(value);
    m_edits.insert({row, column},
                   value.typeId() == QMetaType::QString ? value : QVariant(value.toLongLong()));
    set(row, column, text);
}

CellBudget::CellBudget(const QString& path) : m_name(QFileInfo(path).fileName()) {}

void CellBudget::checkPlace(qint64 row, qint64 column, const QString& written) const {
    const bool inside = row >= 1 && row <= kOpenMaxRows && column >= 1 && column <= kOpenMaxColumns;
    if (!inside && !written.isEmpty())
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato: nomina %2, "
                                           "fuori da un foglio, che ha al massimo %3 righe e %4 "
                                           "colonne.")
                             .arg(m_name, written)
                             .arg(kOpenMaxRows)
                             .arg(kOpenMaxColumns));
    // Reached out of range only when no written place was given, so the message falls back to the
    // numbers.
    if (row < 1 || row > kOpenMaxRows)
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato: nomina la riga %2, mentre un "
                                           "foglio ne ha al massimo %3.")
                             .arg(m_name)
                             .arg(row)
                             .arg(kOpenMaxRows));
    if (column < 1 || column > kOpenMaxColumns)
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato: nomina la colonna %2 (riga "
                                           "%3), mentre un foglio ne ha al massimo %4.")
                             .arg(m_name)
                             .arg(column)
                             .arg(row)
                             .arg(kOpenMaxColumns));
}

void CellBudget::checkText(qint64 length) const {
    if (length > kMaxCellText)
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato: contiene un testo di più di "
                                           "%2 caratteri, più di quanti una cella ne tenga.")
                             .arg(m_name)
                             .arg(kMaxCellText));
}

void CellBudget::tooManyCells() const {
    throw SheetError(QString::fromUtf8("Il file %1 è troppo grande per essere letto: contiene "
                                       "più di %2 celle piene.")
                         .arg(m_name)
                         .arg(kMaxCells));
}

// Only tests the room and counts nothing; an overflowing sum is refused like one past the limit.
void CellBudget::checkRoom(qint64 cells) const {
    qint64 total = 0;
    if (!checkedAdd(m_cells, cells, total) || total > kMaxCells) tooManyCells();
}

// 24 cells repeated 50,000 times make 1,200,000, so they are refused before m_cells changes.
void CellBudget::takeCopies(qint64 cells, qint64 characters, qint64 times) {
    qint64 more = 0;
    qint64 total = 0;
    if (!checkedMultiply(cells, times, more) || !checkedAdd(m_cells, more, total) ||
        total > kMaxCells)
        tooManyCells();
    m_cells = total;
    // An overflowing product becomes one past the limit, and a larger one is cut to the same, so
    // takeCharacters refuses it without its own sum overflowing.
    if (!checkedMultiply(characters, times, more)) more = kMaxCharacters + 1;
    takeCharacters(std::min<qint64>(more, kMaxCharacters + 1));
}

void CellBudget::takeSheet() {
    // Sheet 1024 still passes; the next is refused.
    if (++m_sheets > kMaxSheets)
        throw SheetError(QString::fromUtf8("Il file %1 è troppo grande per essere letto: contiene "
                                           "più di %2 fogli.")
                             .arg(m_name)
                             .arg(kMaxSheets));
}

void CellBudget::take(const QString& text) {
    checkText(text.size());
    if (++m_cells > kMaxCells) tooManyCells();
    takeCharacters(text.size());
}

void CellBudget::takeString(const QString& text) {
    checkText(text.size());
    // Strings have their own counter, but their characters share the total with the cells.
    if (++m_strings > kMaxCells)
        throw SheetError(QString::fromUtf8("Il file %1 è troppo grande per essere letto: contiene "
                                           "più di %2 testi.")
                             .arg(m_name)
                             .arg(kMaxCells));
    takeCharacters(text.size());
}

void CellBudget::takeCharacters(qint64 characters) {
    m_characters += characters;
    if (m_characters > kMaxCharacters)
        throw SheetError(QString::fromUtf8("Il file %1 è troppo grande per essere letto: le sue "
                                           "celle contengono più di %2 caratteri.")
                             .arg(m_name)
                             .arg(kMaxCharacters));
}

}  // namespace sheet
