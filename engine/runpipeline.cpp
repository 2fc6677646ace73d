#include "runpipeline.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "filesystem.h"
#include "platform.h"
#include "rules.h"

namespace brevora {

namespace {

// Events wait at most this long while the window's thread works, well
// inside what a desktop allows before it calls a window unresponsive.
constexpr qint64 kEventIntervalMs = 40;
// Folders are made and listed at most this far ahead of the one shown, so a
// tree of many empty folders never holds the window's thread long.
constexpr std::size_t kFoldersAhead = 16;

/// The folder holding a folder-table path (which ends with the separator).
QString parentFolder(const QString& folder)
{
    const QChar sep = platform::separator();
    const qsizetype end = folder.endsWith(sep) ? folder.size() - 2 : folder.size() - 1;
    const qsizetype cut = folder.lastIndexOf(sep, end);
    return cut < 0 ? QString() : folder.left(cut + 1);
}

}  // namespace

QString RunPlan::mirrored(std::size_t index) const
{
    return target + platform::separator() + sourceFolders[index].mid(sourceFolders.front().size());
}

RunPipeline::RunPipeline(const RunPlan& plan, int workers)
    : m_plan(plan)
    , m_writer(plan.writer ? plan.writer : plan.guard.writer())
    , m_folders(plan.sourceFolders.size())
{
    const int threads = workers > 0 ? workers : std::max(1, QThread::idealThreadCount());
    m_pool.setMaxThreadCount(threads);
    // Two images per worker keep every core busy while one result waits to
    // be shown; more would only hold memory.
    m_maxInFlight = 2 * threads;
}

RunPipeline::~RunPipeline()
{
    stop();
}

void RunPipeline::stop()
{
    m_pool.clear();
    m_pool.waitForDone();
}

const PreparedFolder& RunPipeline::folder(std::size_t index)
{
    m_current = std::max(m_current, index);
    while (m_prepared <= index)
        prepare(m_prepared++);
    submitAhead();
    return m_folders[index];
}

FitResult RunPipeline::take(std::size_t index, std::size_t file)
{
    folder(index);
    QFuture<FitResult>& future = m_folders[index].results[file];
    if (!future.isValid()) {
        // Only names of JPEGs are handed out; anything else has no result.
        FitResult none;
        none.failure = QStringLiteral("not handled");
        return none;
    }
    EventPump().until(future);
    --m_inFlight;
    FitResult result;
    try {
        result = future.result();
    } catch (const std::exception& e) {
        result.failure = QString::fromLocal8Bit(e.what());
    }
    future = {};
    submitAhead();
    return result;
}

void RunPipeline::prepare(std::size_t index)
{
    PreparedFolder& folder = m_folders[index];
    folder.source = m_plan.sourceFolders[index];
    folder.mirrored = m_plan.mirrored(index);
    folder.problem = checkMirroredFolder(index, folder.mirrored);
    if (!folder.problem.isEmpty())
        m_folderProblems.insert(folder.mirrored, folder.problem);
    try {
        folder.files = fs::list(folder.source, fs::Listing::FilesOnly);
    } catch (const FsError& e) {
        folder.listingProblem = QStringLiteral("the folder could not be listed (%1)").arg(e.reason());
    }
    folder.results.resize(static_cast<std::size_t>(folder.files.size()));
}

QString RunPipeline::checkMirroredFolder(std::size_t index, const QString& mirrored)
{
    const QString shown = platform::displayPath(mirrored);
    const QString parentProblem = m_folderProblems.value(parentFolder(mirrored));
    if (!parentProblem.isEmpty())
        return parentProblem;
    platform::Attributes folder;
    // The target itself may be reached through a link the user picked; no
    // folder below it is ever entered through one.
    platform::attributes(mirrored, index == 0, folder);
    if (folder.link)
        return QStringLiteral("refused: the folder %1 is a link, and copies are never written through links").arg(shown);
    if (m_plan.guard.isSourceFolder(folder.id))
        return QStringLiteral("refused: the folder %1 is a folder of the source").arg(shown);
    if (folder.kind == platform::Kind::Folder)
        return {};
    try {
        fs::makeFolder(mirrored);
    } catch (const FsError& e) {
        return QStringLiteral("the folder %1 could not be made (%2)").arg(shown, e.reason());
    }
    return {};
}

void RunPipeline::submitAhead()
{
    while (m_inFlight < m_maxInFlight && m_nextFolder < m_folders.size()) {
        if (m_nextFolder >= m_prepared) {
            if (m_prepared > m_current + kFoldersAhead)
                break;
            prepare(m_prepared++);
        }
        PreparedFolder& folder = m_folders[m_nextFolder];
        if (m_nextFile >= folder.files.size()) {
            ++m_nextFolder;
            m_nextFile = 0;
            continue;
        }
        const QString& name = folder.files[m_nextFile];
        if (isJpegName(name)) {
            ImageJob job;
            job.fit = {folder.source + name, m_plan.boxWidth, m_plan.boxHeight, m_plan.flags, &m_budget};
            job.folder = folder.mirrored;
            job.name = name;
            job.folderProblem = folder.problem;
            folder.results[static_cast<std::size_t>(m_nextFile)] =
                QtConcurrent::run(&m_pool, [job, this] { return runImageJob(job, m_plan.guard, m_writer); });
            ++m_inFlight;
        }
        ++m_nextFile;
    }
}

void EventPump::now()
{
    if (m_clock.isValid() && m_clock.elapsed() < kEventIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_clock.restart();
}

}  // namespace brevora
