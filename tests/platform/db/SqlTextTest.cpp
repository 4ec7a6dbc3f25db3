/*
 * Checks the SQL and character-set helpers on plain strings, with no database: named parameters
 * rewritten as "?" markers, scripts cut into statements, identifiers screened, and text turned
 * into Windows-1252 bytes and back. The parameter cases form a table run through one parameterised
 * body, which compares both the rewritten text and the list of names. The remaining tests call
 * their helper directly with literals. No state is shared, so the tests may run in any order.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/db/Sql.h"
#include "platform/db/Win1252.h"

namespace {

struct ParamCase {
    const char* name;
    const char* sql;
    const char* text;
    // One entry for each "?" in the text, in the same order and in upper case. A name used twice
    // is listed twice, because values are bound by position.
    QStringList names;
};

// The case's name in test listings, instead of its bytes.
void PrintTo(const ParamCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseParameters : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParseParameters, TurnsNamesIntoPositions) {
    const ParamCase& c = GetParam();
    const db::ParsedSql p = db::parseParameters(QString::fromUtf8(c.sql));
    EXPECT_EQ(p.text.toStdString(), c.text);
    EXPECT_EQ(p.names, c.names);
}

// A colon inside single quotes, double quotes or either kind of comment starts no parameter, so
// '10:30' gives an empty list of names. Outside them, ":b_2" becomes "?" and is recorded as B_2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseParameters,
    ::testing::Values(
        ParamCase{"Plain",
                  "select * from T where A=:A and B = :b_2",
                  "select * from T where A=? and B = ?",
                  {"A", "B_2"}},
        ParamCase{"OldPrefix",
                  "update T set X=:X where X=:OLD_X",
                  "update T set X=? where X=?",
                  {"X", "OLD_X"}},
        ParamCase{"QuotedTextAndIdentifier",
                  "select ':NOT', \":NOR\" from T where A=:A",
                  "select ':NOT', \":NOR\" from T where A=?",
                  {"A"}},
        ParamCase{
            "DoubledQuote", "select 'D''ANGELO :X' from T", "select 'D''ANGELO :X' from T", {}},
        ParamCase{"Comments",
                  "select 1 -- :C\nfrom T /* :D */ where A=:A",
                  "select 1 -- :C\nfrom T /* :D */ where A=?",
                  {"A"}},
        ParamCase{"RepeatedName",
                  "select A from T where A=:A or B=:A",
                  "select A from T where A=? or B=?",
                  {"A", "A"}},
        ParamCase{"TimeLiteral", "select '10:30' from T", "select '10:30' from T", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitScript, SeparatesStatementsOutsideLiteralsAndComments) {
    // The semicolons in the heading, in 'a;b' and in the block comment cut nothing. The lone ";"
    // at the end adds no empty statement, so three remain.
    const QStringList s = db::splitScript(
        QStringLiteral("-- heading; with a semicolon\ncreate table T (A varchar(3));\n"
                       "insert into T values ('a;b');\n/* ; */ insert into T values ('c');\n;"));
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0], QStringLiteral("create table T (A varchar(3))"));
    EXPECT_EQ(s[1], QStringLiteral("insert into T values ('a;b')"));
    EXPECT_EQ(s[2], QStringLiteral("insert into T values ('c')"));
}

// A trigger's body holds ";": between "SET TERM ^ ;" and "SET TERM ; ^" statements end in "^".
TEST(SplitScript, SetTermChangesTheTerminatorForTriggerBodies) {
    const QStringList s = db::splitScript(QStringLiteral(
        "create table T (A integer);\nSET TERM ^ ;\ncreate trigger TR for T before insert as\n"
        "begin\n  new.A = 1; -- one; two\nend^\nset term ; ^\ninsert into T values (2);"));
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0], QStringLiteral("create table T (A integer)"));
    // The SET TERM lines are directives and are not returned as statements. The trigger is checked
    // by its start, one inner statement and its end, which leaves open whether the comment in its
    // body is kept.
    EXPECT_TRUE(s[1].startsWith(QStringLiteral("create trigger TR")));
    EXPECT_TRUE(s[1].contains(QStringLiteral("new.A = 1;")));
    EXPECT_TRUE(s[1].endsWith(QStringLiteral("end")));
    EXPECT_EQ(s[2], QStringLiteral("insert into T values (2)"));
}

TEST(PlainIdentifier, AcceptsOnlyNames) {
    EXPECT_TRUE(db::isPlainIdentifier(QStringLiteral("GEN_GARE_ID")));
    // In turn: nothing at all, a leading digit, a separator, a quote, a space, and a letter
    // outside ASCII.
    for (const char* bad : {"", "1GEN", "GEN; DROP", "GEN'X", "GEN X", "GENÈ"})
        EXPECT_FALSE(db::isPlainIdentifier(QString::fromUtf8(bad))) << bad;
}

TEST(Win1252, RoundTripsItalianTextAndMarksTheRest) {
    const QString text = QString::fromUtf8("è à ù ò ì é È À € “x” – NICOLÒ");
    const QByteArray bytes = db::toWin1252(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xE8);  // è
    // The euro sign tells this code page from Latin-1, which has no euro sign.
    EXPECT_EQ(static_cast<unsigned char>(bytes[text.indexOf(u'€')]), 0x80);
    EXPECT_EQ(db::fromWin1252(bytes), text);
    // outside the code page: one '?' per character, a surrogate pair included
    EXPECT_EQ(db::toWin1252(QString::fromUtf8("a\u4e2db\U0001F600c")), QByteArray("a?b?c"));
}

}  // namespace
