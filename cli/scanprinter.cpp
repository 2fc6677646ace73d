#include "scanprinter.h"

#include <QJsonArray>

#include "engine.h"
#include "output.h"
#include "platform.h"
#include "rules.h"

namespace brevora::cli {

namespace {

/// The estimate's line, saying what it rests on.
QString estimateLine(const ScanEstimate& estimate)
{
    const QString clock = clockText(clockParts(estimate.seconds));
    if (estimate.imagesToFit == 0)
        return Cli::tr("Estimated time %1\n").arg(clock);
    if (estimate.sample.images == 1)
        return Cli::tr("Estimated time %1, from 1 sample image fitted in memory\n").arg(clock);
    if (estimate.sample.images > 1)
        return Cli::tr("Estimated time %1, from %2 sample images fitted in memory\n").arg(clock).arg(estimate.sample.images);
    return Cli::tr("Estimated time %1, at the default time per image: no sample image could be fitted\n").arg(clock);
}

}  // namespace

ScanEstimate estimateRun(const ScanReport& scan, const CopyPlan& copies, int jobs, const std::atomic<bool>& stop)
{
    ScanEstimate estimate;
    estimate.imagesToFit = scan.TotalFileCount - scan.UpToDate - scan.kept();
    if (scan.end == ScanReport::End::Complete)
        estimate.sample = fitSample(scan, copies, stop);
    // Learns no time per image: without a sample the default time stands in.
    estimate.perImage = perImageOf(estimate.sample, storedPerImageSeconds(QString()));
    estimate.atOnce = imagesAtOnce(estimate.imagesToFit, runWorkers(jobs));
    estimate.seconds = estimateAtOnce(estimate.imagesToFit, estimate.perImage, estimate.atOnce);
    return estimate;
}

ScanPrinter::ScanPrinter(const ScanReport& scan, const RunTally& tally, bool json)
    : m_scan(scan)
    , m_tally(tally)
    , m_json(json)
{
}

void ScanPrinter::print(const ScanEstimate& estimate) const
{
    if (m_json) {
        printJson(json(estimate, false));
        return;
    }
    QString text = Cli::tr("%1 Directories Found\n").arg(m_scan.DirCount);
    for (int i = 1; i < m_scan.ListCursor; ++i) {
        const auto at = static_cast<std::size_t>(i);
        text += Cli::tr("%1 Files  -   %2\n").arg(m_scan.DirImageCount[at]).arg(platform::displayPath(m_scan.DirPath[at]));
    }
    text += Cli::tr("%1 images, %2 up to date").arg(m_scan.TotalFileCount).arg(m_scan.UpToDate)
        + extraCounts(m_tally.counts(), true) + u'\n';
    text += estimateLine(estimate);
    out(text);
}

void ScanPrinter::printStopped(const ScanEstimate& estimate) const
{
    // A script reading the JSON still gets a document, which says so.
    if (m_json)
        printJson(json(estimate, true));
}

/// The folders listed so far, the totals, the estimate and what it rests on.
QJsonObject ScanPrinter::json(const ScanEstimate& estimate, bool stopped) const
{
    QJsonArray folders;
    for (int i = 1; i < m_scan.ListCursor; ++i) {
        const auto at = static_cast<std::size_t>(i);
        folders.append(QJsonObject{{QStringLiteral("path"), platform::displayPath(m_scan.DirPath[at])},
                                   {QStringLiteral("images"), m_scan.DirImageCount[at]}});
    }
    QJsonObject counts{{QStringLiteral("images"), m_tally.counts().images}, {QStringLiteral("upToDate"), m_scan.UpToDate}};
    addExtraCounts(counts, m_tally.counts());
    const QJsonObject from{{QStringLiteral("imagesToFit"), estimate.imagesToFit},
                           {QStringLiteral("sampleImages"), estimate.sample.images},
                           {QStringLiteral("sampleSeconds"), estimate.sample.seconds},
                           {QStringLiteral("secondsPerImage"), estimate.perImage},
                           {QStringLiteral("atOnce"), estimate.atOnce}};
    return {{QStringLiteral("folders"), folders},
            {QStringLiteral("totals"), counts},
            {QStringLiteral("estimateSeconds"), estimate.seconds},
            {QStringLiteral("estimateFrom"), from},
            {QStringLiteral("stopped"), stopped},
            {QStringLiteral("problems"), entriesJson(m_tally.problems())}};
}

}  // namespace brevora::cli
