#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/ui/Prompter.h"

namespace ui {

// Message boxes and file dialogs over a parent window, with Italian button texts.
class QtPrompter : public Prompter {
  public:
    explicit QtPrompter(QWidget* parent = nullptr) : m_parent(parent) {}

    using Prompter::ask;
    using Prompter::askToContinue;
    Button ask(const QString& text, const QString& caption, Icon icon, Buttons buttons,
               Button defaultButton) override;
    void show(const QString& text, const QString& caption, Icon icon) override;
    // The details behind the box's "Dettagli…" button (and in the log).
    void showWithDetails(const QString& text, const QString& caption, Icon icon,
                         const QString& details) override;
    QString openFile(const QString& caption, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& filter,
                     const QString& suggestedName) override;
    QString openImage(const QString& caption) override;

    // A "\r" in a message, alone or before "\n", is one line break.
    static QString lineBreaks(const QString& text);

    // The file dialog openFile and saveFile show, with its words in Italian; a save dialog asks
    // nothing about a file already there (saveFile asks that itself, in Italian).
    static std::unique_ptr<QFileDialog> fileDialog(QWidget* parent, const QString& caption,
                                                   const QString& filter,
                                                   const QString& suggestedName, bool save);

    // The captions of the button that shows and hides a box's details.
    static QString showDetailsCaption() { return QString::fromUtf8("Dettagli…"); }
    static QString hideDetailsCaption() { return QStringLiteral("Nascondi dettagli"); }

  private:
    Button run(const QString& text, const QString& caption, Icon icon, Buttons buttons,
               Button defaultButton, const QString& details);

    QPointer<QWidget> m_parent;
};

}  // namespace ui
