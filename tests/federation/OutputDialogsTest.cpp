/*
 * Drives the ranking export and the preview's two exports with scripted dialog answers that pick
 * the open database, a symbolic link to it, or a folder. Each test queues the file choice and the
 * error box in a prompter, runs the export, then compares the disk with what was there before. One
 * database and one data module serve all the rounds of a test, so damage done in one round would
 * still show in the next. The size must be taken after the test's own inserts and before the first
 * export.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/Data.h"
#include "federation/RankingExport.h"
#include "platform/report/PreviewWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// The windows' save dialogs: a file chosen over the open database or on a folder is refused
// with a message, and nothing is written or renamed.
class OutputDialogs : public ::testing::Test {
  protected:
    OutputDialogs() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
        QDir().mkpath(folder);
    }
    ~OutputDialogs() override { data.DataModuleDestroy(); }
    void expectStillThere() {
        EXPECT_EQ(QFileInfo(database.path()).size(), size);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        // A target moved aside to make room would be found under this name.
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral(".old")));
        EXPECT_FALSE(QFile::exists(database.path() + QStringLiteral(".old")));
        // the module still reads its database
        EXPECT_EQ(db::Query(data.trTrivolaMain, QStringLiteral("select count(*) from TIPIGARA"))
                      .scalar()
                      .toLongLong(),
                  3);
    }

    // Members are built in this order and destroyed in reverse: the file must exist before data
    // opens it, and user must outlive data, which is given its address.
    TestDatabase database;
    ScriptedPrompter user;
    TData data;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Uscite"));
    qint64 size = 0;  // the database's, once the test has filled it
    // Once a test has made the link, this .pdf name leads to the database, so comparing the text
    // of the paths would not recognise it.
    const QString linked = dir.filePath(QStringLiteral("collegamento.pdf"));
};

TEST_F(OutputDialogs, TheRankingExportRefusesTheDatabaseAndAFolder) {
    execSql(data.dbTrivola,
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, GA_POSTI, "
                           "GA_NUMPIAZZ, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, "
                           "'Gara', '2024-05-05', 1, 100, 10, 0, 0, 0)"));
    ASSERT_TRUE(QFile::link(database.path(), linked));
    const QString templ = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/ClassificaFiarc.xls");
    size = QFileInfo(database.path()).size();
    for (const QString& target : {database.path(), linked, folder}) {
        SCOPED_TRACE(target.toStdString());
        user.expectFile(QStringLiteral("Salva"), target)
            .expectShowStartingWith(
                QStringLiteral("Impossibile scrivere su ") + QDir::toNativeSeparators(target),
                QStringLiteral("Errore"));
        federation::NoProgress progress;
        // An empty result is how Export tells that no file was produced.
        EXPECT_EQ(federation::RankingExport(data, user).Export(1, templ, progress), QString());
        EXPECT_TRUE(user.done());
        expectStillThere();
    }
}

TEST_F(OutputDialogs, ThePreviewsExportsRefuseTheDatabaseAndAFolder) {
    report::PreparedReport printout;
    printout.name = QStringLiteral("Classifica");
    printout.pages.resize(1);  // one page: the picture is the chosen file itself
    ASSERT_TRUE(QFile::link(database.path(), linked));
    report::PreviewWindow preview(printout, user, nullptr, data.ProtectedOutputs());
    size = QFileInfo(database.path()).size();
    for (const QString& target : {database.path(), linked, folder}) {
        SCOPED_TRACE(target.toStdString());
        user.expectFile(QStringLiteral("Esporta PDF"), target)
            .expectShowStartingWith(QStringLiteral("Impossibile scrivere su"),
                                    QStringLiteral("Errore"));
        preview.exportPdf();
        user.expectFile(QStringLiteral("Esporta immagini"), target + QStringLiteral(".png"))
            .expectShowStartingWith(QStringLiteral("Impossibile scrivere su"),
                                    QStringLiteral("Errore"));
        if (target == folder) {
            // a folder named like a picture
            QDir().mkpath(folder + QStringLiteral(".png"));
        } else {
            // The link cannot be made over an existing name. For the linked target the result is a
            // chain, from collegamento.pdf.png to collegamento.pdf to the database, so following
            // one link is not enough.
            QFile::remove(target + QStringLiteral(".png"));
            QFile::link(target, target + QStringLiteral(".png"));
        }
        preview.exportImages();
        EXPECT_TRUE(user.done());
        expectStillThere();
    }
}

}  // namespace
