#include "ReplaceFile.h"

#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace db {

#ifdef Q_OS_WIN
namespace {

QString lastError() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out =
        text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("errore %1").arg(code);
    if (text) LocalFree(text);
    return out;
}

}  // namespace

QString replaceFile(const QString& from, const QString& to) {
    const std::wstring source = from.toStdWString(), target = to.toStdWString();
    // A rename within the volume, as rename(2) is. Not ReplaceFileW: when it fails half way
    // without a backup name it can leave the old file under a name of its own, and `to` gone.
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return lastError();
}
#else
QString replaceFile(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif

}  // namespace db
