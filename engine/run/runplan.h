#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

#include "image/copyspec.h"
#include "image/imagefit.h"
#include "copies/originals.h"
#include "image/outcome.h"
#include "image/rules.h"
#include "platform/platform.h"
#include "run/namelist.h"
#include "run/scancontroller.h"

namespace brevora {

/// What a run works from, fixed when it starts: never the widgets.
struct RunPlan {
    /// The scanned folders in table order, each ending with the separator.
    std::vector<QString> sourceFolders;
    /// The plain files of each scanned folder, as the scan listed them: the
    /// run hands out exactly what the scan counted.
    std::vector<NameList> files;
    /// The target folder as picked, without a trailing separator.
    QString target;
    /// What the copies are made for.
    CopySpec copy;
    /// The originals of the scan: copies never land on them.
    OriginalsGuard guard;
    /// How finished copies reach the disk; empty means the guarded atomic
    /// writer.
    ImageWriter writer;
    /// What the scan found that the run's counts start from; a plan made
    /// by hand counts the images of its files.
    ScanTotals scan;
    /// The time an image took in earlier runs, which the clocks start from.
    double perImage = storedPerImageSeconds(QString());

    /// The mirrored folder of scanned folder `index`: only the leading
    /// scanned folder is replaced, so a subfolder that repeats its name is
    /// left alone.
    QString mirrored(std::size_t index) const;
};

/// The plan of a run over what a scan found, into the target and with the
/// copies of `copies`: the one way both front ends make it.
RunPlan planFromScan(const ScanReport& scan, const CopyPlan& copies);

/// One folder of the run made ready on a worker: its mirrored folder checked
/// or made.
struct FolderReady {
    QString source;
    QString mirrored;
    /// Why the folder's images cannot be copied; Written when they can.
    /// SourceFolderUnreadable names the scanned folder, gone or locked since
    /// the scan; the other kinds name the mirrored folder.
    EntryOutcome problem;
    /// The mirrored folder as checked: copies go into this one only.
    platform::FileId id;
    /// The target and every mirrored folder down to this one, as checked:
    /// copies reach their folder through these only.
    std::vector<platform::FileId> levels;
    /// Images that appeared in the folder after the scan: left for the next run.
    int appeared = 0;
    /// Who can get into the scanned folder (fs::folderAccess): its copies
    /// are no more readable than its photographs.
    int sourceAccess = -1;
    /// For the target (the first folder): it lets in people the source
    /// folder keeps out.
    bool widerThanSource = false;

    /// The scanned folder can no longer be read: its images are not handed out.
    bool sourceGone() const { return problem.kind == Outcome::SourceFolderUnreadable; }
};

/// One entry of the run, handled.
struct EntryReport {
    std::size_t folder = 0;
    std::size_t file = 0;
    QString name;
    ImageResult result;
};

}  // namespace brevora
