#include "AutoBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace core {

namespace {

const QString kInfix = QStringLiteral("-auto-");

}  // namespace

AutoBackup::AutoBackup(QString database, QString programDir)
    : m_database(std::move(database)), m_programDir(std::move(programDir)) {}

QString AutoBackup::settingsFile(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("WinSetup/Backup.ini"));
}

int AutoBackup::keep() const {
    const QSettings settings(settingsFile(m_programDir), QSettings::IniFormat);
    bool ok = false;
    const int n = settings.value(QStringLiteral("Automatiche/Conserva")).toInt(&ok);
    return ok && n > 0 ? n : kDefaultKeep;
}

QStringList AutoBackup::existing() const {
    if (db::Backup::isRemote(m_database) && !QFileInfo::exists(db::Backup::folderFor(m_database)))
        return {};
    const QString base = QFileInfo(m_database).completeBaseName();
    QDir folder(db::Backup::folderFor(m_database, m_programDir));
    // the date and time in the name sort them; without ".fbk" a number after a taken name
    // sorts after the name
    QStringList names = folder.entryList({base + kInfix + QStringLiteral("*.fbk")}, QDir::Files);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.chopped(4) < b.chopped(4); });
    QStringList files;
    for (const QString& n : names) files << folder.filePath(n);
    return files;
}

QString AutoBackup::take(const db::Backup::Progress& progress) {
    const QDateTime now = QDateTime::currentDateTime();
    QString file = db::Backup::defaultFile(m_database, m_programDir, now);
    // the automatic ones carry their mark and the seconds: several may come in one minute
    const QFileInfo plain(file);
    const QString base =
        QFileInfo(db::Backup::isRemote(m_database) ? m_database.mid(m_database.indexOf(u':') + 1)
                                                   : m_database)
            .completeBaseName();
    const QString stem = base + kInfix + now.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    // Several in one second are numbered after the last one there is (-002, -003…), never
    // below it, so that the names keep sorting oldest first after older ones are pruned.
    int last = 0;
    for (const QString& f : existing()) {
        const QString name = QFileInfo(f).completeBaseName();
        if (!name.startsWith(stem)) continue;
        last = std::max(last, name.size() == stem.size() ? 1 : name.mid(stem.size() + 1).toInt());
    }
    file = plain.dir().filePath(
        stem + (last == 0 ? QString() : QStringLiteral("-%1").arg(last + 1, 3, 10, QChar(u'0'))) +
        QStringLiteral(".fbk"));
    m_backup.backup(m_database, file, progress);

    const QStringList all = existing();
    const int surplus = static_cast<int>(all.size()) - keep();
    for (int i = 0; i < surplus; ++i)
        if (all[i] != file) QFile::remove(all[i]);
    return file;
}

QString AutoBackup::messageLine(const QString& file) {
    return QStringLiteral("Copia di sicurezza: %1").arg(QDir::toNativeSeparators(file));
}

}  // namespace core
