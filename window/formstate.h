#pragma once

#include <QDateTime>

#include "image/copyspec.h"
#include "copies/originals.h"

namespace brevora {

/// The window's form record: the copies as picked, the originals of the last
/// scan, whether the target shown was chosen, and the counters and clocks of
/// the run as the window shows them. It lives as long as the main window;
/// the engine never sees it.
struct State {
    /// The box, preset and metadata choice the window's controls stand at;
    /// a box side of 0 is one not typed as a number.
    CopySpec copy;

    QDateTime StartRun;
    int TotalFileCount = 0;
    int FilesProcessed = 0;
    int FilesLeft = 0;
    double TimeLeft = 0;
    double TimeTot = 0;
    double TimeProc = 0;
    double TimePerImage = 0;

    /// The photographs and folders of the last scan: copies never land on them.
    OriginalsGuard Originals;
    /// The target shown is the fallback folder, not one the user chose; no
    /// run may write there until the user picks a target.
    bool TargetFallback = false;
};

}  // namespace brevora
