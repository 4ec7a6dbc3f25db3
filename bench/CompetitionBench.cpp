// A competition day's lists on 20,000 archers and one competition of 600 entrants (a third of
// them paired in groups of three, some waiting, some absent): rebuilding the entrants list with
// its computed columns, and opening the competition window (read, shown, painted, closed).
// The rebuild must stay well under 0.1 s and the window under 0.3 s.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-competition
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "BenchSupport.h"
#include "CreateDatabase.h"
#include "competition/EntrantsList.h"
#include "shell/GaraForm.h"
#include "core/Data.h"
#include "platform/db/Query.h"

namespace {

constexpr int kArchers = 20000;
constexpr int kEntrants = 600;

class Day {
  public:
    Day() {
        data = freshDatabase(m_dir, QStringLiteral("competition.fdb"));
        fill();
    }
    std::unique_ptr<TData> data;

  private:
    void fill() {
        db::Transaction tr(data->dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, "
                                     "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, 'Trofeo', "
                                     "'2026-09-20', 1, 100, 600, 6, 4, 0, 0, 0)"))
            .exec();
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, "
                                            "AR_NOME, AR_COMPAGNIA, AR_CS, AR_INSERT, "
                                            "AR_TIPOTESS) values (:T, :C, 'NOME', :S, :CS, 0, "
                                            "'ASSOCIATIVA')"));
        for (int i = 0; i < kArchers; ++i) {
            archer.setParam(QStringLiteral("T"), 10000 + i);
            archer.setParam(QStringLiteral("C"),
                            QStringLiteral("COGNOME%1").arg(i * 7919 % kArchers));
            archer.setParam(QStringLiteral("S"), QStringLiteral("%1AR").arg(i % 90 + 10));
            archer.setParam(QStringLiteral("CS"), i % 9 == 0 ? 1 : 0);
            archer.exec();
        }
        db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                           "IS_CLASSE, IS_CATEG, IS_AGGREGATO, IS_PAGATO, "
                                           "IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, IS_CAPOSQ, "
                                           "IS_PIAZZOLA, IS_PRIORITA, IS_ORD) values (:I, 1, :T, "
                                           "'SEM', 'AS', :AG, :P, :C, :W, :A, 0, -1, :PR, :I)"));
        for (int i = 0; i < kEntrants; ++i) {
            const int card = 10000 + i * 30;
            const bool waiting = i >= 560;
            entry.setParam(QStringLiteral("I"), i + 1);
            entry.setParam(QStringLiteral("T"), card);
            // every third entrant leads the two after him
            entry.setParam(QStringLiteral("AG"),
                           i < 300 && i % 3 != 0 ? QVariant(10000 + (i - i % 3) * 30) : QVariant());
            entry.setParam(QStringLiteral("P"), i % 2);
            entry.setParam(QStringLiteral("C"), i % 4 == 0 ? 1 : 0);
            entry.setParam(QStringLiteral("W"), waiting ? 1 : 0);
            entry.setParam(QStringLiteral("A"), !waiting && i % 50 == 7 ? 1 : 0);
            entry.setParam(QStringLiteral("PR"), waiting ? QVariant(i - 559) : QVariant());
            entry.exec();
        }
        tr.commit();
    }
    QTemporaryDir m_dir;
};

Day& day() {
    static Day d;
    return d;
}

// The entrants list rebuilt as a filter box does it: every row read with its computed columns.
void BM_RebuildEntrants(benchmark::State& state) {
    Day& d = day();
    FixedAnswers silent(ui::Button::No);
    db::Transaction tr(d.data->dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(*d.data, tr, silent);
    int rows = 0;
    for (auto _ : state) {
        list.ApplyEntrantsFilter(1, {});
        rows = list.tbIscritti.recordCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_RebuildEntrants)->Unit(benchmark::kMillisecond);

// Opening the competition window from the list: built, read, shown, painted and closed.
void BM_OpenCompetition(benchmark::State& state) {
    Day& d = day();
    FixedAnswers silent(ui::Button::No);
    for (auto _ : state) {
        auto* window = new TGaraForm(*d.data, 1, nullptr, &silent);
        window->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window->entrants->grid->model()->rowCount());
        window->close();  // deleted on close, with its transaction
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenCompetition)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, [&] { day(); });
}
