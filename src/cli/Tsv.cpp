/*
 * Turns values and rows into the text the commands print, as tab-separated lines or, for lists run
 * with --csv, as CSV. writeListRow chooses the format for each row and remembers in the context
 * that the list has begun.
 */
#include "Tsv.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

#include "platform/ui/CsvFile.h"

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

// False for a stream that does not write to a file, such as one on a string, and for a file
// without a handle.
bool toTerminal(const QTextStream& out) {
    const auto* file = qobject_cast<const QFile*>(out.device());
    return file && file->handle() >= 0 && isatty(file->handle());
}

}  // namespace

// Null becomes an empty cell, and dates have a fixed form such as 2024-03-05 whatever the locale.
QString cell(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

void writeRow(QTextStream& out, const QStringList& cells) {
    // A tab or line break inside a cell would split the row, so each such character becomes a
    // space.
    static const QRegularExpression separators(QStringLiteral("[\t\r\n]"));
    QStringList flat;
    flat.reserve(cells.size());
    for (const QString& c : cells) flat << QString(c).replace(separators, QStringLiteral(" "));
    out << flat.join(u'\t') << '\n';
}

Option csvOption() {
    return {QStringLiteral("csv"),
            {},
            QString::fromUtf8(
                "l'elenco in formato CSV per i fogli di calcolo (campi separati da \";\", righe "
                "chiuse da CR LF, UTF-8 con il BOM in testa, che sul terminale si omette) "
                "invece che separato da tabulazioni")};
}

void writeListRow(Context& c, const QStringList& cells) {
    if (!c.args.options.contains(QStringLiteral("csv"))) {
        writeRow(c.out, cells);
        return;
    }
    // The BOM goes out once, before the first row; listStarted carries that across calls.
    if (!c.listStarted && !toTerminal(c.out)) c.out << QChar(0xFEFF);
    c.listStarted = true;
    c.out << ui::csv::line(cells);
}

}  // namespace cli
