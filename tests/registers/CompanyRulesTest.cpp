/*
 * Drives CompanyRules against a test database to pin down how one COMPAGNIE record is opened,
 * checked, saved and renamed. The fixture seeds company 07AR; a test then opens it or a new
 * record, sets fields in tbComp and saves through saveGuarded, which turns a refusal into a
 * message followed by ds::Abort. Dialogs must be scripted on the prompter before the call that
 * raises them, and focus requests collect in focused. What reached the database is read back with
 * SQL through stored(), independently of the dataset being edited.
 */
#include <gtest/gtest.h>

#include "core/Data.h"
#include "registers/CompanyRules.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

const QString kAttenzione = QStringLiteral("Attenzione");

class CompanyRulesTest : public ::testing::Test {
  protected:
    CompanyRulesTest() : data(database.path()) {
        data.DataModuleCreate();
        // Stands in for the edit frame by recording the field names it would focus. Only this
        // object gets the hook: the other CompanyRules built inside tests add nothing to focused.
        rules.focusField = [this](const QString& field) { focused << field; };
        // CO_CORSI 1 and CO_MODIF 0 are the opposite of what a saved new company gets, so a test
        // can tell a preserved value from a default and a hand-made change from none.
        exec(
            QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, CO_CITTA, CO_TEL, "
                           "CO_CORSI, CO_MODIF) values ('07AR', 'ARCIERI DEL LAGO', 'Como', "
                           "'031 123', 1, 0)"));
    }

    // Committed at once, on a transaction of its own, as another window's work would be.
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(data.dbTrivola, sql, values);
    }
    QVariant stored(const QString& sql, const QVariantList& values = {}) {
        return storedValue(data.dbTrivola, sql, values);
    }
    void set(const char* field, const QVariant& value) {
        rules.tbComp.field(QLatin1String(field)).setValue(value);
    }
    // What the edit frame's "Salva modifiche" does, behind the duplicate-code guard.
    void save() {
        // Post comes before commit because the commit covers only what was already posted. Both
        // run inside the guard, so a failure in either passes through it. The retaining commit
        // leaves tbComp readable afterwards, which the rename test relies on.
        rules.saveGuarded([this] {
            rules.tbComp.post();
            rules.trComp.commitRetaining();
        });
    }

    // Members are built in this order: data needs the path of database, and rules needs data and
    // prompter. Moving one above what it depends on would hand over an object not yet constructed.
    TestDatabase database;
    TData data;
    ScriptedPrompter prompter;
    CompanyRules rules{data, prompter};
    QStringList focused;
};

TEST_F(CompanyRulesTest, NewCompanyStartsWithoutCoursesAndWithTheGivenCodeIfAny) {
    rules.open(true, {});
    EXPECT_EQ(rules.tbComp.state(), ds::State::Insert);
    EXPECT_TRUE(rules.tbComp.field("CO_SIGLA").isNull());
    EXPECT_EQ(rules.tbComp.field("CO_CORSI").value(), QVariant(0));
    EXPECT_EQ(rules.caption(), QStringLiteral("Inserimento nuova compagnia"));
    EXPECT_TRUE(rules.ShownCode().isEmpty());

    CompanyRules given(data, prompter);
    given.open(true, QStringLiteral("09XY"));
    EXPECT_EQ(given.tbComp.field("CO_SIGLA").asString(), QStringLiteral("09XY"));
    // The proposed code fills the field but is not yet the code of a stored company, so ShownCode
    // stays empty until a save.
    EXPECT_TRUE(given.ShownCode().isEmpty());
}

TEST_F(CompanyRulesTest, ExistingCompanyOrAnEmptyRecordForACodeThatNamesNone) {
    rules.open(false, QStringLiteral("07AR"));
    EXPECT_EQ(rules.tbComp.recordCount(), 1);
    EXPECT_EQ(rules.caption(), QStringLiteral("07AR"));
    EXPECT_EQ(rules.ShownCode(), QStringLiteral("07AR"));
    // A null code, an unknown one and one containing SQL must all end the same way: no exception,
    // no row, and Browse rather than Insert. The last would find 07AR if its quote ended the
    // literal, so an empty result shows it was compared as one whole value.
    for (const QString& code :
         {QString(), QStringLiteral("99ZZ"), QStringLiteral("07AR' OR 1=1")}) {
        CompanyRules other(data, prompter);
        EXPECT_NO_THROW(other.open(false, code)) << code.toStdString();
        EXPECT_TRUE(other.tbComp.isEmpty()) << code.toStdString();
        EXPECT_EQ(other.tbComp.state(), ds::State::Browse);
    }
}

TEST_F(CompanyRulesTest, SaveNeedsACodeAndANameAndLeavesTheRecordInEditing) {
    struct Case {
        QVariant code, name;
        const char* message;
        const char* field;
    };
    const Case cases[] = {
        {{}, QStringLiteral("X"), "Indicare il codice della compagnia", "CO_SIGLA"},
        {QStringLiteral("   "), QStringLiteral("X"), "Indicare il codice della compagnia",
         "CO_SIGLA"},
        {{}, {}, "Indicare il codice della compagnia", "CO_SIGLA"},  // the code is said first
        {QStringLiteral("09XY"), {}, "Indicare la denominazione della compagnia", "CO_DESCRI"},
        {QStringLiteral("09XY"), QStringLiteral("  "), "Indicare la denominazione della compagnia",
         "CO_DESCRI"},
    };
    // A single insert serves all the cases. That works because each refused save leaves the record
    // in Insert, and each case overwrites both fields, with null where it gives {}.
    rules.open(true, {});
    for (const Case& c : cases) {
        // Without this, the names recorded by earlier cases would still be in the list and the
        // comparison with a single field would fail.
        focused.clear();
        set("CO_SIGLA", c.code);
        set("CO_DESCRI", c.name);
        prompter.expectShow(QString::fromUtf8(c.message), kAttenzione);
        EXPECT_THROW(save(), ds::Abort) << c.message;
        EXPECT_EQ(rules.tbComp.state(), ds::State::Insert);
        EXPECT_EQ(focused, QStringList{QLatin1String(c.field)});
    }
    // Only the seeded 07AR is there, so none of the five refused saves left a row behind.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from COMPAGNIE")), QVariant(1));
}

TEST_F(CompanyRulesTest, EverySaveMarksTheCompanyAsChangedByHand) {
    rules.open(false, QStringLiteral("07AR"));
    // CO_MODIF starts at 0 and no field is touched, so the 1 read back comes from the save itself:
    // posting an unmodified record must still write it.
    rules.tbComp.edit();  // "Modifica dati", then "Salva modifiche" with nothing changed
    save();
    EXPECT_EQ(stored(QStringLiteral("select CO_MODIF from COMPAGNIE where CO_SIGLA='07AR'")),
              QVariant(1));

    CompanyRules fresh(data, prompter);
    // The apostrophes and the accented letter have to survive both the write and the lookup by
    // code.
    fresh.open(true, QStringLiteral("ARC'08"));
    fresh.tbComp.field("CO_DESCRI").setValue(QString::fromUtf8("ARCIERI DELL'ARCO di Città"));
    fresh.saveGuarded([&] {
        fresh.tbComp.post();
        fresh.trComp.commitRetaining();
    });
    // Joining the columns checks three values at once: 1 for changed by hand, 0 for no courses,
    // then the name. A null in any of them would make the whole result null and fail the
    // comparison.
    EXPECT_EQ(stored(QStringLiteral("select CO_MODIF || '/' || CO_CORSI || '/' || CO_DESCRI "
                                    "from COMPAGNIE where CO_SIGLA=:S"),
                     {QStringLiteral("ARC'08")}),
              QVariant(QString::fromUtf8("1/0/ARCIERI DELL'ARCO di Città")));
}

TEST_F(CompanyRulesTest, ChangingTheCodeKeepsEverythingElseAndLeavesOthersReferencesAlone) {
    // An archer and a booking both carry 07AR, so the test can see whether renaming the company
    // reaches into other tables.
    exec(
        QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_COMPAGNIA, AR_CS, "
                       "AR_INSERT) values (1001, 'ROSSI', '07AR', 0, 1)"));
    exec(
        QStringLiteral("insert into GARE (GA_ID, GA_POSTI, GA_USAFRECCE, GA_USA_SPEC_1, "
                       "GA_USA_SPEC_2) values (1, 50, 0, 0, 0)"));
    exec(
        QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                       "PR_INATTESA) values (1, 1, '07AR', 4, 0)"));
    rules.open(false, QStringLiteral("07AR"));
    rules.tbComp.edit();
    set("CO_SIGLA", QStringLiteral("07LA"));
    save();

    // list() joins every code in the table. Getting just 07LA proves the row was updated in place:
    // a second row would give two codes, an untouched one 07AR.
    EXPECT_EQ(stored(QStringLiteral("select list(CO_SIGLA) from COMPAGNIE")),
              QVariant(QStringLiteral("07LA")));
    EXPECT_EQ(stored(QStringLiteral("select CO_DESCRI || '/' || CO_CITTA || '/' || CO_TEL || '/' "
                                    "|| CO_CORSI from COMPAGNIE")),
              QVariant(QStringLiteral("ARCIERI DEL LAGO/Como/031 123/1")));
    EXPECT_EQ(stored(QStringLiteral("select AR_COMPAGNIA from ARCIERI")),
              QVariant(QStringLiteral("07AR")));
    EXPECT_EQ(stored(QStringLiteral("select PR_SIGLA from PRENOTAZIONI")),
              QVariant(QStringLiteral("07AR")));
    // the window follows the code it saved, so the list finds it under the new one
    EXPECT_EQ(rules.ShownCode(), QStringLiteral("07LA"));
    EXPECT_EQ(rules.tbComp.field("CO_SIGLA").asString(), QStringLiteral("07LA"));
}

TEST_F(CompanyRulesTest, ACodeAnotherCompanyHasIsRefusedPlainlyAndCanBeCorrected) {
    exec(QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values ('08BO', 'BOSCO')"));
    const QString duplicate =
        QStringLiteral("Esiste già una compagnia con la sigla %1:\rindicarne un'altra");

    // a new company with a taken code
    rules.open(true, QStringLiteral("07AR"));
    set("CO_DESCRI", QStringLiteral("DOPPIONE"));
    // The same pending insert is refused once and then saved. After the refusal only the code is
    // replaced, and DOPPIONE, typed before it, must still be there when 07DO is stored.
    prompter.expectShow(duplicate.arg(QStringLiteral("07AR")), kAttenzione);
    EXPECT_THROW(save(), ds::Abort);
    EXPECT_EQ(rules.tbComp.state(), ds::State::Insert);
    EXPECT_EQ(focused, QStringList{QStringLiteral("CO_SIGLA")});
    set("CO_SIGLA", QStringLiteral("07DO"));
    save();
    EXPECT_EQ(stored(QStringLiteral("select CO_DESCRI from COMPAGNIE where CO_SIGLA='07DO'")),
              QVariant(QStringLiteral("DOPPIONE")));

    // an existing company renamed to a taken code
    CompanyRules existing(data, prompter);
    existing.open(false, QStringLiteral("08BO"));
    existing.tbComp.edit();
    existing.tbComp.field("CO_SIGLA").setValue(QStringLiteral("07AR"));
    prompter.expectShow(duplicate.arg(QStringLiteral("07AR")), kAttenzione);
    // Only the post is guarded here, so the duplicate has to be reported without reaching a
    // commit. No focusField was set on this object either, and the refusal must still end in
    // ds::Abort.
    EXPECT_THROW(existing.saveGuarded([&] { existing.tbComp.post(); }), ds::Abort);
    EXPECT_EQ(existing.tbComp.state(), ds::State::Edit);
    // Cancel drops the edit held in the dataset, then the rollback drops whatever the transaction
    // holds, so nothing of the attempted rename remains when the table is read.
    existing.tbComp.cancel();
    existing.trComp.rollbackRetaining();
    EXPECT_EQ(stored(QStringLiteral("select CO_DESCRI from COMPAGNIE where CO_SIGLA='07AR'")),
              QVariant(QStringLiteral("ARCIERI DEL LAGO")));
    // The three are the seeded 07AR, 08BO and the corrected 07DO; neither refused attempt added or
    // removed a company.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from COMPAGNIE")), QVariant(3));
}

TEST_F(CompanyRulesTest, CloseQuestionAnswers) {
    using Choice = CompanyRules::CloseChoice;
    // Each answer must map to its own choice. No record is opened first, so the result depends on
    // the answer alone.
    const struct {
        ui::Button answer;
        Choice choice;
    } cases[] = {{ui::Button::Yes, Choice::Save},
                 {ui::Button::No, Choice::Discard},
                 {ui::Button::Cancel, Choice::Stay}};
    for (const auto& c : cases) {
        prompter.expectAsk(
            QStringLiteral("Salvare le modifiche ai dati?"), QStringLiteral("Salvataggio dati"),
            c.answer, ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Icon::Warning);
        EXPECT_EQ(rules.FormCloseQuery(), c.choice);
    }
}

}  // namespace
