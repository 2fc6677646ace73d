#include "run/fitsample.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

#include "image/imagefit.h"
#include "image/rules.h"

namespace brevora {

std::vector<int> samplePositions(int count, int size)
{
    std::vector<int> positions;
    const int taken = std::min(count, size);
    if (taken <= 0)
        return positions;
    if (taken == 1)
        return {0};
    for (int i = 0; i < taken; ++i) {
        // Evenly from the first to the last, rounded down: distinct, as
        // there are at least as many images as positions.
        const auto at = static_cast<int>(static_cast<long long>(i) * (count - 1) / (taken - 1));
        positions.push_back(at);
    }
    return positions;
}

FitSample fitSample(const ScanReport& scan, const CopyPlan& copies, const std::atomic<bool>& stop, int size)
{
    FitSample sample;
    FitRequest request;
    request.copy = copies.copy;
    for (const int position : samplePositions(static_cast<int>(scan.toFit.size()), size)) {
        if (stop)
            break;
        const ScannedImage& image = scan.toFit[static_cast<std::size_t>(position)];
        const ScannedFolder& folder = scan.folders[image.folder];
        request.source = folder.path + folder.files[image.file];
        QElapsedTimer timer;
        timer.start();
        const FitResult fitted = fitJpeg(request);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // A file that cannot be fitted fails fast and tells nothing of the
        // time the others take.
        if (!fitted.ok())
            continue;
        ++sample.images;
        sample.seconds += seconds;
    }
    return sample;
}

int runWorkers(int asked)
{
    return asked > 0 ? asked : std::max(1, QThread::idealThreadCount());
}

double perImageOf(const FitSample& sample, double fallback)
{
    return sample.images > 0 ? sample.seconds / sample.images : fallback;
}

int imagesAtOnce(int imagesToFit, int workers)
{
    return std::max(1, std::min(workers, imagesToFit));
}

double estimateAtOnce(int imagesToFit, double perImage, int atOnce)
{
    return estimateFromCount(imagesToFit, perImage / std::max(1, atOnce));
}

}  // namespace brevora
