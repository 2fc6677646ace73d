#pragma once

#include <QString>

#include "image/copyspec.h"
#include "platform/fserror.h"
#include "run/scancontroller.h"

namespace brevora {

/// Why a scan or a run may not start; each front end words these kinds.
enum class Refusal {
    None,
    SourceMissing,     ///< the source folder is not there
    SourceNotFolder,   ///< the source is a file
    SourceUnreadable,  ///< the source cannot be looked at or listed (the error says why)
    SameFolder,        ///< the target is the source: the same text, or the same folder by identity
    TargetInSource,    ///< the target is a folder the scan walked
    ScanNotCurrent,    ///< the source picked now is not the folder the scan walked
    EmptyBox,          ///< a side of the box is below 1 pixel: every image would fail
};

/// Whether work may start, and if not, why.
struct Admission {
    Refusal refusal = Refusal::None;
    /// The system's error for SourceUnreadable.
    FsError error;

    bool admitted() const { return refusal == Refusal::None; }
};

/// Whether a source tree can be scanned for copies into `target`: the source
/// is a folder that can be listed, and the target is not that folder by
/// identity (another path, a link or a bind mount, can reach it). A target
/// that cannot be looked at is not shown to be the source; the run refuses
/// every folder of the source by identity all the same.
Admission admitScan(const QString& source, const QString& target);

/// Whether a run over `scan` may start from the source picked now into
/// `target`, with copies made as `copy` says: the target is not the source
/// (by text or identity) nor a folder the scan walked (a target inside the
/// source passes when the scan left it out, as it leaves out the target), the
/// scan is of the source picked now, and the box holds a pixel.
Admission admitRun(const ScanReport& scan, const QString& source, const QString& target, const CopySpec& copy);

}  // namespace brevora
