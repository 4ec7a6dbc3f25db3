#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace cli {

// Runs one trivola-cli command line (args without the program's name) and answers its exit
// status: 0 done, 1 refused or failed, 2 wrong usage. Data goes to out, messages to err.
// programDir is the folder the default database is found beside.
int run(const QStringList& args, const QString& programDir, QTextStream& out, QTextStream& err);

}  // namespace cli
