// The competition day's butts and ranking on 600 present entrants, 60 butts, 40 pairing groups
// and 30 companies: one whole butt assignment (reassigning every butt), one ranking (check and
// computation, with the archers' last category), and the butts page read again with its colours'
// facts. The assignment must stay well under 1 s, the ranking under 0.5 s, the page under 0.1 s.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-scoring
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "BenchSupport.h"
#include "CreateDatabase.h"
#include "competition/EntrantsList.h"
#include "competition/RandomSource.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "scoring/ButtAssignment.h"
#include "scoring/ButtList.h"
#include "scoring/Ranking.h"

namespace {

class Day {
  public:
    Day() {
        data = freshDatabase(m_dir, QStringLiteral("scoring.fdb"));
        addCompetitionDay(*data);
    }
    std::unique_ptr<TData> data;

  private:
    QTemporaryDir m_dir;
};

Day& day() {
    static Day d;
    return d;
}

void BM_AssignButts(benchmark::State& state) {
    Day& d = day();
    FixedAnswers yes(ui::Button::Yes, QStringLiteral("Tutte le piazzole"));
    competition::SeededRandom random(11);
    db::Transaction tr(d.data->dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(*d.data, tr, yes);
    list.ApplyEntrantsFilter(1, {});
    scoring::ButtAssignment assignment(*d.data, tr, yes, random);
    int butts = 0;
    for (auto _ : state) butts = assignment.run(1, list.tbIscritti, 10, 2).butts;
    state.counters["butts"] = butts;
}
BENCHMARK(BM_AssignButts)->Unit(benchmark::kMillisecond);

void BM_Ranking(benchmark::State& state) {
    Day& d = day();
    FixedAnswers yes(ui::Button::Yes, QStringLiteral("Tutte le piazzole"));
    db::Transaction tr(d.data->dbTrivola, db::TxMode::ReadCommitted);
    scoring::Ranking ranking(tr, yes);
    for (auto _ : state) ranking.PrepareRanking(1);
}
BENCHMARK(BM_Ranking)->Unit(benchmark::kMillisecond);

void BM_RefreshButtsPage(benchmark::State& state) {
    Day& d = day();
    db::Transaction tr(d.data->dbTrivola, db::TxMode::ReadCommitted);
    scoring::ButtList list(*d.data, tr);
    list.open(1, 12, 6);
    int butts = 0;
    for (auto _ : state) {
        list.refresh();
        butts = list.qPiazzole.recordCount();
    }
    state.counters["butts"] = butts;
}
BENCHMARK(BM_RefreshButtsPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, [&] { day(); });
}
