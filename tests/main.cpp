#include <gtest/gtest.h>

#include "core/TerminationSignals.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    core::blockTerminationSignals();  // as the program does, before any thread exists
    ui::Application app(argc, argv);  // the program's own, with its error guard
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
