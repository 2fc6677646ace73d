#include "run/runestimate.h"

#include "image/rules.h"

namespace brevora {

ScanEstimate learnedEstimate(const ScanTotals& scan, double perImage)
{
    ScanEstimate estimate;
    estimate.imagesToFit = scan.toFit();
    estimate.perImage = perImage;
    // Copies already up to date and files kept cost next to nothing: only
    // the rest counts.
    estimate.seconds = estimateFromCount(estimate.imagesToFit, perImage);
    return estimate;
}

ScanEstimate sampledEstimate(const ScanReport& scan, const CopyPlan& copies, int jobs, const std::atomic<bool>& stop)
{
    ScanEstimate estimate;
    estimate.imagesToFit = scan.totals.toFit();
    if (scan.end == ScanReport::End::Complete)
        estimate.sample = fitSample(scan, copies, stop);
    // Learns no time per image: without a sample the default time stands in.
    estimate.perImage = perImageOf(estimate.sample, storedPerImageSeconds(QString()));
    estimate.atOnce = imagesAtOnce(estimate.imagesToFit, runWorkers(jobs));
    estimate.seconds = estimateAtOnce(estimate.imagesToFit, estimate.perImage, estimate.atOnce);
    return estimate;
}

}  // namespace brevora
