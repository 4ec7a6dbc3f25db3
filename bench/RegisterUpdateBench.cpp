// The archer register brought up to date from a federation .xls of 20,000 archers (accents,
// apostrophes, dates, empty qualifications) into a register that already holds 18,000 of them,
// against a raw prepared UPDATE OR INSERT of the same rows into the same database. The update
// must take at most 5 s, at most three times the raw upsert, and under 200 MB of memory.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-registerupdate
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "BenchSupport.h"
#include "CreateDatabase.h"
#include "core/Data.h"
#include "federation/ArcherRegisterUpdate.h"
#include "platform/db/Query.h"
#include "platform/sheet/Workbook.h"

namespace {

constexpr int kArchers = 20000;
// Cards run from 100000 upwards in both the sheet and the register, so the two overlap on 100000
// to 117999 and the sheet's last 2,000 cards (118000 to 119999) are new. Each run therefore
// exercises both paths, update and insert.
constexpr int kKnown = 18000;
// Must be set before the first call of theSheet(), whose constructor looks for the sample there.
QString g_samples;

class Federation {
  public:
    Federation() {
        sheet = m_dir.filePath(QStringLiteral("arcieri.xls"));
        QFile::copy(QDir(g_samples).filePath(QStringLiteral("arcieri.xls")), sheet);
        // QFile::copy carries the permissions over as well, so a read-only sample would give a
        // copy that save() could not write.
        QFile::setPermissions(sheet, QFile::ReadOwner | QFile::WriteOwner);
        const auto book = sheet::Workbook::open(sheet);
        sheet::Sheet& s = book->sheet(1);
        const char* const surnames[] = {"D'ANGELO", "ROSSI",   "NICOLÒ", "DELL'ARCO",
                                        "FORLÌ",    "BIANCHI", "JOSÉ",   "CITTÀ"};
        for (int i = 0; i < kArchers; ++i) {
            // Row 1 keeps the sample's headings; archer 0 goes to row 2 and archer 19999 to row
            // 20001.
            const int row = i + 2;
            // The two periods, 7 and 5, mix the cases: archer 7 has only the first qualification,
            // archer 5 only the second, archer 35 both and archer 1 neither. The number and date
            // cells are written only where the flag is positive.
            const bool cc = i % 7 == 0;
            const bool cs = i % 5 == 0;
            s.write(row, 1, qint64(100000 + i));
            s.write(row, 2, QString::fromUtf8(surnames[i % 8]) + QString::number(i));
            s.write(row, 3, QStringLiteral("MARIA ELENA"));
            s.write(row, 4, QStringLiteral("SEM"));
            // The remainder plus 10 stays between 10 and 99, so the code keeps two digits: archer
            // 95 gives 15AR.
            s.write(row, 5, QStringLiteral("%1AR").arg(i % 90 + 10));
            s.write(row, 6, cc ? QStringLiteral("SI") : QStringLiteral("NO"));
            if (cc) {
                s.write(row, 7, qint64(i));
                s.write(row, 8, QStringLiteral("12/03/2015"));
            }
            // Lower case with spaces around it, unlike the plain SI of column 6, so that the flag
            // also comes in an untidy form.
            s.write(row, 15, cs ? QStringLiteral(" si ") : QStringLiteral("NO"));
            if (cs) {
                s.write(row, 16, qint64(i));
                s.write(row, 17, QStringLiteral("01/09/2020"));
            }
            s.write(row, 18, QStringLiteral("NO"));
            s.write(row, 24, QStringLiteral("ASSOCIATIVA"));
        }
        book->save();
    }
    QString sheet;

  private:
    QTemporaryDir m_dir;
};

// Built once, on the first call, and shared by both benchmarks, which only read the saved file.
Federation& theSheet() {
    static Federation f;
    return f;
}

// A register holding the first 18,000 archers of the sheet.
class Register {
  public:
    Register() {
        data = freshDatabase(m_dir, QStringLiteral("register.fdb"));
        db::Transaction tr(data->dbTrivola, db::TxMode::ReadCommitted);
        // The placeholder surname X matches none of the sheet's, so every known archer has
        // something to change.
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, "
                                            "AR_INSERT, AR_MODIF, AR_UPDATED) values (:T, 'X', 0, "
                                            "0, 0, 1)"));
        for (int i = 0; i < kKnown; ++i) {
            archer.setParam(QStringLiteral("T"), 100000 + i);
            archer.exec();
        }
        tr.commit();
    }
    std::unique_ptr<TData> data;

  private:
    QTemporaryDir m_dir;
};

void BM_ArcherUpdate(benchmark::State& state) {
    Federation& f = theSheet();
    FixedAnswers silent(ui::Button::No);
    federation::NoProgress progress;
    for (auto _ : state) {
        // Each iteration needs a register of its own: after one update all the sheet's cards are
        // present, and a second run on it would have nothing to insert. Filling it stays off the
        // clock.
        state.PauseTiming();
        Register reg;
        state.ResumeTiming();
        const auto r = federation::ArcherRegisterUpdate(*reg.data, silent, progress)
                           .run(f.sheet, federation::ManualChanges::Overwrite);
        state.counters["inserted"] = r.inserted;
        state.counters["updated"] = r.updated;
    }
    // On Linux ru_maxrss is in KB and is the highest value since the process started, so it also
    // counts the making of the sheet and of the registers.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ArcherUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows, read from the sheet beforehand, written by one prepared statement.
void BM_RawUpsert(benchmark::State& state) {
    Federation& f = theSheet();
    const auto book = sheet::Workbook::open(f.sheet);
    sheet::Sheet& s = book->sheet(1);
    QVector<QVariantList> rows;
    // Reading the cells here, ahead of the loop, leaves only database work in the measured time.
    // The position in each list is what the binding below relies on: row[5] is column 24, not
    // column 6.
    for (int r = 2; r <= s.lastRow(); ++r)
        rows << QVariantList{s.text(r, 1).toLongLong(),
                             s.text(r, 2),
                             s.text(r, 3),
                             s.text(r, 4),
                             s.text(r, 5),
                             s.text(r, 24)};
    for (auto _ : state) {
        state.PauseTiming();
        Register reg;
        state.ResumeTiming();
        // One transaction covers all the rows, and its commit is part of the measured time.
        db::Transaction tr(reg.data->dbTrivola, db::TxMode::ReadCommitted);
        // MATCHING decides by card number alone: card 100000 is already there and is updated, card
        // 118000 is inserted.
        db::Query upsert(tr,
                         QStringLiteral("UPDATE OR INSERT INTO ARCIERI (AR_TESSERA, AR_COGNOME, "
                                        "AR_NOME, AR_LASTCLA, AR_COMPAGNIA, AR_TIPOTESS, AR_CS, "
                                        "AR_INSERT, AR_MODIF, AR_UPDATED) VALUES (:T, :C, :N, "
                                        ":L, :S, :P, 0, 1, 0, 1) MATCHING (AR_TESSERA)"));
        for (const QVariantList& row : rows) {
            upsert.setParam(QStringLiteral("T"), row[0]);
            upsert.setParam(QStringLiteral("C"), row[1]);
            upsert.setParam(QStringLiteral("N"), row[2]);
            upsert.setParam(QStringLiteral("L"), row[3]);
            upsert.setParam(QStringLiteral("S"), row[4]);
            upsert.setParam(QStringLiteral("P"), row[5]);
            upsert.exec();
        }
        tr.commit();
    }
}
BENCHMARK(BM_RawUpsert)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, [&] {
        g_samples = QStringLiteral(TRIVOLA_SOURCE_DIR "/tests/data/samples");
        theSheet();
    });
}
