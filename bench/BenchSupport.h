#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "CreateDatabase.h"
#include "core/Data.h"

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
