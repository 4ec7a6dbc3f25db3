/*
 * Turns the command line into a request and, for a valid one, builds the database file. The
 * arguments are checked without touching the disk; createDatabase() then makes the file, runs the
 * schema script and after it the seed script, since the rows need committed tables. Failures
 * surface as exceptions, after the unfinished file is removed.
 */
#include "CreateDatabase.h"

#include <QFile>
#include <QRegularExpression>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"

namespace createdb {

namespace {

// With commitEach the same transaction goes on after each commit; without it the single commit at
// the end stores all the rows together.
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

// "host:/path", "host/3050:C:\x", "inet://host/path": a database on a server, which
// Firebird's embedded engine would take for a folder "host:" here. A drive letter ("C:\x")
// and a colon further down a path ("./a:b") are a file of this computer.
bool namesAServer(const QString& path) {
    const qsizetype colon = path.indexOf(u':');
    // Covers no colon (-1) and a drive letter ("C:\x" gives 1), so a server name of one letter is
    // read as a drive.
    if (colon <= 1) return false;
    const QString before = path.left(colon);
    if (!before.contains(u'/') && !before.contains(u'\\')) return true;
    // Tells "host/3050:C:\x", where "host/3050" matches, from "./a:b", where "./a" does not.
    static const QRegularExpression port(QStringLiteral("^[^/\\\\]+/[0-9]+$"));
    return port.match(before).hasMatch();
}

}  // namespace

QString usage() {
    return QStringLiteral(
        "uso: trivola-createdb FILE.FDB\n"
        "Crea il database di Trivola nel file indicato, con le tabelle e i dati iniziali.\n"
        "Un file che esiste già non viene mai toccato; le cartelle che mancano vengono create.\n"
        "Il file è di questo computer: un database su un server Firebird (server:percorso) si "
        "crea sul server.\n"
        "  -h, --help   mostra questo testo\n");
}

// A request starts as Refused, so each early return only has to fill in the text.
Request readArguments(const QStringList& arguments) {
    Request request;
    if (arguments.size() == 1 &&
        (arguments[0] == u"--help" || arguments[0] == u"-h" || arguments[0] == u"/?")) {
        request.kind = Request::Kind::Help;
        return request;
    }
    if (arguments.isEmpty()) {
        request.text = QStringLiteral("manca il file del database da creare.");
        return request;
    }
    // Options are looked for before counting, so "-x a.fdb" is reported as an unknown option, not
    // as two files.
    for (const QString& argument : arguments)
        if (argument.startsWith(u'-')) {
            request.text = QStringLiteral("opzione sconosciuta: %1").arg(argument);
            return request;
        }
    if (arguments.size() > 1) {
        request.text =
            QStringLiteral("va indicato un solo file di database, non %1.").arg(arguments.size());
        return request;
    }
    const QString path = arguments[0];
    if (path.trimmed().isEmpty()) {
        request.text = QStringLiteral("il nome del file del database è vuoto.");
        return request;
    }
    if (namesAServer(path)) {
        request.text = QStringLiteral(
                           "\"%1\" indica un database su un server Firebird: trivola-createdb "
                           "crea soltanto un file di questo computer.")
                           .arg(path);
        return request;
    }
    request.kind = Request::Kind::Create;
    request.path = path;
    return request;
}

void createDatabase(const QString& path) {
    // Stays outside the try: if it fails because the file exists, the handler below must not
    // delete that file.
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
