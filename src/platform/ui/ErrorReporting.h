#pragma once

#include <QString>
#include <exception>

class QApplication;
class QEvent;
class QObject;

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
// of the reporter's own ("\r" is a line break, as in every message).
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

// The text the user reads: a UserError's message, a database error's full text, else what().
QString errorText(const std::exception& error);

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

// Delivers an event as QApplication::notify does, behind the error guard.
bool notifyGuarded(QApplication& application, QObject* receiver, QEvent* event);

}  // namespace ui
