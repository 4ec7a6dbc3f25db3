#pragma once

#include <QString>
#include <functional>

namespace db {
class Connection;
}

// The database records which version of the program's tables it has. A database made before a
// change gets the change when the program opens it: a backup first, then each upgrade step in a
// transaction of its own, in order. A database newer than the program, or one that is not the
// program's at all, is never written.
//
// A file here is upgraded as a copy beside it (<database>.upgrading), held to the schema a new
// database gets, and only then put in the database's place in one rename: the engine's changes
// to tables are not all-or-nothing when its process is killed half way, so the database itself
// is never the one being changed. A database on a server is upgraded where it is (the server
// finishes or undoes a step whatever happens to this program).
namespace core {

// The version this program makes and knows. db/schema.sql and db/seed.sql make it whole; the
// steps in SchemaUpgrade.cpp bring every older version to it.
inline constexpr int SchemaVersion = 8;

// What the database records; 1 for one made before versions were recorded.
int schemaVersion(db::Connection& connection);

struct SchemaUpgradeResult {
    int from = 0;
    int to = 0;
    QString backup;  // the copy taken before the first step, empty when none was taken
    bool upgraded() const { return from != to; }
};

// Called before each statement of a step (statement 0, 1…) and once after the step's last
// (statement -1): where a test makes an upgrade fail.
using UpgradeProbe = std::function<void(int step, int statement)>;

// Brings the database to SchemaVersion. backup is called once, before anything is written,
// and answers the file it wrote (a failure throws and nothing changes); without it no copy is
// taken. A newer database, or one that is not the program's, is a db::Error that says so; a
// step that fails is a db::Error that names it: a file here then stays as it was, a database on
// a server keeps the steps before it. The connection is open on the database afterwards.
SchemaUpgradeResult upgradeSchema(db::Connection& connection,
                                  const std::function<QString()>& backup = {},
                                  const UpgradeProbe& probe = {});

// Takes a database just restored from file (a new file, or a new database on a server) only when
// it is the program's, not newer than the program, and whole: an older one is upgraded where it
// is first. Otherwise a db::Error that says why.
void acceptRestoredDatabase(const QString& restored, const QString& file);

// The copy an upgrade works on beside a database file.
QString upgradingName(const QString& database);

}  // namespace core
