/*
 * Drives data-bound controls with simulated keys, clicks and focus moves, and checks what reaches
 * the dataset field and then the database. A test opens a dataset on the fixture's transaction,
 * binds a control on the fixture's window to a field, and types. The entry travels in steps: the
 * first key puts the dataset into Edit or Insert, leaving the control or posting writes the field,
 * and posting writes the row. stored() then commits and reads the row back through a second
 * transaction. Refusals are caught either in the recording reporter or as an exception, depending
 * on who started the write.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "platform/dataset/Dataset.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "support/RecordingReporter.h"
#include "support/TestDatabase.h"

namespace {

using ds::State;

// A shown, active window holding the controls of a test, so that the focus moves as when the user
// clicks or tabs from one control to another.
class DataControlsTest : public ::testing::Test {
  protected:
    // Focus events reach a control only while its window is active, so the wait is a precondition
    // of enter() and leave(). A fatal failure here keeps the test body from running.
    void SetUp() override {
        new QVBoxLayout(&window);
        window.layout()->addWidget(&elsewhere);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Returns the same pointer with its own type, so creation and placing fit in one expression.
    // The window becomes the parent and deletes the control, which is why most tests here create
    // controls with new and do not delete them.
    template <typename Control>
    Control* add(Control* control) {
        window.layout()->addWidget(control);
        control->show();  // at once: a layout shows a new child of a shown window only later
        return control;
    }
    // The Tab reason matters: a line edit entered this way selects its whole text, so the next
    // typed key replaces it instead of adding to it.
    static void enter(QWidget* control) { control->setFocus(Qt::TabFocusReason); }
    // Losing the focus is what makes a control write its entry into the field, so a test calls
    // this before it checks the field.
    void leave() { elsewhere.setFocus(Qt::TabFocusReason); }

    // Runs inside the test's own transaction, so datasets on tr see the rows before they are
    // committed.
    void exec(const QString& sql) { db::Query(tr, sql).exec(); }
    // What another transaction reads, once this test's work is committed.
    QVariant stored(const QString& sql) {
        // The reader sees committed work only, so without this commit it would miss the posted
        // row. The retaining form lets a test go on with its open datasets, as the first test does
        // when it calls next() afterwards.
        tr.commitRetaining();
        db::Transaction reader(database.connection(), db::TxMode::ReadCommitted);
        return db::Query(reader, sql).scalar();
    }

    // The condition is pasted as raw SQL, keyword included; the empty default leaves a plain
    // select of the whole table. The order by code is relied on: CAF comes first, so a newly
    // opened set stands on "Cacciatori Femminile".
    void openClasses(ds::Dataset& d, const QString& where = {}) {
        d.setSelectSql(
            QStringLiteral("select CL_COD, CL_CLASSE from CLASSI %1 order by CL_COD").arg(where));
        d.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
        d.open();
    }
    void openTypes(ds::Dataset& d) {
        d.setSelectSql(
            QStringLiteral("select TG_ID, TG_TIPO, TG_NUMPIAZZ, TG_CANDELETE"
                           " from TIPIGARA order by TG_ID"));
        d.setUpdateTable(QStringLiteral("TIPIGARA"), {QStringLiteral("TG_ID")});
        d.open();
    }
    // One archer, with a class and no card date.
    void openArcher(ds::Dataset& d) {
        // Inserted before the open so that the select finds the row. AR_DATACC is left out of the
        // list and so stays null, which the date test needs.
        exec(
            QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT,"
                           " AR_LASTCLA) values (1001, 'ROSSI', 1, 0, 'SEM')"));
        d.setSelectSql(
            QStringLiteral("select AR_TESSERA, AR_LASTCLA, AR_CS, AR_DATACC from ARCIERI"));
        d.setUpdateTable(QStringLiteral("ARCIERI"), {QStringLiteral("AR_TESSERA")});
        d.open();
    }

    // Members are destroyed in reverse order, so the transaction goes before the database whose
    // connection it uses. Controls owned by the window outlive the datasets local to a test body,
    // so a bound control has to withstand its dataset going first.
    TestDatabase database;
    db::Transaction tr{database.connection(), db::TxMode::ReadCommitted};
    RecordingReporter reporter;
    QWidget window;
    // Becomes a child of the window through the layout although it is a member. Being declared
    // after the window it is destroyed first and takes itself off the window's list of children,
    // so it is not deleted twice.
    QLineEdit elsewhere;
};

TEST_F(DataControlsTest, TypingStartsTheEditAndLeavingWritesTheField) {
    ds::Dataset classes(tr);
    openClasses(classes);
    auto* edit = add(new ui::DbEdit);
    edit->bind(&classes, QStringLiteral("CL_CLASSE"));
    EXPECT_EQ(edit->text(), QStringLiteral("Cacciatori Femminile"));
    // No limit is set here: 30 arrives with the binding, in place of the far larger default of a
    // line edit.
    EXPECT_EQ(edit->maxLength(), 30);

    enter(edit);
    // No selectAll() is needed, since entering by Tab has already selected the old text.
    QTest::keyClicks(edit, QStringLiteral("Cadetti Femminile"));
    EXPECT_EQ(classes.state(), State::Edit);
    // nothing is written while the user types
    EXPECT_EQ(classes.field(QStringLiteral("CL_CLASSE")).asString(),
              QStringLiteral("Cacciatori Femminile"));
    leave();
    EXPECT_EQ(classes.field(QStringLiteral("CL_CLASSE")).asString(),
              QStringLiteral("Cadetti Femminile"));

    classes.post();
    EXPECT_EQ(stored(QStringLiteral("select CL_CLASSE from CLASSI where CL_COD = 'CAF'")),
              QStringLiteral("Cadetti Femminile"));
    // Moving to another record must replace the typed text with that record's value.
    classes.next();
    EXPECT_EQ(edit->text(), QStringLiteral("Cacciatori Maschile"));
    EXPECT_TRUE(reporter.texts.isEmpty());
}

// The first key starts the insert, and starting it makes the controls show a new, blank record.
// The key that caused it must survive that, so the code has to read "VET" and not "ET" or nothing.
TEST_F(DataControlsTest, TypingIntoAnEmptySetStartsANewRecordAndKeepsWhatWasTyped) {
    ds::Dataset classes(tr);
    openClasses(classes, QStringLiteral("where 1 = 0"));
    auto* code = add(new ui::DbEdit);
    code->bind(&classes, QStringLiteral("CL_COD"));
    auto* name = add(new ui::DbEdit);
    name->bind(&classes, QStringLiteral("CL_CLASSE"));

    enter(code);
    QTest::keyClicks(code, QStringLiteral("VET"));
    EXPECT_EQ(classes.state(), State::Insert);
    EXPECT_EQ(code->text(), QStringLiteral("VET"));
    // Going to the second control takes the focus from the first, which writes VET into CL_COD.
    enter(name);
    QTest::keyClicks(name, QStringLiteral("Veterani"));
    classes.post();  // writes the entry still in the control being typed into
    EXPECT_EQ(stored(QStringLiteral("select CL_CLASSE from CLASSI where CL_COD = 'VET'")),
              QStringLiteral("Veterani"));
}

// One case is refused by a validate hook, the other by the conversion of text to a number; both
// must end the same way for the user.
TEST_F(DataControlsTest, RefusedEntryIsReportedAndStaysInTheEditWithTheFocus) {
    struct Case {
        const char* field;
        const char* typed;
        QString message;
    };
    const Case cases[] = {
        {"TG_TIPO", "X", QStringLiteral("Tipo di gara non valido")},
        {"TG_NUMPIAZZ", "R", QStringLiteral("'R' non è un valore intero valido")},
    };
    ds::Dataset types(tr);
    // The hook is set before the dataset is opened and still applies afterwards. It refuses a
    // value by throwing, and the text of the exception is what gets reported.
    types.field(QStringLiteral("TG_TIPO")).validate = [](const ds::Field&, const QVariant& v) {
        if (v.toString() == QLatin1String("X"))
            throw ds::UserError(QStringLiteral("Tipo di gara non valido"));
    };
    openTypes(types);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        reporter.texts.clear();
        auto* edit = add(new ui::DbEdit);
        edit->bind(&types, QLatin1String(c.field));
        // Taken before the typing, to prove later that the refused entry left the field untouched.
        const QVariant value = types.field(QLatin1String(c.field)).value();

        enter(edit);
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(c.typed));
        leave();
        EXPECT_EQ(reporter.texts, QStringList{c.message});
        EXPECT_EQ(types.field(QLatin1String(c.field)).value(), value);  // the field kept it
        EXPECT_EQ(edit->text(), QLatin1String(c.typed));                // the user corrects it
        EXPECT_TRUE(edit->link().isModified());
        // The focus has just gone to the other control; its return is checked only once pending
        // events have run.
        QCoreApplication::processEvents();
        EXPECT_TRUE(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Escape);  // gives up the entry: the field shows again
        EXPECT_EQ(edit->text(), types.field(QLatin1String(c.field)).displayText());
        // Typing put the dataset into Edit. The cancel ends that, so the next case starts from an
        // unedited record although it shares the dataset.
        types.cancel();
    }
}

// Here the control keeps the focus and post() itself asks for the entry, so the write fails inside
// the post rather than on leaving.
TEST_F(DataControlsTest, EntryRefusedDuringAPostStopsThePost) {
    ds::Dataset classes(tr);
    classes.field(QStringLiteral("CL_CLASSE")).validate = [](const ds::Field&, const QVariant& v) {
        // An emptied edit arrives as null, not as an empty string, so this check catches it.
        if (v.isNull()) throw ds::UserError(QStringLiteral("La descrizione è obbligatoria"));
    };
    openClasses(classes);
    auto* edit = add(new ui::DbEdit);
    edit->bind(&classes, QStringLiteral("CL_CLASSE"));
    enter(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);

    EXPECT_THROW(classes.post(), ds::UserError);
    // The failed post leaves the edit open, so the user can correct the entry and post again.
    EXPECT_EQ(classes.state(), State::Edit);
    EXPECT_EQ(classes.field(QStringLiteral("CL_CLASSE")).asString(),
              QStringLiteral("Cacciatori Femminile"));
    EXPECT_EQ(edit->text(), QString());  // still what the user left there
    // the refusal goes to whoever started the post, not to a message of the control's own
    EXPECT_TRUE(reporter.texts.isEmpty());
}

TEST_F(DataControlsTest, EntryStaysWhileOtherFieldsChangeAndGoesWithCancelOrAMove) {
    ds::Dataset classes(tr);
    openClasses(classes);
    auto* edit = add(new ui::DbEdit);
    edit->bind(&classes, QStringLiteral("CL_CLASSE"));
    ds::Field& name = classes.field(QStringLiteral("CL_CLASSE"));

    enter(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Nuova"));
    // A change of another field makes the dataset notify its controls; that must not overwrite an
    // entry still being typed.
    classes.field(QStringLiteral("CL_COD")).setValue(QStringLiteral("NUO"));
    EXPECT_EQ(edit->text(), QStringLiteral("Nuova"));
    // the program writing the control's own field wins over the entry
    name.setValue(QStringLiteral("Dal programma"));
    EXPECT_EQ(edit->text(), QStringLiteral("Dal programma"));
    // The entry "Nuova" was dropped when the program wrote the field, so leaving must not write it
    // back over the newer value.
    leave();
    EXPECT_EQ(name.asString(), QStringLiteral("Dal programma"));

    // Cancel undoes both values set by the program, and the control goes back to the text of the
    // stored record.
    classes.cancel();
    EXPECT_EQ(edit->text(), QStringLiteral("Cacciatori Femminile"));
    enter(edit);
    // Drops the selection made by Tab and puts the cursor at the end, so that " bis" is added to
    // the old text instead of replacing it.
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral(" bis"));
    classes.next();  // the move posts the entry first
    EXPECT_EQ(edit->text(), QStringLiteral("Cacciatori Maschile"));
    classes.prior();
    EXPECT_EQ(edit->text(), QStringLiteral("Cacciatori Femminile bis"));
    QTest::keyClicks(edit, QStringLiteral("!"));
    // Escape gives up only what was typed since the last write: the "!" goes, while " bis" stays
    // because the move has already posted it.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("Cacciatori Femminile bis"));
}

// A control shows the display text while it is not being edited and swaps to a plain text on
// entry. Retyping that plain text must give back the very same value: 1234.5 shows as 1.234,50, is
// edited as 1234,50 and reads back as 1234.5.
TEST_F(DataControlsTest, EditShowsTheDisplayTextAndEditsAPlainValueThatReadsBack) {
    exec(
        QStringLiteral("insert into GARE (GA_ID, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2)"
                       " values (1, 0, 0, 0)"));
    exec(
        QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA)"
                       " values (1, 1, 'SEM', 1234.5)"));
    struct Case {
        QString select;
        QString table, key, field;
        std::function<QString(const ds::Field&)> getText;
        QString shown, edited;
    };
    const Case cases[] = {
        {QStringLiteral("select TG_ID, TG_NUMPIAZZ from TIPIGARA order by TG_ID"),
         QStringLiteral("TIPIGARA"), QStringLiteral("TG_ID"), QStringLiteral("TG_NUMPIAZZ"),
         [](const ds::Field& f) { return f.asString() + QStringLiteral(" piazzole"); },
         QStringLiteral("28 piazzole"), QStringLiteral("28")},
        // a fee: no thousands separator in the text the user edits, or it would not read back
        {QStringLiteral("select QG_ID, QG_QUOTA from QUOTEGARA"), QStringLiteral("QUOTEGARA"),
         QStringLiteral("QG_ID"), QStringLiteral("QG_QUOTA"), nullptr, QStringLiteral("1.234,50"),
         QStringLiteral("1234,50")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        ds::Dataset d(tr);
        d.setSelectSql(c.select);
        d.setUpdateTable(c.table, {c.key});
        // For the fee this assigns an empty function, which leaves the field with its default
        // formatting.
        d.field(c.field).getText = c.getText;
        d.open();
        const QVariant value = d.field(c.field).value();
        auto* edit = add(new ui::DbEdit);
        edit->bind(&d, c.field);
        EXPECT_EQ(edit->text(), c.shown);
        enter(edit);
        EXPECT_EQ(edit->text(), c.edited);
        edit->selectAll();
        // Typing the same characters again makes the control modified, so leaving really converts
        // the text instead of skipping an untouched entry.
        QTest::keyClicks(edit, c.edited);
        leave();
        EXPECT_EQ(d.field(c.field).value(), value);
        EXPECT_EQ(edit->text(), c.shown);
        delete edit;
    }
    EXPECT_TRUE(reporter.texts.isEmpty());
}

// Unlike the line edit, the box writes the field on the click itself, without waiting for the
// focus to leave.
TEST_F(DataControlsTest, CheckBoxStoresOneWhenTickedAndZeroWhenNot) {
    ds::Dataset types(tr);
    openTypes(types);
    auto* box = add(new ui::DbCheckBox(QStringLiteral("Cancellabile")));
    box->bind(&types, QStringLiteral("TG_CANDELETE"));
    ds::Field& flag = types.field(QStringLiteral("TG_CANDELETE"));
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_EQ(types.state(), State::Edit);
    EXPECT_EQ(flag.value(), QVariant(qint64(1)));
    box->click();
    EXPECT_EQ(flag.value(), QVariant(qint64(0)));
    // The third click in a row: the field went 1, 0 and is now 1 again, which is the value posted.
    box->click();
    types.post();
    EXPECT_EQ(stored(QStringLiteral("select TG_CANDELETE from TIPIGARA where TG_ID = 1")), 1);
    // The next record holds 0 and the first now holds 1, so going there and back shows that the
    // box follows the record.
    types.next();
    EXPECT_FALSE(box->isChecked());
    types.prior();
    EXPECT_TRUE(box->isChecked());
}

TEST_F(DataControlsTest, ControlsAreReadOnlyWhenTheyCannotWrite) {
    struct Case {
        const char* name;
        // Prepares the dataset and decides whether it is opened; the first case leaves it closed
        // on purpose.
        std::function<void(ds::Dataset&)> setUp;
        QString field;
    };
    const Case cases[] = {
        {"dataset closed", [](ds::Dataset&) {}, QStringLiteral("TG_CANDELETE")},
        {"read-only field",
         [](ds::Dataset& d) {
             d.field(QStringLiteral("TG_CANDELETE")).readOnly = true;
             d.open();
         },
         QStringLiteral("TG_CANDELETE")},
        {"calculated field",
         [](ds::Dataset& d) {
             d.addCalculatedField(
                 QStringLiteral("C_FLAG"), [](const ds::Dataset&) { return QVariant(0); },
                 db::ColumnType::Integer);
             d.open();
         },
         QStringLiteral("C_FLAG")},
        {"no such field", [](ds::Dataset& d) { d.open(); }, QStringLiteral("TG_NONE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds::Dataset d(tr);
        d.setSelectSql(QStringLiteral("select TG_ID, TG_CANDELETE from TIPIGARA"));
        d.setUpdateTable(QStringLiteral("TIPIGARA"), {QStringLiteral("TG_ID")});
        c.setUp(d);
        // Declared after the dataset, so these controls are destroyed before it, and before the
        // window that is their parent.
        ui::DbEdit edit(&window);
        ui::DbCheckBox box(QString(), &window);
        ui::DbDateEdit date(&window);
        ui::DbMemo memo(&window);
        edit.bind(&d, c.field);
        box.bind(&d, c.field);
        date.bind(&d, c.field);
        memo.bind(&d, c.field);
        EXPECT_TRUE(edit.isReadOnly());
        EXPECT_TRUE(date.isReadOnly());
        EXPECT_TRUE(memo.isReadOnly());
        // A check box has no read-only property to ask, so a real click has to show that nothing
        // changes.
        box.click();
        EXPECT_FALSE(box.isChecked());
        // Compared with Edit rather than with one expected state, because one case has a closed
        // dataset and the others an open one.
        EXPECT_NE(d.state(), State::Edit);
    }
    EXPECT_TRUE(reporter.texts.isEmpty());
}

// Two datasets meet in one control: classes supplies the list, and the chosen key goes into a
// field of archer. The stored SEM is therefore shown as "Seniores Maschile".
TEST_F(DataControlsTest, LookupComboShowsTheListAndWritesTheKey) {
    ds::Dataset classes(tr);
    openClasses(classes);
    ds::Dataset archer(tr);
    openArcher(archer);
    auto* combo = add(new ui::DbComboBox);
    combo->setLookup(&classes, QStringLiteral("CL_COD"), QStringLiteral("CL_CLASSE"));
    combo->bind(&archer, QStringLiteral("AR_LASTCLA"));
    EXPECT_EQ(combo->count(), 8);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Seniores Maschile"));

    enter(combo);
    // The list is in code order, so one step up from SEM is SEF.
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(archer.state(), State::Edit);
    EXPECT_EQ(archer.field(QStringLiteral("AR_LASTCLA")).asString(), QStringLiteral("SEF"));

    // the list follows its dataset
    exec(QStringLiteral("insert into CLASSI (CL_COD, CL_CLASSE) values ('VET', 'Veterani')"));
    // The new row shows only after this second read. The list is then filled again while the
    // archer's edit is still unposted, and the selection must stay on SEF.
    classes.refresh();
    EXPECT_EQ(combo->count(), 9);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Seniores Femminile"));
}

TEST_F(DataControlsTest, FixedListComboWritesTheDataOfTheChosenItem) {
    ds::Dataset archer(tr);
    openArcher(archer);
    auto* combo = add(new ui::DbComboBox);
    // The second argument is the value written to the field; the text is only shown. The items are
    // in place before the binding, so the stored 1 finds "Sì".
    combo->addItem(QStringLiteral("No"), 0);
    combo->addItem(QStringLiteral("Sì"), 1);
    combo->bind(&archer, QStringLiteral("AR_CS"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Sì"));

    enter(combo);
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(archer.field(QStringLiteral("AR_CS")).value(), QVariant(qint64(0)));
    archer.post();
    EXPECT_EQ(stored(QStringLiteral("select AR_CS from ARCIERI where AR_TESSERA = 1001")), 0);
}

TEST_F(DataControlsTest, DateEditShowsNoDateAsBlankAndWritesNullForIt) {
    ds::Dataset archer(tr);
    openArcher(archer);
    auto* date = add(new ui::DbDateEdit);
    date->bind(&archer, QStringLiteral("AR_DATACC"));
    ds::Field& field = archer.field(QStringLiteral("AR_DATACC"));
    EXPECT_TRUE(date->isEmpty());
    EXPECT_TRUE(date->text().trimmed().isEmpty());

    enter(date);
    // The separators are not typed: the eight digits fill day, month and year in turn, giving 12
    // March 2024.
    QTest::keyClicks(date, QStringLiteral("12032024"));
    leave();
    EXPECT_EQ(field.value(), QVariant(QDate(2024, 3, 12)));
    EXPECT_EQ(date->text(), QStringLiteral("12/03/2024"));

    enter(date);
    date->selectAll();
    QTest::keyClick(date, Qt::Key_Delete);
    leave();
    EXPECT_TRUE(field.isNull());
    EXPECT_TRUE(date->isEmpty());
    archer.post();
    // A database null comes back as an invalid variant, which tells it apart from a stored date.
    EXPECT_FALSE(
        stored(QStringLiteral("select AR_DATACC from ARCIERI where AR_TESSERA = 1001")).isValid());
}

TEST_F(DataControlsTest, MemoWritesItsLinesIntoATextBlob) {
    exec(
        QStringLiteral("insert into GARE (GA_ID, GA_NOTE, GA_USAFRECCE, GA_USA_SPEC_1,"
                       " GA_USA_SPEC_2) values (1, 'Prima riga', 0, 0, 0)"));
    ds::Dataset race(tr);
    race.setSelectSql(QStringLiteral("select GA_ID, GA_NOTE from GARE"));
    race.setUpdateTable(QStringLiteral("GARE"), {QStringLiteral("GA_ID")});
    race.open();
    auto* memo = add(new ui::DbMemo);
    memo->bind(&race, QStringLiteral("GA_NOTE"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Prima riga"));

    enter(memo);
    // Entering a memo does not select its text, and without this move the new line would go in
    // before the old one.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("seconda riga"));
    EXPECT_EQ(race.state(), State::Edit);
    leave();
    race.post();
    EXPECT_EQ(stored(QStringLiteral("select GA_NOTE from GARE where GA_ID = 1")),
              QStringLiteral("Prima riga\nseconda riga"));

    enter(memo);
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    leave();
    // An emptied memo is written as null, not as an empty text.
    EXPECT_TRUE(race.field(QStringLiteral("GA_NOTE")).isNull());
}

}  // namespace
