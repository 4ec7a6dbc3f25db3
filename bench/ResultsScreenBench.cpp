// The results screen on competition day: 600 entrants with their scores on 60 butts. What a
// poll costs when nothing changed (every 3 s, on every screen), and the refresh when a score was
// saved: the standings read and ranked, laid out in pages and the page painted at 1920x1080.
// The refresh must stay under 100 ms.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-resultsscreen
#include <benchmark/benchmark.h>

#include <QPixmap>
#include <memory>

#include "BenchSupport.h"
#include "scoring/RisultatiForm.h"
#include "scoring/Standings.h"

namespace {

class Day {
  public:
    Day() {
        data = freshDatabase(m_dir, QStringLiteral("results.fdb"));
        addCompetitionDay(*data);
        placeCompetitionDay(*data);
    }
    std::unique_ptr<TData> data;

  private:
    QTemporaryDir m_dir;
};

Day& day() {
    static Day d;
    return d;
}

void BM_PollNothingChanged(benchmark::State& state) {
    scoring::Standings standings(day().data->dbTrivola, 1);
    standings.refresh();
    for (auto _ : state) benchmark::DoNotOptimize(standings.refresh());
    state.counters["readings"] = standings.readings();
}
BENCHMARK(BM_PollNothingChanged)->Unit(benchmark::kMillisecond);

// A score saved: the standings read again (a new reader has no version yet) and paginated.
void BM_StandingsReadAndPages(benchmark::State& state) {
    size_t pages = 0;
    for (auto _ : state) {
        scoring::Standings standings(day().data->dbTrivola, 1);
        standings.refresh();
        pages = scoring::Standings::paginate(standings.groups(), 22).size();
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_StandingsReadAndPages)->Unit(benchmark::kMillisecond);

// The same with the window: a score saved on another PC, the poll that reads it, the new pages
// and the page painted.
void BM_ScreenRefreshAndPaint(benchmark::State& state) {
    TRisultatiForm screen(*day().data, 1);
    screen.setAttribute(Qt::WA_DeleteOnClose, false);
    screen.resize(1920, 1080);
    screen.show();
    QApplication::processEvents();
    int points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            db::Transaction tr(day().data->dbTrivola, db::TxMode::ReadCommitted);
            db::Query q(tr, QStringLiteral("update ISCRITTI set IS_PUNTI = :P where IS_ID = 1"));
            q.setParam(QStringLiteral("P"), 200 + points++ % 100);
            q.exec();
            tr.commit();
        }
        state.ResumeTiming();
        screen.poll();
        benchmark::DoNotOptimize(screen.grab());
    }
    state.counters["pages"] = screen.pageCount();
    state.counters["lines"] = screen.linesPerPage();
}
BENCHMARK(BM_ScreenRefreshAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, [] { day(); });
}
