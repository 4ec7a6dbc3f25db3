/*
 * Drives ArcherRules, the logic behind entering, changing and deleting one archer, against a
 * seeded test database. Edits go through the fields of rules.tbArciere; save() posts the record
 * and commits it in trArciere, and stored() then reads the table to see what arrived. Questions
 * and messages go to a ScriptedPrompter, so an expected dialog has to be scripted before the call
 * that raises it. Refusals come as ds::UserError from the rules or as db::Error from the engine.
 */
#include <gtest/gtest.h>

#include "ArcherTestData.h"
#include "platform/db/Error.h"
#include "registers/ArcherRules.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

using registers::ArcherRules;
using ui::Button;

class ArcherRulesTest : public ::testing::Test {
  protected:
    // The member initializers run before this body, so trArciere and rules already exist when
    // DataModuleCreate() is called. Their constructors must not depend on what it sets up.
    ArcherRulesTest() : data(database.path()) {
        data.DataModuleCreate();
        archertest::seedRegister(data);
    }

    ds::Field& field(const char* name) { return rules.tbArciere.field(QString::fromLatin1(name)); }
    // "Salva modifiche": post, then commit retaining.
    void save() {
        // A refused record throws here, so the commit is not reached and the record stays open for
        // correction.
        rules.tbArciere.post();
        trArciere.commitRetaining();
    }
    // The column name is put into the statement because a parameter cannot stand for an
    // identifier; the card is bound as :T. A null column comes back as an invalid QVariant, which
    // the test of a new archer relies on.
    QVariant stored(const char* column, qint64 card) {
        return archertest::stored(
            data, QStringLiteral("select %1 from ARCIERI where AR_TESSERA = :T").arg(column),
            {card});
    }
    // Sees only committed rows: the deletion test finds the archer still here until trArciere
    // commits.
    bool exists(qint64 card) {
        return archertest::stored(
                   data, QStringLiteral("select count(*) from ARCIERI where AR_TESSERA = :T"),
                   {card})
                   .toLongLong() == 1;
    }

    // Members are built in this order and use the ones above them: data needs the path, the
    // transaction needs the data module's connection, and rules keeps working with all of them.
    // They are destroyed in reverse.
    TestDatabase database;
    TData data;
    db::Transaction trArciere{data.dbTrivola, db::TxMode::Default};
    ScriptedPrompter prompter;
    ArcherRules rules{data, trArciere, prompter};
};

TEST_F(ArcherRulesTest, ANewArcherCarriesTheHandMarksAndSavingConfirmsHim) {
    rules.OpenNew(5005);
    EXPECT_EQ(rules.Caption(), QStringLiteral("Inserimento nuovo arciere"));
    EXPECT_EQ(rules.tbArciere.state(), ds::State::Insert);
    EXPECT_EQ(field("AR_TESSERA").asInteger(), 5005);
    for (const char* flag : {"AR_CC", "AR_CS", "AR_IS"}) EXPECT_EQ(field(flag).value(), 0) << flag;
    for (const char* flag : {"AR_INSERT", "AR_MODIF"}) EXPECT_EQ(field(flag).value(), 1) << flag;
    // Still null at this point; the saving sets it, as the check on the stored row shows.
    EXPECT_TRUE(field("AR_UPDATED").isNull());
    EXPECT_TRUE(rules.MayDelete());

    field("AR_COGNOME").setValue(QStringLiteral("VERDI"));
    save();  // without a company: none was typed
    EXPECT_EQ(stored("AR_COGNOME", 5005), QStringLiteral("VERDI"));
    EXPECT_FALSE(stored("AR_COMPAGNIA", 5005).isValid());
    for (const char* flag : {"AR_INSERT", "AR_MODIF", "AR_UPDATED"})
        EXPECT_EQ(stored(flag, 5005), 1) << flag;
    EXPECT_EQ(stored("AR_CS", 5005), 0);
}

TEST_F(ArcherRulesTest, SavingMarksTheArcherEvenWhenOnlyADateChanged) {
    rules.OpenExisting(1001);
    EXPECT_EQ(rules.Caption(), QStringLiteral("ROSSI MARIO"));
    EXPECT_FALSE(rules.MayDelete());  // AR_INSERT = 0: the federation's archer
    EXPECT_EQ(rules.qCompagnia.field(QStringLiteral("CO_DESCRI")).asString(),
              QStringLiteral("ARCIERI DEL LAGO"));
    rules.tbArciere.edit();
    // The test sets no marker itself, so the values of 1 read back below can only come from the
    // saving.
    field("AR_DATACS").setValue(QDate(2023, 5, 14));
    save();
    EXPECT_EQ(stored("AR_DATACS", 1001), QDate(2023, 5, 14));
    EXPECT_EQ(stored("AR_MODIF", 1001), 1);
    EXPECT_EQ(stored("AR_UPDATED", 1001), 1);
    EXPECT_EQ(stored("AR_INSERT", 1001), 0);  // not made the program's own
}

TEST_F(ArcherRulesTest, AnImportLeavesTheMarkersAlone) {
    // Set on the shared data module before the archer is opened, and left on for the rest of the
    // test.
    data.ImportInProgress = true;
    rules.OpenExisting(1001);
    rules.tbArciere.edit();
    field("AR_DATACC").setValue(QDate(2022, 1, 9));
    save();
    EXPECT_EQ(stored("AR_DATACC", 1001), QDate(2022, 1, 9));
    EXPECT_EQ(stored("AR_MODIF", 1001), 0);
    EXPECT_EQ(stored("AR_UPDATED", 1001), 0);

    // a new archer saved meanwhile still gets what the register requires, but no manual mark
    rules.OpenNew(6006);
    for (const char* flag : {"AR_CC", "AR_CS", "AR_IS"}) EXPECT_EQ(field(flag).value(), 0) << flag;
    EXPECT_EQ(field("AR_INSERT").value(), 1);
    // Null rather than 0: a new record starts without these marks, while the archer opened above
    // keeps the 0 he already had.
    for (const char* flag : {"AR_MODIF", "AR_UPDATED"}) EXPECT_TRUE(field(flag).isNull()) << flag;
    field("AR_COGNOME").setValue(QStringLiteral("NUOVO"));
    save();
    EXPECT_EQ(stored("AR_INSERT", 6006), 1);
}

TEST_F(ArcherRulesTest, ACompanyCodeOnceTypedMustBeInTheRegister) {
    struct Case {
        QVariant code;
        bool accepted;
    };
    // An empty code is refused too, although a new archer can be saved without one. The check runs
    // when the field is set, not when the record is posted.
    const Case cases[] = {
        {QStringLiteral("BOW"), true},
        {QStringLiteral("D'AR"), true},  // an apostrophe is part of the code
        {QStringLiteral("XYZ"), false},
        {QStringLiteral("O'X"), false},
        {QStringLiteral("ARC01XY"), false},  // longer than any code
        {QStringLiteral(""), false},         // emptied
        {QVariant(), false},
    };
    rules.OpenExisting(1001);
    rules.tbArciere.edit();
    // The cases share one editing session, so their order counts. BOW and then D'AR are accepted,
    // each later code is refused and leaves D'AR in place, and that is what the save below must
    // store.
    for (const Case& c : cases) {
        const QVariant before = field("AR_COMPAGNIA").value();
        try {
            field("AR_COMPAGNIA").setValue(c.code);
            EXPECT_TRUE(c.accepted) << c.code.toString().toStdString();
            EXPECT_EQ(field("AR_COMPAGNIA").value(), c.code);
        } catch (const ds::UserError& e) {
            EXPECT_FALSE(c.accepted) << c.code.toString().toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("La compagnia specificata non esiste"));
            EXPECT_EQ(field("AR_COMPAGNIA").value(), before);  // the old value stays
        }
    }
    save();
    EXPECT_EQ(stored("AR_COMPAGNIA", 1001), QStringLiteral("D'AR"));
    // the company's data follow the saved record
    EXPECT_EQ(rules.qCompagnia.field(QStringLiteral("CO_DESCRI")).asString(),
              QStringLiteral("D'ARTAGNAN"));
}

TEST_F(ArcherRulesTest, AProvisionalCardIsBelowEveryOtherAndNeverZero) {
    struct Case {
        QList<qint64> register_;  // the cards in the register
        qint64 expected;
    };
    // The new card is one less than the lowest, but not above -1. From 1234 alone, subtracting
    // would give 1233, yet -1 is expected; with -7 as the lowest the result is -8.
    const Case cases[] = {{{}, -1}, {{1234}, -1}, {{1234, 0}, -1}, {{1234, -7}, -8}};
    for (const Case& c : cases) {
        archertest::exec(data, QStringLiteral("delete from ARCIERI"));
        for (qint64 card : c.register_)
            archertest::addArcher(data, card, QStringLiteral("X"), {}, {}, 1);
        // A card of 0 means that none was given. The round before leaves its new record unposted,
        // so OpenNew also has to replace a record still being inserted.
        rules.OpenNew(0);
        EXPECT_TRUE(field("AR_TESSERA").isNull());
        rules.AssignProvisionalCard();  // no card yet: no question
        EXPECT_EQ(field("AR_TESSERA").value(), c.expected) << c.register_.size();
    }
}

TEST_F(ArcherRulesTest, ReplacingACardAsksAndKeepsTheArchersEntriesOnTheOldOne) {
    const QString question = QStringLiteral(
        "L'arciere possiede già un numero di tessera si vuole sostituirlo con un numero "
        "provvisorio?");
    // An enrolment that carries card 1001, with the GARE row it refers to inserted first. It is
    // read back at the end to show that a new card changes the archer's own row and nothing here.
    archertest::exec(data, QStringLiteral("insert into GARE (GA_ID, GA_USAFRECCE, GA_USA_SPEC_1, "
                                          "GA_USA_SPEC_2) values (1, 0, 0, 0)"));
    archertest::exec(data, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                          "IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ) "
                                          "values (1, 1, 1001, 0, 0, 0, 0)"));
    rules.OpenExisting(1001);
    prompter.expectAsk(question, QStringLiteral("Attenzione"), Button::No);
    rules.AssignProvisionalCard();
    // The question comes before the record is put into editing, so answering No leaves nothing to
    // cancel.
    EXPECT_EQ(rules.tbArciere.state(), ds::State::Browse);
    EXPECT_EQ(field("AR_TESSERA").value(), 1001);

    prompter.expectAsk(question, QStringLiteral("Attenzione"), Button::Yes);
    rules.AssignProvisionalCard();
    // Yes starts the editing by itself. The new card is only in the record until save() writes it.
    EXPECT_EQ(rules.tbArciere.state(), ds::State::Edit);
    // The seed already holds the provisional cards -1 and -2.
    EXPECT_EQ(field("AR_TESSERA").value(), -3);  // below -2
    save();
    EXPECT_FALSE(exists(1001));  // the same row, under its new card
    EXPECT_EQ(stored("AR_COGNOME", -3), QStringLiteral("ROSSI"));
    EXPECT_EQ(archertest::stored(data, QStringLiteral("select IS_TESSERA from ISCRITTI")), 1001);
}

TEST_F(ArcherRulesTest, ACardAnotherArcherHasIsRefusedAndTheRecordStaysInEditing) {
    rules.OpenNew(1002);
    field("AR_COGNOME").setValue(QStringLiteral("DOPPIO"));
    try {
        // The seeded register already has a card 1002. OpenNew accepts the number, and the refusal
        // comes from the engine only when the row is posted.
        rules.tbArciere.post();
        ADD_FAILURE() << "a second archer 1002 was posted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isKeyViolation()) << e.text().toStdString();
    }
    // A failed post must not close the record, or the user would lose what was typed instead of
    // correcting the card.
    EXPECT_EQ(rules.tbArciere.state(), ds::State::Insert);
    EXPECT_EQ(stored("AR_COGNOME", 1002), QStringLiteral("D'ANGELO"));
}

TEST_F(ArcherRulesTest, NumbersTheColumnsCannotHoldAreRefusedInItalian) {
    struct Case {
        const char* field;
        const char* typed;
        const char* message;
    };
    // Values must fit a signed 32-bit integer: -2147483649 is one below the lowest. A number out
    // of range and a text that is no number get different messages, and an out-of-range card has
    // its own wording, unlike AR_NCS.
    const Case cases[] = {
        {"AR_TESSERA", "99999999999", "'99999999999' non è un numero di tessera valido"},
        {"AR_TESSERA", "-2147483649", "'-2147483649' non è un numero di tessera valido"},
        {"AR_TESSERA", "12a", "'12a' non è un valore intero valido"},
        {"AR_NCS", "3000000000", "'3000000000' non è un numero valido"},
    };
    rules.OpenExisting(1001);
    rules.tbArciere.edit();
    for (const Case& c : cases) {
        try {
            field(c.field).setValue(QString::fromLatin1(c.typed));
            ADD_FAILURE() << "accepted " << c.typed;
        } catch (const ds::UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    field("AR_TESSERA").setValue(QStringLiteral("2147483647"));  // the largest card there is
    // Clearing is accepted by the field itself; the missing card is refused only by the post
    // below.
    field("AR_TESSERA").clear();
    try {
        rules.tbArciere.post();
        ADD_FAILURE() << "posted without a card";
    } catch (const ds::UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Il campo 'N° Tessera' deve avere un valore"));
    }
    EXPECT_EQ(rules.tbArciere.state(), ds::State::Edit);
    EXPECT_TRUE(exists(1001));
}

TEST_F(ArcherRulesTest, DeletingAsksAndTheDeletionWaitsForTheWindowsCommit) {
    const QString text = QStringLiteral(
        "Eliminare l'arcere selezionato?\rAttenzione: la modifica non potrà essere annullata!");
    rules.OpenExisting(1004);
    EXPECT_TRUE(rules.MayDelete());
    prompter.expectAsk(text, QStringLiteral("Eliminazione arciere"), Button::No);
    EXPECT_FALSE(rules.DeleteArcher());
    EXPECT_EQ(rules.tbArciere.recordCount(), 1);

    prompter.expectAsk(text, QStringLiteral("Eliminazione arciere"), Button::Yes);
    EXPECT_TRUE(rules.DeleteArcher());
    // The record leaves the dataset at once, while other transactions still see the row until the
    // commit.
    EXPECT_TRUE(rules.tbArciere.isEmpty());
    EXPECT_TRUE(exists(1004));  // not committed yet
    trArciere.commit();         // as when the window is destroyed
    EXPECT_FALSE(exists(1004));
}

TEST_F(ArcherRulesTest, TheCompanySearchFillsTheCodeOnlyWhileEditing) {
    int shown = 0;
    // Builds the callback that stands for the company list: it counts how often it is opened and
    // returns the given code, with an empty string for nothing chosen. The code is captured by
    // copy because the callback outlives this call.
    auto choose = [&](const QString& code) {
        return [&shown, code] {
            ++shown;
            return code;
        };
    };
    rules.OpenExisting(1001);
    prompter.expectShow(QStringLiteral("Prima passare in modalità modifica"),
                        QStringLiteral("Attenzione"));
    rules.PickCompany(choose(QStringLiteral("BOW")));
    EXPECT_EQ(shown, 0);  // the list is not even shown
    EXPECT_EQ(rules.tbArciere.state(), ds::State::Browse);

    rules.tbArciere.edit();
    rules.PickCompany(choose(QString()));  // nothing chosen
    EXPECT_EQ(field("AR_COMPAGNIA").value(), QStringLiteral("ARC01"));
    rules.PickCompany(choose(QStringLiteral("BOW")));
    EXPECT_EQ(field("AR_COMPAGNIA").value(), QStringLiteral("BOW"));
    // The picked code passes the same check as a typed one, so an unknown company throws and BOW
    // stays.
    EXPECT_THROW(rules.PickCompany(choose(QStringLiteral("GONE"))), ds::UserError);
    EXPECT_EQ(field("AR_COMPAGNIA").value(), QStringLiteral("BOW"));
    // The empty choice, BOW and GONE; the attempt made outside editing did not open the list.
    EXPECT_EQ(shown, 3);
}

}  // namespace
