/*
 * Installs the registers into a main window, checks which actions that enables and which stay
 * disabled, then triggers two of them to see that their windows open.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/Data.h"
#include "core/MainForm.h"
#include "registers/Registers.h"
#include "support/TestDatabase.h"

namespace {

TEST(Registers, EnableTheirActionsAndLeaveTheOthersForLater) {
    TestDatabase database;
    QTemporaryDir dir;
    TData data(database.path());
    data.DataModuleCreate();
    TMainForm main(dir.path());
    main.setData(&data);
    registers::install(main, data);
    for (QAction* a : {main.ArcieriList, main.NewArcher, main.CompagnieList, main.NewCompany,
                       main.TipiGara, main.Classi, main.Categorie})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // the settings open the printouts' designer: the windows above the features give them
    for (QAction* a : {main.ElencoGare, main.NewGara, main.Impostazioni, main.ImportaCompagnie,
                       main.ImportaArcieri})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    main.NewArcher->trigger();
    main.NewCompany->trigger();
    // Each trigger adds its own window to the MDI area, so the second does not replace the first.
    // The assertion relies on the area being empty before.
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 2);
}

}  // namespace
