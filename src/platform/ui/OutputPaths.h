#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace ui {

// What no output file (a printout, an export, a picture) may ever replace: the open database
// and everything in the program's own folder (the programs, the staged templates, the federation
// workbook, the database folder, the original templates, the window settings).
struct ProtectedPaths {
    QString database;       // the open database: a file, or host:/path on a server
    QString programFolder;  // the folder the program runs from
};

namespace detail {

inline Qt::CaseSensitivity pathCase() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// Where path really leads: symbolic links, "." and ".." resolved. A file not there yet is
// placed in its folder as that folder really is; a missing folder leaves the path as written.
inline QString realPath(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    if (info.isSymLink()) return realPath(info.symLinkTarget());  // a link to a file not there yet
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}

inline bool samePath(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, pathCase()) == 0;
}

inline bool isWithin(const QString& path, const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return samePath(path, folder) || path.startsWith(prefix, pathCase());
}

// The database's file where this computer can see it: the path itself, or for a server's
// "host:/path" (or "host/port:/path") the path after the host when it is a file here too.
inline QStringList databaseFiles(const QString& database) {
    QStringList files;
    if (database.isEmpty()) return files;
    if (QFileInfo::exists(database)) files << QFileInfo(database).canonicalFilePath();
    const qsizetype colon = database.indexOf(u':');
    if (colon > 1) {  // one letter before it is a Windows drive, not a host
        const QString local = database.mid(colon + 1);
        if (QFileInfo::exists(local)) files << QFileInfo(local).canonicalFilePath();
    }
    return files;
}

}  // namespace detail

// Why path may not be written as an output, as the message for the user; empty when it may.
// Paths are compared by where they really lead, so that a relative path, a symbolic link or a
// ".." reaching the database is refused like the database's own name.
inline QString outputRefusal(const QString& path, const ProtectedPaths& protectedPaths) {
    const QString shown = QDir::toNativeSeparators(path);
    if (path.trimmed().isEmpty()) return QStringLiteral("Indicare il nome del file da scrivere.");
    if (QFileInfo(path).isDir())
        return QString::fromUtf8(
                   "Impossibile scrivere su %1: è una cartella. Indicare il nome di "
                   "un file.")
            .arg(shown);
    const QString real = detail::realPath(path);
    for (const QString& database : detail::databaseFiles(protectedPaths.database))
        if (detail::samePath(real, database))
            return QString::fromUtf8(
                       "Impossibile scrivere su %1: è il database del programma. "
                       "Scegliere un altro file.")
                .arg(shown);
    const QString program = protectedPaths.programFolder.isEmpty()
                                ? QString()
                                : QFileInfo(protectedPaths.programFolder).canonicalFilePath();
    if (detail::isWithin(real, program))
        return QString::fromUtf8(
                   "Impossibile scrivere su %1: è nella cartella del programma, "
                   "che contiene i suoi file. Scegliere un'altra cartella.")
            .arg(shown);
    return {};
}

// Why no file can be written at path, in Italian, when its folder is missing or no file can be
// made in it; empty when it may be. Work that saves something before its file is written asks
// first; a writer whose file did not open asks why.
inline QString unwritableReason(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return QString::fromUtf8("Impossibile scrivere il file %1: la cartella %2 non esiste.")
            .arg(shown, QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable())
        return QString::fromUtf8(
                   "Impossibile scrivere il file %1: nella cartella %2 non si possono creare "
                   "file. Scegliere un'altra cartella.")
            .arg(shown, QDir::toNativeSeparators(folder.filePath()));
    return {};
}

}  // namespace ui
