// The colour of a copy: grey stays grey, colour planes halved only below
// the top preset, and the planes path against a whole decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enginefixture.h"
#include "image/jpegmarkers.h"
#include "image/reduce.h"

namespace brevora {
namespace {

struct ColourCase {
    const char* name;
    int channels;
    int presetIndex;
    std::size_t components;
    int lumaSampling;  ///< horizontal and vertical factor of the first component
};

class ColourOfTheCopy : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourOfTheCopy, KeepsGreyAndHalvesColourOnlyBelowTheTopPreset)
{
    const ColourCase& c = GetParam();
    const QByteArray original = testing::encodeJpeg(testing::patternImage(200, 100, c.channels));
    const FitResult result = fitJpeg(MemorySource(original),
                                     FitRequest{{}, {100, 100, kPresets[static_cast<std::size_t>(c.presetIndex)]}});
    ASSERT_TRUE(result.ok()) << faultText(result.fault).toStdString();
    const JpegFrame copy = readJpegMarkers(MemorySource(result.jpeg));
    ASSERT_EQ(copy.components.size(), c.components);
    EXPECT_EQ(copy.components[0], (JpegComponent{c.lumaSampling, c.lumaSampling}));
    EXPECT_EQ(copy.marker, 0xC0) << "baseline";
}

INSTANTIATE_TEST_SUITE_P(Presets, ColourOfTheCopy, ::testing::Values(
    ColourCase{"TopPresetKeepsFullColour", 3, 0, 3, 1},
    ColourCase{"NormalWebHalvesColour", 3, 1, 3, 2},
    ColourCase{"VeryLowWebHalvesColour", 3, 3, 3, 2},
    ColourCase{"GreyStaysGrey", 1, 0, 1, 1}),
    testing::CaseName());


/// Stripes of different widths and directions in every channel, so a colour
/// plane resampled at the wrong scale or shifted by a sample shows at once;
/// wide enough to outlast the reduction, colour planes halved included.
testing::Image stripes(int width, int height, int channels)
{
    testing::Image image{width, height, channels, {}};
    image.samples.resize(static_cast<std::size_t>(width * height * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double waves[4] = {std::sin(x / 12.0), std::sin(y / 10.0), std::sin((x + 2 * y) / 20.0),
                                     std::sin((x - y) / 16.0)};
            for (int c = 0; c < channels; ++c)
                image.pixel(x, y)[c] = static_cast<unsigned char>(128 + (c == 3 ? 60 : 100) * waves[c]);
        }
    }
    return image;
}

/// RGB as the fitting shows a CMYK picture that libjpeg wrote (with its
/// Adobe segment, so the inks are stored inverted).
testing::Image inkToRgb(const testing::Image& cmyk)
{
    testing::Image rgb{cmyk.width, cmyk.height, 3, {}};
    rgb.samples.resize(static_cast<std::size_t>(cmyk.width * cmyk.height * 3));
    for (int y = 0; y < cmyk.height; ++y) {
        for (int x = 0; x < cmyk.width; ++x) {
            const unsigned char* p = cmyk.pixel(x, y);
            for (int i = 0; i < 3; ++i)
                rgb.pixel(x, y)[i] = static_cast<unsigned char>((p[i] * p[3] + 127) / 255);
        }
    }
    return rgb;
}

double psnrOf(const testing::Image& a, const testing::Image& b)
{
    EXPECT_EQ(a.samples.size(), b.samples.size());
    double sum = 0;
    for (std::size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i) {
        const double d = double(a.samples[i]) - double(b.samples[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(std::max<std::size_t>(1, a.samples.size()));
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct PlanesCase {
    const char* name;
    int channels;
    int lumaHorizontal, lumaVertical;  ///< 0: the encoder's own
    bool untransformed, ycck;
    int width, height, box;
    Preset preset;
    bool fromPlanes;  ///< else through RGB pixels, as before planes were used
    /// PSNR against the whole-decode reference, RGB. Below "PhotoShop 11"
    /// the preset's quality 75 and halved colour cost the most: the
    /// reference itself through the same encoder comes out 2 dB lower.
    double floorDb;
};

class PlanesAgainstWholeDecode : public ::testing::TestWithParam<PlanesCase> {};

// The reference decodes the whole picture at full size and resamples it as
// RGB with the same filter; the copy decodes at a reduced scale and, where
// it can, resamples the Y'CbCr planes straight into the encoder's.
TEST_P(PlanesAgainstWholeDecode, MatchesWithinItsFloor)
{
    const PlanesCase& c = GetParam();
    testing::JpegOptions options;
    options.quality = 95;
    options.fullChroma = c.lumaHorizontal == 1 && c.lumaVertical == 1;
    options.lumaHorizontal = c.lumaHorizontal;
    options.lumaVertical = c.lumaVertical;
    options.untransformed = c.untransformed;
    options.ycck = c.ycck;
    const QByteArray original = testing::encodeJpeg(stripes(c.width, c.height, c.channels), options);
    ASSERT_FALSE(original.isEmpty());

    const FitResult result = fitJpeg(MemorySource(original), FitRequest{{}, {c.box, c.box, c.preset}});
    ASSERT_TRUE(result.ok()) << faultText(result.fault).toStdString();
    EXPECT_EQ(result.fromPlanes, c.fromPlanes);

    testing::Image whole = testing::decodeJpeg(original);
    ASSERT_NE(whole.channels, 0);
    if (whole.channels == 4)
        whole = inkToRgb(whole);
    testing::Image reference{result.fitted.width, result.fitted.height, whole.channels, {}};
    reference.samples.resize(static_cast<std::size_t>(reference.width * reference.height * reference.channels));
    RowResampler resampler(whole.width, whole.height, reference.width, reference.height, whole.channels);
    for (int y = 0; y < whole.height; ++y) {
        resampler.pushRow(whole.pixel(0, y));
        while (resampler.ready())
            resampler.takeRow(reference.pixel(0, resampler.rowsOut()));
    }
    const testing::Image copy = testing::decodeJpeg(result.jpeg);
    ASSERT_EQ(copy.width, reference.width);
    ASSERT_EQ(copy.height, reference.height);
    ASSERT_EQ(copy.channels, reference.channels);
    EXPECT_GE(psnrOf(copy, reference), c.floorDb);
}

INSTANTIATE_TEST_SUITE_P(Samplings, PlanesAgainstWholeDecode, ::testing::Values(
    PlanesCase{"YCbCr420", 3, 2, 2, false, false, 1200, 900, 150, Preset::PhotoShop11, true, 47.5},
    PlanesCase{"YCbCr420IntoHalfColour", 3, 2, 2, false, false, 1200, 900, 150, Preset::NormalWeb, true, 23},
    PlanesCase{"YCbCr420AtFullScale", 3, 2, 2, false, false, 300, 225, 150, Preset::PhotoShop11, true, 46.5},
    PlanesCase{"YCbCr420AnOddSize", 3, 2, 2, false, false, 1201, 899, 151, Preset::NormalWeb, true, 22.5},
    PlanesCase{"YCbCr422", 3, 2, 1, false, false, 1200, 900, 150, Preset::PhotoShop11, true, 45},
    PlanesCase{"YCbCr440", 3, 1, 2, false, false, 1200, 900, 150, Preset::PhotoShop11, true, 43.5},
    PlanesCase{"YCbCr444", 3, 1, 1, false, false, 1200, 900, 150, Preset::PhotoShop11, true, 47},
    PlanesCase{"Grey", 1, 0, 0, false, false, 1200, 900, 150, Preset::PhotoShop11, true, 52},
    PlanesCase{"CmykThroughPixels", 4, 0, 0, false, false, 1200, 900, 150, Preset::PhotoShop11, false, 47},
    PlanesCase{"YcckThroughPixels", 4, 0, 0, false, true, 1200, 900, 150, Preset::PhotoShop11, false, 47},
    PlanesCase{"RgbCodedThroughPixels", 3, 0, 0, true, false, 1200, 900, 150, Preset::PhotoShop11, false, 47}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
