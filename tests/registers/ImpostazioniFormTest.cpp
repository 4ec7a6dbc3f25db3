/*
 * Plays the settings window as a user would, with simulated clicks and keys, and checks what ends
 * up in IMPOSTAZIONI. settingsRound shows the window inside runSettings, and whether it was
 * accepted decides if the round is kept or undone. As exec() blocks, the test's steps run from a
 * timer inside the window's event loop. Questions are answered by the scripted prompter, errors
 * gather in the reporter, and committed() then reads the result.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/Data.h"
#include "core/MainForm.h"
#include "platform/db/Query.h"
#include "shell/ImpostazioniForm.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

class ImpostazioniFormTest : public ::testing::Test {
  protected:
    ImpostazioniFormTest() : data(database.path()) {
        data.setPrompter(&user);
        data.DataModuleCreate();
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values "
                                     "('06TR01', 'Arcieri del Trivio')"))
            .exec();
    }

    // The main window's settings round around the window; `work` runs once it is shown and
    // closes it.
    void settingsRound(const std::function<void(TImpostazioniForm&)>& work) {
        runSettings(data, [&] {
            TImpostazioniForm window(data);
            // Has to be queued before exec(), which does not return until the window closes. The
            // zero delay makes it fire once that event loop is running.
            QTimer::singleShot(0, [&] {
                // Keys and focus changes need an active window, hence the wait. ADD_FAILURE only
                // records the problem, so the steps still run and the window still gets closed.
                if (!QTest::qWaitForWindowActive(&window)) ADD_FAILURE() << "not shown";
                work(window);
                if (window.isVisible()) window.reject();  // a failed step must not hang
            });
            return window.exec() == QDialog::Accepted;
        });
    }
    static void type(QLineEdit* edit, const QString& text) {
        // The click moves the focus, which also triggers the check of the field being left.
        // Selecting everything then makes the typed text replace the old value instead of adding
        // to it.
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Reads code|name|min|max through its own transaction, so edits the window has not committed
    // stay invisible. The coalesce calls matter because one null would turn the whole string null;
    // with no company set the result begins with "||".
    QString committed() {
        db::Transaction reader(data.dbTrivola, db::TxMode::ReadCommitted);
        return db::Query(reader, QStringLiteral("select coalesce(IM_CODCOMP, '') || '|' || "
                                                "coalesce(IM_COMPAGNIA, '') || '|' || IM_MINNUM "
                                                "|| '|' || IM_MAXNUM from IMPOSTAZIONI"))
            .scalar()
            .toString();
    }

    // The prompter is declared before data, so it is destroyed after it and the pointer passed to
    // setPrompter stays valid for the whole life of data.
    TestDatabase database;
    ScriptedPrompter user;
    RecordingReporter reporter;
    TData data;
};

TEST_F(ImpostazioniFormTest, TypedCodeBringsTheNameAndOkSavesEverything) {
    settingsRound([&](TImpostazioniForm& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Impostazioni"));
        QTest::mouseClick(window.edCodComp, Qt::LeftButton);
        QTest::keyClicks(window.edCodComp, QStringLiteral("06tr01"));  // the mask raises it
        type(window.edMassimo, QStringLiteral("7"));                   // leaving the code checks it
        EXPECT_EQ(window.edCompagnia->text(), QStringLiteral("Arcieri del Trivio"));
        type(window.edMinimo, QStringLiteral("3"));
        QTest::keyClick(window.edMinimo, Qt::Key_Return);  // Enter is OK
    });
    EXPECT_EQ(committed(), QStringLiteral("06TR01|Arcieri del Trivio|3|7"));
    EXPECT_EQ(data.tbImpostazioni.state(), ds::State::Browse);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join(u'\n').toStdString();
}

TEST_F(ImpostazioniFormTest, UnknownCodeIsOnlyWarnedAboutAndAnnullaUndoesTheRound) {
    settingsRound([&](TImpostazioniForm& window) {
        // Typed by hand first, to show that a code with no match leaves the name alone, whereas a
        // known code replaces it.
        type(window.edCompagnia, QStringLiteral("Arcieri di casa"));
        QTest::mouseClick(window.edCodComp, Qt::LeftButton);
        QTest::keyClicks(window.edCodComp, QStringLiteral("99zz"));
        // Must be scripted before the click on OK, since that click takes the focus from the code
        // and brings up the warning. The warning does not stop the save: 99ZZ is stored.
        user.expectShow(QStringLiteral("La compagnia specificata non esiste nell'archivio: "
                                       "Verificare il codice"),
                        QStringLiteral("Attenzione"));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(committed(), QStringLiteral("99ZZ|Arcieri di casa|4|6"));

    // A second round starts from the values just saved. The 2 typed here is dropped with Annulla,
    // so the minimum reads 4 again.
    settingsRound([&](TImpostazioniForm& window) {
        type(window.edMinimo, QStringLiteral("2"));
        QTest::mouseClick(window.btnAnnulla, Qt::LeftButton);
    });
    EXPECT_EQ(committed(), QStringLiteral("99ZZ|Arcieri di casa|4|6"));
    EXPECT_TRUE(user.done());
}

TEST_F(ImpostazioniFormTest, RefusedNumberKeepsTheWindowOpenUntilCorrected) {
    settingsRound([&](TImpostazioniForm& window) {
        type(window.edMinimo, QStringLiteral("tre"));
        QTest::keyClick(window.edMinimo, Qt::Key_Return);
        EXPECT_TRUE(window.isVisible());
        type(window.edMinimo, QStringLiteral("3"));
        QTest::keyClick(window.edMinimo, Qt::Key_Return);
        EXPECT_FALSE(window.isVisible());
    });
    // One entry for two presses of Enter: only "tre" was reported, and the corrected 3 went
    // through silently. The untouched maximum stays 6.
    EXPECT_EQ(reporter.texts,
              QStringList{QString::fromUtf8("'tre' non è un valore intero valido")});
    EXPECT_EQ(committed(), QStringLiteral("||3|6"));
}

TEST_F(ImpostazioniFormTest, CaricaShowsTheLoadedLogo) {
    QTemporaryDir dir;
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath(QStringLiteral("logo.bmp"));
    ASSERT_TRUE(image.save(path, "BMP"));
    settingsRound([&](TImpostazioniForm& window) {
        EXPECT_TRUE(window.imgLogo->pixmap().isNull());
        user.expectFile(QStringLiteral("Carica logo"), path);
        QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
        const QImage shown = window.imgLogo->pixmap().toImage();
        // A failed ASSERT leaves only this lambda, not the test; settingsRound then rejects the
        // window that is still open.
        ASSERT_FALSE(shown.isNull());
        // The picture is a single flat colour and BMP loses nothing, so the sampled point must
        // match exactly.
        EXPECT_EQ(shown.pixelColor(30, 20), QColor(Qt::darkGreen));

        user.expectAsk(QStringLiteral("Elimiare il logo?"), QStringLiteral("Eliminazione immagine"),
                       ui::Button::Yes);
        QTest::mouseClick(window.BitBtn2, Qt::LeftButton);
        EXPECT_TRUE(window.imgLogo->pixmap().isNull());
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(user.done());
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join(u'\n').toStdString();
}

}  // namespace
