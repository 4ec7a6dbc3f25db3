// The data module's shared queries, each called 10,000 times in a row on a club-sized database:
// 4,000 archers, 200 companies, a competition with 600 entries (pairs, a waiting list, half the
// butts with confirmed scores) and company reservations. Windows call these once per row, per
// field left or per refresh, so what counts is the time of one call, in microseconds. Then the
// renumbering of a waiting list of 600 entries (one moved from the last place to the first and
// back, each round in a transaction that is rolled back), in milliseconds per call.
//
// Each benchmark also gives the mean of what the routine answered (found, paired, free, …): a
// faster routine must answer exactly the same.
//
// The database has forced writes on, as the delivered one does, so the renumbering waits for the
// disk: its CPU column is what the code costs, its Time column what the user waits. On a busy
// machine the CPU column is also the steadier one for comparing two builds.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-sharedqueries
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "CreateDatabase.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

constexpr int kCalls = 10000;
constexpr int kWarmUpCalls = 50;  // the engine reads its pages, the module prepares what it keeps
constexpr int kRenumberRounds = 30;

constexpr int kArchers = 4000;
constexpr int kProvisional = 100;  // archers without a federation card (negative numbers)
constexpr int kCompanies = 200;

constexpr qint64 kCompetition = 1;
constexpr int kPlaces = 650;
constexpr int kEntries = 600;
constexpr int kPairedEntries = 300;  // the first 300 go in threes: one archer and two paired to him
constexpr int kAdmitted = 540;       // the other 60 wait, with priorities 1..60
constexpr int kButts = 24;
constexpr int kScoredButts = 12;  // butts 1..12 have confirmed scores
constexpr int kReservations = 30;
constexpr int kAdmittedReservations = 20;  // the other 10 wait, with priorities 1..10

// A second competition whose 600 entries all wait, with priorities 1..600: the renumbering's
// worst case, kept apart so that the first competition stays the usual shape.
constexpr qint64 kWaitingCompetition = 2;
constexpr int kWaitingEntries = 600;
constexpr int kFirstWaitingId = 1001;
constexpr qint64 kMovedEntry = kFirstWaitingId + kWaitingEntries - 1;  // the one at priority 600

const char* const kClasses[] = {"CUM", "CUF", "SCM", "SCF", "CAM", "CAF", "SEM", "SEF"};
const char* const kCategories[] = {"AS", "LB", "RI", "AN", "CO", "SL", "SI"};

qint64 cardOf(int archer) {
    return archer < kProvisional ? -(archer + 1) : 10000 + qint64(archer) * 7;
}
QString companyCode(int i) {
    return QStringLiteral("%1%2")
        .arg(i % 100, 2, 10, QLatin1Char('0'))
        .arg(QChar(u'A' + i / 100 % 26));
}
int companyOf(int archer) {
    return archer * 31 % kCompanies;
}
// The archers entered in each competition, spread over the register.
int entrantOf(int entry) {
    return kProvisional + entry * 3;
}
int waitingEntrantOf(int entry) {
    return 2000 + entry * 3;
}

// A throw-away database with the register, the two competitions and the reservations, and the
// arguments the benchmarks go round (about one in ten looks for something that is not there).
class Club {
  public:
    Club() {
        data = freshDatabase(m_dir, QStringLiteral("shared.fdb"));
        fill();
        arguments();
    }

    std::unique_ptr<TData> data;

    std::vector<QString> cardTexts;      // archers, some missing
    std::vector<QString> entrantTexts;   // entrants of the competition, some not entered
    std::vector<QString> companyCodes;   // some missing
    std::vector<QString> categoryCodes;  // the delivered ones and one missing
    std::vector<QString> classCodes;     // the delivered ones and one missing
    std::vector<qint64> cards;           // archers
    std::vector<QString> cardCompanies;  // the company each of those belongs to
    std::vector<qint64> entrantCards;    // every entrant of the competition
    std::vector<qint64> pairLeaders;     // the archers two others are paired to

  private:
    void fill() {
        db::Transaction tr(data->dbTrivola, db::TxMode::ReadCommitted);
        db::Query company(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, "
                                             "CO_MODIF) values (:S, :D, 0)"));
        for (int i = 0; i < kCompanies; ++i) {
            company.setParam(QStringLiteral("S"), companyCode(i));
            company.setParam(QStringLiteral("D"), QStringLiteral("COMPAGNIA %1").arg(i));
            company.exec();
        }

        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, "
                                            "AR_NOME, AR_COMPAGNIA, AR_CS, AR_INSERT, "
                                            "AR_MODIF, AR_UPDATED) values "
                                            "(:T, :C, :N, :S, :CS, :I, 0, 1)"));
        for (int i = 0; i < kArchers; ++i) {
            archer.setParam(QStringLiteral("T"), cardOf(i));
            archer.setParam(QStringLiteral("C"), QStringLiteral("COGNOME%1").arg(i * 7919 % 997));
            archer.setParam(QStringLiteral("N"), QStringLiteral("NOME%1").arg(i % 50));
            archer.setParam(QStringLiteral("S"), companyCode(companyOf(i)));
            archer.setParam(QStringLiteral("CS"), i % 5 == 0 ? 1 : 0);  // one in five qualified
            archer.setParam(QStringLiteral("I"), i < kProvisional ? 1 : 0);
            archer.exec();
        }

        db::Query competition(
            tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                               "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
                               "values (:ID, :D, :P, :B, 0, 0, 0)"));
        for (qint64 id : {kCompetition, kWaitingCompetition}) {
            competition.setParam(QStringLiteral("ID"), id);
            competition.setParam(QStringLiteral("D"), QStringLiteral("GARA %1").arg(id));
            competition.setParam(QStringLiteral("P"), kPlaces);
            competition.setParam(QStringLiteral("B"), kButts);
            competition.exec();
        }

        db::Query entry(
            tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                               "IS_CATEG, IS_AGGREGATO, IS_PIAZZOLA, IS_PAGATO, IS_CONFERMATO, "
                               "IS_INATTESA, IS_PUNTI, IS_CAPOSQ, IS_PRIORITA, IS_ASSENTE) "
                               "values (:ID, :G, :T, :CL, :CA, :AG, :P, 1, :CF, :W, :PU, 0, "
                               ":PR, :AB)"));
        auto add = [&](int id, qint64 competitionId, qint64 card, const QVariant& pairedTo,
                       int butt, bool scored, const QVariant& priority, bool absent) {
            entry.setParam(QStringLiteral("ID"), id);
            entry.setParam(QStringLiteral("G"), competitionId);
            entry.setParam(QStringLiteral("T"), card);
            entry.setParam(QStringLiteral("CL"), QString::fromLatin1(kClasses[id % 8]));
            entry.setParam(QStringLiteral("CA"), QString::fromLatin1(kCategories[id % 7]));
            entry.setParam(QStringLiteral("AG"), pairedTo);
            entry.setParam(QStringLiteral("P"), butt);
            entry.setParam(QStringLiteral("CF"), scored ? 1 : 0);
            entry.setParam(QStringLiteral("W"), priority.isValid() ? 1 : 0);
            entry.setParam(QStringLiteral("PU"), scored ? QVariant(100 + id % 200) : QVariant());
            entry.setParam(QStringLiteral("PR"), priority);
            entry.setParam(QStringLiteral("AB"), absent ? 1 : 0);
            entry.exec();
        };
        for (int e = 0; e < kEntries; ++e) {
            const QVariant pairedTo = e < kPairedEntries && e % 3 != 0
                                          ? QVariant(cardOf(entrantOf(e - e % 3)))
                                          : QVariant();
            const bool admitted = e < kAdmitted;
            const int butt = admitted ? e % kButts + 1 : -1;
            add(e + 1, kCompetition, cardOf(entrantOf(e)), pairedTo, butt,
                admitted && butt <= kScoredButts,
                admitted ? QVariant() : QVariant(e - kAdmitted + 1), e % 40 == 39);
        }
        for (int e = 0; e < kWaitingEntries; ++e)
            add(kFirstWaitingId + e, kWaitingCompetition, cardOf(waitingEntrantOf(e)), QVariant(),
                -1, false, e + 1, false);

        db::Query reservation(
            tr, QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                               "PR_INATTESA, PR_PRIORITA) values (:ID, :G, :S, :Q, :W, :PR)"));
        for (int r = 0; r < kReservations; ++r) {
            const bool admitted = r < kAdmittedReservations;
            reservation.setParam(QStringLiteral("ID"), r + 1);
            reservation.setParam(QStringLiteral("G"), kCompetition);
            reservation.setParam(QStringLiteral("S"), companyCode(100 + r));
            reservation.setParam(QStringLiteral("Q"), 2 + r % 4);
            reservation.setParam(QStringLiteral("W"), admitted ? 0 : 1);
            reservation.setParam(QStringLiteral("PR"),
                                 admitted ? QVariant() : QVariant(r - kAdmittedReservations + 1));
            reservation.exec();
        }
        tr.commit();
    }

    void arguments() {
        for (int k = 0; k < 1000; ++k) {
            const bool missing = k % 10 == 9;
            const int archer = k * 37 % kArchers;
            // 10001 + 7k is never a card: cards are 10000 + 7i
            cardTexts.push_back(QString::number(missing ? 10001 + 7 * k : cardOf(archer)));
            // the archer after an entrant in the register is not entered
            const int e = k * 7 % kEntries;
            entrantTexts.push_back(QString::number(cardOf(entrantOf(e) + (missing ? 1 : 0))));
            companyCodes.push_back(missing ? QStringLiteral("X%1").arg(k)
                                           : companyCode(k * 13 % kCompanies));
            cards.push_back(cardOf(archer));
            cardCompanies.push_back(companyCode(companyOf(archer)));
        }
        for (const char* c : kCategories) categoryCodes.push_back(QString::fromLatin1(c));
        categoryCodes.push_back(QStringLiteral("XX"));
        for (const char* c : kClasses) classCodes.push_back(QString::fromLatin1(c));
        classCodes.push_back(QStringLiteral("XXX"));
        for (int e = 0; e < kEntries; ++e) entrantCards.push_back(cardOf(entrantOf(e)));
        for (int e = 0; e < kPairedEntries; e += 3) pairLeaders.push_back(cardOf(entrantOf(e)));
    }

    QTemporaryDir m_dir;
};

Club& club() {
    static Club c;
    return c;
}

// Cycles through arguments: call(i) is the i-th call. A few untimed calls come first, then one
// timed call per iteration; the mean of the answers goes out as the counter answerName.
template <typename Call>
void callRepeatedly(benchmark::State& state, const char* answerName, Call call) {
    for (int i = 0; i < kWarmUpCalls; ++i) benchmark::DoNotOptimize(call(i));
    double sum = 0;
    int i = 0;
    for (auto _ : state) sum += double(call(i++));
    state.counters[answerName] = sum / double(state.iterations());
}

template <typename T>
const T& at(const std::vector<T>& v, int i) {
    return v[size_t(i) % v.size()];
}

void BM_ArcherExists(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "found", [&](int i) { return c.data->ArcherExists(at(c.cardTexts, i)); });
}
BENCHMARK(BM_ArcherExists)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_EntrantExists(benchmark::State& state) {
    Club& c = club();
    const QString competition = QString::number(kCompetition);
    callRepeatedly(state, "found", [&](int i) {
        return c.data->EntrantExists(at(c.entrantTexts, i), competition);
    });
}
BENCHMARK(BM_EntrantExists)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_FindCompany(benchmark::State& state) {
    Club& c = club();
    QString name;
    callRepeatedly(state, "found",
                   [&](int i) { return c.data->FindCompany(at(c.companyCodes, i), name); });
}
BENCHMARK(BM_FindCompany)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_CategoryExists(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "found",
                   [&](int i) { return c.data->CategoryExists(at(c.categoryCodes, i)); });
}
BENCHMARK(BM_CategoryExists)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_ClassExists(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "found", [&](int i) { return c.data->ClassExists(at(c.classCodes, i)); });
}
BENCHMARK(BM_ClassExists)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_IsCaptainQualified(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "qualified",
                   [&](int i) { return c.data->IsCaptainQualified(at(c.cards, i)); });
}
BENCHMARK(BM_IsCaptainQualified)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_GetArcherCompany(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "right", [&](int i) {
        return c.data->GetArcherCompany(at(c.cards, i)) == at(c.cardCompanies, i);
    });
}
BENCHMARK(BM_GetArcherCompany)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_GetPairedCard(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "paired", [&](int i) {
        return c.data->GetPairedCard(kCompetition, at(c.entrantCards, i)) != 0;
    });
}
BENCHMARK(BM_GetPairedCard)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_ButtHasScores(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "scored",
                   [&](int i) { return c.data->ButtHasScores(kCompetition, i % kButts + 1); });
}
BENCHMARK(BM_ButtHasScores)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_FreePlaces(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "free", [&](int) { return c.data->FreePlaces(kCompetition); });
}
BENCHMARK(BM_FreePlaces)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

// As the entry window lists them: absent ones too, with names and companies.
void BM_ListLinkedEntrants(benchmark::State& state) {
    Club& c = club();
    QStringList list;
    callRepeatedly(state, "listed", [&](int i) {
        return c.data->ListLinkedEntrants(kCompetition, at(c.pairLeaders, i), &list, true, false,
                                          false);
    });
}
BENCHMARK(BM_ListLinkedEntrants)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_NextProvisionalCard(benchmark::State& state) {
    Club& c = club();
    callRepeatedly(state, "card", [&](int) { return c.data->NextProvisionalCard(); });
}
BENCHMARK(BM_NextProvisionalCard)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_NextPriority(benchmark::State& state, TData::PriorityOf kind) {
    Club& c = club();
    db::Transaction tr(c.data->dbTrivola, db::TxMode::ReadCommitted);
    callRepeatedly(state, "priority",
                   [&](int) { return c.data->NextPriority(kind, kCompetition, tr); });
    tr.rollback();
}
BENCHMARK_CAPTURE(BM_NextPriority, entries, TData::PriorityOf::Entries)
    ->Iterations(kCalls)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NextPriority, reservations, TData::PriorityOf::Reservations)
    ->Iterations(kCalls)
    ->Unit(benchmark::kMicrosecond);

// Which renumbering of a round is timed.
enum class Move { ToFirst, ToLast };

// The last of 600 waiting entries moved to the first place and back, as the entry window does:
// the record gets its new priority, then the others are renumbered around it. Only one of the
// two renumberings is timed; the round is rolled back, so that every round starts from
// priorities 1..600 again.
void BM_RenumberPriorities(benchmark::State& state, Move timed) {
    Club& c = club();
    for (auto _ : state) {
        state.PauseTiming();
        db::Transaction tr(c.data->dbTrivola, db::TxMode::ReadCommitted);
        db::Query priority(tr,
                           QStringLiteral("update ISCRITTI set IS_PRIORITA=:P where IS_ID=:ID"));
        auto move = [&](qint64 to, bool timedMove) {
            priority.setParam(QStringLiteral("P"), to);
            priority.setParam(QStringLiteral("ID"), kMovedEntry);
            priority.exec();
            if (timedMove) state.ResumeTiming();
            c.data->RenumberPriorities(TData::PriorityOf::Entries, kWaitingCompetition, kMovedEntry,
                                       to, tr);
            if (timedMove) state.PauseTiming();
        };
        move(1, timed == Move::ToFirst);
        // the moved entry must now head the list
        db::Query check(tr, QStringLiteral("select count(*) from ISCRITTI where IS_IDGARA=:G "
                                           "and IS_PRIORITA=1 and IS_ID=:ID"));
        check.setParam(QStringLiteral("G"), kWaitingCompetition);
        check.setParam(QStringLiteral("ID"), kMovedEntry);
        if (check.scalar().toLongLong() != 1) {
            tr.rollback();
            state.SkipWithError("the moved entry is not first");
            break;
        }
        move(kWaitingEntries, timed == Move::ToLast);
        tr.rollback();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_RenumberPriorities, to_first, Move::ToFirst)
    ->Iterations(kRenumberRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenumberPriorities, to_last, Move::ToLast)
    ->Iterations(kRenumberRounds)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
