#pragma once

#include <QApplication>

namespace ui {

// The program's application object: every event handler runs behind the error guard, so that an
// exception a handler lets out is shown by the current error reporter (a silent Abort shows
// nothing) and the message loop goes on.
class Application : public QApplication {
    Q_OBJECT

  public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui
