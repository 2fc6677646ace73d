#pragma once

#include <QString>

#include "image/copyspec.h"
#include "image/imagefit.h"
#include "image/outcome.h"
#include "image/rules.h"
#include "run/admission.h"
#include "run/runclock.h"
#include "run/runcontroller.h"
#include "run/runestimate.h"
#include "run/runprogress.h"
#include "run/scancontroller.h"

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

}  // namespace brevora
