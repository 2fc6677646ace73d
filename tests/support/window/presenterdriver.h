#pragma once

#include "presenter.h"
#include "wait.h"

namespace brevora::testing {

/// The scan and the run as one call each, for tests and benchmarks: starts
/// them on the presenter and lets events run until they report back.
class PresenterDriver {
public:
    PresenterDriver(State& state, WindowModel& window, Dialogs& dialogs, SettingsPort& settings, const Clock& clock)
        : m_presenter(state, window, dialogs, settings, clock)
    {
        // Tests follow every step the window is shown.
        m_presenter.setRepaintInterval(0);
    }

    /// The scan alone, shown but not stored.
    void ScanTree() { waitFor([this] { m_presenter.ScanAndStore(false); }); }
    void ScanAndStore() { waitFor([this] { m_presenter.ScanAndStore(); }); }
    void BuildDirectories() { waitFor([this] { m_presenter.BuildDirectories(); }); }
    void DispTimeTotBuild() { m_presenter.DispTimeTotBuild(); }
    void DispTimeLeftBuild() { m_presenter.DispTimeLeftBuild(); }

    void setImageWriter(ImageWriter writer) { m_presenter.setImageWriter(std::move(writer)); }
    void setWorkers(int workers) { m_presenter.setWorkers(workers); }
    bool busy() const { return m_presenter.busy(); }
    void requestStop() { m_presenter.requestStop(); }
    Presenter& presenter() { return m_presenter; }
    /// What the last run (or the entries fitted alone) came to.
    const RunLedger& ledger() const { return m_presenter.ledger(); }

private:
    template <class Start>
    void waitFor(Start start)
    {
        start();
        waitUntil([this] { return !m_presenter.busy(); });
    }

    Presenter m_presenter;
};

}  // namespace brevora::testing
