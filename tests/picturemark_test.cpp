// The mark a copy's record keeps of its original's picture: the ordinary
// edits of a photograph leave it the same photograph, another photograph of
// the same name is told apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

#include "fixtures.h"
#include "image/imagefit.h"
#include "jpegs.h"

namespace brevora {
namespace {

using testing::Image;

// Takes the image by value, so the scene passed in stays as it was. change gets each pixel's first
// sample and may rewrite as many samples as the image has channels, which the edits below take to
// be three.
Image mapped(Image image, const std::function<void(unsigned char*)>& change)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            change(image.pixel(x, y));
    return image;
}

// Rounds to the nearest whole level, then holds it in 0..255: doubling 200 gives 400, which stays
// 255, and (10 − 128) × 1.5 + 128 = −49 becomes 0.
unsigned char clamped(double value)
{
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

// Drops columns on the left and right and rows at the top and bottom, and the margins must leave a
// positive size. Each output row is one run of width × channels samples copied from pixel (left, y
// + top); 32 columns off 320 leaves 288.
Image cropped(const Image& image, int left, int top, int right, int bottom)
{
    Image out{image.width - left - right, image.height - top - bottom, image.channels, {}};
    out.samples.resize(static_cast<std::size_t>(out.width * out.height * out.channels));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(image.pixel(left, y + top), out.width * out.channels, out.pixel(0, y));
    return out;
}

// The mark is taken from the encoded JPEG bytes, so each case also passes through compression with
// the given options.
PictureMark markOf(const Image& image, const testing::JpegOptions& options = {})
{
    const QByteArray jpeg = testing::encodeJpeg(image, options);
    return pictureMark(MemorySource(jpeg));
}

/// An original as it is now, against the record of its copy, made from scene 1.
struct MarkCase {
    const char* name;
    // Built only when the test runs, so each case's images are made for that case alone.
    std::function<PictureMark()> now;
    // True when otherPicture is expected to call the picture another photograph.
    bool other;
};

class OriginalChanged : public ::testing::TestWithParam<MarkCase> {};

TEST_P(OriginalChanged, IsAnotherPhotographOnlyWhenItsPictureIsFarFromTheRecordedOne)
{
    testing::JpegOptions asShot;
    // The original is saved at quality 92, and the low-quality case re-saves the same scene at 40.
    asShot.quality = 92;
    // Recorded as a run records it: from the rows decoded for the copy.
    const QByteArray original = testing::encodeJpeg(testing::sceneImage(1), asShot);
    FitRequest request;
    // A 200 × 200 box makes the fit shrink the picture, yet the size recorded below is the
    // original's 320 × 240.
    request.copy.boxWidth = request.copy.boxHeight = 200;
    const PictureMark recorded = fitJpeg(MemorySource(original), request).mark;
    ASSERT_TRUE(recorded.known);
    // The mark taken while fitting and the mark read on its own may differ by a few bits, at most
    // 4.
    EXPECT_LE(markDistance(recorded, pictureMark(MemorySource(original))), 4) << "the same picture read for its mark alone";
    EXPECT_EQ(recorded.size, (FitSize{320, 240}));
    const PictureMark now = GetParam().now();
    ASSERT_TRUE(now.known);
    // Keeps the distance in the test report for every case, whether it passes or not.
    RecordProperty("bits_apart", markDistance(recorded, now));
    EXPECT_EQ(otherPicture(recorded, now), GetParam().other) << markDistance(recorded, now) << " bits apart";
}

PictureMark edited(const std::function<void(unsigned char*)>& change)
{
    // Each edit is applied to scene 1, and the result is saved with the default options.
    return markOf(mapped(testing::sceneImage(1), change));
}

PictureMark unrelated(unsigned seed)
{
    // A scene made from another seed stands for a different photograph.
    return markOf(testing::sceneImage(seed));
}

INSTANTIATE_TEST_SUITE_P(Edits, OriginalChanged, ::testing::Values(
    MarkCase{"SavedAgainAtLowQuality", [] {
                 testing::JpegOptions low;
                 low.quality = 40;
                 return markOf(testing::sceneImage(1), low);
             }, false},
    MarkCase{"BrighterByAStop", [] { return edited([](unsigned char* p) { for (int c = 0; c < 3; ++c) p[c] = clamped(p[c] * 2.0); }); }, false},
    MarkCase{"DarkerByAStop", [] { return edited([](unsigned char* p) { for (int c = 0; c < 3; ++c) p[c] = clamped(p[c] * 0.5); }); }, false},
    MarkCase{"MoreContrast", [] { return edited([](unsigned char* p) { for (int c = 0; c < 3; ++c) p[c] = clamped((p[c] - 128) * 1.5 + 128); }); }, false},
    MarkCase{"Warmer", [] { return edited([](unsigned char* p) { p[0] = clamped(p[0] * 1.2 + 10); p[2] = clamped(p[2] * 0.8); }); }, false},
    MarkCase{"BlackAndWhite", [] {
                 return edited([](unsigned char* p) {
                     // The usual luma weights turn each pixel grey while keeping all three
                     // channels, so the picture's pattern of light and dark stays the same.
                     const unsigned char grey = clamped(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
                     p[0] = p[1] = p[2] = grey;
                 });
             }, false},
    MarkCase{"CroppedATenthOnTheLeft", [] { return markOf(cropped(testing::sceneImage(1), 32, 0, 0, 0)); }, false},
    MarkCase{"CroppedATenthOnTheRight", [] { return markOf(cropped(testing::sceneImage(1), 0, 0, 32, 0)); }, false},
    MarkCase{"CroppedATenthAtTheTop", [] { return markOf(cropped(testing::sceneImage(1), 0, 24, 0, 0)); }, false},
    MarkCase{"CroppedATenthAllRound", [] { return markOf(cropped(testing::sceneImage(1), 16, 12, 16, 12)); }, false},
    MarkCase{"TurnedByItsOrientationFlag", [] {
                 testing::JpegOptions turned;
                 // EXIF orientation 6 asks viewers to show the picture turned a quarter turn
                 // clockwise, and this case expects the mark to see the same photograph.
                 turned.exifOrientation = 6;
                 return markOf(testing::sceneImage(1), turned);
             }, false},
    MarkCase{"AnotherPhotograph2", [] { return unrelated(2); }, true},
    MarkCase{"AnotherPhotograph3", [] { return unrelated(3); }, true},
    MarkCase{"AnotherPhotograph4", [] { return unrelated(4); }, true},
    MarkCase{"AnotherPhotograph5", [] { return unrelated(5); }, true},
    MarkCase{"AnotherPhotograph6", [] { return unrelated(6); }, true},
    MarkCase{"AnotherPhotograph7", [] { return unrelated(7); }, true},
    MarkCase{"AnotherPhotographUpright", [] { return markOf(testing::sceneImage(8, 240, 320)); }, true},
    MarkCase{"AnotherPhotographInGrey", [] { return markOf(mapped(testing::sceneImage(9), [](unsigned char* p) { p[1] = p[2] = p[0]; })); }, true}),
    testing::CaseName());

TEST(PictureMark, IsNotKnownForWhatCannotBeDecodedAndTellsNothingThen)
{
    QByteArray jpeg = testing::encodeJpeg(testing::sceneImage(1));
    const PictureMark whole = pictureMark(MemorySource(jpeg));
    // Only the first half of the bytes is kept, which cannot be decoded whole.
    const PictureMark cut = pictureMark(MemorySource(jpeg.left(jpeg.size() / 2)));
    EXPECT_TRUE(whole.known);
    EXPECT_FALSE(cut.known);
    // An unknown mark, on either side here, makes otherPicture answer false, even against a
    // different scene.
    EXPECT_FALSE(otherPicture(whole, cut));
    EXPECT_FALSE(otherPicture(cut, markOf(testing::sceneImage(2))));
}

/// The mark worked out plainly from the decoded picture: pixel (x, y) in
/// cell (x * 9 / width, y * 8 / height), each cell's mean grey level against
/// its right-hand neighbour's.
std::uint64_t plainMark(const Image& image)
{
    // An 8 × 9 grid, whose ninth column lets each row give eight left-to-right comparisons. Every
    // cell gets a pixel only when the image is at least 9 wide and 8 high.
    double sums[8][9] = {};
    double counts[8][9] = {};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, y);
            // One channel is taken as grey as it stands; otherwise the same luma weights as the
            // black-and-white edit are used.
            const double grey = image.channels == 1 ? p[0] : 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sums[y * 8 / image.height][x * 9 / image.width] += grey;
            counts[y * 8 / image.height][x * 9 / image.width] += 1;
        }
    }
    // Bits fill row by row from the top-left comparison, which ends up in the highest of the 64
    // bits. A bit is 1 when the cell's mean is darker than its right neighbour's.
    std::uint64_t hash = 0;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            hash = (hash << 1) | (sums[r][c] / counts[r][c] < sums[r][c + 1] / counts[r][c + 1] ? 1 : 0);
    }
    return hash;
}

TEST(PictureMark, IsTheGridOfMeanGreyLevelsOfThePictureAsDecoded)
{
    // Small enough to be decoded whole. A bright column where each cell
    // ends, on a darker ground that falls off to the right: a column
    // counted in the wrong cell turns the comparisons around.
    for (const int channels : {1, 3}) {
        // 103 and 37 do not divide evenly by 9 and 8, so the cells have uneven widths and heights.
        Image image{103, 37, channels, {}};
        image.samples.resize(static_cast<std::size_t>(103 * 37 * channels));
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // True on the last column of a cell: x = 11 falls in cell 0 and x + 1 = 12 falls
                // in cell 1.
                const bool ends = x * 9 / 103 != (x + 1) * 9 / 103;
                for (int c = 0; c < channels; ++c)
                    image.pixel(x, y)[c] = static_cast<unsigned char>(ends ? 250 : 120 - x / 2 + c * 10);
            }
        }
        const QByteArray jpeg = testing::encodeJpeg(image);
        const PictureMark mark = pictureMark(MemorySource(jpeg));
        ASSERT_TRUE(mark.known);
        // Compared with the grid of the decoded JPEG rather than the samples written, so
        // compression loss does not count against the mark.
        EXPECT_EQ(mark.hash, plainMark(testing::decodeJpeg(jpeg))) << channels << " channels";
    }
}

}  // namespace
}  // namespace brevora
