#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/AutoBackup.h"
#include "core/BackupRestore.h"
#include "core/Data.h"
#include "core/DatabaseRecovery.h"
#include "core/SchemaCatalogue.h"
#include "core/SchemaUpgrade.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Backup.h"
#include "platform/db/Error.h"
#include "support/BackupSupport.h"
#include "support/FirstSchemaDatabase.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// Backups, restores and upgrades under the faults they exist for: a copy cut short, another
// program's or a newer program's copy, an upgrade that fails half way.
namespace {

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A backup of the whole schema and a club's rows, then backups that must never be restored.
class RestoreRefusals : public ::testing::Test {
  protected:
    RestoreRefusals() {
        fillForBackup(source.connection(), 300);
        source.connection().close();
        good = dir.filePath(QStringLiteral("buona.fbk"));
        db::Backup().backup(source.path(), good);
        fillForBackup(target.connection(), 5);
        target.connection().close();
    }
    // A file in dir with the first `size` bytes of the good backup.
    QString cut(const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        writeFile(path, readFile(good).left(size));
        return path;
    }
    // Restores file over the target database with a scripted yes; answers the refusal's text.
    QString refusal(const QString& file, bool restores = false) {
        TData data(target.path());
        ScriptedPrompter user;
        data.setPrompter(&user);
        user.expectAsk(
            QString::fromUtf8("Il database %1 esiste già: sostituirlo con la copia %2?")
                .arg(QDir::toNativeSeparators(target.path()), QDir::toNativeSeparators(file)),
            QStringLiteral("Ripristino del database"), ui::Button::Yes);
        if (restores)
            user.expectShowStartingWith(QStringLiteral("Ripristino completato"),
                                        QStringLiteral("Ripristino del database"));
        core::BackupRestore steps(data, user, program.path());
        try {
            steps.RestoreFrom(file, target.path());
        } catch (const db::Error& e) {
            return e.text();
        } catch (const ds::UserError& e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir dir;
    QTemporaryDir program;
    TestDatabase source;
    TestDatabase target;
    QString good;
};

TEST_F(RestoreRefusals, ACopyCutShortForeignOrNewerIsRefusedAndNothingIsTouched) {
    const qint64 size = QFileInfo(good).size();
    ASSERT_GT(size, 64 * 1024);

    // another program's database, and one of a later version of this one
    const QString foreign = dir.filePath(QStringLiteral("altro.fbk"));
    {
        const QString path = dir.filePath(QStringLiteral("altro.fdb"));
        db::Connection::create(path);
        db::Connection c;
        c.setDatabase(path);
        execSql(c, QStringLiteral("create table FATTURE (NUMERO integer)"));
        c.close();
        db::Backup().backup(path, foreign);
    }
    const QString newer = dir.filePath(QStringLiteral("nuova.fbk"));
    {
        TestDatabase later;
        execSql(later.connection(), QStringLiteral("update VERSIONE_SCHEMA set VS_VERSIONE = 99"));
        later.connection().close();
        db::Backup().backup(later.path(), newer);
    }
    struct Case {
        const char* name;
        QString file;
        QString reason;
    };
    const Case cases[] = {
        {"cut at 10%", cut(QStringLiteral("dieci.fbk"), size / 10), QStringLiteral("incompleta")},
        {"cut at 50%", cut(QStringLiteral("meta.fbk"), size / 2), QStringLiteral("incompleta")},
        {"all but the last 4 KB", cut(QStringLiteral("quasi.fbk"), size - 4096),
         QStringLiteral("incompleta")},
        {"another program's", foreign, QStringLiteral("non è di un database di Trivola")},
        {"a newer version's", newer, QStringLiteral("versione più recente di Trivola")},
    };
    const QByteArray before = fileHash(target.path());
    const QStringList files = QDir(QFileInfo(target.path()).path()).entryList(QDir::Files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = refusal(c.file);
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_EQ(fileHash(target.path()), before) << "the database is byte for byte as it was";
        const QStringList after = QDir(QFileInfo(target.path()).path()).entryList(QDir::Files);
        EXPECT_EQ(after, files) << "nothing left beside it: " << after.join(u' ').toStdString();
    }
    // the good one goes through, and what it made is whole
    EXPECT_EQ(refusal(good, true), QString());
    db::Connection c;
    c.setDatabase(target.path());
    EXPECT_EQ(core::missingSchemaObjects(c), QStringList());
    EXPECT_EQ(storedValue(c, QStringLiteral("select count(*) from ARCIERI")).toLongLong(), 300);
}

TEST_F(RestoreRefusals, AnOlderCopyIsUpgradedAsItIsRestored) {
    FirstSchemaDatabase old;
    old.connection.close();
    const QString file = dir.filePath(QStringLiteral("vecchia.fbk"));
    db::Backup().backup(old.path, file);
    EXPECT_EQ(refusal(file, true), QString());
    db::Connection c;
    c.setDatabase(target.path());
    EXPECT_EQ(core::schemaVersion(c), core::SchemaVersion);
    EXPECT_EQ(core::missingSchemaObjects(c), QStringList());
    EXPECT_EQ(storedValue(c, QStringLiteral("select IS_PUNTI from ISCRITTI where IS_TESSERA = 7")),
              250);
}

TEST(SchemaCatalogue, ANewDatabaseLacksNothingAndALostKeyOrTriggerIsSeen) {
    TestDatabase database;
    EXPECT_EQ(core::missingSchemaObjects(database.connection()), QStringList());
    EXPECT_TRUE(core::isTrivolaDatabase(database.connection()));
    execSql(database.connection(), QStringLiteral("drop trigger TR_ISCRITTI_CLASSIFICA_CANC"));
    execSql(database.connection(), QStringLiteral("alter index IX_ARCIERI_COGNOME inactive"));
    const QStringList missing = core::missingSchemaObjects(database.connection());
    ASSERT_EQ(missing.size(), 2) << missing.join(u'\n').toStdString();
    EXPECT_TRUE(missing[0].startsWith(QStringLiteral("indice IX_ARCIERI_COGNOME")));
    EXPECT_TRUE(missing[1].startsWith(QStringLiteral("trigger TR_ISCRITTI_CLASSIFICA_CANC")));
}

// Another program's Firebird database is refused before anything is written into it.
TEST(SchemaUpgrade, AnotherProgramsDatabaseIsRefusedUnwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("contabilita.fdb"));
    db::Connection::create(path);
    {
        db::Connection c;
        c.setDatabase(path);
        execSql(c, QStringLiteral("create table ARCIERI (X integer)"));
    }
    QStringList before;
    {
        db::Connection c;
        c.setDatabase(path);
        before = core::schemaCatalogue(c);
    }
    TData data(path);
    int backups = 0;
    data.setSafetyBackup([&] {
        ++backups;
        return QString();
    });
    try {
        data.DataModuleCreate();
        FAIL() << "another program's database was opened";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("non di Trivola"))) << e.what();
    }
    EXPECT_EQ(backups, 0);
    db::Connection c;
    c.setDatabase(path);
    EXPECT_EQ(core::schemaCatalogue(c), before) << "no table, index or trigger added";
    EXPECT_EQ(storedValue(c, QStringLiteral("select count(*) from RDB$RELATIONS where "
                                            "RDB$RELATION_NAME = 'VERSIONE_SCHEMA'"))
                  .toLongLong(),
              0);
}

// An upgrade that fails at any point, between its steps or inside one, leaves the database as
// it was: it opens, at its old version, with its tables and rows; nothing is left beside it.
// (Not byte for byte: opening a database to read its version writes to its header.)
TEST(SchemaUpgrade, AFailureAtAnyPointOfTheUpgradeLeavesTheOldDatabase) {
    struct Point {
        int step;
        int statement;  // -1: after the step was committed
    };
    const Point points[] = {{2, 0}, {2, 1}, {2, -1}, {3, 0}, {3, 2}, {3, -1}, {4, 1}, {4, -1}};
    for (const Point& point : points) {
        SCOPED_TRACE(QStringLiteral("step %1, statement %2")
                         .arg(point.step)
                         .arg(point.statement)
                         .toStdString());
        FirstSchemaDatabase old;
        const QStringList schema = core::schemaCatalogue(old.connection);
        const TableContents rows = tableContents(old.connection);
        old.connection.close();
        try {
            core::upgradeSchema(old.connection, {}, [&](int step, int statement) {
                if (step == point.step && statement == point.statement)
                    throw db::Error(QStringLiteral("interrotto"));
            });
            FAIL() << "the injected failure did not stop the upgrade";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("resta alla versione 1"))) << e.what();
        }
        old.connection.close();
        EXPECT_EQ(QDir(old.dir.path()).entryList(QDir::Files),
                  QStringList{QStringLiteral("vecchio.fdb")});
        EXPECT_EQ(core::schemaVersion(old.connection), 1);
        EXPECT_EQ(core::schemaCatalogue(old.connection), schema);
        EXPECT_EQ(tableContents(old.connection), rows);
        old.connection.close();
    }
    // and without the failure the same database comes up whole
    FirstSchemaDatabase old;
    EXPECT_EQ(core::upgradeSchema(old.connection).to, core::SchemaVersion);
    EXPECT_EQ(core::missingSchemaObjects(old.connection), QStringList());
    EXPECT_EQ(storedValue(old.connection,
                          QStringLiteral("select IS_PUNTI from ISCRITTI where IS_TESSERA = 7")),
              250);
}

// What killed work leaves beside a database goes at the next start; a database that does not
// open names the backup to restore.
TEST(DatabaseRecovery, LeftoversGoAtStartAndAnUnopenableDatabaseNamesItsNewestBackup) {
    TestDatabase database;
    database.connection().close();
    const QString restoring = db::Backup::restoringName(database.path());
    const QString upgrading = core::upgradingName(database.path());
    writeFile(restoring, QByteArray(100000, 'r'));
    QFile::copy(database.path(), upgrading);  // a whole database, not swapped in
    TData data(database.path());
    data.DataModuleCreate();
    EXPECT_FALSE(QFileInfo::exists(restoring));
    EXPECT_FALSE(QFileInfo::exists(upgrading));
    data.DataModuleDestroy();

    const QString copy = core::AutoBackup(database.path(), {}).take();
    writeFile(database.path(), QByteArray(64 * 1024, 'x'));  // the file is damaged
    try {
        data.DataModuleCreate();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(copy))) << e.what();
        EXPECT_TRUE(e.text().contains(QStringLiteral("Ripristino del database"))) << e.what();
    }
}

// Automatic backups are kept by the order they were taken, whatever the clock says; a killed
// backup's part-file is no backup and pushes none out.
TEST(AutoBackup, TheLastTakenAreKeptEvenWhenTheClockWentBack) {
    TestDatabase database;
    database.connection().close();
    QTemporaryDir program;
    QDir().mkpath(program.filePath(QStringLiteral("WinSetup")));
    writeFile(core::AutoBackup::settingsFile(program.path()), "[Automatiche]\nConserva=2\n");
    const QString folder = db::Backup::folderFor(database.path());
    QDir().mkpath(folder);
    // two from a clock that was a year ahead, made before the number was in the name
    writeFile(QDir(folder).filePath(QStringLiteral("test-auto-2027-12-01_100000.fbk")), "vecchia");
    writeFile(QDir(folder).filePath(QStringLiteral("test-auto-2027-12-01_100001.fbk")), "vecchia");
    writeFile(QDir(folder).filePath(QStringLiteral("test-auto-2026-01-01_100000-n1.fbk.parziale")),
              "interrotta");
    core::AutoBackup automatic(database.path(), program.path());
    const QString first = automatic.take();
    const QString second = automatic.take();
    EXPECT_EQ(automatic.existing(), (QStringList{first, second}));
    EXPECT_TRUE(second.endsWith(QStringLiteral("-n2.fbk"))) << second.toStdString();
}

}  // namespace
