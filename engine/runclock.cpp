#include <QString>

#include <algorithm>
#include <cmath>

#include "engine.h"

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

namespace {

/// Splits seconds into a clock's fields and shows its text on a control.
void buildClock(double seconds, qint64& hours, int& minutes, int& secs, WindowModel& window, Control display)
{
    const ClockParts parts = clockParts(seconds);
    hours = parts.hours;
    minutes = parts.minutes;
    secs = parts.seconds;
    window.setText(display, clockText(parts));
}

}  // namespace

void Engine::DispTimeTotBuild()
{
    State& s = m_state;
    buildClock(s.TimeTot, s.TimeTotHrs, s.TimeTotMins, s.TimeTotSecs, m_window, Control::DispTimeTot);
}

void Engine::DispTimeLeftBuild()
{
    State& s = m_state;
    if (s.TimeLeft < 0)
        s.TimeLeft = 0;
    buildClock(s.TimeLeft, s.TimeLeftHrs, s.TimeLeftMins, s.TimeLeftSecs, m_window, Control::DispTimeLeft);
}

void Engine::showTimeLeft()
{
    if (m_state.TimeLeft < 1)
        m_window.setText(Control::DispTimeLeft, QStringLiteral("<1 sec"));
}

}  // namespace brevora
