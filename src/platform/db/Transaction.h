#pragma once

#include <QtGlobal>
#include <vector>

namespace Firebird {
class ITransaction;
}

namespace db {

class Connection;

// The three parameter sets the program's transactions use.
enum class TxMode {
    ReadCommitted,  // read_committed rec_version nowait
    Concurrency,    // concurrency (snapshot) nowait
    Default,        // the engine's default: snapshot that waits for a locked row (bounded, below)
};

// Told when a transaction ends for good (commit or rollback without retaining), so that
// cursors and record sets bound to it close as the transaction's context goes away.
class TransactionClient {
  public:
    virtual void transactionEnded() = 0;
    // The transaction object itself is being destroyed: forget it.
    virtual void transactionDestroyed() = 0;
    // The attachment died under the transaction (server restarted, network broken): its work is
    // gone on the server and its engine handle with it. What the client holds for the user may
    // stay; by default it is treated as an ended transaction.
    virtual void transactionLost() { transactionEnded(); }

  protected:
    ~TransactionClient() = default;
};

// One transaction on the shared connection. Starts lazily at the first statement; an active
// transaction is committed when the object is destroyed (windows rely on it), except while an
// exception unwinds: then it is rolled back, so that a failure half way never stores half an
// operation.
//
// Commit and rollback tell the cursors and record sets bound to the transaction only once the
// engine has done them: a failing commit throws and leaves the transaction, its cursors and its
// record sets as they were.
class Transaction {
  public:
    Transaction(Connection& connection, TxMode mode);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection& connection();
    TxMode mode() const { return m_mode; }
    bool isActive() const { return m_handle != nullptr; }
    // Counts the commits and rollbacks done, retaining or not. Each one ends every savepoint, so
    // a savepoint marked while the count had one value exists only as long as it keeps it.
    quint64 generation() const { return m_generation; }

    void start();
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();

    // For the database layer: the engine's transaction, started if needed.
    Firebird::ITransaction* handle();

    void addClient(TransactionClient* c);
    void removeClient(TransactionClient* c);

    // How long a Default-mode transaction waits for a row another one holds before it fails.
    static constexpr int kLockTimeoutSeconds = 3;

  private:
    friend class Connection;
    void end(bool commit);
    void notifyEnded();
    void detachFromConnection() { m_connection = nullptr; }

    // Drops the engine's transaction without ending it (the engine rolls it back): for a
    // connection that must close although a rollback failed.
    void abandon();
    // The attachment is gone: the handle is let go, the next statement starts a new transaction,
    // and the clients are told (transactionLost). Savepoints are gone with it (generation).
    void lose();

    Connection* m_connection;
    TxMode m_mode;
    int m_uncaughtAtStart;
    Firebird::ITransaction* m_handle = nullptr;
    quint64 m_generation = 0;
    std::vector<TransactionClient*> m_clients;
};

}  // namespace db
