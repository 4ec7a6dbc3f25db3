#include "ProgressForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

TProgressForm::TProgressForm(QWidget* owner, int maximum)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Importazione dati"));
    lblTitle = new QLabel(QStringLiteral("Importazione in corso: Attendere"), this);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblTitle->setWordWrap(true);
    lblProgress = new QLabel(this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblProgress);
    layout->addWidget(ProgressBar);
    setFixedWidth(360);
    SetMax(maximum);
    UpdateLabel();
}

void TProgressForm::SetMax(int maximum) {
    m_maximum = maximum;
    ProgressBar->setRange(0, std::max(maximum, 0));
    ProgressBar->setValue(std::clamp(m_position, 0, std::max(maximum, 0)));
}

void TProgressForm::UpdateLabel() {
    lblProgress->setText(QStringLiteral("%1 di %2").arg(m_position).arg(m_maximum - 1));
}

void TProgressForm::Advance() {
    ++m_position;
    // painting tens of thousands of steps would cost more than the work: the window shows where
    // the work is a few dozen times a second, and the last step
    if (m_painted.isValid() && m_painted.elapsed() < 40 && m_position < m_maximum - 1) return;
    ProgressBar->setValue(std::clamp(m_position, 0, std::max(m_maximum, 0)));
    UpdateLabel();
    QCoreApplication::processEvents();
    m_painted.start();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    // only its owner's code ends it, by destroying it
    event->ignore();
}
