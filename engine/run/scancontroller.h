#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "image/copyspec.h"
#include "platform/fserror.h"
#include "copies/originals.h"
#include "run/namelist.h"

namespace brevora {

/// A folder the scan could not read, or that went away during the walk.
struct FolderProblem {
    QString path;
    FsError error;
};

/// How the copies of a number of images stand: counted alike by the scan
/// and by the run, with one notion of a kept file.
struct CopyCounts {
    int images = 0;
    /// Images whose copy in the target is already the one a run would
    /// write: no work for the run.
    int upToDate = 0;
    /// Images whose copy's name holds a file that will be kept: one
    /// Brevora did not make (or a link), a copy changed after it was made,
    /// a copy of another photograph. No work for the run either.
    int keptNotOurs = 0;
    int keptChanged = 0;
    int keptOtherPhotograph = 0;

    int kept() const { return keptNotOurs + keptChanged + keptOtherPhotograph; }
};

/// What the scan found as far as a run's counts go: the images it counted,
/// how their copies in the target stand, and the folders it could not read.
struct ScanTotals : CopyCounts {
    /// Copies damaged (or empty, or a header alone): made again.
    int damaged = 0;
    std::vector<FolderProblem> unreadable;

    /// The images a run will fit: neither up to date nor kept. The estimate
    /// and the run's clocks count these only.
    int toFit() const { return std::max(0, images - upToDate - kept()); }
};

/// A folder the scan found: its path, ending with the separator, the images
/// counted in it and its plain files as listed (the run works from these).
struct ScannedFolder {
    QString path;
    int images = 0;
    NameList files;
};

/// An image of a scan by its place: its folder in the scan's list and its
/// position among that folder's files.
struct ScannedImage {
    std::size_t folder = 0;
    int file = 0;
};

/// What a walk of the source tree found: the folders as far as it got, with
/// their files and what they add up to, and the failure that ended the walk,
/// if one did.
struct ScanReport {
    enum class End {
        Complete,
        SourceMissing,  ///< the source folder itself is not there
        Failed,         ///< another failure ended the walk early
        Stopped,        ///< asked to stop
    };
    End end = End::Complete;
    /// The folders found, breadth first from the source folder, so every
    /// parent stands before its children.
    std::vector<ScannedFolder> folders;
    /// How many of them, from the first, were listed completely: the ones a
    /// run covers and both front ends show.
    std::size_t listed = 0;
    /// The images counted in those, how their copies stand, and the folders
    /// that could not be read.
    ScanTotals totals;
    /// The source folder walked, by identity; none when it could not be
    /// looked at.
    platform::FileId rootId;
    OriginalsGuard originals;
    /// The images a run will fit (neither up to date nor kept), in the run's
    /// order.
    std::vector<ScannedImage> toFit;

    /// The source folder as walked, ending with the separator; empty before
    /// a walk.
    QString root() const { return folders.empty() ? QString() : folders.front().path; }
    /// The folders listed completely, in order.
    std::span<const ScannedFolder> listedFolders() const { return {folders.data(), std::min(listed, folders.size())}; }
};

/// The copies a run would make, so the scan can tell which are up to date;
/// a box of 0 looks at no copy.
struct CopyPlan {
    QString target;
    CopySpec copy;
};

/// Told each folder as soon as the walk has listed it, before any of its
/// entries is looked at: the moment a tree changing beside the walk (a
/// download removing its part file) meets it. For tests; the program passes
/// none.
using AfterListing = std::function<void(const QString& folder)>;

/// Walks a tree breadth first from `root` (ending with the separator),
/// skipping the target, and judges the copies there the way the run will.
/// Touches nothing of the window, so it runs on a worker.
ScanReport walkTree(const QString& root, const CopyPlan& copies, const std::atomic<bool>& stop,
                    const AfterListing& afterListing = {});

/// Runs the walk of a source tree on a worker and reports it when done.
/// Usable without any widget.
class ScanController : public QObject {
    Q_OBJECT
public:
    explicit ScanController(QObject* parent = nullptr);
    ~ScanController() override;

    /// Starts a walk; `finished` follows on this object's thread.
    void start(const QString& root, const CopyPlan& copies);
    /// Ends the walk early; `finished` follows with End::Stopped.
    void requestStop();
    bool busy() const { return m_busy; }

signals:
    void finished(const brevora::ScanReport& report);

private:
    void walkDone();

    QFutureWatcher<ScanReport> m_watcher;
    std::shared_ptr<std::atomic<bool>> m_stop;
    bool m_busy = false;
};

}  // namespace brevora
