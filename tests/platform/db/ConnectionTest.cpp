#include <gtest/gtest.h>

#include "platform/db/Error.h"
#include "support/TestDatabase.h"

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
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

TEST(ConnectionSettings, MissingDatabaseGivesTheEngineText) {
    TestDatabase database;
    db::Connection c;
    c.setDatabase(database.path() + QStringLiteral(".missing"));
    try {
        c.open();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral(".missing"))) << e.what();
        EXPECT_FALSE(c.isOpen());
    }
}

}  // namespace
