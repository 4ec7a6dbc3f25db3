/*
 * Backs up and restores real databases and compares their full contents before and after. Progress
 * lines arrive through a callback whose return value decides whether the work goes on. A restore
 * builds its result under a name ending in .restoring, so the checks look both at the data and at
 * the files left in the folder. The last test covers how a default backup name is made and how a
 * server's path is told from a local one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include "platform/db/Backup.h"
#include "platform/db/Error.h"
#include "support/BackupSupport.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

TEST(Backup, RestoreGivesBackEveryRowOfEveryTable) {
    TestDatabase source;
    fillForBackup(source.connection(), 300);
    // Taken before the backup, as the reference that the restored copy is compared with.
    const TableContents before = tableContents(source.connection());
    source.connection().close();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copia.fbk"));
    QStringList lines;
    db::Backup backup;
    // Returning true lets the work continue. Empty lines are left out, so the count below stands
    // for lines that say something.
    backup.backup(source.path(), file, [&](const QString& line) {
        if (!line.isEmpty()) lines << line;
        return true;
    });
    ASSERT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_GT(lines.size(), 10) << "the engine's verbose lines reach the callback";

    const QString restored = dir.filePath(QStringLiteral("ripristinato.fdb"));
    // Cleared so that the next count measures the restore alone.
    lines.clear();
    backup.restore(file, restored, false, [&](const QString& line) {
        if (!line.isEmpty()) lines << line;
        return true;
    });
    EXPECT_GT(lines.size(), 10);
    // The working name must be gone once the restored database has its final one.
    EXPECT_FALSE(QFileInfo::exists(restored + QStringLiteral(".restoring")));
    db::Connection c;
    c.setDatabase(restored);
    const TableContents after = tableContents(c);
    // Table names are compared first and must match, because the loop walks only the names known
    // before and would miss an extra table in the copy.
    ASSERT_EQ(after.keys(), before.keys());
    for (const QString& table : before.keys())
        EXPECT_EQ(after.value(table), before.value(table)) << table.toStdString();
    // Guards against a comparison that passes only because both sides are empty.
    EXPECT_GE(after.value(QStringLiteral("ARCIERI")).size(), 300);
}

TEST(Backup, RestoreReplacesAnExistingDatabaseOnlyWhenAskedAndKeepsNoLeftovers) {
    TestDatabase target;
    fillForBackup(target.connection(), 20);
    const TableContents full = tableContents(target.connection());
    target.connection().close();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copia.fbk"));
    db::Backup backup;
    backup.backup(target.path(), file);

    // the database changes after its backup
    execSql(target.connection(), QStringLiteral("delete from ISCRITTI"));
    // The database now differs from its backup, so old and restored contents cannot be mistaken
    // for each other.
    execSql(target.connection(), QStringLiteral("delete from ARCIERI"));
    const TableContents emptied = tableContents(target.connection());
    target.connection().close();

    try {
        backup.restore(file, target.path(), false);
        FAIL() << "an existing database is replaced only when asked";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("esiste già"))) << e.what();
    }
    // Reading the contents opens the connection again, and it is deliberately not closed here: it
    // is the attachment that makes the next restore fail as "in uso".
    EXPECT_EQ(tableContents(target.connection()), emptied) << "the refused restore wrote nothing";

    // a second attachment (another window, another program) holds it: refused
    try {
        backup.restore(file, target.path(), true);
        FAIL() << "a database in use is not swapped under its users";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("in uso"))) << e.what();
    }
    // With the last attachment gone, the same call that was just refused can succeed.
    target.connection().close();

    backup.restore(file, target.path(), true);
    EXPECT_EQ(tableContents(target.connection()), full);
    target.connection().close();
    const QDir folder = QFileInfo(target.path()).dir();
    // Comparing the whole file list catches leftovers under any name.
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{QStringLiteral("test.fdb")})
        << "neither the .restoring file nor the .bak stays behind";
}

TEST(Backup, AFailedRestoreLeavesTheDatabaseAsItWas) {
    TestDatabase target;
    fillForBackup(target.connection(), 5);
    const TableContents before = tableContents(target.connection());
    target.connection().close();

    QTemporaryDir dir;
    const QString notABackup = dir.filePath(QStringLiteral("non-una-copia.fbk"));
    {
        // The inner block closes the file at its end, so all 64 KiB are on disk before the restore
        // reads them.
        QFile f(notABackup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'x'));
    }
    db::Backup backup;
    try {
        // Replacing is allowed and no connection is open, so the bad content is the only reason
        // left to fail.
        backup.restore(notABackup, target.path(), true);
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Ripristino di "))) << e.what();
    }
    EXPECT_EQ(tableContents(target.connection()), before);
    EXPECT_FALSE(QFileInfo::exists(target.path() + QStringLiteral(".restoring")));

    try {
        // A missing backup file gets its own message, and an existing target is no obstacle to
        // reaching it.
        backup.restore(dir.filePath(QStringLiteral("manca.fbk")), target.path(), true);
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("non esiste"))) << e.what();
    }
}

TEST(Backup, StoppingFromTheProgressLeavesNoFile) {
    TestDatabase source;
    fillForBackup(source.connection(), 50);
    source.connection().close();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copia.fbk"));
    db::Backup backup;
    int calls = 0;
    // The callback answers true on calls 1 and 2 and false on call 3, so the stop comes when work
    // has begun. It surfaces as Stopped, which callers can tell from a failure.
    EXPECT_THROW(backup.backup(source.path(), file, [&](const QString&) { return ++calls < 3; }),
                 db::Backup::Stopped);
    EXPECT_FALSE(QFileInfo::exists(file));

    // Succeeds under the same name only because the stopped backup removed its partial file; an
    // existing one would be refused.
    backup.backup(source.path(), file);
    const QString restored = dir.filePath(QStringLiteral("r.fdb"));
    // Without the reset the counter would already be at 3 and the restore would stop at its first
    // call.
    calls = 0;
    EXPECT_THROW(backup.restore(file, restored, false, [&](const QString&) { return ++calls < 3; }),
                 db::Backup::Stopped);
    EXPECT_FALSE(QFileInfo::exists(restored));
    EXPECT_FALSE(QFileInfo::exists(restored + QStringLiteral(".restoring")));
}

TEST(Backup, AnExistingBackupFileIsNotOverwritten) {
    TestDatabase source;
    source.connection().close();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copia.fbk"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mio");
    }
    // A backup has no replace option like the one restore takes: a file already there is an error,
    // and its content must stay as it was.
    EXPECT_THROW(db::Backup().backup(source.path(), file), db::Error);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mio"));
}

TEST(BackupFile, NamedAfterTheDatabaseAndTimeInABackupFolderBesideIt) {
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("DataBase/DB_TRIVOLA.FDB"));
    // The name keeps hours and minutes but no seconds: 03:35:20 becomes 0335. Two backups in one
    // minute would therefore share a name, which the -2 below resolves.
    const QDateTime when(QDate(2026, 12, 14), QTime(3, 35, 20));
    const QString first = db::Backup::defaultFile(database, {}, when);
    EXPECT_EQ(first,
              dir.filePath(QStringLiteral("DataBase/Backup/DB_TRIVOLA-2026-12-14_0335.fbk")));
    EXPECT_FALSE(QFileInfo(first).dir().exists())
        << "the folder is made only when a backup goes into it (a dialog given up leaves none)";
    QDir().mkpath(QFileInfo(first).path());
    // The temporary QFile creates an empty file and closes it at the end of the statement; its
    // existence is enough to make the name count as taken.
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(db::Backup::defaultFile(database, {}, when),
              dir.filePath(QStringLiteral("DataBase/Backup/DB_TRIVOLA-2026-12-14_0335-2.fbk")))
        << "a name already taken in the same minute gets a number";

    EXPECT_TRUE(db::Backup::isRemote(QStringLiteral("server:/dati/DB_TRIVOLA.FDB")));
    EXPECT_TRUE(db::Backup::isRemote(QStringLiteral("10.0.0.2/3051:/dati/DB_TRIVOLA.FDB")));
    // A colon alone does not make a path remote: here it follows a drive letter, not a server
    // name.
    EXPECT_FALSE(db::Backup::isRemote(QStringLiteral("C:\\Trivola\\DB_TRIVOLA.FDB")));
    EXPECT_FALSE(db::Backup::isRemote(QStringLiteral("/opt/trivola/DB_TRIVOLA.FDB")));
    // The server name is dropped and no Backup folder is added, unlike for a local database.
    EXPECT_EQ(db::Backup::defaultFile(QStringLiteral("server:/dati/DB_TRIVOLA.FDB"), {}, when),
              QStringLiteral("/dati/DB_TRIVOLA-2026-12-14_0335.fbk"))
        << "a server writes beside its database, a path on its own machine";
}

}  // namespace
