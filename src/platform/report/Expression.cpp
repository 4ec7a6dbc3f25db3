/*
 * Turns expression text into a tree of nodes and evaluates that tree against a Scope, which
 * supplies fields, variables and the rows for aggregates. The text is split into tokens, a
 * recursive-descent Parser builds the nodes, and evaluation passes QVariant values up the tree,
 * sorted by kindOf into a few kinds. TextTemplate splits a text into literal pieces and
 * expressions in square brackets, and renders them in order. Parsing needs no scope; unknown
 * fields and variables show up in check() or during evaluation. Errors are ExpressionError with a
 * 1-based column, moved by TextTemplate to fit the whole text.
 */
#include "Expression.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

// The base class receives the message as UTF-8, so what() has to be read back with fromUtf8. The
// QString is kept beside it so that shifted() can rebuild the error with another position.
ExpressionError::ExpressionError(const QString& message, int position)
    : std::runtime_error(message.toStdString()), m_message(message), m_position(position) {}

// One step of a parsed expression. Evaluating walks the tree with no text left to look at: names
// and constants were read once by the parser and live in the nodes.
struct Expression::Node {
    explicit Node(int start) : start(start) {}
    virtual ~Node() = default;
    virtual QVariant evaluate(const Scope& scope) const = 0;
    // The default goes through formatValue. FieldNode overrides it, so a field standing alone can
    // use the text its scope gives.
    virtual QString text(const Scope& scope) const { return formatValue(evaluate(scope)); }
    // Every name below this node exists in the scope; nothing is evaluated.
    virtual void check(const Scope& scope) const = 0;

    // Used to place errors about this operand; where an operator itself is at fault, its own
    // position is stored separately.
    const int start;  // 1-based column where the node's text begins
};

namespace {

using Node = Expression::Node;
using NodePtr = std::unique_ptr<Node>;

// The many QVariant types reduced to what the operators distinguish. Bool is kept apart from
// Integer, so true is not a 1 in arithmetic.
enum class Kind { Null, Bool, Integer, Real, Text, Date, DateTime, Bytes, Other };

// Every operator and function decides by this result rather than by typeId, so a new source type
// only needs a case here. An empty text is Text, not Null.
Kind kindOf(const QVariant& v) {
    if (v.isNull()) return Kind::Null;
    switch (v.typeId()) {
        case QMetaType::Bool:
            return Kind::Bool;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return Kind::Integer;
        case QMetaType::Double:
        case QMetaType::Float:
            return Kind::Real;
        case QMetaType::QString:
            return Kind::Text;
        // An invalid date is how some sources hand over an empty date column.
        case QMetaType::QDate:
            return v.toDate().isValid() ? Kind::Date : Kind::Null;
        case QMetaType::QDateTime:
            return v.toDateTime().isValid() ? Kind::DateTime : Kind::Null;
        case QMetaType::QByteArray:
            return Kind::Bytes;
        default:
            // Such values can still be printed through QVariant's own conversion, but arithmetic,
            // logic and comparisons reject them.
            return Kind::Other;
    }
}

// Bool is left out on purpose of the rule above: true + 1 fails with "Valore non numerico:
// 'Vero'".
bool isNumber(Kind k) {
    return k == Kind::Integer || k == Kind::Real;
}

// Prints a decimal comma, no grouping and no trailing zeros, so 2.50 gives "2,5" and 4.0 gives
// "4".
QString formatReal(double x) {
    if (!std::isfinite(x)) return QString::number(x);
    // Whole values skip the decimal logic. Zero is a case of its own because negative zero would
    // print as "-0", and log10 below has no finite result for it.
    if (x == std::trunc(x)) return x == 0 ? QStringLiteral("0") : QString::number(x, 'f', 0);
    // 15 significant digits: as many decimals as the integer part leaves over.
    const int wholeDigits = static_cast<int>(std::floor(std::log10(std::abs(x)))) + 1;
    // For 0.1 + 0.2 the logarithm is about -0.52, so wholeDigits is 0 and 15 decimals are written:
    // "0.300000000000000", trimmed to "0,3". The binary noise past the 15th digit is rounded away.
    // The lower bound 0 covers values with more than 15 integer digits.
    QString s = QString::number(x, 'f', std::max(0, 15 - wholeDigits));
    // Only zeros after a point may go: without a point, trailing zeros belong to the integer part.
    // The loop stops at the point at the latest.
    if (s.contains(u'.')) {
        qsizetype end = s.size();
        while (s.at(end - 1) == u'0') --end;
        if (s.at(end - 1) == u'.') --end;
        s.truncate(end);
    }
    s.replace(u'.', u',');
    return s;
}

// Does not return, so callers may end a branch with it and give no value.
[[noreturn]] void fail(const char* utf8, int position) {
    throw ExpressionError(QString::fromUtf8(utf8), position);
}

// The offending value is quoted as it would print, with the position of the operand that produced
// it.
[[noreturn]] void failNotNumeric(const QVariant& v, int position) {
    throw ExpressionError(QStringLiteral("Valore non numerico: '%1'").arg(formatValue(v)),
                          position);
}

[[noreturn]] void failSyntax(const QString& what, int position) {
    throw ExpressionError(QStringLiteral("Espressione non valida: ") + what, position);
}

// Null is false and a number is true when not zero. Text, dates and bytes are an error rather than
// a guess, so even the text 'true' is refused.
bool truthOf(const QVariant& v, int position) {
    switch (kindOf(v)) {
        case Kind::Null:
            return false;
        case Kind::Bool:
            return v.toBool();
        case Kind::Integer:
            return v.toLongLong() != 0;
        case Kind::Real:
            return v.toDouble() != 0;
        default:
            fail("Valore non logico", position);
    }
}

// A count or a position given to a function: null counts as 0, decimals are dropped.
qlonglong wholeArgument(const QVariant& v, int position) {
    const Kind k = kindOf(v);
    if (k == Kind::Null) return 0;
    if (k == Kind::Integer) return v.toLongLong();
    if (k != Kind::Real) failNotNumeric(v, position);
    // Clamping comes before the cast because converting a double beyond the range of qlonglong,
    // such as 1e300, is undefined. Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2.
    constexpr double limit = 1e15;
    return static_cast<qlonglong>(std::clamp(std::trunc(v.toDouble()), -limit, limit));
}

// ---- leaves ---------------------------------------------------------------------------------

class ConstantNode : public Node {
  public:
    ConstantNode(int start, QVariant value) : Node(start), m_value(std::move(value)) {}
    QVariant evaluate(const Scope&) const override { return m_value; }
    void check(const Scope&) const override {}
    // Lets parseUnary look at a literal and fold a minus sign into it.
    const QVariant& value() const { return m_value; }

  private:
    QVariant m_value;
};

// Keeps names, not values or indexes, so one parsed tree can be evaluated against different scopes
// and rows.
class FieldNode : public Node {
  public:
    FieldNode(int start, QString dataset, QString field)
        : Node(start), m_dataset(std::move(dataset)), m_field(std::move(field)) {}

    QVariant evaluate(const Scope& scope) const override {
        // One question in the usual case: a known field implies a known dataset.
        if (!scope.hasField(m_dataset, m_field)) check(scope);
        return scope.field(m_dataset, m_field);
    }
    QString text(const Scope& scope) const override {
        // check() is called only to choose the right error: unknown dataset or unknown field.
        if (!scope.hasField(m_dataset, m_field)) check(scope);
        // The scope decides how the field looks, but only when the field is the whole expression.
        // Inside an operator or function evaluate() is used and the result goes through
        // formatValue.
        return scope.fieldText(m_dataset, m_field);
    }
    void check(const Scope& scope) const override {
        // The dataset is tested first so that a misspelt dataset is not reported as a missing
        // field.
        if (!scope.hasDataset(m_dataset))
            throw ExpressionError(QStringLiteral("Dataset sconosciuto: ") + m_dataset, start);
        if (!scope.hasField(m_dataset, m_field))
            throw ExpressionError(
                QStringLiteral("Campo sconosciuto: %1.\"%2\"").arg(m_dataset, m_field), start);
    }

  private:
    QString m_dataset;
    QString m_field;
};

class VariableNode : public Node {
  public:
    VariableNode(int start, QString name) : Node(start), m_name(std::move(name)) {}

    QVariant evaluate(const Scope& scope) const override {
        // Asks before reading, so an unknown name becomes an error with a position.
        check(scope);
        return scope.variable(m_name);
    }
    void check(const Scope& scope) const override {
        if (!scope.hasVariable(m_name))
            throw ExpressionError(QStringLiteral("Variabile sconosciuta: ") + m_name, start);
    }

  private:
    QString m_name;
};

// ---- operators ------------------------------------------------------------------------------

class NegateNode : public Node {
  public:
    NegateNode(int start, NodePtr operand) : Node(start), m_operand(std::move(operand)) {}

    QVariant evaluate(const Scope& scope) const override {
        const QVariant v = m_operand->evaluate(scope);
        switch (kindOf(v)) {
            case Kind::Null:
                // Null stays null under a minus sign, as it does in arithmetic with numbers.
                return {};
            case Kind::Integer: {
                const qlonglong n = v.toLongLong();
                // The smallest 64-bit number has no positive counterpart in that type, so its
                // negation continues as a double.
                if (n == std::numeric_limits<qlonglong>::min()) return -static_cast<double>(n);
                return -n;
            }
            case Kind::Real:
                return -v.toDouble();
            default:
                // Points at the operand, not at the minus sign.
                failNotNumeric(v, m_operand->start);
        }
    }
    void check(const Scope& scope) const override { m_operand->check(scope); }

  private:
    NodePtr m_operand;
};

class NotNode : public Node {
  public:
    NotNode(int start, NodePtr operand) : Node(start), m_operand(std::move(operand)) {}
    // Since null counts as false, the negation of null is true.
    QVariant evaluate(const Scope& scope) const override {
        return !truthOf(m_operand->evaluate(scope), m_operand->start);
    }
    void check(const Scope& scope) const override { m_operand->check(scope); }

  private:
    NodePtr m_operand;
};

class BinaryNode : public Node {
  public:
    // The base is initialised before m_left, so left->start is read while left still owns its
    // node. The whole operation thus starts where its left operand starts.
    BinaryNode(NodePtr left, NodePtr right, int opPosition)
        : Node(left->start),
          m_left(std::move(left)),
          m_right(std::move(right)),
          m_opPosition(opPosition) {}
    void check(const Scope& scope) const override {
        m_left->check(scope);
        m_right->check(scope);
    }

  protected:
    NodePtr m_left;
    NodePtr m_right;
    int m_opPosition;
};

enum class Arithmetic { Add, Subtract, Multiply, Divide, IntDivide, Modulo };

// A chain of operators of one precedence, a + b - c or a * b div c: one node holding every
// operand, worked out left to right in a loop. A long sum then costs no depth of the tree, so
// neither the evaluation nor the destruction of the tree recurses along it.
class ArithmeticNode : public Node {
  public:
    explicit ArithmeticNode(NodePtr first) : Node(first->start), m_first(std::move(first)) {}

    // Steps must be appended in source order, since evaluate() applies them in that order.
    void append(Arithmetic op, NodePtr operand, int opPosition) {
        m_steps.push_back({op, std::move(operand), opPosition});
    }

    QVariant evaluate(const Scope& scope) const override {
        QVariant a = m_first->evaluate(scope);
        // The running result is the left operand of the next step: 10 - 3 - 2 goes 10, 7, 5. Order
        // shows with texts too: 1 + 2 + 'a' is "3a" but 'a' + 1 + 2 is "a12". Errors about the
        // left side use the start of the whole chain.
        for (const Step& step : m_steps) a = step.apply(a, start, step.operand->evaluate(scope));
        return a;
    }

    void check(const Scope& scope) const override {
        m_first->check(scope);
        for (const Step& step : m_steps) step.operand->check(scope);
    }

  private:
    struct Step {
        Arithmetic op;
        NodePtr operand;
        int opPosition;

        // a (all that stands left of the operator, from leftStart) op b.
        QVariant apply(const QVariant& a, int leftStart, const QVariant& b) const {
            const Kind ka = kindOf(a);
            const Kind kb = kindOf(b);
            // One text is enough to make + a concatenation. This is tested before null, so null
            // adds nothing: 'Tot ' + null is 'Tot '.
            if (op == Arithmetic::Add && (ka == Kind::Text || kb == Kind::Text))
                return QVariant(formatValue(a) + formatValue(b));
            // Wrong types are reported before null is considered: 'x' * null is an error, while
            // null * 2 is null.
            if (ka != Kind::Null && !isNumber(ka)) failNotNumeric(a, leftStart);
            if (kb != Kind::Null && !isNumber(kb)) failNotNumeric(b, operand->start);
            if (ka == Kind::Null || kb == Kind::Null) return {};
            // Whole numbers stay whole except under /, which goes on in double: 7 / 2 is 3.5 and 7
            // div 2 is 3.
            if (ka == Kind::Integer && kb == Kind::Integer && op != Arithmetic::Divide) {
                qlonglong result;
                // On overflow the same operands are worked out again as doubles below, so a large
                // product loses precision instead of wrapping round.
                if (wholeOperation(a.toLongLong(), b.toLongLong(), result)) return result;
            }
            return realOperation(a.toDouble(), b.toDouble());
        }

        // false when the result does not fit a whole number: the caller goes on in double.
        bool wholeOperation(qlonglong a, qlonglong b, qlonglong& result) const {
            switch (op) {
                case Arithmetic::Add:
                    return !__builtin_add_overflow(a, b, &result);
                case Arithmetic::Subtract:
                    return !__builtin_sub_overflow(a, b, &result);
                case Arithmetic::Multiply:
                    return !__builtin_mul_overflow(a, b, &result);
                case Arithmetic::IntDivide:
                    if (b == 0) fail("Divisione per zero", opPosition);
                    // Dividing the smallest number by -1 overflows, which is undefined in C++.
                    // Written as 0 - a, the overflow is detected and the division continues in
                    // double.
                    if (b == -1) return !__builtin_sub_overflow(qlonglong(0), a, &result);
                    result = a / b;
                    return true;
                case Arithmetic::Modulo:
                    if (b == 0) fail("Divisione per zero", opPosition);
                    // The remainder by -1 is 0 for any number; computing it with % would be
                    // undefined for the smallest one. Otherwise the sign follows the left operand:
                    // -7 mod 3 is -1.
                    result = b == -1 ? 0 : a % b;
                    return true;
                // The caller does not send / here; the false result would lead it to the double
                // version anyway.
                case Arithmetic::Divide:
                    break;
            }
            return false;
        }

        QVariant realOperation(double a, double b) const {
            switch (op) {
                case Arithmetic::Add:
                    return a + b;
                case Arithmetic::Subtract:
                    return a - b;
                case Arithmetic::Multiply:
                    return a * b;
                case Arithmetic::Divide:
                case Arithmetic::IntDivide:
                case Arithmetic::Modulo:
                    break;
            }
            // Addition, subtraction and multiplication have returned by now, so one test covers
            // the three operators that divide, including / between whole numbers.
            if (b == 0) fail("Divisione per zero", opPosition);
            if (op == Arithmetic::Divide) return a / b;
            // Rounds towards zero like whole division: 7.5 div 2 is 3 and -7.5 div 2 is -3. The
            // fmod below likewise keeps the sign of the left operand: -7.5 mod 2 is -1.5.
            if (op == Arithmetic::IntDivide) return std::trunc(a / b);
            return std::fmod(a, b);
        }
    };

    NodePtr m_first;
    std::vector<Step> m_steps;
};

enum class Comparison { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

// Gives -1, 0 or 1 using nothing but <, so it serves numbers, booleans and dates alike.
template <typename T>
int order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// compare() reduces two values of any comparable kinds to a sign, and the six operators only read
// that sign. Null is settled before, so compare() never receives one.
class ComparisonNode : public BinaryNode {
  public:
    ComparisonNode(Comparison op, NodePtr left, NodePtr right, int opPosition)
        : BinaryNode(std::move(left), std::move(right), opPosition), m_op(op) {}

    QVariant evaluate(const Scope& scope) const override {
        const QVariant a = m_left->evaluate(scope);
        const QVariant b = m_right->evaluate(scope);
        const Kind ka = kindOf(a);
        const Kind kb = kindOf(b);
        // Two nulls are equal; a null against a value is neither equal, smaller nor larger.
        if (ka == Kind::Null || kb == Kind::Null) {
            // So x <> 5 is true where x is null, while x = 5, x < 5 and x > 5 are all false there.
            if (ka != kb) return m_op == Comparison::NotEqual;
            return m_op == Comparison::Equal || m_op == Comparison::LessOrEqual ||
                   m_op == Comparison::GreaterOrEqual;
        }
        const int c = compare(a, ka, b, kb);
        switch (m_op) {
            case Comparison::Equal:
                return c == 0;
            case Comparison::NotEqual:
                return c != 0;
            case Comparison::Less:
                return c < 0;
            case Comparison::Greater:
                return c > 0;
            case Comparison::LessOrEqual:
                return c <= 0;
            case Comparison::GreaterOrEqual:
                return c >= 0;
        }
        return false;
    }

  private:
    int compare(const QVariant& a, Kind ka, const QVariant& b, Kind kb) const {
        // Whole numbers are not compared as doubles, since beyond 2^53 neighbours such as
        // 9007199254740992 and 9007199254740993 would come out equal.
        if (ka == Kind::Integer && kb == Kind::Integer)
            return order(a.toLongLong(), b.toLongLong());
        if (isNumber(ka) && isNumber(kb)) return order(a.toDouble(), b.toDouble());
        // A number against a text holding a number, as a numeric column against a typed value.
        if (isNumber(ka) && kb == Kind::Text) return order(a.toDouble(), textAsNumber(b));
        if (ka == Kind::Text && isNumber(kb)) return order(textAsNumber(a), b.toDouble());
        // The comparison is by character code and respects case, so 'B' comes before 'a'.
        if (ka == Kind::Text && kb == Kind::Text)
            return order(a.toString().compare(b.toString()), 0);
        if (ka == Kind::Bool && kb == Kind::Bool) return order(a.toBool(), b.toBool());
        if (ka == Kind::Date && kb == Kind::Date) return order(a.toDate(), b.toDate());
        // A plain date becomes the start of its day, so it is smaller than the same day at 10:00.
        // Two plain dates were compared above without this conversion.
        if ((ka == Kind::Date || ka == Kind::DateTime) &&
            (kb == Kind::Date || kb == Kind::DateTime))
            return order(a.toDateTime(), b.toDateTime());
        fail("Valori non confrontabili", m_opPosition);
    }

    // Reads the text with a decimal point whatever the user's locale: '12.5' equals 12.5 and
    // '10.0' equals 10. Text that is no number makes the comparison fail at the operator, as
    // either side may be the text.
    double textAsNumber(const QVariant& v) const {
        bool ok = false;
        const double d = QLocale::c().toDouble(v.toString(), &ok);
        if (!ok) fail("Valori non confrontabili", m_opPosition);
        return d;
    }

    Comparison m_op;
};

// a and b and c, or a or b or c: one node for the whole chain, as for arithmetic. Stops at the
// first operand that settles the result.
class LogicNode : public Node {
  public:
    LogicNode(bool isAnd, NodePtr first) : Node(first->start), m_isAnd(isAnd) {
        m_operands.push_back(std::move(first));
    }

    void append(NodePtr operand) { m_operands.push_back(std::move(operand)); }

    QVariant evaluate(const Scope& scope) const override {
        // The operand that differs from m_isAnd settles it: for "and" the first false gives false,
        // for "or" the first true gives true. Later operands are then not evaluated, so x <> 0 and
        // 10 / x > 1 does not divide by zero.
        for (const NodePtr& operand : m_operands)
            if (truthOf(operand->evaluate(scope), operand->start) != m_isAnd) return !m_isAnd;
        // No operand settled it: all were true for "and", or all false for "or".
        return m_isAnd;
    }

    void check(const Scope& scope) const override {
        // Unlike evaluation this visits every operand, so an unknown name is found even behind one
        // that would settle the result.
        for (const NodePtr& operand : m_operands) operand->check(scope);
    }

  private:
    bool m_isAnd;
    std::vector<NodePtr> m_operands;
};

// ---- functions ------------------------------------------------------------------------------

enum class Function {
    Iif,
    FormatDateTime,
    FormatFloat,
    Trim,
    UpperCase,
    LowerCase,
    Length,
    Copy,
    Str,
    IsNull,
    Sum,
    Count
};

// The arity is exact; no function takes optional arguments.
struct FunctionInfo {
    const char16_t* name;
    Function function;
    int arity;
};

// A new function needs an entry in the enum, a row here and a case in CallNode::evaluate. The
// count given here is what parseCall enforces, and CallNode indexes its arguments without testing
// their number.
constexpr FunctionInfo kFunctions[] = {
    {u"IIF", Function::Iif, 3},
    {u"FormatDateTime", Function::FormatDateTime, 2},
    {u"FormatFloat", Function::FormatFloat, 2},
    {u"Trim", Function::Trim, 1},
    {u"UpperCase", Function::UpperCase, 1},
    {u"LowerCase", Function::LowerCase, 1},
    {u"Length", Function::Length, 1},
    {u"Copy", Function::Copy, 3},
    {u"Str", Function::Str, 1},
    {u"IsNull", Function::IsNull, 1},
    {u"SUM", Function::Sum, 1},
    {u"COUNT", Function::Count, 0},
};

// Ignores case, so iif and IIF are the same. The scan runs once per call while parsing; nodes keep
// the enum value.
const FunctionInfo* findFunction(QStringView name) {
    for (const FunctionInfo& f : kFunctions)
        if (name.compare(QStringView(f.name), Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

QString formatDateTime(const QString& format, const QVariant& v, int position) {
    // Month and day names in the language of the printout.
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    // The format uses Qt's date letters. Null gives an empty text, and that text no longer counts
    // as null for IsNull.
    switch (kindOf(v)) {
        case Kind::Null:
            return {};
        case Kind::Date:
            // A plain date is taken at the start of its day so that a format asking for hours
            // still has something to print.
            return italian.toString(v.toDate().startOfDay(), format);
        case Kind::DateTime:
            return italian.toString(v.toDateTime(), format);
        default:
            throw ExpressionError(QStringLiteral("Valore non data: '%1'").arg(formatValue(v)),
                                  position);
    }
}

// Delphi-style number pictures: '0' a digit always shown, '#' a digit shown when needed, ','
// anywhere in the integer part groups thousands. Printed with Italian separators.
QString formatFloat(const QString& format, const QVariant& v, int position) {
    // The picture is only counted, not matched position by position. For '#,##0.00' the whole part
    // asks for at least 1 digit and grouping, the fraction for exactly 2 decimals; 1234.5 then
    // gives digits "1234" and decimals "50", and prints as "1.234,50".
    const Kind k = kindOf(v);
    if (k == Kind::Null) return {};
    if (!isNumber(k)) failNotNumeric(v, position);

    const qsizetype point = format.indexOf(u'.');
    // The first point splits the picture; without one there is no fraction, so no decimals are
    // printed.
    const QStringView whole = point < 0 ? QStringView(format) : QStringView(format).left(point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(format).mid(point + 1);
    const qsizetype minDecimals = fraction.count(u'0');
    // The zeros are the decimals that must appear, the '#' signs those that may.
    const qsizetype maxDecimals = minDecimals + fraction.count(u'#');
    const qsizetype minWholeDigits = whole.count(u'0');

    bool negative;
    QString digits;
    QString decimals;
    if (k == Kind::Integer) {
        const qlonglong n = v.toLongLong();
        negative = n < 0;
        // Negating as unsigned gives the right magnitude even for the smallest 64-bit number,
        // which a signed negation could not hold.
        digits = QString::number(negative ? 0 - static_cast<qulonglong>(n) : qulonglong(n));
        // A whole number has no decimals of its own, so just the compulsory zeros are shown: 5
        // with '0.0#' is "5,0".
        decimals = QString(minDecimals, u'0');
    } else {
        const double d = v.toDouble();
        // Rounds to the most decimals the picture allows. The sign is left out here and decided
        // once the rounded digits are known.
        const QString s = QString::number(std::abs(d), 'f', int(maxDecimals));
        const qsizetype dot = s.indexOf(u'.');
        digits = dot < 0 ? s : s.left(dot);
        decimals = dot < 0 ? QString() : s.mid(dot + 1);
        // Optional decimals go when they are trailing zeros: with '0.0#', 2.5 is first "2.50" and
        // keeps one decimal, while 2 keeps the single 0 of "2,0".
        qsizetype keep = decimals.size();
        while (keep > minDecimals && decimals.at(keep - 1) == u'0') --keep;
        decimals.truncate(keep);
        // A value that rounds to zero prints without a minus sign.
        negative = d < 0 && std::any_of(s.cbegin(), s.cend(),
                                        [](QChar c) { return c >= u'1' && c <= u'9'; });
    }
    // Without a '0' in the whole part a lone zero is not printed: 0.5 with '#.00' is ",50".
    if (digits == u"0" && minWholeDigits == 0) digits.clear();
    // Pads up to the zeros in the picture, so 7 with '000' is "007". This precedes grouping so
    // that padded zeros are grouped too.
    if (digits.size() < minWholeDigits)
        digits.prepend(QString(minWholeDigits - digits.size(), u'0'));
    // Inserts from the right, so positions still to come do not shift: 1234567 gets a point at 4,
    // then at 1, and becomes "1.234.567". Stopping above 0 avoids a leading point.
    if (whole.contains(u','))
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u'.');

    QString out;
    if (negative) out += u'-';
    out += digits;
    if (!decimals.isEmpty()) out += u',' + decimals;
    return out;
}

// Arguments are kept as nodes and evaluated case by case, which lets IIF skip a branch and SUM
// evaluate its argument once for each row.
class CallNode : public Node {
  public:
    CallNode(int start, Function function, std::vector<NodePtr> args)
        : Node(start), m_function(function), m_args(std::move(args)) {}

    QVariant evaluate(const Scope& scope) const override {
        switch (m_function) {
            case Function::Iif:
                // Only the chosen branch is evaluated, so IIF(x = 0, 0, 10 / x) does not fail when
                // x is 0.
                return truthOf(arg(0, scope), m_args[0]->start) ? arg(1, scope) : arg(2, scope);
            case Function::FormatDateTime:
                // The format is an ordinary expression, so it may come from a field. A wrong value
                // is reported at the second argument.
                return formatDateTime(formatValue(arg(0, scope)), arg(1, scope), m_args[1]->start);
            case Function::FormatFloat:
                return formatFloat(formatValue(arg(0, scope)), arg(1, scope), m_args[1]->start);
            case Function::Trim:
                // The text functions accept any value through its printed form; null becomes an
                // empty text, not null.
                return formatValue(arg(0, scope)).trimmed();
            case Function::UpperCase:
                return formatValue(arg(0, scope)).toUpper();
            case Function::LowerCase:
                return formatValue(arg(0, scope)).toLower();
            case Function::Length:
                // Measures the printed form: Length(12.5) is 4, for "12,5".
                return qlonglong(formatValue(arg(0, scope)).size());
            case Function::Copy:
                return copy(scope);
            case Function::Str:
                return formatValue(arg(0, scope));
            case Function::IsNull:
                // An empty text is not null, so this is false for ''.
                return kindOf(arg(0, scope)) == Kind::Null;
            case Function::Sum:
                return sum(scope);
            // Counts rows without looking at any value, so rows holding nulls are included.
            case Function::Count: {
                qlonglong rows = 0;
                scope.forEachAggregateRow([&rows] { ++rows; });
                return rows;
            }
        }
        return {};
    }

    void check(const Scope& scope) const override {
        // Both branches of IIF are checked, though evaluation takes one.
        for (const NodePtr& a : m_args) a->check(scope);
    }

  private:
    QVariant arg(size_t i, const Scope& scope) const { return m_args[i]->evaluate(scope); }

    // Copy('abcdef', 2, 3) = 'bcd': 1-based start, a start before 1 counts from 1.
    QVariant copy(const Scope& scope) const {
        const QString s = formatValue(arg(0, scope));
        // A start of 0 or less is raised to 1 without shortening the count: Copy('abcdef', 0, 3)
        // is 'abc'.
        const qlonglong from =
            std::max<qlonglong>(1, wholeArgument(arg(1, scope), m_args[1]->start));
        const qlonglong count = wholeArgument(arg(2, scope), m_args[2]->start);
        // No characters asked for, or a start past the end, gives an empty text rather than an
        // error.
        if (count <= 0 || from > s.size()) return QString();
        // The count is cut to the text's size, and mid stops at the end by itself: Copy('abcdef',
        // 5, 10) is 'ef'.
        return s.mid(from - 1, std::min<qlonglong>(count, s.size()));
    }

    // Whole numbers add up as whole numbers until a decimal value or an overflow shows up.
    QVariant sum(const Scope& scope) const {
        const Node& x = *m_args[0];
        qlonglong whole = 0;
        double real = 0;
        bool isReal = false;
        // The same scope is asked again for each row, so forEachAggregateRow has to make its
        // fields answer for a row before it calls back.
        scope.forEachAggregateRow([&] {
            const QVariant v = x.evaluate(scope);
            const Kind k = kindOf(v);
            // Null rows are skipped and do not turn the total into null.
            if (k == Kind::Null) return;
            if (!isNumber(k)) failNotNumeric(v, x.start);
            if (!isReal && k == Kind::Integer) {
                qlonglong next;
                // The sum goes into next, so on overflow the total so far is intact for the switch
                // to double below.
                if (!__builtin_add_overflow(whole, v.toLongLong(), &next)) {
                    whole = next;
                    return;
                }
            }
            // Happens once. For 1, 2, 0.5 the whole total 3 becomes 3.0, then 0.5 is added; from
            // there whole is no longer used, even if later rows are whole numbers.
            if (!isReal) {
                real = static_cast<double>(whole);
                isReal = true;
            }
            real += v.toDouble();
        });
        // With no rows, or only nulls, the result is the whole number 0.
        return isReal ? QVariant(real) : QVariant(whole);
    }

    Function m_function;
    std::vector<NodePtr> m_args;
};

// ---- parsing --------------------------------------------------------------------------------

struct Token {
    // End is the default type and closes every token list, which lets the parser look ahead
    // without testing for the end of the vector.
    enum Type { End, Number, String, QuotedName, Name, Symbol };
    Type type = End;
    int position = 0;  // 1-based
    int length = 0;
    QString text;    // a name, a symbol, a string's content
    QVariant value;  // a number
};

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Splits the whole text before parsing begins, so a stray character anywhere is reported ahead of
// any grammar error. In each round i is the start of a token and j becomes the position just past
// it.
std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (true) {
        while (i < s.size() && s.at(i).isSpace()) ++i;
        Token t;
        t.position = int(i) + 1;
        // The end token sits one past the last character, which is where an unexpected end is
        // reported.
        if (i == s.size()) {
            tokens.push_back(std::move(t));
            return tokens;
        }
        const QChar c = s.at(i);
        qsizetype j = i + 1;
        if (c.isDigit()) {
            while (j < s.size() && s.at(j).isDigit()) ++j;
            bool fractional = false;
            // A point belongs to the number only when a digit follows: "12." is a number and a
            // symbol, and ".5" is a symbol and a number. Exponents are not read.
            if (j + 1 < s.size() && s.at(j) == u'.' && s.at(j + 1).isDigit()) {
                fractional = true;
                j += 2;
                while (j < s.size() && s.at(j).isDigit()) ++j;
            }
            const QStringView digits = QStringView(s).mid(i, j - i);
            bool ok = false;
            if (!fractional) {
                // Digits too many for 64 bits leave ok false and the literal becomes a double:
                // 99999999999999999999 is read as 1e20.
                const qlonglong n = digits.toLongLong(&ok);
                if (ok) t.value = n;
            }
            if (!ok) t.value = digits.toDouble();
            t.type = Token::Number;
        } else if (c == u'\'' || c == u'"') {
            // A doubled quote stands for one quote inside.
            while (true) {
                // Reported at the opening quote, since the closing one could have been meant
                // anywhere after it.
                if (j >= s.size()) failSyntax(QStringLiteral("testo non chiuso"), t.position);
                if (s.at(j) == c) {
                    // So 'l''ora' is read as l'ora. The other kind of quote needs no doubling
                    // inside.
                    if (j + 1 < s.size() && s.at(j + 1) == c) {
                        t.text += c;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                t.text += s.at(j++);
            }
            // Single quotes make a text value, double quotes a field name; the parser accepts them
            // in different places.
            t.type = c == u'\'' ? Token::String : Token::QuotedName;
        } else if (isNameStart(c)) {
            while (j < s.size() && isNameChar(s.at(j))) ++j;
            if (j < s.size() && s.at(j) == u'#') ++j;  // the engine's own variables: Page#
            t.type = Token::Name;
            t.text = s.mid(i, j - i);
        } else if (QStringView(u"+-*/=(),.").contains(c)) {
            t.type = Token::Symbol;
            t.text = c;
        } else if (c == u'<' || c == u'>') {
            // Takes the longer symbol when there is one: <=, >= or <>. Otherwise a lone < or > is
            // left.
            if (j < s.size() && (s.at(j) == u'=' || (c == u'<' && s.at(j) == u'>'))) ++j;
            t.type = Token::Symbol;
            t.text = s.mid(i, j - i);
        } else {
            failSyntax(QStringLiteral("simbolo inatteso '%1'").arg(c), t.position);
        }
        // Counts the characters of the source, quotes included, so an error can quote the token as
        // it was typed.
        t.length = int(j - i);
        tokens.push_back(std::move(t));
        i = j;
    }
}

// One method for each level of precedence, from loosest to tightest: or, and, not, comparison, +
// and -, then * / div mod, unary minus and single values. Each calls the next tighter one for its
// operands, so 2 + 3 * 4 puts the product below the sum. A method leaves m_next at the first token
// it could not use.
class Parser {
  public:
    // The source is held by reference, for quoting tokens in errors, and must outlive the parser.
    // The token list does not change after this, so references to its elements stay valid while
    // parsing.
    explicit Parser(const QString& source) : m_source(source), m_tokens(tokenize(source)) {}

    NodePtr parseAll() {
        // Blank text is no error: it gives a null root, which Expression treats as empty.
        if (peek().type == Token::End) return nullptr;
        NodePtr root = parseOr();
        // Catches what is left after a complete expression, such as the b in "a b".
        if (peek().type != Token::End) unexpected(peek());
        return root;
    }

  private:
    const Token& peek() const { return m_tokens[m_next]; }
    // The end token is taken only where unexpected() throws right after, so m_next is never read
    // past the end of the list.
    const Token& take() { return m_tokens[m_next++]; }

    static bool isSymbol(const Token& t, QStringView symbol) {
        return t.type == Token::Symbol && t.text == symbol;
    }
    static bool isKeyword(const Token& t, QStringView word) {
        return t.type == Token::Name && t.text.compare(word, Qt::CaseInsensitive) == 0;
    }
    // Operator words cannot serve as variable, dataset or function names. After a point they are
    // accepted, because parseName takes that token directly.
    static bool isReserved(const Token& t) {
        for (const char16_t* word : {u"and", u"or", u"not", u"div", u"mod"})
            if (isKeyword(t, word)) return true;
        return false;
    }

    [[noreturn]] void unexpected(const Token& t) const {
        if (t.type == Token::End) failSyntax(QStringLiteral("fine inattesa"), t.position);
        // Cut from the source because the token's text lacks the quotes and is empty for numbers.
        failSyntax(QStringLiteral("simbolo inatteso '%1'")
                       .arg(QStringView(m_source).mid(t.position - 1, t.length)),
                   t.position);
    }

    // One level deeper for the operand or argument list that follows the token at position;
    // the guard gives the level back when that part is read. The parser descends once per
    // level, and the tree it builds is only as deep as the levels, so MaxDepth bounds both.
    class Nesting {
      public:
        Nesting(Parser& parser, int position) : m_parser(parser) {
            // The throw comes before the increment. The destructor does not run for a guard that
            // failed to construct, so the count stays balanced.
            if (m_parser.m_depth == Expression::MaxDepth)
                failSyntax(QStringLiteral("troppi livelli annidati (al massimo %1)")
                               .arg(Expression::MaxDepth),
                           position);
            ++m_parser.m_depth;
        }
        ~Nesting() { --m_parser.m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

      private:
        Parser& m_parser;
    };

    void expectClosing() {
        if (!isSymbol(peek(), u")")) failSyntax(QStringLiteral("manca ')'"), peek().position);
        ++m_next;
    }

    NodePtr parseOr() {
        NodePtr first = parseAnd();
        // A single operand is returned as it is. Wrapped in a LogicNode it would turn into true or
        // false, and the expression 5 would no longer be 5.
        if (!isKeyword(peek(), u"or")) return first;
        auto chain = std::make_unique<LogicNode>(false, std::move(first));
        while (isKeyword(peek(), u"or")) {
            ++m_next;
            chain->append(parseAnd());
        }
        return chain;
    }

    NodePtr parseAnd() {
        NodePtr first = parseNot();
        if (!isKeyword(peek(), u"and")) return first;
        // Built inside one operand of parseOr, so a or b and c becomes a or (b and c).
        auto chain = std::make_unique<LogicNode>(true, std::move(first));
        while (isKeyword(peek(), u"and")) {
            ++m_next;
            chain->append(parseNot());
        }
        return chain;
    }

    // Sits above comparison, so not a = b means not (a = b). Repeated "not" recurses, and each one
    // costs a level of nesting.
    NodePtr parseNot() {
        if (!isKeyword(peek(), u"not")) return parseComparison();
        const int at = take().position;
        const Nesting nesting(*this, at);
        return std::make_unique<NotNode>(at, parseNot());
    }

    // Looks without consuming, and writes op only on a match. parseComparison relies on this: its
    // second call, made to reject a chain, leaves the operator already found untouched.
    bool comparisonAhead(Comparison& op) const {
        static const std::pair<const char16_t*, Comparison> symbols[] = {
            {u"=", Comparison::Equal},        {u"<>", Comparison::NotEqual},
            {u"<", Comparison::Less},         {u">", Comparison::Greater},
            {u"<=", Comparison::LessOrEqual}, {u">=", Comparison::GreaterOrEqual}};
        for (const auto& [symbol, value] : symbols) {
            if (isSymbol(peek(), symbol)) {
                op = value;
                return true;
            }
        }
        return false;
    }

    NodePtr parseComparison() {
        NodePtr left = parseAdditive();
        Comparison op;
        if (!comparisonAhead(op)) return left;
        const int at = take().position;
        NodePtr right = parseAdditive();
        // a < b < c means nothing useful: comparisons do not chain.
        if (comparisonAhead(op)) unexpected(peek());
        return std::make_unique<ComparisonNode>(op, std::move(left), std::move(right), at);
    }

    NodePtr parseAdditive() {
        NodePtr first = parseMultiplicative();
        // Created at the first operator, so a lone operand costs no extra node. All later
        // operators of this level join the same chain.
        std::unique_ptr<ArithmeticNode> chain;
        while (true) {
            Arithmetic op;
            if (isSymbol(peek(), u"+"))
                op = Arithmetic::Add;
            else if (isSymbol(peek(), u"-"))
                op = Arithmetic::Subtract;
            else
                return chain ? NodePtr(std::move(chain)) : std::move(first);
            // The operator's own position is kept for errors such as a division by zero, which
            // concern neither operand.
            const int at = take().position;
            if (!chain) chain = std::make_unique<ArithmeticNode>(std::move(first));
            chain->append(op, parseMultiplicative(), at);
        }
    }

    NodePtr parseMultiplicative() {
        // Operands are read at the unary level, so 2 * -3 needs no parentheses and -2 * 3 is (-2)
        // * 3.
        NodePtr first = parseUnary();
        std::unique_ptr<ArithmeticNode> chain;
        while (true) {
            Arithmetic op;
            if (isSymbol(peek(), u"*"))
                op = Arithmetic::Multiply;
            else if (isSymbol(peek(), u"/"))
                op = Arithmetic::Divide;
            else if (isKeyword(peek(), u"div"))
                op = Arithmetic::IntDivide;
            else if (isKeyword(peek(), u"mod"))
                op = Arithmetic::Modulo;
            else
                return chain ? NodePtr(std::move(chain)) : std::move(first);
            const int at = take().position;
            if (!chain) chain = std::make_unique<ArithmeticNode>(std::move(first));
            chain->append(op, parseUnary(), at);
        }
    }

    NodePtr parseUnary() {
        if (!isSymbol(peek(), u"-")) return parsePrimary();
        const int at = take().position;
        const Nesting nesting(*this, at);
        // Recursion reads repeated signs: in --5 the inner call returns the constant -5 and the
        // outer one turns it into 5.
        NodePtr operand = parseUnary();
        // A negative literal is a constant, not an operation to repeat on every row.
        if (const auto* constant = dynamic_cast<const ConstantNode*>(operand.get())) {
            const QVariant& v = constant->value();
            // The type decides: doubles and whole literals are folded, while other constants, such
            // as texts or null, get a NegateNode and are judged on evaluation.
            if (v.typeId() == QMetaType::Double) return constantNode(at, -v.toDouble());
            // A whole literal is never negative, so its negation always fits.
            if (v.typeId() == QMetaType::LongLong) return constantNode(at, -v.toLongLong());
        }
        return std::make_unique<NegateNode>(at, std::move(operand));
    }

    static NodePtr constantNode(int at, QVariant value) {
        return std::make_unique<ConstantNode>(at, std::move(value));
    }

    NodePtr parsePrimary() {
        const Token& t = take();
        switch (t.type) {
            case Token::Number:
                return constantNode(t.position, t.value);
            case Token::String:
                return constantNode(t.position, t.text);
            case Token::Symbol:
                if (t.text == u"(") {
                    // Parentheses leave no node of their own, as the shape of the tree already
                    // holds the order. They do cost a level, which limits runs of opening
                    // parentheses.
                    const Nesting nesting(*this, t.position);
                    NodePtr inner = parseOr();
                    expectClosing();
                    return inner;
                }
                break;
            case Token::Name:
                return parseName(t);
            case Token::End:
            // A name in double quotes has meaning only after a dataset and a point, so alone it is
            // an error.
            case Token::QuotedName:
                break;
        }
        unexpected(t);
    }

    // The order of the tests matters: constants and operator words come before the lookahead, so
    // they cannot be taken as names. What follows then decides: a parenthesis makes a call, a
    // point a field, anything else a variable.
    NodePtr parseName(const Token& t) {
        if (isKeyword(t, u"true")) return constantNode(t.position, true);
        if (isKeyword(t, u"false")) return constantNode(t.position, false);
        if (isKeyword(t, u"null")) return constantNode(t.position, QVariant());
        if (isReserved(t)) unexpected(t);
        if (isSymbol(peek(), u"(")) return parseCall(t);
        if (isSymbol(peek(), u".")) {
            ++m_next;
            const Token& field = take();
            // The field may be a plain name or a quoted one; quotes are needed for names with
            // spaces, as in Righe."Prezzo unitario".
            if (field.type != Token::QuotedName && field.type != Token::Name) unexpected(field);
            return std::make_unique<FieldNode>(t.position, t.text, field.text);
        }
        return std::make_unique<VariableNode>(t.position, t.text);
    }

    NodePtr parseCall(const Token& name) {
        const FunctionInfo* f = findFunction(name.text);
        // Functions are fixed, so an unknown one fails during parsing, while fields and variables
        // wait for a scope.
        if (!f)
            throw ExpressionError(QStringLiteral("Funzione sconosciuta: ") + name.text,
                                  name.position);
        const Nesting nesting(*this, name.position);
        ++m_next;  // (
        std::vector<NodePtr> args;
        // An empty list is allowed here, as COUNT() needs; the arity test below refuses it for the
        // others.
        if (!isSymbol(peek(), u")")) {
            args.push_back(parseOr());
            while (isSymbol(peek(), u",")) {
                ++m_next;
                args.push_back(parseOr());
            }
        }
        expectClosing();
        // Tested after the closing parenthesis, so a syntax error inside the arguments is reported
        // first. CallNode depends on this count.
        if (int(args.size()) != f->arity)
            throw ExpressionError(QStringLiteral("Numero di argomenti errato per ") + name.text,
                                  name.position);
        return std::make_unique<CallNode>(name.position, f->function, std::move(args));
    }

    const QString& m_source;
    std::vector<Token> m_tokens;
    size_t m_next = 0;
    int m_depth = 0;  // levels open at the token being read
};

// An error of an expression inside a template, placed in the whole text.
ExpressionError shifted(const ExpressionError& e, int offset) {
    // Position 0 means no position and stays 0. In "Tot: [x + ]" the inner text starts at offset 6
    // and ends unexpectedly at its column 5, so the error is placed at column 11, on the bracket.
    return ExpressionError(e.message(), e.position() > 0 ? e.position() + offset : 0);
}

}  // namespace

// ---- Expression -----------------------------------------------------------------------------

Expression Expression::parse(const QString& text) {
    // Refused before anything is read: a pasted monster costs nothing.
    if (text.size() > MaxLength)
        failSyntax(QStringLiteral("troppo lunga (al massimo %1 caratteri)").arg(MaxLength),
                   MaxLength + 1);
    Expression e;
    // The text is stored first because the parser refers to it. The nodes copy the names they
    // need, so they do not depend on the text afterwards.
    e.m_source = text;
    e.m_root = Parser(e.m_source).parseAll();
    return e;
}

// These are defined here because Node is complete only in this file, and destroying or replacing a
// tree needs its full definition.
Expression::Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

// True for blank text as well as for an expression never parsed. TextTemplate uses it to tell
// literal parts from expressions.
bool Expression::isEmpty() const {
    return !m_root;
}

QVariant Expression::evaluate(const Scope& scope) const {
    return m_root ? m_root->evaluate(scope) : QVariant();
}

QString Expression::text(const Scope& scope) const {
    // Asks the root for its text rather than formatting evaluate(), so a lone field keeps the form
    // its scope gives it.
    return m_root ? m_root->text(scope) : QString();
}

bool Expression::isTrue(const Scope& scope) const {
    // An empty expression is false, not an error.
    return m_root && truthOf(m_root->evaluate(scope), m_root->start);
}

void Expression::check(const Scope& scope) const {
    if (m_root) m_root->check(scope);
}

// ---- TextTemplate ---------------------------------------------------------------------------

TextTemplate TextTemplate::parse(const QString& text) {
    // Collects literal text until an expression or the end closes it. "Tot: [x] kg" gives three
    // parts: "Tot: ", the expression x with offset 6, and " kg".
    TextTemplate t;
    QString literal;
    const auto flushLiteral = [&] {
        if (literal.isEmpty()) return;
        Part part;
        part.literal = std::move(literal);
        // Assigned anew because a moved-from string has no guaranteed content, and the next piece
        // is appended to it.
        literal = QString();
        t.m_parts.push_back(std::move(part));
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'[', i);
        if (open < 0) {
            literal += QStringView(text).mid(i);
            break;
        }
        literal += QStringView(text).mid(i, open - i);
        qsizetype close = open + 1;
        // Looks for the closing bracket outside quotes, so [Righe."a]b"] is one expression. A
        // doubled quote inside a text reads as two quoted runs side by side, which ends at the
        // same place.
        while (close < text.size() && text.at(close) != u']') {
            const QChar c = text.at(close);
            if (c == u'\'' || c == u'"') {
                const qsizetype end = text.indexOf(c, close + 1);
                // An unclosed quote jumps to the end of the text and is then reported as a missing
                // bracket.
                close = end < 0 ? text.size() : end + 1;
            } else {
                ++close;
            }
        }
        if (close >= text.size())
            throw ExpressionError(QStringLiteral("Espressione non valida: manca ']'"),
                                  int(open) + 1);
        // One number, two uses: the 0-based index of the first character after the bracket, and
        // the amount to add to a 1-based column inside the expression.
        const int offset = int(open) + 1;
        Expression e;
        try {
            e = Expression::parse(text.mid(offset, close - offset));
        } catch (const ExpressionError& error) {
            throw shifted(error, offset);
        }
        // Empty brackets vanish and do not split the literal: "a[]b" becomes the single part "ab".
        if (!e.isEmpty()) {
            flushLiteral();
            Part part;
            part.expression = std::move(e);
            part.offset = offset;
            t.m_parts.push_back(std::move(part));
        }
        i = close + 1;
    }
    flushLiteral();
    return t;
}

QString TextTemplate::render(const Scope& scope) const {
    QString out;
    for (const Part& p : m_parts) {
        if (p.expression.isEmpty()) {
            out += p.literal;
            continue;
        }
        try {
            // Uses text() and not evaluate(), so a field alone in brackets prints in its scope's
            // form.
            out += p.expression.text(scope);
        } catch (const ExpressionError& error) {
            // The expression knows only its own columns; adding the part's offset places the error
            // in the template.
            throw shifted(error, p.offset);
        }
    }
    return out;
}

// Stops at the first part with an unknown name. Nothing is evaluated, so errors that depend on
// values, such as a division by zero, are not found here.
void TextTemplate::check(const Scope& scope) const {
    for (const Part& p : m_parts) {
        try {
            p.expression.check(scope);
        } catch (const ExpressionError& error) {
            throw shifted(error, p.offset);
        }
    }
}

// An empty template has no parts and counts as constant.
bool TextTemplate::isConstant() const {
    return std::all_of(m_parts.begin(), m_parts.end(),
                       [](const Part& p) { return p.expression.isEmpty(); });
}

// ---- formatValue ----------------------------------------------------------------------------

QString formatValue(const QVariant& value) {
    // The one printed form used for results, joined texts, text functions and values quoted in
    // errors, so changing a case here changes all of them.
    switch (kindOf(value)) {
        case Kind::Null:
        // Raw bytes have no readable form and print as nothing, like null.
        case Kind::Bytes:
            return {};
        case Kind::Bool:
            return value.toBool() ? QStringLiteral("Vero") : QStringLiteral("Falso");
        case Kind::Integer:
            // Unsigned values above the signed maximum would come out negative through toLongLong.
            if (value.typeId() == QMetaType::ULongLong) return QString::number(value.toULongLong());
            return QString::number(value.toLongLong());
        case Kind::Real:
            return formatReal(value.toDouble());
        case Kind::Text:
            return value.toString();
        case Kind::Date:
            // Fixed pictures, independent of the machine's locale. The form with a time stops at
            // the minutes, so seconds are not shown.
            return value.toDate().toString(u"dd/MM/yyyy");
        case Kind::DateTime:
            return value.toDateTime().toString(u"dd/MM/yyyy hh:mm");
        case Kind::Other:
            break;
    }
    return value.toString();
}

}  // namespace report
