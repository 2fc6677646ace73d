// What a copy keeps of its original's orientation and metadata: stored as
// shown, Exif that tells the copy's own size, sound segments only.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "enginefixture.h"
#include "image/jpegmarkers.h"

namespace brevora {
namespace {

/// Where the stored picture's top-left and top-right corners are shown, for
/// each Exif orientation: (column, row) of the shown picture, 0 or 1.
struct OrientationCase {
    const char* name;
    int orientation;
    int topLeftX, topLeftY;
    int topRightX, topRightY;
};

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, TheCopyIsStoredAsTheOriginalIsShown)
{
    const OrientationCase& c = GetParam();
    // Stored 64 × 48 in four coloured quarters: red, green / blue, white.
    testing::Image stored{64, 48, 3, {}};
    stored.samples.resize(64 * 48 * 3);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool right = x >= 32;
            const bool bottom = y >= 24;
            unsigned char* p = stored.pixel(x, y);
            p[0] = static_cast<unsigned char>(!right || bottom ? 255 : 0);
            p[1] = static_cast<unsigned char>(right ? 255 : 0);
            p[2] = static_cast<unsigned char>(bottom ? 255 : 0);
        }
    }
    testing::JpegOptions options;
    options.exifOrientation = c.orientation;
    options.fullChroma = true;
    const QByteArray original = testing::encodeJpeg(stored, options);
    const FitResult result = fitJpeg(MemorySource(original), FitRequest{{}, {128, 128, Preset::PhotoShop11}});
    ASSERT_TRUE(result.ok()) << faultText(result.fault).toStdString();

    const bool quarter = c.orientation >= 5;
    const testing::Image copy = testing::decodeJpeg(result.jpeg);
    ASSERT_EQ(copy.width, quarter ? 96 : 128);
    ASSERT_EQ(copy.height, quarter ? 128 : 96);
    EXPECT_EQ(readJpegMarkers(MemorySource(result.jpeg)).orientation, 1);
    const auto corner = [&](int cx, int cy) {
        const int x = cx ? copy.width - 8 : 8;
        const int y = cy ? copy.height - 8 : 8;
        const unsigned char* p = copy.pixel(x, y);
        return std::array<int, 3>{p[0] > 128, p[1] > 128, p[2] > 128};
    };
    EXPECT_EQ(corner(c.topLeftX, c.topLeftY), (std::array<int, 3>{1, 0, 0})) << "red";
    EXPECT_EQ(corner(c.topRightX, c.topRightY), (std::array<int, 3>{0, 1, 0})) << "green";
}

INSTANTIATE_TEST_SUITE_P(Exif, Orientation, ::testing::Values(
    OrientationCase{"One", 1, 0, 0, 1, 0},
    OrientationCase{"TwoMirrored", 2, 1, 0, 0, 0},
    OrientationCase{"ThreeHalfTurn", 3, 1, 1, 0, 1},
    OrientationCase{"FourFlipped", 4, 0, 1, 1, 1},
    OrientationCase{"FiveTransposed", 5, 0, 0, 0, 1},
    OrientationCase{"SixQuarterRight", 6, 1, 0, 1, 1},
    OrientationCase{"SevenTransverse", 7, 1, 1, 1, 0},
    OrientationCase{"EightQuarterLeft", 8, 0, 1, 0, 0}),
    testing::CaseName());

/// An Exif block as cameras write it: IFD0 with the picture's width and
/// orientation, an Exif directory with its pixel size, and IFD1 with a
/// preview picture after it.
QByteArray cameraExif(bool little, unsigned orientation, unsigned width, unsigned height, bool withPreview)
{
    QByteArray b("Exif\0\0", 6);
    const auto w16 = [&](unsigned v) {
        const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>(v >> 8 & 0xFF);
        b.append(little ? lo : hi).append(little ? hi : lo);
    };
    const auto w32 = [&](unsigned v) {
        w16(little ? v & 0xFFFF : v >> 16);
        w16(little ? v >> 16 : v & 0xFFFF);
    };
    const auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        w16(tag), w16(type), w32(1);
        if (type == 3)
            w16(value), w16(0);
        else
            w32(value);
    };
    b.append(little ? "II" : "MM");
    w16(42), w32(8);
    w16(3);  // IFD0 at 8, 42 bytes
    entry(0x0100, 4, width);
    entry(0x0112, 3, orientation);
    entry(0x8769, 4, 50);
    w32(withPreview ? 80 : 0);
    w16(2);  // the Exif directory at 50, 30 bytes
    entry(0xA002, 4, width);
    entry(0xA003, 3, height);
    w32(0);
    if (withPreview) {
        w16(2);  // IFD1 at 80, 30 bytes, then the preview at 110
        entry(0x0201, 4, 110);
        entry(0x0202, 4, 16);
        w32(0);
        b.append("PREVIEW-PICTURE!");
    }
    return b;
}

class ExifOfACameraPhoto : public ::testing::TestWithParam<bool> {};

TEST_P(ExifOfACameraPhoto, TellsTheCopysOwnSizeAndLeavesThePreviewBehind)
{
    const bool little = GetParam();
    testing::JpegOptions options;
    options.exif = cameraExif(little, 6, 4000, 3000, true);
    const QByteArray original = testing::encodeJpeg(testing::patternImage(64, 48), options);
    ASSERT_FALSE(readJpegMarkers(MemorySource(original)).exif.isEmpty()) << "the fixture is sound";
    const FitResult result = fitJpeg(MemorySource(original), FitRequest{{}, {32, 32, Preset::NormalWeb}});
    ASSERT_TRUE(result.ok()) << faultText(result.fault).toStdString();
    const JpegFrame copy = readJpegMarkers(MemorySource(result.jpeg));
    EXPECT_EQ(copy.exif, cameraExif(little, 1, 24, 32, false));
    EXPECT_EQ(result.jpeg.indexOf("PREVIEW"), -1);
}

/// The same as a camera with a location writes it: IFD0 (orientation, date
/// and the Exif and GPS pointers), the Exif directory, the GPS directory
/// with a latitude stored after it, the date, then IFD1 and its preview.
QByteArray cameraExifWithLocation(bool little)
{
    QByteArray b("Exif\0\0", 6);
    const auto w16 = [&](unsigned v) {
        const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>(v >> 8 & 0xFF);
        b.append(little ? lo : hi).append(little ? hi : lo);
    };
    const auto w32 = [&](unsigned v) {
        w16(little ? v & 0xFFFF : v >> 16);
        w16(little ? v >> 16 : v & 0xFFFF);
    };
    const auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        w16(tag), w16(type), w32(count);
        if (type == 3)
            w16(value), w16(0);
        else
            w32(value);
    };
    b.append(little ? "II" : "MM");
    w16(42), w32(8);
    w16(4);  // IFD0 at 8, 54 bytes
    entry(0x0112, 3, 1, 6);
    entry(0x0132, 2, 20, 146);
    entry(0x8769, 4, 1, 62);
    entry(0x8825, 4, 1, 92);
    w32(166);
    w16(2);  // the Exif directory at 62, 30 bytes
    entry(0xA002, 4, 1, 4000);
    entry(0xA003, 4, 1, 3000);
    w32(0);
    w16(2);  // the GPS directory at 92, 30 bytes, its latitude at 122
    b.append(little ? "\x01\0\x02\0" : "\0\x01\0\x02", 4), w32(2), b.append("N\0\0\0", 4);
    entry(0x0002, 5, 3, 122);
    w32(0);
    for (const unsigned part : {52u, 1u, 31u, 1u, 0u, 1u})
        w32(part);
    b.append("2026:01:01 12:00:00\0", 20);  // at 146
    w16(3);  // IFD1 at 166, 42 bytes, then the preview at 208
    entry(0x0103, 3, 1, 6);
    entry(0x0201, 4, 1, 208);
    entry(0x0202, 4, 1, 16);
    w32(0);
    b.append("PREVIEW-PICTURE!");
    return b;
}

/// The first Exif segment's data of a JPEG, found by its marker alone.
QByteArray exifSegment(const QByteArray& jpeg)
{
    const qsizetype at = jpeg.indexOf(QByteArray("Exif\0\0", 6));
    if (at < 4 || static_cast<unsigned char>(jpeg[at - 4]) != 0xFF || static_cast<unsigned char>(jpeg[at - 3]) != 0xE1)
        return {};
    const int length = static_cast<unsigned char>(jpeg[at - 2]) << 8 | static_cast<unsigned char>(jpeg[at - 1]);
    return jpeg.mid(at, length - 2);
}

/// Reads an Exif block as a validating reader does, apart from the program's
/// own reader: every directory's entries, its next pointer and every value
/// stored outside it must lie inside the block, with a known type. Gives
/// the tags of each directory, IFD0 first, then IFD1, Exif, GPS and
/// interoperability directories as found; empty when the block is not whole.
std::vector<std::vector<unsigned>> validatedDirectories(const QByteArray& exif)
{
    if (!exif.startsWith(QByteArray("Exif\0\0", 6)) || exif.size() < 14)
        return {};
    const QByteArray tiff = exif.mid(6);
    const bool little = tiff.startsWith("II");
    const auto u16 = [&](qsizetype at) -> unsigned {
        const auto a = static_cast<unsigned char>(tiff[at]), b = static_cast<unsigned char>(tiff[at + 1]);
        return little ? a | b << 8 : a << 8 | b;
    };
    const auto u32 = [&](qsizetype at) -> quint64 { return little ? u16(at) | quint64(u16(at + 2)) << 16 : quint64(u16(at)) << 16 | u16(at + 2); };
    if (!little && !tiff.startsWith("MM"))
        return {};
    const quint64 size = static_cast<quint64>(tiff.size());
    constexpr unsigned kBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    std::vector<std::vector<unsigned>> found;
    std::vector<quint64> seen;
    std::vector<quint64> pending{u32(4)};
    while (!pending.empty()) {
        const quint64 ifd = pending.front();
        pending.erase(pending.begin());
        if (ifd < 8 || ifd + 2 > size || std::find(seen.begin(), seen.end(), ifd) != seen.end())
            return {};
        seen.push_back(ifd);
        const quint64 count = u16(static_cast<qsizetype>(ifd));
        if (ifd + 2 + 12 * count + 4 > size)
            return {};
        std::vector<unsigned> tags;
        for (quint64 i = 0; i < count; ++i) {
            const auto at = static_cast<qsizetype>(ifd + 2 + 12 * i);
            const unsigned type = u16(at + 2);
            if (type == 0 || type > 12)
                return {};
            const quint64 bytes = kBytes[type] * u32(at + 4);
            if (bytes > 4 && u32(at + 8) + bytes > size)
                return {};
            const unsigned tag = u16(at);
            tags.push_back(tag);
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005)
                pending.push_back(u32(at + 8));
        }
        const quint64 next = u32(static_cast<qsizetype>(ifd + 2 + 12 * count));
        if (next != 0)
            pending.insert(pending.begin(), next);
        found.push_back(tags);
    }
    return found;
}

TEST_P(ExifOfACameraPhoto, WithoutItsLocationIsStillWholeAndHasNoPreview)
{
    const bool little = GetParam();
    testing::JpegOptions options;
    options.exif = cameraExifWithLocation(little);
    const QByteArray original = testing::encodeJpeg(testing::patternImage(64, 48), options);
    using Tags = std::vector<std::vector<unsigned>>;
    ASSERT_EQ(validatedDirectories(exifSegment(original)),
              (Tags{{0x0112, 0x0132, 0x8769, 0x8825}, {0x0103, 0x0201, 0x0202}, {0xA002, 0xA003}, {0x0001, 0x0002}}))
        << "the fixture is sound";
    FitRequest request{{}, {32, 32, Preset::NormalWeb}};
    request.copy.metadata = CopyMetadata::NoLocation;
    const FitResult result = fitJpeg(MemorySource(original), request);
    ASSERT_TRUE(result.ok()) << faultText(result.fault).toStdString();
    EXPECT_EQ(validatedDirectories(exifSegment(result.jpeg)), (Tags{{0x0112, 0x0132, 0x8769}, {0xA002, 0xA003}}));
    EXPECT_TRUE(exifSegment(result.jpeg).contains(QByteArray("2026:01:01 12:00:00\0", 20)));
    EXPECT_EQ(result.jpeg.indexOf("PREVIEW"), -1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifOfACameraPhoto, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& row) { return row.param ? "Intel" : "Motorola"; });

TEST(MetadataOfTheCopy, XmpIptcAndCommentsComeAlongAndXmpSaysUpright)
{
    testing::JpegOptions options;
    options.exifOrientation = 6;
    QByteArray original = testing::encodeJpeg(testing::patternImage(64, 48), options);
    const auto segment = [](int marker, const QByteArray& data) {
        const int length = static_cast<int>(data.size()) + 2;
        return QByteArray("\xFF") + static_cast<char>(marker) + static_cast<char>(length >> 8)
            + static_cast<char>(length & 0xFF) + data;
    };
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/", 29)
        + R"(<x:xmpmeta><rdf:Description tiff:Orientation="6" dc:creator="Ana"/></x:xmpmeta>)";
    const QByteArray iptc = QByteArray("Photoshop 3.0\0" "8BIM\x04\x04", 20);
    original.insert(2, segment(0xE1, xmp) + segment(0xED, iptc) + segment(0xFE, "taken at dawn"));
    const FitResult result = fitJpeg(MemorySource(original), FitRequest{{}, {32, 32, Preset::NormalWeb}});
    ASSERT_TRUE(result.ok()) << faultText(result.fault).toStdString();
    EXPECT_TRUE(result.jpeg.contains(R"(tiff:Orientation="1" dc:creator="Ana")"));
    EXPECT_FALSE(result.jpeg.contains(R"(tiff:Orientation="6")"));
    EXPECT_TRUE(result.jpeg.contains(iptc));
    EXPECT_TRUE(result.jpeg.contains("taken at dawn"));
}


void appendLittleEndianWord(QByteArray& b, unsigned v)
{
    b.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
}

/// A JPEG with the given APP1 blocks placed right after its start marker.
QByteArray withApp1(const QByteArray& jpeg, const QList<QByteArray>& blocks)
{
    QByteArray segments;
    for (const QByteArray& block : blocks) {
        const auto length = static_cast<unsigned>(block.size() + 2);
        segments += QByteArray("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + block;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

TEST(ExifSegments, OfTwoTheFirstIsTheOneThatCounts)
{
    const QByteArray plain = testing::encodeJpeg(testing::patternImage(32, 24));
    const JpegFrame frame = readJpegMarkers(MemorySource(withApp1(plain, {exifWithOrientation(6), exifWithOrientation(3)})));
    EXPECT_EQ(frame.orientation, 6);
    EXPECT_EQ(frame.exif, exifWithOrientation(6));
    EXPECT_EQ(frame.exifMarkers.size(), 2u);
}

/// An Exif block with one text value of `count` bytes stored at `offset`
/// of its TIFF block, which ends right after the 8 bytes kept for it.
QByteArray exifWithText(unsigned count, unsigned offset)
{
    QByteArray b("Exif\0\0II*\0", 10);
    for (const unsigned word : {8u, 0u, 1u, 0x010Eu, 2u, count & 0xFFFF, count >> 16, offset & 0xFFFF, offset >> 16, 0u, 0u})
        appendLittleEndianWord(b, word);
    return b + QByteArray("a caption", 8);
}

TEST(ExifSegments, AValueRunningOnePastTheBlockMakesItUnsound)
{
    const QByteArray plain = testing::encodeJpeg(testing::patternImage(32, 24));
    // The TIFF block is 26 bytes of header and directory and 8 of text.
    EXPECT_FALSE(readJpegMarkers(MemorySource(withApp1(plain, {exifWithText(8, 26)}))).exif.isEmpty());
    EXPECT_TRUE(readJpegMarkers(MemorySource(withApp1(plain, {exifWithText(9, 26)}))).exif.isEmpty());
    EXPECT_TRUE(readJpegMarkers(MemorySource(withApp1(plain, {exifWithText(8, 27)}))).exif.isEmpty());
}

}  // namespace
}  // namespace brevora
