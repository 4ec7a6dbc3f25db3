#pragma once

#include <QApplication>
#include <QString>
#include <functional>

class TMainForm;
class TData;

namespace core {

// The folder of window placements beside the program, created when missing.
QString ensureWinSetup(const QString& programDir);

// Lets pending window messages run until minimumMs have passed since start (tick counts,
// compared as an unsigned difference); when that time is already gone it returns at once.
void waitForSplash(quint64 start, const std::function<quint64()>& ticks,
                   const std::function<void()>& pump, quint64 minimumMs = 2000);

// Each feature plugs its windows into the main window here.
using Features = std::function<void(TMainForm&, TData&)>;

// The program's main block: splash, main window, data module (an unopenable database is
// reported with the engine's text and the program still opens), the splash's minimum time,
// then the message loop.
int runProgram(QApplication& app, const Features& features);

}  // namespace core
