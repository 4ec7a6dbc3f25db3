/*
 * Points the export and print commands at outputs they must refuse, then at plain files they must
 * accept. The database holds one competition with one ranked entrant, so both commands have
 * something to write and a refusal comes from the path alone. Each command is run on each target,
 * and after each run the test looks at the database, the link and the folder, then starts the
 * program again to list the competitions. All runs share the same files, so damage done by one
 * would also show in the next.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/TestDatabase.h"

namespace {

// An output pointed at the open database (by any name), at a folder or into the program's own
// folder is refused before anything is written or renamed: the database still opens.
TEST(CliOutputPaths, TheDatabaseAFolderAndTheProgramsFolderAreNeverWrittenOver) {
    TestDatabase database;
    {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        for (const char* sql :
             {"insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, GA_NUMPIAZZ, GA_POSTI, "
              "GA_TERMINATA, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, "
              "'2026-05-10', 'Gara', 1, 10, 60, 0, 0, 0, 0)",
              "insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, AR_INSERT) values "
              "(1001, 'ROSSI', 'MARIO', 0, 1)",
              "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_INATTESA, IS_ASSENTE, "
              "IS_CLASSE, IS_CATEG, IS_CONFERMATO, IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA, IS_PUNTI, "
              "IS_CLASSIF) values (1, 1, 1001, 0, 0, 'SEM', 'AS', 1, 1, 0, 1, 100, 1)"})
            db::Query(tr, QString::fromLatin1(sql)).exec();
        tr.commit();
    }
    // The rows are committed and the connection closed before the first child process needs the
    // file.
    database.connection().close();
    const QFileInfo db(database.path());

    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("classifica.xls"));
    // The link has another folder, name and extension than the database, so comparing the text of
    // the two paths would not reveal it: the link has to be followed.
    ASSERT_TRUE(QFile::link(db.absoluteFilePath(), link));
    const QString folder = elsewhere.filePath(QStringLiteral("Uscite"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file inside the folder shows that its contents survive too, not only that some folder of
    // that name exists.
    QFile kept(folder + QStringLiteral("/tenere.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("da non perdere");
    kept.close();
    // a new file in a folder of the program's own (the original templates)
    const QString programFolder = QFileInfo(QStringLiteral(TRIVOLA_CLI)).absolutePath();
    const QString intoProgram =
        programFolder + QStringLiteral("/ModelliOriginali/uscita-di-prova.pdf");

    struct Target {
        const char* name;
        QString path;
        // Set just for the relative path: a bare file name means the database only when the child
        // process runs in the database's folder. The --database option stays absolute in every
        // run, so there the same file is spelled in two ways.
        QString workingDirectory;
        QString message;
    };
    const Target targets[] = {
        {"the database by its absolute path",
         db.absoluteFilePath(),
         {},
         QString::fromUtf8("è il database del programma")},
        {"the database by a relative path", db.fileName(), db.absolutePath(),
         QString::fromUtf8("è il database del programma")},
        {"the database through a symbolic link",
         link,
         {},
         QString::fromUtf8("è il database del programma")},
        {"a folder", folder, {}, QString::fromUtf8("è una cartella")},
        {"a new file in the program's folder",
         intoProgram,
         {},
         QString::fromUtf8("è nella cartella del programma")},
    };
    struct Command {
        const char* name;
        // Puts the output path where the command expects it: export-ranking takes it as a plain
        // argument, print after --out.
        std::function<QStringList(const QString&)> args;
    };
    const Command commands[] = {
        {"export-ranking",
         [](const QString& out) {
             return QStringList{QStringLiteral("export-ranking"), out};
         }},
        {"print",
         [](const QString& out) {
             return QStringList{QStringLiteral("print"), QStringLiteral("classifica"),
                                QStringLiteral("--out"), out};
         }},
    };
    // every run attaches to the database, which may touch its header: its size tells it is
    // still the database, and the listing that it still opens
    const qint64 size = db.size();
    for (const Command& command : commands) {
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(command.name) + " over " + target.name);
            const cliprocess::Outcome r = cliprocess::run(
                command.args(target.path) +
                    QStringList{QStringLiteral("--database"), db.absoluteFilePath(),
                                QStringLiteral("--competition"), QStringLiteral("1")},
                {}, target.workingDirectory);
            EXPECT_EQ(r.status, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(target.message)) << r.err.toStdString();
            // Nothing on standard output: a script reading it must not take a refused run for a
            // finished one.
            EXPECT_EQ(r.out, QString());

            EXPECT_EQ(QFileInfo(db.absoluteFilePath()).size(), size) << "the database was replaced";
            // Writing by renaming a new file into place would leave a plain file here instead of
            // the link.
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/tenere.txt")));
            // A name ending in ".old" would mean that the target had been moved aside before its
            // path was judged.
            EXPECT_FALSE(QFile::exists(folder + QStringLiteral(".old")));
            EXPECT_FALSE(QFile::exists(db.absoluteFilePath() + QStringLiteral(".old")));
            EXPECT_FALSE(QFile::exists(intoProgram));
            QFile::remove(intoProgram);  // leave the staged program as it was, whatever happened

            const cliprocess::Outcome check =
                cliprocess::run({QStringLiteral("competitions"), QStringLiteral("--database"),
                                 db.absoluteFilePath()});
            EXPECT_EQ(check.status, 0) << check.err.toStdString();
            // Two lines are the header and the one competition inserted above.
            EXPECT_EQ(cliprocess::lines(check.out).size(), 2) << "the database still opens";
        }
    }
    // the same commands to files of the user's own are done as before
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        // The names, such as "mia-print", have no extension and are accepted as they are. Without
        // this loop a program that refused every path would pass the test.
        const QString mine =
            elsewhere.filePath(QStringLiteral("mia-") + QString::fromLatin1(command.name));
        const cliprocess::Outcome r = cliprocess::run(
            command.args(mine) + QStringList{QStringLiteral("--database"), db.absoluteFilePath(),
                                             QStringLiteral("--competition"), QStringLiteral("1")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(mine));
    }
}

}  // namespace
