// Fuzzes the resampler alone, driven as the image step drives it: input rows
// go in top to bottom and after each one every output row that has become
// ready is taken. The first bytes choose the sizes and the channels (see
// below); the rest are the pixels, repeated to fill the picture. Every row
// handed over lives in a buffer of exactly its size, so ASan sees any access
// past it. A broken promise aborts, so libFuzzer keeps the input.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/reduce.h"

using namespace brevora;

namespace {

/// Input width, height, output width, height (2 bytes each, see side()),
/// then 1 byte whose lowest bit chooses 3 channels over 1.
constexpr std::size_t kHeaderBytes = 9;
/// Sample operations one input may cost, the checks' own included, so each
/// runs in well under a second under the sanitizers.
constexpr double kMaxWork = 2e6;

struct Sizes {
    int inWidth;
    int inHeight;
    int outWidth;
    int outHeight;
    int channels;
};

/// A side of 1 to 4096 from two big-endian bytes: the top 4 bits give how
/// many of the low 12 count (12 or more: all). Sizes spread evenly over their
/// orders of magnitude, so most inputs are small and quick while a side of
/// up to 4096 still comes up once in four. The image step meets larger
/// sides, but the resampler takes no other path for them.
int side(const std::uint8_t* b)
{
    const int value = (b[0] << 8) | b[1];
    const int bits = std::min(value >> 12, 12);
    return 1 + (value & ((1 << bits) - 1));
}

/// About the taps an axis gets (the kernel's reach), for the cost alone.
double taps(int in, int out, int padTo)
{
    const double reach = std::min(std::floor(6 * std::max(1.0, static_cast<double>(in) / out)) + 1, static_cast<double>(in));
    return std::ceil(reach / padTo) * padTo;
}

/// Sample operations of one run: filling the input, then the vertical and
/// the horizontal sums, done by the resampler and again by the check.
double work(const Sizes& s)
{
    const double in = static_cast<double>(s.inWidth) * s.inHeight;
    const double vertical = taps(s.inHeight, s.outHeight, 1) * s.inWidth * s.outHeight;
    const double horizontal = taps(s.inWidth, s.outWidth, kLanes) * s.outWidth * s.outHeight;
    return s.channels * (in + 2 * vertical + 2 * horizontal);
}

/// Halves the longer axis, input and output together, until a run fits its
/// time: the picture shrinks while each axis keeps its reduction (or
/// enlargement) factor, which decides the resampler's windows.
void shrinkToBudget(Sizes& s)
{
    while (work(s) > kMaxWork) {
        const bool horizontal = std::max(s.inWidth, s.outWidth) >= std::max(s.inHeight, s.outHeight);
        int& in = horizontal ? s.inWidth : s.inHeight;
        int& out = horizontal ? s.outWidth : s.outHeight;
        in = (in + 1) / 2;
        out = (out + 1) / 2;
    }
}

[[noreturn]] void broken(const char* promise, const Sizes& s, const char* detail = "")
{
    std::fprintf(stderr, "broken promise: %s\n  %d x %d to %d x %d, %d channels%s\n", promise, s.inWidth, s.inHeight,
                 s.outWidth, s.outHeight, s.channels, detail);
    std::abort();
}

/// The axis promises the resampler's loops rely on to need no bounds checks:
/// one window per output, starting inside the input, no weight on a tap past
/// its end, and weights that keep a flat picture flat.
const char* brokenAxisPromise(const ResampleAxis& axis, int in, int out)
{
    if (axis.in != in || axis.out != out || axis.taps < 1)
        return "an axis keeps its sizes and has taps";
    if (axis.start.size() != static_cast<std::size_t>(out)
        || axis.weights.size() != static_cast<std::size_t>(out) * static_cast<std::size_t>(axis.taps))
        return "an axis has a window for every output";
    for (int o = 0; o < out; ++o) {
        const int start = axis.start[static_cast<std::size_t>(o)];
        if (start < 0 || start >= in)
            return "every window starts inside the input";
        int sum = 0;
        for (int k = 0; k < axis.taps; ++k) {
            const int w = axis.weights[static_cast<std::size_t>(o) * static_cast<std::size_t>(axis.taps) + static_cast<std::size_t>(k)];
            if (start + k >= in && w != 0)
                return "no weight falls past the input";
            sum += w;
        }
        if (sum != 1 << kWeightBits)
            return "the weights of a window add up to exactly 1";
    }
    return nullptr;
}

// The check's own loops carry no coverage hooks: they would take most of
// the time and tell the fuzzer nothing about the resampler.
#define BREVORA_UNTRACED __attribute__((no_sanitize("coverage")))

BREVORA_UNTRACED void fill(std::vector<std::uint8_t>& input, const std::uint8_t* pixels, std::size_t count)
{
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = pixels[i % count];
}

BREVORA_UNTRACED void checkAgainstPlainSums(const Sizes& s, const std::vector<std::uint8_t>& input,
                                            const std::vector<std::uint8_t>& output)
{
    const auto channels = static_cast<std::size_t>(s.channels);
    const std::size_t inStride = static_cast<std::size_t>(s.inWidth) * channels;
    const std::size_t outStride = static_cast<std::size_t>(s.outWidth) * channels;
    // The axes as the resampler builds them (horizontal padded to the lanes),
    // so the rows can be checked against their sums done plainly, in double,
    // over the whole input: a row read from the wrong slot of the window, or
    // a lane that picks up a stray sample, shows here.
    const ResampleAxis horizontal(s.inWidth, s.outWidth, kLanes);
    const ResampleAxis vertical(s.inHeight, s.outHeight, 1);
    if (const char* promise = brokenAxisPromise(horizontal, s.inWidth, s.outWidth))
        broken(promise, s, " (horizontal)");
    if (const char* promise = brokenAxisPromise(vertical, s.inHeight, s.outHeight))
        broken(promise, s, " (vertical)");
    std::vector<double> column(inStride);
    for (int oy = 0; oy < s.outHeight; ++oy) {
        std::fill(column.begin(), column.end(), 0.0);
        const int first = vertical.start[static_cast<std::size_t>(oy)];
        for (int k = 0; k < vertical.taps && first + k < s.inHeight; ++k) {
            const double w = std::ldexp(vertical.weights[static_cast<std::size_t>(oy) * static_cast<std::size_t>(vertical.taps) + static_cast<std::size_t>(k)], -kWeightBits);
            const std::uint8_t* row = &input[static_cast<std::size_t>(first + k) * inStride];
            for (std::size_t i = 0; i < inStride; ++i)
                column[i] += w * row[i];
        }
        for (int ox = 0; ox < s.outWidth; ++ox) {
            const int from = horizontal.start[static_cast<std::size_t>(ox)];
            const std::int16_t* weights = &horizontal.weights[static_cast<std::size_t>(ox) * static_cast<std::size_t>(horizontal.taps)];
            for (std::size_t c = 0; c < channels; ++c) {
                double sum = 0;
                for (int k = 0; k < horizontal.taps && from + k < s.inWidth; ++k)
                    sum += std::ldexp(weights[k], -kWeightBits) * column[static_cast<std::size_t>(from + k) * channels + c];
                const int expected = static_cast<int>(std::clamp(sum, 0.0, 255.0) + 0.5);
                const int got = output[static_cast<std::size_t>(oy) * outStride + static_cast<std::size_t>(ox) * channels + c];
                // The resampler keeps its vertical sums to 1/64 of a sample:
                // off by one where the exact sum lies next to a half.
                if (std::abs(got - expected) > 1) {
                    char detail[128];
                    std::snprintf(detail, sizeof detail, "; at x %d y %d channel %zu: %d, the plain sum gives %d", ox,
                                  oy, c, got, expected);
                    broken("every output sample is the weighted sum of its window", s, detail);
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size <= kHeaderBytes)
        return 0;
    Sizes s{side(data), side(data + 2), side(data + 4), side(data + 6), (data[8] & 1) ? 3 : 1};
    shrinkToBudget(s);
    const std::uint8_t* pixels = data + kHeaderBytes;
    const std::size_t pixelBytes = size - kHeaderBytes;
    const auto channels = static_cast<std::size_t>(s.channels);
    const std::size_t inStride = static_cast<std::size_t>(s.inWidth) * channels;
    const std::size_t outStride = static_cast<std::size_t>(s.outWidth) * channels;

    // The whole input is kept for the check; the resampler sees it a row at
    // a time, as from the decoder.
    std::vector<std::uint8_t> input(inStride * static_cast<std::size_t>(s.inHeight));
    fill(input, pixels, pixelBytes);
    std::vector<std::uint8_t> output(outStride * static_cast<std::size_t>(s.outHeight));

    RowResampler resampler(s.inWidth, s.inHeight, s.outWidth, s.outHeight, s.channels);
    std::vector<std::uint8_t> inRow(inStride);
    std::vector<std::uint8_t> outRow(outStride);
    int taken = 0;
    for (int y = 0; y < s.inHeight; ++y) {
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * inStride), inStride,
                    inRow.begin());
        resampler.pushRow(inRow.data());
        while (resampler.ready()) {
            if (taken == s.outHeight)
                broken("no row is ready past the last output row", s);
            resampler.takeRow(outRow.data());
            ++taken;
            if (resampler.rowsOut() != taken)
                broken("rowsOut() counts the rows taken", s);
            std::copy(outRow.begin(), outRow.end(),
                      output.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(taken - 1) * outStride));
        }
    }
    if (taken != s.outHeight) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "; %d rows taken", taken);
        broken("every output row is ready by the last input row", s, detail);
    }

    checkAgainstPlainSums(s, input, output);
    return 0;
}
