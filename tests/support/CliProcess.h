#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// trivola-cli as the user starts it: a process of its own (built at TRIVOLA_CLI), with
// TRIVOLA_DATABASE as given (unset when empty). Tests that use it link the test program, which
// defines TRIVOLA_CLI.
struct CliOutcome {
    int status = -1;
    QString out;
    QString err;
};

inline CliOutcome runCliProcess(const QStringList& args, const QString& trivolaDatabase = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TRIVOLA_DATABASE"));
    if (!trivolaDatabase.isEmpty()) env.insert(QStringLiteral("TRIVOLA_DATABASE"), trivolaDatabase);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TRIVOLA_CLI), args);
    p.waitForFinished(-1);
    CliOutcome r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Output split into lines, without the empty one after the last line break.
inline QStringList outputLines(const QString& text) {
    QStringList l = text.split(u'\n');
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}
