#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "core/AutoBackup.h"
#include "core/SchemaCatalogue.h"
#include "core/SchemaUpgrade.h"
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

// Through the server too, a copy cut short makes no database: the restore is refused and the new
// database it began is dropped again; the whole copy goes through, held to the schema.
TEST(BackupServer, ACopyCutShortIsRefusedThroughTheServerAndLeavesNoDatabase) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    // the program's own connections use Firebird's variables for the server's user
    qputenv("ISC_USER", database.user().toUtf8());
    qputenv("ISC_PASSWORD", database.password().toUtf8());
    db::Connection source;
    database.configure(source);
    fillForBackup(source, 300);
    source.close();
    const QString file = database.path() + QStringLiteral(".fbk");
    db::Backup backup;
    backup.backup(database.connectionString(), file);
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = database.path() + QStringLiteral(".tagliata.fbk");
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(bytes.size() / 2));
    }
    const QString server = qEnvironmentVariable("TRIVOLA_TEST_SERVER");
    const QString fresh = database.path() + QStringLiteral(".nuovo.fdb");
    const auto accept = [&](const QString& restored) {
        core::acceptRestoredDatabase(restored, cut);
    };
    try {
        backup.restore(cut, server + u':' + fresh, false, {}, accept);
        FAIL() << "a copy cut short was restored";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("incompleta"))) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(fresh)) << "the database the restore began is dropped";
    backup.restore(file, server + u':' + fresh, false, {}, accept);
    db::Connection restored;
    restored.setDatabase(server + u':' + fresh);
    EXPECT_EQ(core::missingSchemaObjects(restored), QStringList());
    restored.close();
    for (const QString& f : {file, cut, fresh}) QFile::remove(f);
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
}

// A server's automatic backups come to this computer, where they are kept whole, named apart
// within one second and pruned to the last N taken; each restores to the server's data.
TEST(BackupServer, AutomaticBackupsOfAServersDatabaseAreKeptHereAndPruned) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection source;
    database.configure(source);
    fillForBackup(source, 100);
    const TableContents before = tableContents(source);
    source.close();
    QTemporaryDir program;
    QDir().mkpath(program.filePath(QStringLiteral("WinSetup")));
    {
        QFile settings(core::AutoBackup::settingsFile(program.path()));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Automatiche]\nConserva=2\n");
    }
    core::AutoBackup automatic(database.connectionString(), program.path());
    automatic.setCredentials(database.user(), database.password());
    QStringList taken;
    for (int i = 0; i < 3; ++i) taken << automatic.take();
    EXPECT_EQ(taken.size(), 3);
    EXPECT_EQ(QSet<QString>(taken.begin(), taken.end()).size(), 3) << "three names, one second";
    for (const QString& f : taken)
        EXPECT_EQ(QFileInfo(f).absolutePath(),
                  QDir(program.path()).filePath(QStringLiteral("Backup")));
    EXPECT_EQ(automatic.existing(), taken.mid(1)) << "the last two taken are kept";
    EXPECT_EQ(QDir(program.filePath(QStringLiteral("Backup"))).entryList(QDir::Files).size(), 2);

    const QString restored = program.filePath(QStringLiteral("r.fdb"));
    db::Backup().restore(taken.last(), restored, false);
    db::Connection c;
    c.setDatabase(restored);
    EXPECT_EQ(tableContents(c), before);
}

}  // namespace
