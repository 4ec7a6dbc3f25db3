#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "platform/ui/Prompter.h"
#include "support/Printers.h"

// A Prompter for tests: each call must match the next scripted step (kind, text, caption) and
// gets that step's answer. A mismatch or an unexpected call fails the running test; a step
// left over fails it when the prompter is destroyed.
class ScriptedPrompter : public ui::Prompter {
  public:
    ~ScriptedPrompter() override;

    // buttons and icon, when given, must be those of the box too.
    ScriptedPrompter& expectAsk(const QString& text, const QString& caption, ui::Button answer,
                                ui::Buttons buttons = {}, std::optional<ui::Icon> icon = {});
    ScriptedPrompter& expectShow(const QString& text, const QString& caption);
    // A message whose text begins with start (the rest is the engine's own words).
    ScriptedPrompter& expectShowStartingWith(const QString& start, const QString& caption);
    // A message with details (showWithDetails) that hold detailsFragment; the text is exact.
    ScriptedPrompter& expectShowWithDetails(const QString& text, const QString& caption,
                                            const QString& detailsFragment);
    // A list of lines before an operation goes on; mayContinue must match the window's switch.
    // goOn: the user chose "Continua".
    ScriptedPrompter& expectLines(const QStringList& lines, bool mayContinue, bool goOn);
    ScriptedPrompter& expectReminder(const QStringList& lines);
    // A reminder with, among its lines, one holding fragment.
    ScriptedPrompter& expectReminderWith(const QString& fragment);
    // Any file dialog (open, save, image) with this caption; answers the path ("" = gave up).
    ScriptedPrompter& expectFile(const QString& caption, const QString& path);

    using ui::Prompter::ask;
    using ui::Prompter::askToContinue;
    ui::Button ask(const QString& text, const QString& caption, ui::Icon icon, ui::Buttons buttons,
                   ui::Button defaultButton) override;
    void show(const QString& text, const QString& caption, ui::Icon icon) override;
    void showWithDetails(const QString& text, const QString& caption, ui::Icon icon,
                         const QString& details) override;
    QString openFile(const QString& caption, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& filter,
                     const QString& suggestedName) override;
    QString openImage(const QString& caption) override;
    bool askToContinue(const QStringList& lines, bool mayContinue) override;
    void remind(const QStringList& lines) override;

    // Everything shown or asked so far, one line per call.
    const QStringList& log() const { return m_log; }
    // The details of every message shown with details, in order.
    const QStringList& details() const { return m_details; }
    // The name the last save dialog proposed.
    const QString& suggestedName() const { return m_suggestedName; }
    bool done() const { return m_steps.empty(); }

  private:
    enum class Kind { Ask, Show, File, Lines, Reminder };
    struct Step {
        Kind kind;
        QString text;
        QString caption;
        ui::Button answer = ui::Button::None;
        QString path;
        ui::Buttons buttons = {};
        std::optional<ui::Icon> icon = {};
        enum class Match { Exact, Start, Contains } match = Match::Exact;
        std::optional<QString> details = {};  // a fragment the details must hold
    };
    Step take(Kind kind, const QString& text, const QString& caption);

    std::deque<Step> m_steps;
    QStringList m_log;
    QStringList m_details;
    QString m_suggestedName;
};
