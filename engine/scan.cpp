#include <QStringList>

#include "engine.h"
#include "filesystem.h"
#include "platform.h"

namespace brevora {

namespace {

const QString kFoldersNotSelected = QStringLiteral("Folders not selected. Select them and Scan again");
constexpr std::size_t kUnreadableNamed = 5;

}  // namespace

void Engine::ScanTree()
{
    State& s = m_state;
    try {
        s.TotalFileCount = 0;
        s.DirPath.assign(2, QString());
        s.DirImageCount.assign(2, 0);
        s.UnreadableFolders.clear();
        s.Originals.clear();
        s.DirPath[1] = m_window.path(Control::SourceDirectory) + platform::separator();
        s.DirCount = 1;
        s.ListCursor = 1;
        m_window.clearItems(Control::ListAtoB);

        // The target is never walked: copies must not become originals, and
        // a second run must not nest target/target.
        platform::Attributes target;
        platform::attributes(m_window.path(Control::TargetDirectory), true, target);
        platform::Attributes root;
        platform::attributes(s.DirPath[1], true, root);
        s.Originals.addFolder(root.id);

        while (s.ListCursor <= s.DirCount) {
            const QString folder = s.DirPath[static_cast<std::size_t>(s.ListCursor)];
            QStringList names;
            try {
                names = fs::list(folder, fs::Listing::FilesAndFolders);
            } catch (const FsError& e) {
                // A missing source is the user's to fix; any other folder that
                // cannot be read is named after the scan and the walk goes on.
                if (s.ListCursor == 1 && e.code() == FsError::FileNotFound)
                    throw;
                s.UnreadableFolders.push_back({folder, e.reason()});
            }
            for (const QString& name : names) {
                s.EntryName = name;
                const QString path = folder + name;
                const platform::Attributes entry = fs::attributes(path);
                if (entry.kind != platform::Kind::Folder) {
                    if (entry.kind == platform::Kind::File)
                        s.Originals.addFile(entry.id);
                    if (isJpegName(name)) {
                        ++s.TotalFileCount;
                        ++s.DirImageCount[static_cast<std::size_t>(s.ListCursor)];
                    }
                    continue;
                }
                // A folder reached twice through links is entered once, so a
                // link back up the tree cannot make the walk endless.
                if ((target.kind == platform::Kind::Folder && entry.id == target.id)
                    || s.Originals.isSourceFolder(entry.id))
                    continue;
                s.Originals.addFolder(entry.id);
                ++s.DirCount;
                s.DirPath.push_back(path + platform::separator());
                s.DirImageCount.push_back(0);
            }
            ++s.ListCursor;
        }

        QStringList lines{QString::number(s.DirCount) + QStringLiteral(" Directories Found")};
        for (int i = 1; i < s.ListCursor; ++i) {
            const auto at = static_cast<std::size_t>(i);
            lines << QString::number(s.DirImageCount[at]) + QStringLiteral(" Files  -   ")
                    + platform::displayPath(s.DirPath[at]);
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
    } catch (const FsError& e) {
        if (e.code() == FsError::FileNotFound)
            m_dialogs.message(kFoldersNotSelected);
    } catch (const std::exception&) {
        // Any other failure ends the scan where it stood, without a message.
    }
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
    m_settings.StoreSettings();
}

}  // namespace brevora
