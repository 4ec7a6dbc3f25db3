#pragma once

#include <QString>

#include "platform/db/Connection.h"
#include "support/Printers.h"

// A fresh copy of the delivered database in the private test server's data folder, for the tests
// that need several connections through a Firebird server. ctest starts that server (fixture
// FbServer, tests/support/fbserver) and names it in the environment; the file goes away with the
// object.
class ServerDatabase {
  public:
    ServerDatabase();
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // Whether the server is there: false when the tests run outside ctest.
    static bool available();
    // Why a test skips when it is not.
    static const char* unavailableReason();

    const QString& path() const { return m_path; }
    // "127.0.0.1/PORT:/abs/path.fdb", as TRIVOLA_DATABASE names a database on a server.
    QString connectionString() const;
    QString user() const;
    QString password() const;
    // Points the connection at this database through the server, with the server's user.
    void configure(db::Connection& connection) const;

  private:
    QString m_path;
};
