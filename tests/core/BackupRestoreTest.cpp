/*
 * Checks backup and restore of the database, first by calling the steps directly and then through
 * the main window's menu. The fixture fills a test database, opens it through the data module and
 * hands both the module and a scripted user to the steps. A backup goes from the chosen file name
 * to a finished file and a message. A restore of an open database goes through a question, the
 * closing of the windows, the replacement and the reopening, and the tests stop it at several of
 * these points to check that the data are untouched.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>

#include "core/BackupRestore.h"
#include "core/Data.h"
#include "core/MainForm.h"
#include "core/ProgressForm.h"
#include "platform/dataset/Errors.h"
#include "support/BackupSupport.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// "Backup del database…" and "Ripristino del database…" from the main window: the steps with a
// scripted user, then the menu itself.
namespace {

// Captions of the file dialogs, questions and messages. The menu entries are worded the same but
// end in an ellipsis, so they are compared separately.
const QString kBackup = QStringLiteral("Backup del database");
const QString kRestore = QStringLiteral("Ripristino del database");

class BackupRestoreSteps : public ::testing::Test {
  protected:
    BackupRestoreSteps() : data(database.path()) {
        // The filled database holds 15 entrants, the number the later tests look for.
        fillForBackup(database.connection(), 30);
        // The filling connection is closed first, so that the data module is the one that has the
        // file open; a restore has to replace that file.
        database.connection().close();
        data.DataModuleCreate();
        data.setPrompter(&user);
    }
    qint64 count(const QString& sql) { return storedValue(data.dbTrivola, sql).toLongLong(); }
    // Scripts the file choice and the success message, then runs the backup and returns the path
    // it reports. The message shows the path with native separators, while the returned one is
    // compared as given.
    QString backupTo(const QString& file) {
        user.expectFile(kBackup, file)
            .expectShow(QStringLiteral("Copia del database salvata in %1.")
                            .arg(QDir::toNativeSeparators(file)),
                        kBackup);
        return steps.AskAndBackup();
    }

    TestDatabase database;
    QTemporaryDir program;
    TData data;
    ScriptedPrompter user;
    // Declared last because it is built from data, user and program, which therefore outlive it.
    core::BackupRestore steps{data, user, program.path()};
};

TEST_F(BackupRestoreSteps, BackupWritesTheChosenFileAndReplacesOneOnlyWhenWhole) {
    user.expectFile(kBackup, QString());
    EXPECT_EQ(steps.AskAndBackup(), QString()) << "the user gave up: nothing written";

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copia.fbk"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is only 17 bytes, so a size above 1000 later proves that the file was
        // replaced.
        old.write("una copia vecchia");
    }
    // the file dialog has asked whether to replace it
    EXPECT_EQ(backupTo(file), file);
    EXPECT_GT(QFileInfo(file).size(), 1000);
    // A single entry in the directory: no working file is left beside the backup.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("copia.fbk")});

    // Choosing the open database as the target is refused with an exception, so no message is
    // scripted.
    user.expectFile(kBackup, database.path());
    EXPECT_THROW(steps.AskAndBackup(), ds::UserError) << "never over the database itself";
    EXPECT_TRUE(data.dbTrivola.isOpen());
}

TEST_F(BackupRestoreSteps, TheOpenDatabaseIsRestoredOnlyAfterTheQuestionAndReopened) {
    QTemporaryDir dir;
    const QString file = backupTo(dir.filePath(QStringLiteral("copia.fbk")));
    // Emptying the table after the backup makes the two states distinct: 0 entrants means not
    // restored, 15 means restored.
    execSql(data.dbTrivola, QStringLiteral("delete from ISCRITTI"));
    ASSERT_EQ(count(QStringLiteral("select count(*) from ISCRITTI")), 0);

    const QString question =
        QStringLiteral(
            "Il database è aperto. Per ripristinare la copia %1 va chiuso insieme a "
            "ogni finestra aperta, sostituito e riaperto.\rProcedere con il "
            "ripristino?")
            .arg(QDir::toNativeSeparators(file));
    // AskAndRestore asks for the file and then puts the question. RestoreFrom, used further down,
    // is given the file and starts at the question.
    user.expectFile(kRestore, file).expectAsk(question, kRestore, ui::Button::No);
    EXPECT_FALSE(steps.AskAndRestore());
    EXPECT_TRUE(data.dbTrivola.isOpen());
    EXPECT_EQ(count(QStringLiteral("select count(*) from ISCRITTI")), 0) << "nothing restored";

    int closed = 0;
    // The callback closes the windows and its result decides whether the restore goes on.
    // Returning false gives up the restore before the database is touched.
    steps.setCloseWindows([&] {
        ++closed;
        return false;  // a window that keeps unsaved work stays
    });
    user.expectAsk(question, kRestore, ui::Button::Yes)
        .expectShow(QStringLiteral("Ripristino annullato: una finestra non si è chiusa. Il "
                                   "database non è stato toccato."),
                    kRestore);
    EXPECT_FALSE(steps.RestoreFrom(file));
    // The windows were asked to close once, and only after the Yes: the earlier No did not count
    // because the callback was not yet set.
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(data.dbTrivola.isOpen());

    // closed is already 1, so the incremented value is above 0 and the callback reports success.
    steps.setCloseWindows([&] { return ++closed > 0; });
    // Only the start of the message is compared, because it ends with the name of the safety copy,
    // which the test does not know beforehand.
    user.expectAsk(question, kRestore, ui::Button::Yes)
        .expectShowStartingWith(
            QStringLiteral("Ripristino completato: il database %1 contiene ora i dati della "
                           "copia %2.\rCopia di sicurezza: ")
                .arg(QDir::toNativeSeparators(database.path()), QDir::toNativeSeparators(file)),
            kRestore);
    EXPECT_TRUE(steps.RestoreFrom(file));
    EXPECT_TRUE(data.dbTrivola.isOpen()) << "open again on the restored file";
    EXPECT_EQ(count(QStringLiteral("select count(*) from ISCRITTI")), 15);
    // Reopening covers the module's datasets too, not just the connection.
    EXPECT_EQ(data.tbCateg.isActive(), true);
}

TEST_F(BackupRestoreSteps, AFileThatIsNoBackupLeavesTheOpenDatabaseOpenAndWhole) {
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("foto.fbk"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 equal bytes: the file exists and has a size, but it is no backup, so the failure
        // comes from its content.
        f.write(QByteArray(4096, 'z'));
    }
    user.expectAsk(QStringLiteral("Il database è aperto. Per ripristinare la copia %1 va chiuso "
                                  "insieme a ogni finestra aperta, sostituito e riaperto.\r"
                                  "Procedere con il ripristino?")
                       .arg(QDir::toNativeSeparators(junk)),
                   kRestore, ui::Button::Yes);
    // The question was answered with Yes, and the failed restore still leaves the module open with
    // its 15 entrants.
    EXPECT_THROW(steps.RestoreFrom(junk), db::Error);
    EXPECT_TRUE(data.dbTrivola.isOpen());
    EXPECT_EQ(count(QStringLiteral("select count(*) from ISCRITTI")), 15);
    // A missing file is reported as a ds::UserError, with no question scripted for it, unlike the
    // unreadable one, which gives a db::Error.
    EXPECT_THROW(steps.RestoreFrom(dir.filePath(QStringLiteral("manca.fbk"))), ds::UserError);
}

TEST(BackupRestoreMenu, UtilitiesOffersBothAndTheBackupShowsItsProgress) {
    TestDatabase database;
    // As in the fixture, the test's own connection is closed before the data module opens the
    // file.
    database.connection().close();
    QTemporaryDir program;
    TMainForm main(program.path());
    TData data(database.path());
    data.DataModuleCreate();
    ScriptedPrompter user;
    // The prompter is set before the menu is used, so the backup started from there gets its
    // scripted answers.
    data.setPrompter(&user);
    main.setData(&data);

    // The menu is found by its caption, so renaming it makes the assertion below fail instead of
    // leaving a null pointer in use.
    QMenu* utilities = nullptr;
    for (QAction* a : main.menuBar()->actions())
        if (a->text() == QString::fromUtf8("Utilità")) utilities = a->menu();
    ASSERT_TRUE(utilities);
    QStringList captions;
    // Separators are skipped; the remaining captions must match in order.
    for (QAction* a : utilities->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Impostazioni..."),
                                     QString::fromUtf8("Backup del database…"),
                                     QString::fromUtf8("Ripristino del database…")}));
    EXPECT_TRUE(main.BackupDatabase->isEnabled());
    EXPECT_TRUE(main.RestoreDatabase->isEnabled());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dal-menu.fbk"));
    user.expectFile(kBackup, file)
        .expectShow(
            QStringLiteral("Copia del database salvata in %1.").arg(QDir::toNativeSeparators(file)),
            kBackup);
    // trigger() runs the connected handler before it returns, so the file can be checked at once.
    main.BackupDatabase->trigger();
    EXPECT_GT(QFileInfo(file).size(), 1000);
    // True when the scripted file choice and message have both been used up.
    EXPECT_TRUE(user.done());
}

}  // namespace
