#include "TerminationSignals.h"

#include <QCoreApplication>
#include <thread>

#ifdef Q_OS_UNIX
#include <pthread.h>

#include <csignal>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace core {

#ifdef Q_OS_UNIX
namespace {

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void blockTerminationSignals() {
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void quitOnTerminationSignals(QCoreApplication& app) {
    QCoreApplication* target = &app;
    std::thread([target] {
        const sigset_t set = terminationSet();
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            QMetaObject::invokeMethod(
                target, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        }
    }).detach();
}
#elif defined(Q_OS_WIN)
namespace {

QCoreApplication* g_app = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
    QMetaObject::invokeMethod(
        g_app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    // Closing the console, logging off and shutting down end the process as soon as this
    // returns: it waits instead, while the message loop closes the windows and the database and
    // main() returns, which ends the process (Windows itself gives up after a few seconds).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(20000);
    return TRUE;
}

}  // namespace

void blockTerminationSignals() {}

// Ctrl+C, Ctrl+Break and the console's closing, when the program has a console. The end of the
// desktop session reaches a window program through Qt instead (see runProgram).
void quitOnTerminationSignals(QCoreApplication& app) {
    g_app = &app;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
#else
void blockTerminationSignals() {}
void quitOnTerminationSignals(QCoreApplication&) {}
#endif

}  // namespace core
