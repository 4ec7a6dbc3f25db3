#include <QApplication>

#include "core/Startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return core::runProgram(app, {});
}
