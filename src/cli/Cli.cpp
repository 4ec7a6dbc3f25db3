/*
 * Runs one command from start to exit status. run parses the line, prints help, or passes the
 * command to runCommand, which picks the database, sets up the prompter and the data module, opens
 * the database where the command wants it, and calls the command's function. After a normal return
 * an open module is closed, which commits, and the command's own status is returned. After an
 * exception abandon rolls back first, and the status is 2 for wrong usage and 1 for the rest.
 */
#include "Cli.h"

#include <QDir>
#include <QFileInfo>

#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "core/AutoBackup.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"
#include "platform/ui/ErrorText.h"

namespace cli {

namespace {

const QString kUsage =
    QStringLiteral("uso: trivola-cli [--database PERCORSO] COMANDO [OPZIONI] [ARGOMENTI]");

// Wrong usage can be found while parsing or only once the command reads its values; run and
// runCommand both end their message with this text.
QString shortUsage() {
    return kUsage + QStringLiteral("\n'trivola-cli --help' descrive comandi e opzioni.\n");
}

// Words of text on lines of at most width characters, each starting with indent spaces.
QString wrap(const QString& text, int indent, int width) {
    QString result;
    // The caller has already filled the first line up to indent, so no spaces are added there.
    int column = indent;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // With column at 90 and width 96, a word of 5 still fits (90+1+5) and one of 6 starts a
        // new line. The first word of a line never wraps, so a word too long for the width stands
        // alone and is not cut.
        if (column > indent && column + 1 + word.size() > width) {
            result += u'\n' + QString(indent, u' ');
            column = indent;
        } else if (column > indent) {
            result += u' ';
            ++column;
        }
        result += word;
        column += word.size();
    }
    return result;
}

QString describeOptions(const std::vector<Option>& options) {
    constexpr int kColumn = 24;
    QString result;
    for (const Option& o : options) {
        QString name = QStringLiteral("  --") + o.name;
        if (!o.valueName.isEmpty()) name += u' ' + o.valueName;
        // Two spaces must remain before the description: "  --leave-group yes|no" is 22 long and
        // just fits in 24, while a longer name puts its description on the next line.
        result += name.size() + 2 > kColumn ? name + u'\n' + QString(kColumn, u' ')
                                            : name.leftJustified(kColumn);
        result += wrap(o.description, kColumn, 96) + u'\n';
    }
    return result;
}

QString generalHelp() {
    QString text = kUsage + QStringLiteral(
                                "\n\nIl lavoro di Trivola senza finestre, sullo stesso database "
                                "del programma.\n\nComandi:\n");
    for (const Command& c : commands())
        text += QStringLiteral("  ") + c.name.leftJustified(17) + c.summary + u'\n';
    text += QStringLiteral("\nOpzioni comuni a ogni comando:\n") + describeOptions(commonOptions());
    text += QStringLiteral(
        "\n'trivola-cli COMANDO --help' descrive il comando.\n"
        "I dati vanno sull'uscita standard, in righe separate da tabulazioni con una riga di\n"
        "intestazione (UTF-8); i messaggi vanno sull'errore standard. I comandi che elencano\n"
        "(check, competitions, entrants, rank) con --csv scrivono l'elenco in formato CSV per i\n"
        "fogli di calcolo: campi separati da \";\", UTF-8 con il BOM in testa (omesso quando\n"
        "l'uscita è il terminale), che basta reindirizzare in un file .csv.\n"
        "Utente e password del database: ISC_USER e ISC_PASSWORD, come per il programma.\n"
        "Esito: 0 fatto, 1 rifiutato o non riuscito (una domanda a cui nessuna opzione risponde\n"
        "ferma il comando senza salvare nulla), 2 uso errato.\n");
    return text;
}

QString commandHelp(const Command& c) {
    QString text = QStringLiteral("uso: trivola-cli [--database PERCORSO] ") + c.name;
    if (!c.options.empty()) text += QStringLiteral(" [OPZIONI]");
    for (const QString& p : c.positionals) text += u' ' + p;
    for (const QString& p : c.optionalPositionals) text += QStringLiteral(" [%1]").arg(p);
    text += QStringLiteral("\n\n") + c.description + QStringLiteral("\n\nOpzioni:\n");
    // A copy, so that appending the common options leaves the command's own list as the parser
    // sees it.
    std::vector<Option> options = c.options;
    options.insert(options.end(), commonOptions().begin(), commonOptions().end());
    return text + describeOptions(options);
}

// A relative file is the one in the current folder, as the shell means it; anything else (a
// server path, a file that is not there) goes to the engine as written.
QString databasePath(const Arguments& args, const QString& programDir) {
    const QString path =
        args.database.isEmpty() ? db::Connection::defaultDatabase(programDir) : args.database;
    const QFileInfo info(path);
    return info.isRelative() && info.exists() ? info.absoluteFilePath() : path;
}

// A command that stops leaves nothing behind: closing the module would commit what its own
// transaction holds, so that is rolled back first. The command's own transactions have already
// rolled back while the exception left them.
void abandon(TData& data, QTextStream& err) {
    // Pending edits are cancelled before the main transaction is rolled back. A failure here is
    // written and goes no further, so the caller can still report the error that stopped the
    // command.
    try {
        for (ds::Dataset* d : {&data.tbTipiGara, &data.tbClassi, &data.tbCateg,
                               &data.tbImpostazioni, &data.tbArcieri})
            if (d->isEditing()) d->cancel();
        if (data.trTrivolaMain.isActive()) data.trTrivolaMain.rollback();
    } catch (const std::exception& e) {
        AnswerPrompter::writeFailure(err, ui::errorText(e), ui::errorDetails(e));
    }
}

int runCommand(const Command& command, const Arguments& args, const QString& programDir,
               QTextStream& out, QTextStream& err) {
    const QString database = databasePath(args, programDir);
    // The prompter is declared before data, which is given its address, and so outlives it.
    AnswerPrompter prompter(err);
    TData data(database);
    data.setPrompter(&prompter);
    // work that deletes much is preceded by a backup in Backup/ beside the database
    data.setSafetyBackup(
        [database, programDir] { return core::AutoBackup(database, programDir).take(); });
    try {
        // A command that does not want the database open, such as restore, skips this step and the
        // errors it could raise.
        if (command.opensDatabase) {
            data.DataModuleCreate();
            if (const QString upgraded = data.upgradeMessage(); !upgraded.isEmpty())
                AnswerPrompter::writeMessage(err, upgraded);
        }
    } catch (const db::Error& e) {
        // A failed attachment already names the file; a file that opens but is no database of
        // the program gives the engine's text alone, so the sentence goes in front of it.
        const QString file = QDir::toNativeSeparators(database);
        if (!e.text().contains(file))
            AnswerPrompter::writeMessage(
                err, QStringLiteral("Impossibile aprire il database %1:").arg(file));
        AnswerPrompter::writeFailure(err, e.sentence(), e.details());
        return 1;
    }
    Context context{data, prompter, args, out, err, programDir};
    try {
        const int status = command.run(context);
        // A command that skipped the opening may leave the database closed, and then there is
        // nothing to close. Any returned status gets here, so a command returning 1 has its open
        // module closed and committed too.
        if (data.dbTrivola.isOpen())
            data.DataModuleDestroy();  // commits: a failure here is the command's failure too
        return status;
    } catch (const UsageError& e) {
        // UsageError and UnansweredQuestion derive from std::runtime_error, so their handlers must
        // stand before the one for std::exception, which would otherwise take them and lose the
        // status 2 and the usage text.
        abandon(data, err);
        AnswerPrompter::writeMessage(err, e.message());
        err << shortUsage();
        return 2;
    } catch (const UnansweredQuestion& q) {
        abandon(data, err);
        // From here on each handler falls through to the return 1 below.
        AnswerPrompter::writeMessage(err, q.text());
    } catch (const ds::UserError& e) {
        abandon(data, err);
        AnswerPrompter::writeFailure(err, e.message(), e.details());
    } catch (const db::Error& e) {
        abandon(data, err);
        AnswerPrompter::writeFailure(err, e.sentence(), e.details());
    } catch (const ds::Abort&) {
        abandon(data, err);  // the rule has already said why
    } catch (const std::exception& e) {
        abandon(data, err);
        AnswerPrompter::writeMessage(err, QString::fromUtf8(e.what()));
    }
    return 1;
}

}  // namespace

// General help lists the commands in this order. The table is built once and never changed, so
// pointers from findCommand, and from findOption into a command's options, stay valid.
const std::vector<Command>& commands() {
    static const std::vector<Command> all{
        checkCommand(),           competitionsCommand(),  newCompetitionCommand(),
        copyCompetitionCommand(), entrantsCommand(),      confirmCommand(),
        payCommand(),             updateCompaniesCommand(), updateArchersCommand(),
        importEntrantsCommand(),  assignCommand(),        moveCommand(),
        swapCommand(),            scoresCommand(),        passcodesCommand(),
        phoneLogCommand(),        serveCommand(),
        rankCommand(),            exportRankingCommand(), printCommand(),
        backupCommand(),          restoreCommand()};
    return all;
}

// The comparison is exact, case included. An empty name finds nothing, which is how run tells
// plain --help from help on a command.
const Command* findCommand(const QString& name) {
    for (const Command& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

int run(const QStringList& args, const QString& programDir, QTextStream& out, QTextStream& err) {
    Arguments parsed;
    try {
        // Parsing comes before anything touches the database, so wrong usage found here leaves it
        // unopened.
        parsed = parseArguments(args);
    } catch (const UsageError& e) {
        AnswerPrompter::writeMessage(err, e.message());
        err << shortUsage();
        return 2;
    }
    if (parsed.help) {
        const Command* command = findCommand(parsed.command);
        out << (command ? commandHelp(*command) : generalHelp());
        return 0;
    }
    // Help has already returned, and otherwise parseArguments throws for a missing or unknown
    // command, so findCommand cannot return null here.
    return runCommand(*findCommand(parsed.command), parsed, programDir, out, err);
}

}  // namespace cli
