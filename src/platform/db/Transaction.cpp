#include "Transaction.h"

#include <ibase.h>

#include <QtGlobal>
#include <algorithm>
#include <exception>

#include "Connection.h"
#include "Fb.h"

namespace db {

Transaction::Transaction(Connection& connection, TxMode mode)
    : m_connection(&connection), m_mode(mode), m_uncaughtAtStart(std::uncaught_exceptions()) {
    m_connection->add(this);
}

Transaction::~Transaction() {
    if (isActive()) {
        // More exceptions in flight than when this object was made: it is going away because an
        // operation failed, and what that operation did so far must not be stored.
        const bool unwinding = std::uncaught_exceptions() > m_uncaughtAtStart;
        try {
            if (unwinding)
                rollback();
            else
                commit();
        } catch (const Error& e) {
            qWarning("Fine della transazione non riuscita: %s", e.what());
            try {
                rollback();
            } catch (const Error&) {
                abandon();
            }
        }
    }
    for (TransactionClient* c : std::vector<TransactionClient*>(m_clients))
        c->transactionDestroyed();
    if (m_connection) m_connection->remove(this);
}

Connection& Transaction::connection() {
    if (!m_connection) throw Error(QStringLiteral("La connessione al database non esiste più"));
    return *m_connection;
}

void Transaction::start() {
    if (m_handle) return;
    Firebird::IAttachment* att = connection().attachment();
    std::vector<unsigned char> tpb;
    switch (m_mode) {
        case TxMode::ReadCommitted:
            tpb = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                   isc_tpb_nowait};
            break;
        case TxMode::Concurrency:
            tpb = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_nowait};
            break;
        case TxMode::Default:
            // The engine's default waits for ever on a locked row; on one thread that may be a
            // row this very program holds in another transaction, so the wait is bounded.
            tpb = {isc_tpb_version3,
                   isc_tpb_write,
                   isc_tpb_concurrency,
                   isc_tpb_wait,
                   isc_tpb_lock_timeout,
                   1,
                   static_cast<unsigned char>(kLockTimeoutSeconds)};
            break;
    }
    fb::guardedOn(m_connection, [&] {
        fb::Status st;
        m_handle = att->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data());
    });
}

Firebird::ITransaction* Transaction::handle() {
    start();
    return m_handle;
}

void Transaction::commit() {
    end(true);
}

void Transaction::rollback() {
    end(false);
}

void Transaction::end(bool commit) {
    if (!m_handle) return;
    // A failure throws here, before anything bound to the transaction is told: the work stays
    // pending and every cursor and record set stays as it was.
    fb::guardedOn(m_connection, [&] {
        fb::Status st;
        if (commit)
            m_handle->commit(&st);
        else
            m_handle->rollback(&st);
    });
    // commit/rollback release the interface on success
    m_handle = nullptr;
    ++m_generation;
    notifyEnded();
}

void Transaction::abandon() {
    if (!m_handle) return;
    m_handle->release();
    m_handle = nullptr;
    notifyEnded();
}

void Transaction::lose() {
    if (!m_handle) return;
    m_handle->release();
    m_handle = nullptr;
    // told while the generation is still the lost one's, so that a record set can tell the
    // writes that went with it from those committed before
    const auto clients = m_clients;
    for (TransactionClient* c : clients)
        if (std::find(m_clients.begin(), m_clients.end(), c) != m_clients.end())
            c->transactionLost();
    ++m_generation;
}

void Transaction::commitRetaining() {
    if (!m_handle) return;
    fb::guardedOn(m_connection, [&] {
        fb::Status st;
        m_handle->commitRetaining(&st);
    });
    ++m_generation;
}

void Transaction::rollbackRetaining() {
    if (!m_handle) return;
    fb::guardedOn(m_connection, [&] {
        fb::Status st;
        m_handle->rollbackRetaining(&st);
    });
    ++m_generation;
}

void Transaction::notifyEnded() {
    // A client may remove itself (or others) while being told.
    const auto clients = m_clients;
    for (TransactionClient* c : clients)
        if (std::find(m_clients.begin(), m_clients.end(), c) != m_clients.end())
            c->transactionEnded();
}

void Transaction::addClient(TransactionClient* c) {
    if (std::find(m_clients.begin(), m_clients.end(), c) == m_clients.end()) m_clients.push_back(c);
}

void Transaction::removeClient(TransactionClient* c) {
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), c), m_clients.end());
}

}  // namespace db
