#include "ReplaceFile.h"

#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#endif

namespace db {

#ifdef Q_OS_WIN
QString replaceFile(const QString& from, const QString& to) {
    const std::wstring source = from.toStdWString(), target = to.toStdWString();
    // A rename within the volume, as rename(2) is. Not ReplaceFileW: when it fails half way
    // without a backup name it can leave the old file under a name of its own, and `to` gone.
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return qt_error_string(int(GetLastError()));
}

QString renameNoReplace(const QString& from, const QString& to) {
    const std::wstring source = from.toStdWString(), target = to.toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    return qt_error_string(int(GetLastError()));
}
#else
QString replaceFile(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return qt_error_string(errno);
}

QString renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    // A second name that cannot take an existing one, then the first name goes: link(2) refuses
    // a name that is taken, on every file system this program keeps files on.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return {};
    }
    const int failure = errno;
    // a file system without hard links (a memory stick's): the name is looked at, then taken
    if (failure != EPERM && failure != ENOTSUP && failure != ENOSYS)
        return qt_error_string(failure);
    if (::access(target.constData(), F_OK) == 0) return qt_error_string(EEXIST);
    if (std::rename(source.constData(), target.constData()) != 0) return qt_error_string(errno);
    return {};
}
#endif

}  // namespace db
