#pragma once

#include <QString>

// An entry outlives its archer: an archer deleted from the register (by hand, or by an update that
// deletes the archers a sheet no longer lists, provisional cards included) may still be entered in
// a competition. Such an entry is never dropped from a list or a ranking: every statement that
// shows or ranks entrants reads the register with a LEFT JOIN, and the entry appears under its card
// with this name in place of the archer's.
namespace archer_name {

inline const QString Missing = QStringLiteral("(arciere non in archivio)");

// The SQL expression of "surname name" for a statement that LEFT JOINs ARCIERI, alias the table's
// alias (empty for none): the placeholder name when the archer's row is gone.
inline QString sql(const QString& alias = {}) {
    const QString p = alias.isEmpty() ? QString() : alias + u'.';
    return QStringLiteral("COALESCE(%1AR_COGNOME||' '||%1AR_NOME, '%2')").arg(p, Missing);
}

// The surname column "AR_COGNOME" for a statement that LEFT JOINs ARCIERI (no alias): the
// placeholder name when the archer's row is gone, so that printouts need no rule of their own.
// An ORDER BY of such a statement names the table's column as ARCIERI.AR_COGNOME.
inline QString surnameSql() {
    return QStringLiteral("IIF(AR_TESSERA IS NULL, '%1', AR_COGNOME) AS AR_COGNOME").arg(Missing);
}

}  // namespace archer_name
