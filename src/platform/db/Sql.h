#pragma once

#include <QString>
#include <QStringList>

namespace db {

// A statement with its named parameters (":NAME") turned into the engine's positional "?".
// names holds, for each "?" in order, the upper-case parameter name; a name may repeat.
struct ParsedSql {
    QString text;
    QStringList names;
};

// Parameters are recognised outside string literals, quoted identifiers and comments.
ParsedSql parseParameters(const QString& sql);

// The statements of a script separated by ";" (outside literals and comments), trimmed; empty
// statements are dropped.
QStringList splitScript(const QString& script);

// True for a plain SQL identifier (letters, digits, "_" and "$", not starting with a digit):
// what may be written into a statement where a parameter cannot stand, such as a generator.
bool isPlainIdentifier(const QString& name);

}  // namespace db
