#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "image/copyspec.h"
#include "platform/fserror.h"

class QSettings;

namespace brevora {

/// The five remembered values as the store keeps them: the folders, the
/// learned time per image in hundredths of a second and the box sides as
/// typed. Empty when never written.
struct StoredValues {
    QString source;
    QString target;
    QString timePerImage;
    QString height;
    QString width;
};

/// What one write puts into the store. A value left out keeps the stored one.
struct ValuesToStore {
    QString source;
    /// Left out while the target shown is one the program fell back to:
    /// storing it would make it look chosen at the next start.
    std::optional<QString> target;
    /// Seconds per image; left out (or not a positive finite number) when the
    /// scan ended before it learned one.
    std::optional<double> timePerImage;
    QString height;
    QString width;
};

/// The user's remembered values in the group "Directories" of a QSettings
/// store, and the copies' metadata choice beside them. It knows the store's
/// keys and forms and nothing of the window: the window maps its form to
/// these records.
class SettingsStore final {
public:
    /// The store is injected so tests never touch the user's settings.
    explicit SettingsStore(QSettings& store);

    StoredValues read() const;
    /// Writes Source, Target, Timeperimage, IHeight and IWidth, in that
    /// order, and puts them on disk at once.
    void write(const ValuesToStore& values);

    /// What the copies keep of their originals' metadata, as last chosen;
    /// everything when never chosen or not understood.
    CopyMetadata storedMetadata() const;
    /// Remembers the choice at once, under a key of its own beside the five
    /// values, which it leaves as they are.
    void storeMetadata(CopyMetadata metadata);

    /// A stored value as text; empty when it was never written.
    QString value(const QString& key) const;

private:
    QSettings& m_store;
};

/// The folder a remembered one is restored as: the fallback folder for one
/// never stored, missing or unreadable, the folder itself otherwise. Any
/// other failure to look comes back with the folder.
FsResult<QString> usableFolder(const QString& folder);

/// The store the program uses: native format, "OrvanelBatch" for both
/// organisation and application.
inline constexpr const char* kStoreName = "OrvanelBatch";

/// The user's native store of the program's values: the registry on
/// Windows (HKEY_CURRENT_USER\Software\OrvanelBatch\OrvanelBatch), a file
/// under the user's configuration folder elsewhere. Tests name another
/// organisation so the user's own values are never touched.
std::unique_ptr<QSettings> nativeStore(const QString& organisation = QLatin1String(kStoreName));

}  // namespace brevora
