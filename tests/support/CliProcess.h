#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// trivola-cli as the user starts it: a process of its own (built at TRIVOLA_CLI, which the test
// programs that use this define).
struct CliOutcome {
    int status = -1;
    QString out;
    QString err;
};

namespace cliprocess {

using Outcome = CliOutcome;

// TRIVOLA_DATABASE is removed first, so that only --database or extra name the database; extra
// adds variables of the test's own (a server's database and user), workingDirectory a current
// folder of its own (paths relative to it).
inline Outcome run(const QStringList& args, const QProcessEnvironment& extra = {},
                   const QString& workingDirectory = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TRIVOLA_DATABASE"));
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty()) p.setWorkingDirectory(workingDirectory);
    p.start(QStringLiteral(TRIVOLA_CLI), args);
    p.waitForFinished(-1);
    Outcome r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The lines of an output, without the empty one after its last newline.
inline QStringList lines(const QString& text) {
    QStringList l = text.split(u'\n');
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

}  // namespace cliprocess

// With TRIVOLA_DATABASE as given (unset when empty).
inline CliOutcome runCliProcess(const QStringList& args, const QString& trivolaDatabase = {}) {
    QProcessEnvironment extra;
    if (!trivolaDatabase.isEmpty())
        extra.insert(QStringLiteral("TRIVOLA_DATABASE"), trivolaDatabase);
    return cliprocess::run(args, extra);
}

inline QStringList outputLines(const QString& text) {
    return cliprocess::lines(text);
}
