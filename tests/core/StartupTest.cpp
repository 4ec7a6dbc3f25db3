/*
 * Checks how the program starts and how it ends. The first two tests build a core::Program on a
 * temporary folder, with a scripted prompter and a simulated clock, once with no database at the
 * given path and once with a test database. The last one sends the process a real SIGTERM and
 * expects the Qt event loop to finish with exit code 0.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>

#include "core/Data.h"
#include "core/MainForm.h"
#include "core/Startup.h"
#include "core/TerminationSignals.h"
#include "platform/db/Error.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

TEST(Program, MissingDatabaseIsReportedWithTheEngineTextAndTheProgramStillOpens) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("DataBase/DB_TRIVOLA.FDB"));
    QString sentence, engineText;
    // A direct connection to the same missing path supplies the expected texts, so the test does
    // not depend on the engine's own wording.
    try {
        db::Connection probe;
        probe.setDatabase(missing);
        probe.open();
    } catch (const db::Error& e) {
        sentence = e.sentence();
        engineText = e.engineText();
    }
    // Empty text would mean the probe did not fail as needed, and the comparison below would prove
    // nothing.
    ASSERT_FALSE(engineText.isEmpty());

    // the Italian sentence in the box, the engine's own text behind "Dettagli"
    ScriptedPrompter prompter;
    prompter.expectShowWithDetails(sentence, QStringLiteral("Errore"), engineText);
    // Simulated time: each call of the last callback adds 100, so reaching 2000 takes 20 calls and
    // no real waiting.
    quint64 now = 0;
    bool featuresPlugged = false;
    core::Program program(
        dir.path(), missing, prompter, [&](TMainForm&, TData&) { featuresPlugged = true; },
        [&] { return now; }, [&] { now += 100; });
    EXPECT_TRUE(featuresPlugged);
    EXPECT_FALSE(program.data().dbTrivola.isOpen());
    EXPECT_EQ(program.main().windowTitle(), QStringLiteral("Trivola: di Marpeldi"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("WinSetup"))).isDir());
    EXPECT_GE(now, 2000u);  // the splash had its time
}

TEST(Program, OpensTheReferenceDatasets) {
    TestDatabase database;
    QTemporaryDir dir;
    ScriptedPrompter prompter;  // nothing to say
    quint64 now = 0;
    core::Program program(
        dir.path(), database.path(), prompter, {}, [&] { return now; }, [&] { now += 500; });
    TData& data = program.data();
    EXPECT_TRUE(data.tbTipiGara.isActive());
    EXPECT_EQ(data.tbClassi.recordCount(), 8);
    EXPECT_GT(data.tbCateg.recordCount(), 0);
    EXPECT_EQ(data.tbImpostazioni.recordCount(), 1);
    // protected types come first
    EXPECT_EQ(data.tbTipiGara.valueAt(0, data.tbTipiGara.field(QStringLiteral("TG_CANDELETE"))),
              QVariant(qint64(0)));
}

TEST(TerminationSignals, EndTheMessageLoopTheOrdinaryWay) {
    // Must come before the signal is sent, since the default action of SIGTERM would end the whole
    // test process.
    core::quitOnTerminationSignals(*qApp);
    bool stuck = false;
    // A zero timer fires only once the event loop is running, so the signal arrives inside exec.
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });  // as the session's end sends it
    QTimer::singleShot(10000, [&] {                              // only if the signal were lost
        stuck = true;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(stuck);
}

}  // namespace
