#include "formsettings.h"

#include <array>
#include <functional>

#include "image/rules.h"
#include "platform/platform.h"

namespace brevora {

namespace {

constexpr int kDefaultBoxSide = 640;

}  // namespace

FormSettings::FormSettings(SettingsStore& store, State& state, WindowModel& window)
    : m_store(store)
    , m_state(state)
    , m_window(window)
{
}

void FormSettings::StoreSettings()
{
    ValuesToStore values;
    values.source = m_window.path(Control::SourceDirectory);
    if (!m_state.TargetFallback)
        values.target = m_window.path(Control::TargetDirectory);
    values.timePerImage = m_state.TimePerImage;
    values.height = m_window.text(Control::IHeight);
    values.width = m_window.text(Control::IWidth);
    m_store.write(values);
}

QString FormSettings::storedTimePerImage() const
{
    return m_store.read().timePerImage;
}

void FormSettings::RestoreSettings()
{
    State& s = m_state;
    const StoredValues stored = m_store.read();
    // The folders as restored so far: the remembered ones, then where each
    // falls back to.
    QString source;
    QString target;
    // Until the remembered target itself is in place, the target shown is
    // not one the user chose, whichever way the restore ends.
    s.TargetFallback = true;
    const auto usable = [](QString& folder) {
        const FsResult<QString> found = usableFolder(folder);
        folder = found.value;
        return found.error;
    };
    const std::array<std::function<FsError()>, 10> steps{
        [&] { source = stored.source; return FsError(); },
        [&] { target = stored.target; return FsError(); },
        [&] { return usable(source); },
        [&] { return usable(target); },
        [&] { m_window.setPath(Control::SourceDirectory, source); return FsError(); },
        [&] {
            m_window.setPath(Control::TargetDirectory, target);
            s.TargetFallback = target != stored.target;
            return FsError();
        },
        [&] {
            m_window.setDrive(Control::TargetDrive, platform::driveOf(m_window.path(Control::TargetDirectory)));
            m_window.setDrive(Control::SourceDrive, platform::driveOf(m_window.path(Control::SourceDirectory)));
            return FsError();
        },
        [&] {
            m_window.setText(Control::IHeight, stored.height);
            m_window.setText(Control::IWidth, stored.width);
            return FsError();
        },
        [&] { s.copy.boxHeight = boxSide(m_window.text(Control::IHeight)); return FsError(); },
        [&] {
            s.copy.boxWidth = boxSide(m_window.text(Control::IWidth));
            if (s.copy.boxWidth == 0 || s.copy.boxHeight == 0) {
                s.copy.boxWidth = kDefaultBoxSide;
                s.copy.boxHeight = kDefaultBoxSide;
            }
            return FsError();
        },
    };

    // A bad file name falls back to the default folder and tries the step once
    // more; any other failure ends the restore where it stood. The folder
    // trees cannot return a failure, so theirs comes thrown.
    bool retried = false;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        FsError error;
        try {
            error = steps[step]();
        } catch (const FsError& thrown) {
            error = thrown;
        }
        if (!error)
            continue;
        if (error.kind() != FsError::Kind::BadName || retried)
            return;
        retried = true;
        source = platform::fallbackFolder();
        target = platform::fallbackFolder();
        --step;
    }
}

void Startup(State& state, WindowModel& window, FormSettings& settings)
{
    window.addItems(Control::QualityCombo, presetNames());
    state.copy.preset = kStartPreset;
    settings.RestoreSettings();
}

}  // namespace brevora
