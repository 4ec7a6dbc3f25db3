#pragma once

#include <QString>
#include <QTextStream>
#include <deque>
#include <stdexcept>
#include <vector>

#include "platform/ui/Prompter.h"

namespace cli {

// A question (or a file dialog) no option answered. The command stops where the rule asked it,
// so that nothing is decided on the user's behalf; text is what the box would have shown.
class UnansweredQuestion : public std::runtime_error {
  public:
    explicit UnansweredQuestion(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

  private:
    QString m_text;
};

// The Prompter of the command line: nobody sits in front of it, so every answer comes from the
// command's options, registered before the rule runs, each for a question by its name (the
// words of a question are the rule's to change). Messages are written to the messages
// stream (standard error); a question no registered answer fits throws UnansweredQuestion.
class AnswerPrompter : public ui::Prompter {
  public:
    explicit AnswerPrompter(QTextStream& messages) : m_messages(messages) {}

    // The question gets answer, as often as it is asked: an option such as --overwrite settles
    // the same question for every row.
    AnswerPrompter& answer(const ui::Question& question, ui::Button answer);
    // The next question not settled by name gets answer; each scripted answer is used once,
    // in the order given.
    AnswerPrompter& answerNext(ui::Button answer);
    // A file dialog whose caption contains fragment gets path (a FILE argument of the command).
    AnswerPrompter& answerFile(const QString& fragment, const QString& path);

    using ui::Prompter::ask;
    using ui::Prompter::askToContinue;
    ui::Button ask(const QString& text, const QString& caption, ui::Icon icon, ui::Buttons buttons,
                   ui::Button defaultButton) override;
    ui::Button ask(const ui::Question& question, const QString& text, const QString& caption,
                   ui::Icon icon, ui::Buttons buttons, ui::Button defaultButton) override;
    void show(const QString& text, const QString& caption, ui::Icon icon) override;
    // The sentence first, then the details on a line of their own: whoever reads a command's
    // output is a technician, who may need the engine's words.
    void showWithDetails(const QString& text, const QString& caption, ui::Icon icon,
                         const QString& details) override;
    QString openFile(const QString& caption, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& filter,
                     const QString& suggestedName) override;
    QString openImage(const QString& caption) override;
    // A list that may be continued is a question like any other, answered by name with Ok
    // (go on) or Cancel; a list that only refuses, and a reminder, are written out.
    bool askToContinue(const QStringList& lines, bool mayContinue) override;
    bool askToContinue(const ui::Question& question, const QStringList& lines,
                       bool mayContinue) override;
    void remind(const QStringList& lines) override;

    // Reminders are kept for the command to print as its data, instead of being written out.
    void keepReminders() { m_keepReminders = true; }
    const QStringList& reminders() const { return m_reminders; }

    // A message's "\r" line breaks as the terminal wants them.
    static QString plainText(const QString& text);
    // Writes a message for people to stream: every line break a newline, and one at its end,
    // so that on a terminal no line overwrites another and the next message starts afresh.
    static void writeMessage(QTextStream& stream, const QString& text);
    // A failure as the command line tells it: the Italian sentence, then "Dettagli: " and the
    // technical text on a line of their own when there is any.
    static void writeFailure(QTextStream& stream, const QString& text, const QString& details);

  private:
    struct Answer {
        QByteArray question;
        ui::Button button = ui::Button::None;
    };
    struct FileAnswer {
        QString fragment;
        QString path;
    };
    QString file(const QString& caption);
    const Answer* settled(const ui::Question& question) const;

    QTextStream& m_messages;
    std::vector<Answer> m_answers;
    std::deque<ui::Button> m_script;
    std::vector<FileAnswer> m_files;
    bool m_keepReminders = false;
    QStringList m_reminders;
};

}  // namespace cli
