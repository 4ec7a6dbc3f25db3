#pragma once

#include <QCoreApplication>
#include <QLayout>
#include <QPushButton>

#include "core/ProgressForm.h"
#include "federation/RegisterUpdate.h"

namespace federation {

// The progress window over a window, for as long as a pass over a spreadsheet runs. It shows
// itself when the pass begins, not before: the questions and dialogs that come first stay clear.
class ProgressWindow : public Progress {
  public:
    enum class Stop { No, Allowed };
    // Stop::Allowed puts "Interrompi" under the bar: the passes that offer it are one
    // transaction, so a stop leaves the database as it was. The click is seen at the pass's next
    // row (the window processes its events as the bar moves).
    explicit ProgressWindow(QWidget* owner, Stop stop = Stop::No) : m_form(owner, 0) {
        if (stop == Stop::Allowed) {
            m_stop = new QPushButton(QStringLiteral("Interrompi"), &m_form);
            m_form.layout()->addWidget(m_stop);
            QObject::connect(m_stop, &QPushButton::clicked, m_stop, [this] {
                m_stopped = true;
                m_stop->setEnabled(false);
                m_form.lblTitle->setText(QStringLiteral("Interruzione in corso: Attendere"));
            });
        }
    }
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
    bool stopRequested() override { return m_stopped; }

    // The button, for the tests that press it (null when the window offers no stop).
    QPushButton* stopButton() const { return m_stop; }

  private:
    void showNow() {
        if (!m_form.isVisible()) m_form.show();
        QCoreApplication::processEvents();
    }

    TProgressForm m_form;
    QPushButton* m_stop = nullptr;
    bool m_stopped = false;
};

}  // namespace federation
