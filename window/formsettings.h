#pragma once

#include <QString>

#include "engine.h"
#include "formstate.h"
#include "settingsstore.h"
#include "windowmodel.h"

namespace brevora {

/// The window's form and the user's store meet here: what the form shows is
/// written as the store's record, and the stored record is put back into the
/// form at start.
class FormSettings final : public SettingsPort {
public:
    FormSettings(SettingsStore& store, State& state, WindowModel& window);

    /// Writes the folders shown, the box as typed and the learned time per
    /// image; the target only once the user has picked one.
    void StoreSettings() override;
    QString storedTimePerImage() const override;

    /// Puts the remembered folders, drives, size texts and fit box into the
    /// window and the state, falling back where a folder is gone.
    void RestoreSettings();

    SettingsStore& store() { return m_store; }

private:
    SettingsStore& m_store;
    State& m_state;
    WindowModel& m_window;
};

/// The start-up step run once when the main window loads: the quality
/// presets, the default quality, then the restore.
void Startup(State& state, WindowModel& window, FormSettings& settings);

}  // namespace brevora
