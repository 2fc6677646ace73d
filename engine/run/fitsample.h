#pragma once

#include <atomic>
#include <vector>

#include "run/scancontroller.h"

namespace brevora {

/// What fitting a few of a scan's images to fit measured.
struct FitSample {
    /// Sample images fitted; one that could not be fitted is not counted.
    int images = 0;
    /// The time those took together, one after another, in seconds.
    double seconds = 0;
};

/// Which of `count` images, by position, a sample of at most `size` takes:
/// spread evenly over them, the first and (for two or more) the last
/// included, none twice.
std::vector<int> samplePositions(int count, int size);

/// Fits a sample of the scan's images to fit (ScanReport::toFit), as the run
/// would fit them, in memory and one after another, and measures the time.
/// Writes nothing. Fits nothing when there is no image to fit, and no more
/// once `stop` is set.
FitSample fitSample(const ScanReport& scan, const CopyPlan& copies, const std::atomic<bool>& stop, int size = 3);

/// The workers a run fits images on when asked for `asked`, as
/// RunController::setWorkers takes them: 0 means one per core.
int runWorkers(int asked);

/// The sample's time per image; `fallback` when it fitted none.
double perImageOf(const FitSample& sample, double fallback);

/// Images fitted at once in a run of `imagesToFit` images on `workers`:
/// never more than there are images, and at least one.
int imagesAtOnce(int imagesToFit, int workers);

/// Seconds a run of `imagesToFit` images takes at `perImage` seconds each
/// (the time of one image alone), shared over the images fitted at once,
/// with the 4 seconds every estimate from count carries.
double estimateAtOnce(int imagesToFit, double perImage, int atOnce);

}  // namespace brevora
