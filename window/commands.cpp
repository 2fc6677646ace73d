#include "commands.h"

#include <algorithm>
#include <cmath>

#include "filesystem.h"
#include "platform.h"

namespace brevora {

namespace {

constexpr double kWarnAboveSeconds = 600;
// Far beyond any run, and its minutes still fit in 64 bits.
constexpr double kLongestWarning = 1e15;

}  // namespace

Commands::Commands(Engine& engine, State& state, WindowModel& window, Dialogs& dialogs,
                   std::function<void()> exitProgram, std::function<void()> refreshTarget)
    : m_engine(engine)
    , m_state(state)
    , m_window(window)
    , m_dialogs(dialogs)
    , m_exitProgram(std::move(exitProgram))
    , m_refreshTarget(std::move(refreshTarget))
{
}

void Commands::scan()
{
    // The accessibility bus can still press a button while the engine works.
    if (m_engine.busy())
        return;
    m_engine.ScanAndStore();
    if (m_engine.stopRequested()) {
        m_exitProgram();
        return;
    }
    m_window.setShown(Control::BuildButton, true);
}

void Commands::create()
{
    if (m_engine.busy())
        return;
    // A target the program fell back to was never chosen: copies must not
    // land among whatever is there.
    if (m_state.TargetFallback) {
        m_dialogs.message(QStringLiteral("Folders not selected. Select them and Scan again"));
        return;
    }
    if (m_state.TimeTot > kWarnAboveSeconds) {
        const auto minutes = static_cast<qint64>(std::floor(std::min(m_state.TimeTot, kLongestWarning) / 60));
        const QString question = QStringLiteral("Warning. This process will take %1 minutes and will impact on any "
                                                "other use of your PC until finished. Do you want to continue?")
                                     .arg(minutes);
        if (!m_dialogs.question(question)) {
            m_dialogs.message(QStringLiteral("Resize Cancelled"));
            return;
        }
    }
    if (m_window.path(Control::SourceDirectory) == m_window.path(Control::TargetDirectory) || targetInScannedTree()) {
        m_dialogs.message(QStringLiteral("The source and target folders MUST be different. Resize Cancelled."));
        return;
    }
    // Every image would fail against an empty box, so refuse before the one run.
    if (m_state.VIWidth <= 0 || m_state.VIHeight <= 0) {
        m_dialogs.message(QStringLiteral("Width and Height must each be at least 1 pixel. Resize Cancelled."));
        return;
    }
    m_window.setShown(Control::ScanButton, false);
    m_window.setShown(Control::BuildButton, false);
    m_engine.BuildDirectories();
    if (m_engine.stopRequested())
        m_exitProgram();
}

bool Commands::targetInScannedTree() const
{
    // By identity, so a link or a bind mount to the scanned folder, or a
    // source picked anew after the scan, cannot pass for another folder.
    platform::Attributes target;
    platform::attributes(m_window.path(Control::TargetDirectory), true, target);
    return target.kind == platform::Kind::Folder && m_state.Originals.isSourceFolder(target.id);
}

void Commands::targetPicked()
{
    m_state.TargetFallback = false;
}

void Commands::exit()
{
    // During a scan or a run, EXIT ends the program once the work stops.
    if (m_engine.busy()) {
        m_engine.requestStop();
        return;
    }
    m_exitProgram();
}

void Commands::newFolder()
{
    if (m_engine.busy())
        return;
    m_state.FolderName = m_dialogs.prompt(QStringLiteral("Enter new folder name"));
    const QString& name = m_state.FolderName;
    if (name.isEmpty())
        return;
    // The answer names one folder inside the target, never a path elsewhere.
    if (!platform::validFolderName(name)) {
        m_dialogs.message(QStringLiteral("\"%1\" is not a valid folder name. Enter a single name, without "
                                         "folder separators.").arg(name));
        return;
    }
    QString folder = m_window.path(Control::TargetDirectory);
    if (!folder.endsWith(platform::separator()))
        folder += platform::separator();
    folder += name;
    try {
        fs::makeFolder(folder);
    } catch (const FsError& e) {
        if (e.code() == FsError::FileExists)
            m_dialogs.message(QStringLiteral("A folder or file named \"%1\" already exists.").arg(name));
        else
            m_dialogs.message(QStringLiteral("The folder \"%1\" could not be made (%2).").arg(name, e.reason()));
        return;
    }
    m_refreshTarget();
}

void Commands::presetPicked(const QString& text)
{
    if (const QualityPreset* preset = presetNamed(text))
        m_state.ResizeQuality = preset->flags;
}

void Commands::widthChanged(const QString& text)
{
    m_state.VIWidth = boxSide(text);
}

void Commands::heightChanged(const QString& text)
{
    m_state.VIHeight = boxSide(text);
}

void Commands::sourceDrivePicked(const QString& drive)
{
    drivePicked(Control::SourceDrive, Control::SourceDirectory, drive);
}

void Commands::targetDrivePicked(const QString& drive)
{
    if (drivePicked(Control::TargetDrive, Control::TargetDirectory, drive))
        targetPicked();
}

bool Commands::drivePicked(Control list, Control tree, const QString& drive)
{
    if (!platform::driveReady(drive)) {
        m_dialogs.message(QStringLiteral("The drive %1 is not ready.").arg(drive));
        m_window.setDrive(list, platform::driveOf(m_window.path(tree)));
        return false;
    }
    m_window.setPath(tree, platform::driveRoot(drive));
    return true;
}

}  // namespace brevora
