/*
 * Checks a table model over a dataset and the grid that shows it, with both kept on the same
 * record. The fixture opens one dataset and puts a model with display, alignment and style rules
 * on it; some tests ask the model directly, others put a grid on an active window and click or
 * press keys. Moves go both ways: a dataset move shifts the grid's current row, and a click or
 * arrow key moves the dataset, which may refuse. The rows are numbered from 0 in both, so the
 * expected numbers can be compared directly.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFont>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <set>

#include "platform/dataset/Dataset.h"
#include "platform/ui/Colors.h"
#include "platform/ui/DatasetGrid.h"
#include "support/RecordingReporter.h"
#include "support/TestDatabase.h"

namespace {

// The three delivered competition types: 1 "Battuta di caccia" with 28 butts, 2 "Percorso 3D" and
// 3 "Percorso di campagna" with 24.
class DatasetGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        types.setSelectSql(
            QStringLiteral("select TG_ID, TG_TIPO, TG_NUMPIAZZ, TG_CANDELETE"
                           " from TIPIGARA order by TG_ID"));
        types.setUpdateTable(QStringLiteral("TIPIGARA"), {QStringLiteral("TG_ID")});
        // Adds a suffix to the display text only. valueAt() still gives the number, which the
        // style rule below compares.
        types.field(QStringLiteral("TG_NUMPIAZZ")).getText = [](const ds::Field& f) {
            return f.asString() + QStringLiteral(" p.");
        };
        types.open();
        // Asked again for a cell's style when its data is requested, so the bold row follows
        // recNo() with no stored state. The colour depends on the value: 28 is above 25 and gets
        // it, 24 does not.
        model.cellStyle = [this](int row, int column) {
            ui::CellStyle style;
            style.bold = row == types.recNo();
            if (column == 1 &&
                types.valueAt(row, types.field(QStringLiteral("TG_NUMPIAZZ"))).toInt() > 25) {
                style.background = Colors::Waiting;
                style.text = Qt::black;
            }
            return style;
        };
    }

    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return model.data(model.index(row, column), role);
    }
    // Gives a set, so a test compares the selection without regard to order, and an empty set
    // means that nothing is selected.
    static std::set<int> selectedRows(const ui::DatasetGrid& grid) {
        std::set<int> rows;
        for (const QModelIndex& index : grid.selectionModel()->selectedRows())
            rows.insert(index.row());
        return rows;
    }
    // A grid on a shown window, as a list window holds it.
    void show(ui::DatasetGrid& grid, QWidget& window) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&grid);
        grid.setModel(&model);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        // A fatal assertion returns from this helper only, and is allowed here because it returns
        // nothing; the calling test would still go on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid.setFocus();
    }
    // Goes to the viewport because visualRect() gives viewport coordinates. The grid must be shown
    // first, or the row has no place to click.
    void click(ui::DatasetGrid& grid, int row) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(model.index(row, 0)).center());
    }

    TestDatabase database;
    db::Transaction tr{database.connection(), db::TxMode::ReadCommitted};
    RecordingReporter reporter;
    ds::Dataset types{tr};
    // Declared after the dataset it points to, so it is destroyed first. The last column names no
    // field: its text is made from the row number alone, so row 2 reads "3".
    ui::DatasetModel model{&types,
                           {{QStringLiteral("Tipo"), QStringLiteral("TG_TIPO")},
                            {QStringLiteral("Piazz."), QStringLiteral("TG_NUMPIAZZ"), nullptr,
                             Qt::AlignRight | Qt::AlignVCenter, 60},
                            {QStringLiteral("Cancellabile"), QStringLiteral("TG_CANDELETE"),
                             [](const QVariant& v, int) {
                                 return v.toLongLong() == 1 ? QStringLiteral("Sì")
                                                            : QStringLiteral("No");
                             }},
                            {QStringLiteral("N."), QString(),
                             [](const QVariant&, int row) { return QString::number(row + 1); }}}};
};

TEST_F(DatasetGridTest, ModelShowsEachRowsTextsFromMemory) {
    struct Case {
        int row, column;
        QString text;
    };
    const Case cases[] = {
        {0, 0, QStringLiteral("Battuta di caccia")},
        {0, 1, QStringLiteral("28 p.")},
        {1, 1, QStringLiteral("24 p.")},  // the field's display hook reads the row asked for
        {2, 2, QStringLiteral("No")},
        {2, 3, QStringLiteral("3")},
    };
    ASSERT_EQ(model.rowCount(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << ',' << c.column);
        EXPECT_EQ(cell(c.row, c.column), c.text);
    }
    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QStringLiteral("Piazz."));
    EXPECT_EQ(cell(0, 1, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);

    // an edit shows in its row before it is posted
    types.moveTo(1);
    types.edit();
    types.field(QStringLiteral("TG_TIPO")).setValue(QStringLiteral("Percorso 3D notturno"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("Percorso 3D notturno"));
    // Closed with the edit still open: the model must drop its rows at once, not keep showing the
    // old ones.
    types.close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DatasetGridTest, CellStyleGivesColoursAndBoldAndFollowsTheCurrentRow) {
    EXPECT_EQ(cell(0, 1, Qt::BackgroundRole).value<QColor>(), Colors::Waiting);
    EXPECT_EQ(cell(0, 1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_FALSE(cell(1, 1, Qt::BackgroundRole).isValid());  // the view's own colours
    EXPECT_FALSE(cell(1, 1, Qt::ForegroundRole).isValid());
    EXPECT_TRUE(cell(0, 0, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(cell(1, 0, Qt::FontRole).isValid());

    // a view repaints both the row left and the row reached
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    types.moveTo(2);
    std::set<int> rows;
    // A signal carries the first and last cell of a range, so the ranges are spread into single
    // rows. Going from 0 to 2 must give exactly those two; one range from 0 to 2 would wrongly
    // include row 1.
    for (const QList<QVariant>& signal : changed)
        for (int r = signal[0].toModelIndex().row(); r <= signal[1].toModelIndex().row(); ++r)
            rows.insert(r);
    EXPECT_EQ(rows, (std::set<int>{0, 2}));
    EXPECT_TRUE(cell(2, 0, Qt::FontRole).value<QFont>().bold());
}

TEST_F(DatasetGridTest, GridAndDatasetMoveTogether) {
    QWidget window;
    ui::DatasetGrid grid;
    show(grid, window);
    // The width given in the column's description reaches the grid when the model is set.
    EXPECT_EQ(grid.columnWidth(1), 60);
    EXPECT_EQ(grid.currentIndex().row(), 0);

    types.moveTo(2);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_EQ(selectedRows(grid), std::set<int>{2});
    click(grid, 1);
    EXPECT_EQ(types.recNo(), 1);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(types.recNo(), 2);

    types.refresh();  // read again: the grid stays on the same record
    EXPECT_EQ(grid.currentIndex().row(), 2);
    types.close();
    EXPECT_TRUE(selectedRows(grid).empty());
    // Opening again starts at the first record, not at the one that was current before the close.
    types.open();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(selectedRows(grid), std::set<int>{0});
    EXPECT_TRUE(reporter.texts.isEmpty());
}

// Leaving a changed record posts it first. With a required field empty the post fails, so the
// click on row 2 must end with a message and the dataset still on row 0 in Edit.
TEST_F(DatasetGridTest, RecordThatCannotBeLeftKeepsTheGridOnIt) {
    QWidget window;
    ui::DatasetGrid grid;
    show(grid, window);
    types.field(QStringLiteral("TG_TIPO")).required = true;
    types.edit();
    types.field(QStringLiteral("TG_TIPO")).clear();

    click(grid, 2);
    EXPECT_EQ(reporter.texts,
              QStringList{QStringLiteral("Il campo 'TG_TIPO' deve avere un valore")});
    EXPECT_EQ(types.recNo(), 0);
    EXPECT_EQ(types.state(), ds::State::Edit);
    QCoreApplication::processEvents();  // the grid goes back once the click is over
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(selectedRows(grid), std::set<int>{0});
}

TEST_F(DatasetGridTest, DoubleClickOrEnterChoosesTheRecord) {
    struct Case {
        const char* name;
        // Gets the viewport for the mouse; the Enter case reaches the grid as its parent, since
        // the grid is what handles keys.
        std::function<void(QWidget* viewport, QPoint row)> choose;
    };
    const Case cases[] = {
        {"double click",
         [](QWidget* viewport, QPoint row) {
             QTest::mouseClick(viewport, Qt::LeftButton, {}, row);
             QTest::mouseDClick(viewport, Qt::LeftButton, {}, row);
         }},
        {"Enter",
         [](QWidget* viewport, QPoint row) {
             QTest::mouseClick(viewport, Qt::LeftButton, {}, row);
             QTest::keyClick(viewport->parentWidget(), Qt::Key_Return);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one dataset. Starting from row 0 makes the click on row 1 a real move
        // each time.
        types.first();
        // a list window: its default button must not act on the Enter that chose the record
        QDialog window;
        QPushButton ok(QStringLiteral("OK"), &window);
        ok.setDefault(true);
        QObject::connect(&ok, &QPushButton::clicked, &window, &QDialog::accept);
        ui::DatasetGrid grid;
        show(grid, window);
        QSignalSpy chosen(&grid, &ui::DatasetGrid::chosen);

        c.choose(grid.viewport(), grid.visualRect(model.index(1, 0)).center());
        // Stops the test when the count is wrong, because the next line reads the first signal and
        // would run past an empty list.
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen[0][0].toInt(), 1);
        EXPECT_EQ(types.recNo(), 1);
        // The dialog is not run, so its result starts as Rejected. It would be Accepted if the
        // Enter had gone on to the default button.
        EXPECT_EQ(window.result(), QDialog::Rejected);
    }
}

}  // namespace
