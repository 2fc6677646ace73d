#include "settingsstore.h"

#include <QSettings>

#include <array>
#include <cmath>
#include <functional>

#include "platform/filesystem.h"
#include "platform/platform.h"

namespace brevora {

namespace {

const QString kGroup = QStringLiteral("Directories");
const QString kSource = QStringLiteral("Source");
const QString kTarget = QStringLiteral("Target");
const QString kTimePerImage = QStringLiteral("Timeperimage");
const QString kHeight = QStringLiteral("IHeight");
const QString kWidth = QStringLiteral("IWidth");

constexpr int kDefaultBoxSide = 640;

// The choice of what copies keep is the program's own addition: its key
// lives in a group of its own.
const QString kMetadataKey = QStringLiteral("Copies/Metadata");

struct MetadataWord {
    CopyMetadata metadata;
    const char* word;
};
constexpr MetadataWord kMetadataWords[] = {
    {CopyMetadata::All, "all"},
    {CopyMetadata::NoLocation, "no-location"},
    {CopyMetadata::PictureOnly, "picture-only"},
};

}  // namespace

SettingsStore::SettingsStore(QSettings& store, State& state, WindowModel& window)
    : m_store(store)
    , m_state(state)
    , m_window(window)
{
}

QString SettingsStore::value(const QString& key) const
{
    return m_store.value(kGroup + u'/' + key).toString();
}

CopyMetadata SettingsStore::storedMetadata() const
{
    const QString stored = m_store.value(kMetadataKey).toString();
    for (const MetadataWord& word : kMetadataWords) {
        if (stored == QLatin1String(word.word))
            return word.metadata;
    }
    return CopyMetadata::All;
}

void SettingsStore::storeMetadata(CopyMetadata metadata)
{
    for (const MetadataWord& word : kMetadataWords) {
        if (word.metadata == metadata)
            m_store.setValue(kMetadataKey, QLatin1String(word.word));
    }
    m_store.sync();
}

QString SettingsStore::storedTimePerImage() const
{
    return value(kTimePerImage);
}

void SettingsStore::StoreSettings()
{
    m_store.beginGroup(kGroup);
    m_store.setValue(kSource, m_window.path(Control::SourceDirectory));
    // A target the program fell back to was never chosen: storing it would
    // make it look chosen at the next start. The stored one stays.
    if (!m_state.TargetFallback)
        m_store.setValue(kTarget, m_window.path(Control::TargetDirectory));
    // A scan that ended before it read the learned time has none to give:
    // the stored one stays.
    if (m_state.TimePerImage > 0 && std::isfinite(m_state.TimePerImage))
        m_store.setValue(kTimePerImage, signedText(m_state.TimePerImage * 100));
    m_store.setValue(kHeight, m_window.text(Control::IHeight));
    m_store.setValue(kWidth, m_window.text(Control::IWidth));
    m_store.endGroup();
    // EXIT ends the program at once, so what was written must be on disk now.
    m_store.sync();
}

FsResult<QString> SettingsStore::usableFolder(const QString& folder) const
{
    // A folder holding only subfolders, or nothing, is still the user's choice;
    // only a missing or unreadable one is replaced.
    if (folder.isEmpty())
        return {platform::fallbackFolder(), {}};
    const FsResult<QStringList> listed = fs::list(folder + platform::separator(), fs::Listing::FilesOnly);
    switch (listed.error.kind()) {
    case FsError::Kind::None: return {folder, {}};
    case FsError::Kind::NotFound:
    case FsError::Kind::NoParent:
    case FsError::Kind::Denied: return {platform::fallbackFolder(), {}};
    default: return {folder, listed.error};
    }
}

void SettingsStore::RestoreSettings()
{
    State& s = m_state;
    // Until the remembered target itself is in place, the target shown is
    // not one the user chose, whichever way the restore ends.
    s.TargetFallback = true;
    const auto usable = [this](QString& folder) {
        const FsResult<QString> found = usableFolder(folder);
        folder = found.value;
        return found.error;
    };
    const std::array<std::function<FsError()>, 10> steps{
        [&] { s.VSourceDirectory = value(kSource); return FsError(); },
        [&] { s.VTargetDirectory = value(kTarget); return FsError(); },
        [&] { return usable(s.VSourceDirectory); },
        [&] { return usable(s.VTargetDirectory); },
        [&] { m_window.setPath(Control::SourceDirectory, s.VSourceDirectory); return FsError(); },
        [&] {
            m_window.setPath(Control::TargetDirectory, s.VTargetDirectory);
            s.TargetFallback = s.VTargetDirectory != value(kTarget);
            return FsError();
        },
        [&] {
            m_window.setDrive(Control::TargetDrive, platform::driveOf(m_window.path(Control::TargetDirectory)));
            m_window.setDrive(Control::SourceDrive, platform::driveOf(m_window.path(Control::SourceDirectory)));
            return FsError();
        },
        [&] {
            m_window.setText(Control::IHeight, value(kHeight));
            m_window.setText(Control::IWidth, value(kWidth));
            return FsError();
        },
        [&] { s.VIHeight = boxSide(m_window.text(Control::IHeight)); return FsError(); },
        [&] {
            s.VIWidth = boxSide(m_window.text(Control::IWidth));
            if (s.VIWidth == 0 || s.VIHeight == 0) {
                s.VIWidth = kDefaultBoxSide;
                s.VIHeight = kDefaultBoxSide;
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
        s.VSourceDirectory = platform::fallbackFolder();
        s.VTargetDirectory = platform::fallbackFolder();
        --step;
    }
}

std::unique_ptr<QSettings> nativeStore(const QString& organisation)
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation,
                                       QLatin1String(kStoreName));
}

void Startup(State& state, WindowModel& window, SettingsStore& settings)
{
    window.addItems(Control::QualityCombo, presetNames());
    state.ResizeQuality = presetFlags(kStartPreset);
    settings.RestoreSettings();
}

}  // namespace brevora
