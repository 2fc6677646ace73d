/*
 * Prints what a --scan found: the number of folders, each listed folder with its images, the
 * counts and the time estimate, either as lines on standard output or as one JSON document.
 * ScanPrinter keeps references to the scan report and the ledger, so both must outlive it. print
 * and printStopped build the same JSON through json(). A stopped scan prints nothing in line mode
 * but still gives a JSON document marked as stopped.
 */
#include "scanprinter.h"

#include <QJsonArray>

#include "engine.h"
#include "output.h"
#include "platform/platform.h"
#include "image/rules.h"
#include "runwords.h"

namespace brevora::cli {

namespace {

/// The estimate's line, saying what it rests on.
QString estimateLine(const ScanEstimate& estimate)
{
    const QString clock = clockText(clockParts(estimate.seconds));
    // There are three wordings: nothing to fit, an estimate measured from sample images, or the
    // default time per image when no sample could be fitted.
    if (estimate.imagesToFit == 0)
        return Cli::tr("Estimated time %1\n").arg(clock);
    if (estimate.sample.images > 0)
        return Cli::tr("Estimated time %1, from %n sample images fitted in memory\n", nullptr, estimate.sample.images)
            .arg(clock);
    return Cli::tr("Estimated time %1, at the default time per image: no sample image could be fitted\n").arg(clock);
}

}  // namespace

ScanPrinter::ScanPrinter(const ScanReport& scan, const RunLedger& ledger, bool json)
    : m_scan(scan)
    , m_ledger(ledger)
    , m_json(json)
{
}

void ScanPrinter::print(const ScanEstimate& estimate) const
{
    if (m_json) {
        printJson(json(estimate, false));
        return;
    }
    const ScanTotals& totals = m_scan.totals;
    // The count comes from all the scan's folders, while the lines below come from listedFolders.
    QString text = RunWords::foldersFound(static_cast<int>(m_scan.folders.size())) + u'\n';
    for (const ScannedFolder& folder : m_scan.listedFolders())
        text += RunWords::folderLine(folder.images, platform::displayPath(folder.path)) + u'\n';
    //: A scan's count of images. The English text keeps "images" for one
    //: image too.
    text += RunWords::list(QStringList{Cli::tr("%n images", nullptr, totals.images),
                                       Cli::tr("%n up to date", nullptr, totals.upToDate)}
                           + extraCounts(totals.damaged, totals.kept(), true))
        + u'\n';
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
    for (const ScannedFolder& folder : m_scan.listedFolders())
        folders.append(QJsonObject{{QStringLiteral("path"), platform::displayPath(folder.path)},
                                   {QStringLiteral("images"), folder.images}});
    const ScanTotals& totals = m_scan.totals;
    QJsonObject counts{{QStringLiteral("images"), totals.images}, {QStringLiteral("upToDate"), totals.upToDate}};
    addExtraCounts(counts, totals.damaged, totals.keptNotOurs, totals.keptChanged, totals.keptOtherPhotograph);
    // The estimate's inputs are given with it, so a script can see how the seconds were reached.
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
            {QStringLiteral("problems"), entriesJson(m_ledger.problems())}};
}

}  // namespace brevora::cli
