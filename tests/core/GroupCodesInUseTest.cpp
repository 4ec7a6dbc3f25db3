/*
 * Runs one parameterised test over a table of cases, each trying to delete or recode the class or
 * category 'ZZ' through the data module's own dataset. The body seeds the register row and
 * whatever uses it by plain SQL, reopens the dataset, and then performs the change. Allowed cases
 * must make 'ZZ' disappear from the table; refused ones must throw ds::UserError with the exact
 * Italian text and leave the row stored. Both outcomes end with EndReferenceEdit before the count
 * is read back with SQL.
 */
#include <gtest/gtest.h>

#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// A class or category that entries or archers use cannot be deleted or given another code: its
// archers would drop out of the rankings. One not in use goes as before.
namespace {

// The flags are independent, so one body covers both registers, both operations and either kind of
// use; the expected text alone decides which outcome is checked.
struct Case {
    const char* name;
    bool klass;           // the class register (else the categories)
    bool entered;         // an entry uses the code (written with a trailing blank)
    bool lastOfArcher;    // an archer's last class or category is the code
    bool renaming;        // a new code instead of a deletion
    const char* refusal;  // empty: allowed
};

class GroupCodesInUse : public ::testing::TestWithParam<Case> {
  protected:
    // The prompter is set before DataModuleCreate, so it is already in place while the module
    // starts up. Members are built in declaration order and destroyed in reverse: data takes its
    // path from database and must go before it.
    GroupCodesInUse() : data(database.path()) {
        data.setPrompter(&user);
        data.DataModuleCreate();
    }
    TestDatabase database;
    ScriptedPrompter user;
    TData data;
};

TEST_P(GroupCodesInUse, AreRefusedWithHowManyUseThem) {
    const Case& c = GetParam();
    execSql(data.dbTrivola,
            QStringLiteral("insert into CLASSI (CL_COD, CL_CLASSE) values ('ZZ', 'Prova')"));
    execSql(data.dbTrivola,
            QStringLiteral("insert into CATEGORIE (CA_COD, CA_CLASS) values ('ZZ', 'Prova')"));
    execSql(data.dbTrivola, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, "
                                           "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values "
                                           "(1, 'Gara', 10, 0, 0, 0)"));
    const QString column = c.klass ? QStringLiteral("IS_CLASSE") : QStringLiteral("IS_CATEG");
    // Runs for cards 1 and 2 when entered is set, otherwise not at all. The single bound value
    // fills both uses of :I, so entry and card numbers match. The code is stored as 'ZZ ' while
    // the register holds 'ZZ', so the count of 2 in the refusal also proves that the trailing
    // blank does not hide a use.
    for (int card = 1; card <= (c.entered ? 2 : 0); ++card)
        execSql(data.dbTrivola,
                QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, %1, IS_PAGATO, "
                               "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ) values (:I, 1, :I, 'ZZ ', "
                               "0, 1, 0, 0)")
                    .arg(column),
                {card});
    // Card 9 belongs to neither entry, so this archer is counted only through the last class or
    // category.
    if (c.lastOfArcher)
        execSql(data.dbTrivola,
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                               "AR_INSERT, %1) values (9, 'A', 'B', 0, 1, 'ZZ')")
                    .arg(c.klass ? QStringLiteral("AR_LASTCLA") : QStringLiteral("AR_LASTCAT")));
    ds::Dataset& table = c.klass ? data.tbClassi : data.tbCateg;
    const QString code = c.klass ? QStringLiteral("CL_COD") : QStringLiteral("CA_COD");
    // The rows were inserted by SQL, outside the dataset, so it is reopened to read them before
    // locate looks for 'ZZ'.
    table.close();
    table.open();
    ASSERT_TRUE(table.locate(code, QStringLiteral("ZZ")));
    // Kept as a lambda so that the allowed and the refused branch perform exactly the same
    // operation.
    auto act = [&] {
        if (c.renaming) {
            table.edit();
            table.field(code).setValue(QStringLiteral("YY"));
            table.post();
        } else {
            table.remove();
        }
    };
    const QString table_ = c.klass ? QStringLiteral("CLASSI") : QStringLiteral("CATEGORIE");
    const QString stillThere =
        QStringLiteral("select count(*) from %1 where %2 = 'ZZ'").arg(table_, code);
    if (QString::fromUtf8(c.refusal).isEmpty()) {
        act();
        data.EndReferenceEdit(table, true);
        // Zero is right for both operations: a deleted row is gone, and a renamed one is now
        // stored as 'YY'.
        EXPECT_EQ(storedValue(data.dbTrivola, stillThere).toLongLong(), 0);
        return;
    }
    try {
        act();
        // ADD_FAILURE does not return, so the clean-up and the final count below still run when
        // nothing is thrown.
        ADD_FAILURE() << "not refused";
    } catch (const ds::UserError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(c.refusal));
    }
    // A refused rename can leave the record in edit mode, while a refused deletion never called
    // edit; only the former needs cancelling before the edit is ended.
    if (table.isEditing()) table.cancel();
    data.EndReferenceEdit(table, true);
    EXPECT_EQ(storedValue(data.dbTrivola, stillThere).toLongLong(), 1);
}

// The expected texts also fix the wording by number and gender: two entries give "2 iscrizioni",
// one archer gives "1 arciere", and a part with no uses is left out. The last argument names each
// test after its case, so names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupCodesInUse,
    ::testing::Values(
        Case{"UnusedClassIsDeleted", true, false, false, false, ""},
        Case{"UnusedCategoryGetsANewCode", false, false, false, true, ""},
        Case{"ClassOfEntriesAndAnArcher", true, true, true, false,
             "La classe \"ZZ\" è usata da 2 iscrizioni e da 1 arciere come ultima classe: non "
             "può essere eliminata, o i suoi arcieri resterebbero fuori dalle classifiche. "
             "Cambiare prima la classe di quelle iscrizioni e di quegli arcieri."},
        Case{"CategoryOfEntries", false, true, false, false,
             "La categoria \"ZZ\" è usata da 2 iscrizioni: non può essere eliminata, o i suoi "
             "arcieri resterebbero fuori dalle classifiche. Cambiare prima la categoria di quelle "
             "iscrizioni e di quegli arcieri."},
        Case{"CategoryLastOfAnArcher", false, false, true, false,
             "La categoria \"ZZ\" è usata da 1 arciere come ultima categoria: non può essere "
             "eliminata, o i suoi arcieri resterebbero fuori dalle classifiche. Cambiare prima la "
             "categoria di quelle iscrizioni e di quegli arcieri."},
        Case{"ClassOfEntriesRenamed", true, true, false, true,
             "La classe \"ZZ\" è usata da 2 iscrizioni: non può essere cambiata di codice, o i "
             "suoi arcieri resterebbero fuori dalle classifiche. Cambiare prima la classe di "
             "quelle iscrizioni e di quegli arcieri."}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
