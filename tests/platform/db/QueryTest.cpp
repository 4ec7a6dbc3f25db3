/*
 * Runs statements through db::Query against a real database and checks what is stored, read back,
 * counted and reported. The fixture holds one transaction, tr, that the queries of a test share,
 * so a later query sees what an earlier one wrote without a commit. A query gets its parameters by
 * name, then runs through exec(), open() or scalar(). Some tests commit or roll back tr and then
 * go on using the same object.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDatabase.h"

namespace {

class QueryTest : public ::testing::Test {
  protected:
    TestDatabase database;
    // Declared after database because it is built from its connection; it is also destroyed first.
    db::Transaction tr{database.connection(), db::TxMode::ReadCommitted};
};

TEST_F(QueryTest, WritesAndReadsEveryKindOfValue) {
    db::Query ins(
        tr,
        QStringLiteral(
            "insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_NOTE, GA_POSTI, GA_USAFRECCE, "
            "GA_USA_SPEC_1, GA_USA_SPEC_2) values (:ID, :DESCRI, :DATA, :NOTE, :POSTI, 0, 0, 1)"));
    ins.setParam(QStringLiteral("ID"), 7);
    ins.setParam(QStringLiteral("DESCRI"), QStringLiteral("Gara"));
    ins.setParam(QStringLiteral("DATA"), QDate(2026, 5, 17));
    ins.setParam(QStringLiteral("NOTE"), QString(70000, u'x'));   // more than one blob segment
    ins.setParam(QStringLiteral("POSTI"), QStringLiteral("50"));  // the engine converts text
    // exec() returns the number of rows the statement touched.
    EXPECT_EQ(ins.exec(), 1);

    db::Query q(tr, QStringLiteral("select * from GARE where GA_ID=:ID"));
    // The statement says :ID; parameter names match whatever their case.
    q.setParam(QStringLiteral("id"), 7);
    q.open();
    // open() already stands on the first row, so no next() is needed before reading.
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value(QStringLiteral("GA_ID")), QVariant(qint64(7)));
    EXPECT_EQ(q.value(QStringLiteral("GA_DATA")).toDate(), QDate(2026, 5, 17));
    EXPECT_EQ(q.value(QStringLiteral("GA_NOTE")).toString().size(), 70000);
    EXPECT_EQ(q.value(QStringLiteral("GA_POSTI")).toLongLong(), 50);
    // The insert did not name GA_LUOGO, so it holds null.
    EXPECT_TRUE(q.isNull(QStringLiteral("GA_LUOGO")));
    EXPECT_EQ(q.value(QStringLiteral("GA_USA_SPEC_2")).toLongLong(), 1);
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.eof());
}

TEST_F(QueryTest, ItalianAccentsSurviveVarcharAndTextBlob) {
    // All these characters exist in Windows-1252, including €, which Latin-1 lacks.
    const QString text = QString::fromUtf8("NICOLÒ è à ù ò ì é €");
    db::Query ins(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_NOTE, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2)"
                                     " values (1, :T, :T, 0, 0, 0)"));
    // :T occurs twice in the statement and is set once; the value goes to both places.
    ins.setParam(QStringLiteral("T"), text);
    ins.exec();
    tr.commit();

    db::Query q(tr, QStringLiteral("select GA_DESCRI, GA_NOTE, char_length(GA_DESCRI) from GARE"));
    q.open();
    EXPECT_EQ(q.value(0).toString(), text);
    EXPECT_EQ(q.value(1).toString(), text);
    // The text has 20 characters. Stored as UTF-8 it would take 29 bytes, two for each accented
    // letter and three for €, and the count would differ.
    EXPECT_EQ(q.value(2).toLongLong(), text.size());  // one byte a character: Windows-1252
}

TEST_F(QueryTest, QuotesInValuesNeitherFailNorChangeTheStatement) {
    db::Query ins(tr,
                  QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values (:S, :D)"));
    // Six characters with the quote, which just fits CO_SIGLA.
    ins.setParam(QStringLiteral("S"), QStringLiteral("07AR'X"));
    ins.setParam(QStringLiteral("D"), QStringLiteral("x' or '1'='1"));
    ins.exec();
    db::Query q(tr, QStringLiteral("select count(*) from COMPAGNIE where CO_SIGLA=:S"));
    q.setParam(QStringLiteral("S"), QStringLiteral("07AR'X"));
    EXPECT_EQ(q.scalar().toLongLong(), 1);
    // Pasted into the statement, this value would close the quotes and add a condition. As a
    // parameter it is only a code that no company has. The same query runs again with the new
    // value.
    q.setParam(QStringLiteral("S"), QStringLiteral("' OR '"));
    EXPECT_EQ(q.scalar().toLongLong(), 0);
}

TEST_F(QueryTest, PlaceholderLineIsReplacedBeforeRunning) {
    db::Query q(tr);
    // The second line is an SQL comment, so the statement is valid as it stands and counts all
    // eight classes.
    q.setSql(QStringList{QStringLiteral("select count(*) from CLASSI"), QStringLiteral("/*W*/")});
    EXPECT_EQ(q.scalar().toLongLong(), 8);
    // Lines count from 0. The new line brings in :P, which the first statement did not have, so
    // the parameter can be set only after this call.
    q.setLine(1, QStringLiteral("where CL_COD starting with :P"));
    q.setParam(QStringLiteral("P"), QStringLiteral("C"));
    EXPECT_EQ(q.scalar().toLongLong(), 4);
    EXPECT_EQ(q.parameterNames(), QStringList{QStringLiteral("P")});
}

TEST_F(QueryTest, FixedPointAndRowsAffected) {
    // The fee below belongs to competition 1, so that row goes in first.
    db::Query g(tr, QStringLiteral("insert into GARE (GA_ID, GA_USAFRECCE, GA_USA_SPEC_1, "
                                   "GA_USA_SPEC_2) values (1,0,0,0)"));
    g.exec();
    db::Query ins(
        tr,
        QStringLiteral(
            "insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) values (:ID, 1, :C, :Q)"));
    ins.setParam(QStringLiteral("ID"), 1);
    ins.setParam(QStringLiteral("C"), QStringLiteral("CAM"));
    // QG_QUOTA is NUMERIC(18,2): the engine keeps 12.5 as the whole number 1250 with two decimals,
    // and reading must apply the scale again.
    ins.setParam(QStringLiteral("Q"), 12.5);
    ins.exec();
    db::Query q(tr, QStringLiteral("select QG_QUOTA from QUOTEGARA"));
    EXPECT_DOUBLE_EQ(q.scalar().toDouble(), 12.5);
    db::Query upd(tr,
                  QStringLiteral("update CLASSI set CL_CLASSE = CL_CLASSE where CL_COD like 'S%'"));
    // Rows count as affected even when the value stays the same; four of the eight codes begin
    // with S.
    EXPECT_EQ(upd.exec(), 4);
}

TEST_F(QueryTest, EngineErrorsCarryTheEngineTextAndKind) {
    db::Query dup(tr, QStringLiteral("insert into CLASSI (CL_COD) values ('CUM')"));
    try {
        dup.exec();
        FAIL() << "a duplicate key was accepted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isKeyViolation());
        EXPECT_FALSE(e.isLockConflict());
        EXPECT_TRUE(e.text().contains(QStringLiteral("PK_CLASSI"))) << e.what();
    }
    db::Query bad(tr, QStringLiteral("select * from ARCIERI where AR_TESSERA=:T"));
    // AR_TESSERA is an integer column. Setting the text is accepted, and the engine refuses the
    // conversion only when the query is opened.
    bad.setParam(QStringLiteral("T"), QStringLiteral("R"));
    try {
        bad.open();
        FAIL() << "a card 'R' was accepted";
    } catch (const db::Error& e) {
        EXPECT_FALSE(e.isKeyViolation());
        EXPECT_TRUE(e.text().contains(QStringLiteral("conversion"))) << e.what();
    }
    db::Query syntax(tr, QStringLiteral("select from"));
    EXPECT_THROW(syntax.open(), db::Error);
}

TEST_F(QueryTest, AbandonedGeneratorValueIsConsumed) {
    const qint64 first = db::nextValue(tr, QStringLiteral("GEN_GARE_ID"));
    tr.rollback();  // the record it was drawn for is abandoned
    // Generators stand outside transactions, so a rollback does not give a number back: if first
    // was 1, this is 2.
    EXPECT_EQ(db::nextValue(tr, QStringLiteral("GEN_GARE_ID")), first + 1);
    // A generator name is part of the statement and cannot be passed as a parameter, so a name
    // with more SQL behind it has to end in an error.
    EXPECT_THROW(db::nextValue(tr, QStringLiteral("GEN_GARE_ID FROM RDB$DATABASE; --")), db::Error);
}

}  // namespace
