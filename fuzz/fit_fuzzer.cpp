// Fuzzes the whole image step over bytes in memory: marker reader, limits,
// decoding with shrink-on-load, the fit and the encoded copy. The first bytes
// choose the box and the preset (see promises.h); the rest is the JPEG. A
// broken promise aborts, so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#include "promises.h"

using namespace brevora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ImageLibrary library;
    const QByteArrayView input(data, static_cast<qsizetype>(size));
    FitRequest request;
    if (!fuzz::fitRequest(input, request))
        return 0;
    const MemorySource source(fuzz::fitJpegBytes(input));
    const FitResult result = fitJpeg(source, request);
    if (const char* promise = fuzz::brokenFitPromise(source, request, result)) {
        std::fprintf(stderr,
                     "broken promise: %s\n  box %d x %d flags %d; image %d x %d, fitted %d x %d; failure \"%s\"; "
                     "%lld bytes of JPEG\n",
                     promise, request.boxWidth, request.boxHeight, request.flags, result.width, result.height,
                     result.fitted.width, result.fitted.height, qPrintable(result.failure),
                     static_cast<long long>(result.jpeg.size()));
        std::abort();
    }
    return 0;
}
