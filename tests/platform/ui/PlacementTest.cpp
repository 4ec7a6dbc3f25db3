/*
 * Checks that window positions, column layouts and single values survive a round trip through an
 * ini file, and that bad or outdated entries do no harm. Each Placement is tied to a file and a
 * section name, and the two in the fixture share one file to show that their entries stay apart.
 * The tests save from one set of widgets, or write the file by hand, then restore into new widgets
 * and compare. Restoring must leave a widget as it was when the entries are unusable, and must
 * bring a window back onto the present screen when they no longer fit it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "platform/ui/Placement.h"

namespace {

// Two windows share one file, as the archer and company lists do.
class PlacementTest : public ::testing::Test {
  protected:
    QString file() const { return dir.filePath(QStringLiteral("WinSetup/ZArcieriForm.ini")); }
    void write(const QByteArray& content) {
        QDir().mkpath(dir.filePath(QStringLiteral("WinSetup")));
        QFile f(file());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A grid of three columns, 70, 150 and 40 pixels wide, the last one moved to the front.
    struct Grid {
        // Declared before the view, so the view is destroyed first and does not outlive its model.
        QStandardItemModel model{2, 3};
        QTableView view;
        QHeaderView* header() { return view.horizontalHeader(); }
        // A new grid has the header's default widths and the order 0, 1, 2 until arrange changes
        // them.
        Grid() { view.setModel(&model); }
        void arrange(QList<int> widths, int fromPlace, int toPlace) {
            // Sections are resized by column number but moved by place on screen, so the widths
            // are set first, while the two still agree.
            for (int i = 0; i < widths.size(); ++i) header()->resizeSection(i, widths[i]);
            header()->moveSection(fromPlace, toPlace);
        }
        QList<int> widths() {
            return {header()->sectionSize(0), header()->sectionSize(1), header()->sectionSize(2)};
        }
        // Gives the column shown at each place: moving place 2 to place 0 turns 0, 1, 2 into 2, 0,
        // 1. widths() goes by column number instead and is not affected by moves.
        QList<int> order() {
            return {header()->logicalIndex(0), header()->logicalIndex(1),
                    header()->logicalIndex(2)};
        }
    };

    // Must stay above the two Placements, whose initialisers call file() and so need the directory
    // to exist already.
    QTemporaryDir dir;
    ui::Placement archers{file(), QStringLiteral("TZArcieriForm")};
    ui::Placement companies{file(), QStringLiteral("TZCompagnieForm")};
};

TEST_F(PlacementTest, WindowsAndGridsComeBackAsTheyWereSaved) {
    QWidget archerList, companyList;
    archerList.setGeometry(120, 90, 420, 310);
    companyList.setGeometry(10, 40, 300, 200);
    // Set after the geometry and on a window that is not shown, so the normal rectangle is kept
    // beside the maximized state; both are expected back.
    companyList.setWindowState(Qt::WindowMaximized);
    Grid grid;
    grid.arrange({70, 150, 40}, 2, 0);
    archers.save(&archerList);
    archers.saveColumns(grid.header(), QStringLiteral("Grid"));
    archers.setValue(QStringLiteral("OnlyOpen"), true);
    companies.save(&companyList);
    ASSERT_TRUE(QFile::exists(file()));  // its folder is made when missing

    QWidget archerAgain, companyAgain;
    Grid gridAgain;
    archers.restore(&archerAgain);
    archers.restoreColumns(gridAgain.header(), QStringLiteral("Grid"));
    companies.restore(&companyAgain);
    EXPECT_EQ(archerAgain.geometry(), QRect(120, 90, 420, 310));
    EXPECT_FALSE(archerAgain.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(gridAgain.widths(), (QList<int>{70, 150, 40}));
    EXPECT_EQ(gridAgain.order(), (QList<int>{2, 0, 1}));
    EXPECT_TRUE(archers.value(QStringLiteral("OnlyOpen")).toBool());
    // the other window's entries are its own
    EXPECT_TRUE(companyAgain.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(companyAgain.geometry(), QRect(10, 40, 300, 200));
    // The key was stored through archers only, so the default given here must come back; a shared
    // key would give true.
    EXPECT_FALSE(companies.value(QStringLiteral("OnlyOpen"), false).toBool());
}

TEST_F(PlacementTest, DamagedOrMissingFileLeavesTheDefaultsAndIsRewritten) {
    struct Case {
        const char* name;
        QByteArray content;  // empty: no file at all
    };
    // One bad entry discards its whole group. In "words for numbers" Top=10 and Width=300 are
    // readable, yet the window keeps 30, 40, 200, 100; in "absurd values" the -3 also drops the
    // widths 70 and 40, and the order 0, 0, 1 is refused for naming a column twice.
    const Case cases[] = {
        {"no file", {}},
        {"not text", QByteArray("\x00\xff\xfe[[\x01=\x02\n\xff", 11)},
        {"words for numbers",
         "[TZArcieriForm]\nLeft=abc\nTop=10\nWidth=300\nHeight=2OO\n"
         "State=Enorme\nGrid\\Widths=70,abc,40\nGrid\\Order=2,0,x\n"},
        {"another grid", "[TZArcieriForm]\nGrid\\Widths=70,150\nGrid\\Order=1,0\n"},
        {"absurd values",
         "[TZArcieriForm]\nLeft=10\nTop=10\nWidth=-5\nHeight=99999999\n"
         "Grid\\Widths=70,-3,40\nGrid\\Order=0,0,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round ended by saving, so its file must go before the "no file" state can
        // be relied on.
        QFile::remove(file());
        if (!c.content.isEmpty()) write(c.content);
        QWidget window;
        window.setGeometry(30, 40, 200, 100);
        Grid grid;
        // Read from the grid rather than written as numbers, since default widths depend on the
        // style in use.
        const QList<int> widths = grid.widths();

        archers.restore(&window);
        archers.restoreColumns(grid.header(), QStringLiteral("Grid"));
        EXPECT_EQ(window.geometry(), QRect(30, 40, 200, 100));
        EXPECT_EQ(window.windowState(), Qt::WindowNoState);
        EXPECT_EQ(grid.widths(), widths);
        EXPECT_EQ(grid.order(), (QList<int>{0, 1, 2}));

        window.setGeometry(50, 60, 250, 150);
        // Moves the first column to the end, giving the order 1, 2, 0, which differs from the
        // default and so shows that the save replaced the damaged entries.
        grid.arrange({80, 90, 100}, 0, 2);
        archers.save(&window);
        archers.saveColumns(grid.header(), QStringLiteral("Grid"));
        QWidget again;
        Grid gridAgain;
        archers.restore(&again);
        archers.restoreColumns(gridAgain.header(), QStringLiteral("Grid"));
        EXPECT_EQ(again.geometry(), QRect(50, 60, 250, 150));
        EXPECT_EQ(gridAgain.widths(), (QList<int>{80, 90, 100}));
        EXPECT_EQ(gridAgain.order(), grid.order());
    }
}

TEST_F(PlacementTest, WindowSavedOnAScreenThatIsGoneComesBackOnTheScreen) {
    write("[TZArcieriForm]\nLeft=5000\nTop=-3000\nWidth=300\nHeight=200\n");
    QWidget window;
    archers.restore(&window);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.geometry()));
    // Only the position is corrected; a size that fits the screen is kept.
    EXPECT_EQ(window.size(), QSize(300, 200));
}

}  // namespace

// A window saved on a larger screen (a full-HD desk: 1900 × 1000 at 10, 20) comes back on this
// one whole, with room for its title bar and borders, which its saved size does not count.
TEST_F(PlacementTest, WindowSavedOnALargerScreenComesBackWholeWithItsFrame) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The first is too big for a smaller screen and the second lies too far right and down. The
    // third fits by itself, but at 0, 0 its frame would start at -8, -31, so it has to be shifted.
    for (const QByteArray& saved : {QByteArray("Left=10\nTop=20\nWidth=1900\nHeight=1000\n"),
                                    QByteArray("Left=1500\nTop=700\nWidth=400\nHeight=300\n"),
                                    QByteArray("Left=0\nTop=0\nWidth=300\nHeight=200\n")}) {
        SCOPED_TRACE(saved.toStdString());
        write("[TZArcieriForm]\n" + saved);
        QWidget window;
        archers.restore(&window);
        // geometry() leaves out the frame, so the margins are added by hand: 300 x 200 becomes 316
        // x 239.
        const QRect inside = window.geometry();
        // as most desktops frame a window: 8 pixels of border, 31 of title bar
        const QRect framed = inside.marginsAdded(QMargins(8, 31, 8, 8));
        EXPECT_TRUE(screen.contains(framed))
            << inside.x() << "," << inside.y() << " " << inside.width() << "x" << inside.height();
    }
}
