#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace ui {

enum class Icon { None, Information, Warning, Error, Question };

enum class Button { None = 0, Ok = 1, Yes = 2, No = 4, Cancel = 8 };
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

// A question a rule asks, known by its name: whoever answers without reading the box (the
// command line's options) answers the name, and the words stay the rule's alone. Each rule
// declares the questions it asks as constants of its own.
struct Question {
    const char* name;
};

// The only way rules speak to the user: message boxes and file choices. Windows pass the
// real one (message boxes with Italian buttons); tests pass a scripted one. A "\r" inside a
// message is a line break.
class Prompter {
  public:
    virtual ~Prompter() = default;

    // A message box with the given buttons; answers the button pressed.
    virtual Button ask(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                       Button defaultButton) = 0;
    // The same box for a named question; whoever reads the box answers its text.
    virtual Button ask(const Question& question, const QString& text, const QString& caption,
                       Icon icon, Buttons buttons, Button defaultButton) {
        Q_UNUSED(question)
        return ask(text, caption, icon, buttons, defaultButton);
    }
    // A message box with an OK button.
    virtual void show(const QString& text, const QString& caption, Icon icon) = 0;
    // The same, with the technical text of a failure (the engine's English) kept out of the
    // sentence: behind the box's "Dettagli" button, and in the log. Empty details: a plain show.
    virtual void showWithDetails(const QString& text, const QString& caption, Icon icon,
                                 const QString& details) {
        if (!details.isEmpty()) qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(details));
        show(text, caption, icon);
    }
    // A file to read; empty when the user gave up.
    virtual QString openFile(const QString& caption, const QString& filter) = 0;
    // A file to write; empty when the user gave up.
    virtual QString saveFile(const QString& caption, const QString& filter,
                             const QString& suggestedName) = 0;
    // A picture to load; empty when the user gave up.
    virtual QString openImage(const QString& caption) = 0;

    // A list of lines before a long operation goes on: true when the user chose to continue.
    // mayContinue false: the list only explains a refusal and the answer is always false.
    // Windows show it in the program's message window; the default is a plain message box.
    virtual bool askToContinue(const QStringList& lines, bool mayContinue) {
        const QString text = lines.join(u'\r');
        if (!mayContinue) {
            show(text, QStringLiteral("Messaggio"), Icon::Warning);
            return false;
        }
        return ask(text, QStringLiteral("Messaggio"), Icon::Question, Button::Ok | Button::Cancel,
                   Button::Cancel) == Button::Ok;
    }
    // The same list for a named question.
    virtual bool askToContinue(const Question& question, const QStringList& lines,
                               bool mayContinue) {
        Q_UNUSED(question)
        return askToContinue(lines, mayContinue);
    }
    // A list of lines the user keeps in view while going on ("Promemoria"); nothing waits for it.
    virtual void remind(const QStringList& lines) {
        show(lines.join(u'\r'), QStringLiteral("Promemoria"), Icon::Information);
    }
};

}  // namespace ui
