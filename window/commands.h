#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "engine.h"
#include "formstate.h"
#include "presenter.h"
#include "platform/volumequestion.h"
#include "windowmodel.h"

namespace brevora {

/// What the main window's controls do when the user works them. Whatever
/// may wait on a volume (a drive's readiness, a new folder) is done off the
/// window's thread and finished when it reports back.
class Commands : public QObject {
    Q_OBJECT
public:
    Commands(Presenter& presenter, State& state, WindowModel& window, Dialogs& dialogs,
             std::function<void()> exitProgram, std::function<void()> refreshTarget);

    /// SCAN: starts the scan; scanDone() follows when it is shown and stored.
    void scan();
    /// The scan is done: CREATE is offered whatever its outcome.
    void scanDone();
    /// CREATE: the long-run warning, the same-folder and box checks, the run.
    void create();
    /// EXIT: ends the program at once; nothing is stored.
    void exit();
    /// Ends the program even while a stop is under way: for an image held by
    /// a share that stopped answering. Copies are put in place whole or not
    /// at all, and the next run clears what was cut short.
    void exitNow() { m_exitProgram(); }
    /// New Folder: asks for a name, then makes that folder in the target
    /// folder on a thread of its own and shows it in the tree once made.
    void newFolder();
    /// A quality preset picked from the list.
    void presetPicked(Preset preset);
    void widthChanged(const QString& text);
    void heightChanged(const QString& text);
    /// The user picked a drive in a drive list: the tree moves to its root
    /// once the drive has said it is ready.
    void sourceDrivePicked(const QString& drive);
    void targetDrivePicked(const QString& drive);
    /// The user chose the target drive already selected: its root, shown
    /// after a fallback, becomes the user's pick.
    void targetDriveConfirmed(const QString& drive);
    /// The user made a folder of a tree current.
    void folderPicked(Control tree);

    /// Whether a drive's answer or a folder being made is still to come.
    bool pending() const;

private:
    /// A drive picked in one list, waiting for the drive's answer.
    struct DrivePick {
        DrivePick(Control driveList, Control folderTree)
            : list(driveList)
            , tree(folderTree)
        {
        }
        const Control list;
        const Control tree;
        QString drive;
        VolumeQuestion question;
    };

    /// The target shown is now one the user chose.
    void targetPicked();
    /// The words for why a run may not start.
    static QString refusalText(const Admission& admission);
    void askDrive(DrivePick& pick, const QString& drive);
    void driveAnswered(DrivePick& pick, const platform::VolumeAnswer& answer);
    void folderMade(const QString& name, const FsError& error);

    Presenter& m_presenter;
    State& m_state;
    WindowModel& m_window;
    Dialogs& m_dialogs;
    std::function<void()> m_exitProgram;
    std::function<void()> m_refreshTarget;
    DrivePick m_sourcePick{Control::SourceDrive, Control::SourceDirectory};
    DrivePick m_targetPick{Control::TargetDrive, Control::TargetDirectory};
    int m_foldersBeingMade = 0;
};

}  // namespace brevora
