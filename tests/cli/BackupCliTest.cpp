/*
 * Backs up a filled database and restores it through the command line program, then compares table
 * contents, the files on disk, the exit status and the messages. The fixture records the contents
 * once as the reference; tests then change rows or files and close the connection again before the
 * next process starts. Most restores begin from a copy made by backupByDefault(), either over the
 * same database or into a new file. Two tests kill the process halfway, and others meet a locked
 * file, a broken one, a protected folder and a full disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "platform/db/Backup.h"
#include "support/BackupSupport.h"
#include "support/CliProcess.h"
#include "support/SmallDisk.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// `trivola-cli backup` and `restore` as the user runs them: a process of their own.
namespace {

using cliprocess::lines;

class BackupCli : public ::testing::Test {
  protected:
    BackupCli() {
        // The 200 archers made here return in the later counts, as in 20000 + 200.
        fillForBackup(database.connection(), 200);
        // Taken before any test touches the rows: this is what a restored copy must equal.
        contents = tableContents(database.connection());
        database.connection().close();  // the embedded engine: one process holds the file
    }
    static CliOutcome run(const QStringList& args) { return cliprocess::run(args); }
    static TableContents contentsOf(const QString& path) {
        // A connection of its own, as the path may be a restored file and not the fixture's
        // database. It is closed before returning so that the next process can open the file.
        db::Connection c;
        c.setDatabase(path);
        const TableContents t = tableContents(c);
        c.close();
        return t;
    }
    // The default place for copies is a folder beside the database, where the safety copies of
    // replaced databases go too.
    QString backupFolder() const {
        return QFileInfo(database.path()).dir().filePath(QStringLiteral("Backup"));
    }
    // Archers enough that a backup or a restore takes a while.
    void addArchers(int n) {
        {
            // The inner block ends the query and the transaction before the connection under them
            // is closed.
            db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
            db::Query q(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, "
                                           "AR_INSERT) values (:T, :C, 0, 0)"));
            // One prepared statement serves all the rows, and a single commit ends them. Cards
            // count up from 100000, so 20000 archers take 100000 to 119999.
            for (int i = 0; i < n; ++i) {
                q.setParam(QStringLiteral("T"), 100000 + i);
                q.setParam(QStringLiteral("C"), QStringLiteral("COGNOME %1").arg(i));
                q.exec();
            }
            tr.commit();
        }
        database.connection().close();
    }
    // A backup of the test database, made by the command line into its default place.
    QString backupByDefault() {
        const CliOutcome r =
            run({QStringLiteral("backup"), QStringLiteral("--database"), database.path()});
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(lines(r.out).value(0), QStringLiteral("file"));
        // Standard output is a header line and then the path. If the second line is missing,
        // value(1) gives an empty string instead of going out of range.
        return lines(r.out).value(1);
    }

    TestDatabase database;
    TableContents contents;
    // Files placed here stay out of the database's own folder, whose listing one test checks, and
    // go away with the fixture.
    QTemporaryDir dir;
};

TEST_F(BackupCli, BackupGoesToTheDatedFileInBackupAndRestoreMakesANewDatabaseOfIt) {
    const CliOutcome r =
        run({QStringLiteral("backup"), QStringLiteral("--database"), database.path()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString file = lines(r.out).value(1);
    EXPECT_EQ(QFileInfo(file).absolutePath(), backupFolder());
    // The name starts with that of the database, test.fdb, followed by a dash.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("test-")));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".fbk")));
    EXPECT_GT(lines(r.err).size(), 10) << "the engine's lines go to standard error";
    EXPECT_TRUE(r.err.contains(QStringLiteral("Copia del database salvata in")));

    // a missing database is no obstacle to a restore: it is made
    const QString fresh = dir.filePath(QStringLiteral("nuovo.fdb"));
    const CliOutcome restored =
        run({QStringLiteral("restore"), file, QStringLiteral("--database"), fresh});
    ASSERT_EQ(restored.status, 0) << restored.err.toStdString();
    // Standard output holds only these two lines, since messages go to standard error: a script
    // can take the path from the second.
    EXPECT_EQ(lines(restored.out), (QStringList{QStringLiteral("database"), fresh}));
    EXPECT_EQ(contentsOf(fresh), contents);
    EXPECT_FALSE(restored.err.contains(QStringLiteral("Copia di sicurezza:")))
        << "nothing was replaced: nothing to keep";
}

TEST_F(BackupCli, NeitherCommandWritesOverAnExistingFileUnlessAsked) {
    const QString file = backupByDefault();
    // The whole file is read before the second attempt, so that even a rewrite of the same size
    // would be noticed.
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    CliOutcome r =
        run({QStringLiteral("backup"), file, QStringLiteral("--database"), database.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("esiste già"))) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);

    // the database changes, and the restore is refused without --replace
    execSql(database.connection(), QStringLiteral("delete from ISCRITTI"));
    // After the delete the database differs from its backup. The two states, contents and changed,
    // make it possible to tell a refused restore from one that was done.
    const TableContents changed = tableContents(database.connection());
    database.connection().close();
    r = run({QStringLiteral("restore"), file, QStringLiteral("--database"), database.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("esiste già: sostituirlo")))
        << r.err.toStdString();
    EXPECT_EQ(contentsOf(database.path()), changed);

    // with it: the copy is back, and what it replaced is kept in Backup/
    r = run({QStringLiteral("restore"), file, QStringLiteral("--database"), database.path(),
             QStringLiteral("--replace")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(contentsOf(database.path()), contents);
    // Takes what follows the marker up to the end of that line. Without the marker the result is
    // empty, and the check that the file exists fails.
    const QString kept =
        r.err.section(QStringLiteral("Copia di sicurezza: "), 1).section(u'\n', 0, 0);
    ASSERT_TRUE(QFileInfo::exists(kept)) << r.err.toStdString();
    // The safety copy is itself a backup, so it is restored into a new file to show that it can be
    // read and holds the state after the delete.
    const QString back = dir.filePath(QStringLiteral("indietro.fdb"));
    ASSERT_EQ(run({QStringLiteral("restore"), kept, QStringLiteral("--database"), back}).status, 0);
    EXPECT_EQ(contentsOf(back), changed) << "the safety backup holds what was replaced";
    // Only files are listed, so the Backup folder beside the database doesn't count.
    EXPECT_EQ(QDir(QFileInfo(database.path()).path()).entryList(QDir::Files),
              QStringList{QStringLiteral("test.fdb")})
        << "no .restoring or .bak left beside the database";
}

TEST_F(BackupCli, ADatabaseThatCannotBeOpenedIsRestoredOverAndKeptAsItWas) {
    // The copy has to be made first, while the database can still be opened.
    const QString file = backupByDefault();
    {
        // Truncating and writing 8192 equal bytes leaves nothing of the database. The block closes
        // the file, and so flushes it, before the restore looks at it.
        QFile broken(database.path());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(QByteArray(8192, 'x'));
    }
    const CliOutcome r = run({QStringLiteral("restore"), file, QStringLiteral("--database"),
                              database.path(), QStringLiteral("--replace")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(contentsOf(database.path()), contents);
    const QString kept =
        r.err.section(QStringLiteral("Copia di sicurezza: "), 1).section(u'\n', 0, 0);
    // The ending is .fdb here: what is kept is the file itself, byte for byte as its size shows,
    // and not a backup of its tables.
    EXPECT_TRUE(kept.endsWith(QStringLiteral(".fdb"))) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(kept).size(), 8192) << "the broken file is kept as it was";
}

TEST_F(BackupCli, ADatabaseAnotherProgramHoldsIsNotReplaced) {
    const QString file = backupByDefault();
    execSql(database.connection(), QStringLiteral("delete from ISCRITTI"));
    const TableContents changed = tableContents(database.connection());
    database.connection().close();
    // Firebird's own isql, attached and waiting for its next line
    QProcess other;
    other.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    if (!other.waitForStarted()) GTEST_SKIP() << "isql-fb (firebird3.0-utils) is missing";
    // The select after the connect makes isql print a heading, which proves that it is attached.
    // The statement has "count" in small letters, so even an echo of it would not match the
    // "COUNT" searched for below.
    other.write(
        QStringLiteral("connect '%1' user '%2' password '%3';\nselect count(*) from "
                       "RDB$DATABASE;\n")
            .arg(database.path(), db::Connection::defaultUser(), db::Connection::defaultPassword())
            .toUtf8());
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    // Ends at the heading, after thirty seconds, or once a full second brings nothing to read. The
    // assertion below tells success from the other two.
    while (!answer.contains("COUNT") && clock.elapsed() < 30000 && other.waitForReadyRead(1000))
        answer += other.readAll();
    ASSERT_TRUE(answer.contains("COUNT")) << answer.toStdString();

    // The write channel of isql is still open here, so it goes on waiting for input and holds the
    // database during the whole restore.
    const CliOutcome r = run({QStringLiteral("restore"), file, QStringLiteral("--database"),
                              database.path(), QStringLiteral("--replace")});
    // End of input makes isql quit. It must let go of the file before contentsOf() opens it below.
    other.closeWriteChannel();
    other.waitForFinished(10000);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("in uso"))) << r.err.toStdString();
    // Only .fdb names are looked for, because the .fbk made at the start of the test lies in the
    // same folder.
    EXPECT_FALSE(
        QDir(backupFolder()).entryList(QDir::Files).join(u' ').contains(QStringLiteral(".fdb")))
        << "nothing copied either";
    EXPECT_EQ(contentsOf(database.path()), changed);
}

TEST_F(BackupCli, ARestoreKilledWhileItWritesLeavesTheOldDatabaseUntouched) {
    // enough rows that the restore takes a while
    addArchers(20000);
    const QString file = backupByDefault();
    execSql(database.connection(), QStringLiteral("delete from ISCRITTI"));
    const TableContents before = tableContents(database.connection());
    database.connection().close();

    // The restore writes to this neighbour of the database first; its growing size shows when the
    // work is under way.
    const QString restoring = database.path() + QStringLiteral(".restoring");
    // Started by hand and not through run(), since the test needs the process while it is still
    // running.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A database named in the environment of whoever runs the tests must not play a part here.
    env.remove(QStringLiteral("TRIVOLA_DATABASE"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TRIVOLA_CLI),
            {QStringLiteral("restore"), file, QStringLiteral("--database"), database.path(),
             QStringLiteral("--replace")});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    bool writing = false;
    while (p.state() == QProcess::Running && clock.elapsed() < 120000) {
        // A new QFileInfo each time round, as one object would keep the size it read first. A file
        // that doesn't exist yet has size 0, so the loop goes on until more than 64 KB are
        // written.
        if (QFileInfo(restoring).size() > 64 * 1024) {
            writing = true;
            break;
        }
        QThread::usleep(500);
    }
    // If the process had already ended, the kill would test nothing, so that counts as a failure.
    ASSERT_TRUE(writing) << "the restore ended before it could be killed";
    p.kill();  // SIGKILL: no handler, no clean-up
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);

    // Read before the second restore, while whatever the killed process left may still lie beside
    // the database.
    EXPECT_EQ(contentsOf(database.path()), before) << "the old database opens, unchanged";
    // and the next restore goes through over what the killed one left
    const CliOutcome again = run({QStringLiteral("restore"), file, QStringLiteral("--database"),
                                  database.path(), QStringLiteral("--replace")});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(restoring));
    // The backup was made after the archers were added, so a full restore has 20200 of them.
    EXPECT_EQ(contentsOf(database.path()).value(QStringLiteral("ARCIERI")).size(), 20000 + 200);
}

TEST_F(BackupCli, ABackupKilledAfterItsFirstLineLeavesNoFileUnderItsName) {
    // enough rows that the backup takes a while after its first line
    addArchers(20000);
    const QString file = dir.filePath(QStringLiteral("copia.fbk"));
    const QString restored = dir.filePath(QStringLiteral("r.fdb"));
    // Counts the attempts in which the kill came before the copy had its final name.
    int cutShort = 0;
    // Where the kill lands depends on timing, so there are three attempts and one that cuts the
    // backup short is enough.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Both files must be gone: the first so that its presence speaks for this attempt alone,
        // the second because a restore without --replace refuses an existing database.
        QFile::remove(file);
        QFile::remove(restored);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TRIVOLA_DATABASE"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TRIVOLA_CLI),
                {QStringLiteral("backup"), file, QStringLiteral("--database"), database.path()});
        ASSERT_TRUE(p.waitForStarted());
        // SIGKILL once the engine has said its first line and is writing the copy
        QElapsedTimer clock;
        clock.start();
        QByteArray err;
        while (p.state() == QProcess::Running && clock.elapsed() < 60000) {
            // Waiting one millisecond at a time keeps the gap between the first sign of work and
            // the kill small.
            p.waitForReadyRead(1);
            err += p.readAllStandardError();
            // Either sign will do: a complete line on standard error, or bytes in the partial file
            // that the backup writes under another name.
            if (err.contains('\n') || QFileInfo(db::Backup::partialName(file)).size() > 0) break;
        }
        p.kill();
        p.waitForFinished(-1);
        // The final name appears only when the copy is complete. So either there is no such file,
        // or it must restore without error.
        if (!QFileInfo::exists(file)) {
            ++cutShort;
        } else {
            // the kill came after the end: what has the name is whole
            ASSERT_EQ(run({QStringLiteral("restore"), file, QStringLiteral("--database"), restored})
                          .status,
                      0);
        }
    }
    EXPECT_GT(cutShort, 0) << "the backup always ended before it could be killed";
    // the next one goes through over what a killed one left, and is whole
    QFile::remove(file);
    QFile::remove(restored);
    const CliOutcome r =
        run({QStringLiteral("backup"), file, QStringLiteral("--database"), database.path()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(run({QStringLiteral("restore"), file, QStringLiteral("--database"), restored}).status,
              0);
    // The count shows that this copy holds all 20200 archers and not just the first part of them.
    EXPECT_EQ(contentsOf(restored).value(QStringLiteral("ARCIERI")).size(), 20000 + 200);
    // The partial file must be gone as well, including one that a killed attempt may have left.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.parziale")}, QDir::Files),
              QStringList());
}

// The program's own files are no place for a backup, nor a restored database.
TEST_F(BackupCli, NeitherCommandWritesOverTheProgramsOwnFiles) {
    // The program folder is the one that holds the executable, so the test writes towards the
    // files the program really uses.
    const QString programDir = QFileInfo(QStringLiteral(TRIVOLA_CLI)).absolutePath();
    const QString workbook = QDir(programDir).filePath(QStringLiteral("ClassificaFiarc.xls"));
    const QString tmpl = QDir(programDir).filePath(QStringLiteral("Classifica.rep"));
    // Both files must exist beforehand, or finding them unchanged at the end would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(workbook) && QFileInfo::exists(tmpl));
    const QByteArray workbookBytes = [&] {
        QFile f(workbook);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QByteArray templateBytes = [&] {
        QFile f(tmpl);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QString file = backupByDefault();
    struct Case {
        const char* name;
        QStringList args;
    };
    // Two of the cases can't be refused merely because a file exists: nuova.fbk is a new name, and
    // the restore over the template passes --replace. The folder itself has to be the reason.
    const Case cases[] = {
        {"backup onto the federation workbook",
         {QStringLiteral("backup"), workbook, QStringLiteral("--database"), database.path()}},
        {"backup into the program folder",
         {QStringLiteral("backup"), QDir(programDir).filePath(QStringLiteral("nuova.fbk")),
          QStringLiteral("--database"), database.path()}},
        {"restore over a template",
         {QStringLiteral("restore"), file, QStringLiteral("--database"), tmpl,
          QStringLiteral("--replace")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliOutcome r = run(c.args);
        EXPECT_EQ(r.status, 1);
        // Status 1 is also what an existing file gives, so the message is needed to know which
        // rule refused.
        EXPECT_TRUE(r.err.contains(QStringLiteral("cartella del programma")))
            << r.err.toStdString();
    }
    // The contents are compared after all the cases, so damage done by any one of them shows here.
    QFile w(workbook), t(tmpl);
    ASSERT_TRUE(w.open(QIODevice::ReadOnly) && t.open(QIODevice::ReadOnly));
    EXPECT_EQ(w.readAll(), workbookBytes);
    EXPECT_EQ(t.readAll(), templateBytes);
    EXPECT_FALSE(QFileInfo::exists(QDir(programDir).filePath(QStringLiteral("nuova.fbk"))));
}

// On a full disk both commands end with status 1 (never a crash while the engine's threads are
// still at work), say so in Italian, and leave nothing behind.
TEST_F(BackupCli, OnAFullDiskBothCommandsSaySoAndLeaveNothing) {
    QTemporaryDir small;
    // Declared after the folder it is mounted on, so it is destroyed first, while that folder
    // still exists.
    const SmallDisk disk(small.path(), "size=512k");
    if (!disk.mounted()) GTEST_SKIP() << "a small file system needs root";
    // This copy goes beside the test database and not on the small disk, so it is whole before
    // space runs out.
    const QString file = backupByDefault();
    // With 504 of the 512 KB taken, about 8 KB remain.
    disk.fill(504 * 1024);  // room for the start of either, not for the whole
    // A clash with the engine's threads need not show at the first try. Repeating also shows that
    // a failed run gives back the space it took.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const CliOutcome restore =
            run({QStringLiteral("restore"), file, QStringLiteral("--database"),
                 small.filePath(QStringLiteral("nuovo.fdb"))});
        EXPECT_EQ(restore.status, 1) << restore.err.toStdString();
        EXPECT_TRUE(restore.err.contains(QStringLiteral("Spazio su disco esaurito")))
            << restore.err.toStdString();
        const CliOutcome backup =
            run({QStringLiteral("backup"), small.filePath(QStringLiteral("copia.fbk")),
                 QStringLiteral("--database"), database.path()});
        EXPECT_EQ(backup.status, 1) << backup.err.toStdString();
        EXPECT_TRUE(backup.err.contains(QStringLiteral("Spazio su disco esaurito")))
            << backup.err.toStdString();
        // The file that fills the disk, pieno, is the only one that may remain: no half-made
        // database and no partial copy.
        EXPECT_EQ(QDir(small.path()).entryList(QDir::Files), QStringList{QStringLiteral("pieno")});
    }
}

// No fixture here: help and usage errors need no database.
TEST(BackupCliUsage, TheHelpDescribesBothCommands) {
    const CliOutcome help = cliprocess::run({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("backup"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("restore")));
    const CliOutcome restore =
        cliprocess::run({QStringLiteral("restore"), QStringLiteral("--help")});
    EXPECT_TRUE(restore.out.startsWith(
        QStringLiteral("uso: trivola-cli [--database PERCORSO] restore [OPZIONI] FILE")))
        << restore.out.toStdString();
    EXPECT_TRUE(restore.out.contains(QStringLiteral("--replace")));
    const CliOutcome backup = cliprocess::run({QStringLiteral("backup"), QStringLiteral("--help")});
    EXPECT_TRUE(backup.out.startsWith(
        QStringLiteral("uso: trivola-cli [--database PERCORSO] backup [FILE]")))
        << backup.out.toStdString();
    const CliOutcome missing = cliprocess::run({QStringLiteral("restore")});
    // A missing argument gives 2, whereas a command that is understood but refused gives 1.
    EXPECT_EQ(missing.status, 2);
}

}  // namespace
