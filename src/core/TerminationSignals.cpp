/*
 * Turns the termination signals into an ordinary quit: a detached thread collects them one at a
 * time with sigwait, which needs them blocked beforehand, and hands the quit to the application.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <thread>

#ifdef Q_OS_UNIX
#include <pthread.h>

#include <csignal>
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
            // Queued, so quit() runs from the event loop of target's thread and not on this one.
            QMetaObject::invokeMethod(
                target, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        }
    }).detach();
}
#else
void blockTerminationSignals() {}
void quitOnTerminationSignals(QCoreApplication&) {}
#endif

}  // namespace core
