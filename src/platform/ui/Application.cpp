/*
 * Hands every event delivery to notifyGuarded instead of calling QApplication::notify directly.
 */
#include "Application.h"

#include "platform/ui/ErrorReporting.h"

namespace ui {

bool Application::notify(QObject* receiver, QEvent* event) {
    return notifyGuarded(*this, receiver, event);
}

}  // namespace ui
