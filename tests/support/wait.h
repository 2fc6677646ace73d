#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>

namespace brevora::testing {

/// Lets the event loop run until `done` holds: how tests and benchmarks
/// follow work that reports back by signal. Never used by the program.
inline void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace brevora::testing
