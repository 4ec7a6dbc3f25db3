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

constexpr int kEntrants = 600;
constexpr int kGroups = 40;
constexpr int kCompanies = 30;

class Day {
  public:
    Day() {
        data = freshDatabase(m_dir, QStringLiteral("scoring.fdb"));
        fill();
    }
    std::unique_ptr<TData> data;

  private:
    void fill() {
        db::Transaction tr(data->dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, "
                                     "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, 'Trofeo', "
                                     "'2026-09-20', 1, 60, 700, 12, 6, 1, 0, 0)"))
            .exec();
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, "
                                            "AR_NOME, AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, "
                                            ":C, 'NOME', :S, :CS, 0)"));
        db::Query entry(
            tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                               "IS_CATEG, IS_AGGREGATO, IS_PAGATO, IS_CONFERMATO, IS_INATTESA, "
                               "IS_ASSENTE, IS_CAPOSQ, IS_PIAZZOLA, IS_ORD, IS_PUNTI, IS_SPOT, "
                               "IS_SUPER, IS_BERSAGLI) values (:I, 1, :T, :CL, :CA, :AG, 1, 1, "
                               "0, 0, 0, -1, :I, :P, :S, :U, :B)"));
        const char* const classes[] = {"SEM", "SEF", "CAM", "CAF", "CUM", "SCM"};
        const char* const categories[] = {"AS", "LB", "RI", "AN", "CO", "SL", "SI"};
        for (int i = 0; i < kEntrants; ++i) {
            const int card = 1000 + i;
            archer.setParam(QStringLiteral("T"), card);
            archer.setParam(QStringLiteral("C"), QStringLiteral("COGNOME%1").arg(i * 7919 % 997));
            archer.setParam(QStringLiteral("S"),
                            QStringLiteral("%1AR").arg(i * 13 % kCompanies + 10));
            archer.setParam(QStringLiteral("CS"), i % 8 == 5 ? 1 : 0);
            archer.exec();
            entry.setParam(QStringLiteral("I"), i + 1);
            entry.setParam(QStringLiteral("T"), card);
            entry.setParam(QStringLiteral("CL"), QString::fromLatin1(classes[i % 6]));
            entry.setParam(QStringLiteral("CA"), QString::fromLatin1(categories[i * 5 % 7]));
            // the first 120 entrants form 40 groups of three, each led by its first
            entry.setParam(QStringLiteral("AG"),
                           i < kGroups * 3 && i % 3 != 0 ? QVariant(1000 + i - i % 3) : QVariant());
            entry.setParam(QStringLiteral("P"), 200 + i * 37 % 150);
            entry.setParam(QStringLiteral("S"), i * 11 % 20);
            entry.setParam(QStringLiteral("U"), i * 7 % 6);
            entry.setParam(QStringLiteral("B"), i % 30);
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
