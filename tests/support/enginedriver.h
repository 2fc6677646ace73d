#pragma once

#include <QObject>
#include <QString>

#include <utility>

#include "engine.h"
#include "platform/platform.h"
#include "wait.h"

namespace brevora::testing {

/// The engine alone, as a front end drives it: a scan of `source` for the
/// copies `copy` in `target`, then a run over what it found, each one call
/// that lets events run until the controller reports back.
class EngineDriver {
public:
    EngineDriver()
    {
        QObject::connect(&m_scanner, &ScanController::finished, [this](const ScanReport& report) {
            m_scan = report;
            m_scanning = false;
        });
        QObject::connect(&m_runner, &RunController::finished, [this] { m_running = false; });
        QObject::connect(&m_runner, &RunController::stopped, [this] { m_running = false; });
    }

    /// Walks the source tree; what it found is lastScan().
    const ScanReport& scan()
    {
        m_scanning = true;
        m_scanner.start(source + platform::separator(), {target, copy});
        waitUntil([this] { return !m_scanning; });
        return m_scan;
    }
    /// The run over the last scan into the target as it is now.
    const RunLedger& run()
    {
        startRun();
        waitUntil([this] { return !m_running; });
        return m_runner.ledger();
    }
    /// The same run started, for a test that lets several go at once and
    /// waits for busy() to end.
    void startRun()
    {
        RunPlan plan = planFromScan(m_scan, {target, copy});
        plan.writer = m_writer;
        m_running = true;
        m_runner.start(std::move(plan));
    }

    /// Replaces how finished JPEG data reaches the disk; an empty writer
    /// restores the guarded atomic one.
    void setImageWriter(ImageWriter writer) { m_writer = std::move(writer); }
    void setWorkers(int workers) { m_runner.setWorkers(workers); }
    bool busy() const { return m_scanning || m_running; }
    void requestStop()
    {
        if (m_scanning)
            m_scanner.requestStop();
        else if (m_running)
            m_runner.requestStop();
    }

    const ScanReport& lastScan() const { return m_scan; }
    const RunLedger& ledger() const { return m_runner.ledger(); }
    RunController& runner() { return m_runner; }

    /// The folders without a trailing separator, and what the copies are made for.
    QString source;
    QString target;
    CopySpec copy;

private:
    ScanController m_scanner;
    RunController m_runner;
    ScanReport m_scan;
    ImageWriter m_writer;
    bool m_scanning = false;
    bool m_running = false;
};

}  // namespace brevora::testing
