#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/ui/ErrorText.h"

class QApplication;
class QEvent;

namespace ui {

class Prompter;

// Shows an error that no one else handled. Reporters form a stack: the last one installed (and
// still installed) receives every error; with none installed, a plain message box shows it.
class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;
    // `text` is what the user reads of `error` (see errorText); a silent Abort never arrives here.
    virtual void report(const std::exception& error, const QString& text) = 0;
};

// A message box through a Prompter: caption "Errore", error icon, OK; the text after a prefix
// of the reporter's own ("\r" is a line break, as in every message), the error's details
// behind "Dettagli".
class BoxReporter : public ErrorReporter {
  public:
    explicit BoxReporter(Prompter& prompter, QString prefix = {});
    void report(const std::exception& error, const QString& text) override;

    static QString caption() { return QStringLiteral("Errore"); }

  private:
    Prompter& m_prompter;
    QString m_prefix;
};

// Installs a reporter for as long as it lives; destroying it uninstalls that reporter, wherever
// it is in the stack, so windows may close in any order.
class ScopedReporter {
  public:
    explicit ScopedReporter(ErrorReporter& reporter);
    ~ScopedReporter();
    ScopedReporter(const ScopedReporter&) = delete;
    ScopedReporter& operator=(const ScopedReporter&) = delete;

  private:
    ErrorReporter& m_reporter;
};

// The reporter errors go to now.
ErrorReporter& currentReporter();


// Hands an error to the current reporter; an Abort is silent. Controls call it when they catch
// a refusal themselves (a rejected field value) instead of letting it run out of an event.
void reportError(const std::exception& error);

// Runs an event handler behind the error guard: an exception it lets out is reported and the
// handler counts as having done nothing (false).
template <typename Handler>
bool runGuarded(Handler&& handler) {
    try {
        return handler();
    } catch (const std::exception& error) {
        reportError(error);
        return false;
    }
}

// Connects a signal to a handler that runs behind the error guard: an exception the handler
// lets out is reported inside the slot and never travels through Qt's signal emission (which
// Qt does not allow). The handler takes the signal's arguments, or fewer.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver,
                                       Handler handler) {
    return QObject::connect(
        sender, signal, receiver, [receiver, handler = std::move(handler)](auto&&... args) mutable {
            runGuarded([&] {
                if constexpr (std::is_member_function_pointer_v<Handler>) {
                    if constexpr (std::is_invocable_v<Handler, Receiver*, decltype(args)...>)
                        std::invoke(handler, receiver, std::forward<decltype(args)>(args)...);
                    else
                        std::invoke(handler, receiver);
                } else if constexpr (std::is_invocable_v<Handler&, decltype(args)...>) {
                    handler(std::forward<decltype(args)>(args)...);
                } else {
                    handler();
                }
                return true;
            });
        });
}

// Delivers an event as QApplication::notify does, behind the error guard.
bool notifyGuarded(QApplication& application, QObject* receiver, QEvent* event);

}  // namespace ui
