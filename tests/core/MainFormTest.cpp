#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include "core/ChildWindows.h"
#include "core/Data.h"
#include "core/MainForm.h"
#include "core/Version.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

namespace {

TEST(MainForm, CaptionMenusActionsAndStatusBar) {
    TMainForm main(QDir::tempPath());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Trivola: di Marpeldi"));
    QStringList menus;
    for (QAction* a : main.menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"Organizzazione", "Archivi", QString::fromUtf8("Utilità"),
                                  "Finestre", "?"}));
    struct Action {
        QAction* action;
        const char* caption;
        const char* hint;
    };
    for (const Action& a : {Action{main.ElencoGare, "Elenco Gare", "Elenco gare"},
                            Action{main.NewGara, "Nuova Gara", "Crea nuova gara"},
                            Action{main.ArcieriList, "Elenco Arcieri", "Elenco Arcieri"},
                            Action{main.NewArcher, "Nuovo arciere...", "Nuovo arciere"},
                            Action{main.NewCompany, "Nuova Compagnia...", "Nuova compagnia"},
                            Action{main.ImportaArcieri, "Aggiorna database arcieri", ""},
                            Action{main.Impostazioni, "Impostazioni...", ""}}) {
        EXPECT_EQ(a.action->text(), QString::fromUtf8(a.caption));
        // An empty hint in the table means that the tooltip is not checked.
        if (a.hint[0]) EXPECT_EQ(a.action->toolTip(), QString::fromUtf8(a.hint));
        EXPECT_FALSE(a.action->isEnabled()) << a.caption;  // no window yet
    }
    EXPECT_TRUE(main.Info->isEnabled());
    EXPECT_TRUE(main.ExitTrivola->isEnabled());
    EXPECT_EQ(main.StatusPanel0->text(),
              QStringLiteral("Ver. ") + core::GetVersionText(2) + QStringLiteral("        "));
    EXPECT_EQ(main.StatusPanel0->width(), 400);
    EXPECT_EQ(main.StatusPanel1->width(), 50);

    bool opened = false;
    // Setting a handler is what enables an action: NewArcher was disabled in the loop above and
    // must now both be enabled and reach the function.
    main.setHandler(main.NewArcher, [&] { opened = true; });
    EXPECT_TRUE(main.NewArcher->isEnabled());
    main.NewArcher->trigger();
    EXPECT_TRUE(opened);
}

// A record window that remembers its key, as the archer window does with its card.
class RecordWindow : public QWidget {
  public:
    explicit RecordWindow(int card) : shownCard(card) { setWindowTitle(QString::number(card)); }
    int shownCard;
};

// A list that closes at once with its choice.
class ChoosingList : public QDialog {
  public:
    ChoosingList(int card, bool ok) : chosen(card) {
        // The timer fires once an event loop runs, so the dialog ends without a user. Giving this
        // as context cancels the call if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this, ok] { ok ? accept() : reject(); });
    }
    int chosen;
};

TEST(MainForm, OpeningFromAListBringsBackAnOpenWindowOrOpensANewOne) {
    TMainForm main(QDir::tempPath());
    main.show();
    int newWindows = 0;
    int choice = 0;
    bool ok = true;
    // The callbacks make the list, read the chosen key, recognise a window that shows the key, and
    // open a new one. The choice and ok variables are captured by reference, so the test changes
    // them between calls without rebuilding the set.
    const core::ListOpening<int> how{
        [&] { return std::make_unique<ChoosingList>(choice, ok); },
        [](QDialog& list) { return static_cast<ChoosingList&>(list).chosen; },
        [](QWidget* child, const int& card) {
            // A child of another class gives null here and so counts as no match.
            auto* w = dynamic_cast<RecordWindow*>(child);
            return w && w->shownCard == card;
        },
        [&](const int& card) {
            ++newWindows;
            main.addChild(new RecordWindow(card));
        }};

    choice = 7;
    core::openFromList(*main.mdiArea, how);
    choice = 9;
    core::openFromList(*main.mdiArea, how);
    // This stops the test on a wrong count, because first() below needs a list that is not empty.
    // Windows are listed in order of creation, so the first is the one for card 7.
    ASSERT_EQ(newWindows, 2);
    QMdiSubWindow* seven = main.mdiArea->subWindowList().first();
    // Minimised while 9 was the last opened, so finding 7 again must restore the window as well as
    // activate it.
    seven->showMinimized();

    choice = 7;
    core::openFromList(*main.mdiArea, how);
    EXPECT_EQ(newWindows, 2);  // no second window for card 7
    EXPECT_FALSE(seven->isMinimized());
    EXPECT_EQ(main.mdiArea->activeSubWindow(), seven);

    ok = false;  // the list was cancelled
    // No window shows 11, so if the cancelled choice were used the count would go up.
    choice = 11;
    core::openFromList(*main.mdiArea, how);
    EXPECT_EQ(newWindows, 2);

    ok = true;  // an empty list hands back 0: a new window with an empty record, every time
    choice = 0;
    core::openFromList(*main.mdiArea, how);
    core::openFromList(*main.mdiArea, how);
    // The second call opens another window although one with key 0 already exists and the matching
    // callback would accept it, so 0 must not be searched for.
    EXPECT_EQ(newWindows, 4);
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 4);
}

// Shared setup for the settings tests. The committed readers open their own transactions, so a
// change that is still pending in the module does not show in them.
class SettingsRound : public ::testing::Test {
  protected:
    SettingsRound() : data(database.path()) { data.DataModuleCreate(); }
    QString committedCompany() {
        db::Transaction reader(data.dbTrivola, db::TxMode::ReadCommitted);
        return db::Query(reader, QStringLiteral("select IM_COMPAGNIA from IMPOSTAZIONI"))
            .scalar()
            .toString();
    }
    QByteArray committedLogo() {
        db::Transaction reader(data.dbTrivola, db::TxMode::ReadCommitted);
        return db::Query(reader, QStringLiteral("select IM_LOGO from IMPOSTAZIONI"))
            .scalar()
            .toByteArray();
    }
    // what the settings window does before it closes
    std::function<bool()> editAndClose(bool ok, bool leaveInEditing) {
        // Leaves the record either still in editing or posted but not committed. runSettings must
        // settle both states according to the returned answer, true for OK and false for cancel.
        return [this, ok, leaveInEditing] {
            data.tbImpostazioni.edit();
            data.tbImpostazioni.field(QStringLiteral("IM_COMPAGNIA"))
                .setValue(QString::fromUtf8("Arcieri Città"));
            // The length is given explicitly because these bytes are binary data and not text.
            data.tbImpostazioni.field(QStringLiteral("IM_LOGO"))
                .setValue(QByteArray("BM\x01\x02", 4));
            if (!leaveInEditing) data.tbImpostazioni.post();
            return ok;
        };
    }
    TestDatabase database;
    TData data;
};

TEST_F(SettingsRound, AnnullaRollsBackEverythingPendingIncludingTheLogo) {
    // The first pass has a posted change to undo and the second an unposted one; both must end
    // with nothing stored and the dataset back in browsing.
    for (bool leaveInEditing : {false, true}) {
        runSettings(data, editAndClose(false, leaveInEditing));
        EXPECT_EQ(data.tbImpostazioni.state(), ds::State::Browse);
        EXPECT_EQ(committedCompany(), QString());
        EXPECT_TRUE(committedLogo().isEmpty());
        // and what the program holds in memory is what the database holds
        EXPECT_TRUE(data.tbImpostazioni.field(QStringLiteral("IM_COMPAGNIA")).isNull());
        EXPECT_TRUE(data.tbImpostazioni.field(QStringLiteral("IM_LOGO")).isNull());
    }
}

TEST_F(SettingsRound, OkCommitsAPendingChange) {
    // The edit is left unposted on purpose: OK has to post it before committing, or the change
    // would be lost.
    runSettings(data, editAndClose(true, true));
    EXPECT_EQ(data.tbImpostazioni.state(), ds::State::Browse);
    EXPECT_EQ(committedCompany(), QString::fromUtf8("Arcieri Città"));
    EXPECT_EQ(committedLogo(), QByteArray("BM\x01\x02", 4));
}

TEST(MainForm, KeepsItsPlaceInWinSetup) {
    QTemporaryDir dir;
    {
        TMainForm main(dir.path());
        main.show();
        main.setGeometry(40, 50, 700, 500);
        main.close();
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("WinSetup/MainForm.ini"))));
    TMainForm again(dir.path());
    EXPECT_EQ(again.size(), QSize(700, 500));
}

TEST(MainForm, AboutWindowShowsWithItsCloseButton) {
    TMainForm main(QDir::tempPath());
    bool seen = false;
    // Queued before the trigger because the modal window holds up the code below until it is
    // closed. The click closes it, and seen shows that the function really ran.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        auto* close = w->findChild<QPushButton*>();
        ASSERT_NE(close, nullptr);
        seen = close->isVisible() && close->text() == QStringLiteral("Chiudi");
        close->click();
    });
    main.Info->trigger();
    EXPECT_TRUE(seen);
}

}  // namespace
