#include "scanprinter.h"

#include <QJsonArray>

#include "engine.h"
#include "output.h"
#include "platform.h"

namespace brevora::cli {

ScanPrinter::ScanPrinter(const ScanReport& scan, const RunTally& tally, bool json)
    : m_scan(scan)
    , m_tally(tally)
    , m_json(json)
{
}

void ScanPrinter::print(double estimateSeconds) const
{
    if (m_json) {
        printJson(json(estimateSeconds, false));
        return;
    }
    QString text = Cli::tr("%1 Directories Found\n").arg(m_scan.DirCount);
    for (int i = 1; i < m_scan.ListCursor; ++i) {
        const auto at = static_cast<std::size_t>(i);
        text += Cli::tr("%1 Files  -   %2\n").arg(m_scan.DirImageCount[at]).arg(platform::displayPath(m_scan.DirPath[at]));
    }
    text += Cli::tr("%1 images, %2 up to date").arg(m_scan.TotalFileCount).arg(m_scan.UpToDate)
        + extraCounts(m_tally.counts(), true) + u'\n';
    text += Cli::tr("Estimated time %1\n").arg(clockText(clockParts(estimateSeconds)));
    out(text);
}

void ScanPrinter::printStopped(double estimateSeconds) const
{
    // A script reading the JSON still gets a document, which says so.
    if (m_json)
        printJson(json(estimateSeconds, true));
}

/// The folders listed so far, the totals, the estimate.
QJsonObject ScanPrinter::json(double estimateSeconds, bool stopped) const
{
    QJsonArray folders;
    for (int i = 1; i < m_scan.ListCursor; ++i) {
        const auto at = static_cast<std::size_t>(i);
        folders.append(QJsonObject{{QStringLiteral("path"), platform::displayPath(m_scan.DirPath[at])},
                                   {QStringLiteral("images"), m_scan.DirImageCount[at]}});
    }
    QJsonObject counts{{QStringLiteral("images"), m_tally.counts().images}, {QStringLiteral("upToDate"), m_scan.UpToDate}};
    addExtraCounts(counts, m_tally.counts());
    return {{QStringLiteral("folders"), folders},
            {QStringLiteral("totals"), counts},
            {QStringLiteral("estimateSeconds"), estimateSeconds},
            {QStringLiteral("stopped"), stopped},
            {QStringLiteral("problems"), entriesJson(m_tally.problems())}};
}

}  // namespace brevora::cli
