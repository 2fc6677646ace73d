#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "engine.h"
#include "filesystem.h"
#include "platform.h"

namespace brevora {

namespace {

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr std::size_t kProblemsListed = 10;

/// The real path of a folder, or its cleaned absolute path when it is gone.
QString realFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
}

QString problemLines(const std::vector<ImageProblem>& problems)
{
    QString lines;
    const std::size_t shown = std::min(problems.size(), kProblemsListed);
    for (std::size_t i = 0; i < shown; ++i)
        lines += QStringLiteral("\n%1 - %2").arg(problems[i].path, problems[i].reason);
    if (problems.size() > shown)
        lines += QStringLiteral("\n... and %1 more").arg(problems.size() - shown);
    return lines;
}

}  // namespace

void Engine::BuildDirectories()
{
    startRun();
    for (m_state.RunDirIndex = 1; m_state.RunDirIndex < m_state.ListCursor; ++m_state.RunDirIndex)
        runDirectory();
    endRun();
    reportProblems();
}

void Engine::startRun()
{
    State& s = m_state;
    s.StartRun = m_clock.now();
    s.FilesProcessed = 0;
    s.Failures.clear();
    s.Warnings.clear();
    // Map and guard with the folder the scan walked, not today's selection.
    if (s.DirPath.size() > 1) {
        s.GuardSource = realFolder(s.DirPath[1]);
        s.GuardTarget = realFolder(m_window.path(Control::TargetDirectory));
    }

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
    s.TimeTot = s.TotalFileCount * s.TimePerImage + 4;
    DispTimeTotBuild();
    s.TimeLeft = s.TimeTot - s.TimeProc;
    DispTimeLeftBuild();
    showTimeLeft();
}

void Engine::runDirectory()
{
    State& s = m_state;
    s.CurrentDir = s.DirPath[static_cast<std::size_t>(s.RunDirIndex)];
    // Only the leading source folder is replaced: a plain replacement of every
    // occurrence would also rewrite a subfolder name that repeats it.
    const QString& sourceBase = s.DirPath[1];
    s.NewDirectory = m_window.path(Control::TargetDirectory) + platform::separator()
        + s.CurrentDir.mid(sourceBase.size());

    s.NewDirectoryProblem.clear();
    try {
        if (!fs::folderExists(s.NewDirectory))
            fs::makeFolder(s.NewDirectory);
    } catch (const FsError& e) {
        s.NewDirectoryProblem = QStringLiteral("the folder %1 could not be made (%2)").arg(s.NewDirectory, e.reason());
    }

    QStringList files;
    try {
        files = fs::list(s.CurrentDir, fs::Listing::FilesOnly);
    } catch (const FsError& e) {
        recordFailure(s.CurrentDir, QStringLiteral("the folder could not be listed (%1)").arg(e.reason()));
    }
    for (const QString& name : files) {
        s.FileName = name;
        handleEntry();
        if (!m_window.isMinimized())
            m_window.showAndActivate();
    }
    s.FileName.clear();
    endOfDirectory();
}

void Engine::handleEntry()
{
    State& s = m_state;
    s.NewFileName = s.NewDirectory + s.FileName;
    try {
        Load_Resize_and_Save_Image();
    } catch (const std::exception& e) {
        recordFailure(s.CurrentDir + s.FileName, QString::fromLocal8Bit(e.what()));
    }
    if (s.FilesProcessed != 0)
        progressUpdate();
    m_window.repaintNow();
}

void Engine::progressUpdate()
{
    State& s = m_state;
    // Files that appeared after the scan would divide by a count of 0.
    const double percent = s.TotalFileCount != 0
        ? static_cast<double>(s.FilesProcessed) / s.TotalFileCount * 100
        : 100.0;
    m_window.setText(Control::PCLeft, signedText(static_cast<int>(std::floor(percent))));
    m_window.setText(Control::DispFileName, s.OldFileName);
    s.BarPerCent = std::min(static_cast<float>(percent), 100.0f);
    m_window.setValue(Control::ProgressBar1, static_cast<int>(s.BarPerCent));
    s.FilesLeft = s.TotalFileCount - s.FilesProcessed;
    m_window.setText(Control::DispFCLeft, QString::number(s.FilesLeft));
    s.TimeProc = elapsedSeconds(s.StartRun, m_clock.now());
    s.TimePerImage = (9 * s.TimePerImage + s.TimeProc / s.FilesProcessed) / 10;
    s.TimeTot = s.TotalFileCount * s.TimePerImage + 4;
    s.TimeLeft = s.FilesLeft * s.TimePerImage + 4;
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
    s.TimeTot = s.TotalFileCount * s.TimePerImage + 4;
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
    s.GuardSource.clear();
    s.GuardTarget.clear();
}

void Engine::reportProblems()
{
    const State& s = m_state;
    if (s.Failures.empty())
        return;
    const std::size_t count = s.Failures.size();
    QString text = count == 1 ? QStringLiteral("1 image could not be resized:")
                              : QStringLiteral("%1 images could not be resized:").arg(count);
    text += problemLines(s.Failures);
    if (!s.Warnings.empty())
        text += QStringLiteral("\n\nThe decoder also remarked on these images:") + problemLines(s.Warnings);
    m_dialogs.message(text);
}

void Engine::recordFailure(const QString& path, const QString& reason)
{
    m_state.Failures.push_back({path, reason});
}

Engine::Engine(State& state, WindowModel& window, Dialogs& dialogs, SettingsPort& settings,
               const Clock& clock)
    : m_state(state)
    , m_window(window)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_clock(clock)
{
}

}  // namespace brevora
