#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstddef>
#include <vector>

#include "imagefit.h"
#include "originals.h"

namespace brevora {

/// What a run works from, fixed when CREATE starts it: never the widgets.
struct RunPlan {
    /// The scanned folders in table order, each ending with the separator.
    std::vector<QString> sourceFolders;
    /// The target folder as picked, without a trailing separator.
    QString target;
    int boxWidth = 0;
    int boxHeight = 0;
    int flags = 0;
    /// The originals of the scan: copies never land on them.
    OriginalsGuard guard;
    /// How finished copies reach the disk; empty means the guarded atomic
    /// writer.
    ImageWriter writer;

    /// The mirrored folder of scanned folder `index`: only the leading
    /// scanned folder is replaced, so a subfolder that repeats its name is
    /// left alone.
    QString mirrored(std::size_t index) const;
};

/// One folder of the run, made ready: its mirrored folder checked or made,
/// its files listed, its images handed to the workers.
struct PreparedFolder {
    QString source;
    QString mirrored;
    /// Why the mirrored folder cannot take copies; empty when it can.
    QString problem;
    /// Why the folder could not be listed; empty when it was.
    QString listingProblem;
    QStringList files;
    /// One per file; not valid for names that are not a JPEG's.
    std::vector<QFuture<FitResult>> results;
};

/// Fits the images of a plan on worker threads, a few ahead of the run, and
/// hands the results back in the run's order. The window's events keep
/// running while the run waits for a result.
class RunPipeline {
public:
    /// `workers` 0 means one per core.
    RunPipeline(const RunPlan& plan, int workers);
    /// Waits for the images being written; never leaves half a file.
    ~RunPipeline();
    RunPipeline(const RunPipeline&) = delete;
    RunPipeline& operator=(const RunPipeline&) = delete;

    /// Folder `index` of the plan, prepared if it was not yet.
    const PreparedFolder& folder(std::size_t index);
    /// The result of file `file` of folder `index`, once it is done.
    FitResult take(std::size_t index, std::size_t file);
    /// Drops the images not yet started and waits for those being written.
    void stop();

private:
    void prepare(std::size_t index);
    QString checkMirroredFolder(std::size_t index, const QString& mirrored);
    void submitAhead();

    const RunPlan& m_plan;
    ImageWriter m_writer;
    QThreadPool m_pool;
    MemoryBudget m_budget{kImageMemoryLimit};
    std::vector<PreparedFolder> m_folders;
    std::size_t m_prepared = 0;
    std::size_t m_current = 0;
    QHash<QString, QString> m_folderProblems;
    // The next file to hand to a worker, and how many are out.
    std::size_t m_nextFolder = 0;
    qsizetype m_nextFile = 0;
    int m_inFlight = 0;
    int m_maxInFlight = 2;
};

/// Lets the window's thread handle its events (repaint, moves, the
/// accessibility bus) now and then during long work on it.
class EventPump {
public:
    /// Runs pending events when the last time is long enough ago.
    void now();
    /// Runs events until `future` is finished.
    template <class T>
    void until(const QFuture<T>& future)
    {
        if (future.isFinished())
            return;
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
        m_clock.restart();
    }

private:
    QElapsedTimer m_clock;
};

}  // namespace brevora
