#pragma once

#include <QCoreApplication>

#include "core/ProgressForm.h"
#include "federation/RegisterUpdate.h"

namespace federation {

// The progress window over a window, for as long as a pass over a spreadsheet runs.
class ProgressWindow : public Progress {
  public:
    explicit ProgressWindow(QWidget* owner) : m_form(owner, 0) {
        m_form.show();
        QCoreApplication::processEvents();
    }
    void setLabel(const QString& text) override {
        m_form.lblProgress->setText(text);
        QCoreApplication::processEvents();
    }
    void setHeading(const QString& text) override {
        m_form.lblTitle->setText(text);
        QCoreApplication::processEvents();
    }
    void setMaximum(int rows) override {
        m_form.SetMax(rows);
        m_form.UpdateLabel();
    }
    void advance() override { m_form.Advance(); }
    void done() override { m_form.hide(); }

  private:
    TProgressForm m_form;
};

}  // namespace federation
