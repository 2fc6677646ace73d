#include "runreporter.h"

#include <QObject>

#include <utility>

#include "output.h"
#include "platform.h"
#include "terminal.h"

namespace brevora::cli {

namespace {

/// The name of an outcome kind as the JSON report gives it.
QString kindName(Outcome kind)
{
    switch (kind) {
    case Outcome::Written: return QStringLiteral("Written");
    case Outcome::UpToDate: return QStringLiteral("UpToDate");
    case Outcome::NotAnImage: return QStringLiteral("NotAnImage");
    case Outcome::RefusedSourceFolder: return QStringLiteral("RefusedSourceFolder");
    case Outcome::RefusedOriginal: return QStringLiteral("RefusedOriginal");
    case Outcome::RefusedSameFile: return QStringLiteral("RefusedSameFile");
    case Outcome::RefusedLinkedFolder: return QStringLiteral("RefusedLinkedFolder");
    case Outcome::RefusedFolderOfSource: return QStringLiteral("RefusedFolderOfSource");
    case Outcome::FolderNotMade: return QStringLiteral("FolderNotMade");
    case Outcome::NotDecodable: return QStringLiteral("NotDecodable");
    case Outcome::Damaged: return QStringLiteral("Damaged");
    case Outcome::TooLarge: return QStringLiteral("TooLarge");
    case Outcome::Unfittable: return QStringLiteral("Unfittable");
    case Outcome::NotRegularFile: return QStringLiteral("NotRegularFile");
    case Outcome::Unreadable: return QStringLiteral("Unreadable");
    case Outcome::WriteFailed: return QStringLiteral("WriteFailed");
    case Outcome::KeptNotOurs: return QStringLiteral("KeptNotOurs");
    case Outcome::KeptChanged: return QStringLiteral("KeptChanged");
    case Outcome::KeptOtherPhotograph: return QStringLiteral("KeptOtherPhotograph");
    case Outcome::RemadeDamaged: return QStringLiteral("RemadeDamaged");
    case Outcome::SameNameInRun: return QStringLiteral("SameNameInRun");
    case Outcome::NotHandled: return QStringLiteral("NotHandled");
    case Outcome::SourceFolderUnreadable: return QStringLiteral("SourceFolderUnreadable");
    }
    return QStringLiteral("Unknown");
}

/// A path cut from the left to fit `width` characters.
QString shortened(const QString& path, int width)
{
    if (width <= 3)
        return {};
    if (path.size() <= width)
        return path;
    return QStringLiteral("...") + path.right(width - 3);
}

void name(const NamedEntry& entry)
{
    err(entry.path + QStringLiteral(": ") + entry.reason);
}

}  // namespace

RunTally::RunTally(const ScanReport& scan)
{
    m_counts.images = scan.TotalFileCount;
    for (const FolderProblem& folder : scan.UnreadableFolders) {
        ++m_counts.failed;
        m_problems.push_back({Outcome::Unreadable, platform::displayPath(folder.path), {}, folder.error.reason()});
    }
}

void RunTally::countScanJudgement(const ScanReport& scan)
{
    m_counts.remade = scan.Damaged;
    m_counts.keptNotOurs = scan.KeptNotOurs;
    m_counts.keptChanged = scan.KeptChanged;
    m_counts.keptOtherPhotograph = scan.KeptOtherPhotograph;
}

RunTally::Tallied RunTally::count(const EntryReport& entry)
{
    const EntryOutcome& outcome = entry.result.outcome;
    if (outcome.kind == Outcome::NotAnImage)
        return Tallied::NotCounted;
    ++m_handled;
    switch (outcome.kind) {
    case Outcome::Written: ++m_counts.written; return Tallied::Counted;
    case Outcome::UpToDate: ++m_counts.upToDate; return Tallied::Counted;
    case Outcome::RemadeDamaged: ++m_counts.remade; return Tallied::Counted;
    case Outcome::KeptNotOurs: ++m_counts.keptNotOurs; break;
    case Outcome::KeptChanged: ++m_counts.keptChanged; break;
    case Outcome::KeptOtherPhotograph: ++m_counts.keptOtherPhotograph; break;
    default:
        ++m_counts.failed;
        m_problems.push_back({outcome.kind, platform::displayPath(outcome.path), {}, outcomeText(outcome)});
        return Tallied::Failure;
    }
    // Named where it stands, in the target: the original was not touched.
    m_kept.push_back({outcome.kind, platform::displayPath(copyPathOf(outcome, entry.name)),
                      platform::displayPath(outcome.path), outcomeText(outcome)});
    return Tallied::Kept;
}

QString extraCounts(const RunCounts& counts, bool scan)
{
    QString text;
    if (counts.remade > 0 && scan)
        text += counts.remade == 1 ? Cli::tr(", 1 damaged copy to make again")
                                   : Cli::tr(", %1 damaged copies to make again").arg(counts.remade);
    else if (counts.remade > 0)
        text += counts.remade == 1 ? Cli::tr(", 1 damaged copy made again")
                                   : Cli::tr(", %1 damaged copies made again").arg(counts.remade);
    if (counts.kept() > 0)
        text += Cli::tr(", %1 kept").arg(counts.kept());
    return text;
}

void addExtraCounts(QJsonObject& totals, const RunCounts& counts)
{
    totals.insert(QStringLiteral("damagedMadeAgain"), counts.remade);
    totals.insert(QStringLiteral("keptNotOurs"), counts.keptNotOurs);
    totals.insert(QStringLiteral("keptChanged"), counts.keptChanged);
    totals.insert(QStringLiteral("keptOtherPhotograph"), counts.keptOtherPhotograph);
}

QJsonArray entriesJson(const std::vector<NamedEntry>& entries)
{
    QJsonArray list;
    for (const NamedEntry& entry : entries) {
        QJsonObject object{{QStringLiteral("kind"), kindName(entry.kind)},
                           {QStringLiteral("path"), entry.path},
                           {QStringLiteral("reason"), entry.reason}};
        if (isKept(entry.kind))
            object.insert(QStringLiteral("source"), entry.source);
        list.append(object);
    }
    return list;
}

RunReporter::RunReporter(const ScanReport& scan, bool json)
    : m_tally(scan)
    , m_json(json)
    , m_terminal(!json && outputIsTerminal())
{
}

void RunReporter::nameScanProblems() const
{
    for (const NamedEntry& problem : m_tally.problems())
        name(problem);
}

void RunReporter::follow(RunController& runner, std::vector<QString> folders)
{
    m_folders = std::move(folders);
    QObject::connect(&runner, &RunController::entryHandled, [this](const EntryReport& entry) { entryHandled(entry); });
    QObject::connect(&runner, &RunController::folderDone, [this](std::size_t index) { folderDone(index); });
}

void RunReporter::entryHandled(const EntryReport& entry)
{
    switch (m_tally.count(entry)) {
    case RunTally::Tallied::NotCounted: return;
    case RunTally::Tallied::Counted: break;
    case RunTally::Tallied::Failure:
        if (m_terminal)
            out(QStringLiteral("\r\x1b[K"));
        name(m_tally.problems().back());
        break;
    case RunTally::Tallied::Kept:
        if (m_terminal)
            out(QStringLiteral("\r\x1b[K"));
        name(m_tally.kept().back());
        break;
    }
    if (m_terminal)
        progress(platform::displayPath(entry.result.outcome.path));
}

void RunReporter::folderDone(std::size_t index)
{
    if (m_json || m_terminal)
        return;
    out(Cli::tr("%1 of %2 images  -   %3\n")
            .arg(m_tally.handled())
            .arg(m_tally.counts().images)
            .arg(platform::displayPath(m_folders[index])));
}

void RunReporter::progress(const QString& current)
{
    const int images = m_tally.counts().images;
    const int handled = m_tally.handled();
    const int percent = images != 0 ? handled * 100 / images : 100;
    const QString head = Cli::tr("%1% %2 left  ").arg(percent, 3).arg(images - handled);
    const int width = terminalWidth() - 1;
    const QString line = (head + shortened(current, width - static_cast<int>(head.size()))).left(width);
    out(QStringLiteral("\r\x1b[K") + line);
}

void RunReporter::end(bool stopped)
{
    if (m_terminal)
        out(QStringLiteral("\r\x1b[K"));
    if (m_json) {
        printJson(stopped);
        return;
    }
    const RunCounts& counts = m_tally.counts();
    out(Cli::tr("%1 images: %2 written, %3 up to date%4, %5 failed%6\n")
            .arg(counts.images)
            .arg(counts.written)
            .arg(counts.upToDate)
            .arg(extraCounts(counts, false))
            .arg(counts.failed)
            .arg(stopped ? Cli::tr(" (stopped)") : QString()));
}

void RunReporter::printJson(bool stopped) const
{
    const RunCounts& counts = m_tally.counts();
    QJsonObject totals{{QStringLiteral("images"), counts.images},
                       {QStringLiteral("written"), counts.written},
                       {QStringLiteral("upToDate"), counts.upToDate},
                       {QStringLiteral("failed"), counts.failed}};
    addExtraCounts(totals, counts);
    cli::printJson({{QStringLiteral("totals"), totals},
                    {QStringLiteral("stopped"), stopped},
                    {QStringLiteral("problems"), entriesJson(m_tally.problems())},
                    {QStringLiteral("kept"), entriesJson(m_tally.kept())}});
}

int RunReporter::exitStatus() const
{
    return m_tally.counts().failed == 0 ? 0 : 1;
}

}  // namespace brevora::cli
