// The butt board of a competition day of 600 entrants on 60 butts: its first paint (read, lay
// out, paint), a refresh, and a move of one archer (the entry rules' checks, the save, the board
// read again and painted). Each must stay under 100 ms.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-buttboard
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "BenchSupport.h"
#include "competition/RandomSource.h"
#include "scoring/ButtBoardPage.h"

namespace {

class Day {
  public:
    Day() {
        data = freshDatabase(m_dir, QStringLiteral("board.fdb"));
        addCompetitionDay(*data);
        placeCompetitionDay(*data);
    }
    std::unique_ptr<TData> data;
    FixedAnswers yes{ui::Button::Yes, QStringLiteral("Tutte le piazzole")};
    competition::SeededRandom random{5};

  private:
    QTemporaryDir m_dir;
};

Day& day() {
    static Day d;
    return d;
}

// On a 1366x768 screen the page gets about this much of the competition window.
void showOnLaptop(ButtBoardPage& page) {
    page.resize(1340, 640);
    page.show();
}

void BM_BoardFirstPaint(benchmark::State& state) {
    Day& d = day();
    for (auto _ : state) {
        ButtBoardPage page(*d.data, d.yes, d.random, [] { return qint64(1); });
        showOnLaptop(page);
        page.showBoard();
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(BM_BoardFirstPaint)->Unit(benchmark::kMillisecond);

void BM_BoardRefresh(benchmark::State& state) {
    Day& d = day();
    ButtBoardPage page(*d.data, d.yes, d.random, [] { return qint64(1); });
    showOnLaptop(page);
    page.showBoard();
    for (auto _ : state) {
        page.refresh();
        benchmark::DoNotOptimize(page.grab());
    }
    state.counters["butts"] = double(page.board().butts().size());
}
BENCHMARK(BM_BoardRefresh)->Unit(benchmark::kMillisecond);

// An archer of no pairing group, between two butts and back.
void BM_BoardMove(benchmark::State& state) {
    Day& d = day();
    ButtBoardPage page(*d.data, d.yes, d.random, [] { return qint64(1); });
    showOnLaptop(page);
    page.showBoard();
    qint64 card = 0;
    qint64 home = 0;
    for (const scoring::BoardButt& b : page.board().butts())
        for (const scoring::BoardEntrant& e : b.entrants)
            if (card == 0 && b.number > 0 && e.head == 0 && e.followers == 0 && !e.absent) {
                card = e.card;
                home = b.number;
            }
    const qint64 away = home == 1 ? 2 : 1;
    bool there = false;
    int made = 0;
    for (auto _ : state) {
        page.moveEntrant(card, there ? home : away);
        there = !there;
        made += page.board().buttOf(card) == (there ? away : home) ? 1 : 0;
        benchmark::DoNotOptimize(page.view->grab());
    }
    // every move timed was made: the share of them is 1
    state.counters["made"] = double(made) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_BoardMove)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
