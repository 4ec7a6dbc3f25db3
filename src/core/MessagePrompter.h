#pragma once

#include <QPointer>

#include "platform/ui/QtPrompter.h"

// The prompter of the program's windows: message boxes and file dialogs over the window, and
// lists of lines in the message window TMessageForm, as a question before an operation goes on
// (modal) or as a reminder among the main window's child windows.
class MessagePrompter : public ui::QtPrompter {
  public:
    explicit MessagePrompter(QWidget* parent = nullptr) : QtPrompter(parent), m_owner(parent) {}

    bool askToContinue(const QStringList& lines, bool mayContinue) override;
    void remind(const QStringList& lines) override;

  private:
    QPointer<QWidget> m_owner;
};
