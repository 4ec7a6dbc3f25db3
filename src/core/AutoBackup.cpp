#include "AutoBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

namespace {

// The order an automatic backup was taken in: the number after "-n" in its name. Names from
// before the number (…-auto-<date>_<time>[-002].fbk) come first, by their name.
struct Taken {
    qint64 number = 0;
    QString name;
    bool operator<(const Taken& o) const {
        return number != o.number ? number < o.number : name < o.name;
    }
};

Taken takenOf(const QString& fileName) {
    static const QRegularExpression numbered(QStringLiteral("-n(\\d+)\\.fbk$"));
    const QRegularExpressionMatch m = numbered.match(fileName);
    // without ".fbk" a number after a taken name sorts after the name
    return {m.hasMatch() ? m.captured(1).toLongLong() : 0, fileName.chopped(4)};
}

QString baseOf(const QString& database) {
    return QFileInfo(db::Backup::isRemote(database) ? database.mid(database.indexOf(u':') + 1)
                                                    : database)
        .completeBaseName();
}

}  // namespace

QString AutoBackup::folder() const {
    // A server's folders are out of this computer's sight: its automatic backups are sent here,
    // to Backup/ in the program's folder, where they can be counted and pruned.
    if (db::Backup::isRemote(m_database))
        return QDir(m_programDir).filePath(QStringLiteral("Backup"));
    return db::Backup::folderFor(m_database, m_programDir);
}

QStringList AutoBackup::existing() const {
    QDir folder(this->folder());
    QStringList names =
        folder.entryList({baseOf(m_database) + kInfix + QStringLiteral("*.fbk")}, QDir::Files);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return takenOf(a) < takenOf(b); });
    QStringList files;
    for (const QString& n : names) files << folder.filePath(n);
    return files;
}

QString AutoBackup::take(const db::Backup::Progress& progress) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString stem =
        baseOf(m_database) + kInfix + now.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    // Each one is numbered after the last one there is: the order of taking, whatever the clock
    // says (a clock set back must not make the newest look the oldest when pruning).
    qint64 last = 0;
    for (const QString& f : existing())
        last = std::max(last, takenOf(QFileInfo(f).fileName()).number);
    QString file;
    for (qint64 n = last + 1;; ++n) {
        file = QDir(folder()).filePath(stem + QStringLiteral("-n%1.fbk").arg(n));
        if (!QFileInfo::exists(file) && !QFileInfo::exists(db::Backup::partialName(file))) break;
    }
    m_backup.backupToHere(m_database, file, progress);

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
