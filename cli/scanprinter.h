#pragma once

#include <QJsonObject>

#include "run/runestimate.h"
#include "run/runledger.h"
#include "runreporter.h"
#include "run/scancontroller.h"

namespace brevora::cli {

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
