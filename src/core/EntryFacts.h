#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <iterator>

#include "core/Codes.h"
#include "platform/dataset/Dataset.h"
#include "platform/db/Query.h"

// The facts of an entry (a row of ISCRITTI) that statements and rules all over the program test:
// whether it holds a place, waits, is absent or confirmed, its role and butt, whether its class
// is one of the young ones, its scores. Each is written here once, as a condition for a
// statement and, where the rules test a record in memory, as a C++ value, so that a new reader
// of the entries (a phone, a printout) finds them by name rather than by grep.
//
// The conditions take the alias the statement gives ISCRITTI ("I" gives "I.IS_INATTESA=0"), or
// none for the unqualified columns; they are fixed text, never anything the user typed.
namespace entry {

// --- roles on a butt (IS_CAPOSQ)
enum Role : int {
    Archer = 0,   // shoots and nothing more
    Marker = 1,   // "marcatore": keeps the butt's score sheet
    Captain = 2,  // "capopiazzola": in charge of the butt
};

// --- the butt (IS_PIAZZOLA) of an entry the assignment has not placed
inline constexpr int NoButt = -1;

// --- the six scores, in the order the score sheet, the score file and the phone list them
inline constexpr const char* ScoreColumns[] = {"IS_PUNTI",    "IS_SPOT",   "IS_SUPER",
                                               "IS_BERSAGLI", "IS_SPEC_1", "IS_SPEC_2"};
inline constexpr int ScoreCount = static_cast<int>(std::size(ScoreColumns));

inline QString scoreColumn(int i) {
    return QLatin1String(ScoreColumns[i]);
}

// Two values of a score the same: an empty score is a value of its own, equal only to another.
inline bool sameScore(const QVariant& a, const QVariant& b) {
    const bool an = db::isNullValue(a), bn = db::isNullValue(b);
    return an || bn ? an && bn : a.toLongLong() == b.toLongLong();
}

// --- the young classes: cubs and scouts never mark a butt unasked
inline bool isCub(QStringView klass) {
    return codes::isOneOf(klass, {u"CUM", u"CUF"});
}
inline bool isScout(QStringView klass) {
    return codes::isOneOf(klass, {u"SCM", u"SCF"});
}
inline bool isYoung(QStringView klass) {
    return isCub(klass) || isScout(klass);
}
// The same classes as a list for "IS_CLASSE IN (...)".
inline QString youngClassesSql() {
    return QStringLiteral("('CUM','CUF','SCM','SCF')");
}

// --- the same states of the current record of a dataset over ISCRITTI (a flag is set at 1)
inline bool isWaiting(const ds::Dataset& d) {
    return d.field(QStringLiteral("IS_INATTESA")).asInteger() == 1;
}
inline bool isAbsent(const ds::Dataset& d) {
    return d.field(QStringLiteral("IS_ASSENTE")).asInteger() == 1;
}
inline bool isConfirmed(const ds::Dataset& d) {
    return d.field(QStringLiteral("IS_CONFERMATO")).asInteger() == 1;
}
inline bool isAdmitted(const ds::Dataset& d) {
    return !isWaiting(d) && !isAbsent(d);
}

// --- conditions on ISCRITTI
namespace sql {

inline QString prefix(const QString& alias) {
    return alias.isEmpty() ? QString() : alias + u'.';
}

// Not on the waiting list (it may still be absent).
inline QString notWaiting(const QString& alias = {}) {
    return QStringLiteral("%1IS_INATTESA=0").arg(prefix(alias));
}
inline QString waiting(const QString& alias = {}) {
    return QStringLiteral("%1IS_INATTESA=1").arg(prefix(alias));
}
inline QString absent(const QString& alias = {}) {
    return QStringLiteral("%1IS_ASSENTE=1").arg(prefix(alias));
}
inline QString confirmed(const QString& alias = {}) {
    return QStringLiteral("%1IS_CONFERMATO=1").arg(prefix(alias));
}
inline QString paid(const QString& alias = {}) {
    return QStringLiteral("%1IS_PAGATO=1").arg(prefix(alias));
}
inline QString notPaid(const QString& alias = {}) {
    return QStringLiteral("%1IS_PAGATO<>1").arg(prefix(alias));
}
inline QString notAbsent(const QString& alias = {}) {
    return QStringLiteral("%1IS_ASSENTE=0").arg(prefix(alias));
}
// Holds a place: neither waiting nor absent. Such entries count against the places, get a butt
// and shoot.
inline QString admitted(const QString& alias = {}) {
    return notWaiting(alias) + QStringLiteral(" AND ") + notAbsent(alias);
}
// Shoots and is ranked: admitted and confirmed.
inline QString ranked(const QString& alias = {}) {
    return admitted(alias) + QStringLiteral(" AND ") + confirmed(alias);
}
inline QString noButt(const QString& alias = {}) {
    return QStringLiteral("%1IS_PIAZZOLA=%2").arg(prefix(alias)).arg(NoButt);
}
inline QString role(Role r, const QString& alias = {}) {
    return QStringLiteral("%1IS_CAPOSQ=%2").arg(prefix(alias)).arg(int(r));
}
// Points have been typed for the entry.
inline QString hasPoints(const QString& alias = {}) {
    return QStringLiteral("%1IS_PUNTI<>0").arg(prefix(alias));
}
// The entry's scores count for its butt: points typed on a confirmed entry.
inline QString scored(const QString& alias = {}) {
    return hasPoints(alias) + QStringLiteral(" AND ") + confirmed(alias);
}
// The butts of competition :G with scores, one row each.
inline QString scoredButts() {
    return QStringLiteral("SELECT DISTINCT IS_PIAZZOLA FROM ISCRITTI WHERE IS_IDGARA=:G AND ") +
           scored();
}

}  // namespace sql

}  // namespace entry
