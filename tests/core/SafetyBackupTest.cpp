/*
 * Checks that work which deletes or overwrites much first takes a backup, and that a failed backup
 * stops it. The backup function is plugged into the data module, and the entrants' and competition
 * lists reach it from there; the command line tests run the real program as a separate process.
 * Each successful operation names its file in a message, from which the tests take the path,
 * restore the backup and count rows in it. Finding there the rows that are gone from the live
 * database shows that the backup came before the deletion.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include "competition/CompetitionList.h"
#include "competition/EntrantsList.h"
#include "core/AutoBackup.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Backup.h"
#include "platform/db/Error.h"
#include "support/CliProcess.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// The backup taken before work that deletes much: where it goes, how many are kept, and each
// operation that takes one, whose closing message names the file.
namespace {

// The file a message names on its line "Copia di sicurezza: FILE".
QString backupNamedIn(const QString& text) {
    // (the scripted prompter's log adds " | caption")
    const QRegularExpression line(QStringLiteral("Copia di sicurezza: ([^\\r\\n|]+)"));
    // From "Copia di sicurezza: /x/b.fbk | Eliminazione Gara" the pattern captures up to the bar
    // and trimming drops the blank before it, leaving /x/b.fbk. A carriage return or line feed
    // ends the name too. Text without such a line gives an empty string, which callers check for.
    const QRegularExpressionMatch m = line.match(text);
    return m.hasMatch() ? QDir::fromNativeSeparators(m.captured(1).trimmed()) : QString();
}

// What the backup holds: a count read from the database it restores to.
qint64 countInBackup(const QString& file, const QString& sql) {
    // The backup is restored to a temporary folder of its own, so looking into it touches neither
    // the live database nor the backup.
    QTemporaryDir dir;
    const QString restored = dir.filePath(QStringLiteral("r.fdb"));
    db::Backup().restore(file, restored, false);
    db::Connection c;
    c.setDatabase(restored);
    const qint64 n = storedValue(c, sql).toLongLong();
    // Closing lets go of the restored file before the temporary folder is deleted on return.
    c.close();
    return n;
}

// The folder named Backup next to the database file; the tests compare it with where backups
// really went.
QString backupFolderOf(const TestDatabase& database) {
    return QFileInfo(database.path()).dir().filePath(QStringLiteral("Backup"));
}

TEST(AutoBackup, KeepsTheNewestOfItsOwnAndNeverAHandMadeOne) {
    TestDatabase database;
    database.connection().close();
    QTemporaryDir program;
    QDir(program.path()).mkpath(QStringLiteral("WinSetup"));
    core::AutoBackup automatic(database.path(), program.path());
    EXPECT_EQ(automatic.keep(), 10) << "no setting: ten";
    {
        QSettings s(core::AutoBackup::settingsFile(program.path()), QSettings::IniFormat);
        s.setValue(QStringLiteral("Automatiche/Conserva"), QStringLiteral("tre"));
    }
    EXPECT_EQ(automatic.keep(), 10) << "a setting that is no number: ten";
    {
        QSettings s(core::AutoBackup::settingsFile(program.path()), QSettings::IniFormat);
        s.setValue(QStringLiteral("Automatiche/Conserva"), 3);
    }
    // The same object now answers 3, though it was created before the setting existed, so the
    // number is looked up when needed and not remembered from construction.
    EXPECT_EQ(automatic.keep(), 3);

    // A backup under the default name, as made by hand, lies in place before the automatic ones
    // are taken. It must survive the clearing out and must not appear in existing().
    const QString handMade = db::Backup::defaultFile(database.path());
    db::Backup().backup(database.path(), handMade);
    QStringList taken;
    // Five are taken with a limit of three, so the first two have to be removed again and
    // taken.mid(2), the third to the fifth, remains.
    for (int i = 0; i < 5; ++i) taken << automatic.take();
    // A set drops duplicates, so equal sizes mean five different names even when the clock has not
    // moved on between them.
    EXPECT_EQ(taken.size(), QSet<QString>(taken.begin(), taken.end()).size())
        << "several in one second get names of their own";
    EXPECT_EQ(automatic.existing(), taken.mid(2)) << "the newest three, oldest first";
    for (const QString& f : taken.mid(2)) EXPECT_TRUE(QFileInfo(f).size() > 0);
    EXPECT_TRUE(QFileInfo::exists(handMade));
    EXPECT_EQ(QFileInfo(taken.last()).dir().absolutePath(), backupFolderOf(database));
}

TEST(AutoBackup, AFailedBackupStopsTheOperationAndSaysWhy) {
    TestDatabase database;
    TData data(database.path());
    data.DataModuleCreate();
    ScriptedPrompter user;
    data.setPrompter(&user);
    // With no backup function set the result is an empty name and not an error, so callers must be
    // ready to have no file to mention.
    EXPECT_EQ(data.TakeSafetyBackup(), QString()) << "none set: none taken";
    // The path leads to no database, so taking the backup has to fail. TakeSafetyBackup turns that
    // into a UserError whose text first says that the operation was not carried out.
    data.setSafetyBackup(
        [] { return core::AutoBackup(QStringLiteral("/manca/DB.FDB"), QString()).take(); });
    try {
        data.TakeSafetyBackup();
        FAIL();
    } catch (const ds::UserError& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Copia di sicurezza non riuscita: l'operazione non è stata eseguita.")))
            << e.message().toStdString();
    }
}

// The entrants' and the competition list's deletions, as their windows run them.
class SafetyBackupRules : public ::testing::Test {
  protected:
    // Sets up one competition, number 1, with three archers entered in it, and a real backup
    // function that also counts its calls.
    SafetyBackupRules() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
        exec(
            QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_POSTI, GA_USAFRECCE, "
                           "GA_USA_SPEC_1, GA_USA_SPEC_2, GA_TERMINATA) values (1, "
                           "'2026-05-10', 50, 0, 0, 0, 0)"));
        for (int card : {1, 2, 3}) {
            exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT) "
                                "values (%1, 'A', 0, 1)")
                     .arg(card));
            // The marker appears twice in the statement and arg() replaces both, so the entry's id
            // equals its card.
            exec(QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, "
                                "IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, IS_CAPOSQ, IS_PIAZZOLA) "
                                "values (%1, 1, %1, 0, 0, 0, 0, 0, -1)")
                     .arg(card));
        }
        // Set after the rows are in, and replaced by the test that needs a failing backup.
        data.setSafetyBackup([this] {
            ++backups;
            return core::AutoBackup(database.path(), program.path()).take();
        });
    }
    void exec(const QString& sql) { execSql(data.dbTrivola, sql); }
    qint64 count(const QString& sql) { return storedValue(data.dbTrivola, sql).toLongLong(); }
    // The message the operation ended with, and the file it names.
    QString lastMessage() const { return user.log().isEmpty() ? QString() : user.log().last(); }

    TestDatabase database;
    QTemporaryDir program;
    TData data;
    ScriptedPrompter user;
    // Lets a test demand exactly one backup for an operation, which the message alone would not
    // show.
    int backups = 0;
};

TEST_F(SafetyBackupRules, DeletingAllTheEntrantsIsPrecededByABackupThatHoldsThem) {
    db::Transaction trGara(data.dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(data, trGara, user);
    list.ApplyEntrantsFilter(1, {});
    // The two questions run in opposite directions: Yes confirms the deletion, while the second
    // asks whether to give it up, so No is the answer that goes ahead.
    user.expectAsk(QStringLiteral("Eliminare TUTTI gli iscritti alla gara?"),
                   QStringLiteral("Eliminazione iscrizioni"), ui::Button::Yes)
        .expectAsk(QString::fromUtf8("Attenzione l'operazione non potrà essere annullata:\r"
                                     "RINUNCIARE alla cancellazione?"),
                   QStringLiteral("Blocco di sicurezza"), ui::Button::No)
        .expectShowStartingWith(QStringLiteral("Iscrizioni eliminate: 3.\rCopia di sicurezza: "),
                                QStringLiteral("Eliminazione iscrizioni"));
    ASSERT_TRUE(list.DeleteAll(1));
    // The live table is empty while the restored copy below still has all three entrants, which
    // fixes the order of backup and deletion.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ISCRITTI")), 0);
    const QString file = backupNamedIn(lastMessage());
    // An empty name would mean that the closing message lacks its backup line, and there would be
    // nothing to restore.
    ASSERT_FALSE(file.isEmpty()) << lastMessage().toStdString();
    EXPECT_EQ(QFileInfo(file).dir().absolutePath(), backupFolderOf(database));
    EXPECT_EQ(countInBackup(file, QStringLiteral("select count(*) from ISCRITTI")), 3);
}

TEST_F(SafetyBackupRules, AFailedBackupLeavesTheEntrantsAndTheCompetitionInPlace) {
    // The failure is thrown as a database error, as a full disk might cause it. The user must see
    // it as a message in the operation's own window caption and not as an exception.
    data.setSafetyBackup([]() -> QString { throw db::Error(QStringLiteral("disco pieno")); });
    db::Transaction trGara(data.dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList entrants(data, trGara, user);
    entrants.ApplyEntrantsFilter(1, {});
    user.expectAsk(QStringLiteral("Eliminare TUTTI gli iscritti alla gara?"),
                   QStringLiteral("Eliminazione iscrizioni"), ui::Button::Yes)
        .expectAsk(QString::fromUtf8("Attenzione l'operazione non potrà essere annullata:\r"
                                     "RINUNCIARE alla cancellazione?"),
                   QStringLiteral("Blocco di sicurezza"), ui::Button::No)
        .expectShowStartingWith(
            QString::fromUtf8("Copia di sicurezza non riuscita: l'operazione non è stata "
                              "eseguita."),
            QStringLiteral("Eliminazione iscrizioni"));
    // Both questions were answered in favour of deleting, so the failed backup is the one thing
    // that holds the deletion back.
    EXPECT_FALSE(entrants.DeleteAll(1));
    EXPECT_EQ(count(QStringLiteral("select count(*) from ISCRITTI")), 3);

    competition::CompetitionList competitions(data.dbTrivola, user);
    // The competition list has a backup hook of its own. Passing it through the data module makes
    // it use the function set there, and so the same failing one.
    competitions.setSafetyBackup([this] { return data.TakeSafetyBackup(); });
    competitions.SetOpenOnlyFilter(false);
    user.expectAsk(QStringLiteral("Eliminare la gara selezianata?"),
                   QStringLiteral("Eliminazione Gara"), ui::Button::Yes)
        .expectAsk(QString::fromUtf8("Cliccando NO La gara del 10/05/2026 verrà eliminata!\r"
                                     "Attenzione questa operazione non potrà essere annullata!"
                                     "\rVuoi rinunciare all'eliminazione?"),
                   QStringLiteral("Eliminazione Gara"), ui::Button::No)
        .expectShowStartingWith(QStringLiteral("Copia di sicurezza non riuscita"),
                                QStringLiteral("Eliminazione Gara"));
    EXPECT_FALSE(competitions.DeleteCurrent());
    // The competition is still there, just as the three entrants were above.
    EXPECT_EQ(count(QStringLiteral("select count(*) from GARE")), 1);
}

TEST_F(SafetyBackupRules, DeletingACompetitionIsPrecededByABackupThatHoldsIt) {
    competition::CompetitionList competitions(data.dbTrivola, user);
    competitions.setSafetyBackup([this] { return data.TakeSafetyBackup(); });
    // The filter is set before deleting because DeleteCurrent works on the current row of the
    // list.
    competitions.SetOpenOnlyFilter(false);
    user.expectAsk(QStringLiteral("Eliminare la gara selezianata?"),
                   QStringLiteral("Eliminazione Gara"), ui::Button::Yes)
        .expectAsk(QString::fromUtf8("Cliccando NO La gara del 10/05/2026 verrà eliminata!\r"
                                     "Attenzione questa operazione non potrà essere annullata!"
                                     "\rVuoi rinunciare all'eliminazione?"),
                   QStringLiteral("Eliminazione Gara"), ui::Button::No)
        .expectShowStartingWith(
            QString::fromUtf8("La gara del 10/05/2026 è stata eliminata.\rCopia di sicurezza: "),
            QStringLiteral("Eliminazione Gara"));
    ASSERT_TRUE(competitions.DeleteCurrent());
    // One backup is enough for the whole operation, even though the call passes through two hooks.
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from GARE")), 0);
    const QString file = backupNamedIn(lastMessage());
    // The live table has no competition left and the backup has one, so the backup was taken
    // before the deletion.
    EXPECT_EQ(countInBackup(file, QStringLiteral("select count(*) from GARE")), 1);
}

// The command line's operations take theirs as the program does.
class SafetyBackupCli : public ::testing::Test {
  protected:
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(database.connection(), sql, values);
    }
    // Runs the command on this test's database by adding the path to whatever arguments are given,
    // and returns its exit status and its output.
    CliOutcome run(const QStringList& args) {
        database.connection().close();  // the embedded engine: one process holds the file
        return cliprocess::run(args + QStringList{QStringLiteral("--database"), database.path()});
    }
    // A competition on two butts with four confirmed entrants, each with the points given.
    void competitionOfFour(int points) {
        exec(QStringLiteral(
            "insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, GA_NUMMAX, GA_NUMMIN, "
            "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, 'Gara', 100, 2, 4, 1, 0, 0, "
            "0)"));
        for (int card = 1; card <= 4; ++card) {
            exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, 'ARCIERE', 'M', :C, "
                                "1, 1)"),
                 {card, QStringLiteral("C%1").arg(card)});
            // Cards 1 and 2 stand on butt 1, and 3 and 4 on butt 2. The odd card of each pair gets
            // 2 as IS_CAPOSQ and the even one 0. Entries are confirmed and each archer has a
            // company of his own, C1 to C4.
            exec(QStringLiteral("insert into ISCRITTI (IS_ID, IS_ORD, IS_IDGARA, IS_TESSERA, "
                                "IS_CLASSE, IS_CATEG, IS_PIAZZOLA, IS_PAGATO, IS_CONFERMATO, "
                                "IS_INATTESA, IS_CAPOSQ, IS_ASSENTE, IS_PUNTI) values (:I, 0, 1, "
                                ":T, 'SEM', 'AS', :P, 1, 1, 0, :R, 0, :PT)"),
                 {card, card, card <= 2 ? 1 : 2, card % 2 ? 2 : 0, points});
        }
    }
    // A Backup folder that has not been created yet gives an empty list, so a test can ask before
    // any backup exists.
    QStringList backupsTaken() const {
        return QDir(backupFolderOf(database)).entryList({QStringLiteral("*.fbk")}, QDir::Files);
    }
    TestDatabase database;
};

TEST_F(SafetyBackupCli, ReassigningEveryButtOverScoresTakesABackupFirst) {
    competitionOfFour(0);
    // The fixed seed makes the assignment repeatable, and the same arguments serve both runs, so
    // the score is the only thing that differs between them.
    const QStringList assignAll{QStringLiteral("assign"), QStringLiteral("--competition"),
                                QStringLiteral("1"),      QStringLiteral("--all"),
                                QStringLiteral("--seed"), QStringLiteral("5")};
    CliOutcome r = run(assignAll);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Zero points do not count as scores, so the first run assigns without a backup and without
    // mentioning one.
    EXPECT_TRUE(backupsTaken().isEmpty()) << "no scores yet: nothing to keep";
    EXPECT_FALSE(r.err.contains(QStringLiteral("Copia di sicurezza")));

    // A single score among the four entrants is enough to call for a backup.
    exec(QStringLiteral("update ISCRITTI set IS_PUNTI = 150 where IS_TESSERA = 3"));
    r = run(assignAll);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // This must hold before the one name in the folder is compared with the one in the message.
    ASSERT_EQ(backupsTaken().size(), 1);
    const QString file = backupNamedIn(r.err);
    EXPECT_EQ(QFileInfo(file).fileName(), backupsTaken().value(0)) << r.err.toStdString();
    // The score is in the copy, so what the reassignment could have lost can be read back from it.
    EXPECT_EQ(countInBackup(file, QStringLiteral("select IS_PUNTI from ISCRITTI where "
                                                 "IS_TESSERA = 3")),
              150);
}

TEST_F(SafetyBackupCli, AnArcherUpdateWithDeletionTakesABackupFirst) {
    // This card stands for an archer who is on file but not in the sheet, which is what the
    // deletion option removes.
    exec(
        QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT) values "
                       "(999999, 'NON PIÙ TESSERATO', 0, 0)"));
    // TRIVOLA_SAMPLES must be defined as a string literal, since QStringLiteral is applied to it
    // directly.
    const QString sheet = QStringLiteral(TRIVOLA_SAMPLES) + QStringLiteral("/arcieri.xls");
    const CliOutcome r = run({QStringLiteral("update-archers"), sheet,
                              QStringLiteral("--overwrite"), QStringLiteral("--delete-missing")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(storedValue(database.connection(),
                          QStringLiteral("select count(*) from ARCIERI where AR_TESSERA = 999999"))
                  .toLongLong(),
              0);
    // The command line shows no window, so the name of the backup is looked for in its error
    // output.
    const QString file = backupNamedIn(r.err);
    ASSERT_FALSE(file.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Arcieri eliminati: "))) << r.err.toStdString();
    // The deleted archer is present once in the backup, so it was made before the update ran.
    EXPECT_EQ(countInBackup(file, QStringLiteral("select count(*) from ARCIERI where AR_TESSERA "
                                                 "= 999999")),
              1);
}

// A safety backup that cannot be taken (a file named Backup where its folder goes) stops the
// work, and the command says so with its exit status.
TEST_F(SafetyBackupCli, AFailedSafetyBackupIsAFailureOfTheCommand) {
    // The entrants start with 150 points each, because without scores the reassignment would need
    // no backup and could not fail for want of one.
    competitionOfFour(150);
    exec(
        QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT) values "
                       "(999999, 'NON PIÙ TESSERATO', 0, 0)"));
    {
        // With a plain file of that name in the way, the folder cannot be created. The block
        // closes the file before the commands run.
        QFile blocker(backupFolderOf(database));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* name;
        QStringList args;
    };
    // Both commands run on the same data in turn, which works because neither is expected to
    // change anything.
    const Case cases[] = {
        {"assign --all over scores",
         {QStringLiteral("assign"), QStringLiteral("--competition"), QStringLiteral("1"),
          QStringLiteral("--all"), QStringLiteral("--seed"), QStringLiteral("5")}},
        {"update-archers --delete-missing",
         {QStringLiteral("update-archers"),
          QStringLiteral(TRIVOLA_SAMPLES) + QStringLiteral("/arcieri.xls"),
          QStringLiteral("--overwrite"), QStringLiteral("--delete-missing")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliOutcome r = run(c.args);
        // The failure must reach both a script, through exit status 1, and a reader, through the
        // error text.
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Copia di sicurezza non riuscita")))
            << r.err.toStdString();
    }
    EXPECT_EQ(storedValue(database.connection(),
                          QStringLiteral("select count(*) from ARCIERI where AR_TESSERA = 999999"))
                  .toLongLong(),
              1)
        << "nothing deleted without its backup";
    // Card 3 began on butt 2 and must still be there.
    EXPECT_EQ(storedValue(database.connection(),
                          QStringLiteral("select IS_PIAZZOLA from ISCRITTI where IS_TESSERA = 3"))
                  .toLongLong(),
              2)
        << "no butt reassigned without its backup";
}

}  // namespace
