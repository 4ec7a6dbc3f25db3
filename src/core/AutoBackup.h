#pragma once

#include <QString>
#include <QStringList>

#include "platform/db/Backup.h"

namespace core {

// The backup taken before work that deletes or rewrites much (an archer update with deletion,
// all the entrants deleted, a competition deleted, every butt reassigned, a restore): written to
// Backup/ beside the database (for a database on a server, sent by the server to Backup/ in the
// program's folder on this computer) under a name of its own (…-auto-<date>_<time>-n<number>.fbk,
// the number counting them in the order they were taken), keeping only the last N taken (backups
// made by hand are never touched). N comes from WinSetup/Backup.ini, [Automatiche] Conserva (10
// when missing or not a positive number).
class AutoBackup {
  public:
    // database: the file or server path to back up; programDir: the program's folder, where
    // the setting is kept.
    AutoBackup(QString database, QString programDir);

    void setCredentials(const QString& user, const QString& password) {
        m_backup.setCredentials(user, password);
    }

    // Takes the backup and prunes the old ones; answers the file written. A failure is a
    // db::Error saying why (the caller then does not do its work).
    QString take(const db::Backup::Progress& progress = {});

    // How many automatic backups are kept.
    int keep() const;
    static constexpr int kDefaultKeep = 10;
    // The setting's file: <programDir>/WinSetup/Backup.ini.
    static QString settingsFile(const QString& programDir);
    // The automatic backups of database there are, first taken first.
    QStringList existing() const;

    // The line the operation's message ends with.
    static QString messageLine(const QString& file);

    // Where they go: Backup/ beside the database; for a database on a server, Backup/ in the
    // program's folder on this computer (the server sends the copy).
    QString folder() const;

  private:
    QString m_database;
    QString m_programDir;
    db::Backup m_backup;
};

}  // namespace core
