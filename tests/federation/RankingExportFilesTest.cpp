/*
 * Runs the ranking export of one competition from a template to a target file, then looks at three
 * places: the target itself, the folder around it and the temporary folder. The fixture fills a
 * database and points TMPDIR at a folder of its own. Tests then export inside this process or
 * through the command line program, and both routes first close the fixture's connection. Most
 * tests put known bytes at the target beforehand, so that a failed or killed run can be told from
 * a finished one. A test that goes on after a successful export has to write those bytes back
 * first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "core/Data.h"
#include "federation/RankingExport.h"
#include "platform/dataset/Errors.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/ZipArchive.h"
#include "support/CliProcess.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/SmallDisk.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

const QString kTemplate = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/ClassificaFiarc.xls");
// Plain text and no workbook, so one byte comparison tells whether an export has touched the file.
const QByteArray kOld = "il file di prima";

// A file that cannot be opened gives an empty array, just as an empty file does. Since kOld is not
// empty, comparing with it also fails when the target has vanished.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only: the
// calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// One competition with one ranked entrant, and the system's temporary files pointed at a folder
// of the test's own, so that it can see what a run leaves there.
class RankingExportFiles : public ::testing::Test {
  protected:
    // The members are already built when this body runs, so the database and both folders exist
    // before TMPDIR is changed. In particular dir is not created inside tmp.
    RankingExportFiles() {
        exec(QStringLiteral(
            "insert into GARE (GA_ID, GA_DESCRI, GA_LUOGO, GA_DATA, GA_TIPO, GA_POSTI, "
            "GA_NUMPIAZZ, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
            "values (1, 'Gara', 'Lucca', '2024-05-05', 1, 100, 10, 6, 4, 0, 0, 0)"));
        // (enough rows for a workbook of some size)
        for (int card = 1; card <= 30; ++card) {
            // Card 1 alone is ROSSI, the name that later tests look for to recognise a properly
            // filled workbook.
            exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, :S, 'MARIO', "
                                "'07ARCO', 0, 1)"),
                 {card,
                  card == 1 ? QStringLiteral("ROSSI") : QStringLiteral("ARCIERE%1").arg(card)});
            // The one value bound to :T serves as entry id, card and position, and :P falls as the
            // card rises: card 1 has 199 points and position 1, card 30 has 170 points and
            // position 30. Positions 1 to 30 are therefore taken once each.
            exec(QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                                "IS_CATEG, IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, "
                                "IS_CAPOSQ, IS_PUNTI, IS_SPOT, IS_SUPER, IS_CLASSIF) values (:T, "
                                "1, :T, 'SEM', 'AS', 1, 1, 0, 0, 0, :P, 3, 1, :T)"),
                 {card, 200 - card});
        }
        // The variable belongs to the whole process, so its old value is kept for the destructor.
        // qgetenv gives a null array when the variable is not set.
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
    }
    // The body runs before the members are destroyed, so TMPDIR stops naming the tmp folder before
    // that folder is removed.
    ~RankingExportFiles() override {
        // Null means the variable was not set, which differs from set but empty; putting back an
        // empty value would not restore the first state.
        if (m_oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }
    // The notes test calls this again after exportTo has closed the connection, so it relies on
    // connection() giving one that can still be used.
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(database.connection(), sql, values);
    }
    // The export through the rules, as the competition window runs it.
    void exportTo(const QString& target, const QString& templ = kTemplate) {
        database.connection().close();  // the embedded engine: one process holds the file
        TData data(database.path());
        data.DataModuleCreate();
        ScriptedPrompter user;
        data.setPrompter(&user);
        federation::NoProgress progress;
        federation::RankingExport(data, user).WriteTo(1, templ, target, progress);
    }
    // The export's message, or "" when it worked.
    QString failureOf(const QString& target, const QString& templ = kTemplate) {
        // Only ds::UserError is turned into text. Another exception goes through and fails the
        // test, so it cannot pass for a message meant for the user.
        try {
            exportTo(target, templ);
            return {};
        } catch (const ds::UserError& e) {
            return e.message();
        }
    }
    // Runs the same export in a process of its own, giving the exit status and standard error as
    // well. The connection is closed first so that the other process can open the database file.
    CliOutcome cli(const QString& target) {
        database.connection().close();
        return runCliProcess({QStringLiteral("export-ranking"), target,
                              QStringLiteral("--competition"), QStringLiteral("1"),
                              QStringLiteral("--database"), database.path()});
    }
    // (Qt's runtime folder, made there when the system names none, is no export's)
    QStringList leftInTmp() const {
        // The tests compare this with an empty list, so whatever else an export leaves here shows
        // up by name in the failure.
        QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.removeIf(
            [](const QString& name) { return name.startsWith(QStringLiteral("runtime-")); });
        return left;
    }
    // Hidden entries are asked for too, so a working copy under a dotted name beside the target
    // would be seen. QDir sorts by name, which is why the expected lists are written in that
    // order.
    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    TestDatabase database;
    // Targets and templates go in dir, temporary files in tmp. Keeping them apart lets a test say
    // on which side something was left behind.
    QTemporaryDir dir;
    QTemporaryDir tmp;
    QByteArray m_oldTmp;
};

// The notes share one cell with their heading, each line after a line feed, and CR LF counts as
// one break. The piece after the last break is dropped if empty: "Ritrovo\n\n" splits into
// "Ritrovo", "" and "", loses the last one, and gives the heading, "Ritrovo" and one empty line.
TEST_F(RankingExportFiles, TheNotesAreWrittenLineByLineWithoutAnEmptyLineAfterTheLastBreak) {
    const struct Case {
        const char* name;
        QVariant notes;
        QString written;
    } cases[] = {
        {"no notes", QVariant(), QStringLiteral("Note e Informazioni")},
        {"empty notes", QStringLiteral(""), QStringLiteral("Note e Informazioni")},
        {"one line", QStringLiteral("Ritrovo alle 8"),
         QStringLiteral("Note e Informazioni\nRitrovo alle 8")},
        {"one line and its line feed", QStringLiteral("Ritrovo alle 8\n"),
         QStringLiteral("Note e Informazioni\nRitrovo alle 8")},
        {"two lines each with CR LF", QStringLiteral("Ritrovo alle 8\r\nPranzo al sacco\r\n"),
         QStringLiteral("Note e Informazioni\nRitrovo alle 8\nPranzo al sacco")},
        {"an empty line between two stays", QStringLiteral("Ritrovo\n\nPranzo"),
         QStringLiteral("Note e Informazioni\nRitrovo\n\nPranzo")},
        {"an empty line at the end stays", QStringLiteral("Ritrovo\n\n"),
         QStringLiteral("Note e Informazioni\nRitrovo\n")},
        {"a line break alone is one empty line", QStringLiteral("\r\n"),
         QStringLiteral("Note e Informazioni\n")},
    };
    // The same target serves every case, so from the second one on the export replaces the
    // workbook of the case before.
    const QString target = dir.filePath(QStringLiteral("classifica.xls"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No where clause is needed with a single competition. The second field stays the same
        // throughout and shows that its closing line feed is dropped as well.
        exec(QStringLiteral("update GARE set GA_NOTE = :N, GA_CAPICACCIA = :C"),
             {c.notes, QStringLiteral("ROSSI\n")});
        exportTo(target);
        const auto book = sheet::Workbook::open(target);
        // Compared as std::string so that a failure prints the text with its line breaks.
        EXPECT_EQ(book->sheet(1).text(7, 1).toStdString(), c.written.toStdString());
        EXPECT_EQ(book->sheet(1).text(8, 1), QStringLiteral("Capicaccia\nROSSI"));
    }
}

// What cannot be written names the user's file and why, leaves the file already there as it was
// and no temporary file anywhere.
TEST_F(RankingExportFiles, AFailureNamesTheFileAndTheReasonAndLeavesNothingBehind) {
    const QString target = dir.filePath(QStringLiteral("Gara Lucca.xls"));
    writeFile(target, kOld);
    const QString broken = dir.filePath(QStringLiteral("modello rotto.xls"));
    writeFile(broken, "non un foglio");
    // The messages show paths with the separators of the platform, so the expected text has to be
    // converted in the same way.
    const QString shown = QDir::toNativeSeparators(target);

    // a folder that does not exist
    const QString nowhere = dir.filePath(QStringLiteral("manca/Gara Lucca.xls"));
    EXPECT_EQ(failureOf(nowhere).toStdString(),
              QString::fromUtf8("Si sono verificati problemi durante la creazione del file %1: "
                                "la cartella non esiste")
                  .arg(QDir::toNativeSeparators(nowhere))
                  .toStdString());
    // a template that is no workbook: the sheet layer's own failure
    EXPECT_FALSE(failureOf(target, broken).isEmpty());
    // a template that is missing
    const QString missing = failureOf(target, dir.filePath(QStringLiteral("nessuno.xls")));
    // Only the beginning is compared: the message must name the target the user chose, while the
    // reason that follows is left open.
    EXPECT_TRUE(missing.startsWith(
        QString::fromUtf8("Si sono verificati problemi durante la creazione del file %1: ")
            .arg(shown)))
        << missing.toStdString();

    // Checked after both template failures, so neither of them may have changed the target or left
    // a file beside it.
    EXPECT_EQ(contentOf(target), kOld);
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{QStringLiteral("Gara Lucca.xls"), QStringLiteral("modello rotto.xls")}));
    EXPECT_EQ(leftInTmp(), QStringList());

    // and when it works, the new workbook is in the file's place and nothing else is left
    exportTo(target);
    // Row 1 of the second sheet holds the headings, so the entrant in first position is on row 2.
    EXPECT_EQ(sheet::Workbook::open(target)->sheet(2).text(2, 2), QStringLiteral("ROSSI"));
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{QStringLiteral("Gara Lucca.xls"), QStringLiteral("modello rotto.xls")}));
    EXPECT_EQ(leftInTmp(), QStringList());
}

TEST_F(RankingExportFiles, AFolderThatCannotBeWrittenIsNamedAndLeftAsItWas) {
    const QString folder = dir.filePath(QStringLiteral("protetta"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("classifica.xls"));
    // The old file has to be there before the folder is locked, as it could not be created
    // afterwards.
    writeFile(target, kOld);
    const ReadOnlyFolder locked(folder);
    if (!locked.locked()) GTEST_SKIP() << "the folder cannot be made read-only here";
    const QString message = failureOf(target);
    EXPECT_TRUE(message.startsWith(
        QString::fromUtf8("Si sono verificati problemi durante la creazione del file %1: ")
            .arg(QDir::toNativeSeparators(target))))
        << message.toStdString();
    // The folder's protection covers its entries and not the bytes of a file already in it, so the
    // content is checked as well as the listing.
    EXPECT_EQ(contentOf(target), kOld);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("classifica.xls")});
    EXPECT_EQ(leftInTmp(), QStringList());
}

TEST_F(RankingExportFiles, AFullOrReadOnlyDiskIsSaidSoAndTheFileThereStaysWhole) {
    const QString folder = dir.filePath(QStringLiteral("chiavetta"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The small file system is mounted over the folder and hides what the folder held. The old
    // file is therefore written after the mount, and before fill() takes the remaining room.
    const SmallDisk disk(folder, "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "a small file system needs root";
    const QString target = QDir(folder).filePath(QStringLiteral("Gara Lucca.xls"));
    writeFile(target, kOld);
    disk.fill();
    const QString full =
        QString::fromUtf8(
            "Si sono verificati problemi durante la creazione del file %1: spazio su "
            "disco esaurito; il file già presente non è stato modificato")
            .arg(QDir::toNativeSeparators(target));

    EXPECT_EQ(failureOf(target).toStdString(), full.toStdString());
    EXPECT_EQ(contentOf(target), kOld);
    // the same from the command line
    const CliOutcome r = cli(target);
    EXPECT_EQ(r.status, 1);
    // Standard error may hold more than the message, so it is searched for the text and not
    // compared whole.
    EXPECT_TRUE(r.err.contains(full)) << r.err.toStdString();
    EXPECT_EQ(contentOf(target), kOld);
    // The file "pieno" is the filler that uses up the disk; beside it only the old target may be
    // found.
    EXPECT_EQ(filesIn(folder),
              (QStringList{QStringLiteral("Gara Lucca.xls"), QStringLiteral("pieno")}));
    EXPECT_EQ(leftInTmp(), QStringList());

    // Nothing has freed the room in the meantime, so the disk is now both full and read-only, and
    // the message has to give read-only as the reason.
    disk.makeReadOnly();
    EXPECT_EQ(failureOf(target).toStdString(),
              QString::fromUtf8("Si sono verificati problemi durante la creazione del file %1: il "
                                "disco è di sola lettura; il file già presente non è stato "
                                "modificato")
                  .arg(QDir::toNativeSeparators(target))
                  .toStdString());
    EXPECT_EQ(contentOf(target), kOld);
}

// The copy is filled among the temporary files: when their disk runs out of room the user's file
// stays as it was, even where the save of the copy is reported as done.
TEST_F(RankingExportFiles, AFullDiskForTheTemporaryFilesLeavesTheFileAsItWas) {
    const QString target = dir.filePath(QStringLiteral("Gara Lucca.xls"));
    writeFile(target, kOld);
    for (const int room : {4, 12, 20}) {  // KB left: not the template's copy, not its save, ...
        SCOPED_TRACE(room);
        QTemporaryDir small;
        const SmallDisk disk(small.path(), "size=64k");
        if (!disk.mounted()) GTEST_SKIP() << "a small file system needs root";
        // The filler takes what the wanted room leaves of 64 KB: for a room of 4 it is 60 * 1024 =
        // 61440 bytes, for 20 it is 45056.
        disk.fill((64 - room) * 1024);
        qputenv("TMPDIR", small.path().toLocal8Bit());
        const QString message = failureOf(target);
        // Put back before the checks and the next pass, because QTemporaryDir creates its folder
        // under TMPDIR and would otherwise land on the disk just filled.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        // Success or failure is accepted for each size, as long as it is consistent: a message
        // goes with the untouched old file, no message with a complete new workbook.
        if (!message.isEmpty()) {
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(target)))
                << message.toStdString();
            EXPECT_EQ(contentOf(target), kOld);
        } else {
            EXPECT_EQ(sheet::Workbook::open(target)->sheet(2).text(2, 2), QStringLiteral("ROSSI"));
            // The next pass compares with the old content again, so a successful export must be
            // undone here.
            writeFile(target, kOld);
        }
        EXPECT_EQ(filesIn(small.path()), QStringList{QStringLiteral("pieno")});
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("Gara Lucca.xls")});
}

// A run stopped at any moment leaves at the file's name either the earlier file or the whole new
// workbook, and nothing else in the folder.
TEST_F(RankingExportFiles, ARunStoppedAtAnyMomentLeavesTheOldFileOrTheNewOne) {
    const QString target = dir.filePath(QStringLiteral("Gara Lucca.xls"));
    writeFile(target, kOld);
    // how long a whole run takes here, to spread the stops over it
    QElapsedTimer clock;
    clock.start();
    // The timed run writes to another name, so the old file is still in place for the first stop.
    // Its result is removed below because the folder listing must show the target alone.
    const CliOutcome whole = cli(dir.filePath(QStringLiteral("misura.xls")));
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    const qint64 span = clock.elapsed();
    QFile::remove(dir.filePath(QStringLiteral("misura.xls")));

    int stopped = 0;
    // For a run of 1200 ms the waits go from 600 ms at i = 0 to 1150 ms at i = 11, in steps of 50
    // ms.
    constexpr int kStops = 12;
    for (int i = 0; i < kStops; ++i) {
        SCOPED_TRACE(i);
        // Started directly and not through cli(), since the test needs the running process in hand
        // to kill it.
        QProcess p;
        database.connection().close();
        p.start(QStringLiteral(TRIVOLA_CLI),
                {QStringLiteral("export-ranking"), target, QStringLiteral("--competition"),
                 QStringLiteral("1"), QStringLiteral("--database"), database.path()});
        ASSERT_TRUE(p.waitForStarted());
        // from halfway through to just past the end, where the file is replaced
        QThread::msleep(static_cast<unsigned long>(span / 2 + span * i / (kStops * 2)));
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            ++stopped;
        }
        // Waits without a time limit: the file may be read only once the process is gone, or it
        // could still change under the check.
        p.waitForFinished(-1);
        const QByteArray now = contentOf(target);
        // A missing or half-written file also differs from kOld, so it comes here too and has to
        // prove itself a workbook with the first entrant in it.
        if (now != kOld) {
            std::unique_ptr<sheet::Workbook> book;
            ASSERT_NO_THROW(book = sheet::Workbook::open(target));
            EXPECT_EQ(book->sheet(2).text(2, 2), QStringLiteral("ROSSI"));
            writeFile(target, kOld);
        }
        // Only the target's folder is checked. A killed process gets no chance to clear its
        // temporary files, so tmp may hold some.
        EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("Gara Lucca.xls")});
        // the killed engine may leave its lock; a new run must still open the database
    }
    // If every run had ended before its stop, the loop would have shown nothing about
    // interruption.
    EXPECT_GT(stopped, 0);
}

}  // namespace

namespace {

// Equal positions are listed by card, as the ranking lists them, however the rows were stored.
TEST_F(RankingExportFiles, EqualPositionsComeByCard) {
    // The three cards are stored in the order 60, 50, 55 and share position 31, so neither storage
    // order nor position can produce the expected 50, 55, 60.
    for (const int card : {60, 50, 55}) {
        exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, "
                            "AR_CS, AR_INSERT) values (:T, :S, 'PARI', '07ARCO', 0, 1)"),
             {card, QStringLiteral("PARI%1").arg(card)});
        exec(QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                            "IS_CATEG, IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, "
                            "IS_CAPOSQ, IS_PUNTI, IS_SPOT, IS_SUPER, IS_CLASSIF) values (:T, 1, "
                            ":T, 'SEM', 'AS', 1, 1, 0, 0, 0, 10, 0, 0, 31)"),
             {card});
    }
    const QString target = dir.filePath(QStringLiteral("Gara Lucca.xls"));
    exportTo(target);
    const auto book = sheet::Workbook::open(target);
    sheet::Sheet& ranking = book->sheet(2);
    // One heading row and thirty entrants put card 30 on row 31, and the three equal ones follow
    // on rows 32 to 34.
    EXPECT_EQ(ranking.text(31, 1), QStringLiteral("30"));
    EXPECT_EQ(QStringList({ranking.text(32, 1), ranking.text(33, 1), ranking.text(34, 1)}),
              (QStringList{QStringLiteral("50"), QStringLiteral("55"), QStringLiteral("60")}));
}

// A template saved as .ods under the workbook's name is refused naming the template the user
// knows, not the copy the export made of it (gone by the time the message is read).
TEST_F(RankingExportFiles, AnOdsTemplateIsRefusedNamingTheTemplate) {
    const QString odsTemplate = dir.filePath(QStringLiteral("ClassificaFiarc.xls"));
    {
        // The inner block ends the archive's life before the export opens the file.
        sheet::ZipArchive zip(odsTemplate, sheet::ZipArchive::Mode::Create);
        zip.replace(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet");
        zip.replace(
            QStringLiteral("content.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
            "<office:spreadsheet><table:table table:name=\"Gara\"><table:table-row>"
            "<table:table-cell office:value-type=\"string\"><text:p>Gara</text:p>"
            "</table:table-cell></table:table-row></table:table><table:table "
            "table:name=\"Classifica\"><table:table-row><table:table-cell "
            "office:value-type=\"string\"><text:p>Tessera</text:p></table:table-cell>"
            "</table:table-row></table:table></office:spreadsheet></office:body>"
            "</office:document-content>");
        zip.commit();
    }
    const QString target = dir.filePath(QStringLiteral("Gara Lucca.xls"));
    const QString message = failureOf(target, odsTemplate);
    EXPECT_TRUE(message.startsWith(
        QString::fromUtf8("Si sono verificati problemi durante la creazione del file %1: il "
                          "modello %2 non si può usare (")
            .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(odsTemplate))))
        << message.toStdString();
    // Neither file name used here contains ".ods", so the match must come from the reason given in
    // the message.
    EXPECT_TRUE(message.contains(QStringLiteral(".ods"))) << message.toStdString();
    // The working copy lies under tmp, while the target and the template lie in dir, which is
    // outside it. Finding tmp's path would mean that the copy was named.
    EXPECT_FALSE(message.contains(tmp.path())) << message.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(leftInTmp(), QStringList());
}

}  // namespace
