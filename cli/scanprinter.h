#pragma once

#include <QJsonObject>

#include "runreporter.h"
#include "scancontroller.h"

namespace brevora::cli {

/// What --scan prints: the folders with their images, the counts and the
/// estimate, as lines or as one JSON document.
class ScanPrinter {
public:
    /// `tally` holds the scan's counts and the folders it could not read.
    ScanPrinter(const ScanReport& scan, const RunTally& tally, bool json);

    /// The listing, or the JSON document, of a whole scan.
    void print(double estimateSeconds) const;
    /// The JSON document of a scan that was stopped; lines say nothing more.
    void printStopped(double estimateSeconds) const;

private:
    QJsonObject json(double estimateSeconds, bool stopped) const;

    const ScanReport& m_scan;
    const RunTally& m_tally;
    bool m_json = false;
};

}  // namespace brevora::cli
