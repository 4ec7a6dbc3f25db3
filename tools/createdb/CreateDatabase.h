#pragma once

#include <QString>
#include <QStringList>

namespace createdb {

QString schemaScript();
QString seedScript();

// What the command line asks for, read from its arguments (the program's name left out).
struct Request {
    enum class Kind { Create, Help, Refused };
    Kind kind = Kind::Refused;
    QString path;  // Create: the file, as given
    QString text;  // Refused: why, in Italian, one line
};
Request readArguments(const QStringList& arguments);
// How the tool is called, in Italian, several lines.
QString usage();

// Creates a new database file with the delivered schema and initial rows. Refuses a path where
// a file already exists (db::Error); a half-made file is removed when a step fails.
void createDatabase(const QString& path);

}  // namespace createdb
