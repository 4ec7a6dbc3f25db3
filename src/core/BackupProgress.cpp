#include "BackupProgress.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include "ProgressForm.h"

namespace core {

BackupProgress::BackupProgress(QWidget* owner, QString title)
    : m_owner(owner), m_title(std::move(title)) {}

BackupProgress::~BackupProgress() = default;

db::Backup::Progress BackupProgress::callback() {
    return [this](const QString& line) {
        step(line);
        return true;
    };
}

void BackupProgress::step(const QString& line) {
    if (!m_form) {
        // no count is known beforehand: the bar only shows that the work goes on
        m_form = std::make_unique<TProgressForm>(m_owner, 0);
        m_form->setWindowTitle(m_title);
        m_form->lblTitle->setText(m_title + QStringLiteral(": Attendere"));
        m_form->lblProgress->clear();
        m_form->show();
    }
    // painting every line would cost more than the work: a few dozen times a second at most
    if (m_painted.isValid() && m_painted.elapsed() < 40) return;
    if (!line.isEmpty()) {
        const QFontMetrics metrics(m_form->lblProgress->font());
        m_form->lblProgress->setText(
            metrics.elidedText(line.trimmed(), Qt::ElideRight, m_form->width() - 30));
    }
    QCoreApplication::processEvents();
    m_painted.start();
}

}  // namespace core
