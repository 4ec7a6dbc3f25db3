#pragma once

#include <QCoreApplication>

#include "core/ProgressForm.h"
#include "federation/RegisterUpdate.h"

namespace federation {

// The progress window over a window, for as long as a pass over a spreadsheet runs. It shows
// itself when the pass begins, not before: the questions and dialogs that come first stay clear.
class ProgressWindow : public Progress {
  public:
    explicit ProgressWindow(QWidget* owner) : m_form(owner, 0) {}
    void setLabel(const QString& text) override {
        m_form.lblProgress->setText(text);
        showNow();
    }
    void setHeading(const QString& text) override {
        m_form.lblTitle->setText(text);
        showNow();
    }
    void setMaximum(int rows) override {
        m_form.SetMax(rows);
        m_form.UpdateLabel();
        showNow();
    }
    void advance() override { m_form.Advance(); }
    void done() override { m_form.hide(); }

  private:
    void showNow() {
        if (!m_form.isVisible()) m_form.show();
        QCoreApplication::processEvents();
    }

    TProgressForm m_form;
};

}  // namespace federation
