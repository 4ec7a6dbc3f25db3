#pragma once

#include <QString>
#include <functional>

#include "platform/db/Backup.h"
#include "platform/ui/Prompter.h"

class TData;

namespace core {

// The steps of "Backup del database…" and "Ripristino del database…", for the main window and
// trivola-cli alike: the file asked through the prompter, the engine's lines passed on as
// progress, the closing message. Nothing here shows a window.
class BackupRestore {
  public:
    // Questions asked by name, for whoever answers without reading them.
    static constexpr ui::Question ReplaceDatabase{"replace-database"};  // restore over it?

    using Progress = db::Backup::Progress;

    // data: the program's data module (open or not); programDir: where the settings are kept.
    BackupRestore(TData& data, ui::Prompter& prompter, QString programDir);

    // Closes every window that works on the open database before a restore closes it; false
    // when one would not close (the restore is then abandoned). None by default.
    void setCloseWindows(std::function<bool()> closeWindows) {
        m_closeWindows = std::move(closeWindows);
    }

    // "Backup del database…": the file is asked for (a dated name in Backup/ offered), then
    // written; answers it, empty when the user gave up.
    QString AskAndBackup(const Progress& progress = {});
    // The backup of the module's database to file (empty: the dated name in Backup/); answers
    // the file written and tells where it is.
    QString BackupTo(const QString& file, const Progress& progress = {});

    // "Ripristino del database…": the backup file is asked for, then restored over the module's
    // database (RestoreFrom). True when restored.
    bool AskAndRestore(const Progress& progress = {});
    // Restores file into target (empty: the module's database). The open database is replaced
    // only after "Il database è aperto. …" is answered Yes, another existing one only after
    // its own question; a backup of what is replaced is taken first. The module's database is
    // closed for the swap and opened again afterwards, whatever happened.
    bool RestoreFrom(const QString& file, const QString& target = {},
                     const Progress& progress = {});

    static const QString kBackupCaption;
    static const QString kRestoreCaption;

  private:
    void write(const QString& file, const Progress& progress, bool replace);
    // Why file may not take a backup, or target a restored database: the output-path rules,
    // with Backup/ beside the database open to backups and the program's DataBase folder to
    // restores. Empty when it may.
    QString backupRefusal(const QString& file) const;
    QString restoreRefusal(const QString& target) const;
    void tellWritten(const QString& file);
    // The copy of target taken before it is replaced; answers the line naming it.
    QString safetyCopy(const QString& target, const Progress& progress);

    TData& m_data;
    ui::Prompter& m_prompter;
    QString m_programDir;
    std::function<bool()> m_closeWindows;
};

}  // namespace core
