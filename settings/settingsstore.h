#pragma once

#include <QString>

#include <memory>

#include "engine.h"
#include "platform/filesystem.h"
#include "formstate.h"
#include "windowmodel.h"

class QSettings;

namespace brevora {

/// The five remembered values: both folders, the fit box as typed and the
/// learned time per image, in the group "Directories" of a QSettings store.
class SettingsStore final : public SettingsPort {
public:
    /// The store is injected so tests never touch the user's settings.
    SettingsStore(QSettings& store, State& state, WindowModel& window);

    /// Writes Source, Target, Timeperimage, IHeight and IWidth, in that order;
    /// Target only once the user has picked one.
    void StoreSettings() override;
    QString storedTimePerImage() const override;

    /// Puts the remembered folders, drives, size texts and fit box into the
    /// window and the state, falling back where a folder is gone.
    void RestoreSettings();

    /// What the copies keep of their originals' metadata, as last chosen;
    /// everything when never chosen or not understood.
    CopyMetadata storedMetadata() const;
    /// Remembers the choice at once, under a key of its own beside the five
    /// values, which it leaves as they are.
    void storeMetadata(CopyMetadata metadata);

    /// A stored value as text; empty when it was never written.
    QString value(const QString& key) const;

private:
    FsResult<QString> usableFolder(const QString& folder) const;

    QSettings& m_store;
    State& m_state;
    WindowModel& m_window;
};

/// The start-up step run once when the main window loads: the quality
/// presets, the default quality, then the restore.
void Startup(State& state, WindowModel& window, SettingsStore& settings);

/// The store the program uses: native format, "OrvanelBatch" for both
/// organisation and application.
inline constexpr const char* kStoreName = "OrvanelBatch";

/// The user's native store of the program's values: the registry on
/// Windows (HKEY_CURRENT_USER\Software\OrvanelBatch\OrvanelBatch), a file
/// under the user's configuration folder elsewhere. Tests name another
/// organisation so the user's own values are never touched.
std::unique_ptr<QSettings> nativeStore(const QString& organisation = QLatin1String(kStoreName));

}  // namespace brevora
