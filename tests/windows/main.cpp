#include <gtest/gtest.h>

#include "platform/report/BundledFonts.h"
#include "platform/ui/Application.h"

// The Windows tests' main block: the program's application object, as in the Linux tests, on
// the offscreen platform unless told otherwise, with the fonts the Windows folder carries.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application app(argc, argv);
    // the printouts' font, which scripts/test-windows puts beside the tests as beside the program
    report::loadBundledFonts(QCoreApplication::applicationDirPath());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
