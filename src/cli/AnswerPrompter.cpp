/*
 * Answers the questions of the rules from lists filled beforehand, and writes their messages to a
 * stream. A question with a name is looked up among the registered answers first; failing that it
 * takes the head of the script, and if that does not fit either, UnansweredQuestion is thrown.
 * File dialogs are matched by their caption, and a list that may be continued takes only a
 * registered answer.
 */
#include "AnswerPrompter.h"

namespace cli {

namespace {

// An answer the box does not offer would be a choice the window never allows.
bool offered(ui::Buttons buttons, ui::Button button) {
    return buttons.testFlag(button);
}

}  // namespace

AnswerPrompter& AnswerPrompter::answer(const ui::Question& question, ui::Button answer) {
    m_answers.push_back({QByteArray(question.name), answer});
    return *this;
}

AnswerPrompter& AnswerPrompter::answerNext(ui::Button answer) {
    m_script.push_back(answer);
    return *this;
}

AnswerPrompter& AnswerPrompter::answerFile(const QString& fragment, const QString& path) {
    m_files.push_back({fragment, path});
    return *this;
}

// The first answer registered for a name wins, so a second one for the same question has no
// effect. The pointer leads into m_answers and holds only until the next call of answer().
const AnswerPrompter::Answer* AnswerPrompter::settled(const ui::Question& question) const {
    for (const Answer& a : m_answers)
        if (a.question == question.name) return &a;
    return nullptr;
}

ui::Button AnswerPrompter::ask(const ui::Question& question, const QString& text,
                               const QString& caption, ui::Icon icon, ui::Buttons buttons,
                               ui::Button defaultButton) {
    // A registered answer the box does not offer is passed over: with Yes registered and only Ok
    // and Cancel offered, the script is tried next.
    if (const Answer* a = settled(question); a && offered(buttons, a->button)) return a->button;
    return ask(text, caption, icon, buttons, defaultButton);
}

ui::Button AnswerPrompter::ask(const QString& text, const QString&, ui::Icon, ui::Buttons buttons,
                               ui::Button) {
    // Only the head of the script is tried. If the box does not offer it, it stays in the queue
    // and the question goes unanswered.
    if (!m_script.empty() && offered(buttons, m_script.front())) {
        const ui::Button b = m_script.front();
        m_script.pop_front();
        return b;
    }
    throw UnansweredQuestion(plainText(text));
}

void AnswerPrompter::show(const QString& text, const QString&, ui::Icon) {
    writeMessage(m_messages, text);
}

void AnswerPrompter::showWithDetails(const QString& text, const QString&, ui::Icon,
                                     const QString& details) {
    writeFailure(m_messages, text, details);
}

QString AnswerPrompter::openFile(const QString& caption, const QString&) {
    return file(caption);
}

QString AnswerPrompter::saveFile(const QString& caption, const QString&, const QString&) {
    return file(caption);
}

QString AnswerPrompter::openImage(const QString& caption) {
    return file(caption);
}

bool AnswerPrompter::askToContinue(const ui::Question& question, const QStringList& lines,
                                   bool mayContinue) {
    if (const Answer* a = settled(question);
        a && mayContinue && (a->button == ui::Button::Ok || a->button == ui::Button::Cancel))
        return a->button == ui::Button::Ok;
    return askToContinue(lines, mayContinue);
}

bool AnswerPrompter::askToContinue(const QStringList& lines, bool mayContinue) {
    if (!mayContinue) {
        // A list that only refuses passes through remind(), so after keepReminders() it is
        // collected instead of written.
        remind(lines);
        return false;
    }
    throw UnansweredQuestion(plainText(lines.join(u'\n')));
}

void AnswerPrompter::remind(const QStringList& lines) {
    if (m_keepReminders) {
        m_reminders << lines;
        return;
    }
    for (const QString& line : lines) writeMessage(m_messages, line);
}

QString AnswerPrompter::file(const QString& caption) {
    // Fragments are tried in the order registered, so the more specific one must be added first.
    for (const FileAnswer& f : m_files)
        if (caption.contains(f.fragment)) return f.path;
    throw UnansweredQuestion(plainText(caption));
}

QString AnswerPrompter::plainText(const QString& text) {
    QString plain = text;
    // The pairs go first: otherwise "a\r\nb" would end up with two newlines.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(u'\r', u'\n');
    return plain;
}

void AnswerPrompter::writeMessage(QTextStream& stream, const QString& text) {
    // Trailing breaks are removed before the single one is added, so an empty text still gives one
    // blank line.
    QString plain = plainText(text);
    while (plain.endsWith(u'\n')) plain.chop(1);
    stream << plain << '\n';
    stream.flush();
}

void AnswerPrompter::writeFailure(QTextStream& stream, const QString& text,
                                  const QString& details) {
    writeMessage(stream, text);
    if (!details.isEmpty()) writeMessage(stream, QStringLiteral("Dettagli: ") + details);
}

}  // namespace cli
