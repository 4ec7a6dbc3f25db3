// The printouts of a competition day of 600 entrants on 60 butts: the complete ranking and
// the 60 score envelopes, each read from the database, laid out with its shipped template and
// written as a PDF. Each must stay well under 1 s.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-printing
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "BenchSupport.h"
#include "platform/report/Output.h"
#include "reports/Reports.h"
#include "scoring/Ranking.h"

namespace {

const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

// The day with its butts assigned and its ranking prepared, as before printing.
class Day {
  public:
    Day() {
        data = freshDatabase(m_dir, QStringLiteral("printing.fdb"));
        addCompetitionDay(*data);
        placeCompetitionDay(*data);
        FixedAnswers yes(ui::Button::Yes);
        db::Transaction tr(data->dbTrivola, db::TxMode::ReadCommitted);
        scoring::Ranking(tr, yes).PrepareRanking(1);
        tr.commit();
    }
    std::unique_ptr<TData> data;
    QString pdf() const { return m_dir.filePath(QStringLiteral("stampa.pdf")); }

  private:
    QTemporaryDir m_dir;
};

Day& day() {
    static Day d;
    return d;
}

void BM_CompleteRankingToPdf(benchmark::State& state) {
    Day& d = day();
    reports::Reports printing(*d.data, Templates);
    size_t pages = 0;
    for (auto _ : state) {
        const report::PreparedReport ranking = printing.PrintRanking(1, -1);
        report::writePdf(ranking, d.pdf());
        pages = ranking.pages.size();
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_CompleteRankingToPdf)->Unit(benchmark::kMillisecond);

void BM_EnvelopesToPdf(benchmark::State& state) {
    Day& d = day();
    reports::Reports printing(*d.data, Templates);
    size_t pages = 0;
    for (auto _ : state) {
        const report::PreparedReport envelopes = printing.PrintButtReport(1, 3);
        report::writePdf(envelopes, d.pdf());
        pages = envelopes.pages.size();
    }
    state.counters["envelopes"] = double(pages);
}
BENCHMARK(BM_EnvelopesToPdf)->Unit(benchmark::kMillisecond);

// The layout alone, without the database and the file.
void BM_CompleteRankingLayout(benchmark::State& state) {
    Day& d = day();
    reports::Reports printing(*d.data, Templates);
    reports::ReportJob job = printing.rankingJob(1, -1);
    for (auto _ : state) benchmark::DoNotOptimize(printing.prepare(job));
}
BENCHMARK(BM_CompleteRankingLayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, [&] { day(); });
}
