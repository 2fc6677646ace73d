#pragma once

#include <QString>

#include "copyspec.h"
#include "imagefit.h"
#include "outcome.h"
#include "rules.h"
#include "runcontroller.h"
#include "scancontroller.h"

namespace brevora {

/// What a scan and a run need of the settings store.
class SettingsPort {
public:
    virtual ~SettingsPort() = default;
    /// Writes the remembered values.
    virtual void StoreSettings() = 0;
    /// The stored time per image, as text (empty when never written).
    virtual QString storedTimePerImage() const = 0;
};

/// Clock text of T seconds as hours:minutes:seconds, minutes and seconds
/// padded to two digits; a rounded-up 60 carries into the next part.
struct ClockParts {
    qint64 hours = 0;
    int minutes = 0;
    int seconds = 0;
};
ClockParts clockParts(double seconds);
QString clockText(const ClockParts& parts);

}  // namespace brevora
