#pragma once

#include <QDateTime>
#include <QString>

#include "run/runledger.h"

namespace brevora {

/// Where a run stands, in numbers: what both front ends show of it while it
/// works and when it ends. They word and round it; they compute none of it.
struct RunProgress {
    /// When the numbers were taken: each moment has its own rules for the
    /// clocks.
    enum class Moment {
        Start,       ///< before any entry
        Entry,       ///< an entry was handled, at least one image so far
        FolderDone,  ///< a folder's last entry was handled
        End,         ///< the run went through every folder
    };
    Moment moment = Moment::Start;
    /// Images the scan counted, and those handled so far.
    int images = 0;
    int handled = 0;
    /// Handled over counted, times 100, the division first; not capped, so
    /// it passes 100 when the run handles images the scan did not count.
    /// With none counted it is 100.
    double percent = 0;
    /// Counted images not handled yet; below 0 when the run handles more.
    int imagesLeft = 0;
    /// The entry just handled, as a source path; empty at the other moments.
    QString current;
    /// Seconds since the run started.
    double elapsed = 0;
    /// The time an image takes as learned so far; at the end, the run's
    /// measured time per fitted image, to be remembered for the next scan.
    double perImage = 0;
    /// The estimated length of the whole run (at the end: its measured
    /// length), and the time left, never below 0.
    double total = 0;
    double left = 0;

    /// The whole percent, rounded down.
    int wholePercent() const;
    /// The percent as a bar shows it: at most 100.
    double barPercent() const;
};

/// Turns the ledger's counts and the clock's readings into a run's progress,
/// by the rules of the run clock: the time per image is learned from the
/// images the image step worked on, smoothed by nine tenths; the clocks count
/// the images to fit only.
class RunMeter {
public:
    RunMeter() = default;
    /// A run starting at `start` whose images took `perImage` each before.
    RunMeter(const RunCounts& counts, double perImage, const QDateTime& start);

    /// The numbers at the start, with nothing handled.
    const RunProgress& progress() const { return m_progress; }
    /// An entry handled, `current` being its source path; the time per image
    /// learns from it.
    const RunProgress& entry(const RunCounts& counts, const QString& current, const QDateTime& now);
    /// A folder's last entry handled: the time left is the estimate less the
    /// time gone.
    const RunProgress& folderDone(const RunCounts& counts, const QDateTime& now);
    /// The run went through every folder: the clocks measured, and the time
    /// per fitted image learned (the starting one when it fitted none).
    const RunProgress& end(const RunCounts& counts, const QDateTime& now);

private:
    void count(const RunCounts& counts);

    RunProgress m_progress;
    QDateTime m_start;
    double m_perImageAtStart = 0;
};

}  // namespace brevora
