// Backup and restore of a club's years in one file: 20,000 archers and 50 competitions of 600
// entrants each (30,000 entries), through the engine's services as the program does them,
// against gbak run on the same file in the same run (the same work, the program Firebird ships).
// Ours should take at most one and a half times gbak's; the automatic backup before an
// operation should take a few seconds at most.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-backup
//
// gbak (Debian's firebird3.0-utils) is looked for on PATH; without it its benchmarks say so and
// are skipped.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "BenchSupport.h"
#include "core/AutoBackup.h"
#include "core/Data.h"
#include "platform/db/Backup.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

constexpr int kArchers = 20000;
constexpr int kCompetitions = 50;
constexpr int kEntrants = 600;

// Builds the club's data once in a temporary folder and keeps the paths the benchmarks share. The
// constructor fills the database, commits, calls DataModuleDestroy and then makes the backup that
// the two restore benchmarks read, so ours and gbak work from the same files. The folder and its
// contents go when the object is destroyed.
class ClubYears {
  public:
    ClubYears() {
        database = m_dir.filePath(QStringLiteral("DataBase/DB_TRIVOLA.FDB"));
        QDir(m_dir.path()).mkpath(QStringLiteral("DataBase"));
        auto data = freshDatabase(m_dir, QStringLiteral("DataBase/DB_TRIVOLA.FDB"));
        db::Transaction tr(data->dbTrivola, db::TxMode::ReadCommitted);
        db::Query company(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, "
                                             "CO_CITTA) values (:S, :D, 'FORLÌ')"));
        // The codes run from 10AR to 99AR. The archers below take theirs from i % 90 + 10, so each
        // one names a company inserted here; the two 90s must change together.
        for (int c = 0; c < 90; ++c) {
            company.setParam(QStringLiteral("S"), QStringLiteral("%1AR").arg(c + 10));
            company.setParam(QStringLiteral("D"), QStringLiteral("ARCIERI DELL'ORSO %1").arg(c));
            company.exec();
        }
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, "
                                            "AR_NOME, AR_COMPAGNIA, AR_CS, AR_INSERT, AR_DATACC, "
                                            "AR_LASTCLA, AR_LASTCAT) values (:T, :C, 'MARIA "
                                            "ELENA', :S, :CS, 0, :D, 'SEM', 'AS')"));
        for (int i = 0; i < kArchers; ++i) {
            archer.setParam(QStringLiteral("T"), 100000 + i);
            archer.setParam(QStringLiteral("C"), QStringLiteral("D'ANGELO NICOLÒ %1").arg(i));
            archer.setParam(QStringLiteral("S"), QStringLiteral("%1AR").arg(i % 90 + 10));
            archer.setParam(QStringLiteral("CS"), i % 5 == 0 ? 1 : 0);
            // The dates repeat every 3,000 archers: i = 0 and i = 3000 both get 1 January 2015,
            // and the latest date falls in March 2023.
            archer.setParam(QStringLiteral("D"), QDate(2015, 1, 1).addDays(i % 3000));
            archer.exec();
        }
        db::Query competition(
            tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, "
                               "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, "
                               "GA_USA_SPEC_1, GA_USA_SPEC_2, GA_NOTE) values (:G, :D, :W, 1, "
                               "60, 700, 12, 6, 1, 0, 0, 'Pranzo al sacco; parcheggio "
                               "all''ingresso')"));
        db::Query entry(
            tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                               "IS_CATEG, IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, "
                               "IS_CAPOSQ, IS_PIAZZOLA, IS_ORD, IS_PUNTI, IS_SPOT, IS_SUPER, "
                               "IS_BERSAGLI) values (:I, :G, :T, 'SEM', 'AS', 1, 1, 0, 0, 0, "
                               ":K, :I, :P, :S, :U, :B)"));
        // Runs on across the competitions instead of restarting in each, so IS_ID goes from 1 to
        // 30,000 without a repeat. IS_ORD gets the same number.
        int id = 0;
        for (int g = 1; g <= kCompetitions; ++g) {
            competition.setParam(QStringLiteral("G"), g);
            competition.setParam(QStringLiteral("D"), QStringLiteral("TROFEO %1").arg(g));
            competition.setParam(QStringLiteral("W"), QDate(2020, 3, 1).addDays(g * 30));
            competition.exec();
            for (int e = 0; e < kEntrants; ++e) {
                entry.setParam(QStringLiteral("I"), ++id);
                entry.setParam(QStringLiteral("G"), g);
                // Steps of 31 keep the cards distinct within a competition, because 599 * 31 =
                // 18,569 is below kArchers, while g * 397 makes each competition start elsewhere.
                // For g = 1 the first two cards are 100397 and 100428; for g = 50 the last is
                // 100000 + 38,419 % 20,000 = 118419. The remainder keeps every card among the
                // archers inserted above.
                entry.setParam(QStringLiteral("T"), 100000 + (e * 31 + g * 397) % kArchers);
                entry.setParam(QStringLiteral("K"), e % 60 + 1);
                // The remainder is taken before the sum, so the values stay between 200 and 349: e
                // = 5 gives 185 % 150 = 35, hence 235.
                entry.setParam(QStringLiteral("P"), 200 + e * 37 % 150);
                entry.setParam(QStringLiteral("S"), e * 11 % 20);
                entry.setParam(QStringLiteral("U"), e * 7 % 6);
                entry.setParam(QStringLiteral("B"), e % 30);
                entry.exec();
            }
        }
        // The commit has to come before the backup, which is given just the file's path and would
        // not see rows still pending in this transaction.
        tr.commit();
        data->DataModuleDestroy();
        backup = m_dir.filePath(QStringLiteral("DB_TRIVOLA.fbk"));
        db::Backup().backup(database, backup);
    }
    // Joins the name to the temporary folder without creating anything, so it also serves for
    // files a benchmark is about to write.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString database;
    QString backup;  // made once by our engine, read by both restores

  private:
    QTemporaryDir m_dir;
};

ClubYears& club() {
    // Built at the first call and shared from then on. main makes that call before the benchmarks
    // run, which keeps the long filling out of the timings.
    static ClubYears c;
    return c;
}

// Returns an empty string when gbak is not on PATH; the gbak benchmarks test for that before they
// call runGbak.
QString gbak() {
    return QStandardPaths::findExecutable(QStringLiteral("gbak"));
}

// Runs gbak to its end with the same default user and password the program's connections use,
// placed before the caller's switches and file names.
void runGbak(benchmark::State& state, const QStringList& args) {
    QProcess p;
    p.start(gbak(), QStringList{QStringLiteral("-user"), db::Connection::defaultUser(),
                                QStringLiteral("-password"), db::Connection::defaultPassword()} +
                        args);
    // -1 means no time limit, since a large restore may outlast the default of 30 seconds. While
    // it waits, QProcess keeps taking in the output, so the many lines of -v do not fill the pipe
    // and stall gbak.
    p.waitForFinished(-1);
    // A crash or a nonzero exit code marks the benchmark as failed, with gbak's own error text as
    // the message.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        state.SkipWithError(QString::fromLocal8Bit(p.readAllStandardError()).toStdString().c_str());
}

// Each side reports its lines as it works, as the program shows them.
void BM_BackupOurs(benchmark::State& state) {
    ClubYears& c = club();
    int lines = 0;
    for (auto _ : state) {
        // The file of the previous pass is removed with the clock stopped, so each pass writes a
        // new file and the deletion is not counted.
        state.PauseTiming();
        const QString file = c.path(QStringLiteral("ours.fbk"));
        QFile::remove(file);
        state.ResumeTiming();
        // Counting the lines gives the callback a little work, so the cost of reporting is part of
        // the measured time.
        db::Backup().backup(c.database, file, [&](const QString& l) {
            lines += !l.isEmpty();
            return true;
        });
    }
    // The count has grown over all the passes, so it is divided by their number: 300 lines in 3
    // passes show as 100. The sizes below are in millions of bytes and come from the file the last
    // pass left.
    state.counters["lines"] = lines / static_cast<double>(state.iterations());
    state.counters["file_MB"] =
        static_cast<double>(QFileInfo(c.path(QStringLiteral("ours.fbk"))).size()) / 1e6;
    state.counters["database_MB"] = static_cast<double>(QFileInfo(c.database).size()) / 1e6;
}
BENCHMARK(BM_BackupOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BackupGbak(benchmark::State& state) {
    if (gbak().isEmpty()) {
        state.SkipWithError("gbak not found (Debian's firebird3.0-utils): skipped");
        return;
    }
    ClubYears& c = club();
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = c.path(QStringLiteral("gbak.fbk"));
        QFile::remove(file);
        state.ResumeTiming();
        // -b makes a backup and -v has gbak report as it goes, to match our callback. The time
        // includes starting the process.
        runGbak(state, {QStringLiteral("-b"), QStringLiteral("-v"), c.database, file});
    }
}
BENCHMARK(BM_BackupGbak)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreOurs(benchmark::State& state) {
    ClubYears& c = club();
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = c.path(QStringLiteral("ours.fdb"));
        QFile::remove(target);
        state.ResumeTiming();
        // Reads the backup made in the constructor, not the one BM_BackupOurs writes, so this
        // benchmark can run without the other.
        db::Backup().restore(c.backup, target, false, [](const QString&) { return true; });
    }
}
BENCHMARK(BM_RestoreOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

// the program's restore also opens the new file to check it and swaps it in: gbak does neither
void BM_RestoreGbak(benchmark::State& state) {
    if (gbak().isEmpty()) {
        state.SkipWithError("gbak not found (Debian's firebird3.0-utils): skipped");
        return;
    }
    ClubYears& c = club();
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = c.path(QStringLiteral("gbak.fdb"));
        // gbak -c creates a database and refuses a target that already exists, so without this the
        // second pass would fail.
        QFile::remove(target);
        state.ResumeTiming();
        runGbak(state, {QStringLiteral("-c"), QStringLiteral("-v"), c.backup, target});
    }
}
BENCHMARK(BM_RestoreGbak)->Unit(benchmark::kMillisecond)->Iterations(3);

// What an operation waits for before it deletes: the backup and the pruning of old ones.
void BM_AutomaticBackup(benchmark::State& state) {
    ClubYears& c = club();
    QTemporaryDir program;
    // A temporary folder of its own, apart from the club's, so the run starts with no earlier
    // backups.
    core::AutoBackup automatic(c.database, program.path());
    // Nothing is cleared between the twelve passes: the backups pile up as they would in use, and
    // the later passes have older ones to deal with. The counter shows how many remain at the end.
    for (auto _ : state) automatic.take();
    state.counters["kept"] = static_cast<double>(automatic.existing().size());
}
BENCHMARK(BM_AutomaticBackup)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, [] {
        club();
        // Said once at the start on stderr, apart from the results, which the library prints on
        // stdout.
        if (gbak().isEmpty())
            fprintf(stderr, "gbak non trovato (pacchetto firebird3.0-utils): confronto saltato\n");
    });
}
