#include <QString>

#include <algorithm>
#include <cmath>

#include "run/runclock.h"

namespace brevora {

namespace {

// Far beyond any run, and small enough that hours stay exact in 64 bits.
constexpr double kLongestClock = 1e15;

}  // namespace

ClockParts clockParts(double seconds)
{
    if (std::isnan(seconds))
        seconds = 0;
    seconds = std::clamp(seconds, -kLongestClock, kLongestClock);
    ClockParts parts;
    const double hours = std::floor(seconds / 3600);
    const double minutes = std::floor((seconds - hours * 3600) / 60);
    parts.hours = static_cast<qint64>(hours);
    parts.minutes = static_cast<int>(minutes);
    parts.seconds = static_cast<int>(std::nearbyint(seconds - minutes * 60 - hours * 3600));
    // Seconds are rounded while the larger parts are cut, so carry a 60.
    if (parts.seconds >= 60) {
        parts.seconds -= 60;
        ++parts.minutes;
    }
    if (parts.minutes >= 60) {
        parts.minutes -= 60;
        ++parts.hours;
    }
    return parts;
}

QString clockText(const ClockParts& parts)
{
    return QStringLiteral("%1:%2:%3")
        .arg(parts.hours)
        .arg(parts.minutes, 2, 10, QLatin1Char('0'))
        .arg(parts.seconds, 2, 10, QLatin1Char('0'));
}

}  // namespace brevora
