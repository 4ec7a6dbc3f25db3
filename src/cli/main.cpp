// trivola-cli: the program's work without windows (trivola-cli --help).
#include <QGuiApplication>
#include <QTextStream>

#include "Cli.h"
#include "platform/db/Connection.h"
#include "platform/report/BundledFonts.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QtMessageHandler qtDefault = nullptr;

// Standard error carries the program's own messages: the platform's remark that a headless
// session has no runtime folder is noise there.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    qtDefault(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    // The printouts lay text out with the system's fonts, which takes a GUI application; the
    // command line never opens a window, so it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qtDefault = qInstallMessageHandler(quietHandler);
#ifdef Q_OS_WIN
    // What the command prints is UTF-8: a Windows console shows it as such only when told so.
    // The console is the user's, shared with what runs after: its code page is given back.
    struct ConsoleCodePage {
        UINT before = GetConsoleOutputCP();
        ConsoleCodePage() { SetConsoleOutputCP(CP_UTF8); }
        ~ConsoleCodePage() {
            if (before != 0) SetConsoleOutputCP(before);
        }
    } codePage;
#endif
    QGuiApplication app(argc, argv);
    report::loadBundledFonts(QCoreApplication::applicationDirPath());
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    const int status =
        cli::run(app.arguments().mid(1), QCoreApplication::applicationDirPath(), out, err);
    // The engine's threads (a restore's, an attachment's still detaching after a failure) end
    // before the process does, never while it tears down.
    db::Connection::shutdownEngine();
    return status;
}
