#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/report/Expression.h"
#include "platform/report/ReportData.h"
#include "platform/report/TemplateEditor.h"
#include "reports/Reports.h"
#include "scoring/ScoringFixture.h"

// Expressions pasted or typed without end: the parser refuses what is too long or too deeply
// nested with its own Italian error, and whatever it accepts evaluates without exhausting the
// stack (the tests run in the sanitized build, where a runaway recursion is a crash).

namespace {

using report::Expression;
using report::ExpressionError;
using report::TextTemplate;

// Taken from the parser, so the boundary cases follow a change of the limit. The value must stay
// even: an even run of minus signs before 1 gives back 1, and an even run of "not" before false
// gives back false, as the cases at the limit expect.
constexpr int Depth = Expression::MaxDepth;
// This must be even too, since "10" and (Length - 2) / 2 pairs of "+1" have to fill it exactly.
// The chain of 1998 subtractions needs at least 4000 characters, and the nested IIF case needs 15
// * Depth + 16, or it would be refused for its length instead of its depth.
constexpr int Length = Expression::MaxLength;

const QString TooDeep = QStringLiteral("Espressione non valida: troppi livelli annidati");
const QString TooLong = QStringLiteral("Espressione non valida: troppo lunga");

// No names: the expressions below are made of literals and functions only.
class NoNames : public report::Scope {
  public:
    // With every name unknown, one that slipped into a case would be reported by check instead of
    // being read as null.
    bool hasDataset(const QString&) const override { return false; }
    bool hasField(const QString&, const QString&) const override { return false; }
    bool hasVariable(const QString&) const override { return false; }
    QVariant field(const QString&, const QString&) const override { return {}; }
    QString fieldText(const QString&, const QString&) const override { return {}; }
    QVariant variable(const QString&) const override { return {}; }
    // The callback is not called, so an aggregate would run over no rows here.
    void forEachAggregateRow(const std::function<void()>&) const override {}
};

QString repeated(const QString& piece, int times) {
    return piece.repeated(times);
}
// n opening parentheses around 1.
QString parentheses(int n) {
    // The text has 2n + 1 characters and its k-th parenthesis opens at position k. So 1000 levels
    // take 2001 characters and fail on depth, while 20000 take 40001 and fail on length, although
    // they are too deep as well.
    return repeated(QStringLiteral("("), n) + u'1' + repeated(QStringLiteral(")"), n);
}
// first, then (joint + term) n times.
QString chain(const QString& first, const QString& joint, const QString& term, int n) {
    // Here n counts the added terms, not the terms in all: 1 followed by 49999 times "+1" is a sum
    // of 50000 terms. Grouping shows in the value: 2000 less 1998 ones is 2 from left to right,
    // but would be 2000 from the right, where the ones cancel in pairs.
    return first + repeated(joint + term, n);
}
// n calls of a one-argument function around an argument.
QString calls(const QString& function, const QString& argument, int n) {
    // Each opening takes the length of the function's name plus one, so with Trim the first call
    // past the limit starts at 5 * Depth + 1. A call is itself a level: Length around Depth
    // parentheses fails at the last of them, position 7 + Depth.
    return repeated(function + u'(', n) + argument + repeated(QStringLiteral(")"), n);
}

// An empty error marks an accepted case and is what selects the branch in the test, so a refused
// case must carry a message.
struct Case {
    // Ends up in the name of the test, so it must be unique within its suite and made of letters,
    // digits and underscores.
    const char* name;
    QString expression;
    QVariant value;    // when accepted
    QString error;     // when refused: the start of the message
    int position = 0;  // when refused: where
};

Case accepted(const char* name, const QString& expression, const QVariant& value) {
    return Case{name, expression, value, {}, 0};
}
Case refused(const char* name, const QString& expression, const QString& error, int position) {
    return Case{name, expression, {}, error, position};
}

// GoogleTest prints the parameter of a failed case through this operator; the name replaces an
// expression that may have thousands of characters.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

class Limits : public ::testing::TestWithParam<Case> {};

TEST_P(Limits, AreKeptWithAnItalianErrorAndNoCrash) {
    const Case& c = GetParam();
    if (c.error.isEmpty()) {
        const Expression e = Expression::parse(c.expression);
        // Check and evaluate each go through the parsed expression, so both have to bear the
        // deepest and the longest one that parsing accepts.
        e.check(NoNames());
        const QVariant v = e.evaluate(NoNames());
        // The value in the failure text is cut to 80 characters, since a joined text can have 900.
        EXPECT_EQ(v, c.value) << v.toString().left(80).toStdString();
        return;
    }
    try {
        // Parsing alone must throw: a limit noticed first by check or evaluate would come too late
        // for this test.
        Expression::parse(c.expression);
        ADD_FAILURE() << "accepted";
    } catch (const ExpressionError& e) {
        EXPECT_TRUE(e.message().startsWith(c.error)) << e.message().toStdString();
        EXPECT_EQ(e.position(), c.position);
    }
}

// The deepest level reached is Depth everywhere below: one more is refused where it opens.
INSTANTIATE_TEST_SUITE_P(
    Nesting, Limits,
    ::testing::Values(
        accepted("parentheses_at_the_limit", parentheses(Depth), qlonglong(1)),
        refused("parentheses_one_too_many", parentheses(Depth + 1), TooDeep, Depth + 1),
        refused("twenty_thousand_parentheses_cut_by_the_length", parentheses(20000), TooLong,
                Length + 1),
        refused("a_thousand_parentheses_within_the_length", parentheses(1000), TooDeep, Depth + 1),
        accepted("minus_signs_at_the_limit", repeated(QStringLiteral("-"), Depth) + u'1',
                 qlonglong(1)),
        refused("minus_signs_one_too_many", repeated(QStringLiteral("-"), Depth + 1) + u'1',
                TooDeep, Depth + 1),
        refused("minus_signs_on_a_parenthesis_one_too_many",
                repeated(QStringLiteral("-("), Depth / 2 + 1) + u'1' +
                    repeated(QStringLiteral(")"), Depth / 2 + 1),
                TooDeep, Depth + 1),
        accepted("not_at_the_limit",
                 repeated(QStringLiteral("not "), Depth) + QStringLiteral("false"), false),
        refused("not_one_too_many",
                repeated(QStringLiteral("not "), Depth + 1) + QStringLiteral("false"), TooDeep,
                4 * Depth + 1),
        accepted("functions_at_the_limit",
                 calls(QStringLiteral("Trim"), QStringLiteral("' a '"), Depth),
                 QStringLiteral("a")),
        refused("functions_one_too_many",
                calls(QStringLiteral("Trim"), QStringLiteral("' a '"), Depth + 1), TooDeep,
                5 * Depth + 1),
        refused("conditions_nested_in_the_last_argument",
                repeated(QStringLiteral("IIF(false, 0, "), Depth + 1) + u'1' +
                    repeated(QStringLiteral(")"), Depth + 1),
                TooDeep, 14 * Depth + 1),
        refused("parentheses_inside_arguments_count_too",
                calls(QStringLiteral("Length"), parentheses(Depth), 1), TooDeep, 7 + Depth)),
    [](const auto& info) { return std::string(info.param.name); });

// Chains of one operator are as long as the length allows, and evaluate left to right.
INSTANTIATE_TEST_SUITE_P(
    Chains, Limits,
    ::testing::Values(
        refused("sum_of_fifty_thousand_terms", chain("1", "+", "1", 49999), TooLong, Length + 1),
        accepted("sum_filling_the_length", chain("10", "+", "1", (Length - 2) / 2),
                 qlonglong(10 + (Length - 2) / 2)),
        refused("sum_one_character_over", chain("10", "+", "1", (Length - 2) / 2) + u'0', TooLong,
                Length + 1),
        accepted("subtraction_left_to_right", chain("2000", "-", "1", 1998), qlonglong(2)),
        accepted("texts_joined", chain("''", "+", "'a'", 900), QString(900, u'a')),
        accepted("number_then_text_joins_left_to_right", QStringLiteral("1 + 2 + 'x' + 1 + 2"),
                 QStringLiteral("3x12")),
        accepted("products_and_quotients", chain("1", " * ", "2 div 2 mod 7", 200), qlonglong(1)),
        accepted("and_chain", chain("true", " and ", "1 < 2", 350), true),
        accepted("and_chain_stops_at_false",
                 chain("true", " and ", "true", 300) + QStringLiteral(" and false and 1/0 = 1"),
                 false),
        accepted("or_chain_of_comparisons",
                 chain("1 = 2", " or ", "2 <> 2", 300) + QStringLiteral(" or 'b' > 'a'"), true),
        accepted("or_of_and_of_sums", chain("false", " or ", "(true and 1 + 1 = 2)", 150), true),
        refused("comparisons_do_not_chain", QStringLiteral("1 < 2 < 3"),
                QStringLiteral("Espressione non valida: simbolo inatteso '<'"), 7)),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExpressionLimits, ErrorsOfATextPointIntoTheWholeText) {
    // The opening bracket is the ninth character, so position p of the expression is position 9 +
    // p of the text.
    const QString prefix = QStringLiteral("Totale: [");
    const struct {
        const char* name;
        QString inside;
        QString error;
        int position;  // inside the expression
    } cases[] = {
        {"too deep", parentheses(1500), TooDeep, Depth + 1},
        {"too long", chain("1", "+", "1", 30000), TooLong, Length + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TextTemplate::parse(prefix + c.inside + QStringLiteral("] punti"));
            ADD_FAILURE() << "accepted";
        } catch (const ExpressionError& e) {
            EXPECT_TRUE(e.message().startsWith(c.error)) << e.message().toStdString();
            EXPECT_EQ(e.position(), int(prefix.size()) + c.position);
        }
    }
    // a long text of many short expressions is no long expression
    const QString many = repeated(QStringLiteral("[1+1] "), 2000);
    EXPECT_EQ(TextTemplate::parse(many).render(NoNames()), repeated(QStringLiteral("2 "), 2000));
}

// The designer checks the text at every keystroke: a pasted monster gets the message under the
// field, never a crash of the whole program.
TEST(ExpressionLimits, TheDesignersCheckOnEveryKeystrokeSurvivesAPaste) {
    report::ReportData names;
    // The last check below uses this field both quoted and plain, and would report an unknown name
    // without it.
    names.addDataset(QStringLiteral("Dati"), {QStringLiteral("NOME")});
    report::Template t;
    t.name = QStringLiteral("Prova");
    t.page.size = QSizeF(100, 150);
    const report::TemplateEditor editor(t, QStringLiteral("x.rep"), names);
    EXPECT_TRUE(editor.textFault(u'[' + parentheses(20000) + u']').startsWith(TooLong));
    EXPECT_TRUE(editor.textFault(u'[' + parentheses(1500) + u']').startsWith(TooDeep));
    EXPECT_TRUE(editor.expressionFault(chain("1", "+", "1", 50000)).startsWith(TooLong));
    // The 900 "not " and the digit make 3601 characters, fewer than the accepted chain of
    // subtractions has, so it is the nesting that fails.
    EXPECT_TRUE(
        editor.expressionFault(repeated(QStringLiteral("not "), 900) + u'1').startsWith(TooDeep));
    // An empty string means that the editor found no fault.
    EXPECT_EQ(editor.expressionFault(chain("Dati.\"NOME\" = ''", " or ", "Dati.NOME = 'x'", 100)),
              QString());
}

// A template on disk with a monstrous expression: printing on the real database says which
// object is wrong and why; a long sum within the limits prints its value.
class ExpressionLimitsPrinting : public ScoringFixture {
  protected:
    void SetUp() override {
        addCompetition(1, 4, 6, 3);
        // one archer: a ranking of nobody is not printed at all
        addArchers({{1, QStringLiteral("04LU04")}});
        addEntries({{1}});
    }

    // The shipped ranking with its title replaced by an expression.
    report::PreparedReport printWithTitle(const QString& expression) {
        QFile shipped(QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports/Classifica.rep"));
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(shipped.readAll());
        const QString title = QStringLiteral(">[TitoloClassifica]</text>");
        EXPECT_TRUE(xml.contains(title));
        xml.replace(title, QStringLiteral(">[") + expression + QStringLiteral("]</text>"));
        QFile copy(QDir(dir.path()).filePath(QStringLiteral("Classifica.rep")));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(xml.toUtf8());
        copy.close();
        return reports::Reports(data, dir.path()).PrintRanking(1, -1);
    }

    // The whole text of an item must match, so "1501" inside a longer text does not count.
    static bool printed(const report::PreparedReport& r, const QString& text) {
        for (const report::PreparedPage& page : r.pages)
            for (const report::PreparedItem& item : page.items)
                if (item.text == text) return true;
        return false;
    }

    // Each test gets its own directory, removed with the fixture; repeated calls within a test
    // overwrite the same file.
    QTemporaryDir dir;
};

TEST_F(ExpressionLimitsPrinting, AMonstrousExpressionIsRefusedAndALongSumPrints) {
    for (const QString& monster :
         {parentheses(20000), parentheses(1000), chain("1", "+", "1", 50000)}) {
        try {
            printWithTitle(monster);
            ADD_FAILURE() << "printed";
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            // The reason is looked for anywhere in the message, because printing may put the name
            // of the object before it.
            EXPECT_TRUE(message.contains(TooDeep) || message.contains(TooLong))
                << message.toStdString();
        }
    }
    // The text has 3001 characters, and 1 plus 1500 ones gives the 1501 looked for on the pages.
    const report::PreparedReport r = printWithTitle(chain("1", "+", "1", 1500));
    EXPECT_TRUE(printed(r, QStringLiteral("1501")));
}

}  // namespace
