#pragma once

#include <QJsonObject>

#include "run/fitsample.h"
#include "run/runledger.h"
#include "runreporter.h"
#include "run/scancontroller.h"

namespace brevora::cli {

/// The estimate --scan shows, and what it rests on.
struct ScanEstimate {
    double seconds = 0;
    /// Images neither up to date nor kept: the run's work.
    int imagesToFit = 0;
    /// A few of those, fitted in memory; none when there is nothing to fit
    /// or the scan was stopped.
    FitSample sample;
    /// Images the estimate takes to be fitted at once, as the run will.
    int atOnce = 1;
    /// The time per image the estimate rests on: the sample's, or the
    /// default one when the sample fitted none.
    double perImage = 0;
};

/// The estimate of a run over what the scan found: from a sample of the
/// images to fit, fitted in memory (nothing is written); from the default
/// time per image when the scan was stopped or the sample fitted nothing.
ScanEstimate estimateRun(const ScanReport& scan, const CopyPlan& copies, int jobs, const std::atomic<bool>& stop);

/// What --scan prints: the folders with their images, the counts and the
/// estimate, as lines or as one JSON document.
class ScanPrinter {
public:
    /// `ledger` is the one a run would start from: the folders the scan
    /// could not read.
    ScanPrinter(const ScanReport& scan, const RunLedger& ledger, bool json);

    /// The listing, or the JSON document, of a whole scan.
    void print(const ScanEstimate& estimate) const;
    /// The JSON document of a scan that was stopped; lines say nothing more.
    void printStopped(const ScanEstimate& estimate) const;

private:
    QJsonObject json(const ScanEstimate& estimate, bool stopped) const;

    const ScanReport& m_scan;
    const RunLedger& m_ledger;
    bool m_json = false;
};

}  // namespace brevora::cli
