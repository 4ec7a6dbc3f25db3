/*
 * Decides who shows an error and runs event delivery behind the guard. ScopedReporter objects put
 * reporters on a shared stack for their lifetime, and reportError uses the last one, or a message
 * box when the stack is empty. The stack holds plain pointers without a lock.
 */
#include "ErrorReporting.h"

#include <QApplication>
#include <algorithm>
#include <vector>

#include "platform/dataset/Errors.h"
#include "platform/ui/QtPrompter.h"

namespace ui {

namespace {

// The installed reporters, last installed last. Errors come out of any event anywhere in the
// program, so the stack belongs to the process, like Qt's own message handler.
std::vector<ErrorReporter*>& installed() {
    static std::vector<ErrorReporter*> reporters;
    return reporters;
}

ErrorReporter& defaultReporter() {
    static QtPrompter prompter;
    static BoxReporter reporter(prompter);
    return reporter;
}

}  // namespace

BoxReporter::BoxReporter(Prompter& prompter, QString prefix)
    : m_prompter(prompter), m_prefix(std::move(prefix)) {}

void BoxReporter::report(const std::exception& error, const QString& text) {
    // The prefix is joined as it stands, so any space or colon after it must be part of it.
    m_prompter.showWithDetails(m_prefix + text, caption(), Icon::Error, errorDetails(error));
}

ScopedReporter::ScopedReporter(ErrorReporter& reporter) : m_reporter(reporter) {
    installed().push_back(&reporter);
}

ScopedReporter::~ScopedReporter() {
    std::vector<ErrorReporter*>& reporters = installed();
    // Searching from the end removes the latest entry of this reporter, also when scopes end out
    // of order: A, B, A becomes A, B.
    const auto it = std::find(reporters.rbegin(), reporters.rend(), &m_reporter);
    if (it != reporters.rend()) reporters.erase(std::next(it).base());
}

ErrorReporter& currentReporter() {
    const std::vector<ErrorReporter*>& reporters = installed();
    return reporters.empty() ? defaultReporter() : *reporters.back();
}

void reportError(const std::exception& error) {
    if (dynamic_cast<const ds::Abort*>(&error)) return;
    currentReporter().report(error, errorText(error));
}

bool notifyGuarded(QApplication& application, QObject* receiver, QEvent* event) {
    // The qualified call skips virtual dispatch; otherwise an override of notify that calls this
    // function would recurse endlessly.
    return runGuarded([&] { return application.QApplication::notify(receiver, event); });
}

}  // namespace ui
