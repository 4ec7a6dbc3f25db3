/*
 * Checks which paths ui::outputRefusal accepts as the target of an output file. The tests run on a
 * temporary tree with a program folder and a user's folder side by side, and links leading from
 * the second into the first. An empty answer means that the path may be written; otherwise the
 * text gives the reason and the path. The same protected files are reached directly, through "..",
 * through links and from the current folder, because the spelling of a path must not change the
 * verdict.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ui/OutputPaths.h"

namespace {

// Makes the folder first, since opening a QFile does not create missing folders. A failed
// ASSERT_TRUE leaves only this function, so the caller carries on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A program folder laid out as the build stages it, the database in it, and a folder of the
// user's own beside it.
class OutputPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* file :
             {"trivola", "trivola-cli", "ClassificaFiarc.xls", "buste.rep",
              "DataBase/DB_TRIVOLA.FDB", "ModelliOriginali/buste.rep", "WinSetup/Finestre.ini"})
            touch(program(QString::fromLatin1(file)));
        ASSERT_TRUE(QDir().mkpath(user(QStringLiteral("Uscite"))));
        touch(user(QStringLiteral("vecchia.pdf")));
        // QFile::link takes the target first and the new link's name second. The .xls name gives
        // no hint that writing through it would reach the database.
        ASSERT_TRUE(QFile::link(program(QStringLiteral("DataBase/DB_TRIVOLA.FDB")),
                                user(QStringLiteral("collegamento.xls"))));
        ASSERT_TRUE(QFile::link(program(QStringLiteral("ClassificaFiarc.xls")),
                                user(QStringLiteral("modello.xls"))));
    }
    // An empty name gives the folder itself, with a slash at its end; paths() and one of the cases
    // use it so.
    QString program(const QString& name) const {
        return root.filePath(QStringLiteral("Trivola/") + name);
    }
    QString user(const QString& name) const {
        return root.filePath(QStringLiteral("Documenti/") + name);
    }
    ui::ProtectedPaths paths() const {
        return {program(QStringLiteral("DataBase/DB_TRIVOLA.FDB")), program(QString())};
    }

    QTemporaryDir root;
};

TEST_F(OutputPaths, TheDatabaseFoldersAndTheProgramsFilesAreRefused) {
    struct Case {
        const char* name;
        QString path;
        QString reason;  // empty: may be written
    };
    const QString database = QString::fromUtf8("è il database del programma");
    const QString folder = QString::fromUtf8("è una cartella");
    const QString programs = QString::fromUtf8("è nella cartella del programma");
    // Where two reasons could apply, the expected one is fixed here: the database lies in the
    // program's folder but is reported as the database, and the program's folder itself is
    // reported as a folder.
    const Case cases[] = {
        {"the database", program(QStringLiteral("DataBase/DB_TRIVOLA.FDB")), database},
        {"the database through ..",
         user(QStringLiteral("../Trivola/DataBase/../DataBase/DB_TRIVOLA.FDB")), database},
        {"the database through a link", user(QStringLiteral("collegamento.xls")), database},
        {"a folder of the user's", user(QStringLiteral("Uscite")), folder},
        {"the program's folder", program(QString()), folder},
        {"the program", program(QStringLiteral("trivola")), programs},
        {"the command line program", program(QStringLiteral("trivola-cli")), programs},
        {"the federation's workbook", program(QStringLiteral("ClassificaFiarc.xls")), programs},
        {"the federation's workbook through a link", user(QStringLiteral("modello.xls")), programs},
        {"a staged template", program(QStringLiteral("buste.rep")), programs},
        {"an original template", program(QStringLiteral("ModelliOriginali/buste.rep")), programs},
        {"the window settings", program(QStringLiteral("WinSetup/Finestre.ini")), programs},
        {"a new file in the database folder", program(QStringLiteral("DataBase/copia.xls")),
         programs},
        {"a new file in the program's folder", program(QStringLiteral("classifica.pdf")), programs},
        {"a new file of the user's", user(QStringLiteral("classifica.pdf")), {}},
        {"a file of the user's written before", user(QStringLiteral("vecchia.pdf")), {}},
        {"a file in a folder not there (the writing says why)",
         user(QStringLiteral("Manca/classifica.pdf")),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString refusal = ui::outputRefusal(c.path, paths());
        if (c.reason.isEmpty()) {
            EXPECT_EQ(refusal, QString());
        } else {
            EXPECT_TRUE(refusal.contains(c.reason)) << refusal.toStdString();
            // The path must appear as the caller gave it, not resolved: for the linked database
            // the text names collegamento.xls, the file the user chose.
            EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(c.path))) << "names the path";
        }
    }
}

TEST_F(OutputPaths, ARelativePathIsTheOneInTheCurrentFolder) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(program(QStringLiteral("DataBase"))));
    const QString onDatabase = ui::outputRefusal(QStringLiteral("DB_TRIVOLA.FDB"), paths());
    // From Trivola/DataBase two steps up lead to the temporary root, so this is a new file in
    // Documenti.
    const QString elsewhere =
        ui::outputRefusal(QStringLiteral("../../Documenti/nuovo.pdf"), paths());
    // The current folder belongs to the whole process. Without this, later tests would start in a
    // folder that is removed along with this fixture.
    QDir::setCurrent(before);
    EXPECT_TRUE(onDatabase.contains(QString::fromUtf8("è il database del programma")))
        << onDatabase.toStdString();
    EXPECT_EQ(elsewhere, QString());
}

TEST_F(OutputPaths, ADatabaseOnAServerOfThisComputerIsProtectedToo) {
    const QString file = user(QStringLiteral("server.fdb"));
    touch(file);
    // The database is given as host/port:file, so the file part has to be taken out before it can
    // be compared. The file lies in the user's folder and no program folder is given, which leaves
    // the database as the only ground for a refusal.
    const ui::ProtectedPaths onServer{QStringLiteral("localhost/3050:") + file, {}};
    EXPECT_TRUE(ui::outputRefusal(file, onServer).contains(QString::fromUtf8("database")));
    // An empty program folder must not make other paths look protected.
    EXPECT_EQ(ui::outputRefusal(user(QStringLiteral("altro.pdf")), onServer), QString());
}

}  // namespace
