#include "Connection.h"

#include <ibase.h>

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>

#include "Fb.h"
#include "Query.h"
#include "Transaction.h"

namespace db {

namespace {

// The password existing databases were delivered with; ISC_PASSWORD replaces it.
constexpr const char* kDefaultPassword = "brodvinal";

Firebird::IXpbBuilder* dpbFor(fb::Status& st, const QString& user, const QString& password) {
    auto* dpb = fb::master()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB,
                                                                nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, user.toLocal8Bit().constData());
    dpb->insertString(&st, isc_dpb_password, password.toLocal8Bit().constData());
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    return dpb;
}

}  // namespace

Connection::Connection() : m_user(defaultUser()), m_password(defaultPassword()) {}

Connection::~Connection() {
    try {
        close();
    } catch (const Error& e) {
        qWarning("Chiusura del database non riuscita: %s", e.what());
    }
    for (Transaction* t : m_transactions) t->detachFromConnection();
    for (Query* q : m_queries) q->detachFromConnection();
}

QString Connection::defaultDatabase(const QString& programDir) {
    const QString env = qEnvironmentVariable("TRIVOLA_DATABASE");
    if (!env.isEmpty()) return env;
    return QDir(programDir).filePath(QStringLiteral("DataBase/DB_TRIVOLA.FDB"));
}

QString Connection::defaultUser() {
    const QString env = qEnvironmentVariable("ISC_USER");
    return env.isEmpty() ? QStringLiteral("SYSDBA") : env;
}

QString Connection::defaultPassword() {
    const QString env = qEnvironmentVariable("ISC_PASSWORD");
    return env.isEmpty() ? QString::fromLatin1(kDefaultPassword) : env;
}

void Connection::setCredentials(const QString& user, const QString& password) {
    m_user = user;
    m_password = password;
}

void Connection::open() {
    if (m_attachment) return;
    if (m_database.isEmpty()) throw Error(QStringLiteral("Nessun database indicato"));
    fb::guarded([&] {
        fb::Status st;
        auto* dpb = dpbFor(st, m_user, m_password);
        try {
            m_attachment = fb::master()->getDispatcher()->attachDatabase(
                &st, m_database.toLocal8Bit().constData(), dpb->getBufferLength(&st),
                dpb->getBuffer(&st));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    });
}

void Connection::close() {
    if (!m_attachment) return;
    // Pending work reaches the database when the connection closes.
    for (Transaction* t : std::vector<Transaction*>(m_transactions)) {
        if (!t->isActive()) continue;
        try {
            t->commit();
        } catch (const Error& e) {
            qWarning("Conferma della transazione non riuscita: %s", e.what());
            t->rollback();
        }
    }
    for (Query* q : m_queries) q->release();
    fb::guarded([&] {
        fb::Status st;
        m_attachment->detach(&st);
    });
    m_attachment = nullptr;
}

void Connection::create(const QString& path, const QString& user, const QString& password) {
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("Il file %1 esiste già: non viene sovrascritto").arg(path));
    fb::guarded([&] {
        fb::Status st;
        auto* dpb = dpbFor(st, user, password);
        Firebird::IAttachment* att = nullptr;
        try {
            dpb->insertInt(&st, isc_dpb_set_db_sql_dialect, 3);
            dpb->insertInt(&st, isc_dpb_page_size, 8192);
            att = fb::master()->getDispatcher()->createDatabase(&st, path.toLocal8Bit().constData(),
                                                                dpb->getBufferLength(&st),
                                                                dpb->getBuffer(&st));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
        att->detach(&st);
    });
}

Firebird::IAttachment* Connection::attachment() {
    open();
    return m_attachment;
}

void Connection::remove(Transaction* t) {
    m_transactions.erase(std::remove(m_transactions.begin(), m_transactions.end(), t),
                         m_transactions.end());
}

void Connection::remove(Query* q) {
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), q), m_queries.end());
}

}  // namespace db
