#include <QApplication>

#include "core/Startup.h"
#include "core/TerminationSignals.h"

int main(int argc, char** argv) {
    core::blockTerminationSignals();  // before any thread exists
    QApplication app(argc, argv);
    return core::runProgram(app, {});
}
