// The pages the engine writes for the competition day's bulk work on 600 entrants and 60 butts:
// `confirm --all`, `pay --all`, `scores` of 600 lines and `rank` (twice), each run in this
// process through trivola-cli's own command rules, each beside the same change made as plain
// statements with one commit (what isql would do). On a club laptop every page written with
// forced writes costs milliseconds, so this counts pages rather than time.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-pagewrites
//
// The counts are the engine's own (MON$IO_STATS of the database, MON$PAGE_WRITES), read in a
// fresh transaction before and after each piece of work, since a monitoring table is a snapshot
// per transaction. The embedded engine keeps pages in its cache and writes the dirty ones when a
// transaction commits, as a server does; every figure is on the same database file, with the
// same forced-writes setting on both sides (printed at the top). With
// TRIVOLA_BENCH_SERVER=host/port:/folder the same work runs on copies of the databases placed in
// that folder of a Firebird server (readable and writable by it) instead.
// Exits with 1 when a command writes more than 1.25 times the plain statements' pages.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <functional>

#include "BenchSupport.h"
#include "cli/Cli.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

constexpr double kAllowed = 1.25;

// The database-wide count, which holds the writes of every attachment and of the engine's own
// threads (its garbage collector) alike.
qint64 pageWrites(db::Connection& monitor) {
    db::Transaction tr(monitor, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select MON$PAGE_WRITES from MON$IO_STATS where "
                                   "MON$STAT_GROUP = 0"));
    const qint64 writes = q.scalar().toLongLong();
    tr.commit();
    return writes;
}

class Bench {
  public:
    Bench() {
        const QString server = qEnvironmentVariable("TRIVOLA_BENCH_SERVER");
        m_where = server.isEmpty() ? m_dir.path() : server;
        m_onServer = !server.isEmpty();
        // the day with its scores, every entrant confirmed, paid and placed
        const QString scored = m_dir.filePath(QStringLiteral("scored.fdb"));
        {
            auto data = freshDatabase(m_dir, QStringLiteral("scored.fdb"));
            addCompetitionDay(*data);
            placeCompetitionDay(*data);
        }
        // apart from the data module, whose open transaction would keep the old versions
        settle(scored);
        // the same day before the desk opens: nobody confirmed, nobody paid
        QFile::copy(scored, m_dir.filePath(QStringLiteral("desk.fdb")));
        Bench::plain(m_dir.filePath(QStringLiteral("desk.fdb")), [](db::Transaction& tr) {
            db::Query(tr, QStringLiteral("update ISCRITTI set IS_CONFERMATO = 0, IS_PAGATO = 0"))
                .exec();
        });
        settle(m_dir.filePath(QStringLiteral("desk.fdb")));
        writeScoresFile();
    }

    // A copy of a template where the engine will open it; its path (or server address).
    QString copyOf(const QString& name) {
        const QString file = QStringLiteral("run%1.fdb").arg(++m_runs);
        const QString target = QDir(m_onServer ? m_where.section(u':', 1) : m_where).filePath(file);
        QFile::remove(target);
        if (!QFile::copy(m_dir.filePath(name), target))
            qFatal("Impossibile copiare il database in %s", qPrintable(target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther);
        return m_onServer ? m_where.section(u':', 0, 0) + u':' + target : target;
    }

    // The pages written while work runs on database, the two readings' own pages taken off.
    qint64 measure(const QString& database, const std::function<void()>& work) {
        db::Connection monitor;
        monitor.setDatabase(database);
        monitor.open();
        if (m_forcedWrites.isEmpty()) {
            db::Transaction tr(monitor, db::TxMode::ReadCommitted);
            db::Query q(tr, QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"));
            m_forcedWrites = q.scalar().toInt() == 1 ? QStringLiteral("on") : QStringLiteral("off");
            tr.commit();
        }
        const qint64 idle = [&] {
            const qint64 a = pageWrites(monitor);
            return pageWrites(monitor) - a;
        }();
        const qint64 before = pageWrites(monitor);
        work();
        const qint64 after = pageWrites(monitor);
        monitor.close();
        return after - before - idle;
    }

    // trivola-cli's command, as typed at the desk; its exit status must be 0.
    void cli(const QString& database, const QStringList& args) {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int status = cli::run(QStringList{QStringLiteral("--database"), database} + args,
                                    m_dir.path(), o, e);
        if (status != 0)
            qFatal("trivola-cli %s: esito %d\n%s", qPrintable(args.join(u' ')), status,
                   qPrintable(err));
    }

    // The same change as isql would make it: the statements, then one commit.
    static void plain(const QString& database, const std::function<void(db::Transaction&)>& sql) {
        db::Connection c;
        c.setDatabase(database);
        db::Transaction tr(c, db::TxMode::ReadCommitted);
        sql(tr);
        tr.commit();
        c.close();
    }

    // Work leaves old record versions behind, which the next reading of the rows collects
    // (writing their pages). They are collected here, so that a command's count holds its own
    // writes rather than the collection of what the work before it left: a reading with no older
    // transaction open collects what it passes.
    static void settle(const QString& database) {
        db::Connection c;
        c.setDatabase(database);
        for (int pass = 0; pass < 2; ++pass) {
            db::Transaction tr(c, db::TxMode::ReadCommitted);
            for (const char* table : {"ISCRITTI", "ARCIERI", "CLASSIFICHE"})
                db::Query(tr, QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
                    .scalar();
            tr.commit();
        }
        c.close();
    }

    QString scoresFile() const { return m_dir.filePath(QStringLiteral("punteggi.tsv")); }
    const QString& forcedWrites() const { return m_forcedWrites; }
    QString engine() const {
        return m_onServer ? QStringLiteral("server ") + m_where : QStringLiteral("embedded");
    }

  private:
    // 600 lines of new scores, card, points, spots, super-spots and arrows, as a desk types them.
    void writeScoresFile() {
        QFile file(scoresFile());
        if (!file.open(QIODevice::WriteOnly)) qFatal("Impossibile scrivere i punteggi");
        QTextStream s(&file);
        s << "tessera\tpunti\tspot\tsuper\tfrecce\n";
        for (int i = 0; i < 600; ++i)
            s << 1000 + i << '\t' << 400 + i % 120 << '\t' << 20 + i % 9 << '\t' << 6 + i % 4
              << '\t' << 30 + i % 5 << '\n';
    }

    QTemporaryDir m_dir;
    QString m_where;
    bool m_onServer = false;
    QString m_forcedWrites;
    int m_runs = 0;
};

struct Line {
    const char* what;
    qint64 command;
    qint64 plain;  // -1: nothing to compare with
};

void scoresPlain(db::Transaction& tr) {
    db::Query q(tr, QStringLiteral("update ISCRITTI set IS_PUNTI = :P, IS_SPOT = :S, IS_SUPER = "
                                   ":U, IS_BERSAGLI = :B where IS_IDGARA = 1 and IS_TESSERA = :T"));
    for (int i = 0; i < 600; ++i) {
        q.setParam(QStringLiteral("T"), 1000 + i);
        q.setParam(QStringLiteral("P"), 400 + i % 120);
        q.setParam(QStringLiteral("S"), 20 + i % 9);
        q.setParam(QStringLiteral("U"), 6 + i % 4);
        q.setParam(QStringLiteral("B"), 30 + i % 5);
        q.exec();
    }
}

// What a ranking must store at least: a position in every entry and the category in every
// archer, and the preparation's mark.
void rankPlain(db::Transaction& tr) {
    db::Query(tr, QStringLiteral("update ISCRITTI set IS_CLASSIF = mod(IS_ID, 50) + 1 where "
                                 "IS_IDGARA = 1"))
        .exec();
    db::Query(tr, QStringLiteral("update ARCIERI a set AR_LASTCAT = (select IS_CATEG from "
                                 "ISCRITTI where IS_IDGARA = 1 and IS_TESSERA = a.AR_TESSERA)"))
        .exec();
    db::Query(tr, QStringLiteral("update or insert into CLASSIFICHE (CF_GARA, CF_PREPARATA) "
                                 "values (1, gen_id(GEN_CLASSIFICA, 1)) matching (CF_GARA)"))
        .exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench bench;
    const QStringList day{QStringLiteral("--competition"), QStringLiteral("1")};
    QList<Line> lines;

    auto pair = [&](const char* what, const char* templ, const QStringList& args,
                    const std::function<void(db::Transaction&)>& sql) {
        const QString a = bench.copyOf(QLatin1String(templ));
        const qint64 command = bench.measure(a, [&] { bench.cli(a, args); });
        const QString b = bench.copyOf(QLatin1String(templ));
        const qint64 plain = bench.measure(b, [&] { Bench::plain(b, sql); });
        lines << Line{what, command, plain};
        return a;
    };

    const QString confirmed =
        pair("confirm --all", "desk.fdb",
             QStringList{QStringLiteral("confirm")} + day + QStringList{QStringLiteral("--all")},
             [](db::Transaction& tr) {
                 db::Query(tr, QStringLiteral("update ISCRITTI set IS_CONFERMATO = 1 where "
                                              "IS_IDGARA = 1 and IS_CONFERMATO = 0"))
                     .exec();
             });
    Bench::settle(confirmed);
    lines << Line{"confirm --all again",
                  bench.measure(confirmed,
                                [&] {
                                    bench.cli(confirmed, QStringList{QStringLiteral("confirm")} +
                                                             day +
                                                             QStringList{QStringLiteral("--all")});
                                }),
                  -1};
    pair("pay --all", "desk.fdb",
         QStringList{QStringLiteral("pay")} + day + QStringList{QStringLiteral("--all")},
         [](db::Transaction& tr) {
             db::Query(tr, QStringLiteral("update ISCRITTI set IS_PAGATO = 1 where IS_IDGARA = 1 "
                                          "and IS_PAGATO = 0"))
                 .exec();
         });
    const QStringList scores =
        QStringList{QStringLiteral("scores")} + day + QStringList{bench.scoresFile()};
    const QString scored = pair("scores (600 lines)", "scored.fdb", scores, scoresPlain);
    Bench::settle(scored);
    lines << Line{"scores again, same values",
                  bench.measure(scored, [&] { bench.cli(scored, scores); }), -1};
    const QStringList rank = QStringList{QStringLiteral("rank")} + day;
    const QString ranked = pair("rank", "scored.fdb", rank, rankPlain);
    Bench::settle(ranked);
    lines << Line{"rank again, nothing changed",
                  bench.measure(ranked, [&] { bench.cli(ranked, rank); }), -1};

    std::printf("Page writes, 600 entrants on 60 butts (engine: %s, forced writes %s)\n\n",
                qPrintable(bench.engine()), qPrintable(bench.forcedWrites()));
    std::printf("%-30s %12s %16s %7s\n", "work", "trivola-cli", "plain, 1 commit", "ratio");
    bool within = true;
    for (const Line& l : lines) {
        if (l.plain < 0) {
            std::printf("%-30s %12lld\n", l.what, static_cast<long long>(l.command));
            continue;
        }
        const double ratio = l.plain > 0 ? double(l.command) / double(l.plain) : 0.0;
        std::printf("%-30s %12lld %16lld %7.2f\n", l.what, static_cast<long long>(l.command),
                    static_cast<long long>(l.plain), ratio);
        if (ratio > kAllowed) within = false;
    }
    if (!within)
        std::printf("\nA command writes more than %.2f times the plain statements.\n", kAllowed);
    db::Connection::shutdownEngine();
    return within ? 0 : 1;
}
