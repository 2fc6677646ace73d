#pragma once

#include <QString>

#include <cstddef>
#include <vector>

#include "image/outcome.h"
#include "run/runplan.h"

namespace brevora {

/// One thing a run could not do, or a file it kept, or a remark on a copy
/// written all the same: its kind, the path it concerns and the words for
/// it (outcomeText's, or the system's for a folder).
struct ImageProblem {
    QString path;
    QString reason;
    Outcome kind = Outcome::NotHandled;
    /// For a folder: the images it held, none of which was handed out.
    int images = 0;
    /// For a kept file (named where it stands, in the target): its
    /// photograph in the source.
    QString source;
};

/// The counts of a run, as the ledger keeps them: the images the scan
/// counted, then how each image reported so far came out.
struct RunCounts : CopyCounts {
    /// Images the scan counted that are neither up to date nor kept at the
    /// scan: the clocks count these only.
    int toFit = 0;
    /// Images reported so far; names that are not a JPEG's are not images.
    int handled = 0;
    int written = 0;
    /// Damaged copies made again: on disk too.
    int remade = 0;
    /// Images that could not be copied: those that failed one by one and
    /// those of the folders gone or locked since the scan. What both front
    /// ends call failed. The images of folders the scan could not read were
    /// never counted, so they are not here either; those folders are
    /// problems all the same.
    int failed = 0;
    /// Entries whose names are not a JPEG's: passed over.
    int notImages = 0;
    /// Images of the folders gone or locked since the scan: never handed out.
    int inGoneFolders = 0;
    /// Images found in the scanned folders that the scan had not listed.
    int appeared = 0;

    /// Images whose copy is on disk.
    int onDisk() const { return written + upToDate + remade; }
    /// Images the image step worked on so far: the measure of the time an
    /// image takes.
    int worked() const { return handled - upToDate - kept() - inGoneFolders; }
    /// Images still to fit, as the clocks count them.
    int toFitLeft() const;
};

/// What a run came to, decided once: the counts, the problems with their
/// paths, the decoder's remarks, the files kept, the folders that could not
/// be read (at the scan, or gone since: each named once, with how many
/// images it held) and the images that appeared after the scan. Built from
/// the plan (and so the scan), fed every folder made ready, every entry and
/// the end, by the run controller. The front ends only put it in words.
/// After a stop, the counts say what is on disk.
class RunLedger {
public:
    RunLedger() = default;
    explicit RunLedger(const RunPlan& plan);

    /// A folder made ready; `index` is its place in the plan.
    void folderReady(std::size_t index, const FolderReady& folder);
    /// An entry handled (or dropped by a folder gone).
    void entryHandled(const EntryReport& entry);
    /// The run went through every folder.
    void finish() { m_finished = true; }
    /// The run was stopped; the images being written were reported first.
    void stop() { m_stopped = true; }

    const RunCounts& counts() const { return m_counts; }
    /// Images that could not be copied, in the run's order.
    const std::vector<ImageProblem>& failures() const { return m_failures; }
    /// Files at copies' names that were kept, named where they stand.
    const std::vector<ImageProblem>& kept() const { return m_kept; }
    /// The decoder's remarks on copies written all the same.
    const std::vector<ImageProblem>& remarks() const { return m_remarks; }
    /// Folders the scan could not read (Unreadable).
    const std::vector<ImageProblem>& unreadableAtScan() const { return m_unreadableAtScan; }
    /// Folders gone or locked since the scan (SourceFolderUnreadable), each
    /// once, with the images it held.
    const std::vector<ImageProblem>& goneFolders() const { return m_goneFolders; }
    /// Every problem in one list: the folders the scan could not read, then
    /// failures and folders gone in the run's order.
    const std::vector<ImageProblem>& problems() const { return m_problems; }
    /// The target folder, when it lets in people the source folder keeps
    /// out (its copies are made as private as their originals all the same);
    /// empty otherwise. Told once, not a failure.
    const QString& widerTarget() const { return m_widerTarget; }
    /// Whether anything failed or could not be read: kept files and
    /// remarks are not failures.
    bool clean() const { return m_problems.empty(); }
    bool finished() const { return m_finished; }
    bool stopped() const { return m_stopped; }

private:
    RunCounts m_counts;
    /// The images of each folder of the plan.
    std::vector<int> m_folderImages;
    std::vector<ImageProblem> m_failures;
    std::vector<ImageProblem> m_kept;
    std::vector<ImageProblem> m_remarks;
    std::vector<ImageProblem> m_unreadableAtScan;
    std::vector<ImageProblem> m_goneFolders;
    std::vector<ImageProblem> m_problems;
    QString m_widerTarget;
    bool m_finished = false;
    bool m_stopped = false;
};

}  // namespace brevora
