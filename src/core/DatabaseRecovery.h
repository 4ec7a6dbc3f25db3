#pragma once

#include <QString>

#include "platform/db/Error.h"

// What a database's folder may hold after a program was stopped half way (killed, a power cut),
// and what to tell the user when the database then does not open.
namespace core {

// Removes what interrupted work left beside a database file: the new file of a restore, the
// copy of an upgrade, the scratch database of a schema check (unless a program still has it
// open) and the unfinished backups in Backup/
// that nothing has written for a minute. Nothing for a database on a server.
void removeLeftovers(const QString& database);

// The newest backup of the database in its Backup/ folder (<name>-….fbk), empty when none.
QString newestBackup(const QString& database);

// A failure to open the database, with the backup to restore named after it when the file
// itself may be damaged (not when another program holds it or the file is not there).
db::Error withRecoveryHint(const db::Error& error, const QString& database);

}  // namespace core
