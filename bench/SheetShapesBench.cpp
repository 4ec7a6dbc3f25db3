// The spreadsheet shapes that once cost the readers far more than their size, or were refused
// although their sheet is intact (tests/support/shapes), each run through the program's own
// command as a user starts it (update-archers, update-companies, import-entrants), in a process
// of its own on a fresh database. For each: the file's size, the seconds, the peak memory of the
// process, its exit status and how much it wrote on standard error. The measure: every file is
// read or refused within 2 s and 200 MB (release build), and a file marked intact is read.
//
//     build/release/bench/trivola-bench-sheetshapes [PART-OF-A-NAME...]
//     build/release/bench/trivola-bench-sheetshapes --write FOLDER   (the files only)
//
// Exits 1 when a shape is over a limit or an intact one is refused. Each process runs under a
// 4 GB address-space limit and is stopped after 120 s, so one that runs away is said, not waited
// for.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include "CreateDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/shapes/SheetShapes.h"

namespace {

constexpr double kSecondsLimit = 2.0;
constexpr double kMegabytesLimit = 200.0;
constexpr int kStopAfterSeconds = 120;

struct Run {
    int status = -1;  // the exit status; -1 stopped or killed
    double seconds = 0;
    double peakMB = 0;
    qint64 errBytes = 0;
    QString firstErrLine;
};

Run runCli(const QStringList& args, const QString& errFile) {
    Run r;
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        const rlimit as{4ull << 30, 4ull << 30};
        setrlimit(RLIMIT_AS, &as);
        const int devnull = open("/dev/null", O_WRONLY);
        const int err =
            open(QFile::encodeName(errFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devnull, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<QByteArray> words{QByteArray(TRIVOLA_CLI)};
        for (const QString& a : args) words.push_back(a.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (clock.elapsed() > kStopAfterSeconds * 1000) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.peakMB = double(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile err(errFile);
    r.errBytes = err.size();
    if (err.open(QIODevice::ReadOnly)) r.firstErrLine = QString::fromUtf8(err.readLine()).trimmed();
    return r;
}

bool wanted(const shapes::Shape& s, const QStringList& filters) {
    if (filters.isEmpty()) return true;
    for (const QString& f : filters)
        if (s.name.contains(f)) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList filters = app.arguments().mid(1);
    QString writeTo;
    if (filters.size() == 2 && filters[0] == QLatin1String("--write")) {
        writeTo = filters[1];
        filters.clear();
    }
    QTemporaryDir dir;
    const std::vector<shapes::Shape> all = shapes::all();
    if (!writeTo.isEmpty()) {
        QDir().mkpath(writeTo);
        for (const shapes::Shape& s : all) {
            QFile f(QDir(writeTo).filePath(s.name + QStringLiteral("-") + s.fileName));
            if (!f.open(QIODevice::WriteOnly) || f.write(s.make()) < 0) return 1;
        }
        return 0;
    }

    // one fresh database with a competition, copied for every shape
    const QString model = dir.filePath(QStringLiteral("model.fdb"));
    createdb::createDatabase(model);
    {
        db::Connection c;
        c.setDatabase(model);
        db::Transaction tr(c, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                                     "GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, GA_USA_SPEC_1, "
                                     "GA_USA_SPEC_2) values (1, 'Gara', 60000, 60, 8, 4, 0, 0, 0)"))
            .exec();
        tr.commit();
        c.close();
    }
    db::Connection::shutdownEngine();

    std::printf("%-52s %8s %8s %8s %5s %9s  %s\n", "forma", "KB", "s", "MB", "esito", "err KB",
                "giudizio / prima riga d'errore");
    int broken = 0;
    for (const shapes::Shape& s : all) {
        if (!wanted(s, filters)) continue;
        const QString file = dir.filePath(s.name + QStringLiteral("-") + s.fileName);
        const QString database = dir.filePath(s.name + QStringLiteral(".fdb"));
        QFile::remove(database);
        const QByteArray bytes = s.make();
        {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 1;
        }
        if (!QFile::copy(model, database)) return 1;
        const Run r = runCli(
            QStringList{QStringLiteral("--database"), database} + s.command + QStringList{file},
            dir.filePath(QStringLiteral("err.txt")));
        const bool over = r.status == -1 || r.seconds > kSecondsLimit || r.peakMB > kMegabytesLimit;
        const bool refusedIntact = s.mustRead && r.status != 0;
        if (over || refusedIntact) ++broken;
        const QString verdict = over            ? QStringLiteral("OLTRE I LIMITI")
                                : refusedIntact ? QStringLiteral("RIFIUTATO MA INTEGRO")
                                                : QStringLiteral("entro");
        std::printf("%-52s %8.1f %8.2f %8.1f %5d %9.1f  %s / %s\n", qUtf8Printable(s.name),
                    double(bytes.size()) / 1024.0, r.seconds, r.peakMB, r.status,
                    double(r.errBytes) / 1024.0, qUtf8Printable(verdict),
                    qUtf8Printable(r.firstErrLine.left(100)));
        std::fflush(stdout);
        QFile::remove(file);
        QFile::remove(database);
    }
    std::printf("%d forme oltre i limiti o rifiutate pur integre\n", broken);
    return broken == 0 ? 0 : 1;
}
