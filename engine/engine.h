#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>

#include "imagefit.h"
#include "rules.h"
#include "runpipeline.h"
#include "state.h"
#include "windowmodel.h"

namespace brevora {

/// What the engine needs of the settings store.
class SettingsPort {
public:
    virtual ~SettingsPort() = default;
    /// Writes the remembered values from the window and the state.
    virtual void StoreSettings() = 0;
    /// The stored time per image, as text (empty when never written).
    virtual QString storedTimePerImage() const = 0;
};

/// The batch engine: scan, estimates, fit and save, and the run. It works on
/// the shared state and the window model, as the window's procedures do.
class Engine {
public:
    Engine(State& state, WindowModel& window, Dialogs& dialogs, SettingsPort& settings,
           const Clock& clock);
    ~Engine();

    /// Walks the source tree into the folder table and shows count and estimate.
    void ScanTree();
    /// The SCAN command: ScanTree, then StoreSettings whatever the outcome.
    void ScanAndStore();
    /// Splits TimeTot into the total clock and shows it.
    void DispTimeTotBuild();
    /// Clamps TimeLeft at 0, splits it into the time-left clock and shows it.
    void DispTimeLeftBuild();
    /// Fits and saves the run's current entry when its name is a JPEG's.
    void Load_Resize_and_Save_Image();
    /// The run: mirrors the scanned tree under the target and fits every image.
    void BuildDirectories();

    /// Replaces how finished JPEG data reaches the disk (tests use it to make
    /// a save fail); an empty writer restores the guarded atomic one.
    void setImageWriter(ImageWriter writer) { m_writer = std::move(writer); }
    /// Worker threads for a run's images; 0 (the default) means one per core.
    void setWorkers(int workers) { m_workers = workers; }

    /// Whether a scan or a run is under way; the window takes no input then.
    bool busy() const { return m_busy; }
    /// Ends a scan or a run early, as closing the window does: images being
    /// written are finished, nothing more is shown or stored.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

private:
    void showTimeLeft();
    void recordFailure(const QString& path, const QString& reason);
    void reportUnreadableFolders();
    // Run steps.
    void startRun();
    void runDirectory();
    void handleEntry();
    void progressUpdate();
    void endOfDirectory();
    void endRun();
    void reportProblems();

    State& m_state;
    WindowModel& m_window;
    Dialogs& m_dialogs;
    SettingsPort& m_settings;
    const Clock& m_clock;
    ImageWriter m_writer;
    int m_workers = 0;
    bool m_busy = false;
    std::atomic<bool> m_stopRequested = false;
    RunPlan m_plan;
    std::unique_ptr<RunPipeline> m_pipeline;
    /// The file of the current folder being shown.
    std::size_t m_entry = 0;
    EventPump m_events;
};

/// Clock text of T seconds as hours:minutes:seconds, minutes and seconds
/// padded to two digits; a rounded-up 60 carries into the next part.
struct ClockParts {
    qint64 hours = 0;
    int minutes = 0;
    int seconds = 0;
};
ClockParts clockParts(double seconds);
QString clockText(const ClockParts& parts);

/// Lines "path - reason" for the first `shown` problems, then "... and N more".
QString problemLines(const std::vector<ImageProblem>& problems, std::size_t shown);

}  // namespace brevora
