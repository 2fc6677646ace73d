#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include "image/imagefit.h"
#include "copies/originals.h"
#include "image/outcome.h"
#include "image/rules.h"
#include "run/runledger.h"
#include "run/runplan.h"
#include "run/runprogress.h"

namespace brevora {

/// The permission bits a mirrored folder (the target too) is made with: the
/// source folder's, so a private folder stays private, plus the owner's
/// write and search, so copies can go into the mirror of a read-only one.
/// The umask applies on top. `sourcePermissions` is -1 where the system has
/// none.
int mirroredFolderMode(int sourcePermissions);

/// Makes the target of a run when it is missing: its missing parents as any
/// folder, the target itself as the mirror of the source folder `source`
/// (mirroredFolderMode). Gives why no folder stands there after.
FsError makeTargetFolder(const QString& target, const QString& source);

/// Runs a plan: folders are made ready one after another on a worker, images
/// are fitted on several workers a few ahead, and the results are reported
/// in the run's order on this object's thread, each as soon as it is done.
/// Usable without any widget: a plan in, typed signals out.
class RunController : public QObject {
    Q_OBJECT
public:
    explicit RunController(QObject* parent = nullptr);
    /// Waits a few seconds for the images being written. One held longer (a
    /// read from a share that stopped answering) is left to finish on its
    /// own or to end with the program; either way no half file is left
    /// under a copy's name, and the next run clears its temporary.
    ~RunController() override;

    /// Worker threads for the images; 0 (the default) means one per core.
    void setWorkers(int workers) { m_workers = workers; }
    /// Memory the images being decoded at once may take together; the
    /// default keeps a run below 300 MB.
    void setImageMemory(double bytes) { m_imageMemory = bytes; }
    /// The machine's physical memory as the run counts it (the system's
    /// figure by default): an image needing more than the image memory is
    /// decoded alone within a share of it (memoryAlone).
    void setMachineMemory(double bytes) { m_machineMemory = bytes; }
    /// The clock the run's progress is timed by (the system's by default);
    /// it must outlive the run.
    void setClock(const Clock& clock) { m_clock = &clock; }
    /// Starts a run; reports follow from the event loop, then `finished`,
    /// never before this returns.
    void start(RunPlan plan);
    /// Drops the images not yet started; `stopped` follows once those being
    /// written are whole, each reported by `entryHandled` before it, so the
    /// reports tell every copy that was put in place.
    void requestStop();
    bool busy() const { return m_busy; }
    /// The memory the run's images share; none before the first start.
    MemoryBudget* imageMemory() const { return m_budget.get(); }
    /// The copies the run holds claims on: a folder's only until the run is
    /// done with it; none before the first start.
    const ClaimedCopies* claimedCopies() const { return m_claimed.get(); }
    /// What the run has come to so far; whole once `finished` or `stopped`
    /// is emitted.
    const RunLedger& ledger() const { return m_ledger; }
    /// Where the run stands: at the end, its measured length and the time
    /// per image it learned.
    const RunProgress& progress() const { return m_meter.progress(); }

signals:
    /// The numbers have moved: at the start, after each entry once an image
    /// was handled (before `entryHandled`), after each folder (before
    /// `folderDone`) and at the end (before `finished`).
    void progressed(const brevora::RunProgress& progress);
    void folderStarted(std::size_t index, const brevora::FolderReady& folder);
    void entryHandled(const brevora::EntryReport& entry);
    void folderDone(std::size_t index);
    void finished(const brevora::RunLedger& ledger);
    void stopped();

private:
    /// What the workers use: it outlives this object when a worker is held.
    struct Work;

    void advance();
    bool openFolder();
    bool handleEntry();
    void finish();
    void reportFinishedAfterStop();
    void submitAhead();
    void submitFolder();

    std::unique_ptr<Work> m_work;
    // The parts of m_work this object uses itself.
    RunPlan& m_plan;
    ImageWriter& m_writer;
    QThreadPool& m_pool;
    QThreadPool& m_folderPool;
    std::unique_ptr<MemoryBudget>& m_budget;
    std::unique_ptr<ClaimedCopies>& m_claimed;
    int m_workers = 0;
    double m_imageMemory = kImageMemoryLimit;
    /// Below 0: the system's figure, asked at the start.
    double m_machineMemory = -1;
    /// A folder handed to the folder thread and not yet done with.
    struct FolderSlot {
        QFuture<FolderReady> ready;
        std::shared_future<FolderReady> shared;
    };
    /// An image handed to a worker and not yet reported.
    struct Pending {
        std::size_t folder = 0;
        qsizetype file = 0;
        QFuture<ImageResult> result;
    };
    /// The folders from the one reported up to the last handed out: the run
    /// keeps nothing of a folder it is done with.
    std::deque<FolderSlot> m_folders;
    /// The images out, in the run's order: a reported one is let go at once.
    std::deque<Pending> m_pending;
    /// Per folder of the plan: the last one named like it once folded, whose
    /// end lets the claims in it go.
    std::vector<bool> m_lastOfItsName;
    QFutureWatcher<FolderReady> m_folderWatcher;
    QFutureWatcher<ImageResult> m_imageWatcher;
    QFutureWatcher<void> m_stopWatcher;
    RunLedger m_ledger;
    RunMeter m_meter;
    const Clock* m_clock = nullptr;
    bool m_startTold = false;
    // The entry being reported.
    std::size_t m_folder = 0;
    qsizetype m_file = 0;
    bool m_folderOpen = false;
    // The next file to hand to a worker, and how many are out.
    std::size_t m_nextFolder = 0;
    qsizetype m_nextFile = 0;
    std::size_t m_foldersSubmitted = 0;
    int m_maxInFlight = 2;
    bool m_busy = false;
    bool m_stopping = false;
};

}  // namespace brevora
