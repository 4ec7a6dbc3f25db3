#include "shell/Shell.h"
#include "core/Startup.h"
#include "core/TerminationSignals.h"
#include "federation/Federation.h"
#include "platform/ui/Application.h"
#include "registers/Registers.h"

int main(int argc, char** argv) {
    core::blockTerminationSignals();  // before any thread exists
    ui::Application app(argc, argv);
    return core::runProgram(app, [](TMainForm& main, TData& data) {
        registers::install(main, data);
        shell::install(main, data);
        federation::install(main, data);
    });
}
