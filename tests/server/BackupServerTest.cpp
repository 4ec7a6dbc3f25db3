#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/db/Backup.h"
#include "platform/db/Error.h"
#include "support/BackupSupport.h"
#include "support/ServerDatabase.h"

// A database on a server is backed up and restored by the server's own services: the files are
// paths on its machine (here the same one, in its data folder).
namespace {

TEST(BackupServer, TheServerWritesTheBackupAndRestoresItIntoANewDatabaseOnly) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection source;
    database.configure(source);
    fillForBackup(source, 50);
    const TableContents before = tableContents(source);
    source.close();

    const QString file = database.path() + QStringLiteral(".fbk");
    const QString copy = database.path() + QStringLiteral(".copia.fdb");
    db::Backup backup;
    backup.setCredentials(database.user(), database.password());
    int lines = 0;
    backup.backup(database.connectionString(), file, [&](const QString& l) {
        lines += !l.isEmpty();
        return true;
    });
    EXPECT_GT(lines, 10);
    EXPECT_GT(QFileInfo(file).size(), 0) << "written by the server, on its machine";

    const QString server = qEnvironmentVariable("TRIVOLA_TEST_SERVER");
    backup.restore(file, server + u':' + copy, false);
    db::Connection restored;
    restored.setDatabase(server + u':' + copy);
    restored.setCredentials(database.user(), database.password());
    EXPECT_EQ(tableContents(restored), before);
    restored.close();

    // the files of a server are out of reach for the swap: only a new database is made
    try {
        backup.restore(file, database.connectionString(), true);
        FAIL() << "replaced on a server";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("database nuovo"))) << e.what();
    }
    try {
        backup.restore(file, server + u':' + copy, false);
        FAIL() << "an existing database on the server was written over";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Ripristino di "))) << e.what();
    }
    QFile::remove(file);
    QFile::remove(copy);
}

// The server's files are never written over: a backup onto another database or any file there is
// refused and the file keeps its bytes; a free name goes through.
TEST(BackupServer, ABackupOntoAFileTakenOnTheServerIsRefused) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    ServerDatabase other;
    db::Backup backup;
    backup.setCredentials(database.user(), database.password());
    const QString text = database.path() + QStringLiteral(".txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("appunti");
    }
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray otherBytes = bytes(other.path());
    for (const QString& taken : {other.path(), text}) {
        SCOPED_TRACE(taken.toStdString());
        try {
            backup.backup(database.connectionString(), taken);
            FAIL() << "a file on the server was written over";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("esiste già sul server"))) << e.what();
        }
    }
    EXPECT_EQ(bytes(other.path()), otherBytes);
    EXPECT_EQ(bytes(text), QByteArray("appunti"));
    const QString free = database.path() + QStringLiteral(".nuova.fbk");
    backup.backup(database.connectionString(), free);
    EXPECT_GT(QFileInfo(free).size(), 0);
    QFile::remove(free);
    QFile::remove(text);
}

}  // namespace
