#include "image/reduce.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <mutex>
#include <numbers>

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

std::uint8_t toSample(float value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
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
    weights.assign(static_cast<std::size_t>(out) * static_cast<std::size_t>(taps), 0.0f);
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
        float* row = &weights[static_cast<std::size_t>(o) * static_cast<std::size_t>(taps)];
        for (int k = 0; k < reach; ++k)
            row[k] = static_cast<float>(folded[static_cast<std::size_t>(k)] / sum);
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
    // Each plane keeps kLanes spare zeros so a padded window never reads past it.
    , m_planes(channels == 1 ? 0 : static_cast<std::size_t>(channels) * static_cast<std::size_t>(inWidth + kLanes), 0.0f)
    , m_column(static_cast<std::size_t>(inWidth) * static_cast<std::size_t>(channels) + (channels == 1 ? kLanes : 0), 0.0f)
    , m_rowBytes(static_cast<std::size_t>(inWidth) * static_cast<std::size_t>(channels))
{
}

double RowResampler::bytesNeeded(int inWidth, int inHeight, int outWidth, int outHeight, int channels)
{
    const double scale = std::max(1.0, static_cast<double>(inHeight) / std::max(outHeight, 1));
    const double windowRows = std::min(std::floor(2 * kLobes * scale) + 1, static_cast<double>(inHeight));
    const double row = static_cast<double>(inWidth) * channels;
    const double horizontalTaps = std::floor(2 * kLobes * std::max(1.0, static_cast<double>(inWidth) / std::max(outWidth, 1))) + 1 + kLanes;
    return windowRows * row + 2 * row * sizeof(float)
        + static_cast<double>(outWidth) * horizontalTaps * sizeof(float)
        + static_cast<double>(outHeight) * windowRows * sizeof(float);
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
    const float* weights = &m_vertical.weights[static_cast<std::size_t>(m_rowsOut) * static_cast<std::size_t>(taps)];
    ++m_rowsOut;

    // Vertical: a weighted sum of whole rows, contiguous and the same weight
    // across each, which the compiler vectorises.
    float* column = m_column.data();
    std::fill_n(m_column.begin(), width, 0.0f);
    for (int k = 0; k < taps; ++k) {
        const float w = weights[k];
        if (w == 0.0f)
            continue;
        const std::uint8_t* in = &m_window[static_cast<std::size_t>((first + k) % taps) * width];
        for (std::size_t i = 0; i < width; ++i)
            column[i] += w * static_cast<float>(in[i]);
    }

    // Horizontal: each channel apart, so every output sample is a dot product
    // of two contiguous runs, summed in kLanes lanes.
    const int channels = m_channels;
    const int inWidth = m_horizontal.in;
    const std::size_t planeSize = static_cast<std::size_t>(inWidth + kLanes);
    // One channel is already a plane, with its spare zeros.
    const float* planes = channels == 1 ? column : m_planes.data();
    for (int c = 0; c < channels && channels > 1; ++c) {
        float* plane = &m_planes[static_cast<std::size_t>(c) * planeSize];
        for (int x = 0; x < inWidth; ++x)
            plane[x] = column[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    }
    const int htaps = m_horizontal.taps;
    for (int x = 0; x < m_horizontal.out; ++x) {
        const float* w = &m_horizontal.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(htaps)];
        const std::size_t from = static_cast<std::size_t>(m_horizontal.start[static_cast<std::size_t>(x)]);
        for (int c = 0; c < channels; ++c) {
            const float* p = &planes[static_cast<std::size_t>(c) * planeSize + from];
            float lanes[kLanes] = {};
            for (int k = 0; k < htaps; k += kLanes) {
                for (int j = 0; j < kLanes; ++j)
                    lanes[j] += w[k + j] * p[k + j];
            }
            float sum = 0;
            for (const float lane : lanes)
                sum += lane;
            row[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = toSample(sum);
        }
    }
}

}  // namespace brevora
