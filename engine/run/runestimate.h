#pragma once

#include <atomic>

#include "run/fitsample.h"
#include "run/scancontroller.h"

namespace brevora {

/// How long a run over what a scan found will take, and what that rests on.
/// Every estimate is the images to fit at a time per image in a run, with the
/// 4 seconds every estimate from count carries; only where the time per
/// image comes from differs.
struct ScanEstimate {
    double seconds = 0;
    /// Images neither up to date nor kept: the run's work.
    int imagesToFit = 0;
    /// The time per image the estimate rests on: learned, sampled or the
    /// default. For a sample, the time of one image fitted alone.
    double perImage = 0;
    /// A few of the images to fit, fitted in memory; none for a learned time.
    FitSample sample;
    /// Images fitted at once in the run, over which a sampled time is shared;
    /// a learned time is already one of a run.
    int atOnce = 1;
};

/// The estimate from the time per image learned in earlier runs.
ScanEstimate learnedEstimate(const ScanTotals& scan, double perImage);

/// The estimate where no time was learned: from a sample of the images to
/// fit, fitted in memory (nothing is written) and shared over the images a
/// run on `jobs` workers fits at once; from the default time per image when
/// the scan did not complete or the sample fitted nothing.
ScanEstimate sampledEstimate(const ScanReport& scan, const CopyPlan& copies, int jobs, const std::atomic<bool>& stop);

}  // namespace brevora
