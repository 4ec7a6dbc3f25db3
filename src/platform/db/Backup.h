#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "Connection.h"
#include "Error.h"

namespace db {

// Backup and restore of a whole database in the engine's own backup format (the one gbak reads
// and writes), through the engine's services: no outside program. A plain path works on the
// embedded engine; "host:/path" (or "host/port:/path") asks that server's services, and then the
// backup file is a path on the server's machine, not on this one.
class Backup {
  public:
    // Called with each line the engine reports while it works; answering false asks it to stop
    // (the operation then throws Stopped and leaves nothing half written behind).
    using Progress = std::function<bool(const QString& line)>;

    // The operation was stopped through its progress callback.
    class Stopped : public Error {
      public:
        Stopped() : Error(QStringLiteral("Operazione interrotta.")) {}
    };

    Backup();
    void setCredentials(const QString& user, const QString& password);

    // Writes the backup of database to file; an existing file is refused.
    void backup(const QString& database, const QString& file, const Progress& progress = {});

    // Restores file into database: into a new file beside it first (<database>.restoring), opened
    // to check it, then swapped in; the old file stays as <database>.bak until the new one is in
    // place. Whatever interrupts it, the old database stays as it was. An existing database is
    // refused unless replace is set; the caller closes its own connection to it first. On a
    // server only a new database can be made (the files there are out of this program's reach).
    void restore(const QString& file, const QString& database, bool replace,
                 const Progress& progress = {});

    // Refuses (db::Error) a database file here that another program, or another connection of
    // this one, has open: a restore must not swap it under them.
    void checkNotInUse(const QString& database);

    // The folder backups go to by default: Backup/ beside the database's file (for a server's
    // database, beside the program's own folder given).
    static QString folderFor(const QString& database, const QString& programDir = {});
    // A new backup file in that folder, named after the database and the time:
    // Backup/DB_TRIVOLA-2026-12-14_0335.fbk (a -2, -3… added when the name is taken). The folder
    // is created when missing.
    static QString defaultFile(const QString& database, const QString& programDir = {},
                               const QDateTime& when = QDateTime::currentDateTime());

    // Whether database names a file through a server ("host:/path"), not a file here.
    static bool isRemote(const QString& database);

  private:
    QString m_user;
    QString m_password;
};

}  // namespace db
