#include "run/runcontroller.h"

#include <QDir>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

#include "platform/filesystem.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "image/rules.h"

namespace brevora {

namespace {

// Folders are made ahead of the one reported at most this far, so a tree of
// many empty folders never runs far ahead of what is shown.
constexpr std::size_t kFoldersAhead = 16;

// How long the end of a controller waits for its workers before leaving a
// held one behind: an image is fitted in well under this, a read from a share
// that stopped answering can take minutes.
constexpr int kWorkerWaitMs = 2000;

const Clock& systemClock()
{
    static const SystemClock clock;
    return clock;
}

/// The folder holding a folder-table path (which ends with the separator).
QString parentFolder(const QString& folder)
{
    const QChar sep = platform::separator();
    const qsizetype end = folder.endsWith(sep) ? folder.size() - 2 : folder.size() - 1;
    const qsizetype cut = folder.lastIndexOf(sep, end);
    return cut < 0 ? QString() : folder.left(cut + 1);
}

}  // namespace

int mirroredFolderMode(int sourcePermissions)
{
    return (sourcePermissions >= 0 ? sourcePermissions & 0777 : 0777) | 0300;
}

FsError makeTargetFolder(const QString& target, const QString& source)
{
    const QString clean = QDir::cleanPath(target);
    const FsResult<platform::Attributes> there = fs::attributes(clean);
    if (there.ok() && there.value.kind == platform::Kind::Folder)
        return {};
    // A target that cannot be looked at is not shown to be missing: its
    // folders are left as they are, and why is told.
    if (there.error.kind() == FsError::Kind::Denied || there.error.kind() == FsError::Kind::Io)
        return there.error;
    if (const FsError above = fs::makePath(QFileInfo(clean).path()))
        return above;
    // A source that cannot be looked at gives no bits to mirror: the default.
    const platform::Attributes from = platform::attributes(source, true).value;
    const FsError error = platform::makeFolder(clean, mirroredFolderMode(from.permissions));
    // Made by another run in the meantime is as good.
    if (error.kind() == FsError::Kind::Exists && fs::attributes(clean).value.kind == platform::Kind::Folder)
        return {};
    return error;
}

struct RunController::Work {
    /// Prepares folder `index` on the folder thread.
    FolderReady prepare(std::size_t index);
    EntryOutcome checkMirroredFolder(std::size_t index, const QString& mirrored,
                                     std::vector<platform::FileId>& levels);
    int appearedSinceScan(std::size_t index, const QStringList& now) const;

    RunPlan m_plan;
    ImageWriter m_writer;
    QThreadPool m_pool;
    /// One thread: folders are made parents first.
    QThreadPool m_folderPool;
    /// Waits for the other two after a stop; never the application's pool,
    /// which the application waits for as it ends.
    QThreadPool m_stopPool;
    std::unique_ptr<MemoryBudget> m_budget;
    std::unique_ptr<ClaimedCopies> m_claimed;
    /// Mirrored folders that cannot take copies; touched by the folder
    /// thread only.
    QHash<QString, EntryOutcome> m_folderProblems;
    /// The levels of the mirrored folders made ready; touched by the folder
    /// thread only.
    QHash<QString, std::vector<platform::FileId>> m_folderLevels;
};

QString RunPlan::mirrored(std::size_t index) const
{
    return target + platform::separator() + sourceFolders[index].mid(sourceFolders.front().size());
}

RunPlan planFromScan(const ScanReport& scan, const CopyPlan& copies)
{
    RunPlan plan;
    for (const ScannedFolder& folder : scan.listedFolders()) {
        plan.sourceFolders.push_back(folder.path);
        plan.files.push_back(folder.files);
    }
    plan.target = copies.target;
    plan.copy = copies.copy;
    plan.guard = scan.originals;
    plan.scan = scan.totals;
    return plan;
}

RunController::RunController(QObject* parent)
    : QObject(parent)
    , m_work(std::make_unique<Work>())
    , m_plan(m_work->m_plan)
    , m_writer(m_work->m_writer)
    , m_pool(m_work->m_pool)
    , m_folderPool(m_work->m_folderPool)
    , m_budget(m_work->m_budget)
    , m_claimed(m_work->m_claimed)
    , m_clock(&systemClock())
{
    m_folderPool.setMaxThreadCount(1);
    m_work->m_stopPool.setMaxThreadCount(1);
    connect(&m_folderWatcher, &QFutureWatcherBase::finished, this, &RunController::advance);
    connect(&m_imageWatcher, &QFutureWatcherBase::finished, this, &RunController::advance);
    connect(&m_stopWatcher, &QFutureWatcherBase::finished, this, [this] {
        reportFinishedAfterStop();
        m_ledger.stop();
        m_busy = false;
        emit stopped();
    });
}

RunController::~RunController()
{
    m_pool.clear();
    if (m_budget)
        m_budget->stop();
    const QDeadlineTimer deadline(kWorkerWaitMs);
    const auto waitFor = [&](QThreadPool& pool) { return pool.waitForDone(static_cast<int>(deadline.remainingTime())); };
    if (waitFor(m_pool) && waitFor(m_folderPool) && waitFor(m_work->m_stopPool))
        return;
    // The held worker may still use its work: kept, never freed, until the
    // program ends.
    static std::mutex mutex;
    static auto* const left = new std::vector<std::unique_ptr<Work>>();
    const std::lock_guard lock(mutex);
    left->push_back(std::move(m_work));
}

void RunController::start(RunPlan plan)
{
    m_plan = std::move(plan);
    platform::prepareAllocator();
    m_claimed = std::make_unique<ClaimedCopies>();
    m_writer = m_plan.writer ? m_plan.writer : m_plan.guard.writer(m_claimed.get());
    const int threads = m_workers > 0 ? m_workers : std::max(1, QThread::idealThreadCount());
    m_pool.setMaxThreadCount(threads);
    // Two images per worker keep every core busy while one result waits to
    // be reported; more would only hold memory.
    m_maxInFlight = 2 * threads;
    const double machine = m_machineMemory >= 0 ? m_machineMemory : platform::physicalMemory();
    m_budget = std::make_unique<MemoryBudget>(m_imageMemory, memoryAlone(m_imageMemory, machine));
    const std::size_t folders = m_plan.sourceFolders.size();
    m_plan.files.resize(folders);
    m_folders.clear();
    m_pending.clear();
    m_lastOfItsName.assign(folders, false);
    {
        QHash<QString, std::size_t> last;
        for (std::size_t index = 0; index < folders; ++index)
            last.insert(ClaimedCopies::folderKey(m_plan.mirrored(index)), index);
        for (const std::size_t index : std::as_const(last))
            m_lastOfItsName[index] = true;
    }
    m_work->m_folderProblems.clear();
    m_work->m_folderLevels.clear();
    m_ledger = RunLedger(m_plan);
    m_meter = RunMeter(m_ledger.counts(), m_plan.perImage, m_clock->now());
    m_startTold = false;
    m_folder = 0;
    m_file = 0;
    m_folderOpen = false;
    m_nextFolder = 0;
    m_nextFile = 0;
    m_foldersSubmitted = 0;
    m_stopping = false;
    m_busy = true;
    // Reports come from the event loop, never from inside start(): work that
    // is done before this returns would otherwise end the run, `finished` and
    // all, before the caller has shown it started or begun to wait for it.
    QMetaObject::invokeMethod(this, &RunController::advance, Qt::QueuedConnection);
}

void RunController::requestStop()
{
    if (!m_busy || m_stopping)
        return;
    m_stopping = true;
    m_pool.clear();
    // Images waiting for memory give up at once instead of decoding.
    m_budget->stop();
    // Waiting is work too: a worker does it, and `stopped` comes back here.
    m_stopWatcher.setFuture(QtConcurrent::run(&m_work->m_stopPool, [work = m_work.get()] {
        work->m_pool.waitForDone();
        work->m_folderPool.waitForDone();
    }));
}

void RunController::advance()
{
    if (m_busy && !m_startTold) {
        m_startTold = true;
        emit progressed(m_meter.progress());
    }
    while (m_busy && !m_stopping) {
        if (m_folder >= m_plan.sourceFolders.size()) {
            finish();
            return;
        }
        if (!m_folderOpen) {
            if (!openFolder())
                return;
            continue;
        }
        if (m_file < m_plan.files[m_folder].size()) {
            if (!handleEntry())
                return;
            continue;
        }
        const std::size_t done = m_folder;
        ++m_folder;
        m_file = 0;
        m_folderOpen = false;
        m_folders.pop_front();
        // Every copy of the folder is in place: no later one can be named
        // like them, unless a later folder is named like this one.
        if (m_lastOfItsName[done])
            m_claimed->release(m_plan.mirrored(done));
        emit progressed(m_meter.folderDone(m_ledger.counts(), m_clock->now()));
        emit folderDone(done);
    }
}

bool RunController::openFolder()
{
    while (m_foldersSubmitted <= m_folder)
        submitFolder();
    const QFuture<FolderReady>& ready = m_folders.front().ready;
    if (!ready.isFinished()) {
        m_folderWatcher.setFuture(ready);
        return false;
    }
    const FolderReady folder = ready.result();
    m_ledger.folderReady(m_folder, folder);
    m_folderOpen = true;
    submitAhead();
    emit folderStarted(m_folder, folder);
    return true;
}

bool RunController::handleEntry()
{
    EntryReport report;
    report.folder = m_folder;
    report.file = static_cast<std::size_t>(m_file);
    report.name = m_plan.files[m_folder][m_file];
    report.result.outcome.path = m_plan.sourceFolders[m_folder] + report.name;
    if (!isJpegName(report.name)) {
        report.result.outcome.kind = Outcome::NotAnImage;
    } else {
        submitAhead();
        if (m_pending.empty() || m_pending.front().folder != m_folder || m_pending.front().file != m_file) {
            report.result.outcome.kind = Outcome::NotHandled;
        } else {
            const QFuture<ImageResult>& future = m_pending.front().result;
            if (!future.isFinished()) {
                m_imageWatcher.setFuture(future);
                return false;
            }
            report.result = future.result();
            m_pending.pop_front();
        }
    }
    ++m_file;
    submitAhead();
    m_ledger.entryHandled(report);
    // Nothing moves before the first image: leading entries that are not
    // images leave the numbers as they were.
    if (m_ledger.counts().handled != 0)
        emit progressed(m_meter.entry(m_ledger.counts(), m_plan.sourceFolders[report.folder] + report.name, m_clock->now()));
    emit entryHandled(report);
    return true;
}

void RunController::finish()
{
    m_busy = false;
    m_ledger.finish();
    emit progressed(m_meter.end(m_ledger.counts(), m_clock->now()));
    emit finished(m_ledger);
}

void RunController::reportFinishedAfterStop()
{
    // The images being written when the stop came were finished: their
    // copies are on disk and are told like any other. Those dropped before
    // they started never finish.
    for (const Pending& pending : m_pending) {
        const QFuture<ImageResult>& future = pending.result;
        if (!future.isValid() || !future.isFinished() || future.resultCount() == 0)
            continue;
        EntryReport report;
        report.folder = pending.folder;
        report.file = static_cast<std::size_t>(pending.file);
        report.name = m_plan.files[pending.folder][pending.file];
        report.result = future.result();
        // One still waiting for memory gave up undecoded: stopped like
        // those never started, neither written nor failed.
        if (report.result.outcome.kind == Outcome::NotHandled)
            continue;
        m_ledger.entryHandled(report);
        emit entryHandled(report);
    }
    m_pending.clear();
}

void RunController::submitFolder()
{
    const std::size_t index = m_foldersSubmitted++;
    auto promise = std::make_shared<std::promise<FolderReady>>();
    FolderSlot& slot = m_folders.emplace_back();
    slot.shared = promise->get_future().share();
    slot.ready = QtConcurrent::run(&m_folderPool, [work = m_work.get(), index, promise] {
        FolderReady ready = work->prepare(index);
        promise->set_value(ready);
        return ready;
    });
}

void RunController::submitAhead()
{
    while (std::ssize(m_pending) < m_maxInFlight && m_nextFolder < m_plan.sourceFolders.size()) {
        if (m_nextFolder >= m_foldersSubmitted) {
            if (m_foldersSubmitted > m_folder + kFoldersAhead)
                break;
            submitFolder();
        }
        const NameList& files = m_plan.files[m_nextFolder];
        if (m_nextFile >= files.size()) {
            ++m_nextFolder;
            m_nextFile = 0;
            continue;
        }
        const QString name = files[m_nextFile];
        if (isJpegName(name)) {
            ImageJob job;
            job.fit.source = m_plan.sourceFolders[m_nextFolder] + name;
            job.fit.copy = m_plan.copy;
            job.fit.budget = m_budget.get();
            job.folder = m_plan.mirrored(m_nextFolder);
            job.name = name;
            // The image waits for its folder to be made, without taking the
            // folder's work onto its own thread.
            Q_ASSERT(m_nextFolder >= m_folder);
            const std::shared_future<FolderReady>& ready = m_folders[m_nextFolder - m_folder].shared;
            QFuture<ImageResult> result = QtConcurrent::run(&m_pool, [work = m_work.get(), job, ready] {
                const FolderReady& folder = ready.get();
                if (!folder.problem.ok()) {
                    ImageResult refused;
                    refused.outcome = folder.problem;
                    refused.outcome.path = job.fit.source;
                    return refused;
                }
                ImageJob inFolder = job;
                inFolder.folderId = folder.id;
                inFolder.levels = folder.levels;
                inFolder.sourceAccess = folder.sourceAccess;
                return Load_Resize_and_Save_Image(inFolder, work->m_plan.guard, work->m_writer, work->m_claimed.get());
            });
            m_pending.push_back({m_nextFolder, m_nextFile, std::move(result)});
        }
        ++m_nextFile;
    }
}

FolderReady RunController::Work::prepare(std::size_t index)
{
    FolderReady ready;
    ready.source = m_plan.sourceFolders[index];
    ready.mirrored = m_plan.mirrored(index);
    const FsResult<QStringList> now = fs::list(ready.source, fs::Listing::FilesOnly);
    // Gone or locked since the scan: named once, its images not tried one by
    // one. A folder the scan could not list either was named then.
    if (!now.ok() && !m_plan.files[index].isEmpty()) {
        ready.problem = {Outcome::SourceFolderUnreadable, ready.source, ready.source, now.error.reason(), {}};
        return ready;
    }
    ready.problem = checkMirroredFolder(index, ready.mirrored, ready.levels);
    if (ready.problem.folder.isEmpty())
        ready.problem.folder = ready.mirrored;
    if (!ready.problem.ok()) {
        ready.levels.clear();
        m_folderProblems.insert(ready.mirrored, ready.problem);
    } else {
        ready.id = ready.levels.back();
        m_folderLevels.insert(ready.mirrored, ready.levels);
        platform::removeLeftTemporaries(ready.mirrored, ready.levels);  // a killed run's, never a live one's
    }
    ready.appeared = now.ok() ? appearedSinceScan(index, now.value) : 0;
    ready.sourceAccess = fs::folderAccess(ready.source);
    if (index == 0 && ready.problem.ok())
        ready.widerThanSource = fs::widerThan(fs::folderAccess(ready.mirrored), ready.sourceAccess);
    return ready;
}

EntryOutcome RunController::Work::checkMirroredFolder(std::size_t index, const QString& mirrored,
                                                      std::vector<platform::FileId>& levels)
{
    const QString parent = parentFolder(mirrored);
    const EntryOutcome parentProblem = m_folderProblems.value(parent);
    if (!parentProblem.ok()) {
        // Named as its own, unless the parent named a folder swapped above.
        EntryOutcome own = parentProblem;
        if (own.folder == parent)
            own.folder = mirrored;
        return own;
    }
    // As private as the folder it mirrors; one that cannot be looked at any
    // more gives the default, and its images are named when they are read.
    const platform::Attributes source = platform::attributes(m_plan.sourceFolders[index], true).value;
    const int mode = mirroredFolderMode(source.permissions);
    platform::Attributes folder;
    FsError error;
    const auto above = m_folderLevels.constFind(parent);
    if (index > 0 && above != m_folderLevels.constEnd()) {
        // Reached from the target level by level: a folder above swapped for
        // a link since it was checked leads nothing out of the target.
        levels = *above;
        const QChar sep = platform::separator();
        const QString name = mirrored.mid(parent.size()).chopped(mirrored.endsWith(sep) ? 1 : 0);
        const FsResult<platform::FolderAt> found = platform::folderIn(parent, levels, name, true, mode);
        if (!found.value.swapped.isEmpty())
            return {Outcome::RefusedLinkedFolder, {}, found.value.swapped, {}, {}};
        folder = found.value.entry;
        error = found.error;
    } else {
        // The target itself may be reached through a link the user picked.
        const bool followLinks = index == 0;
        const FsResult<platform::Attributes> looked = platform::attributes(mirrored, followLinks);
        folder = looked.value;
        if (looked.error && looked.error.kind() != FsError::Kind::NotFound)
            error = looked.error;  // not shown to be missing: nothing is made
        else if (folder.kind == platform::Kind::Missing) {
            error = platform::makeFolder(mirrored, mode);
            folder = platform::attributes(mirrored, followLinks).value;
        }
    }
    // Another run into the same target may have made it first: a real folder
    // at the name is as good.
    if (error && !(error.kind() == FsError::Kind::Exists && folder.kind == platform::Kind::Folder && !folder.link))
        return {Outcome::FolderNotMade, {}, mirrored, error.reason(), {}};
    if (folder.link)
        return {Outcome::RefusedLinkedFolder, {}, mirrored, {}, {}};
    if (m_plan.guard.isSourceFolder(folder.id))
        return {Outcome::RefusedFolderOfSource, {}, mirrored, {}, {}};
    if (folder.kind != platform::Kind::Folder) {
        const FsError notFolder = platform::makeFolder(mirrored);
        return {Outcome::FolderNotMade, {}, mirrored, notFolder ? notFolder.reason() : QString(), {}};
    }
    if (index == 0)
        levels.clear();
    levels.push_back(folder.id);
    return {};
}

int RunController::Work::appearedSinceScan(std::size_t index, const QStringList& now) const
{
    const NameList& scanned = m_plan.files[index];
    QSet<QString> known;
    known.reserve(scanned.size());
    for (qsizetype file = 0; file < scanned.size(); ++file)
        known.insert(scanned[file]);
    int appeared = 0;
    for (const QString& name : now) {
        if (!isJpegName(name) || known.contains(name))
            continue;
        // In a folder that lists but cannot be searched the scan saw the
        // same names and could not count them: they did not appear since.
        appeared += platform::attributes(m_plan.sourceFolders[index] + name, true).ok() ? 1 : 0;
    }
    return appeared;
}

}  // namespace brevora
