#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "engine.h"
#include "formstate.h"
#include "windowmodel.h"

namespace brevora {

/// Turns what the scan and the run report into the window's captions,
/// counters, clocks and colours, step by step, and keeps the program state
/// they work on. It starts the controllers and tells when they are done;
/// nothing here waits for them.
class Presenter : public QObject {
    Q_OBJECT
public:
    Presenter(State& state, WindowModel& window, Dialogs& dialogs, SettingsPort& settings, const Clock& clock,
              QObject* parent = nullptr);
    ~Presenter() override;

    /// The SCAN command: walks the source tree, shows what it found, then
    /// stores the settings whatever the outcome (unless `store` is false, for
    /// a scan alone). `scanDone` follows.
    void ScanAndStore(bool store = true);
    /// The run over the last scan into the current target. `runDone` follows.
    void BuildDirectories();

    /// Replaces how finished JPEG data reaches the disk (tests use it to make
    /// a save fail); an empty writer restores the guarded atomic one.
    void setImageWriter(ImageWriter writer) { m_writer = std::move(writer); }
    /// The shortest time between two pictures of the window while entries
    /// go by faster (about 30 a second by default); 0 paints after every
    /// entry.
    void setRepaintInterval(qint64 ms) { m_repaintEveryMs = ms; }
    /// Worker threads for a run's images; 0 (the default) means one per core.
    void setWorkers(int workers) { m_runner.setWorkers(workers); }

    /// Whether a scan or a run is under way, its closing messages included.
    bool busy() const { return m_busy; }
    /// Ends a scan or a run early, as closing the window does: images being
    /// written are finished, nothing more is shown or stored; `stopped`
    /// follows.
    void requestStop();
    bool stopRequested() const { return m_stopRequested; }

    /// What the last run came to (or the entries fitted one at a time).
    const RunLedger& ledger() const { return *m_ledger; }
    /// What the last scan found.
    const ScanReport& lastScan() const { return m_scan; }
    /// What the copies are made for, from the form as it is now.

    /// Splits TimeTot into the total clock and shows it.
    void DispTimeTotBuild();
    /// Clamps TimeLeft at 0, splits it into the time-left clock and shows it.
    void DispTimeLeftBuild();

signals:
    void busyChanged(bool busy);
    void scanDone();
    void runDone();
    /// The run is over and its end shown, before any closing message.
    void runEnded();
    /// A stop asked for has taken effect.
    void stopped();

private:
    void setBusy(bool busy);
    void scanFinished(const ScanReport& report);
    void showScan();
    void reportUnreadableFolders();
    void startRun();
    void showProgress(const RunProgress& progress);
    void entryHandled(const EntryReport& entry);
    /// The list's line after a scan that found copies already there.
    QString scanCopiesLine() const;
    void progressUpdate(const RunProgress& progress);
    void endOfDirectory();
    void runFinished();
    void endRun();
    /// The list's last line after a run: what it wrote and found.
    QString endLine() const;
    void reportProblems();
    void showTimeLeft();
    void halted();

    State& m_state;
    WindowModel& m_window;
    Dialogs& m_dialogs;
    SettingsPort& m_settings;
    ImageWriter m_writer;
    ScanController m_scanner;
    RunController m_runner;
    /// The last scan: the run's plan is made from it.
    ScanReport m_scan;
    /// Entries fitted one at a time, outside a run.
    RunLedger m_singleEntries;
    /// The run's ledger, or the one above after an entry fitted alone.
    const RunLedger* m_ledger = nullptr;
    QElapsedTimer m_lastRepaint;
    qint64 m_repaintEveryMs = 33;
    bool m_busy = false;
    bool m_storeAfterScan = true;
    bool m_stopRequested = false;
};

/// Lines "path - reason" for the first `shown` problems, then "... and N more".
QString problemLines(const std::vector<ImageProblem>& problems, std::size_t shown);

}  // namespace brevora
