/*
 * Creates a database file, then runs the schema script and the seed script over one connection,
 * each under its own transaction object. A throw once the file exists removes it again and passes
 * on to the caller.
 */
#include "CreateDatabase.h"

#include <QFile>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"

namespace createdb {

namespace {

void run(db::Connection& conn, const QString& script, bool commitEach) {
    db::Transaction tx(conn, db::TxMode::ReadCommitted);
    for (const QString& statement : db::splitScript(script)) {
        db::Query q(tx, statement);
        q.exec();
        // a table must be committed before rows can go into it
        if (commitEach) tx.commit();
    }
    tx.commit();
}

}  // namespace

void createDatabase(const QString& path) {
    // Kept outside the try: when creation throws, the handler must not delete a file that was
    // already there.
    db::Connection::create(path);
    try {
        db::Connection conn;
        conn.setDatabase(path);
        conn.open();
        run(conn, schemaScript(), true);
        run(conn, seedScript(), false);
        conn.close();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

}  // namespace createdb
