#include "commands.h"

#include <QFutureWatcher>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/filesystem.h"
#include "platform/ownthread.h"
#include "platform/platform.h"

namespace brevora {

namespace {

constexpr double kWarnAboveSeconds = 600;
// Far beyond any run (some 4,000 years), and its minutes still fit the int
// a translated count takes.
constexpr double kLongestWarning = std::numeric_limits<int>::max() * 60.0;

}  // namespace

Commands::Commands(Presenter& presenter, State& state, WindowModel& window, Dialogs& dialogs,
                   std::function<void()> exitProgram, std::function<void()> refreshTarget)
    : m_presenter(presenter)
    , m_state(state)
    , m_window(window)
    , m_dialogs(dialogs)
    , m_exitProgram(std::move(exitProgram))
    , m_refreshTarget(std::move(refreshTarget))
{
    for (DrivePick* pick : {&m_sourcePick, &m_targetPick}) {
        connect(&pick->question, &VolumeQuestion::answered, this,
                [this, pick](const QString&, const platform::VolumeAnswer& answer) { driveAnswered(*pick, answer); });
    }
}

bool Commands::pending() const
{
    return m_foldersBeingMade > 0 || m_sourcePick.question.pending() || m_targetPick.question.pending();
}

void Commands::scan()
{
    m_presenter.ScanAndStore();
}

void Commands::scanDone()
{
    m_window.setShown(Control::BuildButton, true);
}

void Commands::create()
{
    // A target the program fell back to was never chosen: copies must not
    // land among whatever is there. The scan stands; only the pick is missing.
    if (m_state.TargetFallback) {
        m_dialogs.message(tr("Select a target folder"));
        return;
    }
    if (m_state.TimeTot > kWarnAboveSeconds) {
        const auto minutes = static_cast<int>(std::floor(std::min(m_state.TimeTot, kLongestWarning) / 60));
        const QString question = tr("Warning. This process will take %n minutes and will impact on any "
                                    "other use of your PC until finished. Do you want to continue?",
                                    nullptr, minutes);
        if (!m_dialogs.question(question)) {
            m_dialogs.message(tr("Resize Cancelled"));
            return;
        }
    }
    const Admission admission = admitRun(m_presenter.lastScan(), m_window.path(Control::SourceDirectory),
                                         m_window.path(Control::TargetDirectory), m_state.copy);
    if (!admission.admitted()) {
        m_dialogs.message(refusalText(admission));
        return;
    }
    m_window.setShown(Control::ScanButton, false);
    m_window.setShown(Control::BuildButton, false);
    m_presenter.BuildDirectories();
}

QString Commands::refusalText(const Admission& admission)
{
    switch (admission.refusal) {
    case Refusal::None: break;
    // The scan tells of a source that is not there; CREATE only follows one.
    case Refusal::SourceMissing:
    case Refusal::SourceNotFolder:
    case Refusal::SourceUnreadable: return tr("Folders not selected. Select them and Scan again");
    case Refusal::SameFolder:
    case Refusal::TargetInSource: return tr("The source and target folders MUST be different. Resize Cancelled.");
    case Refusal::ScanNotCurrent: return tr("The source folder was changed after the scan. Scan again. Resize Cancelled.");
    case Refusal::EmptyBox: return tr("Width and Height must each be at least 1 pixel. Resize Cancelled.");
    }
    return {};
}

void Commands::targetPicked()
{
    m_state.TargetFallback = false;
}

void Commands::exit()
{
    // During a scan or a run, EXIT ends the program once the work stops.
    if (m_presenter.busy()) {
        m_presenter.requestStop();
        return;
    }
    m_exitProgram();
}

void Commands::newFolder()
{
    const QString name = m_dialogs.prompt(tr("Enter new folder name"));
    if (name.isEmpty())
        return;
    // The answer names one folder inside the target, never a path elsewhere.
    if (!platform::validFolderName(name)) {
        m_dialogs.message(tr("\"%1\" is not a valid folder name. Enter a single name, without "
                             "folder separators.").arg(name));
        return;
    }
    QString folder = m_window.path(Control::TargetDirectory);
    if (!folder.endsWith(platform::separator()))
        folder += platform::separator();
    folder += name;
    // The target may lie on a volume that stopped answering.
    auto* making = new QFutureWatcher<FsError>(this);
    connect(making, &QFutureWatcherBase::finished, this, [this, making, name] {
        --m_foldersBeingMade;
        making->deleteLater();
        folderMade(name, making->result());
    });
    ++m_foldersBeingMade;
    making->setFuture(runOnOwnThread<FsError>([folder] { return fs::makeFolder(folder); }));
}

void Commands::folderMade(const QString& name, const FsError& error)
{
    if (!error) {
        m_refreshTarget();
        return;
    }
    if (error.kind() == FsError::Kind::Exists)
        m_dialogs.message(tr("A folder or file named \"%1\" already exists.").arg(name));
    else
        m_dialogs.message(tr("The folder \"%1\" could not be made (%2).").arg(name, error.reason()));
}

void Commands::presetPicked(Preset preset)
{
    m_state.copy.preset = preset;
}

void Commands::widthChanged(const QString& text)
{
    m_state.copy.boxWidth = boxSide(text);
}

void Commands::heightChanged(const QString& text)
{
    m_state.copy.boxHeight = boxSide(text);
}

void Commands::sourceDrivePicked(const QString& drive)
{
    askDrive(m_sourcePick, drive);
}

void Commands::targetDrivePicked(const QString& drive)
{
    askDrive(m_targetPick, drive);
}

void Commands::targetDriveConfirmed(const QString& drive)
{
    if (m_window.path(Control::TargetDirectory) == platform::driveRoot(drive))
        targetPicked();
}

void Commands::askDrive(DrivePick& pick, const QString& drive)
{
    // A later pick in the same list takes the place of one still unanswered.
    pick.drive = drive;
    pick.question.ask(platform::driveRoot(drive));
}

void Commands::driveAnswered(DrivePick& pick, const platform::VolumeAnswer& answer)
{
    // An answer that comes once a scan or a run has started is too late:
    // the work took the folders as they were.
    const bool late = m_presenter.busy();
    if (answer.ready && !late) {
        m_window.setPath(pick.tree, platform::driveRoot(pick.drive));
        if (pick.tree == Control::TargetDirectory)
            targetPicked();
        return;
    }
    if (!late)
        m_dialogs.message(tr("The drive %1 is not ready.").arg(pick.drive));
    m_window.setDrive(pick.list, platform::driveOf(m_window.path(pick.tree)));
}

void Commands::folderPicked(Control tree)
{
    // A folder picked while a drive picked before it has not answered yet
    // stands: the tree must not jump to that drive afterwards.
    DrivePick& pick = tree == Control::SourceDirectory ? m_sourcePick : m_targetPick;
    if (pick.question.pending()) {
        pick.question.drop();
        m_window.setDrive(pick.list, platform::driveOf(m_window.path(tree)));
    }
    if (tree == Control::TargetDirectory)
        targetPicked();
}

}  // namespace brevora
