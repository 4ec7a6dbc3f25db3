/*
 * Checks how a connection finds its database, user and password, what it reports when it cannot
 * open a file, and what state it is in after closing. The settings test changes the environment of
 * the whole process, so it works under guards that put the earlier values back. The other tests
 * use a database file of their own. The closing test needs two connections to one database: one is
 * ended from the other, which later reads what was left behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDatabase.h"

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
    // Keeps the pointer and not a copy, so name must outlive the guard, as a string literal does.
    // Whether the variable was set is stored apart from its value, since qgetenv gives an empty
    // array both for an unset variable and for an empty one.
    explicit EnvGuard(const char* name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~EnvGuard() {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

  private:
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

TEST(ConnectionSettings, DatabaseUserAndPasswordComeFromTheEnvironmentOrTheDefaults) {
    // The guards stand before the first change, so they save what the process started with.
    EnvGuard d("TRIVOLA_DATABASE"), u("ISC_USER"), p("ISC_PASSWORD");
    qunsetenv("TRIVOLA_DATABASE");
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    EXPECT_EQ(db::Connection::defaultDatabase(QStringLiteral("/opt/trivola")),
              QStringLiteral("/opt/trivola/DataBase/DB_TRIVOLA.FDB"));
    EXPECT_EQ(db::Connection::defaultUser(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(db::Connection::defaultPassword(), QStringLiteral("brodvinal"));

    qputenv("TRIVOLA_DATABASE", "server:/data/DB_TRIVOLA.FDB");
    qputenv("ISC_USER", "GARA");
    qputenv("ISC_PASSWORD", "segreta");
    EXPECT_EQ(db::Connection::defaultDatabase(QStringLiteral("/opt/trivola")),
              QStringLiteral("server:/data/DB_TRIVOLA.FDB"));
    EXPECT_EQ(db::Connection::defaultUser(), QStringLiteral("GARA"));
    EXPECT_EQ(db::Connection::defaultPassword(), QStringLiteral("segreta"));
}

TEST(ConnectionSettings, MissingDatabaseIsNamedInItalianBeforeTheEngineText) {
    TestDatabase database;
    db::Connection c;
    const QString missing = database.path() + QStringLiteral(".missing");
    c.setDatabase(missing);
    try {
        c.open();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Impossibile aprire il database ") +
                                        missing + QStringLiteral(".\n\n")))
            << e.what();
        EXPECT_GT(e.text().size(), QStringLiteral("Impossibile aprire il database .\n\n").size() +
                                       missing.size());  // the engine's own words follow
        EXPECT_FALSE(e.codes().empty());
        EXPECT_FALSE(c.isOpen());
    }
}

TEST(ConnectionPaths, AFolderWithLettersOutsideLatinOneOpens) {
    QTemporaryDir dir;
    // Ž and ж do not exist in Latin-1: a path passed through that encoding would name another
    // file.
    const QString folder = dir.filePath(QString::fromUtf8("Società Arcieri Žužemberk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QString::fromUtf8("/Gara ü ж.fdb");
    db::Connection::create(path);
    EXPECT_TRUE(QFileInfo::exists(path));
    db::Connection c;
    c.setDatabase(path);
    c.open();
    EXPECT_TRUE(c.isOpen());
}

TEST(ConnectionClose, ABrokenAttachmentIsStillClosedAndItsTransactionsEnded) {
    TestDatabase database;
    db::Connection victim;
    victim.setDatabase(database.path());
    // No open() is called on victim; starting work on it opens it. Two transactions make sure that
    // close() ends more than the first one it finds.
    db::Transaction first(victim, db::TxMode::ReadCommitted);
    db::Transaction second(victim, db::TxMode::ReadCommitted);
    db::Query(first, QStringLiteral("insert into COMPAGNIE (CO_SIGLA) values ('A')")).exec();
    db::Query(second, QStringLiteral("insert into COMPAGNIE (CO_SIGLA) values ('B')")).exec();
    // The engine's number for victim's own attachment, which admin needs to pick the right one.
    const QVariant id =
        db::Query(first, QStringLiteral("select current_connection from rdb$database")).scalar();
    {
        // the administrator ends the attachment from elsewhere, as a server shutdown would
        db::Transaction admin(database.connection(), db::TxMode::ReadCommitted);
        db::Query kill(admin,
                       QStringLiteral("delete from mon$attachments where mon$attachment_id = :ID"));
        kill.setParam(QStringLiteral("ID"), id);
        kill.exec();
    }
    // The failure is reported, but only after the object has been brought to its closed state, as
    // the next three checks show.
    EXPECT_THROW(victim.close(), db::Error);
    EXPECT_FALSE(victim.isOpen());
    EXPECT_FALSE(first.isActive());
    EXPECT_FALSE(second.isActive());
    db::Transaction reader(database.connection(), db::TxMode::ReadCommitted);
    // Rows 'A' and 'B' were not committed, so they must be gone with the attachment.
    EXPECT_EQ(db::Query(reader, QStringLiteral("select count(*) from COMPAGNIE")).scalar(),
              QVariant(qint64(0)));
}

}  // namespace
