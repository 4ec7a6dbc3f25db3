#pragma once

#include <QGuiApplication>

namespace ui {

// The hourglass for as long as a long operation runs in the window's own thread. Message boxes
// asked meanwhile show the ordinary arrow (QtPrompter sees to it).
class BusyCursor {
  public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace ui
