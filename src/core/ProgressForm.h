#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

// Shown while a long import or export runs: always on top, and the user cannot close it; the
// operation that made it destroys it.
class TProgressForm : public QDialog {
    Q_OBJECT

  public:
    TProgressForm(QWidget* owner, int maximum);

    void SetMax(int maximum);
    void UpdateLabel();
    // One step more, and the window repaints.
    void Advance();

    QLabel* lblTitle;     // "Importazione in corso: Attendere", or what the operation says
    QLabel* lblProgress;
    QProgressBar* ProgressBar;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}  // Esc does not close it either

  private:
    int m_position = 1;
    int m_maximum = 0;
    QElapsedTimer m_painted;  // since the window last showed a step
};
