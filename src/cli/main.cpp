// trivola-cli: the program's work without windows (trivola-cli --help).
#include <QGuiApplication>
#include <QTextStream>

#include "Cli.h"

int main(int argc, char** argv) {
    // The printouts lay text out with the system's fonts, which takes a GUI application; the
    // command line never opens a window, so it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    return cli::run(app.arguments().mid(1), QCoreApplication::applicationDirPath(), out, err);
}
