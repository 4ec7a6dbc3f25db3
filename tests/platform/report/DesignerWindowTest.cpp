/*
 * Drives the template designer with real mouse and key events on a temporary copy of the
 * envelopes' template, then checks the editor's model, the panel and the file. An event goes to
 * the canvas or the panel, which change the template held by the editor; the file changes only
 * through a save. Positions are given in millimetres and turned into pixels at the current zoom.
 * Most tests end by undoing, to prove that one gesture is one step. Questions are answered from a
 * queue that must be filled before the action that asks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <deque>

#include "platform/report/DesignCanvas.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/PropertyPanel.h"

namespace {

using report::Band;
using report::DesignerWindow;
using report::ObjectRef;
using report::ReportObject;
using report::TemplateEditor;

const QString Shipped = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports/BusteScore.rep");

// Answers questions from a queue and keeps what was asked and shown.
class FakePrompter : public ui::Prompter {
  public:
    struct Shown {
        QString text, caption;
        ui::Icon icon;
    };
    // Taken from the front, one for each question, so the order of the answers must be the order
    // of the questions.
    std::deque<ui::Button> answers;
    QStringList asked;
    std::vector<Shown> shown;

    ui::Button ask(const QString& text, const QString&, ui::Icon, ui::Buttons,
                   ui::Button) override {
        // Recorded even when no answer is waiting, so that the text can still be checked.
        asked << text;
        // An unplanned question fails the test but still gets an answer: Cancel, which for a
        // closing window means staying open.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return ui::Button::Cancel;
        }
        const ui::Button answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void show(const QString& text, const QString& caption, ui::Icon icon) override {
        // Kept in order of appearance, so a test can tell a refused template from a failed write
        // by caption and icon.
        shown.push_back({text, caption, icon});
    }
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString openImage(const QString&) override { return {}; }
};

// What the envelopes and labels name, as the printout registers it.
report::ReportData envelopeNames() {
    report::ReportData data;
    data.addDataset(QStringLiteral("frdsPiazzole"),
                    {"IS_TESSERA", "AR_COGNOME", "AR_NOME", "AR_COMPAGNIA", "IS_PIAZZOLA",
                     "IS_CAPOSQ", "IS_CLASSE", "IS_CATEG", "PASSCODE", "PASSCODE_QR"});
    data.addDataset(QStringLiteral("Gara"), {"GA_DATA", "GA_DESCRI", "GA_ID", "GA_NOME_SPEC_1",
                                             "GA_NOME_SPEC_2", "GA_NOTE", "GA_USAFRECCE"});
    data.addDataset(QStringLiteral("frdsImpostazioni"),
                    {"IM_ID", "IM_COMPAGNIA", "IM_LOGO", "IM_MINNUM", "IM_MAXNUM", "IM_CODCOMP"});
    // Variables stand beside the datasets and are named without a dataset in front, as the
    // completer's list is checked to offer them.
    data.setVariable(QStringLiteral("Versione"), QStringLiteral("1.0"));
    data.setVariable(QStringLiteral("ClassSpeciale"), 0);
    return data;
}

class DesignerWindowTest : public ::testing::Test {
  protected:
    // Leaves a visible window on a writable copy. The shipped file is passed as well, as the
    // original that restoreOriginal() goes back to.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("BusteScore.rep"));
        ASSERT_TRUE(QFile::copy(Shipped, file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        window = std::make_unique<DesignerWindow>(file, Shipped, names, prompter);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The template must start without a fault, so that a fault found later can only come from
        // what the test did.
        ASSERT_TRUE(editor().templateFault().isEmpty()) << editor().templateFault().toStdString();
    }

    TemplateEditor& editor() { return window->editor(); }
    report::DesignCanvas* canvas() { return window->canvas(); }
    report::PropertyPanel* panel() { return window->panel(); }

    // The object of a band with that name or, for unnamed ones, that text.
    ObjectRef find(int band, const QString& nameOrText) {
        const auto& objects = editor().band(band).objects;
        for (int o = 0; o < int(objects.size()); ++o) {
            const ReportObject& object = objects[size_t(o)];
            // A named object answers to its name alone; its text counts only when the name is
            // empty. With several matches the first in the band wins.
            if (object.name == nameOrText || (object.name.isEmpty() && object.text == nameOrText))
                return {band, o};
        }
        ADD_FAILURE() << "no object " << nameOrText.toStdString();
        return {};
    }
    QRectF geometry(ObjectRef ref) { return editor().object(ref).geometry; }
    // Computed anew at each call, because the pixel position changes with the zoom, the band
    // heights and the object's own moves.
    QPoint centre(ObjectRef ref) {
        return canvas()->toPixels(ref.band, geometry(ref).center()).toPoint();
    }
    void click(ObjectRef ref, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(canvas(), Qt::LeftButton, modifiers, centre(ref));
    }
    void move(QPoint to, Qt::MouseButtons buttons) {
        // The buttons argument says what is held during the move: the left one for a drag, none
        // for mere hovering. The changed button stays NoButton, as in any move event.
        QMouseEvent event(QEvent::MouseMove, QPointF(to), canvas()->mapToGlobal(QPointF(to)),
                          Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &event);
    }
    // Goes through a midpoint, so the canvas sees more than one move between press and release and
    // must still make a single step of them.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        move((from + to) / 2, Qt::LeftButton);
        move(to, Qt::LeftButton);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
    }
    QPoint millimetres(double dx, double dy) {
        // Rounded to whole pixels, so the distance is not exact: 5.2 mm at 3 pixels per mm is
        // 15.6, sent as 16 pixels, or 5.33 mm.
        return QPointF(dx * canvas()->pixelsPerMm(), dy * canvas()->pixelsPerMm()).toPoint();
    }

    QTemporaryDir dir;
    QString file;
    report::ReportData names = envelopeNames();
    FakePrompter prompter;
    // The last member, so it is destroyed before the prompter and the names it was given.
    std::unique_ptr<DesignerWindow> window;
};

// Bands: 0 page header, 1 group header "Piazzola", 2 data "Arciere", 3 page footer.

TEST_F(DesignerWindowTest, ShowsTheBandsAndThePanelFollowsTheSelection) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Modifica modello di stampa - BusteScore"));
    EXPECT_TRUE(window->isModal());
    EXPECT_DOUBLE_EQ(canvas()->pixelsPerMm(), 3);
    // The size is cast to int and the last band left out, since each band is compared with the one
    // below it.
    for (int band = 0; band + 1 < int(editor().report().bands.size()); ++band) {
        // Strictly greater: the canvas leaves some space between one band's lower edge and the
        // next band's top. The 3 is the pixels per mm just checked.
        EXPECT_GT(canvas()->bandTop(band + 1),
                  canvas()->bandTop(band) + editor().band(band).height * 3)
            << "band " << band;
    }
    EXPECT_FALSE(panel()->x->isEnabled());

    const ObjectRef nome = find(2, QStringLiteral("Nome"));
    click(nome);
    EXPECT_EQ(editor().selection(), std::vector<ObjectRef>{nome});
    EXPECT_TRUE(panel()->x->isEnabled());
    EXPECT_DOUBLE_EQ(panel()->x->value(), 59);
    EXPECT_DOUBLE_EQ(panel()->width->value(), 70.5);
    EXPECT_EQ(panel()->text->toPlainText(), editor().object(nome).text);
    EXPECT_DOUBLE_EQ(panel()->size->value(), 12);
    EXPECT_TRUE(panel()->bold->isChecked());
    EXPECT_TRUE(panel()->textFault->text().isEmpty());

    const ObjectRef compagnia = find(0, QStringLiteral("Compagnia"));
    click(compagnia);
    EXPECT_EQ(panel()->text->toPlainText(), editor().object(compagnia).text);
    EXPECT_DOUBLE_EQ(panel()->size->value(), 13);

    // Shift adds an object to the selection, and a second Shift click on it takes it out again.
    click(nome, Qt::ShiftModifier);
    EXPECT_EQ(editor().selection().size(), 2u);
    EXPECT_FALSE(panel()->x->isEnabled()) << "several objects: nothing to edit";
    click(nome, Qt::ShiftModifier);
    EXPECT_EQ(editor().selection(), std::vector<ObjectRef>{compagnia});

    // Empty paper between the band's objects clears the selection.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, canvas()->toPixels(1, {100, 20}).toPoint());
    EXPECT_TRUE(editor().selection().empty());
    EXPECT_FALSE(editor().isModified());

    // From 100% to the next step, 150%.
    QTest::keyClick(window->findChild<QComboBox*>(QStringLiteral("zoom")), Qt::Key_Down);
    EXPECT_DOUBLE_EQ(canvas()->pixelsPerMm(), 4.5);
    // Clicking the same object again proves that the canvas finds objects at the new scale, not
    // just that it draws them larger.
    click(nome);
    EXPECT_EQ(editor().selection(), std::vector<ObjectRef>{nome});
}

// The rule for a text too long for its box, and the least size of one that shrinks, which only
// such a text shows.
TEST_F(DesignerWindowTest, TheFittingRuleIsChosenInThePanel) {
    const ObjectRef compagnia = find(0, QStringLiteral("Compagnia"));
    const ObjectRef nome = find(2, QStringLiteral("Nome"));
    click(compagnia);
    EXPECT_EQ(panel()->fit->currentText(), QStringLiteral("Rimpicciolisce"));
    EXPECT_TRUE(panel()->minSize->isVisibleTo(panel()));
    EXPECT_DOUBLE_EQ(panel()->minSize->value(), 12);

    click(nome);
    EXPECT_EQ(panel()->fit->currentText(), QStringLiteral("Si allunga"));
    EXPECT_FALSE(panel()->minSize->isVisibleTo(panel()));
    // One entry down from the growing rule is the shrinking one, and its least size appears at
    // once.
    QTest::keyClick(panel()->fit, Qt::Key_Down);
    EXPECT_EQ(editor().object(nome).fit, report::TextFit::Shrink);
    EXPECT_TRUE(panel()->minSize->isVisibleTo(panel()));
    panel()->minSize->setValue(8);
    // setValue() does not emit editingFinished, which marks the end of typing, so it is emitted by
    // hand for the value to be taken.
    emit panel()->minSize->editingFinished();
    EXPECT_DOUBLE_EQ(editor().object(nome).minFontSize, 8);
    // Home jumps to the first entry of the list.
    QTest::keyClick(panel()->fit, Qt::Key_Home);
    EXPECT_EQ(editor().object(nome).fit, report::TextFit::Ellipsis);
    EXPECT_EQ(panel()->fit->currentText(), QString::fromUtf8("Accorcia con …"));
}

TEST_F(DesignerWindowTest, RubberBandSelectsWhatItTouchesInOneBand) {
    // Across the column titles of the group header, from Tessera to Compagnia.
    const QPoint from = canvas()->toPixels(1, {40, 20}).toPoint();
    const QPoint to = canvas()->toPixels(1, {140, 26}).toPoint();  // above the titles' underline
    // The drag starts on empty paper, so it draws a selection frame instead of moving an object.
    drag(from, to);
    std::vector<ObjectRef> expected{find(1, QStringLiteral("Tessera")),
                                    find(1, QStringLiteral("Cognome e nome")),
                                    find(1, QStringLiteral("Compagnia"))};
    auto selected = editor().selection();
    // The order of selection is not part of what is checked, so it is sorted; the expected list
    // must therefore stand in ascending order of object index.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_FALSE(editor().isModified());
}

TEST_F(DesignerWindowTest, DraggingAnObjectMovesItBySnappedMillimetresInOneStep) {
    const ObjectRef ruolo = find(1, QStringLiteral("Ruolo"));
    const QRectF before = geometry(ruolo);  // 0, 22, 34 x 6
    const QPoint from = centre(ruolo);
    // At 3 pixels per mm this is 16 and -22 pixels, or about 5.33 and -7.33 mm. Snapped to the
    // grid that is 5 and -7, so 0, 22 becomes 5, 15.
    drag(from, from + millimetres(5.2, -7.3));
    EXPECT_EQ(geometry(ruolo), QRectF(5, 15, 34, 6));
    EXPECT_TRUE(window->windowTitle().endsWith(u'*'));

    // A single undo takes back the whole drag, although it was made of several mouse moves, and
    // the star leaves the title with it.
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(geometry(ruolo), before);
    EXPECT_FALSE(editor().canUndo());
    EXPECT_FALSE(window->windowTitle().endsWith(u'*'));

    QTest::keyClick(canvas(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(geometry(ruolo), QRectF(5, 15, 34, 6));
}

TEST_F(DesignerWindowTest, DraggingTheResizeHandleResizesTheSelection) {
    const ObjectRef tessera = find(1, QStringLiteral("Tessera"));  // 34, 22, 22 x 6
    click(tessera);
    // The handle sits at the lower right corner of a selected object, hence the click first.
    const QPoint handle = canvas()->toPixels(1, geometry(tessera).bottomRight()).toPoint();
    // Sent as 25 and -6 pixels, about 8.33 and -2 mm: the width goes from 22 to 30 and the height
    // from 6 to 4, while the upper left corner stays.
    drag(handle, handle + millimetres(8.2, -2.1));
    EXPECT_EQ(geometry(tessera), QRectF(34, 22, 30, 4));
    editor().undo();
    EXPECT_FALSE(editor().canUndo());
}

TEST_F(DesignerWindowTest, DraggingABandsLowerEdgeChangesItsHeight) {
    const int band = 1;  // 28 mm
    const int below = canvas()->bandTop(band + 1);
    // Two pixels below the edge, which still counts as the edge and lies beyond the objects that
    // end at 28 mm.
    const QPoint edge = canvas()->toPixels(band, {100, 28}).toPoint() + QPoint(0, 2);
    // Hovering with no button held is enough to show the resizing cursor.
    move(edge, Qt::NoButton);
    EXPECT_EQ(canvas()->cursor().shape(), Qt::SizeVerCursor);

    // 6.2 mm is sent as 19 pixels, about 6.33 mm, and snaps to 6: 28 + 6 = 34.
    drag(edge, edge + millimetres(0, 6.2));
    EXPECT_DOUBLE_EQ(editor().band(band).height, 34);
    // 6 mm at 3 pixels per mm moves the next band down by 18 pixels.
    EXPECT_EQ(canvas()->bandTop(band + 1), below + 18) << "the bands below follow";
    EXPECT_TRUE(editor().selection().empty());

    // Never above the objects it holds, which reach its lower edge.
    const QPoint moved = canvas()->toPixels(band, {100, 34}).toPoint() + QPoint(0, 2);
    // This asks for 34 - 15 = 19 mm, but the objects at 22 mm are 6 mm high, so the band stops at
    // 28.
    drag(moved, moved - millimetres(0, 15));
    EXPECT_DOUBLE_EQ(editor().band(band).height, 28);

    // Two drags, two steps: the second undo must empty the history.
    editor().undo();
    editor().undo();
    EXPECT_FALSE(editor().canUndo());
}

TEST_F(DesignerWindowTest, ArrowsMoveAndShiftArrowsResizeByTheGrid) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Left, top, width and height. Every case starts from 34, 22, 22 x 6, as undo brings the
        // object back each time.
        QRectF expected;
    };
    const Case cases[] = {
        {"left", Qt::Key_Left, {}, {33, 22, 22, 6}},
        {"right", Qt::Key_Right, {}, {35, 22, 22, 6}},
        {"up", Qt::Key_Up, {}, {34, 21, 22, 6}},
        {"down at the band's bottom stays", Qt::Key_Down, {}, {34, 22, 22, 6}},
        {"wider", Qt::Key_Right, Qt::ShiftModifier, {34, 22, 23, 6}},
        {"narrower", Qt::Key_Left, Qt::ShiftModifier, {34, 22, 21, 6}},
        {"lower", Qt::Key_Up, Qt::ShiftModifier, {34, 22, 22, 5}},
    };
    const ObjectRef tessera = find(1, QStringLiteral("Tessera"));
    click(tessera);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(canvas(), c.key, c.modifiers);
        EXPECT_EQ(geometry(tessera), c.expected);
        editor().undo();
        EXPECT_FALSE(editor().canUndo()) << "one step per key";
        // Selected again by hand, so the next key has its target whatever the undo left selected.
        editor().select({tessera});
    }

    const size_t objects = editor().band(1).objects.size();
    // The last key acts on the selection made at the end of the loop.
    QTest::keyClick(canvas(), Qt::Key_Delete);
    EXPECT_EQ(editor().band(1).objects.size(), objects - 1);
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor().band(1).objects.size(), objects);
}

TEST_F(DesignerWindowTest, AFaultyTextIsShownAndNeverReachesTheTemplate) {
    const ObjectRef nome = find(2, QStringLiteral("Nome"));
    const QString before = editor().object(nome).text;
    click(nome);
    // The list must offer the field exactly once, written as it would stand in an expression.
    EXPECT_TRUE(panel()
                    ->names->findItems(QStringLiteral("frdsPiazzole.\"AR_NOME\""), Qt::MatchExactly)
                    .size() == 1);
    const auto* offered = qobject_cast<QStringListModel*>(panel()->completer->model());
    ASSERT_NE(offered, nullptr);
    EXPECT_TRUE(offered->stringList().contains(QStringLiteral("Versione")));

    const QString faulty = QStringLiteral("[frdsPiazzole.\"AR_SOPRANNOME\"]");
    panel()->text->setFocus();
    // Selecting all makes the typed characters replace the old text instead of being added to it.
    panel()->text->selectAll();
    QTest::keyClicks(panel()->text, faulty);
    // The fault appears while typing, before anything is committed.
    EXPECT_FALSE(panel()->textFault->text().isEmpty());
    // Asks for the typed text to be taken now; since it has a fault, the template keeps the old
    // one.
    panel()->commitPending();
    panel()->bold->click();  // another change: the typed text stays as it is
    // The object was bold, so the click turns it off. That change goes through, while the faulty
    // text is neither written with it nor cleared from the field.
    EXPECT_FALSE(editor().object(nome).font.bold);
    EXPECT_EQ(editor().object(nome).text, before);
    EXPECT_EQ(panel()->text->toPlainText(), faulty);

    const QString fixed = QStringLiteral("[frdsPiazzole.\"AR_NOME\"]");
    panel()->text->selectAll();
    QTest::keyClicks(panel()->text, fixed);
    EXPECT_TRUE(panel()->textFault->text().isEmpty());
    canvas()->setFocus();  // leaving the field commits it
    EXPECT_EQ(editor().object(nome).text, fixed);

    panel()->visible->setFocus();
    QTest::keyClicks(panel()->visible, QStringLiteral("Gara.\"GA_NIENTE\" = 1"));
    EXPECT_FALSE(panel()->visibleFault->text().isEmpty());
    // Return commits a valid condition, but this one names an unknown field, so the object's
    // condition stays empty.
    QTest::keyClick(panel()->visible, Qt::Key_Return);
    EXPECT_TRUE(editor().object(nome).visible.isEmpty());
    panel()->visible->selectAll();
    QTest::keyClicks(panel()->visible, QStringLiteral("Gara.\"GA_ID\" = 1"));
    EXPECT_TRUE(panel()->visibleFault->text().isEmpty());
    QTest::keyClick(panel()->visible, Qt::Key_Return);
    EXPECT_EQ(editor().object(nome).visible, QStringLiteral("Gara.\"GA_ID\" = 1"));
    EXPECT_TRUE(editor().templateFault().isEmpty());
}

TEST_F(DesignerWindowTest, ATextStillBeingTypedCountsBeforeAToolbarAction) {
    const ObjectRef nome = find(2, QStringLiteral("Nome"));
    click(nome);
    panel()->text->setFocus();
    panel()->text->selectAll();
    // Typed but not committed: the focus is still in the field when the action below is triggered.
    QTest::keyClicks(panel()->text, QStringLiteral("[frdsPiazzole.\"AR_COGNOME\"]"));
    // the button leaves the focus in the field; the new object takes the selection
    for (QAction* action : window->findChild<QToolBar*>()->actions())
        if (action->text() == QStringLiteral("Rettangolo")) action->trigger();
    // The text went to the object it was typed for, before the new rectangle took over the
    // selection and the panel.
    EXPECT_EQ(editor().object(nome).text, QStringLiteral("[frdsPiazzole.\"AR_COGNOME\"]"));
    EXPECT_EQ(editor().selection().size(), 1u);
    EXPECT_NE(editor().selection().front(), nome);
}

TEST_F(DesignerWindowTest, EachPanelChangeIsOneStep) {
    const ObjectRef nome = find(2, QStringLiteral("Nome"));
    const ReportObject before = editor().object(nome);
    click(nome);
    panel()->size->setFocus();
    panel()->size->selectAll();
    QTest::keyClicks(panel()->size, QStringLiteral("14"));
    // Return ends the typing, so the two digits make one step and not two.
    QTest::keyClick(panel()->size, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(editor().object(nome).font.size, 14);
    panel()->frameBottom->click();
    EXPECT_TRUE(editor().object(nome).frame.bottom);
    panel()->width->setFocus();
    panel()->width->selectAll();
    QTest::keyClicks(panel()->width, QStringLiteral("60"));
    QTest::keyClick(panel()->width, Qt::Key_Return);
    // Only the width differs from the start, 60 instead of 70.5 mm; the position and height are
    // untouched.
    EXPECT_EQ(editor().object(nome).geometry, QRectF(59, 0, 60, 6.5));

    // One undo for each of the three changes: size, frame and width.
    editor().undo();
    editor().undo();
    editor().undo();
    // Compares the whole object, so a side effect of any of the changes on another property would
    // show.
    EXPECT_EQ(editor().object(nome), before);
    EXPECT_FALSE(editor().canUndo());
}

TEST_F(DesignerWindowTest, SaveWritesTheTemplateUnlessItHasAFault) {
    const ObjectRef nome = find(2, QStringLiteral("Nome"));
    click(nome);
    QTest::keyClick(canvas(), Qt::Key_Left);
    ASSERT_TRUE(editor().isModified());
    ASSERT_TRUE(window->saveTemplate());
    EXPECT_EQ(report::readTemplate(file), editor().report());
    EXPECT_FALSE(editor().isModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Modifica modello di stampa - BusteScore"));

    // A copy is broken and handed back, because objects are changed through the editor and not in
    // place. It takes the unknown dataset without complaint.
    ReportObject broken = editor().object(nome);
    broken.text = QStringLiteral("[Nessuno.\"X\"]");
    editor().updateObject(nome, broken);
    EXPECT_FALSE(window->saveTemplate());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("Modello di stampa"));
    EXPECT_EQ(prompter.shown[0].icon, ui::Icon::Warning);
    // The file still holds the version saved above, so the refused save wrote nothing.
    EXPECT_NE(report::readTemplate(file), editor().report());

    // Takes the fault away first, so that the next save gets past the check and fails at writing.
    editor().undo();
    ASSERT_TRUE(dir.remove());  // nowhere left to write
    EXPECT_FALSE(window->saveTemplate());
    ASSERT_EQ(prompter.shown.size(), 2u);
    // A failed write is an error with its own caption, unlike the warning for a template the user
    // can still correct.
    EXPECT_EQ(prompter.shown[1].caption, QStringLiteral("Errore"));
    EXPECT_EQ(prompter.shown[1].icon, ui::Icon::Error);
}

TEST_F(DesignerWindowTest, ClosingWithChangesAsksWhetherToSave) {
    const ObjectRef nome = find(2, QStringLiteral("Nome"));
    click(nome);
    QTest::keyClick(canvas(), Qt::Key_Delete);

    prompter.answers = {ui::Button::Cancel};
    // close() returns false when the window refuses, and the window stays on screen with the
    // change.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // Comparing the whole list also proves that the question was asked just once.
    EXPECT_EQ(prompter.asked, QStringList{"Salvare le modifiche al modello di stampa?"});

    prompter.answers = {ui::Button::No};
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    // The answer No closes without writing, so the deleted object is still in the file.
    EXPECT_EQ(report::readTemplate(file), report::readTemplate(Shipped));
}

TEST_F(DesignerWindowTest, ClosingWithYesSavesAndUnchangedClosesAtOnce) {
    QTest::keyClick(canvas(), Qt::Key_Right);  // nothing selected: nothing changes
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompter.asked.isEmpty());

    // Closing hid the window without destroying it, since the fixture owns it, so the same one can
    // be shown and used again.
    window->show();
    click(find(2, QStringLiteral("Nome")));
    QTest::keyClick(canvas(), Qt::Key_Right);
    prompter.answers = {ui::Button::Yes};
    EXPECT_TRUE(window->close());
    // The file equals the editor's report, moved object included: Yes saved before closing.
    EXPECT_EQ(report::readTemplate(file), editor().report());
}

TEST_F(DesignerWindowTest, RestoreOriginalPutsBackTheShippedObjects) {
    click(find(2, QStringLiteral("Nome")));
    QTest::keyClick(canvas(), Qt::Key_Delete);
    // Saved without the object, so the restored one can only come from the shipped template and
    // not from the file.
    ASSERT_TRUE(window->saveTemplate());

    prompter.answers = {ui::Button::No};
    window->restoreOriginal();
    // Six of the seven shipped objects: after the answer No the deletion stands.
    EXPECT_EQ(editor().band(2).objects.size(), 6u);

    prompter.answers = {ui::Button::Yes};
    window->restoreOriginal();
    EXPECT_EQ(
        prompter.asked.last(),
        QStringLiteral("Ripristinare il modello originale? Le modifiche fatte andranno perse."));
    // Restoring brings back all the bands as shipped, not just the deleted object.
    EXPECT_EQ(editor().report().bands, report::readTemplate(Shipped).bands);
    EXPECT_TRUE(editor().isModified()) << "written only when the user saves";
    // The file on disk still lacks the object, because restoring changes only the template in the
    // editor.
    EXPECT_EQ(report::readTemplate(file).bands[2].objects.size(), 6u);
}

TEST_F(DesignerWindowTest, OffersOnlyTheDesignersActions) {
    QStringList texts;
    QAction* addText = nullptr;
    for (QAction* action : window->findChild<QToolBar*>()->actions()) {
        // Separators and nameless entries are not offered to the user as actions, so they are left
        // out of the comparison.
        if (action->isSeparator() || action->text().isEmpty()) continue;
        texts << action->text();
        if (action->text() == u"Testo") addText = action;
    }
    // The order counts as well: moving a button on the bar means changing this list.
    EXPECT_EQ(texts, QStringList({"Salva", "Annulla modifica", "Ripeti", "Testo", "Linea",
                                  "Rettangolo", "Immagine", "Elimina", "Imposta pagina…", "Griglia",
                                  "Ripristina modello originale", "Chiudi"}));

    // A new object goes to the first data band when nothing is selected.
    ASSERT_NE(addText, nullptr);
    addText->trigger();
    ASSERT_EQ(editor().selection().size(), 1u);
    // Band 2 ships with seven objects, 0 to 6, so the new one is added at the end as 7 and becomes
    // the selection.
    EXPECT_EQ(editor().selection().front(), (ObjectRef{2, 7}));
    EXPECT_EQ(panel()->text->toPlainText(), editor().object({2, 7}).text);
}

TEST_F(DesignerWindowTest, PageSetupChangesThePageInOneStep) {
    // Queued before editPage(), because the modal dialog blocks there and the timer has to fire
    // inside its event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* columns = dialog->findChild<QSpinBox*>(QStringLiteral("columns"));
        auto* gap = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("columnGap"));
        if (columns && gap) {
            columns->setValue(2);
            gap->setValue(5);
        }
        // Accepted even when a field was not found, so editPage() returns and the checks below
        // report the failure.
        dialog->accept();
    });
    window->editPage();
    EXPECT_EQ(editor().report().page.columns, 2);
    EXPECT_DOUBLE_EQ(editor().report().page.columnGap, 5);
    // One gap lies between two columns, so a cell is (205 - 5) / 2 = 100 mm wide.
    EXPECT_DOUBLE_EQ(canvas()->bandWidth(2), (205 - 5) / 2.0) << "the data band is one cell";
    // The columns and the gap were both changed, yet one undo takes back the whole setup.
    editor().undo();
    EXPECT_FALSE(editor().canUndo());
}

}  // namespace
