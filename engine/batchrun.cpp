/*
 * Drives one resizing run of the Engine over the scanned folders, keeping the window's progress,
 * counts and time estimates in the shared State as it goes. BuildDirectories fixes the run's plan
 * in startRun and hands it to a RunPipeline. It then walks each folder through runDirectory and
 * each file through handleEntry and Load_Resize_and_Save_Image, whose results become failures or
 * warnings. Unless a stop was asked for, endRun shows the finish and stores the settings, and
 * reportProblems lists what went wrong.
 */
#include <algorithm>
#include <cmath>

#include "engine.h"
#include "filesystem.h"
#include "platform.h"

namespace brevora {

namespace {

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
// At most this many failures, and this many warnings, are named in the closing message.
constexpr std::size_t kProblemsListed = 10;

}  // namespace

// Each line starts with a newline so that it follows a heading; with 13 problems and 10 shown, ten
// lines come and then "... and 3 more".
QString problemLines(const std::vector<ImageProblem>& problems, std::size_t shown)
{
    QString lines;
    shown = std::min(problems.size(), shown);
    for (std::size_t i = 0; i < shown; ++i)
        lines += QStringLiteral("\n%1 - %2").arg(platform::displayPath(problems[i].path), problems[i].reason);
    if (problems.size() > shown)
        lines += QStringLiteral("\n... and %1 more").arg(problems.size() - shown);
    return lines;
}

void Engine::BuildDirectories()
{
    m_busy = true;
    startRun();
    m_pipeline = std::make_unique<RunPipeline>(m_plan, m_workers);
    // Scanned folders sit in slots 1 to ListCursor-1 of DirPath, so the pipeline's folder index is
    // RunDirIndex-1; a stop is checked before each folder.
    for (m_state.RunDirIndex = 1; m_state.RunDirIndex < m_state.ListCursor && !m_stopRequested; ++m_state.RunDirIndex)
        runDirectory();
    // Waits for the images still being written, whether the run ended or
    // was stopped.
    m_pipeline.reset();
    // A stopped run shows no finish, keeps the old time per image and gives no report.
    if (!m_stopRequested) {
        endRun();
        reportProblems();
    }
    m_busy = false;
}

void Engine::startRun()
{
    State& s = m_state;
    s.StartRun = m_clock.now();
    s.FilesProcessed = 0;
    s.Failures.clear();
    s.Warnings.clear();
    // Fixed now: whatever the user does with the window during the run, the
    // run works on what was picked and scanned.
    m_plan = {};
    // Slot 0 of DirPath is skipped, as in the folder loop.
    for (int i = 1; i < s.ListCursor; ++i)
        m_plan.sourceFolders.push_back(s.DirPath[static_cast<std::size_t>(i)]);
    m_plan.target = m_window.path(Control::TargetDirectory);
    m_plan.boxWidth = s.VIWidth;
    m_plan.boxHeight = s.VIHeight;
    m_plan.flags = s.ResizeQuality;
    m_plan.guard = s.Originals;
    m_plan.writer = m_writer;

    m_window.setShown(Control::Label4, true);
    m_window.setText(Control::Label4, QStringLiteral("Processing - Please do not Interrupt the Process"));
    m_window.setTextColour(Control::Label4, kGreen);
    m_window.setShown(Control::ExitButton, false);
    for (const Control c : {Control::Label9, Control::Label10, Control::Label11, Control::Label12,
                            Control::Label13, Control::Label14, Control::DispFCTot, Control::DispFCLeft,
                            Control::ProgressBar1, Control::DispTimeTot, Control::DispTimeLeft,
                            Control::PCLeft, Control::Label16})
        m_window.setShown(c, true);

    s.FilesLeft = s.TotalFileCount;
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    // The opening estimate uses the time per image kept from before, at the file count the scan
    // found.
    s.TimeTot = estimateFromCount(s.TotalFileCount, s.TimePerImage);
    DispTimeTotBuild();
    s.TimeLeft = s.TimeTot - s.TimeProc;
    DispTimeLeftBuild();
    showTimeLeft();
}

void Engine::runDirectory()
{
    State& s = m_state;
    const PreparedFolder& folder = m_pipeline->folder(static_cast<std::size_t>(s.RunDirIndex - 1));
    s.CurrentDir = folder.source;
    s.NewDirectory = folder.mirrored;
    s.NewDirectoryProblem = folder.problem;
    // A folder whose listing failed is named as a failure, and whatever files it did list are
    // still handled.
    if (!folder.listingProblem.isEmpty())
        recordFailure(s.CurrentDir, folder.listingProblem);
    for (m_entry = 0; m_entry < static_cast<std::size_t>(folder.files.size()) && !m_stopRequested; ++m_entry) {
        s.FileName = folder.files[static_cast<qsizetype>(m_entry)];
        handleEntry();
        // Unless it is minimized, the window is brought forward again after every entry.
        if (!m_window.isMinimized())
            m_window.showAndActivate();
        m_events.now();
    }
    s.FileName.clear();
    if (!m_stopRequested)
        endOfDirectory();
}

void Engine::handleEntry()
{
    State& s = m_state;
    // Load_Resize_and_Save_Image chops FileName off this path to get the copy's folder back.
    s.NewFileName = s.NewDirectory + s.FileName;
    // An exception from one image becomes a failure for its path, and the run goes on to the next
    // entry.
    try {
        Load_Resize_and_Save_Image();
    } catch (const std::exception& e) {
        recordFailure(s.CurrentDir + s.FileName, QString::fromLocal8Bit(e.what()));
    }
    // Skipped until a JPEG is counted, because progressUpdate divides the elapsed time by
    // FilesProcessed.
    if (s.FilesProcessed != 0)
        progressUpdate();
    m_window.repaintNow();
}

void Engine::Load_Resize_and_Save_Image()
{
    State& s = m_state;
    // Counted first and taken back for names that are not JPEG, so only JPEG files move the
    // progress.
    ++s.FilesProcessed;
    s.ImageCheck = s.FileName.right(4).toLower();
    s.OldFileName = s.CurrentDir + s.FileName;
    if (!isJpegName(s.FileName)) {
        --s.FilesProcessed;
        return;
    }
    FitResult result;
    // With a pipeline the result is taken by folder and entry index; without one the job runs
    // here, through m_writer or else the guard's own writer.
    if (m_pipeline) {
        // A worker fitted it already, or is fitting it now.
        result = m_pipeline->take(static_cast<std::size_t>(s.RunDirIndex - 1), m_entry);
    } else {
        ImageJob job;
        job.fit = {s.OldFileName, s.VIWidth, s.VIHeight, s.ResizeQuality};
        // The copy goes to NewFileName, which the run builds as folder + name.
        job.folder = s.NewFileName.chopped(s.FileName.size());
        job.name = s.FileName;
        job.folderProblem = s.NewDirectoryProblem;
        result = runImageJob(job, s.Originals, m_writer ? m_writer : s.Originals.writer());
    }
    s.FWidth = result.width;
    s.FHeight = result.height;
    s.NewWidth = result.fitted.width;
    s.NewHeight = result.fitted.height;
    if (!result.ok())
        recordFailure(s.OldFileName, result.failure);
    // Decoder remarks are kept as warnings even for images that were resized.
    for (const QString& remark : result.remarks)
        s.Warnings.push_back({s.OldFileName, remark});
}

void Engine::progressUpdate()
{
    State& s = m_state;
    // Files that appeared after the scan would divide by a count of 0.
    const double percent = s.TotalFileCount != 0
        ? static_cast<double>(s.FilesProcessed) / s.TotalFileCount * 100
        : 100.0;
    // Example: 25 of 200 files gives 12.5, shown as 12; the bar is held at 100 when more files
    // come than were counted.
    m_window.setText(Control::PCLeft, signedText(static_cast<int>(std::floor(percent))));
    m_window.setText(Control::DispFileName, platform::displayPath(s.OldFileName));
    s.BarPerCent = std::min(static_cast<float>(percent), 100.0f);
    m_window.setValue(Control::ProgressBar1, static_cast<int>(s.BarPerCent));
    s.FilesLeft = s.TotalFileCount - s.FilesProcessed;
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    s.TimeProc = elapsedSeconds(s.StartRun, m_clock.now());
    // A running mean weighted nine to one toward the old value: with 2.0 s before and 30 s over 10
    // files, it becomes (18 + 3) / 10 = 2.1 s.
    s.TimePerImage = (9 * s.TimePerImage + s.TimeProc / s.FilesProcessed) / 10;
    s.TimeTot = estimateFromCount(s.TotalFileCount, s.TimePerImage);
    s.TimeLeft = estimateFromCount(s.FilesLeft, s.TimePerImage);
    DispTimeLeftBuild();
    showTimeLeft();
    DispTimeTotBuild();
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
}

void Engine::endOfDirectory()
{
    State& s = m_state;
    s.FilesLeft = s.TotalFileCount - s.FilesProcessed;
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    s.TimeProc = elapsedSeconds(s.StartRun, m_clock.now());
    s.TimeTot = estimateFromCount(s.TotalFileCount, s.TimePerImage);
    // At a folder's end the time left is the total estimate less the time spent, not a count of
    // the files left.
    s.TimeLeft = s.TimeTot - s.TimeProc;
    DispTimeLeftBuild();
    m_window.repaintNow();
    showTimeLeft();
    DispTimeTotBuild();
}

void Engine::endRun()
{
    State& s = m_state;
    m_window.setText(Control::DispFileName, QStringLiteral("FINISHED"));
    m_window.setShown(Control::ExitButton, true);
    m_window.setTextColour(Control::Label4, kRed);
    m_window.setText(Control::Label4, QStringLiteral("Finished"));
    s.TimeTot = elapsedSeconds(s.StartRun, m_clock.now());
    DispTimeTotBuild();
    m_window.setText(Control::DispTimeLeft, QStringLiteral("0"));
    m_window.setText(Control::DispFCLeft, QStringLiteral("0"));
    m_window.setText(Control::PCLeft, QStringLiteral("100"));
    m_window.setValue(Control::ProgressBar1, 100);
    // With nothing counted there is nothing to learn from; keep the old time.
    if (s.TotalFileCount > 0)
        s.TimePerImage = s.TimeTot / s.TotalFileCount;
    m_settings.StoreSettings();
    m_window.setShown(Control::Label4, true);
}

void Engine::reportProblems()
{
    const State& s = m_state;
    if (s.Failures.empty() && s.Warnings.empty())
        return;
    QString text;
    if (!s.Failures.empty()) {
        // Singular and plural headings; warnings follow under their own heading, or stand alone
        // when nothing failed.
        const std::size_t count = s.Failures.size();
        text = count == 1 ? QStringLiteral("1 image could not be resized:")
                          : QStringLiteral("%1 images could not be resized:").arg(count);
        text += problemLines(s.Failures, kProblemsListed);
        if (!s.Warnings.empty())
            text += QStringLiteral("\n\nThe decoder also remarked on these images:");
    } else {
        text = QStringLiteral("Every image was resized; the decoder remarked on these:");
    }
    if (!s.Warnings.empty())
        text += problemLines(s.Warnings, kProblemsListed);
    m_dialogs.message(text);
}

void Engine::recordFailure(const QString& path, const QString& reason)
{
    m_state.Failures.push_back({path, reason});
}

// References are held, not copied, so the state, window, dialogs, settings and clock must outlive
// the engine.
Engine::Engine(State& state, WindowModel& window, Dialogs& dialogs, SettingsPort& settings,
               const Clock& clock)
    : m_state(state)
    , m_window(window)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_clock(clock)
{
}

Engine::~Engine() = default;

}  // namespace brevora
