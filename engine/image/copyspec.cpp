/*
 * Looks presets up by their offered names, exactly or ignoring case, and lists those names, always
 * walking kPresets so the order matches the offer.
 */
#include "image/copyspec.h"

namespace brevora {

std::optional<Preset> presetNamed(const QString& name)
{
    for (const Preset preset : kPresets) {
        if (name == presetName(preset))
            return preset;
    }
    return std::nullopt;
}

std::optional<Preset> presetNamedCaseless(const QString& name)
{
    for (const Preset preset : kPresets) {
        // The first preset in kPresets order that matches wins.
        if (name.compare(presetName(preset), Qt::CaseInsensitive) == 0)
            return preset;
    }
    return std::nullopt;
}

QStringList presetNames()
{
    QStringList names;
    for (const Preset preset : kPresets)
        names << presetName(preset);
    return names;
}

}  // namespace brevora
