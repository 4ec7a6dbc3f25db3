#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/Data.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/ui/ErrorReporting.h"
#include "scoring/ScoreEntry.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"

// A server that restarts under the desks: the desk says so in Italian, keeps what was typed, and
// saves it at the next try without the program being restarted.

namespace {

const QString kLost = QString::fromUtf8(
    "Il collegamento al database si è interrotto (server riavviato o rete interrotta): quanto "
    "scritto è rimasto nella finestra ma non è stato salvato; ripetere l'operazione quando il "
    "server è di nuovo raggiungibile.");
const QString kChanged = QString::fromUtf8(
    "Il record è stato modificato o eliminato da un altro utente: le modifiche non sono state "
    "salvate. Rileggere il record e ripetere la modifica.");

// A port nobody listens on now: the system's choice for a socket bound to port 0.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s >= 0) ::close(s);
        return 0;
    }
    ::close(s);
    return ntohs(address.sin_port);
}

// A Firebird server of this test alone, on a port and folder of its own, so that stopping it cuts
// no other test's connection. The database lies outside the folder the script rebuilds at every
// start, so it outlives a restart as a server's database does.
class OwnServer {
  public:
    OwnServer() : m_port(freePort()) {
        m_database = m_dir.filePath(QStringLiteral("DB_TRIVOLA.FDB"));
        if (!QFile::copy(QStringLiteral(TRIVOLA_TEMPLATE_DB), m_database))
            ADD_FAILURE() << "cannot copy the template database";
        QFile::setPermissions(m_database, QFile::ReadOwner | QFile::WriteOwner);
        start();
    }
    ~OwnServer() { crash(); }

    void start() { run({QStringLiteral("start"), root(), QString::number(m_port)}); }
    // The server goes as a power cut or a crash takes it: at once, whoever is attached (a polite
    // stop waits for the attachments). The script then clears what it left.
    void crash() {
        QFile pidFile(root() + QStringLiteral("/server.pid"));
        if (pidFile.open(QIODevice::ReadOnly)) {
            const pid_t pid = static_cast<pid_t>(pidFile.readAll().trimmed().toLongLong());
            if (pid > 0 && ::kill(pid, SIGKILL) == 0)
                for (int i = 0; i < 1000 && (::kill(pid, 0) == 0 || errno != ESRCH); ++i)
                    ::usleep(10000);
        }
        run({QStringLiteral("stop"), root()});
    }
    void restart() {
        crash();
        start();
    }
    QString connectionString() const {
        return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(m_database);
    }
    void configure(db::Connection& c) const {
        c.setDatabase(connectionString());
        c.setCredentials(QStringLiteral("SYSDBA"), password());
    }

  private:
    static QString password() {
        const QString p = qEnvironmentVariable("TRIVOLA_TEST_SERVER_PASSWORD");
        return p.isEmpty() ? QStringLiteral("trivola-test") : p;
    }
    QString root() const { return m_dir.filePath(QStringLiteral("server")); }
    void run(const QStringList& args) {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(TRIVOLA_TEST_SERVER_SCRIPT), args);
        ASSERT_TRUE(script.waitForFinished(60000)) << "fbserver " << args.join(u' ').toStdString();
        ASSERT_EQ(script.exitCode(), 0) << script.readAll().toStdString();
    }

    QTemporaryDir m_dir;
    int m_port;
    QString m_database;
};

// The score window of butt 1 on a desk of its own, with two archers to score.
class LostConnectionTest : public ::testing::Test {
  protected:
    LostConnectionTest() : data(server.connectionString()) {
        server.configure(data.dbTrivola);
        data.DataModuleCreate();
        data.setPrompter(&prompter);
        execSql(data.dbTrivola,
                QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                               "GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, GA_USA_SPEC_1, "
                               "GA_USA_SPEC_2) values (1, 'Gara', 100, 2, 8, 1, 0, 0, 0)"));
        for (const int card : {1001, 1002}) {
            execSql(data.dbTrivola,
                    QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                   "AR_CS, AR_INSERT) values (:T, :S, 'Nome', 0, 1)"),
                    {card, QStringLiteral("ARCIERE%1").arg(card)});
            execSql(data.dbTrivola,
                    QStringLiteral("insert into ISCRITTI (IS_ID, IS_ORD, IS_IDGARA, IS_TESSERA, "
                                   "IS_CLASSE, IS_CATEG, IS_PIAZZOLA, IS_PAGATO, IS_CONFERMATO, "
                                   "IS_INATTESA, IS_CAPOSQ, IS_ASSENTE) values "
                                   "(gen_id(GEN_ISCRITTI_ID, 1), 0, 1, :T, 'SEM', 'AS', 1, 0, 1, "
                                   "0, 0, 0)"),
                    {card});
        }
        entry.open(1, 1);
    }

    // Types one archer's scores into the grid, as the window's cells do.
    void type(int row, int points) {
        ds::Dataset& grid = entry.tbPiazzola;
        grid.moveTo(row);
        grid.edit();
        grid.field(QStringLiteral("IS_PUNTI")).setValue(points);
        grid.field(QStringLiteral("IS_SPOT")).setValue(10);
        grid.field(QStringLiteral("IS_SUPER")).setValue(2);
    }
    QVariant shown(int row) {
        const ds::Dataset& grid = entry.tbPiazzola;
        return grid.valueAt(row, grid.field(QStringLiteral("IS_PUNTI")));
    }
    // "Salva" of the window: behind the error guard, as its button runs it.
    bool save() {
        return ui::runGuarded([&] { return entry.Save(); });
    }
    // What another PC reads: an attachment of its own.
    QVariant stored(int card) {
        db::Connection other;
        server.configure(other);
        return storedValue(other, QStringLiteral("select IS_PUNTI from ISCRITTI where "
                                                 "IS_TESSERA = :T"),
                           {card});
    }

    OwnServer server;
    ScriptedPrompter prompter;
    ui::BoxReporter box{prompter};
    ui::ScopedReporter reporting{box};
    TData data;
    db::Transaction trPiazzola{data.dbTrivola, db::TxMode::ReadCommitted};
    scoring::ScoreEntry entry{trPiazzola, prompter};
};

TEST_F(LostConnectionTest, ScoresTypedBeforeARestartStayOnScreenAndAreSavedAtTheNextTry) {
    type(0, 300);
    entry.tbPiazzola.post();  // written in the window's transaction, not yet committed
    type(1, 280);             // still in the cell
    server.restart();

    prompter.expectShowWithDetails(kLost, ui::BoxReporter::caption(), QStringLiteral("connection"));
    EXPECT_FALSE(save());
    EXPECT_TRUE(entry.tbPiazzola.isEditing());
    EXPECT_EQ(shown(0), QVariant(300));
    EXPECT_EQ(entry.tbPiazzola.field(QStringLiteral("IS_PUNTI")).value(), QVariant(280));

    EXPECT_TRUE(save()) << prompter.log().join(u'\n').toStdString();
    EXPECT_EQ(stored(1001), QVariant(300));
    EXPECT_EQ(stored(1002), QVariant(280));
    // the data module's own work goes on too, on the new attachment
    EXPECT_EQ(storedValue(data.dbTrivola, QStringLiteral("select count(*) from ISCRITTI")),
              QVariant(2));
}

TEST_F(LostConnectionTest, AWriteTheRestartTookIsNotMadeAgainOverAnotherPCsSave) {
    type(0, 300);
    entry.tbPiazzola.post();
    type(1, 280);
    server.restart();
    prompter.expectShowWithDetails(kLost, ui::BoxReporter::caption(), QStringLiteral("connection"));
    EXPECT_FALSE(save());

    // meanwhile another PC saves the first archer's scores
    db::Connection other;
    server.configure(other);
    execSql(other, QStringLiteral("update ISCRITTI set IS_PUNTI = 111 where IS_TESSERA = 1001"));

    prompter.expectShow(kChanged, ui::BoxReporter::caption());
    EXPECT_FALSE(save());
    EXPECT_EQ(stored(1001), QVariant(111));
    EXPECT_EQ(stored(1002), QVariant());  // nothing half-saved either
    EXPECT_EQ(shown(0), QVariant(300));   // what was typed is still there to compare
}

}  // namespace
