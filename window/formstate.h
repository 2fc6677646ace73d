#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

#include "image/copyspec.h"
#include "copies/originals.h"
#include "image/outcome.h"

namespace brevora {

/// The number the form keeps in ResizeQuality for a preset: the save flags
/// the presets have always been known by there.
constexpr int presetFlags(Preset preset)
{
    switch (preset) {
    case Preset::PhotoShop11: return 128;
    case Preset::NormalWeb: return 256;
    case Preset::LowWeb: return 1024;
    case Preset::VeryLowWeb: return 2048;
    }
    return 256;
}

/// The preset for a number kept in ResizeQuality. A number no preset has
/// (the form before start-up sets it) gives Normal Web, the quality such a
/// number has always been encoded with.
constexpr Preset presetFromFlags(int flags)
{
    for (const Preset preset : kPresets) {
        if (presetFlags(preset) == flags)
            return preset;
    }
    return Preset::NormalWeb;
}

/// The window's form record: the fit box, the chosen quality, the folder
/// table of the last scan and the counters and clocks of the run as the
/// window shows them. It lives as long as the main window; the engine never
/// sees it.
///
/// Counts and pixel sizes are 32-bit and the folder table grows as needed, so
/// a large photo library is never cut short.
struct State {
    float BarPerCent = 0;
    QString FileName;
    int FilesProcessed = 0;
    int FilesLeft = 0;
    QString FolderName;
    int FWidth = 0;
    int FHeight = 0;
    QString ImageCheck;
    QString NewDirectory;
    QString NewFileName;
    int NewWidth = 0;
    int NewHeight = 0;
    QString OldFileName;
    int ResizeQuality = 0;
    QDateTime StartRun;
    double TimeLeft = 0;
    qint64 TimeLeftHrs = 0;
    int TimeLeftMins = 0;
    int TimeLeftSecs = 0;
    double TimeTot = 0;
    qint64 TimeTotHrs = 0;
    int TimeTotMins = 0;
    int TimeTotSecs = 0;
    double TimeProc = 0;
    double TimePerImage = 0;
    int TotalFileCount = 0;
    int VIHeight = 0;
    int VIWidth = 0;
    QString VSourceDirectory;
    QString VTargetDirectory;

    /// Entries 1..DirCount are the folders of the last scan, breadth first,
    /// each ending with the separator; entry 0 stays empty.
    std::vector<QString> DirPath{QString()};
    /// Images counted directly in the matching DirPath entry.
    std::vector<int> DirImageCount{0};
    int DirCount = 0;
    int ListCursor = 0;
    int RunDirIndex = 0;
    QString CurrentDir;
    QString EntryName;

    /// The photographs and folders of the last scan: copies never land on them.
    OriginalsGuard Originals;
    /// The target shown is the fallback folder, not one the user chose; no
    /// run may write there until the user picks a target.
    bool TargetFallback = false;
};

}  // namespace brevora
