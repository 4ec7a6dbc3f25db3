#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

class TData;

namespace cli {

class AnswerPrompter;

// An option of a command, named without its dashes; valueName is empty for a switch.
struct Option {
    QString name;
    QString valueName;
    QString description;
};

// The command line once read: the command, its options (each with every value it was given, in
// order) and its other arguments.
struct Arguments {
    QString command;
    bool help = false;
    QString database;  // empty: the program's own default
    QHash<QString, QStringList> options;
    QStringList positionals;
};

// What a command works with: the open data module, the prompter its rules talk to (the command
// registers its options' answers there), its arguments and standard output.
struct Context {
    TData& data;
    AnswerPrompter& prompter;
    const Arguments& args;
    QTextStream& out;
    QTextStream& err;    // messages and progress lines
    QString programDir;  // the program's folder (its settings)
    bool listStarted = false;  // a line of the command's list has been written (writeListRow)
};

struct Command {
    QString name;
    QString summary;          // one line, for the list of commands
    QStringList positionals;  // names of the arguments it requires, e.g. "FILE"
    QString description;      // the command's own help, above its options
    std::vector<Option> options;
    // Answers the exit status; refusals throw (db::Error, ds::UserError, UnansweredQuestion).
    std::function<int(Context&)> run;
    // Arguments that may follow the required ones, e.g. "FILE" shown as "[FILE]".
    QStringList optionalPositionals = {};
    // false: the command works on the database's file itself (a restore), which is then not
    // opened before it runs, so that a missing or broken database does not stop it.
    bool opensDatabase = true;
};

// Every command, in the order the help lists them.
const std::vector<Command>& commands();
const Command* findCommand(const QString& name);

// A competition number that names no competition is a refusal.
void checkExists(TData& data, qint64 competition);

Command checkCommand();
Command competitionsCommand();
Command newCompetitionCommand();
Command copyCompetitionCommand();
Command entrantsCommand();
Command confirmCommand();
Command payCommand();
Command assignCommand();
Command moveCommand();
Command swapCommand();
Command scoresCommand();
Command rankCommand();
Command updateCompaniesCommand();
Command updateArchersCommand();
Command importEntrantsCommand();
Command exportRankingCommand();
Command printCommand();
Command backupCommand();
Command restoreCommand();
Command passcodesCommand();
Command phoneLogCommand();
Command serveCommand();

}  // namespace cli
