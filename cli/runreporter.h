#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

#include "run/runcontroller.h"
#include "run/runledger.h"
#include "run/runprogress.h"

namespace brevora::cli {

/// The counts beside written, up to date and failed, only where there are
/// some, in a scan's words (to make again) or a run's (made again).
QStringList extraCounts(int remade, int kept, bool scan);
/// The same counts into a JSON report's totals.
void addExtraCounts(QJsonObject& totals, int remade, int keptNotOurs, int keptChanged, int keptOtherPhotograph);
/// Problems or kept files as a JSON report lists them.
QJsonArray entriesJson(const std::vector<ImageProblem>& entries);

/// Tells a run as it goes and how it ended, from the run's ledger: a line
/// per folder (or a progress line on a terminal), each problem and kept file
/// on standard error once, the end line or the JSON report, and the exit
/// status. It counts nothing itself.
class RunReporter {
public:
    explicit RunReporter(bool json);

    /// Names the folders the scan could not read.
    void nameScanProblems(const RunLedger& ledger) const;
    /// Reports the run's entries and folders as they are handled.
    void follow(const RunController& runner, std::vector<QString> folders);
    /// The end line, or the JSON report.
    void end(const RunLedger& ledger) const;
    /// The JSON report alone, as far as the run got.
    void printJson(const RunLedger& ledger) const;
    /// 0 when nothing failed, 1 when something did; a stop has its own.
    static int exitStatus(const RunLedger& ledger);

private:
    void folderStarted(const FolderReady& folder);
    void entryHandled(const EntryReport& entry);
    void folderDone(std::size_t index);
    /// The progress line, rewritten in place.
    void progress();
    void clearProgress() const;

    const RunController* m_runner = nullptr;
    bool m_json = false;
    /// Whether a person watches: one progress line, rewritten.
    bool m_terminal = false;
    std::vector<QString> m_folders;
    /// Where the run stood at its last report.
    RunProgress m_progress;
    /// How much of the ledger's lists has been named already.
    std::size_t m_failuresNamed = 0;
    std::size_t m_keptNamed = 0;
    bool m_widerTargetNamed = false;
};

}  // namespace brevora::cli
