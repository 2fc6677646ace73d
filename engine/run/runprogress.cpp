#include "run/runprogress.h"

#include <algorithm>
#include <cmath>

#include "image/rules.h"

namespace brevora {

int RunProgress::wholePercent() const
{
    return static_cast<int>(std::floor(percent));
}

double RunProgress::barPercent() const
{
    return std::min(percent, 100.0);
}

RunMeter::RunMeter(const RunCounts& counts, double perImage, const QDateTime& start)
    : m_start(start)
    , m_perImageAtStart(perImage)
{
    count(counts);
    m_progress.perImage = perImage;
    m_progress.total = estimateFromCount(counts.toFit, perImage);
    m_progress.left = m_progress.total;
}

void RunMeter::count(const RunCounts& counts)
{
    m_progress.images = counts.images;
    m_progress.handled = counts.handled;
    // With nothing counted there is nothing to divide by.
    m_progress.percent = counts.images != 0 ? static_cast<double>(counts.handled) / counts.images * 100 : 100.0;
    m_progress.imagesLeft = counts.images - counts.handled;
}

const RunProgress& RunMeter::entry(const RunCounts& counts, const QString& current, const QDateTime& now)
{
    RunProgress& p = m_progress;
    p.moment = RunProgress::Moment::Entry;
    count(counts);
    p.current = current;
    p.elapsed = elapsedSeconds(m_start, now);
    // Copies up to date and files kept take next to no time: only the images
    // the image step worked on teach how long one takes.
    if (counts.worked() > 0)
        p.perImage = (9 * p.perImage + p.elapsed / counts.worked()) / 10;
    p.total = estimateFromCount(counts.toFit, p.perImage);
    p.left = std::max(0.0, estimateFromCount(counts.toFitLeft(), p.perImage));
    return p;
}

const RunProgress& RunMeter::folderDone(const RunCounts& counts, const QDateTime& now)
{
    RunProgress& p = m_progress;
    p.moment = RunProgress::Moment::FolderDone;
    count(counts);
    p.current.clear();
    p.elapsed = elapsedSeconds(m_start, now);
    p.total = estimateFromCount(counts.toFit, p.perImage);
    p.left = std::max(0.0, p.total - p.elapsed);
    return p;
}

const RunProgress& RunMeter::end(const RunCounts& counts, const QDateTime& now)
{
    RunProgress& p = m_progress;
    p.moment = RunProgress::Moment::End;
    count(counts);
    p.current.clear();
    p.percent = 100;
    p.imagesLeft = 0;
    p.elapsed = elapsedSeconds(m_start, now);
    p.total = p.elapsed;
    p.left = 0;
    // Only fitted images teach the time an image takes; a run that fitted
    // none keeps the time it started from.
    const int fitted = counts.written + counts.remade;
    p.perImage = fitted > 0 ? p.total / fitted : m_perImageAtStart;
    return p;
}

}  // namespace brevora
