#pragma once

#include <QHash>
#include <QString>

namespace web {

// How much one device (one network address) may ask of the service: a bucket of requests that
// fills again at a steady rate, and a pause after a few wrong passcodes that doubles with each
// further one. Times are milliseconds of a steady clock given by the caller, so that the rules
// are tested without waiting.
class RequestLimits {
  public:
    struct Settings {
        int burst = 60;             // requests at once
        int perSecond = 20;         // requests a second, in the long run
        int freePasscodeTries = 5;  // wrong passcodes before the first pause
        qint64 firstPauseMs = 5000;
        qint64 longestPauseMs = 5 * 60 * 1000;
        qint64 forgetAfterMs = 30 * 60 * 1000;
        int devices = 4096;         // addresses remembered; the oldest go first
    };

    RequestLimits() : RequestLimits(Settings{}) {}
    explicit RequestLimits(const Settings& settings) : m_settings(settings) {}

    // One more request from the device: false when it is over its rate.
    bool takeRequest(const QString& device, qint64 nowMs);
    // Milliseconds the device must still wait before trying a passcode; 0 when it may.
    qint64 passcodePause(const QString& device, qint64 nowMs) const;
    // A wrong passcode from the device; answers the pause it now has (0: none yet).
    qint64 wrongPasscode(const QString& device, qint64 nowMs);
    // A right passcode lifts nothing: one group's own code must not buy another round of
    // guesses. The count is forgotten only after forgetAfterMs without a wrong one.

  private:
    struct Device {
        double tokens = 0;
        qint64 refilledMs = 0;
        int wrong = 0;
        qint64 pausedUntilMs = 0;
        qint64 wrongMs = 0;
        qint64 seenMs = 0;
    };
    Device& device(const QString& address, qint64 nowMs);

    Settings m_settings;
    QHash<QString, Device> m_devices;
};

}  // namespace web
