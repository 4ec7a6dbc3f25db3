#pragma once

#include <QString>
#include <QStringList>

#include "platform/ui/Prompter.h"
#include <stdexcept>

#include "Command.h"

namespace cli {

// The command line is wrong: message says what, in Italian; the caller adds the short usage.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

// The options every command takes, anywhere on the line.
const std::vector<Option>& commonOptions();

// Reads args (without the program's name): "--name value" or "--name=value". Throws UsageError
// for a missing or unknown command, an unknown option, an option without its value and a wrong
// number of arguments; "--help" alone (or after a command) is never an error.
Arguments parseArguments(const QStringList& args);

// The last value of an option a command cannot do without; UsageError when missing or blank.
QString required(const Arguments& args, const QString& name);
// text as a whole number, or UsageError naming the option.
qint64 wholeNumber(const QString& text, const QString& option);
// text as a whole number from least to most, or UsageError naming the option and the range:
// a number outside it is refused, never wrapped or cut to fit.
qint64 wholeNumber(const QString& text, const QString& option, qint64 least, qint64 most);
// The range of the database's INTEGER columns (numbers of records, cards, butts).
constexpr qint64 kIntegerMin = -2147483647LL - 1;
constexpr qint64 kIntegerMax = 2147483647LL;
// --competition, a competition number.
qint64 competitionOf(const Arguments& args);
// The help line of --competition, for the commands that need it.
Option competitionOption();
// A card number given as an option's value (--card).
qint64 cardOf(const QString& text);
// The last value of an option that may be left out.
QString optional(const Arguments& args, const QString& name, const QString& otherwise = {});
// --name yes|no as the answer to the question, however often it is asked; nothing when the
// option is left out, UsageError for any other value.
void answerYesNo(Context& c, const QString& name, const ui::Question& question);

}  // namespace cli
