#include "core/Startup.h"
#include "core/TerminationSignals.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    core::blockTerminationSignals();  // before any thread exists
    ui::Application app(argc, argv);
    return core::runProgram(app, {});
}
