#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "platform/ui/Prompter.h"

class TMainForm;
class TData;
class TWelcomeForm;

namespace core {

// The folder of window placements beside the program, created when missing.
QString ensureWinSetup(const QString& programDir);

// Lets pending window messages run until minimumMs have passed since start (tick counts,
// compared as an unsigned difference); when that time is already gone it returns at once.
void waitForSplash(quint64 start, const std::function<quint64()>& ticks,
                   const std::function<void()>& pump, quint64 minimumMs = 2000);

// Each feature plugs its windows into the main window here.
using Features = std::function<void(TMainForm&, TData&)>;

// The program's start, up to the message loop: splash, main window, data module (a database
// that cannot be opened is reported with the engine's text and the program still opens), the
// features' windows, the splash's minimum time.
class Program {
  public:
    Program(const QString& programDir, const QString& database, ui::Prompter& prompter,
            const Features& features, const std::function<quint64()>& ticks,
            const std::function<void()>& pump);
    ~Program();

    // Closes the windows, then the database; again does nothing.
    void close();

    TMainForm& main() { return *m_main; }
    TData& data() { return *m_data; }

  private:
    std::unique_ptr<TMainForm> m_main;
    std::unique_ptr<TData> m_data;
};

// The program's main block: Program, then the message loop until the main window closes.
int runProgram(QApplication& app, const Features& features);

}  // namespace core
