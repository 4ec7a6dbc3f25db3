#pragma once

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>
#include <memory>

namespace core {

// How a register or the competitions are opened from their list: the modal list window, the
// key it hands back, whether an open child window already shows that key, and how a new one
// is opened.
template <typename Key>
struct ListOpening {
    std::function<std::unique_ptr<QDialog>()> makeList;
    std::function<Key(QDialog& list)> selectedKey;
    std::function<bool(QWidget* child, const Key& key)> shows;
    std::function<void(const Key& key)> openNew;
};

// Shows the list modally; on OK brings an open child window with the chosen key to the front
// (restoring it when minimised), or else opens a new one. A zero or empty key always opens a
// new window, which shows an empty record.
template <typename Key>
void openFromList(QMdiArea& area, const ListOpening<Key>& how) {
    const QList<QMdiSubWindow*> before = area.subWindowList();
    Key key{};
    {
        std::unique_ptr<QDialog> list = how.makeList();
        if (list->exec() != QDialog::Accepted) return;
        key = how.selectedKey(*list);
    }
    if (key != Key{}) {
        for (QMdiSubWindow* sub : before) {
            if (!area.subWindowList().contains(sub) || !how.shows(sub->widget(), key)) continue;
            if (sub->isMinimized()) sub->showNormal();
            area.setActiveSubWindow(sub);
            sub->raise();
            return;
        }
    }
    how.openNew(key);
}

// Closes a window that may be shown as a child window: then its frame in the main window goes
// with it (closing the window alone would leave an empty frame behind); a window that stands on
// its own closes itself. Either way the window's closeEvent is asked first.
inline void closeFrameOrSelf(QWidget& window) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window.parentWidget()))
        frame->close();
    else
        window.close();
}

}  // namespace core
