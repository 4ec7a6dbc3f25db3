/*
 * Gives a test its own copy of the template database in the folder of a running Firebird server,
 * and the data to connect to it. Server, folder, user and password come from environment variables
 * read at each call, so they must stay set while the object is in use. The constructor throws
 * without a server, so a test asks available() first.
 */
#include "ServerDatabase.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <stdexcept>

bool ServerDatabase::available() {
    return !qEnvironmentVariableIsEmpty("TRIVOLA_TEST_SERVER") &&
           !qEnvironmentVariableIsEmpty("TRIVOLA_TEST_SERVER_DIR");
}

const char* ServerDatabase::unavailableReason() {
    return "no Firebird test server: run through ctest, which starts one (fixture FbServer)";
}

ServerDatabase::ServerDatabase() {
    if (!available()) throw std::runtime_error(unavailableReason());
    // Tests run in parallel on one server: a name of its own for every copy.
    const QDir dir(qEnvironmentVariable("TRIVOLA_TEST_SERVER_DIR"));
    m_path = dir.absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                  QStringLiteral(".fdb"));
    if (!QFile::copy(QStringLiteral(TRIVOLA_TEMPLATE_DB), m_path))
        throw std::runtime_error("cannot copy the template database into the server's folder");
    // QFile::copy carries over the template's permissions, and a read-only template would give a
    // read-only database.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

ServerDatabase::~ServerDatabase() { QFile::remove(m_path); }

QString ServerDatabase::connectionString() const {
    return qEnvironmentVariable("TRIVOLA_TEST_SERVER") + u':' + m_path;
}

QString ServerDatabase::user() const {
    // Unset and empty count alike here; the password has no such default.
    const QString user = qEnvironmentVariable("TRIVOLA_TEST_SERVER_USER");
    return user.isEmpty() ? QStringLiteral("SYSDBA") : user;
}

QString ServerDatabase::password() const {
    return qEnvironmentVariable("TRIVOLA_TEST_SERVER_PASSWORD");
}

void ServerDatabase::configure(db::Connection& connection) const {
    connection.setDatabase(connectionString());
    connection.setCredentials(user(), password());
}
