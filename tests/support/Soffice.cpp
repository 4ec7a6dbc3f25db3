/*
 * Reads a workbook through LibreOffice: sofficeCsv() has soffice convert it to CSV in a temporary
 * folder, then splits the file into lines and each line into cells. Both the output and the
 * profile folder vanish when the function returns.
 */
#include "Soffice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

bool sofficeAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

QString sofficeProfileOption(const QString& folder) {
    return QStringLiteral("-env:UserInstallation=") +
           QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

namespace {

// One CSV line as LibreOffice writes it: fields in double quotes may hold commas and doubled
// quotes.
QStringList splitCsv(const QString& line) {
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // The doubled quote is tested before the closing one, or its first half would end the
            // field. For example, a,"b ""c"", d" gives the two cells a and b "c", d.
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last field has no comma after it; a line ending in a comma thus yields a final empty
    // cell.
    cells << cell;
    return cells;
}

}  // namespace

QVector<QStringList> sofficeCsv(const QString& workbook, QString* error) {
    QTemporaryDir out;
    QTemporaryDir profile;
    QProcess p;
    // The filter options must keep comma and double quote as the delimiters, the only ones
    // splitCsv() knows.
    p.start(QStringLiteral("soffice"),
            {sofficeProfileOption(profile.path()),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
             QStringLiteral("--outdir"), out.path(), workbook});
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        if (error) *error = QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    // Only the last suffix is replaced: a.b.xlsx is looked for as a.b.csv.
    QFile csv(
        QDir(out.path()).filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".csv")));
    if (!csv.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("no CSV: ") + QString::fromLocal8Bit(p.readAllStandardOutput());
        return {};
    }
    QVector<QStringList> rows;
    // Empty lines are dropped, so row indexes count only the lines that hold something.
    for (const QString& line : QString::fromUtf8(csv.readAll()).split(u'\n'))
        if (!line.isEmpty()) rows << splitCsv(line.endsWith(u'\r') ? line.chopped(1) : line);
    return rows;
}
