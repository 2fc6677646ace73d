#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <optional>

#include "engine.h"
#include "filesystem.h"
#include "platform.h"

namespace brevora {

namespace {

const QString kFoldersNotSelected = QStringLiteral("Folders not selected. Select them and Scan again");
constexpr std::size_t kUnreadableNamed = 5;

/// What a walk of the source tree found: the folder table as far as it got,
/// and the failure that ended it, if one did.
struct ScanWalk {
    std::vector<QString> DirPath;
    std::vector<int> DirImageCount;
    int DirCount = 1;
    int ListCursor = 1;
    int TotalFileCount = 0;
    OriginalsGuard Originals;
    std::vector<ImageProblem> UnreadableFolders;
    std::optional<int> failure;  ///< the numbered failure that ended the walk
    bool stopped = false;
};

/// Walks a tree breadth first from `root` (ending with the separator),
/// skipping `target`. Touches no window, so it runs off the window's thread.
ScanWalk walkTree(const QString& root, const QString& target, const std::atomic<bool>& stop)
{
    ScanWalk w;
    w.DirPath = {QString(), root};
    w.DirImageCount = {0, 0};
    try {
        // The target is never walked: copies must not become originals, and
        // a second run must not nest target/target.
        platform::Attributes targetFolder;
        platform::attributes(target, true, targetFolder);
        platform::Attributes rootFolder;
        platform::attributes(root, true, rootFolder);
        w.Originals.addFolder(rootFolder.id);

        while (w.ListCursor <= w.DirCount) {
            if (stop) {
                w.stopped = true;
                return w;
            }
            const QString folder = w.DirPath[static_cast<std::size_t>(w.ListCursor)];
            QStringList names;
            try {
                names = fs::list(folder, fs::Listing::FilesAndFolders);
            } catch (const FsError& e) {
                // A missing source is the user's to fix; any other folder that
                // cannot be read is named after the scan and the walk goes on.
                if (w.ListCursor == 1 && e.code() == FsError::FileNotFound)
                    throw;
                w.UnreadableFolders.push_back({folder, e.reason()});
            }
            for (const QString& name : names) {
                const QString path = folder + name;
                platform::Attributes entry;
                try {
                    entry = fs::attributes(path);
                } catch (const FsError& e) {
                    // A vanished entry ends the scan; one that cannot be read
                    // (a folder without search permission) is named instead.
                    if (e.code() == FsError::FileNotFound)
                        throw;
                    if (w.UnreadableFolders.empty() || w.UnreadableFolders.back().path != folder)
                        w.UnreadableFolders.push_back({folder, e.reason()});
                    continue;
                }
                if (entry.kind != platform::Kind::Folder) {
                    if (entry.kind == platform::Kind::File)
                        w.Originals.addFile(entry.id);
                    if (isJpegName(name)) {
                        ++w.TotalFileCount;
                        ++w.DirImageCount[static_cast<std::size_t>(w.ListCursor)];
                    }
                    continue;
                }
                // A folder reached twice through links is entered once, so a
                // link back up the tree cannot make the walk endless.
                if ((targetFolder.kind == platform::Kind::Folder && entry.id == targetFolder.id)
                    || w.Originals.isSourceFolder(entry.id))
                    continue;
                w.Originals.addFolder(entry.id);
                ++w.DirCount;
                w.DirPath.push_back(path + platform::separator());
                w.DirImageCount.push_back(0);
            }
            ++w.ListCursor;
        }
    } catch (const FsError& e) {
        w.failure = e.code();
    } catch (const std::exception&) {
        w.failure = 0;
    }
    return w;
}

}  // namespace

void Engine::ScanTree()
{
    State& s = m_state;
    s.TotalFileCount = 0;
    s.DirPath.assign(2, QString());
    s.DirImageCount.assign(2, 0);
    s.DirPath[1] = m_window.path(Control::SourceDirectory) + platform::separator();
    s.DirCount = 1;
    s.ListCursor = 1;
    m_window.clearItems(Control::ListAtoB);

    // The walk runs on a worker while the window keeps answering; what it
    // found is shown here, on the window's thread, in the usual order.
    m_busy = true;
    const QFuture<ScanWalk> walking = QtConcurrent::run(walkTree, s.DirPath[1], m_window.path(Control::TargetDirectory),
                                                        std::cref(m_stopRequested));
    EventPump().until(walking);
    ScanWalk w = walking.result();
    m_busy = false;
    if (w.stopped)
        return;

    s.DirPath = std::move(w.DirPath);
    s.DirImageCount = std::move(w.DirImageCount);
    s.DirCount = w.DirCount;
    s.ListCursor = w.ListCursor;
    s.TotalFileCount = w.TotalFileCount;
    s.Originals = std::move(w.Originals);
    s.UnreadableFolders = std::move(w.UnreadableFolders);
    if (w.failure) {
        // The scan ends where the failure stood; only a missing entry is told.
        if (*w.failure == FsError::FileNotFound)
            m_dialogs.message(kFoldersNotSelected);
        return;
    }

    QStringList lines{QString::number(s.DirCount) + QStringLiteral(" Directories Found")};
    for (int i = 1; i < s.ListCursor; ++i) {
        const auto at = static_cast<std::size_t>(i);
        lines << QString::number(s.DirImageCount[at]) + QStringLiteral(" Files  -   ") + platform::displayPath(s.DirPath[at]);
    }
    m_window.addItems(Control::ListAtoB, lines);
    m_window.setShown(Control::Label10, true);

    s.TimePerImage = storedPerImageSeconds(m_settings.storedTimePerImage());

    m_window.setText(Control::DispFCTot, signedText(s.TotalFileCount));
    m_window.setShown(Control::DispFCTot, true);
    s.TimeTot = estimateFromCount(s.TotalFileCount, s.TimePerImage);
    DispTimeTotBuild();
    m_window.setShown(Control::DispTimeTot, true);
    m_window.setShown(Control::Label9, true);
    m_window.setShown(Control::Label14, true);
    m_window.setShown(Control::Label15, true);
    reportUnreadableFolders();
}

void Engine::reportUnreadableFolders()
{
    const std::vector<ImageProblem>& folders = m_state.UnreadableFolders;
    if (folders.empty())
        return;
    QString text = folders.size() == 1 ? QStringLiteral("1 folder could not be read:")
                                       : QStringLiteral("%1 folders could not be read:").arg(folders.size());
    text += problemLines(folders, kUnreadableNamed);
    text += QStringLiteral("\n\nTheir photographs are not counted and will not be resized.");
    m_dialogs.message(text);
}

void Engine::ScanAndStore()
{
    ScanTree();
    // Closing the window during the scan ends the program as EXIT does:
    // nothing is stored.
    if (!m_stopRequested)
        m_settings.StoreSettings();
}

}  // namespace brevora
