#pragma once

#include <QString>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace db {

class Transaction;
class Query;
class Error;

// The one attachment to the database (dbTrivola). Embedded engine for a plain path, a Firebird
// server for "host:/path". Dialect 3, no character set named: text is Windows-1252.
//
// A server that restarts, or a network that breaks, kills the attachment under the program's
// feet. The first statement that finds out fails with Error::isConnectionLost(); the connection
// then lets go of every engine handle on it (statements, cursors, transactions: the server has
// rolled their work back already) and attaches again at the next statement, so a window goes on
// working without restarting the program. The Transaction and Query objects stay, their record
// sets keep their rows and what is being typed (TransactionClient::transactionLost).
class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The database the program uses: TRIVOLA_DATABASE when set, else DataBase/DB_TRIVOLA.FDB in
    // the given program folder.
    static QString defaultDatabase(const QString& programDir);
    // The folder of the program's databases: DataBase/ in the program folder.
    static QString databaseFolder(const QString& programDir);
    // Firebird's own variables ISC_USER and ISC_PASSWORD, with the program's defaults.
    static QString defaultUser();
    static QString defaultPassword();

    void setDatabase(const QString& database) { m_database = database; }
    const QString& database() const { return m_database; }
    void setCredentials(const QString& user, const QString& password);

    void open();
    // Commits what is still pending on every active transaction, then detaches.
    void close();
    bool isOpen() const { return m_attachment != nullptr; }
    // Deletes the database (its file, here or on the server): for a database this program has
    // just made and refuses to keep. Nothing else may be attached to it.
    void drop();

    // Stops the engine's threads (the embedded engine's and the client's) before the process
    // ends, so that none is still at work while the process tears down. Every connection must
    // be closed first; nothing may use the engine afterwards.
    static void shutdownEngine();

    // Creates a new database file (dialect 3, default character set NONE). Refuses an existing
    // file: the engine never overwrites one.
    static void create(const QString& path, const QString& user = defaultUser(),
                       const QString& password = defaultPassword());

    // For the database layer itself: the attachment, opened on first use.
    Firebird::IAttachment* attachment();
    // For the database layer itself: a call on the attachment failed with `error`. When it says
    // the attachment is gone, every handle on it is dropped and the next use attaches again.
    void noteFailure(const Error& error);

  private:
    friend class Transaction;
    friend class Query;
    void add(Transaction* t) { m_transactions.push_back(t); }
    void remove(Transaction* t);
    void add(Query* q) { m_queries.push_back(q); }
    void remove(Query* q);
    void dropLostAttachment();

    QString m_database;
    QString m_user;
    QString m_password;
    Firebird::IAttachment* m_attachment = nullptr;
    std::vector<Transaction*> m_transactions;
    std::vector<Query*> m_queries;
};

}  // namespace db
