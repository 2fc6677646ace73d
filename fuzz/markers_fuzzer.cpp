// Fuzzes the marker reader alone: it must never crash or hang, and what it
// reports must be usable by the limits that follow it (see promises.h).

#include <cstdio>
#include <cstdlib>

#include "promises.h"

using namespace brevora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const JpegFrame frame = readJpegMarkers(MemorySource(bytes));
    if (const char* promise = fuzz::brokenFramePromise(frame, bytes)) {
        std::fprintf(stderr,
                     "broken promise: %s\n  problem \"%s\"; marker 0x%02X, %d x %d, %zu components, %d scans, "
                     "orientation %d\n",
                     promise, qPrintable(faultText(frame.problem)), frame.marker, frame.width, frame.height,
                     frame.components.size(), frame.scans, frame.orientation);
        std::abort();
    }
    return 0;
}
