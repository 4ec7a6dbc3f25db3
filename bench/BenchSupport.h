#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "CreateDatabase.h"
#include "competition/EntrantsList.h"
#include "competition/RandomSource.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "scoring/ButtAssignment.h"

#include "platform/ui/Prompter.h"

// Nobody sits in front of a benchmark: every question gets the same answer, except one whose
// text starts with `otherwise`, which gets No; messages and reminders are dropped.
class FixedAnswers : public ui::Prompter {
  public:
    explicit FixedAnswers(ui::Button answer, QString otherwise = {})
        : m_answer(answer), m_otherwise(std::move(otherwise)) {}
    ui::Button ask(const QString& text, const QString&, ui::Icon, ui::Buttons,
                   ui::Button) override {
        return !m_otherwise.isEmpty() && text.startsWith(m_otherwise) ? ui::Button::No : m_answer;
    }
    void show(const QString&, const QString&, ui::Icon) override {}
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString openImage(const QString&) override { return {}; }
    bool askToContinue(const QStringList&, bool mayContinue) override { return mayContinue; }
    void remind(const QStringList&) override {}

  private:
    ui::Button m_answer;
    QString m_otherwise;
};

// A new database of the program in dir, opened: what every benchmark fills with its data.
inline std::unique_ptr<TData> freshDatabase(const QTemporaryDir& dir, const QString& file) {
    const QString path = dir.filePath(file);
    createdb::createDatabase(path);
    auto data = std::make_unique<TData>(path);
    data->DataModuleCreate();
    return data;
}

// A benchmark program: the application, the data made once before any timing, the benchmarks.
template <typename Prepare>
int runBenchmarks(int argc, char** argv, Prepare prepare) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Competition 1 of a day in full: 600 present, confirmed entrants with their scores over six
// classes and seven categories, 60 butts, 40 pairing groups of three and 30 companies, none
// placed yet.
inline void addCompetitionDay(TData& data) {
    constexpr int kEntrants = 600;
    constexpr int kGroups = 40;
    constexpr int kCompanies = 30;
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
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

// That day on the field: every present entrant placed by the butt assignment, 10 a butt and at
// most 2 of one company, as the organiser does before the first arrow.
inline void placeCompetitionDay(TData& data) {
    FixedAnswers yes(ui::Button::Yes, QStringLiteral("Tutte le piazzole"));
    competition::SeededRandom random(11);
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(data, tr, yes);
    list.ApplyEntrantsFilter(1, {});
    scoring::ButtAssignment(data, tr, yes, random).run(1, list.tbIscritti, 10, 2);
    tr.commit();
}
