#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Client.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"

namespace {

// scripts/test-windows puts the folder's fbclient.dll beside the tests, without the engine:
// what a club has when it unzipped the folder and added nothing.
bool clientOnly() {
    const QDir here(QCoreApplication::applicationDirPath());
    return here.exists(QStringLiteral("fbclient.dll")) &&
           !here.exists(QStringLiteral("plugins/engine12.dll"));
}

db::Error openFails(const QString& database) {
    db::Connection c;
    c.setDatabase(database);
    try {
        c.open();
    } catch (const db::Error& e) {
        return e;
    }
    ADD_FAILURE() << "aperto: " << database.toStdString();
    return db::Error(QString());
}

// A file of this PC with the client alone: the message names the engine and where it comes
// from, never a server that does not answer.
TEST(WindowsClient, AFileOfThisPcWithoutTheEngineSaysWhatToAdd) {
    if (!clientOnly()) GTEST_SKIP() << "fbclient.dll non è accanto ai test, o c'è il motore";
    EXPECT_TRUE(db::clientMissing().isEmpty());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("DB_TRIVOLA.FDB"));
    QFile::copy(QStringLiteral(TRIVOLA_SOURCE_DIR "/tests/data/samples/README.md"), file);
    struct Case {
        const char* name;
        QString database;
    };
    const Case cases[] = {
        {"native", QDir::toNativeSeparators(file)},
        {"slashes", file},
        {"missing", dir.filePath(QStringLiteral("nessuno.fdb"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString said = openFails(c.database).sentence();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Impossibile aprire il database ") +
                                    QDir::toNativeSeparators(c.database)))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("engine12.dll"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("www.firebirdsql.org")));
        EXPECT_TRUE(said.contains(QStringLiteral("LEGGIMI.txt")));
        EXPECT_FALSE(said.contains(QStringLiteral("non risponde"))) << said.toStdString();
    }
}

// A server's database needs no engine here: a server that is not there is reported as such,
// its address as written.
TEST(WindowsClient, AServerThatDoesNotAnswerIsNotAMissingEngine) {
    if (!clientOnly()) GTEST_SKIP() << "fbclient.dll non è accanto ai test, o c'è il motore";
    const QString database = QStringLiteral("127.0.0.1/1:/srv/trivola/DB_TRIVOLA.FDB");
    EXPECT_TRUE(db::engineMissing(database).isEmpty());
    const db::Error e = openFails(database);
    EXPECT_TRUE(e.isConnectionLost()) << e.userText().toStdString();
    const QString said = e.sentence();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Impossibile aprire il database ") + database))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("non risponde"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("engine12.dll")));
}

}  // namespace
