/*
 * Checks the rules the data module attaches to its two reference tables, the competition types and
 * the settings. Events on the datasets ask or warn through a scripted prompter, and a refusal
 * comes out as ds::Abort, while invalid data comes out as ds::UserError. Changes stay pending
 * until EndReferenceEdit commits or undoes them, so tests compare the dataset's own list with what
 * a separate transaction sees. Expected questions are scripted before the action that raises them,
 * and done() confirms that the script was used up.
 */
#include <gtest/gtest.h>

#include "core/Data.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

// These texts are compared as whole strings with what the prompter and the exceptions deliver, so
// a change of wording in the program has to be made here too.
const QString kTypeCaption = QStringLiteral("Impossibile cancellare");
const QString kNoEdit = QString::fromUtf8("Non è possibile modificare questo tipo di gara!");
const QString kNoDelete = QString::fromUtf8("Non è possibile eliminare questo tipo di gara!");
const QString kAskDelete = QStringLiteral("Eliminare il tipo selezionato?");
const QString kDeleteCaption = QStringLiteral("Eliminazione in corso");
const QString kBadType = QStringLiteral("Inseire una descrizione e un numero di piazzole valido");

// The data module on a fresh database, speaking through a scripted prompter.
class ReferenceRules : public ::testing::Test {
  protected:
    // The prompter is set before the module opens, so it is in place for whatever the datasets
    // ask. It is also declared before data, which means that the module is destroyed first and its
    // pointer stays valid throughout.
    ReferenceRules() : data(database.path()) {
        data.setPrompter(&user);
        data.DataModuleCreate();
    }

    // Rows other windows have committed: the types list is then read again.
    void commitRow(const QString& sql) {
        {
            db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
            db::Query(tr, sql).exec();
        }
        data.tbTipiGara.close();
        data.tbTipiGara.open();
    }
    // Reads through a new transaction, so changes posted on the datasets but still pending do not
    // appear.
    QVariant committed(const QString& sql) {
        db::Transaction reader(data.dbTrivola, db::TxMode::ReadCommitted);
        return db::Query(reader, sql).scalar();
    }
    // The names of the types as the dataset lists them.
    QStringList listed() {
        QStringList names;
        const ds::Field& name = data.tbTipiGara.field(QStringLiteral("TG_TIPO"));
        for (int row = 0; row < data.tbTipiGara.recordCount(); ++row)
            names << data.tbTipiGara.valueAt(row, name).toString();
        return names;
    }
    void goTo(const QString& type) {
        // The dataset's edit and remove act on the current record, so tests call this first to
        // choose it. A missing type is reported here, with its name.
        ASSERT_TRUE(data.tbTipiGara.locate(QStringLiteral("TG_TIPO"), type)) << type.toStdString();
    }
    ds::Field& type(const char* name) { return data.tbTipiGara.field(QString::fromLatin1(name)); }

    TestDatabase database;
    ScriptedPrompter user;
    TData data;
};

TEST_F(ReferenceRules, ProtectedTypesRefuseChangeAndDeletionWithTheirWarnings) {
    // a null flag reads as 0 and protects a type just as 0 does
    commitRow(QStringLiteral("insert into TIPIGARA values (50, 'Senza flag', 10, null)"));
    for (const char* protectedType : {"Percorso 3D", "Senza flag"}) {
        SCOPED_TRACE(protectedType);
        goTo(QString::fromUtf8(protectedType));
        // The first warning belongs to edit() and the second to remove(), in the order the calls
        // follow below.
        user.expectShow(kNoEdit, kTypeCaption).expectShow(kNoDelete, kTypeCaption);
        EXPECT_THROW(data.tbTipiGara.edit(), ds::Abort);
        EXPECT_EQ(data.tbTipiGara.state(), ds::State::Browse);
        EXPECT_THROW(data.tbTipiGara.remove(), ds::Abort);
        // After both refusals the dataset must still stand on the same type, not on a neighbour.
        EXPECT_EQ(type("TG_TIPO").asString(), QString::fromUtf8(protectedType));
    }
    EXPECT_TRUE(user.done());
    // Four is the three types a new test database contains plus the one inserted above.
    EXPECT_EQ(committed(QStringLiteral("select count(*) from TIPIGARA")).toInt(), 4);
}

TEST_F(ReferenceRules, ProtectedTypesStayProtectedWhenNoOneCanBeAsked) {
    // Without a prompter the refusal cannot be shown, so the calls must fail with a logic error.
    // Going ahead silently would change or delete a protected type.
    data.setPrompter(nullptr);
    goTo(QStringLiteral("Percorso 3D"));
    EXPECT_THROW(data.tbTipiGara.edit(), std::logic_error);
    EXPECT_THROW(data.tbTipiGara.remove(), std::logic_error);
    EXPECT_EQ(data.tbTipiGara.state(), ds::State::Browse);
    EXPECT_EQ(data.tbTipiGara.recordCount(), 3);
}

TEST_F(ReferenceRules, UserTypesAreChangedFreelyAndDeletedOnlyAfterYes) {
    // The last value, 1, is the flag that marks the type as the user's own; with 0 or null the
    // edit below would be refused.
    commitRow(QStringLiteral("insert into TIPIGARA values (60, 'Notturna', 12, 1)"));
    goTo(QStringLiteral("Notturna"));
    data.tbTipiGara.edit();  // no question for a type of the user's
    type("TG_NUMPIAZZ").setValue(14);
    data.tbTipiGara.post();

    // Answering No surfaces as Abort from remove(), and the type stays in the list.
    user.expectAsk(kAskDelete, kDeleteCaption, ui::Button::No);
    EXPECT_THROW(data.tbTipiGara.remove(), ds::Abort);
    EXPECT_TRUE(listed().contains(QStringLiteral("Notturna")));

    user.expectAsk(kAskDelete, kDeleteCaption, ui::Button::Yes);
    data.tbTipiGara.remove();
    EXPECT_FALSE(listed().contains(QStringLiteral("Notturna")));

    // Annulla: the deletion and the change are undone, and the list shows the type again
    data.EndReferenceEdit(data.tbTipiGara, false);
    EXPECT_TRUE(listed().contains(QStringLiteral("Notturna")));
    // The posted 14 is gone as well as the deletion: both belonged to the same pending work, and
    // the database still holds 12.
    EXPECT_EQ(committed(QStringLiteral("select TG_NUMPIAZZ from TIPIGARA where TG_ID = 60")), 12);
    EXPECT_TRUE(user.done());
}

TEST_F(ReferenceRules, NewTypeCanBeDeletedAndIsListedInItsPlaceOnceCommitted) {
    commitRow(QStringLiteral("insert into TIPIGARA values (60, 'Notturna', 12, 1)"));
    data.tbTipiGara.append();
    // The flag is set to 1 as soon as the record is started, which is what later allows the user
    // to delete it.
    EXPECT_EQ(type("TG_CANDELETE").value(), 1);
    EXPECT_EQ(type("TG_ID").value(), 4);  // drawn from the generator when started
    type("TG_TIPO").setValue(QStringLiteral("Abete"));
    type("TG_NUMPIAZZ").setValue(QStringLiteral("12"));
    // The new record has not been posted yet, so this call has to post it before it commits.
    data.EndReferenceEdit(data.tbTipiGara, true);

    EXPECT_EQ(committed(QStringLiteral("select TG_CANDELETE from TIPIGARA where TG_TIPO = "
                                       "'Abete'")),
              1);
    // protected types first, then the user's by name
    EXPECT_EQ(listed(),
              (QStringList{QStringLiteral("Battuta di caccia"), QStringLiteral("Percorso 3D"),
                           QStringLiteral("Percorso di campagna"), QStringLiteral("Abete"),
                           QStringLiteral("Notturna")}));

    // the type just added is the user's own: asked about, then deleted, and OK commits that
    goTo(QStringLiteral("Abete"));
    user.expectAsk(kAskDelete, kDeleteCaption, ui::Button::Yes);
    data.tbTipiGara.remove();
    data.EndReferenceEdit(data.tbTipiGara, true);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(
        committed(QStringLiteral("select count(*) from TIPIGARA where TG_TIPO = 'Abete'")).toInt(),
        0);
    EXPECT_FALSE(listed().contains(QStringLiteral("Abete")));
}

TEST_F(ReferenceRules, TypeNeedsANameAndAPositiveNumberOfButts) {
    struct Case {
        QVariant name;
        QVariant butts;
        bool saved;
    };
    // A name made of spaces counts as missing, and so does a null, zero or negative number of
    // butts. One butt is the smallest number accepted, and a leading space does not spoil a name.
    const Case cases[] = {
        {QVariant(), 10, false},
        {QStringLiteral("   "), 10, false},
        {QStringLiteral("Gara"), QVariant(), false},
        {QStringLiteral("Gara"), 0, false},
        {QStringLiteral("Gara"), -2, false},
        {QStringLiteral(" Gara"), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toString().toStdString() + " / " + c.butts.toString().toStdString());
        data.tbTipiGara.append();
        type("TG_TIPO").setValue(c.name);
        type("TG_NUMPIAZZ").setValue(c.butts);
        if (c.saved) {
            // The valid type is posted but not committed, so it does not appear in the count at
            // the end of the test.
            EXPECT_NO_THROW(data.tbTipiGara.post());
            continue;
        }
        try {
            data.EndReferenceEdit(data.tbTipiGara, true);  // what OK does
            ADD_FAILURE() << "saved";
        } catch (const ds::UserError& e) {
            EXPECT_EQ(e.message(), kBadType);
        }
        // The failed save leaves the new record open, so the test has to cancel it before the next
        // case can append another.
        EXPECT_EQ(data.tbTipiGara.state(), ds::State::Insert);  // the user may correct it
        data.tbTipiGara.cancel();
    }
    // Still the three original types: the refused ones were cancelled and the accepted one is
    // pending.
    EXPECT_EQ(committed(QStringLiteral("select count(*) from TIPIGARA")).toInt(), 3);
}

TEST_F(ReferenceRules, CompanyCodeFillsTheNameOrOnlyWarns) {
    {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QString::fromUtf8("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values "
                                        "('06TR01', 'Arcieri del Trivio àè')"))
            .exec();
    }
    ds::Dataset& settings = data.tbImpostazioni;
    ds::Field& code = settings.field(QStringLiteral("IM_CODCOMP"));
    ds::Field& name = settings.field(QStringLiteral("IM_COMPAGNIA"));
    settings.edit();
    // A name typed by hand shows the difference between the two outcomes: an unknown code must
    // leave it alone and a known one must replace it.
    name.setValue(QStringLiteral("Nome scritto a mano"));

    // Scripted before the code is set, because the lookup and its warning happen inside setValue
    // itself.
    user.expectShow(
        QStringLiteral("La compagnia specificata non esiste nell'archivio: Verificare il codice"),
        QStringLiteral("Attenzione"));
    code.setValue(QStringLiteral("99ZZZZ"));
    EXPECT_EQ(code.value(), QStringLiteral("99ZZZZ"));  // kept: a warning, not a refusal
    EXPECT_EQ(name.value(), QStringLiteral("Nome scritto a mano"));

    code.setValue(QStringLiteral("06TR01"));
    // Setting a known code writes the company's description into the name field at once, without a
    // post.
    EXPECT_EQ(name.value(), QString::fromUtf8("Arcieri del Trivio àè"));
    EXPECT_TRUE(user.done());
}

}  // namespace
