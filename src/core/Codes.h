#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>

// Codes (class, category, company, a card typed as text) as the database treats them: it pads
// the shorter text with blanks before comparing, so "RI" and "RI " are one code there. Every
// comparison of codes in the program goes through sameCode, so that a database that already
// holds padded codes groups and checks them as the engine does; every way in (windows,
// spreadsheets, command line) stores a code through trimCode.

namespace codes {

// A code as it is stored: without the blanks a sheet cell or a typist leaves around it.
inline QString trimCode(const QString& code) {
    return code.trimmed();
}

// The code without the trailing blanks the database ignores in its comparisons.
inline QStringView significant(QStringView code) {
    qsizetype n = code.size();
    while (n > 0 && code[n - 1] == u' ') --n;
    return code.left(n);
}

// Equal as the database compares them: trailing blanks do not count; case and leading blanks do.
inline bool sameCode(QStringView a, QStringView b) {
    return significant(a) == significant(b);
}

// One of the given codes, compared as the database does.
inline bool isOneOf(QStringView code, std::initializer_list<QStringView> codes) {
    for (QStringView c : codes)
        if (sameCode(code, c)) return true;
    return false;
}

}  // namespace codes
