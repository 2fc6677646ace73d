#include "presenter.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace brevora {

namespace {

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr std::size_t kProblemsListed = 10;
constexpr std::size_t kUnreadableNamed = 5;

/// Splits seconds into a clock's fields and shows its text on a control.
void buildClock(double seconds, qint64& hours, int& minutes, int& secs, WindowModel& window, Control display)
{
    const ClockParts parts = clockParts(seconds);
    hours = parts.hours;
    minutes = parts.minutes;
    secs = parts.seconds;
    window.setText(display, clockText(parts));
}

}  // namespace

QString problemLines(const std::vector<ImageProblem>& problems, std::size_t shown)
{
    QString lines;
    shown = std::min(problems.size(), shown);
    for (std::size_t i = 0; i < shown; ++i)
        lines += QStringLiteral("\n%1 - %2").arg(platform::displayPath(problems[i].path), problems[i].reason);
    if (problems.size() > shown)
        lines += u'\n' + QCoreApplication::translate("brevora::Presenter", "... and %1 more").arg(problems.size() - shown);
    return lines;
}

Presenter::Presenter(State& state, WindowModel& window, Dialogs& dialogs, SettingsPort& settings, const Clock& clock,
                     QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_window(window)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_clock(clock)
    , m_ledger(&m_runner.ledger())
{
    connect(&m_scanner, &ScanController::finished, this, &Presenter::scanFinished);
    connect(&m_runner, &RunController::folderStarted, this, &Presenter::folderStarted);
    connect(&m_runner, &RunController::entryHandled, this, &Presenter::entryHandled);
    connect(&m_runner, &RunController::folderDone, this, [this] { endOfDirectory(); });
    connect(&m_runner, &RunController::finished, this, [this] { runFinished(); });
    connect(&m_runner, &RunController::stopped, this, &Presenter::halted);
}

Presenter::~Presenter() = default;

void Presenter::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

void Presenter::requestStop()
{
    if (!m_busy || m_stopRequested)
        return;
    m_stopRequested = true;
    if (m_scanner.busy())
        m_scanner.requestStop();
    else if (m_runner.busy())
        m_runner.requestStop();
}

void Presenter::halted()
{
    setBusy(false);
    emit stopped();
}

// --- The scan ----------------------------------------------------------------

void Presenter::ScanAndStore(bool store)
{
    State& s = m_state;
    m_storeAfterScan = store;
    s.TotalFileCount = 0;
    s.DirPath.assign(2, QString());
    s.DirImageCount.assign(2, 0);
    s.DirPath[1] = m_window.path(Control::SourceDirectory) + platform::separator();
    s.DirCount = 1;
    s.ListCursor = 1;
    m_window.clearItems(Control::ListAtoB);
    setBusy(true);
    m_scanner.start(s.DirPath[1], {m_window.path(Control::TargetDirectory), copySpec()});
}

void Presenter::scanFinished(const ScanReport& report)
{
    if (report.end == ScanReport::End::Stopped || m_stopRequested) {
        halted();
        return;
    }
    State& s = m_state;
    m_scan = report;
    s.DirPath = report.DirPath;
    s.DirImageCount = report.DirImageCount;
    s.DirCount = report.DirCount;
    s.ListCursor = report.ListCursor;
    s.TotalFileCount = report.TotalFileCount;
    s.Originals = report.Originals;
    // The scan ends where the failure stood; only a missing entry is told.
    if (report.end == ScanReport::End::SourceMissing)
        m_dialogs.message(tr("Folders not selected. Select them and Scan again"));
    else if (report.end == ScanReport::End::Complete)
        showScan();
    // Closing the window while a message was open ends the program as EXIT
    // does: nothing is stored.
    if (m_stopRequested) {
        halted();
        return;
    }
    if (m_storeAfterScan)
        m_settings.StoreSettings();
    setBusy(false);
    emit scanDone();
}

void Presenter::showScan()
{
    State& s = m_state;
    QStringList lines{QString::number(s.DirCount) + tr(" Directories Found")};
    for (const ScanListingLine& line : m_scan.listing())
        lines << QString::number(line.images) + tr(" Files  -   ") + platform::displayPath(line.folder);
    if (const QString copies = scanCopiesLine(); !copies.isEmpty())
        lines << copies;
    m_window.addItems(Control::ListAtoB, lines);
    m_window.setShown(Control::Label10, true);

    s.TimePerImage = storedPerImageSeconds(m_settings.storedTimePerImage());

    m_window.setText(Control::DispFCTot, signedText(s.TotalFileCount));
    m_window.setShown(Control::DispFCTot, true);
    // Copies already up to date and files kept cost next to nothing: only
    // the rest counts.
    s.TimeTot = estimateFromCount(m_scan.totals().toFit(), s.TimePerImage);
    DispTimeTotBuild();
    m_window.setShown(Control::DispTimeTot, true);
    m_window.setShown(Control::Label9, true);
    m_window.setShown(Control::Label14, true);
    m_window.setShown(Control::Label15, true);
    reportUnreadableFolders();
}

QString Presenter::scanCopiesLine() const
{
    const ScanTotals totals = m_scan.totals();
    if (totals.upToDate == 0 && totals.damaged == 0 && totals.kept() == 0)
        return {};
    QString line = totals.upToDate == 1 ? tr("1 copy already up to date") : tr("%1 copies already up to date").arg(totals.upToDate);
    if (totals.damaged > 0)
        line += totals.damaged == 1 ? tr(", 1 damaged copy to make again") : tr(", %1 damaged copies to make again").arg(totals.damaged);
    if (totals.kept() > 0)
        line += tr(", %1 kept").arg(totals.kept());
    return line;
}

void Presenter::reportUnreadableFolders()
{
    std::vector<ImageProblem> folders;
    for (const FolderProblem& folder : m_scan.UnreadableFolders)
        folders.push_back({folder.path, folder.error.reason(), Outcome::Unreadable, 0, {}});
    if (folders.empty())
        return;
    QString text = folders.size() == 1 ? tr("1 folder could not be read:")
                                       : tr("%1 folders could not be read:").arg(folders.size());
    text += problemLines(folders, kUnreadableNamed);
    text += tr("\n\nTheir photographs are not counted and will not be resized.");
    m_dialogs.message(text);
}

// --- The run -----------------------------------------------------------------

void Presenter::BuildDirectories()
{
    // Fixed now: whatever the user does with the window during the run, the
    // run works on what was picked and scanned.
    RunPlan plan = planFromScan(m_scan, {m_window.path(Control::TargetDirectory), copySpec()});
    plan.writer = m_writer;
    m_ledger = &m_runner.ledger();
    setBusy(true);
    startRun();
    m_runner.start(std::move(plan));
}

CopySpec Presenter::copySpec() const
{
    return {m_state.VIWidth, m_state.VIHeight, presetFromFlags(m_state.ResizeQuality), m_metadata};
}

void Presenter::startRun()
{
    State& s = m_state;
    s.StartRun = m_clock.now();
    s.FilesProcessed = 0;
    m_perImageAtStart = s.TimePerImage;
    m_lastRepaint.invalidate();

    m_window.setShown(Control::Label4, true);
    m_window.setText(Control::Label4, tr("Processing - Please do not Interrupt the Process"));
    m_window.setTextColour(Control::Label4, kGreen);
    m_window.setShown(Control::ExitButton, false);
    for (const Control c : {Control::Label9, Control::Label10, Control::Label11, Control::Label12,
                            Control::Label13, Control::Label14, Control::DispFCTot, Control::DispFCLeft,
                            Control::ProgressBar1, Control::DispTimeTot, Control::DispTimeLeft,
                            Control::PCLeft, Control::Label16})
        m_window.setShown(c, true);

    s.FilesLeft = s.TotalFileCount;
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    s.TimeTot = estimateFromCount(m_scan.totals().toFit(), s.TimePerImage);
    DispTimeTotBuild();
    s.TimeLeft = s.TimeTot - s.TimeProc;
    DispTimeLeftBuild();
    showTimeLeft();
}

void Presenter::folderStarted(std::size_t index, const FolderReady& folder)
{
    State& s = m_state;
    s.RunDirIndex = static_cast<int>(index) + 1;
    s.CurrentDir = folder.source;
    s.NewDirectory = folder.mirrored;
}

void Presenter::entryHandled(const EntryReport& entry)
{
    m_state.FileName = entry.name;
    m_state.NewFileName = m_state.NewDirectory + entry.name;
    recordEntry(entry);
    if (m_state.FilesProcessed != 0)
        progressUpdate();
    // Entries faster than the eye (copies up to date) would spend the run
    // repainting: at most about 30 pictures a second, the captions all set
    // in order all the same.
    if (m_lastRepaint.isValid() && m_lastRepaint.elapsed() < m_repaintEveryMs)
        return;
    m_window.repaintNow();
    if (!m_window.isMinimized())
        m_window.showAndActivate();
    m_lastRepaint.start();
}

void Presenter::recordEntry(const EntryReport& entry)
{
    State& s = m_state;
    // The run's ledger has counted the entry before it is reported here.
    s.FilesProcessed = ledger().counts().handled;
    s.ImageCheck = s.FileName.right(4).toLower();
    s.OldFileName = s.CurrentDir + s.FileName;
    if (entry.result.outcome.kind == Outcome::NotAnImage)
        return;
    s.FWidth = entry.result.original.width;
    s.FHeight = entry.result.original.height;
    s.NewWidth = entry.result.fitted.width;
    s.NewHeight = entry.result.fitted.height;
}

void Presenter::progressUpdate()
{
    State& s = m_state;
    // With nothing counted there is nothing to divide by.
    const double percent = s.TotalFileCount != 0
        ? static_cast<double>(s.FilesProcessed) / s.TotalFileCount * 100
        : 100.0;
    m_window.setText(Control::PCLeft, signedText(static_cast<int>(std::floor(percent))));
    m_window.setText(Control::DispFileName, platform::displayPath(s.OldFileName));
    s.BarPerCent = std::min(static_cast<float>(percent), 100.0f);
    m_window.setValue(Control::ProgressBar1, static_cast<int>(s.BarPerCent));
    s.FilesLeft = s.TotalFileCount - s.FilesProcessed;
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    s.TimeProc = elapsedSeconds(s.StartRun, m_clock.now());
    // The clocks count the images to fit, as the scan's estimate does:
    // copies up to date and files kept take next to no time.
    const RunCounts& counts = ledger().counts();
    if (counts.worked() > 0)
        s.TimePerImage = (9 * s.TimePerImage + s.TimeProc / counts.worked()) / 10;
    s.TimeTot = estimateFromCount(counts.toFit, s.TimePerImage);
    s.TimeLeft = estimateFromCount(counts.toFitLeft(), s.TimePerImage);
    DispTimeLeftBuild();
    showTimeLeft();
    DispTimeTotBuild();
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
}

void Presenter::endOfDirectory()
{
    State& s = m_state;
    s.FileName.clear();
    s.FilesLeft = s.TotalFileCount - s.FilesProcessed;
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    s.TimeProc = elapsedSeconds(s.StartRun, m_clock.now());
    s.TimeTot = estimateFromCount(ledger().counts().toFit, s.TimePerImage);
    s.TimeLeft = s.TimeTot - s.TimeProc;
    DispTimeLeftBuild();
    m_window.repaintNow();
    showTimeLeft();
    DispTimeTotBuild();
}

void Presenter::runFinished()
{
    if (m_stopRequested) {
        halted();
        return;
    }
    endRun();
    reportProblems();
    if (m_stopRequested) {
        halted();
        return;
    }
    setBusy(false);
    emit runDone();
}

void Presenter::endRun()
{
    State& s = m_state;
    m_window.setText(Control::DispFileName, tr("FINISHED"));
    m_window.setShown(Control::ExitButton, true);
    m_window.setTextColour(Control::Label4, kRed);
    m_window.setText(Control::Label4, tr("Finished"));
    s.TimeTot = elapsedSeconds(s.StartRun, m_clock.now());
    DispTimeTotBuild();
    m_window.setText(Control::DispTimeLeft, QStringLiteral("0"));
    m_window.setText(Control::DispFCLeft, QStringLiteral("0"));
    m_window.setText(Control::PCLeft, QStringLiteral("100"));
    m_window.setValue(Control::ProgressBar1, 100);
    // Only fitted images teach the time an image takes; a run that fitted
    // none keeps what the scan read.
    const RunCounts& counts = ledger().counts();
    const int fitted = counts.written + counts.remade;
    s.TimePerImage = fitted > 0 ? s.TimeTot / fitted : m_perImageAtStart;
    m_settings.StoreSettings();
    m_window.setShown(Control::Label4, true);
    m_window.addItems(Control::ListAtoB, {endLine()});
    emit runEnded();
}

QString Presenter::endLine() const
{
    const RunCounts& c = ledger().counts();
    QString line = c.written == 1 ? tr("1 copy written") : tr("%1 copies written").arg(c.written);
    if (c.upToDate > 0)
        line += tr(", %1 already up to date").arg(c.upToDate);
    if (c.remade > 0)
        line += c.remade == 1 ? tr(", 1 damaged copy made again") : tr(", %1 damaged copies made again").arg(c.remade);
    if (c.kept() > 0)
        line += tr(", %1 kept").arg(c.kept());
    return line;
}

void Presenter::reportProblems()
{
    const RunLedger& ledger = this->ledger();
    const std::vector<ImageProblem>& gone = ledger.goneFolders();
    const std::vector<ImageProblem>& failures = ledger.failures();
    const std::vector<ImageProblem>& remarks = ledger.remarks();
    const std::vector<ImageProblem>& kept = ledger.kept();
    const int appeared = ledger.counts().appeared;
    QString text;
    if (!gone.empty()) {
        const std::size_t count = gone.size();
        text = count == 1 ? tr("1 folder could not be read:")
                          : tr("%1 folders could not be read:").arg(count);
        text += problemLines(gone, kUnreadableNamed);
        text += tr("\n\nTheir photographs were not resized.");
        if (!failures.empty() || !remarks.empty())
            text += QStringLiteral("\n\n");
    }
    if (!failures.empty()) {
        const std::size_t count = failures.size();
        text += count == 1 ? tr("1 image could not be resized:")
                           : tr("%1 images could not be resized:").arg(count);
        text += problemLines(failures, kProblemsListed);
        if (!remarks.empty())
            text += tr("\n\nThe decoder also remarked on these images:");
    } else if (!remarks.empty()) {
        text += gone.empty() ? tr("Every image was resized; the decoder remarked on these:")
                                               : tr("The decoder remarked on these images:");
    }
    if (!remarks.empty())
        text += problemLines(remarks, kProblemsListed);
    if (!kept.empty()) {
        // Not failures: files that are someone's, or copies someone changed.
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += kept.size() == 1 ? tr("1 file in the target was kept:") : tr("%1 files in the target were kept:").arg(kept.size());
        text += problemLines(kept, kProblemsListed);
    }
    if (!ledger.widerTarget().isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += tr("The target folder %1 lets in people who cannot open the source folder; the copies in it were "
                   "made as private as their photographs.")
                    .arg(platform::displayPath(ledger.widerTarget()));
    }
    if (appeared > 0) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += appeared == 1
            ? tr("1 image appeared after the scan and was left for the next run.")
            : tr("%1 images appeared after the scan and were left for the next run.")
                  .arg(appeared);
    }
    if (!text.isEmpty())
        m_dialogs.message(text);
}

// --- Clocks ------------------------------------------------------------------

void Presenter::DispTimeTotBuild()
{
    State& s = m_state;
    buildClock(s.TimeTot, s.TimeTotHrs, s.TimeTotMins, s.TimeTotSecs, m_window, Control::DispTimeTot);
}

void Presenter::DispTimeLeftBuild()
{
    State& s = m_state;
    if (s.TimeLeft < 0)
        s.TimeLeft = 0;
    buildClock(s.TimeLeft, s.TimeLeftHrs, s.TimeLeftMins, s.TimeLeftSecs, m_window, Control::DispTimeLeft);
}

void Presenter::showTimeLeft()
{
    if (m_state.TimeLeft < 1)
        m_window.setText(Control::DispTimeLeft, tr("<1 sec"));
}

}  // namespace brevora
