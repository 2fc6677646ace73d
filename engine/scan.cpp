#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cmath>

#include "engine.h"
#include "filesystem.h"
#include "platform.h"

namespace brevora {

namespace {

const QString kFoldersNotSelected = QStringLiteral("Folders not selected. Select them and Scan again");

}  // namespace

void Engine::ScanTree()
{
    State& s = m_state;
    try {
        s.TotalFileCount = 0;
        s.DirPath.assign(2, QString());
        s.DirImageCount.assign(2, 0);
        s.DirPath[1] = m_window.path(Control::SourceDirectory) + platform::separator();
        s.DirCount = 1;
        s.ListCursor = 1;
        m_window.clearItems(Control::ListAtoB);

        // A folder reached twice through links is entered once, so a link
        // back up the tree cannot make the walk endless.
        QSet<QString> entered{QFileInfo(s.DirPath[1]).canonicalFilePath()};
        while (s.ListCursor <= s.DirCount) {
            const QString folder = s.DirPath[static_cast<std::size_t>(s.ListCursor)];
            for (const QString& name : fs::list(folder, fs::Listing::FilesAndFolders)) {
                s.EntryName = name;
                const QString path = folder + name;
                if (!fs::isDirectory(path)) {
                    if (isJpegName(name)) {
                        ++s.TotalFileCount;
                        ++s.DirImageCount[static_cast<std::size_t>(s.ListCursor)];
                    }
                    continue;
                }
                const QString real = QFileInfo(path).canonicalFilePath();
                if (!real.isEmpty() && entered.contains(real))
                    continue;
                entered.insert(real);
                ++s.DirCount;
                s.DirPath.push_back(path + platform::separator());
                s.DirImageCount.push_back(0);
            }
            ++s.ListCursor;
        }

        QStringList lines{QString::number(s.DirCount) + QStringLiteral(" Directories Found")};
        for (int i = 1; i < s.ListCursor; ++i) {
            const auto at = static_cast<std::size_t>(i);
            lines << QString::number(s.DirImageCount[at]) + QStringLiteral(" Files  -   ") + s.DirPath[at];
        }
        m_window.addItems(Control::ListAtoB, lines);
        m_window.setShown(Control::Label10, true);

        s.TimePerImage = numberValue(m_settings.storedTimePerImage()) / 100;
        if (s.TimePerImage == 0 || !std::isfinite(s.TimePerImage))
            s.TimePerImage = 0.75;

        m_window.setText(Control::DispFCTot, signedText(s.TotalFileCount));
        m_window.setShown(Control::DispFCTot, true);
        s.TimeTot = s.TotalFileCount * s.TimePerImage + 4;
        DispTimeTotBuild();
        m_window.setShown(Control::DispTimeTot, true);
        m_window.setShown(Control::Label9, true);
        m_window.setShown(Control::Label14, true);
        m_window.setShown(Control::Label15, true);
    } catch (const FsError& e) {
        if (e.code() == FsError::FileNotFound)
            m_dialogs.message(kFoldersNotSelected);
    } catch (const std::exception&) {
        // Any other failure ends the scan where it stood, without a message.
    }
}

void Engine::ScanAndStore()
{
    ScanTree();
    m_settings.StoreSettings();
}

}  // namespace brevora
