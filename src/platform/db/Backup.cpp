#include "Backup.h"

#include <ibase.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <filesystem>
#include <system_error>

#include "Fb.h"
#include "Query.h"
#include "ReplaceFile.h"
#include "Transaction.h"
#include "Win1252.h"

namespace db {

namespace {

// Where a database lives: the services manager to ask and the file's name as that manager sees
// it. "host:/path" and "host/port:/path" go to that server; anything else (a one-letter drive
// included) to the embedded engine.
struct Place {
    QString manager;
    QString path;
    bool remote = false;
};

Place placeOf(const QString& database) {
    const qsizetype colon = database.indexOf(u':');
    if (colon > 1)
        return {database.left(colon) + QStringLiteral(":service_mgr"), database.mid(colon + 1),
                true};
    return {QStringLiteral("service_mgr"), database, false};
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A parameter block of the services; strings travel as UTF-8.
class Spb {
  public:
    explicit Spb(unsigned kind) {
        fb::Status st;
        m_builder = fb::master()->getUtilInterface()->getXpbBuilder(&st, kind, nullptr, 0);
    }
    ~Spb() { m_builder->dispose(); }
    Spb(const Spb&) = delete;
    Spb& operator=(const Spb&) = delete;

    Firebird::IXpbBuilder* operator->() { return m_builder; }
    void string(unsigned char tag, const QString& value) {
        fb::Status st;
        m_builder->insertString(&st, tag, value.toUtf8().constData());
    }
    unsigned length() {
        fb::Status st;
        return m_builder->getBufferLength(&st);
    }
    const unsigned char* buffer() {
        fb::Status st;
        return m_builder->getBuffer(&st);
    }

  private:
    Firebird::IXpbBuilder* m_builder = nullptr;
};

// One attachment to a services manager, running one action and reading its output line by line.
class Service {
  public:
    Service(const QString& manager, const QString& user, const QString& password) {
        Spb spb(Firebird::IXpbBuilder::SPB_ATTACH);
        fb::Status st;
        spb->insertTag(&st, isc_spb_utf8_filename);
        spb.string(isc_spb_user_name, user);
        spb.string(isc_spb_password, password);
        m_service = fb::master()->getDispatcher()->attachServiceManager(
            &st, manager.toUtf8().constData(), spb.length(), spb.buffer());
    }
    ~Service() {
        if (!m_service) return;
        try {
            fb::Status st;
            m_service->detach(&st);
        } catch (const Firebird::FbException&) {
            m_service->release();
        }
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    void start(Spb& spb) {
        fb::Status st;
        m_service->start(&st, spb.length(), spb.buffer());
    }

    // Reads the action's output until it ends. Between lines (at most a second apart) progress
    // is told an empty line, so that a caller can stop or repaint while the engine is silent.
    // Answers false when progress asked to stop.
    bool follow(const Backup::Progress& progress) {
        // wait at most a second for a line
        const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
        const unsigned char receive[] = {isc_info_svc_line};
        std::vector<unsigned char> buffer(16 * 1024);
        for (;;) {
            fb::Status st;
            m_service->query(&st, sizeof send, send, sizeof receive, receive,
                             static_cast<unsigned>(buffer.size()), buffer.data());
            const unsigned char* p = buffer.data();
            const unsigned char* end = p + buffer.size();
            bool empty = false;
            bool line = false;
            // the engine had no line within the timeout: its empty line is then no end (the
            // mark follows the line)
            bool waiting = false;
            while (p < end && *p != isc_info_end) {
                const unsigned char tag = *p++;
                if (tag == isc_info_svc_line) {
                    if (end - p < 2) break;
                    // little-endian on every machine
                    const unsigned n = p[0] | unsigned(p[1]) << 8;
                    p += 2;
                    if (n > static_cast<unsigned>(end - p)) break;
                    if (n == 0) {
                        empty = true;
                    } else {
                        line = true;
                        const QString text =
                            fromWin1252(reinterpret_cast<const char*>(p), static_cast<int>(n));
                        if (progress && !progress(text)) return false;
                    }
                    p += n;
                } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
                    waiting = true;
                } else if (tag == isc_info_truncated) {
                    continue;
                } else {
                    break;
                }
            }
            if (empty && !waiting) return true;
            if (!line && progress && !progress(QString())) return false;
        }
    }

  private:
    Firebird::IService* m_service = nullptr;
};

void removeQuietly(const QString& path) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(path.toStdU16String()), ignored);
}

// A stopped restore goes on in the engine's own thread for a moment after we let go of it: it
// may still create the new file, or drop it itself. The file is removed until it stays gone
// (half a second without it), for at most ten seconds.
void removeSettled(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    for (int absent = 0; absent < 5 && clock.elapsed() < 10000;) {
        removeQuietly(path);
        absent = QFileInfo::exists(path) ? 0 : absent + 1;
        QThread::msleep(100);
    }
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// Another program (or another window of this one) still attached to the database would go on
// writing to the old file after the swap: refused while anyone but us is attached. A file that
// cannot be opened at all is no database to keep, and the restore may go over it.
void checkUnused(const QString& database, const QString& user, const QString& password) {
    Connection c;
    c.setDatabase(database);
    c.setCredentials(user, password);
    try {
        c.open();
    } catch (const Error& e) {
        // another process's engine holds the file (on Windows: the system refuses to share it)
        if (e.isLockConflict() || e.hasCode(isc_lock_timeout) || e.hasCode(isc_already_opened) ||
            e.isSharingViolation())
            throw Error(QStringLiteral("Il database %1 è in uso da un altro programma: "
                                       "chiuderlo prima del ripristino.")
                            .arg(shown(database)));
        return;
    }
    qint64 others = 0;
    {
        Transaction tx(c, TxMode::ReadCommitted);
        Query q(tx, QStringLiteral("select count(*) from MON$ATTACHMENTS "
                                   "where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                   "and coalesce(MON$SYSTEM_FLAG, 0) = 0"));
        q.open();
        others = q.value(0).toLongLong();
        tx.commit();
    }
    c.close();
    if (others > 0)
        throw Error(QStringLiteral("Il database %1 è in uso (%2 collegamenti aperti): chiudere "
                                   "ogni programma che lo usa prima del ripristino.")
                        .arg(shown(database))
                        .arg(others));
}

// The restored file opens and reads like a database.
void verify(const QString& database, const QString& user, const QString& password) {
    Connection c;
    c.setDatabase(database);
    c.setCredentials(user, password);
    c.open();
    {
        Transaction tx(c, TxMode::ReadCommitted);
        Query q(tx, QStringLiteral("select count(*) from RDB$RELATIONS"));
        q.open();
        if (q.value(0).toLongLong() <= 0)
            throw Error(QStringLiteral("Il database ripristinato è vuoto."));
        tx.commit();
    }
    c.close();
}

}  // namespace

Backup::Backup() : m_user(Connection::defaultUser()), m_password(Connection::defaultPassword()) {}

void Backup::setCredentials(const QString& user, const QString& password) {
    m_user = user;
    m_password = password;
}

void Backup::checkNotInUse(const QString& database) {
    if (!isRemote(database) && QFileInfo::exists(database))
        checkUnused(database, m_user, m_password);
}

bool Backup::isRemote(const QString& database) {
    return placeOf(database).remote;
}

void Backup::backup(const QString& database, const QString& file, const Progress& progress) {
    const Place place = placeOf(database);
    if (!place.remote && QFileInfo::exists(file))
        throw Error(
            QStringLiteral("Il file %1 esiste già: non viene sovrascritto.").arg(shown(file)));
    bool stopped = false;
    try {
        fb::guarded([&] {
            Service service(place.manager, m_user, m_password);
            Spb spb(Firebird::IXpbBuilder::SPB_START);
            fb::Status st;
            spb->insertTag(&st, isc_action_svc_backup);
            spb.string(isc_spb_dbname, place.path);
            spb.string(isc_spb_bkp_file, file);
            spb->insertTag(&st, isc_spb_verbose);
            service.start(spb);
            stopped = !service.follow(progress);
        });
    } catch (const Error& e) {
        if (!place.remote) removeQuietly(file);
        throw e.withLead(QStringLiteral("Copia di sicurezza di %1 in %2 non riuscita.")
                             .arg(shown(database), shown(file)));
    }
    if (stopped) {
        if (!place.remote) removeQuietly(file);
        throw Stopped();
    }
}

void Backup::restore(const QString& file, const QString& database, bool replace,
                     const Progress& progress) {
    const Place place = placeOf(database);
    if (!place.remote && !QFileInfo::exists(file))
        throw Error(QStringLiteral("Il file %1 non esiste.").arg(shown(file)));
    if (place.remote && replace)
        throw Error(QStringLiteral(
                        "Su un server il ripristino crea soltanto un database nuovo: indicare un "
                        "file che non esiste ancora (%1).")
                        .arg(database));
    const bool exists = !place.remote && QFileInfo::exists(database);
    if (exists && !replace)
        throw Error(QStringLiteral("Il database %1 esiste già: per sostituirlo va chiesto "
                                   "espressamente.")
                        .arg(shown(database)));
    if (exists) checkUnused(database, m_user, m_password);

    // The engine writes a new file beside the database; only a whole, verified one replaces it.
    const QString fresh = place.remote ? place.path : database + QStringLiteral(".restoring");
    const QString freshDatabase = place.remote ? database : fresh;
    if (!place.remote) {
        removeQuietly(fresh);  // what an interrupted restore left
        if (QFileInfo::exists(fresh))
            throw Error(QStringLiteral("Impossibile eliminare %1, rimasto da un ripristino "
                                       "interrotto.")
                            .arg(shown(fresh)));
    }
    bool stopped = false;
    try {
        fb::guarded([&] {
            Service service(place.manager, m_user, m_password);
            Spb spb(Firebird::IXpbBuilder::SPB_START);
            fb::Status st;
            spb->insertTag(&st, isc_action_svc_restore);
            spb.string(isc_spb_bkp_file, file);
            spb.string(isc_spb_dbname, fresh);
            spb->insertInt(&st, isc_spb_options, isc_spb_res_create);
            spb->insertTag(&st, isc_spb_verbose);
            service.start(spb);
            stopped = !service.follow(progress);
        });
        if (!stopped) verify(freshDatabase, m_user, m_password);
    } catch (const Error& e) {
        if (!place.remote) removeQuietly(fresh);
        throw e.withLead(QStringLiteral("Ripristino di %1 in %2 non riuscito.")
                             .arg(shown(file), shown(database)));
    }
    if (stopped) {
        if (!place.remote) removeSettled(fresh);
        throw Stopped();
    }
    if (place.remote) return;

    // The swap: the old file gets a second name (.bak) first, then the new one takes the
    // database's name in one step, so that at every moment the name holds a whole database.
    const QString kept = database + QStringLiteral(".bak");
    std::error_code ec;
    if (exists) {
        removeQuietly(kept);
        std::filesystem::create_hard_link(fsPath(database), fsPath(kept), ec);
        if (ec && !QFile::copy(database, kept)) {
            removeQuietly(fresh);
            throw Error(QStringLiteral("Impossibile mettere da parte %1 come %2: il database "
                                       "non è stato toccato.")
                            .arg(shown(database), shown(kept)));
        }
    }
    if (const QString failure = replaceFile(fresh, database); !failure.isEmpty()) {
        removeQuietly(fresh);
        // the second name goes only while the first still holds the database
        if (exists && QFileInfo::exists(database)) removeQuietly(kept);
        throw Error(QStringLiteral("Impossibile sostituire %1 con il database ripristinato (%2): "
                                   "il database non è stato toccato.")
                        .arg(shown(database), failure));
    }
    if (exists) removeQuietly(kept);
}

QString Backup::folderFor(const QString& database, const QString& programDir) {
    const Place place = placeOf(database);
    if (place.remote) {
        // the server writes the file: beside the database on its machine
        const QString folder = QFileInfo(place.path).path();
        Q_UNUSED(programDir);
        return folder;
    }
    return QDir(QFileInfo(database).absolutePath()).filePath(QStringLiteral("Backup"));
}

QString Backup::defaultFile(const QString& database, const QString& programDir,
                            const QDateTime& when) {
    const Place place = placeOf(database);
    const QString folder = folderFor(database, programDir);
    if (!place.remote && !QDir().mkpath(folder))
        throw Error(QStringLiteral("Impossibile creare la cartella %1.").arg(shown(folder)));
    const QString base = QFileInfo(place.path).completeBaseName() + u'-' +
                         when.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
    QString name = QDir(folder).filePath(base + QStringLiteral(".fbk"));
    for (int n = 2; !place.remote && QFileInfo::exists(name); ++n)
        name = QDir(folder).filePath(base + QStringLiteral("-%1.fbk").arg(n));
    return name;
}

}  // namespace db
