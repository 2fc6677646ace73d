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
        r.folders.push_back({root, 0, {}});
    }

    ScanReport run()
    {
        // The target is never walked: copies must not become originals, and
        // a second run must not nest target/target. One that cannot be looked
        // at is not known here; the run refuses a source folder by identity.
        m_targetFolder = platform::attributes(m_target, true).value;
        // A root that cannot be looked at is named when it is listed.
        const platform::Attributes rootFolder = platform::attributes(r.root(), true).value;
        r.rootId = rootFolder.kind == platform::Kind::Folder ? rootFolder.id : platform::FileId();
        r.originals.addFolder(rootFolder.id);
        m_devices = {0, rootFolder.id.volume};
        noteFoldersHoldingTheRoot();

        while (r.listed < r.folders.size()) {
            if (m_stop) {
                r.end = ScanReport::End::Stopped;
                return std::move(r);
            }
            if (!listFolder())
                return std::move(r);
            ++r.listed;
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
        const QString root = QFileInfo(r.root()).canonicalFilePath();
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
        const std::size_t at = r.listed;
        // A copy: the list grows as subfolders are found.
        const QString folder = r.folders[at].path;
        const FsResult<QStringList> listed = fs::list(folder, fs::Listing::FilesAndFolders);
        if (!listed.ok()) {
            // A missing source is the user's to fix; any other folder that
            // cannot be read, or went away, is named after the scan.
            if (at == 0 && listed.error.kind() == FsError::Kind::NotFound) {
                r.end = ScanReport::End::SourceMissing;
                return false;
            }
            r.totals.unreadable.push_back({folder, listed.error});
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
                        r.totals.unreadable.push_back({folder, error});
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
            r.totals.images -= r.folders[at].images;
            r.folders[at].images = 0;
            files.clear();
        }
        files.squeeze();
        r.folders[at].files = files;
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
            r.totals.unreadable.push_back({path, FsError(FsError::Kind::Unholdable, path)});
        }
    }

    void addFile(const QString& name, const platform::Attributes& entry, NameList& files)
    {
        if (entry.kind == platform::Kind::File)
            r.originals.addFile(entry.id);
        files << name;
        if (isJpegName(name)) {
            ++r.totals.images;
            ++r.folders[r.listed].images;
        }
    }

    void addFolder(const QString& path, const platform::Attributes& entry)
    {
        // A folder reached twice through links is entered once, so a link
        // back up the tree cannot make the walk endless.
        if ((m_targetFolder.kind == platform::Kind::Folder && entry.id == m_targetFolder.id)
            || r.originals.isSourceFolder(entry.id) || m_holdingRoot.contains(entry.id))
            return;
        // Another device below a folder is a mount; the kernel's own file
        // systems hold no photographs and their entries come and go.
        if (!m_devices.contains(entry.id.volume)) {
            if (platform::isPseudoFileSystem(platform::fileSystemType(path)))
                return;
            m_devices.insert(entry.id.volume);
        }
        r.originals.addFolder(entry.id);
        r.folders.push_back({path + platform::separator(), 0, {}});
    }

    /// Judges the copy each image would have in the target, the way the run
    /// will, so the estimate covers only the images that will be fitted.
    void judgeCopies()
    {
        if (m_copies.copy.boxWidth <= 0 || m_copies.copy.boxHeight <= 0 || m_target.isEmpty()) {
            // No copies to look at: every image is one to fit.
            for (std::size_t at = 0; at < r.folders.size(); ++at)
                for (int file = 0; file < r.folders[at].files.size(); ++file)
                    if (isJpegName(r.folders[at].files[file]))
                        r.toFit.push_back({at, file});
            return;
        }
        FitRequest request;
        request.copy = m_copies.copy;
        const QString root = r.root();
        for (std::size_t at = 0; at < r.folders.size(); ++at) {
            const ScannedFolder& folder = r.folders[at];
            const QString mirrored = m_target + platform::separator() + folder.path.mid(root.size());
            for (int file = 0; file < folder.files.size(); ++file) {
                const QString name = folder.files[file];
                if (m_stop)
                    return;
                if (!isJpegName(name))
                    continue;
                // Most often nothing stands there yet: one look, no more. A
                // name that cannot be looked at is left to the run, which
                // names why; it is counted as an image to fit.
                const platform::Attributes copy = platform::attributes(mirrored + name, false).value;
                // An original at the name is refused by the run, not kept.
                if (copy.kind == platform::Kind::Missing || r.originals.isOriginal(copy.id)) {
                    r.toFit.push_back({at, file});
                    continue;
                }
                // A source that cannot be looked at matches no record: to fit.
                const platform::Attributes source = platform::attributes(folder.path + name, true).value;
                switch (copyOutcome(checkCopy(folder.path + name, name, source, mirrored + name, request).state)) {
                case Outcome::UpToDate: ++r.totals.upToDate; break;
                case Outcome::RemadeDamaged:
                    ++r.totals.damaged;
                    r.toFit.push_back({at, file});
                    break;
                case Outcome::KeptNotOurs: ++r.totals.keptNotOurs; break;
                case Outcome::KeptChanged: ++r.totals.keptChanged; break;
                case Outcome::KeptOtherPhotograph: ++r.totals.keptOtherPhotograph; break;
                default: r.toFit.push_back({at, file}); break;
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
