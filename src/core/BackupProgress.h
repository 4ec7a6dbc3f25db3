#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/db/Backup.h"

class QWidget;
class TProgressForm;

namespace core {

// The progress window of a backup or a restore: shown at the engine's first line (a file
// dialog may come first), each line written under the title, the window kept painted while the
// engine works; it goes with this object.
class BackupProgress {
  public:
    BackupProgress(QWidget* owner, QString title);
    ~BackupProgress();
    BackupProgress(const BackupProgress&) = delete;
    BackupProgress& operator=(const BackupProgress&) = delete;

    db::Backup::Progress callback();
    // The window, once shown (for pictures and tests).
    TProgressForm* form() const { return m_form.get(); }

  private:
    void step(const QString& line);

    QPointer<QWidget> m_owner;
    QString m_title;
    std::unique_ptr<TProgressForm> m_form;
    QElapsedTimer m_painted;
};

}  // namespace core
