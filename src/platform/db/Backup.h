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

    // Called with the restored database (the new file here, or the new database on the server)
    // before it takes the database's place: it throws db::Error to refuse it.
    using Acceptance = std::function<void(const QString& restored)>;

    Backup();
    void setCredentials(const QString& user, const QString& password);

    // Writes the backup of database to file. Here the engine writes it under a name of its own
    // beside the file (partialName), which takes the file's name only once the engine has told
    // the whole copy written, and as many bytes are there: a backup interrupted at any moment
    // leaves no file under the name asked for. An existing file is refused unless replace is
    // set. On a server the file is a path on the server's machine, written by the server under
    // its name, and a name already taken there is refused.
    void backup(const QString& database, const QString& file, const Progress& progress = {},
                bool replace = false);
    static QString partialName(const QString& file);

    // The backup of a database on a server written here, on this computer, as the server sends
    // it (under partialName until the server has sent it all): what automatic backups do, so
    // that they are counted and pruned like any file here. For a database here it is backup().
    void backupToHere(const QString& database, const QString& file, const Progress& progress = {});

    // Restores file into database: into a new file beside it first (restoringName), then
    // swapped in; the old file stays as <database>.bak until the new one is in place. The new
    // one is kept only when the engine read the copy to its end, it opens, and accept (when
    // given) takes it. Whatever interrupts it, the old database stays as it was and no new file
    // stays behind. An existing database is refused unless replace is set; the caller closes its
    // own connection to it first; it is opened (which writes to it) only once the new one has
    // been taken, to see that no one else uses it. On a server only a new database can be made (the
    // files there are out of this program's reach), and one refused is dropped again.
    void restore(const QString& file, const QString& database, bool replace,
                 const Progress& progress = {}, const Acceptance& accept = {});
    static QString restoringName(const QString& database);

    // Whether path is taken on the server of database ("host:/…"): a file this program cannot
    // look at, so the server is asked for its header's statistics (which writes nothing). Only
    // the server's "cannot open" counts as free.
    bool takenOnServer(const QString& database, const QString& path);

    // Refuses (db::Error) a database file here that another program, or another connection of
    // this one, has open: a restore must not swap it under them.
    void checkNotInUse(const QString& database);

    // The folder backups go to by default: Backup/ beside the database's file (for a server's
    // database, beside the program's own folder given).
    static QString folderFor(const QString& database, const QString& programDir = {});
    // A new backup file in that folder, named after the database and the time:
    // Backup/DB_TRIVOLA-2026-12-14_0335.fbk (a -2, -3… added when the name is taken here). The
    // folder is made only when a backup is written into it.
    static QString defaultFile(const QString& database, const QString& programDir = {},
                               const QDateTime& when = QDateTime::currentDateTime());

    // Whether database names a file through a server ("host:/path"), not a file here.
    static bool isRemote(const QString& database);
    // The same server's address for another of its files: "host:/path" with path.
    static QString onSameServer(const QString& database, const QString& path);

  private:
    QString m_user;
    QString m_password;
};

}  // namespace db
