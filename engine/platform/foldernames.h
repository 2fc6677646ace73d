#pragma once

#include <QString>

namespace brevora::platform {

/// Whether two names name the same folder, by their text alone: on Windows
/// letter case does not count, elsewhere it does.
bool sameFolderName(const QString& a, const QString& b);

}  // namespace brevora::platform
