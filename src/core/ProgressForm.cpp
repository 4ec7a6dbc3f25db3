#include "ProgressForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

TProgressForm::TProgressForm(QWidget* owner, int maximum)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Importazione dati"));
    auto* title = new QLabel(QStringLiteral("Importazione in corso: Attendere"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    lblProgress = new QLabel(this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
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
    ProgressBar->setValue(std::clamp(m_position, 0, std::max(m_maximum, 0)));
    UpdateLabel();
    QCoreApplication::processEvents();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    // only its owner's code ends it, by destroying it
    event->ignore();
}
