/*
 * Pins down the expression language of the reports through tables of small cases: values with
 * their types, printed text, and faults with message and position. Each case parses its text and
 * runs it against a fresh FakeScope, which answers for datasets, variables and aggregate rows from
 * memory. Later tests separate check, which resolves names without computing, from evaluate, and
 * then repeat the rules for text with expressions in square brackets. Since the expected results
 * are worked out from the sample data in FakeScope, a change there moves many of them.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QVariantMap>
#include <ostream>
#include <vector>

#include "platform/report/Expression.h"

namespace {

using report::Expression;
using report::ExpressionError;
using report::TextTemplate;

// Datasets at their current row, variables, and the rows SUM and COUNT run over (they become
// the current row of "Righe" in turn).
class FakeScope : public report::Scope {
  public:
    // The sample values are chosen for the rules they reach: NOTE is null, PUNTI is an int where
    // computed whole numbers come out as qlonglong, and DATA and ORA fall on the same day, with
    // ORA at 09:07.
    FakeScope() {
        m_datasets[QStringLiteral("Classifica")] = {
            {QStringLiteral("AR_COGNOME"), QStringLiteral("Rossi")},
            {QStringLiteral("PUNTI"), 12},
            {QStringLiteral("MEDIA"), 7.5},
            {QStringLiteral("IS_PIAZZOLA"), -1},
            {QStringLiteral("NOTE"), QVariant()},
            {QStringLiteral("DATA"), QDate(2024, 3, 5)},
            {QStringLiteral("ORA"), QDateTime(QDate(2024, 3, 5), QTime(9, 7))},
        };
        // Page# is 3, so that "Page# - 3" gives a computed zero divisor. The keys are case
        // sensitive, which is why "page#" is unknown.
        m_variables = {
            {QStringLiteral("Page#"), 3},
            {QStringLiteral("TotalPages#"), qlonglong(10)},
            {QStringLiteral("Zero"), 0},
        };
        // PUNTI adds up to 5 + 7 + 10 = 22 and VALORE to 1 + 2.5 + 0 = 3.5. The third row holds
        // nulls, which a sum passes over while COUNT still counts the row, giving 4.
        rows = {
            {{QStringLiteral("PUNTI"), 5}, {QStringLiteral("VALORE"), 1}},
            {{QStringLiteral("PUNTI"), qlonglong(7)}, {QStringLiteral("VALORE"), 2.5}},
            {{QStringLiteral("PUNTI"), QVariant()}, {QStringLiteral("VALORE"), QVariant()}},
            {{QStringLiteral("PUNTI"), 10}, {QStringLiteral("VALORE"), 0}},
        };
        // The current row starts as a copy of the first one, so outside an aggregate Righe.PUNTI
        // is 5, whatever a test does to rows afterwards.
        m_datasets[QStringLiteral("Righe")] = rows.front();
    }

    bool hasDataset(const QString& dataset) const override { return m_datasets.contains(dataset); }
    bool hasField(const QString& dataset, const QString& field) const override {
        // An unknown dataset yields an empty map here, so the answer is false and not a failure.
        return m_datasets.value(dataset).contains(field);
    }
    bool hasVariable(const QString& name) const override { return m_variables.contains(name); }
    QVariant field(const QString& dataset, const QString& field) const override {
        // Unknown names come back as an invalid QVariant without complaint, so the errors the
        // tests expect for them must come from Expression.
        return m_datasets.value(dataset).value(field);
    }
    QString fieldText(const QString& dataset, const QString& field) const override {
        // The this-> is needed because the parameter called field hides the method.
        const QVariant v = this->field(dataset, field);
        // A raw value of -1 that prints as nothing lets the tests tell a field's own text from its
        // value.
        if (field == u"IS_PIAZZOLA" && v.toInt() == -1) return {};
        return report::formatValue(v);
    }
    QVariant variable(const QString& name) const override { return m_variables.value(name); }
    // Each row is made current before the callback runs, so a field of Righe inside the aggregate
    // reads that row. The row that was current is saved first and put back at the end, since the
    // rest of the expression may still need it.
    void forEachAggregateRow(const std::function<void()>& visit) const override {
        const QVariantMap current = m_datasets.value(QStringLiteral("Righe"));
        for (const QVariantMap& row : rows) {
            m_datasets[QStringLiteral("Righe")] = row;
            visit();
        }
        m_datasets[QStringLiteral("Righe")] = current;
    }

    // Public so that tests can clear or extend what the aggregates run over.
    std::vector<QVariantMap> rows;

  private:
    // Mutable because forEachAggregateRow is const in the interface but has to swap the current
    // row.
    mutable QHash<QString, QVariantMap> m_datasets;
    QHash<QString, QVariant> m_variables;
};

// Type and value, so that 2 and 2.0 read differently in a failure.
std::string describe(const QVariant& v) {
    // Null is told apart first, so it differs from an empty text, which keeps its type name in the
    // result.
    if (v.isNull()) return "null";
    return (QString::fromUtf8(v.typeName()) + u'(' + v.toString() + u')').toStdString();
}

// Keeps the tables in plain string literals while accented letters, as in "àbc", still arrive
// correctly.
QString qs(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ---- values ---------------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    const char* expression;
    // The type counts as much as the number: qlonglong(2) and 2.0 are different expectations.
    QVariant expected;
};

// GoogleTest finds this by argument type and shows the expression of a failed case instead of the
// bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.expression;
}

class Evaluates : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Evaluates, ToTheExpectedValueAndType) {
    const ValueCase& c = GetParam();
    FakeScope scope;
    const Expression e = Expression::parse(qs(c.expression));
    // Comparing the descriptions instead of the variants makes a difference in type fail, even
    // where QVariant would convert one number to the other.
    EXPECT_EQ(describe(e.evaluate(scope)), describe(c.expected));
}

// GoogleTest builds the test names from this, so the names in a suite must be unique and free of
// spaces and punctuation.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

// A doubled quote inside a text stands for one quote. Twenty nines do not fit in a qlonglong and
// become the double 1e20. Empty and blank input is no error: it parses to an expression whose
// value is null.
INSTANTIATE_TEST_SUITE_P(
    Literals, Evaluates,
    ::testing::Values(ValueCase{"Whole", "123", qlonglong(123)}, ValueCase{"Decimal", "3.5", 3.5},
                      ValueCase{"TextWithDoubledQuote", "'l''arco'", qs("l'arco")},
                      ValueCase{"True", "true", true}, ValueCase{"FalseAnyCase", "FALSE", false},
                      ValueCase{"Null", "null", QVariant()}, ValueCase{"EmptyText", "", QVariant()},
                      ValueCase{"BlankText", "  \t ", QVariant()},
                      ValueCase{"HugeWholeBecomesDouble", "99999999999999999999", 1e20}),
    caseName);

// The values betray a wrong grouping: 10 - 4 - 3 would be 9 from the right, and "1 = 1 or 1 = 2
// and false" would be false if "or" were taken first. "not" covers the whole comparison after it,
// as in not (1 = 2).
INSTANTIATE_TEST_SUITE_P(
    Precedence, Evaluates,
    ::testing::Values(ValueCase{"ProductFirst", "1 + 2 * 3", qlonglong(7)},
                      ValueCase{"Parentheses", "(1 + 2) * 3", qlonglong(9)},
                      ValueCase{"LeftToRight", "10 - 4 - 3", qlonglong(3)},
                      ValueCase{"UnaryMinusBindsTight", "-2 * 3", qlonglong(-6)},
                      ValueCase{"DoubleMinus", "2 - -3", qlonglong(5)},
                      ValueCase{"NegatedField", "-Classifica.PUNTI", qlonglong(-12)},
                      ValueCase{"NotOverComparison", "not 1 = 2", true},
                      ValueCase{"AndBeforeOr", "1 = 1 or 1 = 2 and false", true},
                      ValueCase{"AndNot", "true and not false", true},
                      ValueCase{"ComparisonOverSum", "1 + 1 = 2", true}),
    caseName);

// The slash gives a double even for 6 / 3, while div and mod stay whole; -7 DIV 2 is -3, not the
// -4 of rounding down. One past the largest qlonglong continues as a double instead of wrapping,
// and a null operand makes the result null.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Evaluates,
    ::testing::Values(
        ValueCase{"SlashIsAlwaysDecimal", "6 / 3", 2.0}, ValueCase{"SlashFraction", "7 / 2", 3.5},
        ValueCase{"Div", "7 div 2", qlonglong(3)},
        ValueCase{"DivTruncatesTowardZero", "-7 DIV 2", qlonglong(-3)},
        ValueCase{"Mod", "7 mod 3", qlonglong(1)}, ValueCase{"MixedIsDouble", "1 + 0.5", 1.5},
        ValueCase{"IntFieldStaysWhole", "Classifica.\"PUNTI\" * 2", qlonglong(24)},
        ValueCase{"DoubleField", "Classifica.MEDIA * 2", 15.0},
        ValueCase{"OverflowGoesDecimal", "9223372036854775807 + 1", 9223372036854775808.0},
        ValueCase{"NullOperandIsNull", "Classifica.NOTE * 2", QVariant()},
        ValueCase{"NullPlusNumberIsNull", "Classifica.NOTE + 1", QVariant()}),
    caseName);

// A plus sign joins as soon as one side is text, working from the left: 1 + 2 + 'x' adds first and
// gives "3x", while 'x' + 1 + 2 gives "x12". Null joined to text counts as empty, unlike null plus
// a number, which stays null.
INSTANTIATE_TEST_SUITE_P(
    Concatenation, Evaluates,
    ::testing::Values(ValueCase{"TextAndNumber", "'a' + 1", qs("a1")},
                      ValueCase{"SumThenText", "1 + 2 + 'x'", qs("3x")},
                      ValueCase{"TextThenNumbers", "'x' + 1 + 2", qs("x12")},
                      ValueCase{"DecimalComma", "'v' + 3.5", qs("v3,5")},
                      ValueCase{"NullIsEmpty", "'n. ' + Classifica.\"NOTE\"", qs("n. ")},
                      ValueCase{"Date", "'' + Classifica.DATA", qs("05/03/2024")},
                      ValueCase{"Bool", "(1 = 1) + '!'", qs("Vero!")}),
    caseName);

// Null equals null and differs from any value, but every ordering against it is false, even >=. A
// number meets a numeric text as a number: 12 > '9.5' holds, although "12" sorts before "9.5" as
// text. A plain date comes before 09:07 of the same day.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, Evaluates,
    ::testing::Values(ValueCase{"NullEqualsNull", "null = null", true},
                      ValueCase{"NullNotEqualValue", "Classifica.NOTE = 1", false},
                      ValueCase{"NullDiffersFromValue", "Classifica.NOTE <> 1", true},
                      ValueCase{"NullNotLess", "Classifica.NOTE < 1", false},
                      ValueCase{"NullNotGreaterOrEqual", "Classifica.NOTE >= 1", false},
                      ValueCase{"WholeAndDecimal", "2 = 2.0", true},
                      ValueCase{"LessOrEqual", "Classifica.MEDIA <= 7.5", true},
                      ValueCase{"Texts", "'a' < 'b'", true},
                      ValueCase{"TextsCaseSensitive", "'a' = 'A'", false},
                      ValueCase{"NumberAgainstNumericText", "Classifica.PUNTI = '12'", true},
                      ValueCase{"NumericTextIsNotTextOrder", "Classifica.PUNTI > '9.5'", true},
                      ValueCase{"DateBeforeDateTimeSameDay", "Classifica.DATA < Classifica.ORA",
                                true},
                      ValueCase{"Booleans", "false < true", true}),
    caseName);

// The division by zero is a tripwire: it throws when evaluated, so these cases pass only if the
// side or branch that is not needed is skipped. A null condition counts as false, so IIF takes its
// last argument.
INSTANTIATE_TEST_SUITE_P(
    Logic, Evaluates,
    ::testing::Values(ValueCase{"NumbersAreTruth", "0 or 2", true},
                      ValueCase{"NullIsFalse", "Classifica.NOTE or false", false},
                      ValueCase{"AndShortCircuits", "Zero and 1 div 0 = 1", false},
                      ValueCase{"OrShortCircuits", "true or 1 div 0 = 0", true},
                      ValueCase{"IifSkipsElse", "IIF(true, 1, 1 div 0)", qlonglong(1)},
                      ValueCase{"IifSkipsThen", "iif(Classifica.NOTE, 1 div 0, 'b')", qs("b")}),
    caseName);

// Copy counts from 1 and keeps to the text: a start of 0 with length 2 gives "ab", and a start
// past the end gives an empty text. FormatFloat takes its pattern with a point for decimals but
// prints Italian separators, so 1234.5 becomes "1.234,50"; 2.5 rounds to 3. Length measures the
// printed form, so 12.5 has 4 characters. SUM evaluates its argument row by row: 10 + 14 + 20,
// plus 1 outside, is 45.
INSTANTIATE_TEST_SUITE_P(
    Functions, Evaluates,
    ::testing::Values(
        ValueCase{"FormatDate", "FormatDateTime('dd/MM/yyyy', Classifica.DATA)", qs("05/03/2024")},
        ValueCase{"FormatDateItalianMonth", "FormatDateTime('d MMMM yyyy hh:mm', Classifica.ORA)",
                  qs("5 marzo 2024 09:07")},
        ValueCase{"FormatDateNull", "FormatDateTime('dd/MM/yyyy', null)", qs("")},
        ValueCase{"FormatFloatGrouped", "FormatFloat('#,##0.00', 1234.5)", qs("1.234,50")},
        ValueCase{"FormatFloatWholeGrouped", "formatfloat('#,##0', 1234567)", qs("1.234.567")},
        ValueCase{"FormatFloatRoundsHalfUp", "FormatFloat('0', 2.5)", qs("3")},
        ValueCase{"FormatFloatNoMinusZero", "FormatFloat('0.00', -0.001)", qs("0,00")},
        ValueCase{"FormatFloatNegativeWhole", "FormatFloat('0.0', -12)", qs("-12,0")},
        ValueCase{"FormatFloatOptionalDecimals", "FormatFloat('0.##', 1.5)", qs("1,5")},
        ValueCase{"FormatFloatNull", "FormatFloat('0.00', null)", qs("")},
        ValueCase{"Trim", "Trim('  a b  ')", qs("a b")},
        ValueCase{"UpperCase", "UpperCase('àbc')", qs("ÀBC")},
        ValueCase{"LowerCase", "LOWERCASE('ÀBC')", qs("àbc")},
        ValueCase{"LengthOfText", "Length('abc')", qlonglong(3)},
        ValueCase{"LengthOfPrintedNumber", "Length(12.5)", qlonglong(4)},
        ValueCase{"Copy", "Copy('abcdef', 2, 3)", qs("bcd")},
        ValueCase{"CopyFromBeforeStart", "Copy('abc', 0, 2)", qs("ab")},
        ValueCase{"CopyPastEnd", "Copy('abc', 3, 10)", qs("c")},
        ValueCase{"CopyBeyondText", "Copy('abc', 5, 1)", qs("")},
        ValueCase{"Str", "Str(3.5)", qs("3,5")},
        ValueCase{"StrFifteenDigits", "Str(1 / 3)", qs("0,333333333333333")},
        ValueCase{"IsNullOfNull", "IsNull(Classifica.NOTE)", true},
        ValueCase{"IsNullOfEmptyText", "IsNull('')", false},
        ValueCase{"SumWhole", "SUM(Righe.PUNTI)", qlonglong(22)},
        ValueCase{"SumMixed", "Sum(Righe.VALORE)", 3.5},
        ValueCase{"SumOfExpression", "SUM(Righe.PUNTI * 2) + 1", qlonglong(45)},
        ValueCase{"Count", "COUNT()", qlonglong(4)},
        ValueCase{"Variables", "Page# + TotalPages#", qlonglong(13)}),
    caseName);

// The result is a whole zero, not null, although VALORE also holds decimals in the sample rows.
TEST(Aggregates, OverNoRowsAreZero) {
    FakeScope scope;
    scope.rows.clear();
    EXPECT_EQ(describe(Expression::parse(qs("SUM(Righe.VALORE)")).evaluate(scope)),
              describe(qlonglong(0)));
    EXPECT_EQ(describe(Expression::parse(qs("COUNT()")).evaluate(scope)), describe(qlonglong(0)));
}

TEST(Aggregates, PutTheCurrentRowBack) {
    FakeScope scope;
    // With this row the sum is 22 + 99 = 121. If the last row stayed current, the field after the
    // sum would read 99 and the total would be 220 instead of 126.
    scope.rows.push_back({{QStringLiteral("PUNTI"), 99}});
    const Expression e = Expression::parse(qs("SUM(Righe.PUNTI) + Righe.PUNTI"));
    EXPECT_EQ(describe(e.evaluate(scope)), describe(qlonglong(121 + 5)));
}

// ---- printing -------------------------------------------------------------------------------

TEST(FormatValue, PrintsEachKind) {
    // Numbers print with a decimal comma and without an exponent, however small or large, and the
    // noise of 0.1 + 0.2 is rounded away. Seconds are dropped from a time, and an invalid date or
    // binary data prints as nothing.
    const std::pair<QVariant, const char*> cases[] = {
        {QVariant(), ""},
        {qlonglong(12), "12"},
        {-3, "-3"},
        {7u, "7"},
        {3.5, "3,5"},
        {2.0, "2"},
        {-0.25, "-0,25"},
        {0.1 + 0.2, "0,3"},
        {1e-7, "0,0000001"},
        {1e20, "100000000000000000000"},
        {0.5f, "0,5"},
        {QDate(2024, 3, 5), "05/03/2024"},
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30)), "05/03/2024 09:07"},
        {QDate(), ""},
        {true, "Vero"},
        {false, "Falso"},
        {QByteArray("\x89PNG"), ""},
        {QStringLiteral("testo"), "testo"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(report::formatValue(value).toStdString(), expected) << describe(value);
}

TEST(Text, LoneFieldPrintsAsItsFieldText) {
    FakeScope scope;
    const Expression lone = Expression::parse(qs("Classifica.\"IS_PIAZZOLA\""));
    // A lone field goes through fieldText, which blanks the -1, while evaluate returns the raw int
    // as stored. Wrapped in Str it is no longer a lone field, and the raw value is printed.
    EXPECT_EQ(lone.text(scope), QString());
    EXPECT_EQ(describe(lone.evaluate(scope)), describe(-1));
    EXPECT_EQ(Expression::parse(qs("Str(Classifica.IS_PIAZZOLA)")).text(scope), qs("-1"));
    EXPECT_EQ(Expression::parse(qs("Classifica.MEDIA * 1")).text(scope), qs("7,5"));
    // FakeScope would return an empty text for this field, so the lone-field path has to check the
    // name as well.
    EXPECT_THROW(Expression::parse(qs("Classifica.NESSUNO")).text(scope), ExpressionError);
}

TEST(IsTrue, FollowsTruthiness) {
    FakeScope scope;
    EXPECT_TRUE(Expression::parse(qs("Page# > 2")).isTrue(scope));
    // Any number other than zero is true; cutting -0.5 to a whole number first would make it
    // false.
    EXPECT_TRUE(Expression::parse(qs("-0.5")).isTrue(scope));
    EXPECT_FALSE(Expression::parse(qs("Zero")).isTrue(scope));
    EXPECT_FALSE(Expression::parse(qs("Classifica.NOTE")).isTrue(scope));
    // A default-constructed expression is usable: it is empty and counts as false, as a null does.
    EXPECT_FALSE(Expression().isTrue(scope));
    EXPECT_TRUE(Expression().isEmpty());
    EXPECT_TRUE(Expression::parse(qs(" ")).isEmpty());
    try {
        Expression::parse(qs("  Classifica.AR_COGNOME")).isTrue(scope);
        ADD_FAILURE() << "a text is not a truth value";
    } catch (const ExpressionError& e) {
        EXPECT_EQ(e.message(), qs("Valore non logico"));
        // Leading blanks count, so the field after two spaces is at position 3.
        EXPECT_EQ(e.position(), 3);
    }
}

// ---- errors ---------------------------------------------------------------------------------

struct ErrorCase {
    // Like ValueCase but for faults; the message is compared whole, not just its beginning.
    const char* name;
    const char* expression;
    const char* message;
    // Counted from 1. A fault at the end of the input is one past the last character: 4 for "1 +".
    int position;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.expression;
}

class Fails : public ::testing::TestWithParam<ErrorCase> {};

// Parsing or evaluating, whichever finds the fault.
TEST_P(Fails, WithMessageAndPosition) {
    const ErrorCase& c = GetParam();
    FakeScope scope;
    try {
        // One call chain covers both stages, so a case does not say whether parsing or evaluation
        // must find the fault.
        Expression::parse(qs(c.expression)).evaluate(scope);
        ADD_FAILURE() << "no error";
    } catch (const ExpressionError& e) {
        EXPECT_EQ(e.message(), qs(c.message));
        // The inherited what() must carry the same text as message(), for callers that catch plain
        // std::exception.
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.position(), c.position);
    }
}

// The position is where the offending piece starts: the opening quote of an unclosed text, the
// unexpected symbol, or the function's name when the number of arguments is wrong, as at 5 for
// Copy in "1 + Copy('a', 1)".
INSTANTIATE_TEST_SUITE_P(
    Syntax, Fails,
    ::testing::Values(
        ErrorCase{"MissingParen", "(1 + 2", "Espressione non valida: manca ')'", 7},
        ErrorCase{"MissingParenOfCall", "Trim('a' 'b')", "Espressione non valida: manca ')'", 10},
        ErrorCase{"OpenText", "1 + 'abc", "Espressione non valida: testo non chiuso", 5},
        ErrorCase{"EndTooSoon", "1 +", "Espressione non valida: fine inattesa", 4},
        ErrorCase{"FieldNameMissing", "Classifica.", "Espressione non valida: fine inattesa", 12},
        ErrorCase{"TwoValues", "1 2", "Espressione non valida: simbolo inatteso '2'", 3},
        ErrorCase{"ChainedComparison", "1 < 2 <= 3",
                  "Espressione non valida: simbolo inatteso '<='", 7},
        ErrorCase{"StrayCharacter", "2 @ 3", "Espressione non valida: simbolo inatteso '@'", 3},
        ErrorCase{"QuotedNameAlone", "\"X\"", "Espressione non valida: simbolo inatteso '\"X\"'",
                  1},
        ErrorCase{"KeywordAsValue", "1 + and", "Espressione non valida: simbolo inatteso 'and'", 5},
        ErrorCase{"UnknownFunction", "1 + Foo(1)", "Funzione sconosciuta: Foo", 5},
        ErrorCase{"WrongArgumentCount", "1 + Copy('a', 1)", "Numero di argomenti errato per Copy",
                  5},
        ErrorCase{"ArgumentToCount", "COUNT(1)", "Numero di argomenti errato per COUNT", 1}),
    caseName);

// A field fault points at the dataset's name, where the reference starts, and not at the field: 5
// in "1 + Classifica.\"XX\"". Variable names keep their case, unlike keywords and function names.
INSTANTIATE_TEST_SUITE_P(Names, Fails,
                         ::testing::Values(ErrorCase{"UnknownDataset", "Nessuno.\"X\"",
                                                     "Dataset sconosciuto: Nessuno", 1},
                                           ErrorCase{"UnknownField", "1 + Classifica.\"XX\"",
                                                     "Campo sconosciuto: Classifica.\"XX\"", 5},
                                           ErrorCase{"UnknownVariable", "Pagina#",
                                                     "Variabile sconosciuta: Pagina#", 1},
                                           ErrorCase{"VariableNamesKeepTheirCase", "page#",
                                                     "Variabile sconosciuta: page#", 1}),
                         caseName);

// A fault between two operands points at the operator, such as the "=" at 17 in "Classifica.DATA =
// 1"; a single operand of the wrong kind is pointed at itself, such as '1' at 5 in "2 - '1'". That
// text looks numeric and would do in a comparison, but arithmetic refuses it.
INSTANTIATE_TEST_SUITE_P(
    Values, Fails,
    ::testing::Values(
        ErrorCase{"DivZero", "1 div (Page# - 3)", "Divisione per zero", 3},
        ErrorCase{"SlashZero", "1.5 / 0", "Divisione per zero", 5},
        ErrorCase{"ModZero", "5 mod Zero", "Divisione per zero", 3},
        ErrorCase{"TextTimesNumber", "'a' * 2", "Valore non numerico: 'a'", 1},
        ErrorCase{"NumericLookingTextIsStillText", "2 - '1'", "Valore non numerico: '1'", 5},
        ErrorCase{"NegatedText", "-Classifica.AR_COGNOME", "Valore non numerico: 'Rossi'", 2},
        ErrorCase{"DateArithmetic", "Classifica.DATA + 1", "Valore non numerico: '05/03/2024'", 1},
        ErrorCase{"SumOfText", "SUM('x')", "Valore non numerico: 'x'", 5},
        ErrorCase{"TextAsLogic", "'a' and true", "Valore non logico", 1},
        ErrorCase{"TextAsCondition", "IIF(Classifica.AR_COGNOME, 1, 2)", "Valore non logico", 5},
        ErrorCase{"TextAgainstNumber", "'x' < 1", "Valori non confrontabili", 5},
        ErrorCase{"DateAgainstNumber", "Classifica.DATA = 1", "Valori non confrontabili", 17}),
    caseName);

TEST(Check, WalksBranchesEvaluationSkips) {
    FakeScope scope;
    const Expression e = Expression::parse(qs("IIF(true, 1, Classifica.\"NONE\")"));
    // Evaluation takes the first branch and does not notice the unknown field in the other; check
    // has to visit both.
    EXPECT_EQ(describe(e.evaluate(scope)), describe(qlonglong(1)));
    try {
        e.check(scope);
        ADD_FAILURE() << "the unused branch names an unknown field";
    } catch (const ExpressionError& error) {
        EXPECT_EQ(error.message(), qs("Campo sconosciuto: Classifica.\"NONE\""));
        EXPECT_EQ(error.position(), 14);
    }
}

TEST(Check, DoesNotEvaluate) {
    FakeScope scope;
    // All the names are known, so check passes, although evaluating would fail on the zero divisor
    // and on the sum of a text.
    EXPECT_NO_THROW(Expression::parse(qs("1 div 0 + SUM('x') + Page#")).check(scope));
    // Unknown names must also be found below an operator and, in the next line, inside a
    // function's arguments.
    EXPECT_THROW(Expression::parse(qs("not Gara.X")).check(scope), ExpressionError);
    EXPECT_THROW(Expression::parse(qs("Trim(Versione)")).check(scope), ExpressionError);
}

// ---- templates ------------------------------------------------------------------------------

TEST(TextTemplate, RendersLiteralsAndExpressions) {
    FakeScope scope;
    const TextTemplate t = TextTemplate::parse(qs("Pagina [Page#] di [TotalPages#]"));
    EXPECT_FALSE(t.isConstant());
    EXPECT_EQ(t.render(scope), qs("Pagina 3 di 10"));
    EXPECT_NO_THROW(t.check(scope));
}

TEST(TextTemplate, QuotedBracketsStayInsideTheExpression) {
    FakeScope scope;
    // A closing bracket inside quotes belongs to the text and does not end the expression.
    const TextTemplate t = TextTemplate::parse(qs("[Str('a]b')] e [Classifica.\"AR_COGNOME\"]"));
    EXPECT_EQ(t.render(scope), qs("a]b e Rossi"));
    try {
        // The same holds for double quotes around a field name; the message shows that the name
        // arrived whole, brackets included.
        TextTemplate::parse(qs("[Classifica.\"AR_[X]\"]")).check(scope);
        ADD_FAILURE() << "no such field";
    } catch (const ExpressionError& e) {
        EXPECT_EQ(e.message(), qs("Campo sconosciuto: Classifica.\"AR_[X]\""));
    }
}

TEST(TextTemplate, WithoutExpressionsIsConstant) {
    FakeScope scope;
    // A closing bracket without an opening one is plain text. Empty or blank brackets vanish and
    // leave the template constant.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"solo testo ]", "solo testo ]"}, {"a[]b", "ab"}, {"a[  ]b", "ab"}};
    for (const auto& [text, expected] : cases) {
        const TextTemplate t = TextTemplate::parse(qs(text));
        EXPECT_TRUE(t.isConstant()) << text;
        EXPECT_EQ(t.render(scope), qs(expected)) << text;
    }
}

TEST(TextTemplate, LoneFieldUsesFieldText) {
    FakeScope scope;
    // The field's -1 prints as nothing between the literals, so the lone-field rule holds for each
    // bracketed expression and not just for a whole text.
    EXPECT_EQ(TextTemplate::parse(qs("Piazzola [Classifica.IS_PIAZZOLA].")).render(scope),
              qs("Piazzola ."));
}

struct TemplateErrorCase {
    const char* name;
    const char* text;
    const char* message;
    // Counted from 1 in the whole text, brackets and literals included.
    int position;
};

void PrintTo(const TemplateErrorCase& c, std::ostream* os) {
    *os << c.text;
}

class TemplateFails : public ::testing::TestWithParam<TemplateErrorCase> {};

// The position is in the whole text, wherever the fault is found: parse, check or render.
TEST_P(TemplateFails, AtItsPlaceInTheWholeText) {
    const TemplateErrorCase& c = GetParam();
    FakeScope scope;
    // The text is parsed again in each pass, so a syntax fault shows up in both, while a wrong
    // name must be caught by check in the first and by render in the second, with the same message
    // and position.
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "check" : "render");
        try {
            const TextTemplate t = TextTemplate::parse(qs(c.text));
            if (step == 0)
                t.check(scope);
            else
                t.render(scope);
            ADD_FAILURE() << "no error";
        } catch (const ExpressionError& e) {
            EXPECT_EQ(e.message(), qs(c.message));
            EXPECT_EQ(e.position(), c.position);
        }
    }
}

// An unclosed expression is reported at its opening bracket, also when an open quote has swallowed
// the closing one. Other positions add what comes before: in "ab [1 +]" the expression starts
// after 4 characters and ends too soon at its position 4, which gives 8. Boh is at 14 because the
// first expression and the space count too.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateFails,
    ::testing::Values(TemplateErrorCase{"Unclosed", "Totale [SUM(Righe.PUNTI)",
                                        "Espressione non valida: manca ']'", 8},
                      TemplateErrorCase{"UnclosedBecauseOfQuote", "x [Str('a]) y",
                                        "Espressione non valida: manca ']'", 3},
                      TemplateErrorCase{"SyntaxInside", "ab [1 +]",
                                        "Espressione non valida: fine inattesa", 8},
                      TemplateErrorCase{"UnknownFieldInside", "Nome: [Classifica.\"XX\"]",
                                        "Campo sconosciuto: Classifica.\"XX\"", 8},
                      TemplateErrorCase{"SecondExpression", "[Page#] [1 + Boh]",
                                        "Variabile sconosciuta: Boh", 14}),
    caseName);

}  // namespace
