// The competition's two spreadsheets with 600 entrants: the sign-up sheet (.xls) imported into
// a competition with no entrants, and the ranking of 600 entrants exported into a copy of
// ClassificaFiarc.xls. Each must stay under 1 s.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-entrantsheets
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "BenchSupport.h"
#include "CreateDatabase.h"
#include "competition/RandomSource.h"
#include "core/Data.h"
#include "federation/EntrantImport.h"
#include "federation/RankingExport.h"
#include "platform/db/Query.h"
#include "platform/sheet/Workbook.h"

namespace {

constexpr int kEntrants = 600;
// The build supplies this path as a string literal. The sample sheet and the ranking template are
// read from the source tree at run time, so it must still be there.
const QString kSource = QStringLiteral(TRIVOLA_SOURCE_DIR);

// Prepares one competition, its archers and a sign-up sheet that names the same archers, all in
// one temporary folder. It enters nobody in the competition: that is left to the import benchmark.
class Day {
  public:
    Day() {
        data = freshDatabase(m_dir, QStringLiteral("day.fdb"));
        db::Transaction tr(data->dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_TIPO, GA_POSTI, "
                                     "GA_NUMPIAZZ, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
                                     "values (1, 'Trofeo', 1, 700, 60, 0, 0, 0)"))
            .exec();
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                            "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, :C, "
                                            "'NOME', '07ARCO', 0, 0)"));
        for (int i = 0; i < kEntrants; ++i) {
            // Cards 1000 to 1599, the same numbers the sheet carries below, so every row of the
            // sheet refers to a registered archer.
            archer.setParam(QStringLiteral("T"), 1000 + i);
            archer.setParam(QStringLiteral("C"), QStringLiteral("D'ANGELO%1").arg(i));
            archer.exec();
        }
        tr.commit();
        // the sign-up sheet: the federation's sample grown to 600 rows by our own writer
        signUp = m_dir.filePath(QStringLiteral("iscritti.xls"));
        QFile::copy(kSource + QStringLiteral("/tests/data/samples/iscritti_11col.xls"), signUp);
        // QFile::copy also copies the permissions, so a sample that is read-only in the source
        // tree would give a copy that save() could not write.
        QFile::setPermissions(signUp, QFile::ReadOwner | QFile::WriteOwner);
        const auto book = sheet::Workbook::open(signUp);
        sheet::Sheet& s = book->sheet(1);
        for (int i = 0; i < kEntrants; ++i) {
            // Starts at row 2 and leaves row 1 as the sample has it; the last entrant, i = 599,
            // goes to row 601.
            const int row = i + 2;
            s.write(row, 1,
                    i % 10 == 0 ? QStringLiteral("PRENOTATO") : QStringLiteral("CONFERMATO"));
            s.write(row, 2, qint64(1000 + i));
            s.write(row, 6, QStringLiteral("SEM"));
            s.write(row, 7, QStringLiteral("AS"));
            // One row in three names the card just before it: i = 1, card 1001, gets 1000, which
            // makes 200 pairs. The other rows are written too, so that no value of the sample
            // stays in this column.
            s.write(row, 8, i % 3 == 1 ? QVariant(qint64(1000 + i - 1)) : QVariant(QString()));
        }
        book->save();
        workDir = m_dir.path();
    }
    std::unique_ptr<TData> data;
    QString signUp;
    QString workDir;

  private:
    QTemporaryDir m_dir;
};

Day& day() {
    static Day d;
    return d;
}

void BM_ImportEntrants(benchmark::State& state) {
    Day& d = day();
    FixedAnswers silent(ui::Button::Yes);
    competition::SeededRandom random(1);
    federation::NoProgress progress;
    for (auto _ : state) {
        // The entrants of the previous pass are deleted and committed with the clock stopped, so
        // every import meets an empty competition. The inner block ends this transaction before
        // the timed one begins.
        state.PauseTiming();
        {
            db::Transaction tr(d.data->dbTrivola, db::TxMode::ReadCommitted);
            db::Query(tr, QStringLiteral("delete from ISCRITTI")).exec();
            tr.commit();
        }
        state.ResumeTiming();
        db::Transaction trGara(d.data->dbTrivola, db::TxMode::ReadCommitted);
        const auto r = federation::EntrantImport(*d.data, trGara, silent, random)
                           .ImportEntrants(1, d.signUp, {}, progress);
        // The commit is inside the timing, because the import is not finished for the user until
        // its rows are saved.
        trGara.commit();
        state.counters["entered"] = r.entered;
    }
}
BENCHMARK(BM_ImportEntrants)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportRanking(benchmark::State& state) {
    Day& d = day();
    {
        // The entrants ranked here are those the last pass of BM_ImportEntrants left. That
        // benchmark is registered first and so runs first; keep this order, since Day inserts
        // archers but no entrants.
        db::Transaction tr(d.data->dbTrivola, db::TxMode::ReadCommitted);
        // Scores and positions are derived from the card so that no two are equal and they run in
        // opposite directions: card 1000 gets 100 points and IS_CLASSIF 700, card 1599 gets 699
        // points and 101.
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_CONFERMATO = 1, IS_INATTESA = 0, "
                                     "IS_PUNTI = IS_TESSERA - 900, IS_SPOT = 3, IS_SUPER = 1, "
                                     "IS_CLASSIF = 1700 - IS_TESSERA"))
            .exec();
        // WriteTo is given the data module and not this transaction, so the scores must be
        // committed before it reads them.
        tr.commit();
    }
    FixedAnswers silent(ui::Button::Yes);
    federation::NoProgress progress;
    // All five passes write to this same name, in the temporary folder, so the template in the
    // source tree is not the file written.
    const QString target = QDir(d.workDir).filePath(QStringLiteral("classifica.xls"));
    int rows = 0;
    for (auto _ : state)
        rows = federation::RankingExport(*d.data, silent)
                   .WriteTo(1, kSource + QStringLiteral("/templates/ClassificaFiarc.xls"), target,
                            progress);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ExportRanking)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Day is built here, before the first benchmark, so that neither the inserts nor the writing
    // of the sheet falls within a timing.
    return runBenchmarks(argc, argv, [&] { day(); });
}
