/*
 * Drives the entry dialog through real focus changes, key strokes and clicks, then compares what
 * the widgets show with what the ISCRITTI table holds. The fixture seeds one competition and one
 * archer; a test about an existing entry inserts its row before building the form on it. Typed
 * text reaches the record when focus leaves a control, so the order of the typing steps matters.
 * The lock test goes past the widgets and works on the datasets behind two forms.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "competition/IscrittoForm.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// Members are built in declaration order: data needs the path of database, and the forms, being
// locals of the tests, are gone before anything they borrow from here.
class IscrittoFormTest : public ::testing::Test {
  protected:
    IscrittoFormTest() : data(database.path()) {
        data.DataModuleCreate();
        // Three butts give the butt box four lines, -1 and 1 to 3, and GA_USAFRECCE at 0 goes with
        // the hidden edFrecce that the first test expects.
        exec(
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                           "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
                           "values (1, 'Gara', 10, 3, 0, 0, 0)"));
        exec(
            QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, "
                           "AR_CS, AR_IS, AR_INSERT, AR_TIPOTESS) "
                           "values (1001, 'ROSSI', 'MARIO', '07AR', 1, 0, 1, 'Ordinaria')"));
    }
    void exec(const QString& sql) { execSql(data.dbTrivola, sql); }
    QVariant stored(const QString& sql) { return storedValue(data.dbTrivola, sql); }
    // Moving the focus first makes the previous control lose it, which is what enters that
    // control's text. With a mouse reason QLineEdit leaves its text unselected, so the keys go in
    // at the cursor.
    static void type(QWidget* control, const QString& text) {
        control->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(control, text);
    }

    TestDatabase database;
    TData data;
    ScriptedPrompter user;
    competition::SeededRandom random{7};
};

TEST_F(IscrittoFormTest, ANewEntryIsTypedAndSavedWithOk) {
    // True with card 0 opens a blank entry; the other tests pass false with card 1001 to open a
    // stored one.
    TIscrittoForm form(data, random, nullptr, true, 0, 1, 0, nullptr, &user);
    form.show();
    // isVisible() is false for every child until the window is shown, so the visibility checks
    // have to follow this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Inserimento nuovo iscritto"));
    EXPECT_TRUE(form.btnSalvaNuovo->isVisible());
    EXPECT_FALSE(form.edPriorita->isVisible());
    EXPECT_FALSE(form.edFrecce->isVisible());
    EXPECT_EQ(form.cbPiazzola->count(), 4);  // -1, 1, 2, 3

    type(form.edTessera, QStringLiteral("1001"));
    type(form.edClasse, QStringLiteral("sem"));  // leaving the card shows the archer
    EXPECT_EQ(form.lblArciere->text(), QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(form.lblCompagnia->text(), QStringLiteral("07AR"));
    EXPECT_TRUE(form.cbCaposquadra->isChecked());
    type(form.edCategoria, QStringLiteral("as"));
    // click() does not move the focus by itself, so the category just typed has to be left by hand
    // before saving.
    form.cbPagato->setFocus();
    EXPECT_EQ(form.cbClasse->currentText(), QStringLiteral("Seniores Maschile"));
    form.ButtonFrame1->BitBtn1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Joining the columns checks five values at once, and a NULL in one of them makes the whole
    // result NULL and fails the comparison. The typed "sem" and "as" come back in capitals, and
    // the untouched butt is stored as -1.
    EXPECT_EQ(stored(QStringLiteral("select IS_TESSERA || '/' || IS_CLASSE || '/' || IS_CATEG || "
                                    "'/' || IS_INATTESA || '/' || IS_PIAZZOLA from ISCRITTI")),
              QVariant(QStringLiteral("1001/SEM/AS/0/-1")));
}

// IS_INATTESA at 1 is what brings the priority box into view; the new entry of the first test, not
// waiting, hides it.
TEST_F(IscrittoFormTest, AnExistingEntryShowsItsArcherAndWaitingPriority) {
    exec(
        QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, "
                       "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_PIAZZOLA, IS_PRIORITA) "
                       "values (1, 1, 1001, 0, 0, 1, 0, 2, 2)"));
    TIscrittoForm form(data, random, nullptr, false, 1001, 1, 0, nullptr, &user);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ROSSI MARIO"));
    EXPECT_FALSE(form.btnSalvaNuovo->isVisible());
    EXPECT_TRUE(form.edPriorita->isVisible());
    EXPECT_EQ(form.edPriorita->text(), QStringLiteral("2"));
    EXPECT_EQ(form.lblTipoTessera->text(), QStringLiteral("Ordinaria"));
    EXPECT_EQ(form.cbPiazzola->currentText(), QStringLiteral("2"));
}

TEST_F(IscrittoFormTest, ASecondWindowOnAHeldEntryIsToldAtOnceAndKeepsItsTyping) {
    exec(
        QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, "
                       "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_PIAZZOLA) "
                       "values (1, 1, 1001, 0, 0, 0, 0, -1)"));
    // Both forms open the row before either writes, so each starts from the same committed entry.
    TIscrittoForm first(data, random, nullptr, false, 1001, 1, 0, nullptr, &user);
    TIscrittoForm second(data, random, nullptr, false, 1001, 1, 0, nullptr, &user);
    ds::Dataset& held = first.rules().tbIscritti;
    held.edit();
    held.field(QStringLiteral("IS_PAGATO")).setValue(1);
    held.post();  // written, not yet committed: the row is held
    ds::Dataset& other = second.rules().tbIscritti;
    other.edit();
    other.field(QStringLiteral("IS_CLASSE")).setValue(QStringLiteral("SEM"));
    // Both windows live on this one thread, so a post that waited for the lock would hang here:
    // the first form cannot commit meanwhile. The conflict has to come back as an exception.
    try {
        other.post();
        ADD_FAILURE() << "a held entry was saved over";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
    }
    // The failed post must leave the record in editing with its typed value, so the user can try
    // again without retyping.
    EXPECT_EQ(other.state(), ds::State::Edit);
    EXPECT_EQ(other.field(QStringLiteral("IS_CLASSE")).asString(), QStringLiteral("SEM"));
}

}  // namespace

namespace {

// A butt beyond the competition's count (an extra butt opened on the day) shows as it is stored,
// and any butt can be typed into the box and is stored as typed.
TEST_F(IscrittoFormTest, TheButtBoxShowsAndTakesAButtOutsideItsList) {
    exec(
        QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, "
                       "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_PIAZZOLA, IS_CLASSE, IS_CATEG) "
                       "values (1, 1, 1001, 0, 0, 0, 0, 40, 'SEM', 'AS')"));
    TIscrittoForm form(data, random, nullptr, false, 1001, 1, 0, nullptr, &user);
    form.show();
    form.activateWindow();
    // Waits for the active window, not just a visible one, because keyboard focus takes effect
    // only there.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.cbPiazzola->count(), 4);  // -1, 1, 2, 3
    EXPECT_EQ(form.cbPiazzola->currentText(), QStringLiteral("40"));

    // The order counts: the last case leaves -1 in the record, the value the refusals at the end
    // must preserve.
    const struct {
        const char* name;
        QString typed;
        QVariant stored;
    } cases[] = {{"a butt of the list", QStringLiteral("2"), 2},
                 {"a butt past the list", QStringLiteral("12"), 12},
                 {"no butt", QStringLiteral("-1"), -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.cbPiazzola->setFocus(Qt::MouseFocusReason);
        // Selecting first makes the keys replace the old text; otherwise 12 typed after the 2 of
        // the first case would be added to it.
        form.cbPiazzola->lineEdit()->selectAll();
        QTest::keyClicks(form.cbPiazzola->lineEdit(), c.typed);
        form.ButtonFrame1->btnSave->click();
        EXPECT_EQ(stored(QStringLiteral("select IS_PIAZZOLA from ISCRITTI where IS_ID = 1")),
                  c.stored);
        EXPECT_EQ(form.cbPiazzola->currentText(), c.typed);
    }

    // a number no butt can have is refused, and the field keeps its butt
    ds::Dataset& entry = form.rules().tbIscritti;
    entry.edit();
    // The last number is 2^32 + 300: cut to 32 bits it would become 300 and look like a plausible
    // butt, so the range has to be checked on the full 64-bit value.
    for (const qint64 wrong : {qint64(0), qint64(-3), qint64(4294967596)})
        EXPECT_THROW(entry.field(QStringLiteral("IS_PIAZZOLA")).setValue(wrong), ds::UserError)
            << wrong;
    EXPECT_EQ(entry.field(QStringLiteral("IS_PIAZZOLA")).value(), QVariant(-1));
}

}  // namespace
