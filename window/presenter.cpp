/*
 * Drives the window through a scan and then a resizing run. It starts the scanner and runner,
 * listens for their signals, copies each report into the shared State and writes captions, clocks
 * and the summary list through the WindowModel. Busy goes up when a scan or run starts and down
 * when it ends or halts, and each change is announced by busyChanged. A stop request goes to
 * whichever controller is working. A stop can arrive while a message box is open, so
 * m_stopRequested is checked again after each message before anything is stored or announced.
 */
#include "presenter.h"

#include <QStringList>

#include <algorithm>

#include "platform/platform.h"
#include "runwords.h"

namespace brevora {

namespace {

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
// At most this many failures, remarks or kept files are named in each section of the end message.
// The rest are summed up in one "... and N more" line.
constexpr std::size_t kProblemsListed = 10;
// Folder lists are cut shorter than image lists, both at scan time and after a run.
constexpr std::size_t kUnreadableNamed = 5;

/// Shows seconds as a clock on a control.
void buildClock(double seconds, WindowModel& window, Control display)
{
    // clockParts splits the seconds and clockText formats them. A control shown this way always
    // reads as a clock, never as a plain number.
    window.setText(display, clockText(clockParts(seconds)));
}

/// The head of a list of folders that could not be read.
QString unreadableFolders(std::size_t count)
{
    return Presenter::tr("%n folders could not be read:", nullptr, static_cast<int>(count));
}

}  // namespace

// Each line begins with a newline, so the result is appended straight after a heading. `shown` is
// clamped to the list's size. For example, 12 problems with shown 10 give ten lines plus "... and
// 2 more", while 3 problems give three lines and no tail.
QString problemLines(const std::vector<ImageProblem>& problems, std::size_t shown)
{
    QString lines;
    shown = std::min(problems.size(), shown);
    for (std::size_t i = 0; i < shown; ++i)
        //: A path (%1), then what befell it (%2).
        lines += u'\n' + Presenter::tr("%1 - %2").arg(platform::displayPath(problems[i].path), problems[i].reason);
    if (problems.size() > shown)
        lines += u'\n' + Presenter::tr("... and %n more", nullptr, static_cast<int>(problems.size() - shown));
    return lines;
}

// m_ledger points at the runner's ledger from the start, so ledger() can be read before any run
// has begun.
Presenter::Presenter(State& state, WindowModel& window, Dialogs& dialogs, SettingsPort& settings, const Clock& clock,
                     QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_window(window)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_ledger(&m_runner.ledger())
{
    m_runner.setClock(clock);
    connect(&m_scanner, &ScanController::finished, this, &Presenter::scanFinished);
    connect(&m_runner, &RunController::progressed, this, &Presenter::showProgress);
    connect(&m_runner, &RunController::entryHandled, this, &Presenter::entryHandled);
    // The runner's finished signal reaches runFinished through a lambda. The other signals connect
    // directly to their slots.
    connect(&m_runner, &RunController::finished, this, [this] { runFinished(); });
    connect(&m_runner, &RunController::stopped, this, &Presenter::halted);
}

Presenter::~Presenter() = default;

void Presenter::setBusy(bool busy)
{
    // Emits only on a real change. A halt after busy has already dropped stays silent.
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

void Presenter::requestStop()
{
    // Ignored when nothing is working or a stop is already asked. The scanner is asked first when
    // it is busy; otherwise the runner is.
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
    // Reached from the runner's stopped signal and from the stop checks in scanFinished and
    // runFinished.
    setBusy(false);
    emit stopped();
}

// --- The scan ----------------------------------------------------------------

void Presenter::ScanAndStore(bool store)
{
    State& s = m_state;
    // Remembered for scanFinished, which stores settings only for a scan started with store true.
    m_storeAfterScan = store;
    // The count and summary list are cleared before starting, so a stopped scan leaves them empty
    // rather than stale.
    s.TotalFileCount = 0;
    m_window.clearItems(Control::ListAtoB);
    setBusy(true);
    // A separator is appended to the source path before it is handed to the scanner.
    m_scanner.start(m_window.path(Control::SourceDirectory) + platform::separator(),
                    {m_window.path(Control::TargetDirectory), s.copy});
}

void Presenter::scanFinished(const ScanReport& report)
{
    // A stopped scan, or one whose stop was already asked, shows nothing, stores nothing and only
    // halts.
    if (report.end == ScanReport::End::Stopped || m_stopRequested) {
        halted();
        return;
    }
    State& s = m_state;
    m_scan = report;
    // Totals and originals are copied into State before any message, so a stop during the message
    // still leaves them current.
    s.TotalFileCount = report.totals.images;
    s.Originals = report.originals;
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
    // The list is built in order: a header with the folder count, one line per listed folder, then
    // the copies line if there is one.
    QStringList lines{RunWords::foldersFound(static_cast<int>(m_scan.folders.size()))};
    for (const ScannedFolder& folder : m_scan.listedFolders())
        lines << RunWords::folderLine(folder.images, platform::displayPath(folder.path));
    if (const QString copies = scanCopiesLine(); !copies.isEmpty())
        lines << copies;
    m_window.addItems(Control::ListAtoB, lines);
    m_window.setShown(Control::ImagesLabel, true);

    // The time per image comes from the stored settings. The total estimate is learned from the
    // scan totals with that rate.
    s.TimePerImage = storedPerImageSeconds(m_settings.storedTimePerImage());

    m_window.setText(Control::DispFCTot, signedText(s.TotalFileCount));
    m_window.setShown(Control::DispFCTot, true);
    s.TimeTot = learnedEstimate(m_scan.totals, s.TimePerImage).seconds;
    DispTimeTotBuild();
    m_window.setShown(Control::DispTimeTot, true);
    m_window.setShown(Control::EstimatedTimesLabel, true);
    m_window.setShown(Control::TotalLabel, true);
    m_window.setShown(Control::ClockUnitsLabel, true);
    reportUnreadableFolders();
}

QString Presenter::scanCopiesLine() const
{
    const ScanTotals& totals = m_scan.totals;
    // Empty when nothing is up to date, damaged or kept. Otherwise the line starts with the
    // up-to-date count, even when that count is zero.
    if (totals.upToDate == 0 && totals.damaged == 0 && totals.kept() == 0)
        return {};
    QStringList counts{tr("%n copies already up to date", nullptr, totals.upToDate)};
    if (totals.damaged > 0)
        counts << RunWords::damagedToMakeAgain(totals.damaged);
    if (totals.kept() > 0)
        counts << RunWords::kept(totals.kept());
    return RunWords::list(counts);
}

void Presenter::reportUnreadableFolders()
{
    // As a run over this scan would start: the ledger names them.
    const RunLedger atScan(planFromScan(m_scan, {}));
    const std::vector<ImageProblem>& folders = atScan.unreadableAtScan();
    if (folders.empty())
        return;
    QString text = unreadableFolders(folders.size());
    text += problemLines(folders, kUnreadableNamed);
    text += QStringLiteral("\n\n") + tr("Their photographs are not counted and will not be resized.");
    m_dialogs.message(text);
}

// --- The run -----------------------------------------------------------------

void Presenter::BuildDirectories()
{
    // Fixed now: whatever the user does with the window during the run, the
    // run works on what was picked and scanned.
    RunPlan plan = planFromScan(m_scan, {m_window.path(Control::TargetDirectory), m_state.copy});
    plan.writer = m_writer;
    plan.perImage = m_state.TimePerImage;
    // m_ledger is pointed at the runner's ledger again before starting, so counts read during the
    // run come from it.
    m_ledger = &m_runner.ledger();
    setBusy(true);
    // The run captions are shown before the runner starts.
    startRun();
    m_runner.start(std::move(plan));
}

void Presenter::startRun()
{
    State& s = m_state;
    s.FilesProcessed = 0;
    // Invalidating the timer makes the first handled entry repaint at once.
    m_lastRepaint.invalidate();

    m_window.setShown(Control::StatusLabel, true);
    m_window.setText(Control::StatusLabel, tr("Processing - Please do not Interrupt the Process"));
    m_window.setTextColour(Control::StatusLabel, kGreen);
    m_window.setShown(Control::ExitButton, false);
    for (const Control c : {Control::EstimatedTimesLabel, Control::ImagesLabel, Control::LeftToProcessLabel,
                            Control::ZeroPercentLabel, Control::HundredPercentLabel, Control::TotalLabel,
                            Control::DispFCTot, Control::DispFCLeft, Control::ProgressBar1, Control::DispTimeTot,
                            Control::DispTimeLeft, Control::PCLeft, Control::PercentSignLabel})
        m_window.setShown(c, true);
}

void Presenter::showProgress(const RunProgress& progress)
{
    State& s = m_state;
    // Every progress report first copies its numbers into State. The moment then chooses which
    // captions to refresh.
    s.FilesLeft = progress.imagesLeft;
    s.TimeProc = progress.elapsed;
    s.TimePerImage = progress.perImage;
    s.TimeTot = progress.total;
    s.TimeLeft = progress.left;
    switch (progress.moment) {
    case RunProgress::Moment::Start:
        m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
        DispTimeTotBuild();
        DispTimeLeftBuild();
        showTimeLeft();
        break;
    case RunProgress::Moment::Entry: progressUpdate(progress); break;
    case RunProgress::Moment::FolderDone: endOfDirectory(); break;
    // Shown once the run's end is known not to be a stop's.
    case RunProgress::Moment::End: break;
    }
}

void Presenter::entryHandled(const EntryReport&)
{
    // The run's ledger has counted the entry before it is reported here.
    m_state.FilesProcessed = ledger().counts().handled;
    // Entries faster than the eye (copies up to date) would spend the run
    // repainting: at most about 30 pictures a second, the captions all set
    // in order all the same.
    if (m_lastRepaint.isValid() && m_lastRepaint.elapsed() < m_repaintEveryMs)
        return;
    m_window.repaintNow();
    // A minimized window is repainted but is not raised or activated.
    if (!m_window.isMinimized())
        m_window.showAndActivate();
    m_lastRepaint.start();
}

void Presenter::progressUpdate(const RunProgress& progress)
{
    State& s = m_state;
    m_window.setText(Control::PCLeft, signedText(progress.wholePercent()));
    m_window.setText(Control::DispFileName, platform::displayPath(progress.current));
    m_window.setValue(Control::ProgressBar1, static_cast<int>(progress.barPercent()));
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    // The time-left clock is built first, and then showTimeLeft may replace it with "<1 sec".
    DispTimeLeftBuild();
    showTimeLeft();
    DispTimeTotBuild();
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
}

void Presenter::endOfDirectory()
{
    State& s = m_state;
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    DispTimeLeftBuild();
    m_window.repaintNow();
    showTimeLeft();
    DispTimeTotBuild();
}

void Presenter::runFinished()
{
    // The stop is checked before and after reportProblems, since a stop can come while its message
    // is open. In that case runDone is never emitted.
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
    const RunProgress& progress = m_runner.progress();
    m_window.setText(Control::DispFileName, tr("FINISHED"));
    m_window.setShown(Control::ExitButton, true);
    // The status turns red with "Finished", and the exit button comes back.
    m_window.setTextColour(Control::StatusLabel, kRed);
    m_window.setText(Control::StatusLabel, tr("Finished"));
    s.TimeTot = progress.total;
    DispTimeTotBuild();
    // Plain numbers, no clock and no sign place: the end's own captions.
    s.TimeLeft = progress.left;
    s.FilesLeft = progress.imagesLeft;
    // Time, files and percent left are written as plain numbers here, unlike the clocks and signed
    // text used during the run.
    m_window.setText(Control::DispTimeLeft, QString::number(s.TimeLeft));
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    m_window.setText(Control::PCLeft, QString::number(progress.wholePercent()));
    m_window.setValue(Control::ProgressBar1, static_cast<int>(progress.barPercent()));
    // The learned time per image is placed in State before StoreSettings runs, so it is stored for
    // the next scan's estimate.
    s.TimePerImage = progress.perImage;
    m_settings.StoreSettings();
    m_window.setShown(Control::StatusLabel, true);
    m_window.addItems(Control::ListAtoB, {endLine()});
    // runEnded is emitted before reportProblems shows any message.
    emit runEnded();
}

QString Presenter::endLine() const
{
    const RunCounts& c = ledger().counts();
    // The written count is always listed. Up-to-date, remade and kept counts are added only when
    // above zero.
    QStringList counts{tr("%n copies written", nullptr, c.written)};
    if (c.upToDate > 0)
        counts << tr("%n already up to date", nullptr, c.upToDate);
    if (c.remade > 0)
        counts << RunWords::damagedMadeAgain(c.remade);
    if (c.kept() > 0)
        counts << RunWords::kept(c.kept());
    return RunWords::list(counts);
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
    // Sections follow a fixed order: vanished folders, failures, remarks, kept files, a wider
    // target, then images that appeared. A blank line separates each section from the one before
    // it.
    if (!gone.empty()) {
        text = unreadableFolders(gone.size());
        text += problemLines(gone, kUnreadableNamed);
        text += QStringLiteral("\n\n") + tr("Their photographs were not resized.");
        if (!failures.empty() || !remarks.empty())
            text += QStringLiteral("\n\n");
    }
    if (!failures.empty()) {
        text += tr("%n images could not be resized:", nullptr, static_cast<int>(failures.size()));
        text += problemLines(failures, kProblemsListed);
        if (!remarks.empty())
            text += QStringLiteral("\n\n") + tr("The decoder also remarked on these images:");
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
        text += tr("%n files in the target were kept:", nullptr, static_cast<int>(kept.size()));
        text += problemLines(kept, kProblemsListed);
    }
    // Reported only when the ledger names a target folder, shown as a display path.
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
        text += tr("%n images appeared after the scan and were left for the next run.", nullptr, appeared);
    }
    // No message is shown when every section is empty.
    if (!text.isEmpty())
        m_dialogs.message(text);
}

// --- Clocks ------------------------------------------------------------------

void Presenter::DispTimeTotBuild()
{
    buildClock(m_state.TimeTot, m_window, Control::DispTimeTot);
}

void Presenter::DispTimeLeftBuild()
{
    State& s = m_state;
    // A negative estimate is clamped to zero in State itself, not only on screen.
    if (s.TimeLeft < 0)
        s.TimeLeft = 0;
    buildClock(s.TimeLeft, m_window, Control::DispTimeLeft);
}

void Presenter::showTimeLeft()
{
    // Below one second the clock is replaced by "<1 sec", so the order is build the clock first,
    // then call this.
    if (m_state.TimeLeft < 1)
        m_window.setText(Control::DispTimeLeft, tr("<1 sec"));
}

}  // namespace brevora
