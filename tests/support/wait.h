#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace brevora::testing {

/// Lets the event loop run until `done` holds: how tests and benchmarks
/// follow work that reports back by signal. Never used by the program.
inline void waitUntil(const std::function<bool()>& done)
{
    // Wakes the loop now and then: not every change of `done` comes with an
    // event, and Windows' event dispatcher waits for one.
    QTimer wake;
    wake.start(50);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

/// The same, giving up after `limit`; tells whether `done` holds. The limit
/// only keeps a broken test from hanging: it is far beyond any wait of a
/// passing one, so it measures nothing.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    // Wakes the loop now and then to look at the deadline.
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace brevora::testing
