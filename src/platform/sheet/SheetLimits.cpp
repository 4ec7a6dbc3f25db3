#include "SheetLimits.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace sheet {

bool isDateFormatId(int id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

// A custom format shows a date when, outside quoted text and [..] sections, it has a day, month
// or year code ("m" next to "h" or "s" is minutes, and minutes alone make a time).
bool isDateFormatCode(const QString& code) {
    QString bare;
    bool quoted = false;
    bool bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'[')
            bracket = true;
        else if (!quoted && c == u']')
            bracket = false;
        else if (!quoted && !bracket && c == u'\\')
            ++i;
        else if (!quoted && !bracket)
            bare += c.toLower();
    }
    return bare.contains(u'd') || bare.contains(u'y') ||
           (bare.contains(u'm') && !bare.contains(u'h') && !bare.contains(u's'));
}

std::optional<QString> serialText(double serial, bool base1904) {
    // 2958465 is 31/12/9999 in the 1900 system, the last day a spreadsheet shows
    constexpr double kLastSerial = 2958466;
    if (!std::isfinite(serial) || serial < 0 || serial >= kLastSerial) return std::nullopt;
    const qint64 days = static_cast<qint64>(std::floor(serial));
    const double fraction = serial - std::floor(serial);
    if (days == 0 && fraction > 0) {
        const int seconds = static_cast<int>(std::lround(fraction * 86400));
        return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss"));
    }
    QDate date;
    if (base1904)
        date = QDate(1904, 1, 1).addDays(days);
    else
        // the 1900 system counts a 29 February 1900 that never was
        date = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    if (!date.isValid()) return std::nullopt;
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

}  // namespace sheet
