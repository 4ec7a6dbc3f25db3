/*
 * Holds back each address in two ways, with a store of request tokens that refills over time and
 * with growing pauses after wrong passcodes. Both live in one table of devices, and the caller
 * supplies the time.
 */
#include "web/RequestLimits.h"

#include <algorithm>

namespace web {

// The reference points into the table: use it before the next call, which may erase that entry.
RequestLimits::Device& RequestLimits::device(const QString& address, qint64 nowMs) {
    auto it = m_devices.find(address);
    if (it != m_devices.end()) {
        it->seenMs = nowMs;
        return *it;
    }
    // A flood of made-up addresses must not grow the table without end: the device seen
    // longest ago goes, unless it is still paused (forgetting it would lift its pause).
    if (m_devices.size() >= m_settings.devices) {
        auto oldest = m_devices.end();
        for (auto d = m_devices.begin(); d != m_devices.end(); ++d)
            if (d->pausedUntilMs <= nowMs && (oldest == m_devices.end() || d->seenMs < oldest->seenMs))
                oldest = d;
        if (oldest == m_devices.end()) oldest = m_devices.begin();
        m_devices.erase(oldest);
    }
    Device fresh;
    fresh.tokens = m_settings.burst;
    fresh.refilledMs = nowMs;
    fresh.seenMs = nowMs;
    return *m_devices.insert(address, fresh);
}

bool RequestLimits::takeRequest(const QString& address, qint64 nowMs) {
    Device& d = device(address, nowMs);
    // At perSecond 2, 500 ms give back one token, up to burst. A clock set back gives none.
    const double elapsed = std::max<qint64>(0, nowMs - d.refilledMs) / 1000.0;
    d.tokens = std::min<double>(m_settings.burst, d.tokens + elapsed * m_settings.perSecond);
    d.refilledMs = nowMs;
    if (d.tokens < 1) return false;
    d.tokens -= 1;
    return true;
}

qint64 RequestLimits::passcodePause(const QString& address, qint64 nowMs) const {
    const auto it = m_devices.constFind(address);
    if (it == m_devices.cend()) return 0;
    return std::max<qint64>(0, it->pausedUntilMs - nowMs);
}

qint64 RequestLimits::wrongPasscode(const QString& address, qint64 nowMs) {
    Device& d = device(address, nowMs);
    if (d.wrong > 0 && nowMs - d.wrongMs > m_settings.forgetAfterMs) d.wrong = 0;
    d.wrongMs = nowMs;
    ++d.wrong;
    // With 5 free tries and a first pause of 1000 ms, the fifth wrong passcode costs 1000, the
    // sixth 2000, the seventh 4000, up to the longest pause.
    const int over = d.wrong - m_settings.freePasscodeTries;
    if (over < 0) return 0;
    qint64 pause = m_settings.firstPauseMs;
    for (int i = 0; i < over && pause < m_settings.longestPauseMs; ++i) pause *= 2;
    pause = std::min(pause, m_settings.longestPauseMs);
    d.pausedUntilMs = nowMs + pause;
    return pause;
}

}  // namespace web
