#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// The database declares no character set: text travels as the Windows-1252 bytes that the
// program's users have always typed. Characters that code page cannot hold become '?'.
QByteArray toWin1252(const QString& text);
QString fromWin1252(const QByteArray& bytes);
QString fromWin1252(const char* data, int size);

}  // namespace db
