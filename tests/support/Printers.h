#pragma once

#include <QString>
#include <QVariant>
#include <ostream>

// Readable QString and QVariant in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QVariant& v, std::ostream* os) {
    *os << (v.isValid() ? v.toString().toStdString() + " (" + v.typeName() + ")" : "null");
}
