// The resampler on its own: what a reduce must do to flat areas, edges and
// the finest detail, and that every size in and out comes out exact.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "image/reduce.h"

namespace brevora {
namespace {

using Sampler = std::function<int(int x, int y, int c)>;

/// Resamples a picture given sample by sample, pushing rows as a decoder
/// would and taking every output row as soon as it is ready.
testing::Image resample(int inWidth, int inHeight, int outWidth, int outHeight, int channels, const Sampler& sample)
{
    testing::Image out{outWidth, outHeight, channels, {}};
    out.samples.resize(static_cast<std::size_t>(outWidth * outHeight * channels));
    RowResampler resampler(inWidth, inHeight, outWidth, outHeight, channels);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(inWidth * channels));
    for (int y = 0; y < inHeight; ++y) {
        for (int x = 0; x < inWidth; ++x) {
            for (int c = 0; c < channels; ++c)
                row[static_cast<std::size_t>(x * channels + c)] = static_cast<std::uint8_t>(sample(x, y, c));
        }
        resampler.pushRow(row.data());
        while (resampler.ready())
            resampler.takeRow(out.pixel(0, resampler.rowsOut()));
    }
    EXPECT_EQ(resampler.rowsOut(), outHeight);
    return out;
}

struct SizeCase {
    const char* name;
    int inWidth, inHeight, outWidth, outHeight, channels;
};

class Resample : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Resample, FlatStaysFlat)
{
    const SizeCase& c = GetParam();
    const testing::Image out = resample(c.inWidth, c.inHeight, c.outWidth, c.outHeight, c.channels,
                                        [](int, int, int channel) { return 77 + 50 * channel; });
    for (int y = 0; y < c.outHeight; ++y) {
        for (int x = 0; x < c.outWidth; ++x) {
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(out.pixel(x, y)[ch], 77 + 50 * ch) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resample, ::testing::Values(
    SizeCase{"QuarterRgb", 1000, 750, 250, 188, 3},
    SizeCase{"OddFactorGrey", 301, 99, 43, 33, 1},
    SizeCase{"EnlargeRgb", 17, 9, 160, 85, 3},
    SizeCase{"OnePixelIn", 1, 1, 9, 4, 3},
    SizeCase{"OnePixelOut", 640, 480, 1, 1, 3},
    SizeCase{"FewerInputsThanTaps", 5, 3, 2, 1, 1},
    SizeCase{"WideAndFlat", 4000, 3, 320, 1, 3}),
    testing::CaseName());

TEST(Resample, EverySizeUpToTwentyInAndOutIsExact)
{
    for (int in = 1; in <= 20; ++in) {
        for (int out = 1; out <= 20; ++out) {
            const testing::Image image = resample(in, in, out, 21 - out, 1, [](int x, int y, int) { return (x * 7 + y * 3) % 256; });
            ASSERT_EQ(image.samples.size(), static_cast<std::size_t>(out * (21 - out))) << in << " to " << out;
        }
    }
}

TEST(Resample, AStepEdgeStaysSharpWithBoundedOvershoot)
{
    // 64 left of x = 200, 192 from it on, reduced four times.
    const testing::Image out = resample(400, 8, 100, 2, 1, [](int x, int, int) { return x < 200 ? 64 : 192; });
    int between = 0;
    for (int x = 0; x < 100; ++x) {
        const int v = out.pixel(x, 0)[0];
        EXPECT_GE(v, 64 - 16) << x;
        EXPECT_LE(v, 192 + 16) << x;
        if (v > 64 + 8 && v < 192 - 8)
            ++between;
    }
    EXPECT_LE(between, 2) << "the edge spreads over more than two pixels";
    EXPECT_LT(out.pixel(47, 0)[0], 72);
    EXPECT_GT(out.pixel(52, 0)[0], 184);
}

TEST(Resample, AHardEdgeOvershootsNoFurtherThanBlackAndWhite)
{
    // Black left of x = 200, white from it on: the filter's ringing runs
    // below black and above white, and must stop there, not wrap round.
    const testing::Image out = resample(400, 8, 100, 2, 1, [](int x, int, int) { return x < 200 ? 0 : 255; });
    // Only pixels 49 and 50 straddle the edge; 48 and 51 ring the most.
    for (int x = 0; x < 49; ++x)
        EXPECT_LE(out.pixel(x, 0)[0], 8) << x;
    for (int x = 51; x < 100; ++x)
        EXPECT_GE(out.pixel(x, 0)[0], 247) << x;
}

TEST(Resample, AOnePixelCheckerboardReducedByAnOddFactorTurnsEvenGrey)
{
    const testing::Image out = resample(297, 297, 99, 99, 1, [](int x, int y, int) { return (x + y) % 2 ? 255 : 0; });
    const auto [low, high] = std::minmax_element(out.samples.begin(), out.samples.end());
    EXPECT_GE(*low, 124);
    EXPECT_LE(*high, 131);
}

TEST(Resample, ReducingKeepsDetailThatABoxAverageWouldSmear)
{
    // Stripes four pixels wide reduced twice: two output pixels a stripe,
    // still apart by most of their contrast.
    const testing::Image out = resample(400, 4, 200, 2, 1, [](int x, int, int) { return (x / 4) % 2 ? 200 : 50; });
    int low = 255;
    int high = 0;
    for (int x = 10; x < 190; ++x) {
        low = std::min<int>(low, out.pixel(x, 0)[0]);
        high = std::max<int>(high, out.pixel(x, 0)[0]);
    }
    EXPECT_GT(high - low, 100);
}

// Noise leaves no sample to hide behind: every output must be its windows'
// weights times the input, summed plainly, to within the rounding of the
// two passes. Widths on both sides of a vector step, even and odd counts of
// rows, one channel and three.
TEST(Resample, NoiseIsTheWeightsSummedPlainly)
{
    struct Case {
        int inWidth, inHeight, outWidth, outHeight, channels;
    };
    for (const Case& c : {Case{15, 40, 7, 13, 1}, Case{16, 40, 9, 12, 1}, Case{17, 39, 5, 10, 1}, Case{33, 50, 11, 17, 3},
                          Case{64, 64, 20, 21, 3}, Case{100, 9, 31, 4, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.inWidth << "x" << c.inHeight << " to " << c.outWidth << "x" << c.outHeight
                                          << ", " << c.channels << " channels");
        const auto noise = [](int x, int y, int channel) {
            unsigned v = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u
                ^ static_cast<unsigned>(channel) * 83492791u;
            v ^= v >> 13;
            v *= 0x5bd1e995u;
            return static_cast<int>((v ^ (v >> 15)) & 0xFF);
        };
        const testing::Image out = resample(c.inWidth, c.inHeight, c.outWidth, c.outHeight, c.channels, noise);
        const auto horizontal = sharedAxis(c.inWidth, c.outWidth, kLanes);
        const auto vertical = sharedAxis(c.inHeight, c.outHeight, 1);
        for (int y = 0; y < c.outHeight; ++y) {
            for (int x = 0; x < c.outWidth; ++x) {
                for (int ch = 0; ch < c.channels; ++ch) {
                    double sum = 0;
                    for (int j = 0; j < vertical->taps; ++j) {
                        const int row = std::min(vertical->start[static_cast<std::size_t>(y)] + j, c.inHeight - 1);
                        const double wy = vertical->weights[static_cast<std::size_t>(y * vertical->taps + j)];
                        for (int i = 0; i < horizontal->taps; ++i) {
                            const int column = horizontal->start[static_cast<std::size_t>(x)] + i;
                            const double wx = horizontal->weights[static_cast<std::size_t>(x * horizontal->taps + i)];
                            if (wx != 0 && wy != 0)
                                sum += wy * wx * noise(column, row, ch);
                        }
                    }
                    const double expected = std::clamp(sum / (1 << (2 * kWeightBits)), 0.0, 255.0);
                    ASSERT_NEAR(out.pixel(x, y)[ch], expected, 1.0) << x << "," << y << " channel " << ch;
                }
            }
        }
    }
}

TEST(ResampleAxis, TheWeightsOfEveryWindowAddUpToExactlyOne)
{
    // Reducing, enlarging, a window wider than the input, one sample.
    for (const auto& [in, out] : {std::pair{1000, 320}, {17, 160}, {5, 2}, {1, 9}, {640, 1}}) {
        const ResampleAxis axis(in, out, kLanes);
        for (int o = 0; o < out; ++o) {
            int sum = 0;
            for (int k = 0; k < axis.taps; ++k)
                sum += axis.weights[static_cast<std::size_t>(o * axis.taps + k)];
            ASSERT_EQ(sum, 1 << kWeightBits) << in << " to " << out << ", output " << o;
        }
    }
}

TEST(SharedAxis, IsMadeOnceForItsSizesAndScaleAndAgainForAnother)
{
    const auto first = sharedAxis(1000, 320, kLanes);
    EXPECT_EQ(sharedAxis(1000, 320, kLanes).get(), first.get());
    // The same sizes at a scale of their own: a colour plane of half the
    // resolution fitted into a full one.
    const auto halved = sharedAxis(1000, 320, kLanes, {2000, 320});
    EXPECT_NE(halved.get(), first.get());
    EXPECT_NE(halved->start, first->start);
    EXPECT_NE(sharedAxis(1000, 320, 1).get(), first.get());
    EXPECT_NE(sharedAxis(1000, 321, kLanes).get(), first.get());
}

}  // namespace
}  // namespace brevora
