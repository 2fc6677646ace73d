#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace brevora {

/// How much of the colour resolution a copy keeps.
enum class Chroma {
    Full,  ///< every pixel's colour (4:4:4)
    Half,  ///< one colour for each square of four pixels (4:2:0)
};

/// The four JPEG quality presets, in the order they are offered.
enum class Preset {
    PhotoShop11,
    NormalWeb,
    LowWeb,
    VeryLowWeb,
};

/// The presets in the order they are offered.
inline constexpr std::array<Preset, 4> kPresets{Preset::PhotoShop11, Preset::NormalWeb, Preset::LowWeb,
                                                Preset::VeryLowWeb};

/// The preset a new window and the terminal start with.
inline constexpr Preset kStartPreset = Preset::PhotoShop11;

/// The preset's name as offered and as a copy's record keeps it: records
/// already on disk hold these, so they never change.
constexpr QLatin1String presetName(Preset preset)
{
    switch (preset) {
    case Preset::PhotoShop11: return QLatin1String("PhotoShop 11");
    case Preset::NormalWeb: return QLatin1String("Normal Web");
    case Preset::LowWeb: return QLatin1String("Low Web");
    case Preset::VeryLowWeb: return QLatin1String("Very Low Web");
    }
    return {};
}

/// The JPEG encoder's quality for the preset, 1 to 100.
constexpr int presetQuality(Preset preset)
{
    switch (preset) {
    case Preset::PhotoShop11: return 100;
    case Preset::NormalWeb: return 75;
    case Preset::LowWeb: return 25;
    case Preset::VeryLowWeb: return 10;
    }
    return 75;
}

/// Full colour resolution at the top preset, as photo editors keep it there;
/// half of it below, where the file size matters more.
constexpr Chroma presetChroma(Preset preset)
{
    return preset == Preset::PhotoShop11 ? Chroma::Full : Chroma::Half;
}

/// The preset offered under exactly this name, or none.
std::optional<Preset> presetNamed(const QString& name);

/// The preset whose name this is, ignoring case, or none.
std::optional<Preset> presetNamedCaseless(const QString& name);

/// The names of all presets in the order offered.
QStringList presetNames();

/// What a copy carries of its original's metadata, beyond its colour profile
/// and its record of its source.
enum class CopyMetadata {
    All,          ///< Exif (upright, without previews and maker note), XMP, IPTC and comments
    NoLocation,   ///< the same without any place: GPS, drone positions, IPTC and XMP place names
    PictureOnly,  ///< nothing but what shows the picture right: the colour profile
};

/// What the copies are made for: the box they fit into, the preset they are
/// encoded with and what they keep of their originals' metadata. The scan
/// judges copies by it and the run makes them by it, so it travels whole.
struct CopySpec {
    int boxWidth = 0;
    int boxHeight = 0;
    Preset preset = kStartPreset;
    CopyMetadata metadata = CopyMetadata::All;

    friend bool operator==(const CopySpec&, const CopySpec&) = default;
};

}  // namespace brevora
