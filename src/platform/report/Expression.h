#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// The small expression language of report templates: what stands between [ ] in a text, a
// group's condition, a `visible` rule, a shading key. No scripting engine: literals, dataset
// fields, variables, operators and a handful of functions, parsed once and evaluated per row.
//
//   Classifica."AR_COGNOME"          a field of a dataset at its current row
//   Versione  Page#  TotalPages#     a variable (the engine's own end in #)
//   'l''arco'  12  3.5  true  null   literals (a quote inside a text is doubled)
//   + - * / div mod                  arithmetic; + joins texts when either side is a text
//   = <> < > <= >=  and or not       comparisons and logic
//   IIF(c, a, b)  FormatDateTime('dd/MM/yyyy', d)  FormatFloat('0.00', x)  Trim(s)
//   UpperCase(s)  LowerCase(s)  Length(s)  Copy(s, from, count)  Str(x)  IsNull(x)
//   SUM(x)  COUNT()                  over the rows of the group or report being closed
namespace report {

// A fault in an expression, in Italian; position is the 1-based character where it lies
// (0 when it concerns the whole expression).
class ExpressionError : public std::runtime_error {
  public:
    ExpressionError(const QString& message, int position = 0);
    QString message() const { return m_message; }
    int position() const { return m_position; }

  private:
    QString m_message;
    int m_position;
};

// What an expression can name. The layout provides one while it fills a report; the checks
// before printing and the designer ask it only whether the names exist.
class Scope {
  public:
    virtual ~Scope() = default;
    virtual bool hasDataset(const QString& dataset) const = 0;
    virtual bool hasField(const QString& dataset, const QString& field) const = 0;
    virtual bool hasVariable(const QString& name) const = 0;
    // The value at the dataset's current row (null past its end).
    virtual QVariant field(const QString& dataset, const QString& field) const = 0;
    // How a field prints when it is all a [ ] holds (a butt of -1 prints empty).
    virtual QString fieldText(const QString& dataset, const QString& field) const = 0;
    virtual QVariant variable(const QString& name) const = 0;
    // Calls visit once per row that SUM and COUNT gather, with that row current, and puts
    // the current row back afterwards.
    virtual void forEachAggregateRow(const std::function<void()>& visit) const = 0;
};

class Expression {
  public:
    struct Node;

    // What the parser accepts at most: characters of one expression, and levels of nesting
    // (parentheses, function calls, "-" and "not" in front of an operand). Real templates need
    // a hundred characters and a handful of levels; the bounds keep a pasted monster from
    // exhausting the stack, in the parser and in the evaluation.
    static constexpr int MaxLength = 4000;
    static constexpr int MaxDepth = 64;

    // An empty text is the expression that is always null. Throws ExpressionError, also for an
    // expression beyond MaxLength or MaxDepth.
    static Expression parse(const QString& text);

    Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    ~Expression();

    const QString& source() const { return m_source; }
    bool isEmpty() const;

    // Throws ExpressionError for a wrong value (division by zero, a text where a number is
    // needed) and for a name the scope does not know.
    QVariant evaluate(const Scope& scope) const;
    // As text: a lone field prints as its fieldText, anything else through formatValue.
    QString text(const Scope& scope) const;
    // true, false; a number is true when not 0; null is false; anything else an error.
    bool isTrue(const Scope& scope) const;
    // Every dataset, field, variable and function named exists: throws the first that does not.
    void check(const Scope& scope) const;

  private:
    QString m_source;
    std::unique_ptr<Node> m_root;
};

// A text with [expressions] inside, e.g. "Pagina [Page#] di [TotalPages#]". Brackets inside
// a quoted string of an expression do not end it.
class TextTemplate {
  public:
    // Throws ExpressionError with the position inside the whole text.
    static TextTemplate parse(const QString& text);

    QString render(const Scope& scope) const;
    void check(const Scope& scope) const;
    // No [ ] at all: render needs no scope.
    bool isConstant() const;

    struct Part {
        QString literal;  // used when expression is empty
        Expression expression;
        int offset = 0;  // where the expression starts in the whole text (0-based)
    };

  private:
    std::vector<Part> m_parts;
};

// How a value prints: null empty, whole numbers without decimals, other numbers with up to
// 15 significant digits and a decimal comma, dates dd/MM/yyyy, date-times dd/MM/yyyy hh:mm,
// booleans "Vero"/"Falso", byte arrays empty.
QString formatValue(const QVariant& value);

}  // namespace report
