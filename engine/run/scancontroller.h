#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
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

/// What the scan found as far as a run's counts go: the images it counted,
/// how their copies in the target stand, and the folders it could not read.
struct ScanTotals {
    int images = 0;
    int upToDate = 0;
    /// Copies damaged (or empty, or a header alone): made again.
    int damaged = 0;
    int keptNotOurs = 0;
    int keptChanged = 0;
    int keptOtherPhotograph = 0;
    std::vector<FolderProblem> unreadable;

    int kept() const { return keptNotOurs + keptChanged + keptOtherPhotograph; }
    /// The images a run will fit: neither up to date nor kept. The estimate
    /// and the run's clocks count these only.
    int toFit() const { return std::max(0, images - upToDate - kept()); }
};

/// One line of the scan's listing: a folder and the images counted in it.
struct ScanListingLine {
    QString folder;
    int images = 0;
};

/// An image of a scan by its place: its folder in the folder table and its
/// position among that folder's files.
struct ScannedImage {
    std::size_t folder = 0;
    int file = 0;
};

/// What a walk of the source tree found: the folder table as far as it got,
/// each folder's plain files as listed (the run works from these), and the
/// failure that ended the walk, if one did.
struct ScanReport {
    enum class End {
        Complete,
        SourceMissing,  ///< the source folder itself is not there
        Failed,         ///< another failure ended the walk early
        Stopped,        ///< asked to stop
    };
    End end = End::Complete;
    /// Entries 1..DirCount, breadth first, each ending with the separator;
    /// entry 0 stays empty.
    std::vector<QString> DirPath;
    std::vector<int> DirImageCount;
    /// The plain files of each folder of DirPath, in the order listed.
    std::vector<NameList> Files;
    int DirCount = 1;
    int ListCursor = 1;
    int TotalFileCount = 0;
    OriginalsGuard Originals;
    std::vector<FolderProblem> UnreadableFolders;
    /// Images whose copy in the target is already the one a run would
    /// write: no work for the run.
    int UpToDate = 0;
    /// Images whose copy is damaged (or an empty file, or a header alone):
    /// made again.
    int Damaged = 0;
    /// Images whose copy's name holds a file that will be kept: one
    /// Brevora did not make (or a link), a copy changed after it was made,
    /// a copy of another photograph. No work for the run either.
    int KeptNotOurs = 0;
    int KeptChanged = 0;
    int KeptOtherPhotograph = 0;
    /// The images a run will fit (neither up to date nor kept), in the run's
    /// order.
    std::vector<ScannedImage> ToFit;

    int kept() const { return KeptNotOurs + KeptChanged + KeptOtherPhotograph; }
    /// The counts a run starts from.
    ScanTotals totals() const;
    /// The folders listed completely, in table order, with their image
    /// counts: what both front ends show, each in its own words.
    std::vector<ScanListingLine> listing() const;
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
