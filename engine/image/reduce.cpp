#include "image/reduce.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <mutex>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora {

namespace {

constexpr double kLobes = 3;

double sinc(double x)
{
    if (x == 0)
        return 1;
    const double a = std::numbers::pi * x;
    return std::sin(a) / a;
}

double lanczos3(double x)
{
    return std::abs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0;
}

int roundUp(int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

/// Fraction bits of a vertical sum kept for the horizontal pass: with the
/// kernel's overshoot a sum stays well inside 16 bits, and the horizontal
/// products of 16 by 16 bits add up inside 32.
constexpr int kColumnBits = 6;
constexpr int kDropBits = kWeightBits - kColumnBits;
constexpr int kOutBits = kWeightBits + kColumnBits;

/// The vertical pass: for every sample of a row, the weighted sum of the
/// same sample in `count` rows, an even number of them. Whole numbers, so
/// the sums are the same whichever way they are added.
void verticalSums(const std::uint8_t* const* rows, const std::int16_t* weights, int count, std::size_t width,
                  std::int32_t* sums)
{
    assert(count % 2 == 0);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Two rows at a time: their samples interleaved as 16-bit pairs meet the
    // pair of weights in one multiply-add, 16 samples a step, the sums held
    // in registers across all the rows.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= width; i += 16) {
        __m128i sum0 = zero;
        __m128i sum1 = zero;
        __m128i sum2 = zero;
        __m128i sum3 = zero;
        for (int k = 0; k < count; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
            const auto pair = static_cast<std::uint32_t>(static_cast<std::uint16_t>(weights[k]))
                | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(weights[k + 1])) << 16);
            const __m128i w = _mm_set1_epi32(static_cast<int>(pair));
            const __m128i low = _mm_unpacklo_epi8(a, b);
            const __m128i high = _mm_unpackhi_epi8(a, b);
            sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), w));
            sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), w));
            sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), w));
            sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), sum0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 4), sum1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), sum2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 12), sum3);
    }
#endif
    for (; i < width; ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < count; ++k)
            sum += static_cast<std::int32_t>(weights[k]) * static_cast<std::int32_t>(rows[k][i]);
        sums[i] = sum;
    }
}

/// The horizontal pass's dot product of a window's weights and samples, in
/// whole vector registers of kLanes taps.
std::int32_t windowSum(const std::int16_t* weights, const std::int16_t* samples, int taps)
{
    static_assert(kLanes == 8, "one SSE2 register of 16-bit numbers");
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < taps; k += kLanes) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(w, p));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
#else
    std::int32_t sum = 0;
    for (int k = 0; k < taps; ++k)
        sum += static_cast<std::int32_t>(weights[k]) * static_cast<std::int32_t>(samples[k]);
    return sum;
#endif
}

}  // namespace

ResampleAxis::ResampleAxis(int inSize, int outSize, int padTo, double givenScale)
    : in(inSize)
    , out(outSize)
{
    assert(in > 0 && out > 0 && padTo > 0);
    const double scale = givenScale > 0 ? givenScale : static_cast<double>(in) / out;
    // Reducing, the kernel stretches over the input so every input sample
    // counts; enlarging, it stays at its own width.
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;
    const int reach = std::min(static_cast<int>(std::floor(2 * support)) + 1, in);
    taps = roundUp(reach, padTo);
    start.resize(static_cast<std::size_t>(out));
    weights.assign(static_cast<std::size_t>(out) * static_cast<std::size_t>(taps), 0);
    std::vector<double> folded(static_cast<std::size_t>(reach));
    for (int o = 0; o < out; ++o) {
        const double centre = (o + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::floor(centre - support)) + 1;
        const int from = std::clamp(first, 0, in - reach);
        std::fill(folded.begin(), folded.end(), 0.0);
        double sum = 0;
        for (int i = first; i <= static_cast<int>(std::floor(centre + support)); ++i) {
            const double w = lanczos3((i - centre) / stretch);
            // Beyond the edge the edge sample stands in.
            folded[static_cast<std::size_t>(std::clamp(i, 0, in - 1) - from)] += w;
            sum += w;
        }
        start[static_cast<std::size_t>(o)] = from;
        std::int16_t* row = &weights[static_cast<std::size_t>(o) * static_cast<std::size_t>(taps)];
        // Rounded, and what rounding lost or added goes to the largest, so
        // a flat picture stays exactly flat.
        int total = 0;
        int largest = 0;
        for (int k = 0; k < reach; ++k) {
            const double w = folded[static_cast<std::size_t>(k)] / sum;
            row[k] = static_cast<std::int16_t>(std::lround(std::ldexp(w, kWeightBits)));
            total += row[k];
            if (row[k] > row[largest])
                largest = k;
        }
        row[largest] = static_cast<std::int16_t>(row[largest] + (1 << kWeightBits) - total);
    }
}

namespace {

/// The axes made lately. A run meets a handful of sizes, so a short list
/// searched in full is enough; when it is full the oldest makes room.
class AxisCache {
public:
    std::shared_ptr<const ResampleAxis> get(int in, int out, int padTo, AxisScale scale)
    {
        {
            const std::lock_guard lock(m_mutex);
            for (const Entry& entry : m_entries) {
                if (entry.in == in && entry.out == out && entry.padTo == padTo && entry.scale == scale)
                    return entry.axis;
            }
        }
        // Made outside the lock: two workers may make the same axis at once,
        // and both get equal weights.
        const double ratio = scale.denominator > 0 ? static_cast<double>(scale.numerator) / static_cast<double>(scale.denominator) : 0;
        auto axis = std::make_shared<const ResampleAxis>(in, out, padTo, ratio);
        const std::lock_guard lock(m_mutex);
        if (m_entries.size() < kEntries)
            m_entries.push_back({in, out, padTo, scale, axis});
        else
            m_entries[m_next++ % kEntries] = {in, out, padTo, scale, axis};
        return axis;
    }

private:
    static constexpr std::size_t kEntries = 24;
    struct Entry {
        int in;
        int out;
        int padTo;
        AxisScale scale;
        std::shared_ptr<const ResampleAxis> axis;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::size_t m_next = 0;
};

}  // namespace

std::shared_ptr<const ResampleAxis> sharedAxis(int inSize, int outSize, int padTo, AxisScale scale)
{
    static AxisCache cache;
    return cache.get(inSize, outSize, padTo, scale);
}

RowResampler::RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels)
    : RowResampler(inWidth, inHeight, outWidth, outHeight, channels, {}, {})
{
}

RowResampler::RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels, AxisScale horizontal,
                           AxisScale vertical)
    : m_horizontalAxis(sharedAxis(inWidth, outWidth, kLanes, horizontal))
    , m_verticalAxis(sharedAxis(inHeight, outHeight, 1, vertical))
    , m_horizontal(*m_horizontalAxis)
    , m_vertical(*m_verticalAxis)
    , m_channels(channels)
    , m_window(static_cast<std::size_t>(m_vertical.taps) * static_cast<std::size_t>(inWidth) * static_cast<std::size_t>(channels))
    , m_sums(static_cast<std::size_t>(inWidth) * static_cast<std::size_t>(channels))
    // Each plane keeps kLanes spare zeros so a padded window never reads past it.
    , m_planes(static_cast<std::size_t>(channels) * static_cast<std::size_t>(inWidth + kLanes), 0)
    , m_rowBytes(static_cast<std::size_t>(inWidth) * static_cast<std::size_t>(channels))
    , m_rows(static_cast<std::size_t>(roundUp(m_vertical.taps, 2)))
    , m_weights(m_rows.size())
    , m_zeros(m_vertical.taps % 2 != 0 ? m_rowBytes : 0)
{
}

double RowResampler::bytesNeeded(int inWidth, int inHeight, int outWidth, int outHeight, int channels)
{
    const double scale = std::max(1.0, static_cast<double>(inHeight) / std::max(outHeight, 1));
    const double windowRows = std::min(std::floor(2 * kLobes * scale) + 1, static_cast<double>(inHeight));
    const double row = static_cast<double>(inWidth) * channels;
    const double horizontalTaps = std::floor(2 * kLobes * std::max(1.0, static_cast<double>(inWidth) / std::max(outWidth, 1))) + 1 + kLanes;
    // The window, a row of sums and its planes, and both axes' weights, at
    // 4 bytes a number as when they were floats: the 32-bit sums and 16-bit
    // planes and weights take less, so the figures the budget gives stay,
    // and what the planes leave holds the row of zeros.
    return windowRows * row + 2 * row * 4
        + static_cast<double>(outWidth) * horizontalTaps * 4
        + static_cast<double>(outHeight) * windowRows * 4;
}

void RowResampler::pushRow(const std::uint8_t* row)
{
    assert(!ready() && m_rowsIn < m_vertical.in);
    const std::size_t width = m_rowBytes;
    const std::size_t slot = static_cast<std::size_t>(m_rowsIn % m_vertical.taps);
    std::copy(row, row + width, m_window.begin() + static_cast<std::ptrdiff_t>(slot * width));
    ++m_rowsIn;
}

bool RowResampler::ready() const
{
    return m_rowsOut < m_vertical.out
        && m_rowsIn >= m_vertical.start[static_cast<std::size_t>(m_rowsOut)] + m_vertical.taps;
}

void RowResampler::takeRow(std::uint8_t* row)
{
    assert(ready());
    const std::size_t width = m_rowBytes;
    const int taps = m_vertical.taps;
    const int first = m_vertical.start[static_cast<std::size_t>(m_rowsOut)];
    const std::int16_t* weights = &m_vertical.weights[static_cast<std::size_t>(m_rowsOut) * static_cast<std::size_t>(taps)];
    ++m_rowsOut;

    // Vertical: a weighted sum of whole rows. An odd count of rows takes a
    // row of zeros with a zero weight as its last.
    for (int k = 0; k < taps; ++k) {
        m_rows[static_cast<std::size_t>(k)] = &m_window[static_cast<std::size_t>((first + k) % taps) * width];
        m_weights[static_cast<std::size_t>(k)] = weights[k];
    }
    const int count = roundUp(taps, 2);
    if (count > taps) {
        m_rows[static_cast<std::size_t>(taps)] = m_zeros.data();
        m_weights[static_cast<std::size_t>(taps)] = 0;
    }
    std::int32_t* sums = m_sums.data();
    verticalSums(m_rows.data(), m_weights.data(), count, width, sums);

    // Horizontal: each channel apart, so every output sample is a dot product
    // of two contiguous runs of 16-bit numbers.
    const int channels = m_channels;
    const int inWidth = m_horizontal.in;
    const std::size_t planeSize = static_cast<std::size_t>(inWidth + kLanes);
    constexpr std::int32_t half = 1 << (kDropBits - 1);
    if (channels == 1) {
        for (int x = 0; x < inWidth; ++x)
            m_planes[static_cast<std::size_t>(x)] = static_cast<std::int16_t>((sums[x] + half) >> kDropBits);
    } else {
        for (int c = 0; c < channels; ++c) {
            std::int16_t* plane = &m_planes[static_cast<std::size_t>(c) * planeSize];
            for (int x = 0; x < inWidth; ++x) {
                const std::int32_t sum = sums[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
                plane[x] = static_cast<std::int16_t>((sum + half) >> kDropBits);
            }
        }
    }
    const int htaps = m_horizontal.taps;
    for (int x = 0; x < m_horizontal.out; ++x) {
        const std::int16_t* w = &m_horizontal.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(htaps)];
        const std::size_t from = static_cast<std::size_t>(m_horizontal.start[static_cast<std::size_t>(x)]);
        for (int c = 0; c < channels; ++c) {
            const std::int16_t* p = &m_planes[static_cast<std::size_t>(c) * planeSize + from];
            // In whole registers of kLanes taps, the padding being zeros.
            const std::int32_t sum = windowSum(w, p, htaps);
            const std::int32_t value = (sum + (1 << (kOutBits - 1))) >> kOutBits;
            row[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]
                = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        }
    }
}

}  // namespace brevora
