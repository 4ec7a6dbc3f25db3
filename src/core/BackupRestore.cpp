#include "BackupRestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AutoBackup.h"
#include "Data.h"
#include "SchemaUpgrade.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/ui/OutputPaths.h"

namespace core {

const QString BackupRestore::kBackupCaption = QStringLiteral("Backup del database");
const QString BackupRestore::kRestoreCaption = QStringLiteral("Ripristino del database");

namespace {

const QString kFilter = QStringLiteral("Copie del database (*.fbk);;Tutti i file (*)");

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Equal text is enough for server paths, which cannot be looked up here. Otherwise links and ".."
// are resolved, so DataBase/../DataBase/a.fdb matches DataBase/a.fdb. Both files must exist:
// canonicalFilePath() is empty for a missing one, and two missing files would compare equal.
bool sameDatabase(const QString& a, const QString& b) {
    if (a == b) return true;
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

BackupRestore::BackupRestore(TData& data, ui::Prompter& prompter, QString programDir)
    : m_data(data), m_prompter(prompter), m_programDir(std::move(programDir)) {}

// Answers the file written, or an empty string when the user gives up the dialog. Refusals and
// engine errors leave as exceptions, before the success message.
QString BackupRestore::AskAndBackup(const Progress& progress) {
    const QString database = m_data.database();
    const QString suggested = db::Backup::defaultFile(database, m_programDir);
    const QString file = m_prompter.saveFile(kBackupCaption, kFilter, suggested);
    if (file.isEmpty()) return {};
    // The file dialog has already asked whether to replace a file there: the new copy is
    // written beside it and takes its place only when whole. On a server nothing is replaced.
    write(file, progress, !db::Backup::isRemote(database));
    tellWritten(file);
    return file;
}

QString BackupRestore::BackupTo(const QString& given, const Progress& progress) {
    const QString file = given.trimmed().isEmpty()
                             ? db::Backup::defaultFile(m_data.database(), m_programDir)
                             : given;
    // No dialog has asked about a file already there, so replace is false, unlike in AskAndBackup.
    write(file, progress, false);
    tellWritten(file);
    return file;
}

// An empty answer means the file may be written; otherwise it is the text to show. A server's path
// is not judged, since it names nothing on this computer.
QString BackupRestore::backupRefusal(const QString& file) const {
    const QString database = m_data.database();
    if (db::Backup::isRemote(database)) return {};
    // Backup/ beside the database is where copies belong, even when the database lies in the
    // program's folder; anywhere else the program's own files are out of reach.
    const QString folder = ui::detail::realPath(db::Backup::folderFor(database, m_programDir));
    const bool inBackupFolder = ui::detail::isWithin(ui::detail::realPath(file), folder);
    // The database itself is protected in both cases; only the program's folder is lifted inside
    // Backup/. With program and database in C:/P, C:/P/Backup/x.fbk passes without the folder
    // rule, while C:/P/x.fbk is still held against it.
    return ui::outputRefusal(file, {database, inBackupFolder ? QString() : m_programDir});
}

// Same convention as backupRefusal: empty means allowed. The database is not listed as protected,
// because replacing it is what a restore may have to do.
QString BackupRestore::restoreRefusal(const QString& target) const {
    if (db::Backup::isRemote(target)) return {};
    // the program's databases live in its DataBase folder: there a restore may write
    const QString databases = ui::detail::realPath(db::Connection::databaseFolder(m_programDir));
    if (ui::detail::isWithin(ui::detail::realPath(target), databases)) {
        // An existing folder is no database file, so it is not waved through like the other paths
        // in here.
        if (QFileInfo(target).isDir()) return ui::outputRefusal(target, {});
        return {};
    }
    return ui::outputRefusal(target, {QString(), m_programDir});
}

// The check sits here so that neither way of making a backup can skip it.
void BackupRestore::write(const QString& file, const Progress& progress, bool replace) {
    if (const QString refusal = backupRefusal(file); !refusal.isEmpty())
        throw ds::UserError(refusal);
    db::Backup().backup(m_data.database(), file, progress, replace);
}

void BackupRestore::tellWritten(const QString& file) {
    // a file on the server is named as the server names it, whatever system this PC runs
    const bool remote = db::Backup::isRemote(m_data.database());
    QString text =
        QStringLiteral("Copia del database salvata in %1.").arg(remote ? file : shown(file));
    if (remote) text += QStringLiteral("\r(Il file è sul computer del server.)");
    m_prompter.show(text, kBackupCaption, ui::Icon::Information);
}

// False means that no file was chosen or that RestoreFrom was declined. The empty target stands
// for the current database.
bool BackupRestore::AskAndRestore(const Progress& progress) {
    const QString file = m_prompter.openFile(kRestoreCaption, kFilter);
    if (file.isEmpty()) return false;
    return RestoreFrom(file, {}, progress);
}

QString BackupRestore::safetyCopy(const QString& target, const Progress& progress) {
    AutoBackup automatic(target, m_programDir);
    try {
        return AutoBackup::messageLine(automatic.take(progress));
    } catch (const db::Backup::Stopped&) {
        throw;
    } catch (const db::Error& e) {
        // A database the engine cannot read (the reason for many a restore) is kept as it is,
        // file for file.
        const QString copy =
            QDir(db::Backup::folderFor(target, m_programDir))
                .filePath(
                    QFileInfo(target).completeBaseName() + QStringLiteral("-auto-") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                    QStringLiteral(".fdb"));
        if (!db::Backup::isRemote(target) && QDir().mkpath(QFileInfo(copy).absolutePath()) &&
            QFile::copy(target, copy))
            return AutoBackup::messageLine(copy);
        throw ds::UserError(
            QStringLiteral("Copia di sicurezza non riuscita: il ripristino non è stato "
                           "eseguito.\r\r") +
                e.sentence(),
            e.details());
    }
}

bool BackupRestore::RestoreFrom(const QString& file, const QString& given,
                                const Progress& progress) {
    const QString target = given.trimmed().isEmpty() ? m_data.database() : given;
    const bool remote = db::Backup::isRemote(target);
    if (file.trimmed().isEmpty())
        throw ds::UserError(QStringLiteral("Indicare il file della copia da ripristinare."));
    if (!remote && !QFileInfo(file).isFile())
        throw ds::UserError(QStringLiteral("Il file %1 non esiste.").arg(shown(file)));
    if (const QString refusal = restoreRefusal(target); !refusal.isEmpty())
        throw ds::UserError(refusal);
    const bool open = m_data.dbTrivola.isOpen() && sameDatabase(target, m_data.database());
    const bool exists = open || (!remote && QFileInfo::exists(target));
    if (open && remote)
        throw ds::UserError(QStringLiteral(
            "Il database è su un server: il ripristino sul server crea soltanto un database "
            "nuovo. Indicare un nome che non esiste ancora."));
    if (open) {
        if (m_prompter.ask(QStringLiteral("Il database è aperto. Per ripristinare la copia %1 "
                                          "va chiuso insieme a ogni finestra aperta, sostituito "
                                          "e riaperto.\rProcedere con il ripristino?")
                               .arg(shown(file)),
                           kRestoreCaption, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                           ui::Button::No) != ui::Button::Yes)
            return false;
    } else if (exists) {
        if (m_prompter.ask(ReplaceDatabase,
                           QStringLiteral("Il database %1 esiste già: sostituirlo con la copia "
                                          "%2?")
                               .arg(shown(target), shown(file)),
                           kRestoreCaption, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                           ui::Button::No) != ui::Button::Yes)
            return false;
    }
    QString backupLine;
    if (open) {
        if (m_closeWindows && !m_closeWindows()) {
            m_prompter.show(QStringLiteral("Ripristino annullato: una finestra non si è chiusa. "
                                           "Il database non è stato toccato."),
                            kRestoreCaption, ui::Icon::Warning);
            return false;
        }
        m_data.DataModuleDestroy();
    }
    try {
        // What is replaced is looked at and copied only once the restored database has been
        // found whole: a refused restore leaves it as it was and nothing behind, not even a copy.
        db::Backup().restore(file, target, exists, progress, [&](const QString& restored) {
            acceptRestoredDatabase(restored, file);
            // another program's database is not touched, not even copied
            if (exists && !open) db::Backup().checkNotInUse(target);
            if (exists) backupLine = safetyCopy(target, progress);
        });
    } catch (...) {
        if (open) m_data.DataModuleCreate();
        throw;
    }
    if (open) m_data.DataModuleCreate();
    // on a server both are the server's names, whatever system this PC runs
    QString text = QStringLiteral(
                       "Ripristino completato: il database %1 contiene ora i dati "
                       "della copia %2.")
                       .arg(remote ? target : shown(target), remote ? file : shown(file));
    if (!backupLine.isEmpty()) text += u'\r' + backupLine;
    m_prompter.show(text, kRestoreCaption, ui::Icon::Information);
    return true;
}

}  // namespace core
