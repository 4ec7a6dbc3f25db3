#pragma once

#include <QString>

namespace createdb {

QString schemaScript();
QString seedScript();

// Creates a new database file with the delivered schema and initial rows. Refuses a path where
// a file already exists (db::Error); a half-made file is removed when a step fails.
void createDatabase(const QString& path);

}  // namespace createdb
