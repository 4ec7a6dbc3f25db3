/*
 * Checks the path of a typed text from a field of the archer's record, through posting and
 * committing, to the stored column. The fixture opens a new archer with card 5005; tests set
 * fields, call save() and read the row back with a query. The last test goes around the fields and
 * gives its text straight to a statement's parameter, where the same characters must be caught on
 * writing.
 */
#include <gtest/gtest.h>

#include "ArcherTestData.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"
#include "registers/ArcherRules.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

// What a user types into a window reaches the database as typed or not at all: text the
// database cannot hold is refused by naming its characters (the field keeps its value), codes
// lose the blanks around them, which the database would not tell apart anyway.

namespace {

using registers::ArcherRules;

class TypedTextTest : public ::testing::Test {
  protected:
    // The rules can open a record only on a module that is created and seeded, hence the order.
    // The surname is a starting value, so a test about other fields can save without setting one.
    TypedTextTest() : data(database.path()) {
        data.DataModuleCreate();
        archertest::seedRegister(data);
        rules.OpenNew(5005);
        field("AR_COGNOME").setValue(QStringLiteral("VERDI"));
    }
    ds::Field& field(const char* name) { return rules.tbArciere.field(QString::fromLatin1(name)); }
    // The argument may be any SQL expression, not just a column name.
    QVariant stored(const char* column) {
        return archertest::stored(
            data, QStringLiteral("select %1 from ARCIERI where AR_TESSERA = 5005").arg(column));
    }
    // Posting writes the row inside trArciere; commitRetaining makes it permanent and keeps the
    // transaction open for the dataset.
    void save() {
        rules.tbArciere.post();
        trArciere.commitRetaining();
    }

    // Members are built in this order, and each uses ones above it: rules needs data, trArciere
    // and prompter.
    TestDatabase database;
    TData data;
    db::Transaction trArciere{data.dbTrivola, db::TxMode::Default};
    ScriptedPrompter prompter;
    ArcherRules rules{data, trArciere, prompter};
};

TEST_F(TypedTextTest, TextOutsideTheCodePageIsRefusedByNameAndTheFieldKeepsItsValue) {
    // Only the characters that do not fit are named: of "Łódź" the Ł and the ź, not the ó. The
    // emoji takes two UTF-16 units but is named as one character, U+1F3F9.
    struct Case {
        const char* name;
        QString typed;
        QString named;  // in the refusal; empty: accepted
    } cases[] = {
        {"a Polish city", QString::fromUtf8("Łódź"), QString::fromUtf8("Ł (U+0141), ź (U+017A)")},
        {"a Polish name in capitals", QString::fromUtf8("ŁUKASZ"), QString::fromUtf8("Ł (U+0141)")},
        {"an emoji", QString::fromUtf8("VERDI 🏹"), QString::fromUtf8("🏹 (U+1F3F9)")},
        {"a lone accent", QStringLiteral("\u0301VERDI"), QStringLiteral("(U+0301)")},
        {"a text the code page holds", QString::fromUtf8("Niccolò d'Aragona €"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused texts leave VERDI in place from case to case; the accepted one comes last, and
        // is what save() stores.
        const QVariant before = field("AR_COGNOME").value();
        try {
            field("AR_COGNOME").setValue(c.typed);
            EXPECT_TRUE(c.named.isEmpty()) << "accepted";
            EXPECT_EQ(field("AR_COGNOME").value(), c.typed);
        } catch (const ds::UserError& e) {
            EXPECT_FALSE(c.named.isEmpty()) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.named)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.typed)) << e.message().toStdString();
            EXPECT_EQ(field("AR_COGNOME").value(), before);
        }
    }
    save();
    EXPECT_EQ(stored("AR_COGNOME"), QString::fromUtf8("Niccolò d'Aragona €"));
}

// An accent typed apart from its letter (a paste from a web page) is the accented letter.
TEST_F(TypedTextTest, ALetterAndItsAccentTypedApartAreStoredAsOneLetter) {
    field("AR_COGNOME").setValue(QStringLiteral("SILVE\u0300STRI"));
    field("AR_NOME").setValue(QStringLiteral("Nicolo\u0301"));
    // Already one letter before saving: the joining happens when the field is set.
    EXPECT_EQ(field("AR_COGNOME").value(), QString::fromUtf8("SILVÈSTRI"));
    save();
    EXPECT_EQ(stored("AR_COGNOME"), QString::fromUtf8("SILVÈSTRI"));
    EXPECT_EQ(stored("AR_NOME"), QString::fromUtf8("Nicoló"));
}

TEST_F(TypedTextTest, CodesLoseTheBlanksAroundThem) {
    field("AR_COMPAGNIA").setValue(QStringLiteral("ARC01 "));
    field("AR_LASTCLA").setValue(QStringLiteral(" SEM"));
    field("AR_LASTCAT").setValue(QStringLiteral("RI "));
    save();
    // The brackets and bars would make any blank left at either end of a code visible.
    EXPECT_EQ(stored("'[' || AR_COMPAGNIA || '|' || AR_LASTCLA || '|' || AR_LASTCAT || ']'"),
              QStringLiteral("[ARC01|SEM|RI]"));
}

TEST_F(TypedTextTest, AStatementThatWouldStoreAQuestionMarkIsRefusedButASearchIsNot) {
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query write(tr, QStringLiteral("update ARCIERI set AR_NOME = :N where AR_TESSERA = 1"));
    write.setParam(QStringLiteral("N"), QString::fromUtf8("ŁUKASZ"));
    try {
        write.exec();
        ADD_FAILURE() << "stored";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.userText().contains(QString::fromUtf8("Ł (U+0141)"))) << e.what();
    }
    // The same text is harmless in a condition: it simply matches no archer, so the count is 0 and
    // not an error.
    db::Query search(tr, QStringLiteral("select count(*) from ARCIERI where AR_NOME = :N"));
    search.setParam(QStringLiteral("N"), QString::fromUtf8("ŁUKASZ"));
    EXPECT_EQ(search.scalar().toLongLong(), 0);
}

}  // namespace
