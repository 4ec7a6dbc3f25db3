/*
 * Runs the company and archer updates through the main window's actions, with sample files chosen
 * by a scripted prompter, and checks the tables they fill. Everything happens in one test on one
 * database, so later steps build on earlier ones: the archers loaded by the second update are what
 * the final, abandoned one works on.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include "core/Data.h"
#include "core/MainForm.h"
#include "federation/Federation.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

QString sample(const QString& name) {
    return QDir(QStringLiteral(TRIVOLA_SAMPLES)).filePath(name);
}

TEST(FederationWindowsTest, BothUpdatesRunFromTheMainWindowOnTheFederationsSamples) {
    TestDatabase database;
    TData data(database.path());
    data.DataModuleCreate();
    ScriptedPrompter user;
    data.setPrompter(&user);
    QTemporaryDir programDir;
    // Declared after data and user, so the window is destroyed before the objects it was given.
    TMainForm main(programDir.path());
    main.setData(&data);
    federation::install(main, data, &user);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Both actions must be enabled by now, after setData and install; triggering a disabled action
    // does nothing.
    ASSERT_TRUE(main.ImportaCompagnie->isEnabled());
    ASSERT_TRUE(main.ImportaArcieri->isEnabled());

    // The script is filled before trigger(), which runs the whole update before it returns.
    user.expectFile(QStringLiteral("Apri"), sample(QStringLiteral("compagnie_16col.xls")));
    // (the sample's two company types longer than the register keeps, said once)
    user.expectReminder({QString::fromUtf8(
        "Riga 2 e altre 1: il tipo ha più di 10 caratteri: ne sono stati salvati i primi 10")});
    main.ImportaCompagnie->trigger();
    EXPECT_GT(
        storedValue(data.dbTrivola, QStringLiteral("select count(*) from COMPAGNIE")).toLongLong(),
        0);

    // a window left open is closed first, after the question
    main.addChild(new QWidget);
    user.expectAsk(QString::fromUtf8("Ci sono finestre aperte, prima di procedere è neccessario "
                                     "chiuderle tutte: Chiuderle tutte le finestre e procedere "
                                     "con l'operazione?"),
                   QStringLiteral("Attenzione"), ui::Button::Yes);
    user.expectFile(QStringLiteral("Apri"), sample(QStringLiteral("arcieri.xlsx")));
    // The sample has a row whose card is not a number. It is reported, and the other archers are
    // still loaded, as the count below shows.
    user.expectReminderWith(QString::fromUtf8("tessera N°ABC"));
    main.ImportaArcieri->trigger();
    EXPECT_TRUE(main.mdiArea->subWindowList().isEmpty());
    EXPECT_GT(
        storedValue(data.dbTrivola, QStringLiteral("select count(*) from ARCIERI")).toLongLong(),
        190);
    // The flag must be down again once the update has ended.
    EXPECT_FALSE(data.ImportInProgress);

    // giving up at the open dialog changes nothing
    user.expectAsk(QStringLiteral("I dati di alcuni arcieri sono stati modificati manualmente: "
                                  "Mantenere le modifiche manuali?\rRispondendo No i dati degli "
                                  "arcieri verranno aggiornati con quelli presenti nel database "
                                  "FIARC."),
                   QStringLiteral("Aggiornamento arcieri"), ui::Button::Yes);
    // One archer marked as changed by hand is enough to bring up the question about keeping manual
    // changes; card 90401 has to be among those just imported, or the update would touch no row.
    execSql(data.dbTrivola,
            QStringLiteral("update ARCIERI set AR_MODIF = 1 where AR_TESSERA = 90401"));
    user.expectFile(QStringLiteral("Apri"), QString());
    main.ImportaArcieri->trigger();
    main.close();
}

}  // namespace
