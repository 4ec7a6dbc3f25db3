#pragma once

#include <QString>
#include <functional>
#include <utility>

#include "platform/ui/Prompter.h"
#include "support/ScriptedPrompter.h"

// A prompter through which another PC saves while a question is open: the first question whose
// text holds fragment runs meanwhile, then every call goes to the script as usual.
class MeanwhilePrompter : public ui::Prompter {
  public:
    MeanwhilePrompter(ScriptedPrompter& script, QString fragment, std::function<void()> meanwhile)
        : m_script(script), m_fragment(std::move(fragment)), m_meanwhile(std::move(meanwhile)) {}

    ui::Button ask(const QString& text, const QString& caption, ui::Icon icon, ui::Buttons buttons,
                   ui::Button defaultButton) override {
        if (m_meanwhile && text.contains(m_fragment)) std::exchange(m_meanwhile, {})();
        return m_script.ask(text, caption, icon, buttons, defaultButton);
    }
    void show(const QString& text, const QString& caption, ui::Icon icon) override {
        m_script.show(text, caption, icon);
    }
    QString openFile(const QString& c, const QString& f) override {
        return m_script.openFile(c, f);
    }
    QString saveFile(const QString& c, const QString& f, const QString& s) override {
        return m_script.saveFile(c, f, s);
    }
    QString openImage(const QString& c) override { return m_script.openImage(c); }
    // Whether the other PC has saved yet.
    bool happened() const { return !m_meanwhile; }

  private:
    ScriptedPrompter& m_script;
    QString m_fragment;
    std::function<void()> m_meanwhile;
};
