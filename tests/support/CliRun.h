#pragma once

// trivola-cli as the user starts it, with what a test needs beyond CliProcess.h: variables of
// its own in the environment (a server's database and user) and a current folder of its own
// (paths relative to it).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace cliprocess {

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// TRIVOLA_DATABASE is removed first, so that only --database or extra name the database.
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
