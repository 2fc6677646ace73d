/*
 * Reports a run on the command line from the RunLedger the run keeps, counting nothing itself.
 * follow connects to the RunController's signals. On each handled entry the reporter names, on
 * standard error, the failures and kept files the ledger has gained since the last entry, and it
 * keeps its own position in each list so that every entry is named once. On a terminal it keeps
 * one progress line, rewritten in place and cleared before any other text; otherwise it prints a
 * line per finished folder, and in JSON mode it prints neither. At the end it prints a summary
 * line or the JSON report, and exitStatus turns the ledger into 0 or 1.
 */
#include "runreporter.h"

#include <QObject>

#include <utility>

#include "output.h"
#include "platform/platform.h"
#include "runwords.h"
#include "terminal.h"

namespace brevora::cli {

namespace {

/// The name of an outcome kind as the JSON report gives it.
QString kindName(Outcome kind)
{
    // Fixed English names built from literals, never translated, so a script reading the JSON can
    // match on them whatever the language.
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
    case Outcome::Unsupported: return QStringLiteral("Unsupported");
    case Outcome::Damaged: return QStringLiteral("Damaged");
    case Outcome::TooLarge: return QStringLiteral("TooLarge");
    case Outcome::Unfittable: return QStringLiteral("Unfittable");
    case Outcome::EncodeFailed: return QStringLiteral("EncodeFailed");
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
    // Reached only for a value outside the kinds named above.
    return QStringLiteral("Unknown");
}

/// A path cut from the left to fit `width` characters.
QString shortened(const QString& path, int width)
{
    // At three columns or fewer there is no room for "..." plus one character, so nothing is
    // shown.
    if (width <= 3)
        return {};
    if (path.size() <= width)
        return path;
    // For example, "/photos/2019/trip" at width 10 keeps its last 7 characters and becomes
    // "...19/trip".
    return QStringLiteral("...") + path.right(width - 3);
}

/// A path and what befell it, in the engine's words.
QString about(const QString& path, const QString& reason)
{
    //: A path (%1), then what befell it (%2).
    return Cli::tr("%1: %2").arg(platform::displayPath(path), reason);
}

/// One line on standard error for a problem or a kept file.
void name(const ImageProblem& entry)
{
    err(about(entry.path, entry.reason));
}

}  // namespace

QStringList extraCounts(int remade, int kept, bool scan)
{
    QStringList counts;
    // A scan says how many damaged copies it will make again; a run says how many it made again.
    if (remade > 0)
        counts << (scan ? RunWords::damagedToMakeAgain(remade) : RunWords::damagedMadeAgain(remade));
    if (kept > 0)
        counts << RunWords::kept(kept);
    return counts;
}

void addExtraCounts(QJsonObject& totals, int remade, int keptNotOurs, int keptChanged, int keptOtherPhotograph)
{
    totals.insert(QStringLiteral("damagedMadeAgain"), remade);
    totals.insert(QStringLiteral("keptNotOurs"), keptNotOurs);
    totals.insert(QStringLiteral("keptChanged"), keptChanged);
    totals.insert(QStringLiteral("keptOtherPhotograph"), keptOtherPhotograph);
}

QJsonArray entriesJson(const std::vector<ImageProblem>& entries)
{
    QJsonArray list;
    for (const ImageProblem& entry : entries) {
        QJsonObject object{{QStringLiteral("kind"), kindName(entry.kind)},
                           {QStringLiteral("path"), platform::displayPath(entry.path)},
                           {QStringLiteral("reason"), entry.reason}};
        // Only kept entries carry the original they were compared with.
        if (isKept(entry.kind))
            object.insert(QStringLiteral("source"), platform::displayPath(entry.source));
        // A folder gone during the run, named once with what it held.
        if (entry.kind == Outcome::SourceFolderUnreadable)
            object.insert(QStringLiteral("images"), entry.images);
        list.append(object);
    }
    return list;
}

RunReporter::RunReporter(bool json)
    : m_json(json)
    , m_terminal(!json && outputIsTerminal())
{
}

void RunReporter::nameScanProblems(const RunLedger& ledger) const
{
    for (const ImageProblem& problem : ledger.unreadableAtScan())
        name(problem);
}

void RunReporter::follow(const RunController& runner, std::vector<QString> folders)
{
    // Later handlers read the ledger through this pointer, and the lambdas capture this. The
    // runner and the reporter therefore both have to stay alive while the connections can fire.
    m_runner = &runner;
    m_folders = std::move(folders);
    // Only stored here; folderDone and progress read the latest copy.
    QObject::connect(&runner, &RunController::progressed, [this](const RunProgress& progress) { m_progress = progress; });
    QObject::connect(&runner, &RunController::folderStarted, [this](std::size_t, const FolderReady& folder) { folderStarted(folder); });
    QObject::connect(&runner, &RunController::entryHandled, [this](const EntryReport& entry) { entryHandled(entry); });
    QObject::connect(&runner, &RunController::folderDone, [this](std::size_t index) { folderDone(index); });
}

void RunReporter::clearProgress() const
{
    if (m_terminal)
        out(QStringLiteral("\r\x1b[K"));
}

void RunReporter::folderStarted(const FolderReady& folder)
{
    const QString& wider = m_runner->ledger().widerTarget();
    // The wider target is named once, at the first folder start after the ledger reports one.
    if (!m_widerTargetNamed && !wider.isEmpty()) {
        m_widerTargetNamed = true;
        clearProgress();
        err(about(wider, widerTargetText()));
    }
    // Only a folder whose source is gone is named here, and it is taken from the last entry of the
    // ledger's gone folders.
    if (!folder.sourceGone())
        return;
    clearProgress();
    name(m_runner->ledger().goneFolders().back());
}

void RunReporter::entryHandled(const EntryReport& entry)
{
    const RunLedger& ledger = m_runner->ledger();
    // What the ledger took from this entry and named: told once, here.
    const bool named = ledger.failures().size() > m_failuresNamed || ledger.kept().size() > m_keptNamed;
    if (named)
        clearProgress();
    for (; m_failuresNamed < ledger.failures().size(); ++m_failuresNamed)
        name(ledger.failures()[m_failuresNamed]);
    for (; m_keptNamed < ledger.kept().size(); ++m_keptNamed)
        name(ledger.kept()[m_keptNamed]);
    // The line is not redrawn for entries that turned out not to be images.
    if (m_terminal && entry.result.outcome.kind != Outcome::NotAnImage)
        progress();
}

void RunReporter::folderDone(std::size_t index)
{
    // On a terminal the progress line already shows this, and JSON mode keeps standard output for
    // the document.
    if (m_json || m_terminal)
        return;
    //: A folder done: images handled so far (%1) of the scan's count, then
    //: the folder (%2). The English text keeps "images" for one image too.
    out(Cli::tr("%1 of %n images  -   %2\n", nullptr, m_progress.images)
            .arg(m_progress.handled)
            .arg(platform::displayPath(m_folders[index])));
}

void RunReporter::progress()
{
    const QString current = platform::displayPath(m_progress.current);
    // The percent is padded to three characters so the line keeps its shape as the number grows.
    const QString head = Cli::tr("%1% %n left  ", nullptr, m_progress.imagesLeft).arg(m_progress.wholePercent(), 3);
    // One column short of the terminal's width, so that the line does not wrap and the next \r
    // still returns to its start.
    const int width = terminalWidth() - 1;
    // The path gets whatever room is left after the head. The whole line is cut to width again in
    // case the head alone is wider.
    const QString line = (head + shortened(current, width - static_cast<int>(head.size()))).left(width);
    // \r moves to column 0 and ESC [K erases to the end of the line before the new text is
    // written.
    out(QStringLiteral("\r\x1b[K") + line);
}

void RunReporter::end(const RunLedger& ledger) const
{
    // Cleared first, so the end line or the JSON does not follow a half-drawn progress line.
    clearProgress();
    if (m_json) {
        printJson(ledger);
        return;
    }
    const RunCounts& counts = ledger.counts();
    const QString said = RunWords::list(QStringList{Cli::tr("%n written", nullptr, counts.written),
                                                    Cli::tr("%n up to date", nullptr, counts.upToDate)}
                                        + extraCounts(counts.remade, counts.kept(), false)
                                        + QStringList{Cli::tr("%n failed", nullptr, counts.failed)});
    //: The run's end: the images the run went over, then what became of
    //: them (%1). The English text keeps "images" for one image too.
    out((ledger.stopped() ? Cli::tr("%n images: %1 (stopped)\n", nullptr, counts.images)
                          : Cli::tr("%n images: %1\n", nullptr, counts.images))
            .arg(said));
}

void RunReporter::printJson(const RunLedger& ledger) const
{
    const RunCounts& counts = ledger.counts();
    QJsonObject totals{{QStringLiteral("images"), counts.images},
                       {QStringLiteral("written"), counts.written},
                       {QStringLiteral("upToDate"), counts.upToDate},
                       {QStringLiteral("failed"), counts.failed}};
    addExtraCounts(totals, counts.remade, counts.keptNotOurs, counts.keptChanged, counts.keptOtherPhotograph);
    QJsonObject report{{QStringLiteral("totals"), totals},
                       {QStringLiteral("stopped"), ledger.stopped()},
                       {QStringLiteral("problems"), entriesJson(ledger.problems())},
                       {QStringLiteral("kept"), entriesJson(ledger.kept())}};
    if (!ledger.widerTarget().isEmpty())
        report.insert(QStringLiteral("widerTarget"), platform::displayPath(ledger.widerTarget()));
    cli::printJson(report);
}

int RunReporter::exitStatus(const RunLedger& ledger)
{
    // Whether the ledger counts as clean is the ledger's own rule; the reporter only maps it to 0
    // or 1.
    return ledger.clean() ? 0 : 1;
}

}  // namespace brevora::cli
