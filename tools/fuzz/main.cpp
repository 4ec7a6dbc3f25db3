// trivola-fuzz: a mutation fuzzer for the readers of files that come from outside (.xls, .xlsx,
// .ods, .rep, and the .xls files' compound document container alone). It starts from a folder of
// seed files, changes them byte by byte and through their structure, and feeds every result to
// the reader as the program would.
//
//   trivola-fuzz TARGET --seeds DIR (--seconds N | --runs N) [--seed S] [--crashes DIR]
//                [--timeout S]
//   trivola-fuzz TARGET --replay FILE|DIR... [--crashes DIR] [--timeout S]
//
// Before each run the input is written to CRASHES/current.<ext>: a crash, a hang (the per-input
// alarm) or an allocation past the sanitizer's limits ends the process and leaves it behind; a
// clean exit removes it. An exception other than the reader's own error is saved beside it as
// finding-<hash>.<ext> with a .txt that says what happened, and the run goes on. Exit status:
// 0 nothing found, 1 findings, 2 wrong usage, 3 a hang.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "Random.h"
#include "Targets.h"

#if defined(__SANITIZE_ADDRESS__)
// An allocation the size of what a hostile file claims (gigabytes) must end the run as a
// finding rather than take the machine's memory: AddressSanitizer refuses single allocations
// past max_allocation_size_mb and ends the process when its resident memory passes
// hard_rss_limit_mb (both leave current.<ext> behind). ASAN_OPTIONS given at run time adds to
// these and overrides them.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:allocator_may_return_null=0:max_allocation_size_mb=512:"
           "hard_rss_limit_mb=2048:malloc_fill_byte=190";
}
#endif

namespace {

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

int usage(const QString& why) {
    err() << "trivola-fuzz: " << why << "\n"
          << "uso: trivola-fuzz xls|xlsx|ods|rep|cfb --seeds DIR (--seconds N | --runs N) [--seed S]\n"
             "                  [--crashes DIR] [--timeout S]\n"
             "     trivola-fuzz xls|xlsx|ods|rep|cfb --replay FILE|DIR... [--crashes DIR] [--timeout "
             "S]\n";
    err().flush();
    return 2;
}

// Set once, read by the alarm handler: what it may print without allocating.
char g_hangMessage[512] = "trivola-fuzz: hang\n";

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

void onAlarm(int) {
    const ssize_t ignored = write(STDERR_FILENO, g_hangMessage, std::strlen(g_hangMessage));
    (void)ignored;
    // where it hung, for the report (a sanitized build has the printer; the process ends anyway)
    if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
    _exit(3);
}

QList<QString> filesIn(const QString& path) {
    QList<QString> files;
    const QFileInfo info(path);
    if (info.isFile()) {
        files.append(info.absoluteFilePath());
    } else if (info.isDir()) {
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries)
            if (!entry.fileName().startsWith(u'.') && entry.suffix() != u"txt" &&
                entry.suffix() != u"md")
                files.append(entry.absoluteFilePath());
    }
    return files;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

struct Counts {
    qint64 runs = 0, read = 0, refused = 0, findings = 0;
};

class Driver {
  public:
    Driver(fuzz::Target& target, QString crashes, int timeout)
        : m_target(target),
          m_crashes(std::move(crashes)),
          m_timeout(timeout),
          m_current(QDir(m_crashes).filePath(QStringLiteral("current.") + target.extension())) {}

    // One input through the reader, with the alarm armed; a finding is saved.
    fuzz::Outcome run(const QByteArray& input, const QString& origin) {
        writeAll(m_current, input);
        const QByteArray hang =
            QStringLiteral("trivola-fuzz: hang (over %1 s) on %2, input kept in %3\n")
                .arg(m_timeout)
                .arg(origin, m_current)
                .toLocal8Bit()
                .left(sizeof g_hangMessage - 1);
        std::memcpy(g_hangMessage, hang.constData(), hang.size());
        g_hangMessage[hang.size()] = 0;
        alarm(unsigned(m_timeout));
        fuzz::Outcome outcome;
        try {
            outcome = m_target.run(input);
        } catch (const std::bad_alloc&) {
            outcome = {fuzz::Outcome::Kind::Finding, QStringLiteral("std::bad_alloc")};
        } catch (const std::exception& e) {
            outcome = {
                fuzz::Outcome::Kind::Finding,
                QStringLiteral("unexpected exception: %1").arg(QString::fromLocal8Bit(e.what()))};
        } catch (...) {
            outcome = {fuzz::Outcome::Kind::Finding,
                       QStringLiteral("unexpected exception of unknown type")};
        }
        alarm(0);
        ++m_counts.runs;
        switch (outcome.kind) {
            case fuzz::Outcome::Kind::Read:
                ++m_counts.read;
                break;
            case fuzz::Outcome::Kind::Refused:
                ++m_counts.refused;
                break;
            case fuzz::Outcome::Kind::Finding:
                save(input, origin, outcome.detail);
                break;
        }
        return outcome;
    }

    // The input file is left only by a run that never came back.
    void finish() { QFile::remove(m_current); }

    const Counts& counts() const { return m_counts; }

  private:
    void save(const QByteArray& input, const QString& origin, const QString& detail) {
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex().left(12));
        const QString base = QDir(m_crashes).filePath(QStringLiteral("finding-") + hash);
        const bool known = QFile::exists(base + u'.' + m_target.extension());
        if (!known) {
            writeAll(base + u'.' + m_target.extension(), input);
            writeAll(base + QStringLiteral(".txt"), (detail + u'\n').toUtf8());
            ++m_counts.findings;
        }
        err() << "trivola-fuzz: FINDING " << (known ? "(again) " : "") << origin << ": " << detail
              << "\n    saved as " << base << '.' << m_target.extension() << "\n";
        err().flush();
    }

    fuzz::Target& m_target;
    QString m_crashes;
    int m_timeout;
    QString m_current;
    Counts m_counts;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage(QStringLiteral("manca il bersaglio"));
    const QString targetName = args.takeFirst();

    QString seeds, crashes;
    QStringList replay;
    double seconds = -1;
    qint64 runs = -1;
    quint64 seed = 1;
    int timeout = 10;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == u"--seeds" && hasValue)
            seeds = args.at(++i);
        else if (a == u"--crashes" && hasValue)
            crashes = args.at(++i);
        else if (a == u"--seconds" && hasValue)
            seconds = args.at(++i).toDouble(&ok);
        else if (a == u"--runs" && hasValue)
            runs = args.at(++i).toLongLong(&ok);
        else if (a == u"--seed" && hasValue)
            seed = args.at(++i).toULongLong(&ok);
        else if (a == u"--timeout" && hasValue)
            timeout = args.at(++i).toInt(&ok);
        else if (a == u"--replay") {
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(u"--"))
                replay.append(args.at(++i));
        } else
            return usage(QStringLiteral("opzione non riconosciuta: %1").arg(a));
        if (!ok) return usage(QStringLiteral("valore non valido per %1").arg(a));
    }
    if (timeout < 1) return usage(QStringLiteral("--timeout deve essere almeno 1"));

    QTemporaryDir work;
    if (!work.isValid()) return usage(QStringLiteral("impossibile creare una cartella temporanea"));
    const std::unique_ptr<fuzz::Target> target = fuzz::makeTarget(targetName, work.path());
    if (!target) return usage(QStringLiteral("bersaglio sconosciuto: %1").arg(targetName));
    if (crashes.isEmpty())
        crashes = QDir::current().filePath(QStringLiteral("fuzz-crashes-") + targetName);
    if (!QDir().mkpath(crashes)) return usage(QStringLiteral("impossibile creare %1").arg(crashes));

#if !defined(__SANITIZE_ADDRESS__)
    // Without the sanitizer's limits, an address-space limit turns a runaway allocation into
    // std::bad_alloc, a finding, instead of swapping the machine to a halt.
    const rlimit limit{rlim_t(4) << 30, rlim_t(4) << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    signal(SIGALRM, onAlarm);

    Driver driver(*target, crashes, timeout);
    QElapsedTimer clock;
    clock.start();

    if (!replay.isEmpty()) {
        if (!seeds.isEmpty() || seconds >= 0 || runs >= 0)
            return usage(QStringLiteral("--replay non si combina con --seeds, --seconds, --runs"));
        qint64 files = 0;
        for (const QString& path : replay) {
            for (const QString& file : filesIn(path)) {
                ++files;
                const fuzz::Outcome outcome = driver.run(readAll(file), file);
                err() << QFileInfo(file).fileName() << ": "
                      << (outcome.kind == fuzz::Outcome::Kind::Read ? QStringLiteral("letto")
                          : outcome.kind == fuzz::Outcome::Kind::Refused
                              ? QStringLiteral("rifiutato: ") + outcome.detail.left(200)
                              : QStringLiteral("FINDING"))
                      << "\n";
            }
        }
        driver.finish();
        err() << "trivola-fuzz " << targetName << ": " << files << " files replayed, "
              << driver.counts().findings << " findings\n";
        err().flush();
        return driver.counts().findings ? 1 : 0;
    }

    if (seeds.isEmpty()) return usage(QStringLiteral("manca --seeds"));
    if (seconds < 0 && runs < 0) return usage(QStringLiteral("manca --seconds o --runs"));
    QList<QByteArray> pool;
    for (const QString& file : filesIn(seeds)) {
        const QByteArray input = readAll(file);
        if (input.isEmpty() || !target->admits(input)) continue;
        pool.append(input);
        driver.run(input, file);  // the seeds themselves first
    }
    if (pool.isEmpty()) return usage(QStringLiteral("nessun seme in %1").arg(seeds));
    const qsizetype seedCount = pool.size();

    // Inputs a reader accepted whole join the pool, so that changes stack on changes that kept
    // the file readable; the pool is bounded and the seeds never leave it.
    constexpr qsizetype kPoolLimit = 512;
    fuzz::Random random(seed);
    qint64 mutants = 0;
    qint64 nextReport = 30000;
    while ((runs < 0 || mutants < runs) &&
           (seconds < 0 || clock.elapsed() < qint64(seconds * 1000))) {
        const QByteArray& parent = pool.at(random.below(pool.size()));
        QByteArray child = target->mutate(random, parent, pool);
        if (child.isEmpty() || !target->admits(child)) continue;
        ++mutants;
        const fuzz::Outcome outcome =
            driver.run(child, QStringLiteral("mutant %1 of seed %2").arg(mutants).arg(seed));
        if (outcome.kind == fuzz::Outcome::Kind::Read && child != parent) {
            if (pool.size() < kPoolLimit)
                pool.append(child);
            else
                pool[seedCount + random.below(kPoolLimit - seedCount)] = child;
        }
        if (clock.elapsed() >= nextReport) {
            nextReport += 30000;
            err() << "trivola-fuzz " << targetName << ": " << driver.counts().runs << " runs, "
                  << driver.counts().findings << " findings\n";
            err().flush();
        }
    }
    driver.finish();
    const Counts& c = driver.counts();
    const double elapsed = std::max<qint64>(1, clock.elapsed()) / 1000.0;
    err() << "trivola-fuzz " << targetName << " (seed " << seed << "): " << c.runs << " runs in "
          << QString::number(elapsed, 'f', 1) << " s, " << QString::number(c.runs / elapsed, 'f', 1)
          << " runs/s; " << c.read << " read, " << c.refused << " refused, " << c.findings
          << " findings\n";
    err().flush();
    return c.findings ? 1 : 0;
}
