#include "ReplaceFile.h"

#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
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
#else
QString replaceFile(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return qt_error_string(errno);
}
#endif

}  // namespace db
