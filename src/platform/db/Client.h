#pragma once

#include <QString>

namespace db {

// Whether the database engine's client can be used. On Linux it is linked into the program and
// always there. On Windows fbclient.dll is looked for when first needed: beside the program (the
// Firebird 3 zip kit copied there gives the embedded engine), then in an installed Firebird 3.
// Empty when found; otherwise an Italian message that says what to copy where.
QString clientMissing();

}  // namespace db
