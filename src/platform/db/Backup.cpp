#include "Backup.h"

#include <ibase.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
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
        std::vector<unsigned char> buffer(16 * 1024);
        for (;;) {
            const Reply reply = ask(isc_info_svc_line, buffer);
            bool empty = false;
            bool line = false;
            for (const QByteArray& piece : reply.pieces) {
                if (piece.isEmpty()) {
                    empty = true;
                    continue;
                }
                line = true;
                if (progress && !progress(fromWin1252(piece.constData(), int(piece.size()))))
                    return false;
            }
            // the engine had no line within the timeout: its empty line is then no end (the
            // mark follows the line)
            if (empty && !reply.waiting) return true;
            if (!line && progress && !progress(QString())) return false;
        }
    }

    // Reads the action's data (a backup sent to "stdout") into out until it ends, telling
    // progress an empty line between pieces. Answers false when progress asked to stop or out
    // could not take a piece (writeFailed then says so).
    bool drain(QIODevice& out, const Backup::Progress& progress, bool& writeFailed) {
        // the engine counts the buffer's length in 16 bits
        std::vector<unsigned char> buffer(32 * 1024);
        writeFailed = false;
        for (;;) {
            const Reply reply = ask(isc_info_svc_to_eof, buffer);
            bool data = false;
            for (const QByteArray& piece : reply.pieces) {
                if (piece.isEmpty()) continue;
                data = true;
                if (out.write(piece) != piece.size()) {
                    writeFailed = true;
                    return false;
                }
            }
            // a full buffer means more follows; with nothing in it, nothing ever would
            if (reply.truncated && !data)
                throw Error(QStringLiteral("Il server non riesce a mandare la copia."));
            if (!data && !reply.truncated && !reply.waiting) return true;
            if (progress && !progress(QString())) return false;
        }
    }

  private:
    // One answer to a query for item (the output's lines, or its data to the end), after at
    // most a second's wait: the item's pieces (views into buffer) and what came beside them.
    struct Reply {
        std::vector<QByteArray> pieces;
        bool waiting = false;    // nothing came within the timeout, or nothing is ready yet
        bool truncated = false;  // the buffer was full: more follows
    };
    Reply ask(unsigned char item, std::vector<unsigned char>& buffer) {
        const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
        const unsigned char receive[] = {item};
        fb::Status st;
        m_service->query(&st, sizeof send, send, sizeof receive, receive,
                         static_cast<unsigned>(buffer.size()), buffer.data());
        Reply reply;
        const unsigned char* p = buffer.data();
        const unsigned char* end = p + buffer.size();
        while (p < end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            if (tag == item) {
                if (end - p < 2) break;
                // little-endian on every machine
                const unsigned n = p[0] | unsigned(p[1]) << 8;
                p += 2;
                if (n > static_cast<unsigned>(end - p)) break;
                reply.pieces.push_back(
                    QByteArray::fromRawData(reinterpret_cast<const char*>(p), int(n)));
                p += n;
            } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
                reply.waiting = true;
            } else if (tag == isc_info_truncated) {
                reply.truncated = true;
            } else {
                break;
            }
        }
        return reply;
    }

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
        if (e.isInUse())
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

// What the engine's lines told of the work: the backup's closing line gives the bytes it wrote;
// a restore that read its copy to the end says it is going home, and one whose file ended too
// soon says the backup is incomplete (and still ends without an error).
struct Outcome {
    qint64 bytesWritten = -1;
    bool restoreEnded = false;
    bool incomplete = false;

    void read(const QString& line) {
        static const QRegularExpression written(
            QStringLiteral("closing file, committing, and finishing\\.\\s*(\\d+) bytes written"));
        if (const QRegularExpressionMatch m = written.match(line); m.hasMatch())
            bytesWritten = m.captured(1).toLongLong();
        if (line.contains(QLatin1String("finishing, closing, and going home"))) restoreEnded = true;
        if (line.contains(QLatin1String("Backup incomplete"), Qt::CaseInsensitive))
            incomplete = true;
    }
};

// The caller's progress, with every line read for the outcome on the way.
Backup::Progress watching(Outcome& outcome, const Backup::Progress& progress) {
    return [&outcome, progress](const QString& line) {
        if (!line.isEmpty()) outcome.read(line);
        return progress ? progress(line) : true;
    };
}

// A failure on a full disk: the engine's text is often only a consistency check of its own,
// so the lead says what happened. Looked at before what the failure wrote is removed.
Error withDiskNote(const Error& e, const QString& folder) {
    const QStorageInfo disk(folder);
    if (!disk.isValid() || disk.bytesAvailable() >= 2 * 1024 * 1024) return e;
    return e.withLead(QStringLiteral("Spazio su disco esaurito in %1: liberare spazio e "
                                     "riprovare.")
                          .arg(shown(folder)));
}

// The new database made on a server, refused: dropped, so that nothing stays behind.
void dropQuietly(const QString& database, const QString& user, const QString& password) {
    try {
        Connection c;
        c.setDatabase(database);
        c.setCredentials(user, password);
        c.drop();
    } catch (const Error& e) {
        qWarning("Eliminazione del database rifiutato non riuscita: %s", e.what());
    }
}

QString backupFailed(const QString& database, const QString& file) {
    return QStringLiteral("Copia di sicurezza di %1 in %2 non riuscita.")
        .arg(shown(database), shown(file));
}

// A backup here is written under a name of its own beside file (its folder made when missing);
// what an interrupted one left there goes first.
void clearPartial(const QString& partial) {
    QDir().mkpath(QFileInfo(partial).absolutePath());
    removeQuietly(partial);
    if (QFileInfo::exists(partial))
        throw Error(QStringLiteral("Impossibile eliminare %1, rimasto da una copia interrotta.")
                        .arg(shown(partial)));
}

// The whole copy takes file's name: over a file there only when replace says so.
void namePartial(const QString& partial, const QString& file, bool replace, const QString& lead) {
    const QString failure = replace ? replaceFile(partial, file) : renameNoReplace(partial, file);
    if (failure.isEmpty()) return;
    removeQuietly(partial);
    throw Error(
        QStringLiteral("Impossibile dare alla copia il nome %1 (%2).").arg(shown(file), failure))
        .withLead(lead);
}

}  // namespace

QString Backup::partialName(const QString& file) {
    return file + QStringLiteral(".parziale");
}

QString Backup::restoringName(const QString& database) {
    return database + QStringLiteral(".restoring");
}

QString Backup::onSameServer(const QString& database, const QString& path) {
    const qsizetype colon = database.indexOf(u':');
    return colon > 1 ? database.left(colon + 1) + path : path;
}

bool Backup::takenOnServer(const QString& database, const QString& path) {
    // The server's statistics of the file's header page: a read of the file that writes
    // nothing (opening it as a database would write to its header). Only "cannot open" is a
    // free name; anything else there (a database, a text, a backup) is taken.
    QStringList said;
    try {
        fb::guarded([&] {
            Service service(placeOf(database).manager, m_user, m_password);
            Spb spb(Firebird::IXpbBuilder::SPB_START);
            fb::Status st;
            spb->insertTag(&st, isc_action_svc_db_stats);
            spb.string(isc_spb_dbname, path);
            spb->insertInt(&st, isc_spb_options, isc_spb_sts_hdr_pages);
            service.start(spb);
            service.follow([&said](const QString& line) {
                if (!line.isEmpty()) said << line;
                return true;
            });
        });
    } catch (const Error& e) {
        said << e.text();
    }
    return !said.join(u'\n').contains(QLatin1String("Can't open database file"));
}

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

void Backup::backup(const QString& database, const QString& file, const Progress& progress,
                    bool replace) {
    const Place place = placeOf(database);
    const QString failed = backupFailed(database, file);
    if (place.remote) {
        // the server writes the file itself, under its name: a name taken there is refused
        if (takenOnServer(database, file))
            throw Error(QStringLiteral("Il file %1 esiste già sul server (o il server non "
                                       "permette di verificarlo): non viene sovrascritto. "
                                       "Indicare un altro nome.")
                            .arg(file));  // the server's own name for it
    } else if (!replace && QFileInfo::exists(file)) {
        throw Error(
            QStringLiteral("Il file %1 esiste già: non viene sovrascritto.").arg(shown(file)));
    }
    const QString target = place.remote ? file : partialName(file);
    if (!place.remote) clearPartial(target);
    Outcome outcome;
    bool stopped = false;
    try {
        fb::guarded([&] {
            Service service(place.manager, m_user, m_password);
            Spb spb(Firebird::IXpbBuilder::SPB_START);
            fb::Status st;
            spb->insertTag(&st, isc_action_svc_backup);
            spb.string(isc_spb_dbname, place.path);
            spb.string(isc_spb_bkp_file, target);
            spb->insertTag(&st, isc_spb_verbose);
            service.start(spb);
            stopped = !service.follow(watching(outcome, progress));
        });
    } catch (const Error& e) {
        if (place.remote) throw e.withLead(failed);
        const Error reported = withDiskNote(e, QFileInfo(file).absolutePath());
        removeSettled(target);
        throw reported.withLead(failed);
    }
    if (stopped) {
        if (!place.remote) removeSettled(target);
        throw Stopped();
    }
    if (place.remote) {
        if (outcome.bytesWritten < 0)
            throw Error(QStringLiteral("Il server non ha confermato la fine della copia: il file "
                                       "%1 sul server può essere incompleto e non va usato.")
                            .arg(shown(file)))
                .withLead(failed);
        return;
    }
    // The whole copy is there only when the engine said so and the file holds what it said.
    if (outcome.bytesWritten < 0 || QFileInfo(target).size() != outcome.bytesWritten) {
        const Error incomplete = withDiskNote(
            Error(QStringLiteral("Il motore del database non ha completato la copia (%1 byte "
                                 "scritti su %2 annunciati).")
                      .arg(QFileInfo(target).size())
                      .arg(outcome.bytesWritten)),
            QFileInfo(file).absolutePath());
        removeQuietly(target);
        throw incomplete.withLead(failed);
    }
    namePartial(target, file, replace, failed);
}

void Backup::backupToHere(const QString& database, const QString& file, const Progress& progress) {
    const Place place = placeOf(database);
    if (!place.remote) {
        backup(database, file, progress);
        return;
    }
    const QString failed = backupFailed(database, file);
    if (QFileInfo::exists(file))
        throw Error(
            QStringLiteral("Il file %1 esiste già: non viene sovrascritto.").arg(shown(file)));
    const QString partial = partialName(file);
    clearPartial(partial);
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw Error(
            QStringLiteral("Impossibile scrivere %1: %2").arg(shown(partial), out.errorString()))
            .withLead(failed);
    bool ended = false;
    bool writeFailed = false;
    try {
        fb::guarded([&] {
            Service service(place.manager, m_user, m_password);
            Spb spb(Firebird::IXpbBuilder::SPB_START);
            fb::Status st;
            spb->insertTag(&st, isc_action_svc_backup);
            spb.string(isc_spb_dbname, place.path);
            // the server sends the copy as it makes it: no verbose lines then
            spb.string(isc_spb_bkp_file, QStringLiteral("stdout"));
            service.start(spb);
            ended = service.drain(out, progress, writeFailed);
        });
    } catch (const Error& e) {
        out.close();
        const Error reported = withDiskNote(e, QFileInfo(file).absolutePath());
        removeQuietly(partial);
        throw reported.withLead(failed);
    }
    const QString writeError = out.errorString();
    out.close();
    if (writeFailed) {
        const Error reported = withDiskNote(
            Error(QStringLiteral("Impossibile scrivere %1: %2").arg(shown(partial), writeError)),
            QFileInfo(file).absolutePath());
        removeQuietly(partial);
        throw reported.withLead(failed);
    }
    if (!ended) {
        removeQuietly(partial);
        throw Stopped();
    }
    if (QFileInfo(partial).size() == 0) {
        removeQuietly(partial);
        throw Error(QStringLiteral("Il server non ha mandato la copia.")).withLead(failed);
    }
    namePartial(partial, file, false, failed);
}

void Backup::restore(const QString& file, const QString& database, bool replace,
                     const Progress& progress, const Acceptance& accept) {
    const Place place = placeOf(database);
    if (!place.remote && !QFileInfo::exists(file))
        throw Error(QStringLiteral("Il file %1 non esiste.").arg(shown(file)));
    const QString onServer = QStringLiteral(
                                 "Su un server il ripristino crea soltanto un database nuovo: "
                                 "indicare un file che non esiste ancora (%1).")
                                 .arg(database);
    const QString failed =
        QStringLiteral("Ripristino di %1 in %2 non riuscito.").arg(shown(file), shown(database));
    if (place.remote && replace) throw Error(onServer);
    if (place.remote && takenOnServer(database, place.path)) throw Error(onServer).withLead(failed);
    const bool exists = !place.remote && QFileInfo::exists(database);
    if (exists && !replace)
        throw Error(QStringLiteral("Il database %1 esiste già: per sostituirlo va chiesto "
                                   "espressamente.")
                        .arg(shown(database)));

    // The engine writes a new file beside the database; only a whole, verified one replaces it.
    const QString fresh = place.remote ? place.path : restoringName(database);
    const QString freshDatabase = place.remote ? database : fresh;
    const QString folder = QFileInfo(database).absolutePath();
    if (!place.remote) {
        removeQuietly(fresh);  // what an interrupted restore left
        if (QFileInfo::exists(fresh))
            throw Error(QStringLiteral("Impossibile eliminare %1, rimasto da un ripristino "
                                       "interrotto.")
                            .arg(shown(fresh)));
    }
    // Whatever refuses the new database takes it away again: here its file, on a server the
    // database the restore made.
    const auto discard = [&] {
        if (place.remote)
            dropQuietly(freshDatabase, m_user, m_password);
        else
            removeSettled(fresh);
    };
    Outcome outcome;
    bool stopped = false;
    bool started = false;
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
            started = true;
            stopped = !service.follow(watching(outcome, progress));
        });
    } catch (const Error& e) {
        // a database that was there already is not the restore's to drop
        const bool taken = e.text().contains(QLatin1String("already exists"));
        const Error reported = taken ? Error(onServer) : place.remote ? e : withDiskNote(e, folder);
        if (started && !taken) discard();
        throw reported.withLead(failed);
    }
    if (stopped) {
        discard();
        throw Stopped();
    }
    try {
        if (outcome.incomplete || !outcome.restoreEnded)
            throw Error(QStringLiteral("La copia %1 è incompleta (il file finisce prima della "
                                       "fine della copia: un salvataggio interrotto o un file "
                                       "tagliato). Il database non è stato toccato.")
                            .arg(shown(file)));
        verify(freshDatabase, m_user, m_password);
        if (accept) accept(freshDatabase);
        // Only now is the old database looked at (opening it writes to it): a copy refused
        // above leaves it byte for byte as it was.
        if (exists) checkUnused(database, m_user, m_password);
    } catch (const Stopped&) {
        discard();
        throw;
    } catch (const Error& e) {
        const Error reported = place.remote ? e : withDiskNote(e, folder);
        discard();
        throw reported.withLead(failed);
    } catch (...) {
        discard();  // the caller's own refusal
        throw;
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
    const QString base = QFileInfo(place.path).completeBaseName() + u'-' +
                         when.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
    QString name = QDir(folder).filePath(base + QStringLiteral(".fbk"));
    for (int n = 2; !place.remote && QFileInfo::exists(name); ++n)
        name = QDir(folder).filePath(base + QStringLiteral("-%1.fbk").arg(n));
    return name;
}

}  // namespace db
