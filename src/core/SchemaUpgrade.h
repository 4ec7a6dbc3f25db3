#pragma once

#include <QString>
#include <functional>

namespace db {
class Connection;
}

// The database records which version of the program's tables it has. A database made before a
// change gets the change when the program opens it: a backup first, then each upgrade step in a
// transaction of its own, in order. A database newer than the program is never written.
namespace core {

// The version this program makes and knows. db/schema.sql and db/seed.sql make it whole; the
// steps in SchemaUpgrade.cpp bring every older version to it.
inline constexpr int SchemaVersion = 4;

// What the database records; 1 for one made before versions were recorded.
int schemaVersion(db::Connection& connection);

struct SchemaUpgradeResult {
    int from = 0;
    int to = 0;
    QString backup;  // the copy taken before the first step, empty when none was taken
    bool upgraded() const { return from != to; }
};

// Brings the database to SchemaVersion. backup is called once, before anything is written,
// and answers the file it wrote (a failure throws and nothing changes); without it no copy is
// taken. A newer database is a db::Error that says so; a step that fails is a db::Error that
// names it, the steps before it stay done.
SchemaUpgradeResult upgradeSchema(db::Connection& connection,
                                  const std::function<QString()>& backup = {});

}  // namespace core
