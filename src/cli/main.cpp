// trivola-cli: the program's work without windows (trivola-cli --help).
#include <QCoreApplication>
#include <QTextStream>

#include "Cli.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    return cli::run(app.arguments().mid(1), QCoreApplication::applicationDirPath(), out, err);
}
