#pragma once

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

#include "commands.h"
#include "engine.h"
#include "formsettings.h"
#include "formstate.h"
#include "presenter.h"
#include "runnotifier.h"
#include "settingsstore.h"
#include "windowmodel.h"

class QComboBox;
class QLabel;
class QSettings;

namespace brevora {

class DriveList;
class FolderList;

/// The one window, "Brevora": step captions, folder choosers, the progress
/// area, the size and quality row, the summary list and the file-name line.
/// It owns all program state and offers itself to the engine as its window.
class MainWindow : public QWidget, public WindowModel {
    Q_OBJECT
public:
    /// Runs the start-up step before the window is first shown. With no
    /// dialogs given, real message boxes are used.
    MainWindow(QSettings& store, Dialogs* dialogs, std::function<void()> exitProgram,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    State& state() { return m_state; }
    Presenter& presenter() { return m_presenter; }
    Commands& commands() { return m_commands; }
    /// Replaces how the desktop hears of runs (tests listen themselves).
    void setRunNotifier(std::unique_ptr<RunNotifier> notifier) { m_notifier = std::move(notifier); }
    /// The widget behind a control of the window model.
    QWidget* widget(Control c) const { return m_controls.value(c); }

    QString text(Control c) const override;
    void setText(Control c, const QString& text) override;
    bool isShown(Control c) const override;
    void setShown(Control c, bool shown) override;
    Rgb textColour(Control c) const override;
    void setTextColour(Control c, Rgb colour) override;
    QString path(Control c) const override;
    void setPath(Control c, const QString& path) override;
    QString drive(Control c) const override;
    void setDrive(Control c, const QString& drive) override;
    QStringList items(Control c) const override;
    void clearItems(Control c) override;
    void addItems(Control c, const QStringList& items) override;
    int value(Control c) const override;
    void setValue(Control c, int value) override;
    void repaintNow() override;
    bool isMinimized() const override;
    void showAndActivate() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    /// What the copies keep of their originals' metadata: the program's own
    /// addition, apart from the designed controls.
    void buildMetadataChoice();
    void restoreMetadataChoice();
    /// The smallest size at which every control is whole inside the window.
    QSize roomForEveryControl() const;
    void fitCaptions();
    void settleQuality(bool pick);
    /// The preset of the quality list's item at `index` becomes the one in
    /// force; an item that is no preset changes nothing.
    void pickPreset(const QComboBox* quality, int index);
    /// While a scan or a run works the input controls take nothing: no
    /// click, key, paste, drop, context menu or accessibility action.
    void setInputsEnabled(bool enabled);
    void connectCommands();
    void setFocusOrder();
    FolderList* folderList(Control c) const;
    DriveList* driveList(Control c) const;

    QHash<Control, QWidget*> m_controls;
    State m_state;
    SystemClock m_clock;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs& m_dialogs;
    SettingsStore m_store;
    FormSettings m_settings;
    Presenter m_presenter;
    Commands m_commands;
    std::unique_ptr<RunNotifier> m_notifier = makeRunNotifier();
};

}  // namespace brevora
