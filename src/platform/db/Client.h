#pragma once

#include <QString>

namespace db {

// Whether the database engine's client can be used. On Linux it is linked into the program and
// always there. On Windows fbclient.dll is looked for when first needed: beside the program (the
// Firebird 3 zip kit copied there gives the embedded engine), then in an installed Firebird 3.
// Empty when found; otherwise an Italian message that says what to copy where.
QString clientMissing();

// On Windows a database file of this PC opens through the engine that comes beside the client
// (plugins\engine12.dll of the Firebird 3 zip kit) or through a Firebird server running here;
// the client alone reaches only servers. Asked once such a file could not be opened: an Italian
// message saying what to copy where, or how to name a server's database, when the engine is not
// beside the client; empty when it is, for a server's database and on Linux.
QString engineMissing(const QString& database);

}  // namespace db
