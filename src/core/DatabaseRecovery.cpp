#include "core/DatabaseRecovery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/SchemaUpgrade.h"
#include "platform/db/Backup.h"
#include "platform/db/Connection.h"

namespace core {

namespace {

// A file the engine of another program (another Trivola, a restore still running) has open is
// not a leftover: attaching to it says so.
bool heldByAnother(const QString& file) {
    db::Connection c;
    c.setDatabase(file);
    try {
        c.open();
    } catch (const db::Error& e) {
        return e.isInUse();
    }
    try {
        c.close();
    } catch (const db::Error& e) {
        // a leftover that does not close cleanly is a leftover all the same
        qWarning("Chiusura di %s non riuscita: %s", qUtf8Printable(file), e.what());
    }
    return false;
}

}  // namespace

void removeLeftovers(const QString& database) {
    if (database.isEmpty() || db::Backup::isRemote(database)) return;
    QStringList files{db::Backup::restoringName(database), upgradingName(database)};
    // the scratch database a check of the schema makes beside the one it checks
    const QFileInfo info(database);
    for (const QFileInfo& scratch : info.dir().entryInfoList(
             {info.fileName() + QStringLiteral("*.schema-*.tmp")}, QDir::Files))
        files << scratch.filePath();
    for (const QString& file : files)
        if (QFileInfo::exists(file) && !heldByAnother(file)) QFile::remove(file);
    const QDir folder(db::Backup::folderFor(database));
    const QDateTime quiet = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QFileInfo& partial :
         folder.entryInfoList({QStringLiteral("*.fbk.parziale")}, QDir::Files))
        if (partial.lastModified().toUTC() < quiet) QFile::remove(partial.filePath());
}

QString newestBackup(const QString& database) {
    if (db::Backup::isRemote(database)) return {};
    const QFileInfoList copies =
        QDir(db::Backup::folderFor(database))
            .entryInfoList({QFileInfo(database).completeBaseName() + QStringLiteral("-*.fbk")},
                           QDir::Files, QDir::Time);
    return copies.isEmpty() ? QString() : copies.first().filePath();
}

db::Error withRecoveryHint(const db::Error& error, const QString& database) {
    // this program's own refusals (a newer database, another program's) need no restore
    if (error.codes().empty() || error.isInUse() || error.isFileMissing() ||
        error.isConnectionLost())
        return error;
    const QString copy = newestBackup(database);
    if (copy.isEmpty()) return error;
    const QString shown = QDir::toNativeSeparators(copy);
    return error.withLead(
        QString::fromUtf8("Il database non si apre. Se il programma è stato interrotto durante "
                          "un aggiornamento o un ripristino, o il file è danneggiato, "
                          "ripristinare la copia più recente: %1 (menu \"Ripristino del "
                          "database…\", oppure trivola-cli restore \"%1\" --replace).")
            .arg(shown));
}

}  // namespace core
