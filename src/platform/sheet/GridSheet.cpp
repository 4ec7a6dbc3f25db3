#include "GridSheet.h"

#include <cmath>

namespace sheet {

QString numberText(double value) {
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

void GridSheet::set(int row, int column, const QString& text) {
    if (text.isEmpty()) {
        m_cells.remove(key(row, column));
        return;
    }
    m_cells.insert(key(row, column), text);
    m_lastRow = std::max(m_lastRow, row);
    m_lastColumn = std::max(m_lastColumn, column);
}

void GridSheet::write(int row, int column, const QVariant& value) {
    if (row < 1 || column < 1)
        throw SheetError(
            QStringLiteral("Cella inesistente: riga %1, colonna %2").arg(row).arg(column));
    const QString text = writtenText(value);
    m_edits.insert({row, column},
                   value.typeId() == QMetaType::QString ? value : QVariant(value.toLongLong()));
    set(row, column, text);
}

}  // namespace sheet
