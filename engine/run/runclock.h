#pragma once

#include <QString>
#include <QtGlobal>

namespace brevora {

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
