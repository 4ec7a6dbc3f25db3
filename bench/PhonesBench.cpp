// The phones on competition day: 600 entrants on 60 butts, the web service on the embedded
// database as in the desk program. 60 phones send their butt at the same moment (every score
// stored, none lost, 95% of the answers within 200 ms), and 200 phones ask for the results at
// once, when nothing changed (answered from what is ready: no reading of the standings) and
// just after a change.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-phones
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <memory>

#include "BenchSupport.h"
#include "scoring/ButtPhones.h"
#include "web/HttpClient.h"
#include "web/WebService.h"

namespace {

// Runs the phone load against one web service over one temporary database, built on first use and
// then shared. Each benchmark opens a client on the service's port, prepares its raw requests,
// sends them as one batch and publishes counters taken from the replies. What one round of scores
// writes stays in the database for the rounds and benchmarks after it.
class Day {
  public:
    Day() {
        data = freshDatabase(m_dir, QStringLiteral("phones.fdb"));
        addCompetitionDay(*data);
        placeCompetitionDay(*data);
        // The passcodes are read and this transaction is committed before the service starts. They
        // are keyed by butt, so the map yields one request per butt, in butt order.
        db::Transaction tr(data->dbTrivola, db::TxMode::ReadCommitted);
        for (const scoring::ButtPasscode& p : scoring::ButtPhones::Passcodes(tr, 1))
            codes[p.butt] = p.code;
        tr.commit();
        service = std::make_unique<web::WebService>(data->dbTrivola.database(), 1);
        web::WebService::Settings settings;
        // Port 0 lets the system pick a free port, which is why clients ask the service for its
        // port.
        settings.port = 0;
        // every phone of the benchmark comes from 127.0.0.1: one device's limits would stop it
        settings.limits.burst = 100000;
        settings.limits.perSecond = 100000;
        settings.connectionsPerDevice = 100000;
        service->start(settings);
    }
    std::unique_ptr<TData> data;
    std::unique_ptr<web::WebService> service;
    QMap<qint64, QString> codes;

  private:
    QTemporaryDir m_dir;
};

Day& day() {
    static Day d;
    return d;
}

// Reads the database directly in a new transaction, so the figure does not rest on what the
// service answered.
qint64 storedCount(const QString& sql) {
    db::Transaction tr(day().data->dbTrivola, db::TxMode::ReadCommitted);
    db::Query q(tr, sql);
    return q.scalar().toLongLong();
}

// Sorts its own copy, so the caller's order is kept. The index is p times the size, cut to a whole
// number and capped at the last element: with 60 times, 0.95 gives index 57, the 58th smallest,
// and 1.0 gives 60, capped to 59, the slowest. An empty list gives 0.
double percentile(QVector<qint64> ms, double p) {
    std::sort(ms.begin(), ms.end());
    return ms.isEmpty() ? 0 : double(ms[std::min<qsizetype>(ms.size() - 1, qsizetype(p * ms.size()))]);
}

void BM_SixtyButtsAtOnce(benchmark::State& state) {
    web::test::HttpClient client(day().service->port());
    int round = 0;
    for (auto _ : state) {
        // Opening the forms stays out of the measured time; only the batch of sends is timed.
        state.PauseTiming();
        QVector<QByteArray> requests;
        for (auto it = day().codes.cbegin(); it != day().codes.cend(); ++it) {
            // Each round opens every butt again, because the send must carry the version and the
            // modulo value from this reply.
            const QJsonObject form =
                client.postJson("/api/apri", QJsonObject{{"codice", it.value()}}).json();
            QJsonArray lines;
            for (const QJsonValue& a : form["arcieri"].toArray())
                lines.append(QJsonObject{{"tessera", a.toObject()["tessera"]},
                                         {"punti", 150 + round},
                                         {"spot", 5},
                                         {"super", 1},
                                         {"frecce", 20}});
            requests << client.rawJson("/api/invia",
                                       QJsonObject{{"codice", it.value()},
                                                   {"versione", form["versione"]},
                                                   {"righe", lines}},
                                       form["modulo"].toString().toLatin1());
        }
        state.ResumeTiming();
        QVector<qint64> ms;
        const QVector<web::test::Reply> replies = client.together(requests, &ms);
        state.PauseTiming();
        int saved = 0;
        for (const web::test::Reply& r : replies) saved += r.status == 200;
        state.counters["butts"] = double(requests.size());
        state.counters["saved"] = saved;
        // Counts entrants, while saved counts butts. The points are 150 plus the round, so round 2
        // looks for 152 and cannot count rows still holding round 1's 151.
        state.counters["stored"] = double(
            storedCount(QStringLiteral("select count(*) from ISCRITTI where IS_IDGARA = 1 and "
                                       "IS_PIAZZOLA > 0 and IS_PUNTI = %1")
                            .arg(150 + round)));
        state.counters["p95_ms"] = percentile(ms, 0.95);
        state.counters["max_ms"] = percentile(ms, 1.0);
        ++round;
        // The timer must be running again when the loop takes its next step or ends.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SixtyButtsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

void watchers(benchmark::State& state, bool unchanged) {
    web::test::HttpClient client(day().service->port());
    // Fetched before the starting count is taken, so a reading caused by this request is not
    // counted.
    const QByteArray tag = client.get("/api/classifica").header("ETag");
    QVector<QByteArray> requests;
    for (int i = 0; i < 200; ++i)
        requests << client.raw("GET", "/api/classifica", {},
                               unchanged ? QList<std::pair<QByteArray, QByteArray>>{{"If-None-Match", tag}}
                                         : QList<std::pair<QByteArray, QByteArray>>{});
    const int before = day().service->standingsReadings();
    for (auto _ : state) {
        QVector<qint64> ms;
        const QVector<web::test::Reply> replies = client.together(requests, &ms);
        int answered = 0;
        for (const web::test::Reply& r : replies) answered += r.status == (unchanged ? 304 : 200);
        state.counters["answered"] = answered;
        state.counters["p95_ms"] = percentile(ms, 0.95);
    }
    // Covers all the iterations together, whereas answered and p95_ms are overwritten and show the
    // last one.
    state.counters["standings_read"] = day().service->standingsReadings() - before;
}
void BM_TwoHundredWatchersNothingChanged(benchmark::State& state) { watchers(state, true); }
void BM_TwoHundredWatchersFullResults(benchmark::State& state) { watchers(state, false); }
BENCHMARK(BM_TwoHundredWatchersNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TwoHundredWatchersFullResults)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The day is passed as a callback, so nothing is built until it is called; later calls to day()
// return the same object.
int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, [] { day(); });
}
