// Fuzzes the whole image step over bytes in memory: marker reader, limits,
// decoding with shrink-on-load, the fit and the encoded copy. The first bytes
// choose the box and the preset (see promises.h); the rest is the JPEG. A
// broken promise aborts, so libFuzzer keeps the input.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "promises.h"

using namespace brevora;

namespace {

// libjpeg is the system's library, not instrumented, so the fuzzer cannot
// see which of its paths an input took. These counters tell it instead: the
// decoder's message or the failure (digits left out), and the shape of the
// picture.
// libFuzzer reads this section as more coverage and keeps inputs that set
// a counter no input set before.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t g_outcomes[1 << 13];

void countOutcome(unsigned kind, unsigned value)
{
    g_outcomes[((kind * 0x9E3779B1u) ^ (value * 0x85EBCA6Bu)) % sizeof g_outcomes] = 1;
}

unsigned textHash(const QString& text)
{
    unsigned hash = 2166136261u;
    for (const QChar c : text) {
        if (!c.isDigit())
            hash = (hash ^ c.unicode()) * 16777619u;
    }
    return hash;
}

unsigned log2Bucket(double value)
{
    return value < 1 ? 0 : static_cast<unsigned>(std::log2(value)) + 1;
}

void markOutcome(const ByteSource& source, const FitRequest& request, const FitResult& result)
{
    const unsigned failure = textHash(faultText(result.fault));
    countOutcome(1, failure);
    for (const QString& remark : result.remarks)
        countOutcome(2, textHash(remark));
    const JpegFrame frame = readJpegMarkers(source);
    const unsigned components = static_cast<unsigned>(frame.components.size());
    const unsigned sampling = frame.components.empty()
        ? 0
        : static_cast<unsigned>(frame.components[0].horizontal * 4 + frame.components[0].vertical);
    const unsigned shape = static_cast<unsigned>(frame.marker) << 16 | components << 8 | sampling << 1 | frame.buffered();
    countOutcome(3, shape);
    countOutcome(4, shape ^ failure);
    countOutcome(5, log2Bucket(frame.scans) << 8 | log2Bucket(frame.blocks()));
    const double scale = static_cast<double>(std::max(frame.width, frame.height))
        / std::max(request.copy.boxWidth, request.copy.boxHeight);
    countOutcome(6, log2Bucket(scale) << 8 | static_cast<unsigned>(request.copy.preset) << 4 | static_cast<unsigned>(frame.orientation));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(data, static_cast<qsizetype>(size));
    FitRequest request;
    if (!fuzz::fitRequest(input, request))
        return 0;
    const MemorySource source(fuzz::fitJpegBytes(input));
    const FitResult result = fitJpeg(source, request);
    markOutcome(source, request, result);
    if (const char* promise = fuzz::brokenFitPromise(request, result)) {
        std::fprintf(stderr,
                     "broken promise: %s\n  box %d x %d preset %s; image %d x %d, fitted %d x %d; failure \"%s\"; "
                     "%lld bytes of JPEG\n",
                     promise, request.copy.boxWidth, request.copy.boxHeight, presetName(request.copy.preset).data(), result.width, result.height,
                     result.fitted.width, result.fitted.height, qPrintable(faultText(result.fault)),
                     static_cast<long long>(result.jpeg.size()));
        std::abort();
    }
    return 0;
}
