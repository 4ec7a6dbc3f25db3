/*
 * Chooses the reader for a spreadsheet file and holds the cell helpers common to the formats.
 * Opening looks at the first bytes, then, for a zip, at the entries inside, and hands the path to
 * the matching reader, which opens the file again by itself. The address helpers turn letters into
 * column numbers and back, and block writes go through them to the single-cell write of each
 * sheet.
 */
#include "Workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <new>

#include "platform/sheet/OdsWorkbook.h"
#include "platform/sheet/XlsWorkbook.h"
#include "platform/sheet/XlsxWorkbook.h"
#include "platform/sheet/ZipArchive.h"

namespace sheet {

QString columnName(int column) {
    // Letters come out last first, with no digit for zero, hence the minus one: 28 gives "B", then
    // 1 gives "A", so "AB". Zero or less gives an empty name.
    QString name;
    for (; column > 0; column = (column - 1) / 26) name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

bool parseCell(const QString& address, int& row, int& column) {
    static const QRegularExpression cell(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const QRegularExpressionMatch m = cell.match(address.trimmed());
    if (!m.hasMatch()) return false;
    column = 0;
    // "AB" is 1, then 1 * 26 + 2 = 28. Three letters reach 18278, so a parsed address may still
    // lie past a format's limits.
    for (const QChar c : m.captured(1).toUpper()) column = column * 26 + (c.unicode() - u'A' + 1);
    row = m.captured(2).toInt();
    return row >= 1;
}

qint64 Sheet::integer(int row, int column) const {
    const QString t = text(row, column).trimmed();
    bool ok = false;
    const qint64 whole = t.toLongLong(&ok);
    // Tried first because a double would round whole numbers above 2^53.
    if (ok) return whole;
    const double d = t.toDouble(&ok);
    // Takes forms such as "1e3" or "12.0"; below 1e15 a double holds every whole number exactly.
    if (ok && d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<qint64>(d);
    throw SheetError(QString::fromUtf8("La cella %1%2 non contiene un numero intero: '%3'")
                         .arg(columnName(column))
                         .arg(row)
                         .arg(t));
}

void Sheet::write(const QString& address, const QVariant& value) {
    const QStringList corners = address.split(u':');
    int top = 0, left = 0, bottom = 0, right = 0;
    // Without a colon the first and last corner are the same text, so "A2" is a block of one cell.
    if (corners.size() > 2 || !parseCell(corners.first(), top, left) ||
        !parseCell(corners.last(), bottom, right))
        throw SheetError(QStringLiteral("Indirizzo di cella non valido: %1").arg(address));
    // The corners may come in either order: "F3:D1" covers the same cells as "D1:F3".
    for (int row = std::min(top, bottom); row <= std::max(top, bottom); ++row)
        for (int column = std::min(left, right); column <= std::max(left, right); ++column)
            write(row, column, value);
}

namespace {

std::unique_ptr<Workbook> openZip(const QString& path) {
    ZipArchive zip(path, ZipArchive::Mode::Read);
    if (zip.contains(QStringLiteral("xl/workbook.xml"))) return openXlsx(path);
    // Other OpenDocument files have a content.xml too, so the mimetype decides.
    if (zip.contains(QStringLiteral("content.xml")) &&
        zip.read(QStringLiteral("mimetype"))
            .startsWith("application/vnd.oasis.opendocument.spreadsheet"))
        return openOds(path);
    // Null lets the caller report an unrecognised format.
    return nullptr;
}

}  // namespace

std::unique_ptr<Workbook> Workbook::open(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.exists()) throw SheetError(QStringLiteral("Il file %1 non esiste.").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("Impossibile aprire il file %1. Dettaglio tecnico: %2")
                             .arg(name, file.errorString()));
    const QByteArray head = file.read(8);
    file.close();
    if (head.isEmpty()) throw SheetError(QString::fromUtf8("Il file %1 è vuoto.").arg(name));
    try {
        // A file shorter than the signature matches neither test and falls through to the last
        // error.
        if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) return openXls(path);
        if (head.startsWith("PK\x03\x04"))
            if (auto book = openZip(path)) return book;
    } catch (const std::bad_alloc&) {
        // what a file's content makes the reader take, past what the machine has
        throw SheetError(QString::fromUtf8("Il file %1 non si può leggere: la memoria del "
                                           "computer non basta per aprirlo. Dettaglio tecnico: "
                                           "std::bad_alloc")
                             .arg(name));
    }
    throw SheetError(QString::fromUtf8("Il file %1 non è un foglio di calcolo riconosciuto: sono "
                                       "accettati i formati .xls, .xlsx e .ods.")
                         .arg(name));
}

}  // namespace sheet
