#pragma once

#include <QString>

#include <functional>

#include "engine.h"
#include "presenter.h"
#include "windowmodel.h"

namespace brevora {

/// What the main window's controls do when the user works them.
class Commands {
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
    /// New Folder: asks for a name and makes that folder in the target folder.
    void newFolder();
    /// A quality preset picked from the list.
    void presetPicked(const QString& text);
    void widthChanged(const QString& text);
    void heightChanged(const QString& text);
    /// The user picked a drive in a drive list.
    void sourceDrivePicked(const QString& drive);
    void targetDrivePicked(const QString& drive);
    /// The user chose the target drive already selected: its root, shown
    /// after a fallback, becomes the user's pick.
    void targetDriveConfirmed(const QString& drive);
    /// The user made a folder of the target tree current.
    void targetPicked();

private:
    bool targetInScannedTree() const;
    /// Shows the drive's root in the tree; false when the drive is not ready.
    bool drivePicked(Control list, Control tree, const QString& drive);

    Presenter& m_presenter;
    State& m_state;
    WindowModel& m_window;
    Dialogs& m_dialogs;
    std::function<void()> m_exitProgram;
    std::function<void()> m_refreshTarget;
};

}  // namespace brevora
