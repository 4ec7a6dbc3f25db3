#include "core/Startup.h"
#include "core/TerminationSignals.h"
#include "federation/Federation.h"
#include "platform/db/Client.h"
#include "platform/db/Connection.h"
#include "platform/report/BundledFonts.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtPrompter.h"
#include "registers/Registers.h"
#include "shell/Shell.h"

int main(int argc, char** argv) {
    core::blockTerminationSignals();  // before any thread exists
    ui::Application app(argc, argv);
    report::loadBundledFonts(QCoreApplication::applicationDirPath());
    // Without the database engine nothing of the program works: say what to copy where, and end.
    if (const QString missing = db::clientMissing(); !missing.isEmpty()) {
        ui::QtPrompter().show(missing, QStringLiteral("Trivola"), ui::Icon::Error);
        return 1;
    }
    const int status = core::runProgram(app, [](TMainForm& main, TData& data) {
        registers::install(main, data);
        shell::install(main, data);
        federation::install(main, data);
    });
    // every window and the database are closed: the engine's threads end before the process
    db::Connection::shutdownEngine();
    return status;
}
