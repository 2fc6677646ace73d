/*
 * Turns a run's reports into the figures and lists the front ends show. The constructor counts
 * each folder's JPEG names and takes the scan's totals when there was a scan, recording the
 * folders it could not read as problems. `folderReady` then adds images that appeared since the
 * scan and records folders gone since, while `entryHandled` tallies each image's outcome and files
 * it among failures, kept files or remarks; `m_problems` gathers copies of all folder and failure
 * records.
 */
#include "run/runledger.h"

#include <algorithm>

#include "image/rules.h"

namespace brevora {

int RunCounts::toFitLeft() const
{
    // Images already handled minus those up to date or kept are those fitted: toFit 10, handled 6,
    // upToDate 2, kept 1 leaves 7; the clamp stops it going below 0.
    return std::max(0, toFit - (handled - upToDate - kept()));
}

RunLedger::RunLedger(const RunPlan& plan)
{
    int listed = 0;
    for (const NameList& files : plan.files) {
        int images = 0;
        for (qsizetype file = 0; file < files.size(); ++file)
            images += isJpegName(files[file]) ? 1 : 0;
        m_folderImages.push_back(images);
        listed += images;
    }
    // A plan made by hand, without a scan, counts what it lists.
    const bool scanned = plan.scan.images > 0 || !plan.scan.unreadable.empty();
    m_counts.images = scanned ? plan.scan.images : listed;
    m_counts.toFit = scanned ? plan.scan.toFit() : listed;
    for (const FolderProblem& folder : plan.scan.unreadable) {
        m_unreadableAtScan.push_back({folder.path, folder.error.reason(), Outcome::Unreadable, 0, {}});
        m_problems.push_back(m_unreadableAtScan.back());
    }
}

void RunLedger::folderReady(std::size_t index, const FolderReady& folder)
{
    m_counts.appeared += folder.appeared;
    if (folder.widerThanSource)
        m_widerTarget = folder.mirrored;
    if (!folder.sourceGone())
        return;
    // An index past the plan's folders counts as holding no images.
    const int images = index < m_folderImages.size() ? m_folderImages[index] : 0;
    m_goneFolders.push_back({folder.source, folder.problem.reason, Outcome::SourceFolderUnreadable, images, {}});
    m_problems.push_back(m_goneFolders.back());
}

void RunLedger::entryHandled(const EntryReport& entry)
{
    const EntryOutcome& outcome = entry.result.outcome;
    // Returns before `handled` is counted, so a non-image never moves the image counts.
    if (outcome.kind == Outcome::NotAnImage) {
        ++m_counts.notImages;
        return;
    }
    ++m_counts.handled;
    switch (outcome.kind) {
    case Outcome::Written: ++m_counts.written; break;
    case Outcome::UpToDate: ++m_counts.upToDate; break;
    case Outcome::RemadeDamaged: ++m_counts.remade; break;
    case Outcome::KeptNotOurs: ++m_counts.keptNotOurs; break;
    case Outcome::KeptChanged: ++m_counts.keptChanged; break;
    case Outcome::KeptOtherPhotograph: ++m_counts.keptOtherPhotograph; break;
    // Named once, as its folder, when the folder was made ready.
    case Outcome::SourceFolderUnreadable:
        // Counted failed here but kept out of the failure list below: its folder is already a
        // problem.
        ++m_counts.inGoneFolders;
        ++m_counts.failed;
        break;
    default: break;
    }
    // Kept files go to their own list, not to problems, so `clean()` stays true.
    if (isKept(outcome.kind)) {
        m_kept.push_back({copyPathOf(outcome, entry.name), outcomeText(outcome), outcome.kind, 0, outcome.path});
    } else if (!outcome.ok() && outcome.kind != Outcome::SourceFolderUnreadable) {
        ++m_counts.failed;
        m_failures.push_back({outcome.path, outcomeText(outcome), outcome.kind, 0, {}});
        m_problems.push_back(m_failures.back());
    }
    for (const QString& remark : outcome.remarks)
        m_remarks.push_back({outcome.path, remark, outcome.kind, 0, {}});
}

}  // namespace brevora
