#include "CsvFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "platform/ui/OutputPaths.h"

namespace ui {

namespace csv {

namespace {

// A spreadsheet program reads a cell that starts with one of these as a formula (a tab or a
// carriage return in front of one are skipped by some): such text gets an apostrophe in front,
// the mark spreadsheet programs take for "this is text". A number (-1, +2, -3,5) stays a number.
bool readAsFormula(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)*$"));
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' &&
        first != u'\r')
        return false;
    return !number.match(text).hasMatch();
}

}  // namespace

QString field(const QString& given) {
    const QString text = readAsFormula(given) ? QStringLiteral("'") + given : given;
    const bool quoted = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') ||
                        text.contains(u'\r') ||
                        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted) return text;
    QString doubled = text;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString line(const QStringList& fields) {
    QStringList written;
    written.reserve(fields.size());
    for (const QString& f : fields) written << field(f);
    return written.join(u';') + QStringLiteral("\r\n");
}

QByteArray document(const QStringList& header, const QVector<QStringList>& rows, bool bom) {
    QString text = line(header);
    for (const QStringList& row : rows) text += line(row);
    QByteArray bytes = bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    return bytes + text.toUtf8();
}

QString write(const QString& path, const QByteArray& content) {
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) return ui::unwritableReason(path);
    QSaveFile out(path);
    // unbuffered: a write that fails (a full disk) is kept as the file's error, not lost in the
    // flush at commit()
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (const QString why = ui::unwritableReason(path); !why.isEmpty()) return why;
        return QStringLiteral("Impossibile scrivere il file %1: %2").arg(shown, out.errorString());
    }
    if (out.write(content) != content.size() || !out.commit())
        return QString::fromUtf8(
                   "Impossibile scrivere il file %1: %2. Il file non è stato scritto.")
            .arg(shown, out.errorString());
    return {};
}

}  // namespace csv

}  // namespace ui
