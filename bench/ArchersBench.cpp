// The archer list on a register of 20,000 archers: opening it (read, shown, painted) and each
// search, as the user meets them. Every figure must stay well under a third of a second. The
// whole list to a CSV file, as "Esporta CSV…" writes it, must stay under a second.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/trivola-bench-archers
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "BenchSupport.h"
#include "CreateDatabase.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "platform/ui/CsvExport.h"
#include "registers/ZArcieriForm.h"

namespace {

constexpr int kArchers = 20000;
constexpr int kProvisional = 150;  // archers without a federation card (negative numbers)
constexpr int kCompanies = 400;

// A throw-away database with a register shaped like the federation's: surnames that share
// their beginnings, a few hundred companies, some provisional cards.
class Register {
  public:
    Register() {
        data = freshDatabase(m_dir, QStringLiteral("archers.fdb"));
        fill();
    }
    QString iniFile() const { return m_dir.filePath(QStringLiteral("ZArcieriForm.ini")); }

    std::unique_ptr<TData> data;

  private:
    static QString companyCode(int i) {
        return QStringLiteral("%1%2")
            .arg(i % 100, 2, 10, QLatin1Char('0'))
            .arg(QChar(u'A' + i / 100 % 26));
    }
    void fill() {
        static const char* const surnames[] = {
            "ROSSI",     "RUSSO",   "FERRARI",   "ESPOSITO", "BIANCHI",    "ROMANO",     "COLOMBO",
            "RICCI",     "MARINO",  "GRECO",     "BRUNO",    "GALLO",      "CONTI",      "DE LUCA",
            "MANCINI",   "COSTA",   "GIORDANO",  "RIZZO",    "LOMBARDI",   "MORETTI",    "BARBIERI",
            "FONTANA",   "SANTORO", "MARIANI",   "RINALDI",  "CARUSO",     "FERRARA",    "GALLI",
            "MARTINI",   "LEONE",   "LONGO",     "GENTILE",  "MARTINELLI", "VITALE",     "LOMBARDO",
            "SERRA",     "COPPOLA", "DE SANTIS", "D'ANGELO", "MARCHETTI",  "PARISI",     "VILLA",
            "CONTE",     "FERRARO", "FERRI",     "FABBRI",   "BIANCO",     "MARINI",     "GRASSO",
            "VALENTINI", "MESSINA", "SALA",      "D'AMICO",  "GATTI",      "PELLEGRINI", "PALUMBO",
            "SANNA",     "FARINA",  "RIZZI",     "MONTI",    "CATTANEO",   "MORELLI",    "AMATO"};
        static const char* const names[] = {"MARIO", "LUCA",  "GIUSEPPE", "ANNA", "GIULIA",
                                            "MARCO", "PAOLA", "ANDREA",   "SARA", "FRANCESCO"};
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
                                            "(:T, :C, :N, :S, 0, :I, 0, 1)"));
        const int surnameCount = int(std::size(surnames));
        for (int i = 0; i < kArchers; ++i) {
            const bool provisional = i < kProvisional;
            archer.setParam(QStringLiteral("T"), provisional ? -(i + 1) : 10000 + i * 7);
            // a base surname and a varied ending: many archers share each beginning
            archer.setParam(QStringLiteral("C"),
                            QString::fromUtf8(surnames[(i * 7919) % surnameCount]) +
                                QStringLiteral("%1").arg(QChar(u'A' + i % 26)) +
                                QString::number(i % 97));
            archer.setParam(QStringLiteral("N"), QString::fromUtf8(names[i % 10]));
            archer.setParam(QStringLiteral("S"), companyCode((i * 31) % kCompanies));
            archer.setParam(QStringLiteral("I"), provisional ? 1 : 0);
            archer.exec();
        }
        tr.commit();
    }

    QTemporaryDir m_dir;
};

Register& archers() {
    static Register r;
    return r;
}

// Opening the list as the main window does: every archer read, the window shown and painted,
// and closed again (its transaction rolled back).
void BM_OpenList(benchmark::State& state) {
    Register& r = archers();
    for (auto _ : state) {
        TZArcieriForm list(*r.data, nullptr, r.iniFile());
        list.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(list.DBGrid1->model()->rowCount());
        list.reject();
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

// One search in a mode, from Enter (or the typing pause) to the grid painted.
void BM_Search(benchmark::State& state, int mode, const char* text) {
    Register& r = archers();
    TZArcieriForm list(*r.data, nullptr, r.iniFile());
    list.show();
    list.RadioButtons->button(mode)->setChecked(true);
    QApplication::processEvents();
    int rows = 0;
    for (auto _ : state) {
        list.Edit1->setText(QString::fromUtf8(text));
        list.ApplySearch();
        QApplication::processEvents();
        rows = list.DBGrid1->model()->rowCount();
    }
    state.counters["rows"] = rows;
    list.reject();
}
BENCHMARK_CAPTURE(BM_Search, card_one, 0, "17000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, card_all, 0, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, surname_R, 1, "R")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, surname_ROSSIA, 1, "ROSSIA")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, surname_apostrophe, 1, "D'")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, surname_all, 1, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, company_0, 2, "0")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, company_07A, 2, "07A")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, company_all, 2, "")->Unit(benchmark::kMillisecond);

// Answers the save dialog with one file, as a user who keeps the name offered.
class SaveTo : public ui::Prompter {
  public:
    explicit SaveTo(QString file) : m_file(std::move(file)) {}
    ui::Button ask(const QString&, const QString&, ui::Icon, ui::Buttons, ui::Button) override {
        return ui::Button::Ok;
    }
    void show(const QString& text, const QString&, ui::Icon) override {
        qFatal("%s", qPrintable(text));
    }
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return m_file; }
    QString openImage(const QString&) override { return {}; }

  private:
    QString m_file;
};

// "Esporta CSV…" on the whole register: every row read off the grid as shown, written to a file.
void BM_ExportCsv(benchmark::State& state) {
    Register& r = archers();
    QTemporaryDir out;
    SaveTo prompter(out.filePath(QStringLiteral("Arcieri.csv")));
    TZArcieriForm list(*r.data, nullptr, r.iniFile());
    list.show();
    QApplication::processEvents();
    ui::CsvExportAction* action = list.DBGrid1->findChild<ui::CsvExportAction*>();
    action->setPrompter(&prompter);
    for (auto _ : state) benchmark::DoNotOptimize(action->exportGrid());
    state.counters["rows"] = list.DBGrid1->model()->rowCount();
    state.counters["bytes"] = double(QFileInfo(out.filePath(QStringLiteral("Arcieri.csv"))).size());
    list.reject();
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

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
