/*
 * Provokes failures of the database engine and checks how db::Error words them for the user and
 * for whoever needs the details. Failures a test can cause come from real statements, unusable
 * files or a second process; the others are built by hand from error codes. In both cases the
 * error goes through expectItalianFirst, which compares the whole message, the sentence alone and
 * the engine's text. The fixture gives each test its own database with one company, and the
 * statement cases and the locked file work on that row.
 */
#include <gtest/gtest.h>

#include <ibase.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/CliProcess.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// The engine's common failures as the user reads them: an Italian sentence that says what
// happened first, the engine's own text kept after it for whoever looks into it.

namespace {

// The failure f provokes; a test fails when nothing fails.
db::Error failureOf(const std::function<void()>& f) {
    // Only db::Error is caught. An exception of another type leaves this function, and GoogleTest
    // reports it as a failure of the test.
    try {
        f();
    } catch (const db::Error& e) {
        return e;
    }
    // ADD_FAILURE records the failure without returning, which a function with a return value
    // needs: FAIL and the ASSERT macros work only in void functions.
    ADD_FAILURE() << "nothing failed";
    return db::Error(QString());
}

// The checks are EXPECTs, so one wrong message shows all its faults at once and the caller goes on
// to its next case or its cleanup.
void expectItalianFirst(const db::Error& e, const QString& sentence) {
    const QString shown = e.userText();
    // This has to be checked on its own: indexOf gives -1 for a missing sentence, and -1 would
    // pass the order check below.
    EXPECT_TRUE(shown.contains(sentence)) << shown.toStdString();
    EXPECT_FALSE(e.engineText().isEmpty());
    // the engine's words stay, after the sentence
    EXPECT_TRUE(shown.endsWith(e.engineText())) << shown.toStdString();
    // The order is compared as well because endsWith alone says nothing of where the sentence
    // stands.
    EXPECT_LT(shown.indexOf(sentence), shown.indexOf(e.engineText())) << shown.toStdString();
    // fromStdString reads UTF-8, so what() must carry the accented letters in that encoding to
    // match.
    EXPECT_EQ(QString::fromStdString(e.what()), shown);
    // what the volunteer reads holds the sentence and none of the engine's words, which are the
    // details
    EXPECT_TRUE(e.sentence().contains(sentence)) << e.sentence().toStdString();
    // The engine's text must not be empty for this to hold, since every string contains the empty
    // one.
    EXPECT_FALSE(e.sentence().contains(e.engineText())) << e.sentence().toStdString();
    EXPECT_EQ(e.details(), e.engineText());
}

// GoogleTest builds a new fixture for each test, so a row changed or a file held by one test does
// not reach the next.
class EngineErrorsTest : public ::testing::Test {
  protected:
    EngineErrorsTest() {
        // 07AR is the row the updates aim at, and the command line test counts on it being the
        // only company.
        connection.setDatabase(database.path());
        execSql(connection, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values "
                                           "('07AR', 'Arcieri')"));
    }
    // Values go to the parameters by position, in the order parameterNames gives them. A parameter
    // without a value gets an invalid QVariant, because value(i) returns a default past the end of
    // the list.
    void exec(db::Transaction& tr, const QString& sql, const QVariantList& values = {}) {
        db::Query q(tr, sql);
        const QStringList names = q.parameterNames();
        for (int i = 0; i < names.size(); ++i) q.setParam(names[i], values.value(i));
        q.exec();
    }

    // Declared before the connection, so it is built first, its path being needed in the
    // constructor, and destroyed last, after the connection that uses it.
    TestDatabase database;
    db::Connection connection;
};

TEST_F(EngineErrorsTest, FailuresOfStatementsSayWhatHappenedInItalianFirst) {
    // The provoking function receives the transaction of its case, and its last statement is the
    // one that must fail.
    struct Case {
        const char* name;
        std::function<void(db::Transaction&)> provoke;
        QString sentence;
    };
    const Case cases[] = {
        {"a row held by another window or PC",
         [this](db::Transaction& tr) {
             // This update succeeds and stays uncommitted, so tr holds the row when the second
             // transaction tries to change it.
             exec(tr,
                  QStringLiteral("update COMPAGNIE set CO_DESCRI = 'A' where CO_SIGLA = '07AR'"));
             // A second transaction on the same connection is enough for a conflict, since rows
             // are held by transactions. It lives only in this function and is gone before tr is
             // rolled back.
             db::Transaction other(connection, db::TxMode::Concurrency);
             exec(other,
                  QStringLiteral("update COMPAGNIE set CO_DESCRI = 'B' where CO_SIGLA = '07AR'"));
         },
         QStringLiteral("I dati sono in modifica in un'altra finestra o su un altro computer")},
        {"a number out of range",
         [this](db::Transaction& tr) {
             // 1 << 40 is 1099511627776, while CO_CORSI is a SMALLINT that ends at 32767. The cast
             // comes before the shift because an int of 32 bits cannot be shifted by 40.
             exec(tr, QStringLiteral("update COMPAGNIE set CO_CORSI = :N"), {qint64(1) << 40});
         },
         QString::fromUtf8("Un numero è fuori dai limiti che il database può conservare")},
        {"a text longer than its column",
         [this](db::Transaction& tr) {
             // Six characters for a VARCHAR(5), one more than fits.
             exec(tr, QStringLiteral("update COMPAGNIE set CO_CAP = :T"),
                  {QStringLiteral("001001")});
         },
         QString::fromUtf8("Un testo è più lungo di quanto il database possa conservare")},
        {"a required column left empty",
         [this](db::Transaction& tr) {
             // CO_SIGLA is NOT NULL and is not named in the insert. The expected sentence also
             // tells which table and column lack the value.
             exec(tr, QStringLiteral("insert into COMPAGNIE (CO_DESCRI) values ('Senza sigla')"));
         },
         QStringLiteral("Manca un dato obbligatorio (COMPAGNIE.CO_SIGLA)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own transaction, ended before the next one starts: the first leaves
        // 07AR changed and held, and the two after it update the same row.
        db::Transaction tr(connection, db::TxMode::ReadCommitted);
        expectItalianFirst(failureOf([&] { c.provoke(tr); }), c.sentence);
        tr.rollback();
    }
}

// Both cases run the same steps, opening and then writing, because the two files may be refused at
// different moments. The locked file has to be released at the end, or the temporary folder could
// not be removed.
TEST_F(EngineErrorsTest, FilesThatCannotBeOpenedSayWhyAfterNamingTheFile) {
    QTemporaryDir dir;
    const QString notADatabase = dir.filePath(QStringLiteral("appunti.fdb"));
    {
        // The inner block closes the file, so its bytes are on disk before the engine is asked to
        // open it.
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(16384, 'x'));
    }
    // a database file nobody may write: its permissions, and for root the immutable flag
    const QString locked = dir.filePath(QStringLiteral("bloccato.fdb"));
    ASSERT_TRUE(QFile::copy(database.path(), locked));
    QFile::setPermissions(locked, QFile::ReadOwner);
    // Root writes to a file whatever its permissions, hence the flag. execute returns 0 only if
    // chattr ran and succeeded; without the command or the rights for it the result is false, and
    // the permissions alone protect the file.
    const bool immutable =
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), locked}) == 0;
    struct Case {
        const char* name;
        QString path;
        QString sentence;
    };
    const Case cases[] = {
        {"not a database", notADatabase,
         QString::fromUtf8("Il file indicato non è un database valido")},
        {"no permission", locked,
         QStringLiteral("Il programma non ha il permesso di leggere o scrivere il file del "
                        "database")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Connection other;
        other.setDatabase(c.path);
        // The whole sequence is inside the function, so an error from open, from the update or
        // from the commit counts alike.
        const db::Error e = failureOf([&] {
            other.open();
            // a file opened read-only refuses the first write
            db::Transaction tr(other, db::TxMode::ReadCommitted);
            // Without a where clause the update still finds a row to write, the company the
            // fixture put in before the file was copied.
            exec(tr, QStringLiteral("update COMPAGNIE set CO_DESCRI = 'B'"));
            tr.commit();
        });
        expectItalianFirst(e, c.sentence);
    }
    // The flag goes first, because an immutable file refuses a change of permissions too. It is
    // removed only if it was set here.
    if (immutable) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), locked});
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
}

// The query that opens the test proves the connection is in use, and the fixture keeps it until
// the test ends. The check must run in another process, since it is this process that holds the
// file.
TEST_F(EngineErrorsTest, TheCommandLineSaysInItalianThatTheProgramHoldsTheDatabase) {
    // this process holds the file (the embedded engine): as when the program is open
    ASSERT_EQ(
        storedValue(connection, QStringLiteral("select count(*) from COMPAGNIE")).toLongLong(), 1);
    const CliOutcome r =
        runCliProcess({QStringLiteral("check"), QStringLiteral("--database"), database.path()});
    EXPECT_EQ(r.status, 1);
    const QStringList l = outputLines(r.err);
    // An ASSERT, because the next check reads l[0], which must exist.
    ASSERT_GE(l.size(), 3) << r.err.toStdString();
    EXPECT_TRUE(l[0].startsWith(QStringLiteral("Impossibile aprire il database")))
        << l[0].toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Il database è già aperto da un altro programma")))
        << r.err.toStdString();
    // The words come from the engine's own message, so the command line too must keep the details
    // beside the Italian sentence.
    EXPECT_TRUE(r.err.contains(QStringLiteral("engine instance"))) << r.err.toStdString();
}

// A full disk or a lost server cannot be arranged here, so the errors are built from a text, the
// engine's codes and, where there is one, the number of the operating system.
TEST(EngineErrors, FailuresNoTestCanProvokeAreNamedByTheirCodes) {
    struct Case {
        const char* name;
        db::Error error;
        QString sentence;
    };
    // The write error gives the disk sentence through its system number, ENOSPC or 112. Three
    // cases have no such number, so the codes must decide: two of them begin with
    // isc_network_error, and only the second code tells a broken connection from a server that
    // does not answer.
    const Case cases[] = {
        {"disk full",
         db::Error(QStringLiteral("I/O error during \"write\" operation for file \"X\"\n-Error "
                                  "while trying to write to file\n-No space left on device"),
                   {isc_io_error, isc_io_write_err}, ENOSPC),
         QString::fromUtf8("Il disco è pieno")},
        {"open in another program (Windows)",
         db::Error(QStringLiteral("I/O error during \"CreateFile (open)\" operation"),
                   {isc_io_error, isc_io_open_err}, 32, db::Error::SystemKind::Windows),
         QString::fromUtf8("Il database è già aperto da un altro programma")},
        {"the server restarted under a statement",
         db::Error(QStringLiteral("Error reading data from the connection."),
                   {isc_network_error, isc_net_read_err}),
         QString::fromUtf8("Il collegamento al database si è interrotto")},
        {"the database shut down under the attachment",
         db::Error(QStringLiteral("connection shutdown"), {isc_att_shutdown}),
         QString::fromUtf8("Il collegamento al database si è interrotto")},
        {"no server to attach to",
         db::Error(QStringLiteral("Unable to complete network request to host \"x\".\n-Failed "
                                  "to establish a connection."),
                   {isc_network_error, isc_net_connect_err}),
         QString::fromUtf8("Il server del database non risponde")},
        {"disk full (Windows)",
         db::Error(QStringLiteral("I/O error during \"WriteFile\" operation"),
                   {isc_io_error, isc_io_write_err}, 112, db::Error::SystemKind::Windows),
         QString::fromUtf8("Il disco è pieno")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectItalianFirst(c.error, c.sentence);
    }
    // The same numbers from the Linux engine are other failures, which get no wrong lead: a
    // failing disk (EIO) is no missing permission, a broken connection (EPIPE) no other program.
    for (const long linuxOnly : {EIO, EPIPE, EHOSTDOWN}) {
        SCOPED_TRACE(linuxOnly);
        // No SystemKind is given, unlike in the Windows cases above. On Linux EPIPE is 32 and
        // EHOSTDOWN 112, the very numbers that there mean a file in use and a full disk.
        const db::Error e(QStringLiteral("I/O error during \"read\" operation"),
                          {isc_io_error, isc_io_read_err}, linuxOnly);
        // An empty explanation means that no sentence is put before the engine's text.
        EXPECT_EQ(e.explanation(), QString());
        EXPECT_FALSE(e.isSharingViolation());
    }
    // this layer's own texts and the engine's other failures stay as they are
    const db::Error plain(QStringLiteral("violation of FOREIGN KEY constraint"), {335544466});
    // With no sentence to lead, the user's text is the engine's alone, so expectItalianFirst would
    // not suit this case.
    EXPECT_EQ(plain.userText(), plain.engineText());
}

}  // namespace
