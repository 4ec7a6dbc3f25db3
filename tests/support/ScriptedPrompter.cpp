/*
 * Plays back a queue of expected dialog calls and turns each deviation into a googletest failure.
 * The expect functions append steps at the back; the dialog overrides all go through take, which
 * logs the call, removes the front step, compares the two and hands the step back for its answer
 * or path. Steps must therefore be queued in the order the dialogs will come. The failures are
 * non-fatal, so the code under test still gets an answer and runs on.
 */
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace {
// Takes an int because Kind is private to ScriptedPrompter. The names follow the order of its
// enumerators: a new kind without a name here would read past the array.
const char* kindName(int k) {
    const char* const names[] = {"ask", "show", "file", "lines", "reminder"};
    return names[k];
}
}  // namespace

ScriptedPrompter::~ScriptedPrompter() {
    for (const Step& s : m_steps)
        ADD_FAILURE() << "scripted " << kindName(static_cast<int>(s.kind))
                      << " never came: " << s.text.toStdString() << " / "
                      << s.caption.toStdString();
}

ScriptedPrompter& ScriptedPrompter::expectAsk(const QString& text, const QString& caption,
                                              ui::Button answer, ui::Buttons buttons,
                                              std::optional<ui::Icon> icon) {
    m_steps.push_back({Kind::Ask, text, caption, answer, {}, buttons, icon});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectShow(const QString& text, const QString& caption) {
    m_steps.push_back({Kind::Show, text, caption, ui::Button::Ok, {}});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectShowStartingWith(const QString& start,
                                                           const QString& caption) {
    // Step is filled by position: the two empty braces before the match are the buttons and the
    // icon.
    m_steps.push_back({Kind::Show, start, caption, ui::Button::Ok, {}, {}, {}, Step::Match::Start});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectShowWithDetails(const QString& text,
                                                          const QString& caption,
                                                          const QString& detailsFragment) {
    Step s{Kind::Show, text, caption, ui::Button::Ok, {}};
    s.details = detailsFragment;
    m_steps.push_back(s);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectFile(const QString& caption, const QString& path) {
    // File dialogs carry no text, so only the caption identifies the step.
    m_steps.push_back({Kind::File, {}, caption, ui::Button::None, path});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectLines(const QStringList& lines, bool mayContinue,
                                                bool goOn) {
    // The list is joined into one string, so "a" and "b" compare as "a\nb". The caption stands for
    // mayContinue, which lets take's caption check cover the switch too.
    m_steps.push_back({Kind::Lines, lines.join(u'\n'),
                       mayContinue ? QStringLiteral("Continua") : QStringLiteral("Ferma"),
                       goOn ? ui::Button::Ok : ui::Button::Cancel, {}});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectReminder(const QStringList& lines) {
    m_steps.push_back({Kind::Reminder, lines.join(u'\n'), QStringLiteral("Promemoria"),
                       ui::Button::Ok, {}});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectReminderWith(const QString& fragment) {
    // The fragment is sought in the joined lines, not line by line.
    m_steps.push_back({Kind::Reminder, fragment, QStringLiteral("Promemoria"), ui::Button::Ok, {},
                       {}, {}, Step::Match::Contains});
    return *this;
}

ScriptedPrompter::Step ScriptedPrompter::take(Kind kind, const QString& text,
                                              const QString& caption) {
    // Logged before any check, so unexpected calls appear as well.
    m_log << QStringLiteral("%1: %2 | %3")
                 .arg(QString::fromLatin1(kindName(static_cast<int>(kind))), text, caption);
    if (m_steps.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(static_cast<int>(kind)) << ": "
                      << text.toStdString() << " / " << caption.toStdString();
        return {kind, text, caption, ui::Button::Cancel, {}};
    }
    Step s = m_steps.front();
    m_steps.pop_front();
    // A step of the wrong kind is used up all the same, so one missing dialog can make the later
    // ones fail too.
    EXPECT_EQ(static_cast<int>(s.kind), static_cast<int>(kind))
        << "expected " << kindName(static_cast<int>(s.kind)) << ", got "
        << kindName(static_cast<int>(kind)) << ": " << text.toStdString();
    if (s.match == Step::Match::Start) {
        EXPECT_TRUE(text.startsWith(s.text)) << text.toStdString();
    } else if (s.match == Step::Match::Contains) {
        EXPECT_TRUE(text.contains(s.text)) << text.toStdString();
    } else if (kind != Kind::File) {
        EXPECT_EQ(s.text.toStdString(), text.toStdString());
    }
    EXPECT_EQ(s.caption.toStdString(), caption.toStdString());
    return s;
}

ui::Button ScriptedPrompter::ask(const QString& text, const QString& caption, ui::Icon icon,
                                 ui::Buttons buttons, ui::Button) {
    const Step s = take(Kind::Ask, text, caption);
    // Buttons left out of expectAsk are not compared; the same goes for the icon below.
    if (s.buttons != ui::Buttons()) {
        EXPECT_EQ(buttons.toInt(), s.buttons.toInt()) << "buttons of: " << text.toStdString();
    }
    if (s.icon) {
        EXPECT_EQ(static_cast<int>(icon), static_cast<int>(*s.icon))
            << "icon of: " << text.toStdString();
    }
    EXPECT_TRUE(buttons.testFlag(s.answer)) << "the scripted answer is not among the buttons";
    return s.answer;
}

void ScriptedPrompter::show(const QString& text, const QString& caption, ui::Icon) {
    const Step s = take(Kind::Show, text, caption);
    // Details expected by the script can only be met through showWithDetails.
    if (s.details) ADD_FAILURE() << "a message without details: " << text.toStdString();
}

void ScriptedPrompter::showWithDetails(const QString& text, const QString& caption, ui::Icon,
                                       const QString& details) {
    // Empty details leave no entry, so this list can be shorter than the number of calls.
    if (!details.isEmpty()) m_details << details;
    const Step s = take(Kind::Show, text, caption);
    if (s.details) {
        // Checked separately because an empty fragment is contained in every string, even an empty
        // one.
        EXPECT_FALSE(details.isEmpty()) << "no details with: " << text.toStdString();
        EXPECT_TRUE(details.contains(*s.details)) << details.toStdString();
    }
}

QString ScriptedPrompter::openFile(const QString& caption, const QString&) {
    return take(Kind::File, {}, caption).path;
}

QString ScriptedPrompter::saveFile(const QString& caption, const QString&,
                                   const QString& suggestedName) {
    m_suggestedName = suggestedName;
    return take(Kind::File, {}, caption).path;
}

QString ScriptedPrompter::openImage(const QString& caption) {
    return take(Kind::File, {}, caption).path;
}

bool ScriptedPrompter::askToContinue(const QStringList& lines, bool mayContinue) {
    const Step s =
        take(Kind::Lines, lines.join(u'\n'),
             mayContinue ? QStringLiteral("Continua") : QStringLiteral("Ferma"));
    // Without mayContinue the result is false even if the step was scripted with goOn.
    return mayContinue && s.answer == ui::Button::Ok;
}

void ScriptedPrompter::remind(const QStringList& lines) {
    take(Kind::Reminder, lines.join(u'\n'), QStringLiteral("Promemoria"));
}
