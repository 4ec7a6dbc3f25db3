/*
 * Turns the words of the command line into an Arguments value and reads typed values out of it.
 * parseArguments finds the command, checks option names against the common table and the command's
 * own, and counts the positional arguments. The commands then fetch their values through the
 * helpers after it, which check content that the parser leaves alone, such as numbers and yes or
 * no. Wrong input is reported by throwing UsageError.
 */
#include "Arguments.h"

#include "AnswerPrompter.h"

namespace cli {

namespace {

const QString kDatabase = QStringLiteral("database");
const QString kHelp = QStringLiteral("help");

const Option* findOption(const std::vector<Option>& options, const QString& name) {
    for (const Option& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

}  // namespace

const std::vector<Option>& commonOptions() {
    static const std::vector<Option> options{
        {kDatabase, QStringLiteral("PERCORSO"),
         QStringLiteral("il database: un file, oppure host:/percorso su un server Firebird "
                        "(predefinito: TRIVOLA_DATABASE, altrimenti DataBase/DB_TRIVOLA.FDB "
                        "accanto al programma)")},
        {kHelp, {}, QStringLiteral("mostra questo aiuto")},
    };
    return options;
}

Arguments parseArguments(const QStringList& args) {
    Arguments result;
    const Command* command = nullptr;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QStringLiteral("--"))) {
            // The first word without "--" is the command and later ones are its arguments. A
            // command's own option is known only once the command has been read, so "--card 5
            // move" is refused while "move --card 5" gets past this step.
            if (command) {
                result.positionals << arg;
                continue;
            }
            command = findCommand(arg);
            if (!command) throw UsageError(QStringLiteral("Comando sconosciuto: %1").arg(arg));
            result.command = arg;
            continue;
        }
        const qsizetype equals = arg.indexOf(u'=');
        // For "--from=3" equals is 6, so four characters from position 2 give "from"; without "="
        // the length -1 takes the rest.
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        const Option* option = findOption(commonOptions(), name);
        if (!option && command) option = findOption(command->options, name);
        if (!option) throw UsageError(QStringLiteral("Opzione sconosciuta: --%1").arg(name));
        if (option->valueName.isEmpty()) {
            if (equals >= 0)
                throw UsageError(QStringLiteral("L'opzione --%1 non vuole un valore").arg(name));
            // A flag is stored with an empty list, so its presence is found with contains(), not
            // by its value.
            if (name == kHelp)
                result.help = true;
            else
                result.options.insert(name, {});
            continue;
        }
        QString value;
        if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else if (i + 1 < args.size() && !args[i + 1].startsWith(QStringLiteral("--"))) {
            // Only two dashes mark an option, so "--to -1" takes -1 as its value. Stepping i keeps
            // that word from being read again as an argument.
            value = args[++i];
        }
        if (value.isEmpty())
            throw UsageError(QStringLiteral("Manca il valore dell'opzione --%1 (%2)")
                                 .arg(name, option->valueName));
        if (name == kDatabase)
            result.database = value;
        else
            result.options[name] << value;
    }
    // Help returns before the checks below, so neither a command nor its arguments are needed.
    if (result.help) return result;
    if (!command) throw UsageError(QStringLiteral("Manca il comando"));
    const qsizetype most = command->positionals.size() + command->optionalPositionals.size();
    if (result.positionals.size() < command->positionals.size() ||
        result.positionals.size() > most) {
        // With one FILE allowed and two given, value(1) is the first word too many; with one
        // needed and none given, value(0) names the missing one.
        if (result.positionals.size() > most)
            throw UsageError(
                QStringLiteral("Argomento inatteso: %1").arg(result.positionals.value(most)));
        throw UsageError(QStringLiteral("Manca l'argomento %1")
                             .arg(command->positionals.value(result.positionals.size())));
    }
    return result;
}

QString required(const Arguments& args, const QString& name) {
    const QStringList values = args.options.value(name);
    if (values.isEmpty() || values.last().trimmed().isEmpty())
        throw UsageError(QStringLiteral("Manca l'opzione --%1").arg(name));
    return values.last().trimmed();
}

QString optional(const Arguments& args, const QString& name, const QString& otherwise) {
    const QStringList values = args.options.value(name);
    // The fallback stands in only for an option left out; one given as blanks comes back empty.
    return values.isEmpty() ? otherwise : values.last().trimmed();
}

qint64 wholeNumber(const QString& text, const QString& option) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        throw UsageError(QString::fromUtf8("--%1: '%2' non è un numero intero").arg(option, text));
    return n;
}

qint64 wholeNumber(const QString& text, const QString& option, qint64 least, qint64 most) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // Both ends belong to the range: with -1 to 9999, -1 passes and -2 is refused.
    if (!ok || n < least || n > most)
        throw UsageError(QString::fromUtf8("--%1: '%2' non è un numero intero da %3 a %4")
                             .arg(option, text)
                             .arg(least)
                             .arg(most));
    return n;
}

qint64 competitionOf(const Arguments& args) {
    const QString text = required(args, QStringLiteral("competition"));
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0 || id > kIntegerMax)
        throw UsageError(
            QString::fromUtf8("--competition: '%1' non è un numero di gara").arg(text));
    return id;
}

Option competitionOption() {
    return {QStringLiteral("competition"), QStringLiteral("ID"),
            QStringLiteral("la gara (GA_ID, obbligatoria)")};
}

qint64 cardOf(const QString& text) {
    bool ok = false;
    const qint64 card = text.trimmed().toLongLong(&ok);
    // Unlike a competition number, a card may be zero or negative; only what an INTEGER column
    // cannot hold is refused.
    if (!ok || card < kIntegerMin || card > kIntegerMax)
        throw UsageError(QString::fromUtf8("--card: '%1' non è un numero di tessera").arg(text));
    return card;
}

void answerYesNo(Context& c, const QString& name, const ui::Question& question) {
    const QString value = optional(c.args, name);
    // Leaving the option out registers nothing, so the question stays open; that differs from no,
    // which is registered as an answer.
    if (value.isEmpty()) return;
    if (value != QLatin1String("yes") && value != QLatin1String("no"))
        throw UsageError(QStringLiteral("--%1: indicare yes oppure no").arg(name));
    c.prompter.answer(question, value == QLatin1String("yes") ? ui::Button::Yes : ui::Button::No);
}

}  // namespace cli
