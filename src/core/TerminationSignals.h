#pragma once

class QCoreApplication;

namespace core {

// SIGTERM, SIGINT and SIGHUP (the end of the desktop session, Ctrl+C) close the program the
// ordinary way, committing what is pending, instead of being taken by whichever thread the
// kernel picks: the embedded engine's threads break when a signal interrupts their waits, and
// the database then never closes.
//
// Windows has no such signals, and a window program gets no console events: the end of the
// session reaches it through Qt's aboutToQuit (see runProgram), and a polite end from outside
// (taskkill without /F) closes its main window, the ordinary way. There both do nothing.
//
// blockTerminationSignals() must run first in main(), before any thread exists, so that every
// thread inherits the block; quitOnTerminationSignals() then starts the one thread that waits
// for them and ends the message loop.
void blockTerminationSignals();
void quitOnTerminationSignals(QCoreApplication& app);

}  // namespace core
