#include "MessagePrompter.h"

#include <QGuiApplication>
#include <QMdiArea>

#include "MessageForm.h"

namespace {

// The main window's child-window area the owner lives in, if any.
QMdiArea* mdiAreaOf(QWidget* w) {
    for (QWidget* up = w; up; up = up->parentWidget())
        if (auto* area = qobject_cast<QMdiArea*>(up)) return area;
    return w ? w->findChild<QMdiArea*>() : nullptr;  // the main window itself
}

}  // namespace

bool MessagePrompter::askToContinue(const QStringList& lines, bool mayContinue) {
    auto* form = new TMessageForm(m_owner, lines, false, mayContinue);  // deletes itself on close
    const bool busy = QGuiApplication::overrideCursor() != nullptr;
    if (busy) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool goOn = form->exec() == QDialog::Accepted;
    if (busy) QGuiApplication::restoreOverrideCursor();
    return mayContinue && goOn;
}

void MessagePrompter::remind(const QStringList& lines) {
    new TMessageForm(m_owner, lines, true, false, mdiAreaOf(m_owner));  // shows itself
}
