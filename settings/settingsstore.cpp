/*
 * Remembers the user's folders, learned time per image and box sides under the Directories group
 * of an injected QSettings, and the copies' metadata choice under a key outside that group. read
 * goes through value, which puts the group in front of each key. write opens the group itself and
 * syncs once at the end. The metadata choice is stored as a word from a fixed table and turned
 * back into a CopyMetadata by matching that word exactly. usableFolder decides whether a
 * remembered folder is restored as it is, and nativeStore opens the program's per-user native
 * store.
 */
#include "settingsstore.h"

#include <QSettings>

#include <cmath>

#include "image/rules.h"
#include "platform/filesystem.h"
#include "platform/platform.h"

namespace brevora {

namespace {

// value joins this name in front of each key, and write opens it with beginGroup, so both reach
// the same entries, e.g. Directories/Source.
const QString kGroup = QStringLiteral("Directories");
const QString kSource = QStringLiteral("Source");
const QString kTarget = QStringLiteral("Target");
const QString kTimePerImage = QStringLiteral("Timeperimage");
const QString kHeight = QStringLiteral("IHeight");
const QString kWidth = QStringLiteral("IWidth");

// The choice of what copies keep is the program's own addition: its key
// lives in a group of its own.
const QString kMetadataKey = QStringLiteral("Copies/Metadata");

// Pairs each CopyMetadata with the word kept for it, so the store holds readable text instead of
// the enum's number.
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

SettingsStore::SettingsStore(QSettings& store)
    : m_store(store)
{
}

QString SettingsStore::value(const QString& key) const
{
    // Builds the full key, e.g. "Directories/Timeperimage". A key never written gives an invalid
    // QVariant, whose toString is empty.
    return m_store.value(kGroup + u'/' + key).toString();
}

CopyMetadata SettingsStore::storedMetadata() const
{
    const QString stored = m_store.value(kMetadataKey).toString();
    // The comparison is exact and case-sensitive, so "All" stored by hand would not match "all".
    for (const MetadataWord& word : kMetadataWords) {
        if (stored == QLatin1String(word.word))
            return word.metadata;
    }
    return CopyMetadata::All;
}

void SettingsStore::storeMetadata(CopyMetadata metadata)
{
    // Only a value with a row in the table is written; any other leaves the stored key as it was,
    // although sync still runs.
    for (const MetadataWord& word : kMetadataWords) {
        if (word.metadata == metadata)
            m_store.setValue(kMetadataKey, QLatin1String(word.word));
    }
    m_store.sync();
}

StoredValues SettingsStore::read() const
{
    // Initialisers follow StoredValues' field order: source, target, timePerImage, height, width.
    return {value(kSource), value(kTarget), value(kTimePerImage), value(kHeight), value(kWidth)};
}

void SettingsStore::write(const ValuesToStore& values)
{
    // Inside the group the keys are given bare, while value adds the prefix itself; both reach
    // Directories/<key>.
    m_store.beginGroup(kGroup);
    m_store.setValue(kSource, values.source);
    if (values.target)
        m_store.setValue(kTarget, *values.target);
    // A zero, negative, NaN or infinite time is skipped, so an earlier run's value stays. Seconds
    // become hundredths: 0.75 s reaches signedText as 75.
    if (values.timePerImage && *values.timePerImage > 0 && std::isfinite(*values.timePerImage))
        m_store.setValue(kTimePerImage, signedText(*values.timePerImage * 100));
    m_store.setValue(kHeight, values.height);
    m_store.setValue(kWidth, values.width);
    m_store.endGroup();
    // EXIT ends the program at once, so what was written must be on disk now.
    m_store.sync();
}

FsResult<QString> usableFolder(const QString& folder)
{
    // A folder holding only subfolders, or nothing, is still the user's choice;
    // only a missing or unreadable one is replaced.
    if (folder.isEmpty())
        return {platform::fallbackFolder(), {}};
    // A separator is appended to the folder and only files are asked for. Only the listing's error
    // is used, not its entries.
    const FsResult<QStringList> listed = fs::list(folder + platform::separator(), fs::Listing::FilesOnly);
    switch (listed.error.kind()) {
    case FsError::Kind::None: return {folder, {}};
    case FsError::Kind::NotFound:
    case FsError::Kind::NoParent:
    case FsError::Kind::Denied: return {platform::fallbackFolder(), {}};
    // Any other failure keeps the folder and hands the error back for the caller to report.
    default: return {folder, listed.error};
    }
}

std::unique_ptr<QSettings> nativeStore(const QString& organisation)
{
    // The application name is always kStoreName, so only the organisation argument changes which
    // store is opened.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation,
                                       QLatin1String(kStoreName));
}

}  // namespace brevora
