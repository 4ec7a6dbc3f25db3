#include "Connection.h"

#include <ibase.h>

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <optional>

#include "Backup.h"
#include "Client.h"
#include "Fb.h"
#include "Query.h"
#include "Transaction.h"

namespace db {

namespace {

// The password existing databases were delivered with; ISC_PASSWORD replaces it.
constexpr const char* kDefaultPassword = "brodvinal";

// The attachment's parameters. The file name travels as UTF-8 (and says so), so that a folder
// outside the local code page can be opened.
class Dpb {
  public:
    // A constructor that throws never reaches its destructor, so a failed insert has to dispose of
    // the builder here.
    Dpb(const QString& user, const QString& password) {
        fb::Status st;
        m_builder = fb::master()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB,
                                                                    nullptr, 0);
        try {
            m_builder->insertTag(&st, isc_dpb_utf8_filename);
            m_builder->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
            m_builder->insertString(&st, isc_dpb_password, password.toUtf8().constData());
            m_builder->insertInt(&st, isc_dpb_sql_dialect, 3);
        } catch (...) {
            m_builder->dispose();
            throw;
        }
    }
    ~Dpb() { m_builder->dispose(); }
    Dpb(const Dpb&) = delete;
    Dpb& operator=(const Dpb&) = delete;

    Firebird::IXpbBuilder* operator->() { return m_builder; }
    unsigned length() {
        fb::Status st;
        return m_builder->getBufferLength(&st);
    }
    // The bytes belong to the builder, so the Dpb must outlive the engine call that reads them.
    const unsigned char* buffer() {
        fb::Status st;
        return m_builder->getBuffer(&st);
    }

  private:
    Firebird::IXpbBuilder* m_builder = nullptr;
};

}  // namespace

Connection::Connection() : m_user(defaultUser()), m_password(defaultPassword()) {}

// An exception must not leave a destructor, so a failed close is only logged. The transactions and
// queries are not deleted here, just told that the connection is going away.
Connection::~Connection() {
    try {
        close();
    } catch (const Error& e) {
        qWarning("Chiusura del database non riuscita: %s", e.what());
    }
    for (Transaction* t : m_transactions) t->detachFromConnection();
    for (Query* q : m_queries) q->detachFromConnection();
}

// The environment variable wins over programDir, and an empty one counts as unset. Without it,
// "/opt/app" gives "/opt/app/DataBase/DB_TRIVOLA.FDB".
QString Connection::defaultDatabase(const QString& programDir) {
    const QString env = qEnvironmentVariable("TRIVOLA_DATABASE");
    if (!env.isEmpty()) return env;
    return QDir(databaseFolder(programDir)).filePath(QStringLiteral("DB_TRIVOLA.FDB"));
}

QString Connection::databaseFolder(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("DataBase"));
}

QString Connection::defaultUser() {
    const QString env = qEnvironmentVariable("ISC_USER");
    return env.isEmpty() ? QStringLiteral("SYSDBA") : env;
}

QString Connection::defaultPassword() {
    const QString env = qEnvironmentVariable("ISC_PASSWORD");
    return env.isEmpty() ? QString::fromLatin1(kDefaultPassword) : env;
}

// The values are read when open() attaches, so a connection already open keeps the old ones until
// it is closed and opened again.
void Connection::setCredentials(const QString& user, const QString& password) {
    m_user = user;
    m_password = password;
}

void Connection::open() {
    if (m_attachment) return;
    if (m_database.isEmpty()) throw Error(QStringLiteral("Nessun database indicato"));
    try {
        fb::guarded([&] {
            fb::Status st;
            Dpb dpb(m_user, m_password);
            m_attachment = fb::master()->getDispatcher()->attachDatabase(
                &st, m_database.toUtf8().constData(), dpb.length(), dpb.buffer());
        });
    } catch (const Error& e) {
        // the engine says it in English and may not name the file; a server's address is shown
        // as written, its path being the server's
        const QString lead =
            QStringLiteral("Impossibile aprire il database %1.")
                .arg(Backup::isRemote(m_database) ? m_database
                                                  : QDir::toNativeSeparators(m_database));
        // a client without the engine looks for a server on this PC and reports the network
        if (e.isConnectionLost())
            if (const QString missing = engineMissing(m_database); !missing.isEmpty())
                throw Error(lead + QStringLiteral("\n\n") + missing);
        throw e.withLead(lead);
    }
}

void Connection::close() {
    if (!m_attachment) return;
    // Pending work reaches the database when the connection closes. Whatever fails, every
    // transaction is ended and the attachment goes: the first failure is reported at the end.
    std::optional<Error> failure;
    for (Transaction* t : std::vector<Transaction*>(m_transactions)) {
        // what a commit tells its record sets may close a window, and its transaction with it
        if (std::find(m_transactions.begin(), m_transactions.end(), t) == m_transactions.end())
            continue;
        if (!t->isActive()) continue;
        try {
            t->commit();
        } catch (const Error& e) {
            qWarning("Conferma della transazione non riuscita: %s", e.what());
            if (!failure) failure = e;
            try {
                t->rollback();
            } catch (const Error&) {
                t->abandon();
            }
        }
    }
    // a commit that found the attachment gone has let it go already, with every handle on it
    if (!m_attachment) {
        if (failure) throw *failure;
        return;
    }
    for (Query* q : m_queries) q->release();
    try {
        fb::guarded([&] {
            fb::Status st;
            m_attachment->detach(&st);
        });
    } catch (const Error& e) {
        if (!failure) failure = e;
        m_attachment->release();
    }
    m_attachment = nullptr;
    if (failure) throw *failure;
}

// Deleting needs an attachment, hence the open(). If the engine refuses the drop, m_attachment
// stays set and close() can still detach it.
void Connection::drop() {
    open();
    for (Transaction* t : std::vector<Transaction*>(m_transactions))
        if (t->isActive()) t->rollback();
    for (Query* q : m_queries) q->release();
    fb::guarded([&] {
        fb::Status st;
        m_attachment->dropDatabase(&st);
    });
    // a dropped database's attachment is gone with it
    m_attachment = nullptr;
}

// Acts on the engine's dispatcher, shared by the whole process, so connections should be closed
// first. A failure is only logged.
void Connection::shutdownEngine() {
    try {
        fb::guarded([] {
            fb::Status st;
            fb::master()->getDispatcher()->shutdown(&st, 0, fb_shutrsn_app_stopped);
        });
    } catch (const Error& e) {
        qWarning("Arresto del motore del database non riuscito: %s", e.what());
    }
}

void Connection::create(const QString& path, const QString& user, const QString& password) {
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("Il file %1 esiste già: non viene sovrascritto").arg(path));
    fb::guarded([&] {
        fb::Status st;
        Dpb dpb(user, password);
        // This dialect is stored in the new database; the one Dpb sets concerns the connection.
        dpb->insertInt(&st, isc_dpb_set_db_sql_dialect, 3);
        dpb->insertInt(&st, isc_dpb_page_size, 8192);
        Firebird::IAttachment* att = fb::master()->getDispatcher()->createDatabase(
            &st, path.toUtf8().constData(), dpb.length(), dpb.buffer());
        // Creating also attaches. That attachment is ended here, so the caller opens the new
        // database separately.
        try {
            att->detach(&st);
        } catch (...) {
            att->release();
            throw;
        }
    });
}

// Opens on demand, even after close(). The pointer stays the connection's own and is good only
// until close() or drop().
Firebird::IAttachment* Connection::attachment() {
    open();
    return m_attachment;
}

void Connection::noteFailure(const Error& error) {
    if (!m_attachment || !error.isConnectionLost()) return;
    qWarning("Collegamento al database perso; verrà ripreso alla prossima operazione: %s",
             qUtf8Printable(error.engineText()));
    dropLostAttachment();
}

void Connection::dropLostAttachment() {
    // The server is not there to end anything: each handle is let go on this side only, the
    // statements first, then the transactions (the server has rolled their work back), then the
    // attachment itself. What the objects hold for the user (rows read, a record being typed)
    // stays with them.
    for (Query* q : std::vector<Query*>(m_queries)) q->release();
    for (Transaction* t : std::vector<Transaction*>(m_transactions))
        if (std::find(m_transactions.begin(), m_transactions.end(), t) != m_transactions.end())
            t->lose();
    Firebird::IAttachment* dead = m_attachment;
    m_attachment = nullptr;
    try {
        fb::Status st;
        dead->detach(&st);
    } catch (const Firebird::FbException&) {
        dead->release();  // as expected: nobody answers on the other side
    }
}

// Removing a pointer that is not in the list does nothing.
void Connection::remove(Transaction* t) {
    m_transactions.erase(std::remove(m_transactions.begin(), m_transactions.end(), t),
                         m_transactions.end());
}

void Connection::remove(Query* q) {
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), q), m_queries.end());
}

}  // namespace db
