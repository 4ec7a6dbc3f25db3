#pragma once

class QCoreApplication;

namespace core {

// SIGTERM, SIGINT and SIGHUP (the end of the desktop session, Ctrl+C) close the program the
// ordinary way, committing what is pending, instead of being taken by whichever thread the
// kernel picks: the embedded engine's threads break when a signal interrupts their waits, and
// the database then never closes.
//
// On Windows the console's events (Ctrl+C, Ctrl+Break, the console closed, log-off, shutdown)
// do the same; there are no signals to block.
//
// blockTerminationSignals() must run first in main(), before any thread exists, so that every
// thread inherits the block; quitOnTerminationSignals() then starts the one thread that waits
// for them and ends the message loop.
void blockTerminationSignals();
void quitOnTerminationSignals(QCoreApplication& app);

}  // namespace core
