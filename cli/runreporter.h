#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

#include "outcome.h"
#include "runcontroller.h"
#include "scancontroller.h"

namespace brevora::cli {

/// A file the terminal names, and why: a failure, or a file kept at a
/// copy's name.
struct NamedEntry {
    Outcome kind = Outcome::Written;
    QString path;    ///< as shown; for a kept file, where it stands in the target
    QString source;  ///< the original a kept file stands for; empty for a failure
    QString reason;
};

/// The counts of a scan or a run as the terminal reports them.
struct RunCounts {
    int images = 0;
    int written = 0;
    int upToDate = 0;
    int failed = 0;
    /// Damaged copies made again, or, after a scan alone, to make again.
    int remade = 0;
    int keptNotOurs = 0;
    int keptChanged = 0;
    int keptOtherPhotograph = 0;

    int kept() const { return keptNotOurs + keptChanged + keptOtherPhotograph; }
};

/// The one place the terminal counts what a scan and a run came to: the
/// counts, the failures and the kept files, each with its path. Says
/// nothing itself; the printers render it.
class RunTally {
public:
    /// What counting one entry came to.
    enum class Tallied {
        NotCounted,  ///< not an image: passed over
        Counted,     ///< counted, nothing to name
        Failure,     ///< counted and named: problems().back()
        Kept,        ///< counted and named: kept().back()
    };

    /// Starts from the scan: the images it counted, and the folders it could
    /// not read, as failures.
    explicit RunTally(const ScanReport& scan);

    /// Takes what the scan alone found of the copies (damaged ones to make
    /// again, files to keep); a run counts what each entry came to instead.
    void countScanJudgement(const ScanReport& scan);
    /// Counts one handled entry of the run.
    Tallied count(const EntryReport& entry);

    const RunCounts& counts() const { return m_counts; }
    /// Images handled so far.
    int handled() const { return m_handled; }
    const std::vector<NamedEntry>& problems() const { return m_problems; }
    /// Files at copies' names that were kept: named, never a failure.
    const std::vector<NamedEntry>& kept() const { return m_kept; }

private:
    RunCounts m_counts;
    int m_handled = 0;
    std::vector<NamedEntry> m_problems;
    std::vector<NamedEntry> m_kept;
};

/// The counts beside written, up to date and failed, only where there are
/// some, in a scan's or a run's words.
QString extraCounts(const RunCounts& counts, bool scan);
/// The same counts into a JSON report's totals.
void addExtraCounts(QJsonObject& totals, const RunCounts& counts);
/// Failures or kept files as a JSON report lists them.
QJsonArray entriesJson(const std::vector<NamedEntry>& entries);

/// Tells a run as it goes and how it ended: a line per folder (or a
/// progress line on a terminal), each failure and kept file on standard
/// error, the end line or the JSON report, and the exit status.
class RunReporter {
public:
    RunReporter(const ScanReport& scan, bool json);

    const RunTally& tally() const { return m_tally; }
    RunTally& tally() { return m_tally; }

    /// Names the folders the scan could not read.
    void nameScanProblems() const;
    /// Reports the run's entries and folders as they are handled; `folders`
    /// are the run's source folders in its order.
    void follow(RunController& runner, std::vector<QString> folders);
    /// The end line, or the JSON report.
    void end(bool stopped);
    /// The JSON report alone, as far as the run got.
    void printJson(bool stopped) const;
    /// 0 when nothing failed, 1 when something did; a stop has its own.
    int exitStatus() const;

private:
    void entryHandled(const EntryReport& entry);
    void folderDone(std::size_t index);
    void progress(const QString& current);

    RunTally m_tally;
    bool m_json = false;
    /// Whether a person watches: one progress line, rewritten.
    bool m_terminal = false;
    std::vector<QString> m_folders;
};

}  // namespace brevora::cli
