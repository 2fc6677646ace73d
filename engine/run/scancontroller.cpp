#include "run/scancontroller.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/filesystem.h"
#include "platform/platform.h"
#include "copies/provenance.h"
#include "image/rules.h"

namespace brevora {

namespace {

/// The walk's place in the tree and what it has found so far.
class Walk {
public:
    Walk(const QString& root, const CopyPlan& copies, const std::atomic<bool>& stop, const AfterListing& afterListing)
        : m_copies(copies)
        , m_target(copies.target)
        , m_stop(stop)
        , m_afterListing(afterListing)
    {
        r.DirPath = {QString(), root};
        r.DirImageCount = {0, 0};
        r.Files = {NameList(), NameList()};
    }

    ScanReport run()
    {
        // The target is never walked: copies must not become originals, and
        // a second run must not nest target/target. One that cannot be looked
        // at is not known here; the run refuses a source folder by identity.
        m_targetFolder = platform::attributes(m_target, true).value;
        // A root that cannot be looked at is named when it is listed.
        const platform::Attributes rootFolder = platform::attributes(r.DirPath[1], true).value;
        r.Originals.addFolder(rootFolder.id);
        m_devices = {0, rootFolder.id.volume};
        noteFoldersHoldingTheRoot();

        while (r.ListCursor <= r.DirCount) {
            if (m_stop) {
                r.end = ScanReport::End::Stopped;
                return std::move(r);
            }
            if (!listFolder())
                return std::move(r);
            ++r.ListCursor;
        }
        judgeCopies();
        return std::move(r);
    }

private:
    /// A link to a folder holding the source leads round the source and out
    /// over the rest of the disk (all of it, for a link to the root), which
    /// nobody chose: such folders are never entered.
    void noteFoldersHoldingTheRoot()
    {
        const QString root = QFileInfo(r.DirPath[1]).canonicalFilePath();
        if (root.isEmpty())
            return;  // a source that is not there is told when it is listed
        QDir folder(root);
        while (folder.cdUp()) {
            if (const FsResult<platform::Attributes> holder = platform::attributes(folder.path(), true); holder.ok())
                m_holdingRoot.insert(holder.value.id);
        }
    }

    /// Lists the folder at the cursor; false when that ends the walk.
    bool listFolder()
    {
        const auto at = static_cast<std::size_t>(r.ListCursor);
        const QString folder = r.DirPath[at];
        const FsResult<QStringList> listed = fs::list(folder, fs::Listing::FilesAndFolders);
        if (!listed.ok()) {
            // A missing source is the user's to fix; any other folder that
            // cannot be read, or went away, is named after the scan.
            if (r.ListCursor == 1 && listed.error.kind() == FsError::Kind::NotFound) {
                r.end = ScanReport::End::SourceMissing;
                return false;
            }
            r.UnreadableFolders.push_back({folder, listed.error});
            return true;
        }
        if (m_afterListing)
            m_afterListing(folder);
        NameList files;
        QStringList unreachable;
        bool unreadable = false;
        for (const QString& name : listed.value) {
            const QString path = folder + name;
            if (!platform::reachableName(name)) {
                // Listed, but no call reaches it by its name: a photograph is
                // counted and the run names it alone; a folder is named below.
                if (isJpegName(name))
                    addFile(name, {}, files);
                else
                    unreachable << name;
                continue;
            }
            FsResult<platform::Attributes> looked = platform::attributes(path, true);
            platform::Attributes& entry = looked.value;
            if (const FsError error = looked.error) {
                const FsResult<platform::Attributes> itself = platform::attributes(path, false);
                if (itself.ok() && itself.value.link) {
                    // A link whose file cannot be reached is an entry of its
                    // own: the run names it, the folder stays readable.
                    entry = itself.value;
                    entry.kind = platform::Kind::Other;
                } else if (error.kind() == FsError::Kind::NotFound) {
                    // Gone since the listing (a download's part file, an
                    // editor's temporary): nothing to copy, and no reason to
                    // refuse the rest of the tree.
                    continue;
                } else {
                    // Names that list but cannot be looked at: the folder
                    // cannot be searched, so none of its entries is known.
                    if (!unreadable)
                        r.UnreadableFolders.push_back({folder, error});
                    unreadable = true;
                    continue;
                }
            }
            if (entry.kind != platform::Kind::Folder)
                addFile(name, entry, files);
            else
                addFolder(path, entry);
        }
        nameUnreachableFolders(folder, unreachable);
        if (unreadable) {
            // Counted and listed alike, or not at all.
            r.TotalFileCount -= r.DirImageCount[at];
            r.DirImageCount[at] = 0;
            files.clear();
        }
        files.squeeze();
        r.Files[at] = files;
        return true;
    }

    /// The folders among names no call reaches: each is named, since the
    /// photographs in it cannot be copied. The other such entries are not
    /// images, which no run copies.
    void nameUnreachableFolders(const QString& folder, const QStringList& names)
    {
        if (names.isEmpty())
            return;
        const FsResult<QStringList> files = fs::list(folder, fs::Listing::FilesOnly);
        for (const QString& name : names) {
            if (files.ok() && files.value.contains(name))
                continue;
            const QString path = folder + name + platform::separator();
            r.UnreadableFolders.push_back({path, FsError(FsError::Kind::Unholdable, path)});
        }
    }

    void addFile(const QString& name, const platform::Attributes& entry, NameList& files)
    {
        if (entry.kind == platform::Kind::File)
            r.Originals.addFile(entry.id);
        files << name;
        if (isJpegName(name)) {
            ++r.TotalFileCount;
            ++r.DirImageCount[static_cast<std::size_t>(r.ListCursor)];
        }
    }

    void addFolder(const QString& path, const platform::Attributes& entry)
    {
        // A folder reached twice through links is entered once, so a link
        // back up the tree cannot make the walk endless.
        if ((m_targetFolder.kind == platform::Kind::Folder && entry.id == m_targetFolder.id)
            || r.Originals.isSourceFolder(entry.id) || m_holdingRoot.contains(entry.id))
            return;
        // Another device below a folder is a mount; the kernel's own file
        // systems hold no photographs and their entries come and go.
        if (!m_devices.contains(entry.id.volume)) {
            if (platform::isPseudoFileSystem(platform::fileSystemType(path)))
                return;
            m_devices.insert(entry.id.volume);
        }
        r.Originals.addFolder(entry.id);
        ++r.DirCount;
        r.DirPath.push_back(path + platform::separator());
        r.DirImageCount.push_back(0);
        r.Files.emplace_back();
    }

    /// Judges the copy each image would have in the target, the way the run
    /// will, so the estimate covers only the images that will be fitted.
    void judgeCopies()
    {
        if (m_copies.copy.boxWidth <= 0 || m_copies.copy.boxHeight <= 0 || m_target.isEmpty()) {
            // No copies to look at: every image is one to fit.
            for (std::size_t at = 1; at < r.Files.size(); ++at)
                for (int file = 0; file < r.Files[at].size(); ++file)
                    if (isJpegName(r.Files[at][file]))
                        r.ToFit.push_back({at, file});
            return;
        }
        FitRequest request;
        request.copy = m_copies.copy;
        const QString root = r.DirPath[1];
        for (std::size_t at = 1; at < r.Files.size() && at < r.DirPath.size(); ++at) {
            const QString mirrored = m_target + platform::separator() + r.DirPath[at].mid(root.size());
            for (int file = 0; file < r.Files[at].size(); ++file) {
                const QString name = r.Files[at][file];
                if (m_stop)
                    return;
                if (!isJpegName(name))
                    continue;
                // Most often nothing stands there yet: one look, no more. A
                // name that cannot be looked at is left to the run, which
                // names why; it is counted as an image to fit.
                const platform::Attributes copy = platform::attributes(mirrored + name, false).value;
                // An original at the name is refused by the run, not kept.
                if (copy.kind == platform::Kind::Missing || r.Originals.isOriginal(copy.id)) {
                    r.ToFit.push_back({at, file});
                    continue;
                }
                // A source that cannot be looked at matches no record: to fit.
                const platform::Attributes source = platform::attributes(r.DirPath[at] + name, true).value;
                switch (checkCopy(r.DirPath[at] + name, name, source, mirrored + name, request).state) {
                case CopyState::UpToDate: ++r.UpToDate; break;
                case CopyState::Damaged:
                    ++r.Damaged;
                    r.ToFit.push_back({at, file});
                    break;
                case CopyState::NotOurs: ++r.KeptNotOurs; break;
                case CopyState::Changed: ++r.KeptChanged; break;
                case CopyState::OtherPhotograph: ++r.KeptOtherPhotograph; break;
                case CopyState::Missing:
                case CopyState::Stale: r.ToFit.push_back({at, file}); break;
                }
            }
        }
    }

    ScanReport r;
    CopyPlan m_copies;
    QString m_target;
    const std::atomic<bool>& m_stop;
    const AfterListing& m_afterListing;
    platform::Attributes m_targetFolder;
    /// Devices known to hold ordinary files.
    QSet<quint64> m_devices;
    QSet<platform::FileId> m_holdingRoot;
};

}  // namespace

ScanTotals ScanReport::totals() const
{
    ScanTotals totals;
    totals.images = TotalFileCount;
    totals.upToDate = UpToDate;
    totals.damaged = Damaged;
    totals.keptNotOurs = KeptNotOurs;
    totals.keptChanged = KeptChanged;
    totals.keptOtherPhotograph = KeptOtherPhotograph;
    totals.unreadable = UnreadableFolders;
    return totals;
}

std::vector<ScanListingLine> ScanReport::listing() const
{
    std::vector<ScanListingLine> lines;
    for (int i = 1; i < ListCursor; ++i) {
        const auto at = static_cast<std::size_t>(i);
        lines.push_back({DirPath[at], at < DirImageCount.size() ? DirImageCount[at] : 0});
    }
    return lines;
}

ScanReport walkTree(const QString& root, const CopyPlan& copies, const std::atomic<bool>& stop,
                    const AfterListing& afterListing)
{
    return Walk(root, copies, stop, afterListing).run();
}

ScanController::ScanController(QObject* parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &ScanController::walkDone);
}

ScanController::~ScanController()
{
    requestStop();
    m_watcher.waitForFinished();
}

void ScanController::start(const QString& root, const CopyPlan& copies)
{
    m_busy = true;
    m_stop = std::make_shared<std::atomic<bool>>(false);
    // The flag lives as long as the walk, whatever becomes of this object.
    m_watcher.setFuture(QtConcurrent::run([root, copies, stop = m_stop] { return walkTree(root, copies, *stop); }));
}

void ScanController::requestStop()
{
    if (m_stop)
        *m_stop = true;
}

void ScanController::walkDone()
{
    m_busy = false;
    emit finished(m_watcher.result());
}

}  // namespace brevora
