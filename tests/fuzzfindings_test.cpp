// Inputs that broke a promise the fuzz targets (fuzz/) check, found by them
// or written against their checks, kept as files under data/fuzz and fed
// again through the marker reader or the whole image step. Each must keep
// every promise and behave as fixed.

#include <QByteArray>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "promises.h"

namespace brevora {
namespace {

enum class Target { Markers, Fit };

struct Finding {
    const char* name;
    const char* file;  ///< under data/fuzz
    Target target;
    /// Part of the reported problem (marker reader) or failure (image step);
    /// empty when the file must be read, or copied.
    const char* expected;
    /// The orientation the marker reader must report; 0 when any will do.
    int orientation = 0;
};

QByteArray finding(const char* name)
{
    return testing::readFile(QStringLiteral(BREVORA_FUZZ_FINDINGS "/") + QLatin1String(name));
}

class FuzzFinding : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzFinding, KeepsThePromisesAndBehavesAsFixed)
{
    const Finding& c = GetParam();
    const QByteArray input = finding(c.file);
    ASSERT_FALSE(input.isEmpty()) << c.file;
    if (c.target == Target::Markers) {
        const JpegFrame frame = readJpegMarkers(MemorySource(input));
        const char* broken = fuzz::brokenFramePromise(frame, input);
        EXPECT_STREQ(broken, nullptr);
        EXPECT_TRUE(frame.problem.contains(QLatin1String(c.expected))) << frame.problem.toStdString();
        EXPECT_EQ(frame.problem.isEmpty(), *c.expected == '\0') << frame.problem.toStdString();
        if (c.orientation) {
            EXPECT_EQ(frame.orientation, c.orientation);
        }
        return;
    }
    FitRequest request;
    ASSERT_TRUE(fuzz::fitRequest(input, request));
    const MemorySource source(fuzz::fitJpegBytes(input));
    const FitResult result = fitJpeg(source, request);
    const char* broken = fuzz::brokenFitPromise(request, result);
    EXPECT_STREQ(broken, nullptr);
    EXPECT_TRUE(result.failure.contains(QLatin1String(c.expected))) << result.failure.toStdString();
    EXPECT_EQ(result.ok(), *c.expected == '\0') << result.failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzFinding, ::testing::Values(
    // An Exif orientation of 10015: values past 8 mean the stored picture.
    Finding{"OrientationPast8", "markers-orientation-past-8", Target::Markers, "not a readable JPEG", 1},
    // Written by hand against the component check: five components, each
    // well formed. The image library cannot decode them.
    Finding{"FiveComponents", "markers-five-components", Target::Markers, "(5 colour components)"},
    // A seed of the corpus: two components came out in false colours.
    Finding{"TwoComponents", "fit-two-components", Target::Fit, "(2 colour components)"},
    // IFD0 claims 11824 entries in a 34-byte Exif segment: the image
    // library's Exif reader read far past it and crashed.
    Finding{"ExifDirectoryPastTheEnd", "fit-exif-directory-past-end", Target::Fit, "ends early"},
    // A damaged Exif segment behind reserved markers (0xFF79, 0xFF05) whose
    // "length" the marker reader skipped while the decoder reads on from the
    // next byte: the library's Exif reader saw it and crashed, on the
    // original, or on the copy that carried it.
    Finding{"ExifBehindReservedMarker", "fit-exif-behind-reserved-marker", Target::Fit, "damaged: "},
    // Its Exif segment runs past the end of the file, so it is now refused as
    // cut short before the image library sees it.
    Finding{"ExifBehindReservedMarkerCopied", "fit-exif-behind-reserved-marker-copied", Target::Fit, "ends early"},
    // Scans hidden the same way: the reader counted none, left out the
    // coefficient buffer the decoder needs for them, and let 9000 x 12318
    // and 2112 x 65500 pictures take over 300 MB.
    Finding{"ScansBehindReservedMarker", "fit-scans-behind-reserved-marker", Target::Fit, "too large to resize"},
    Finding{"ScanBehindReservedMarkerTall", "fit-scan-behind-reserved-marker-tall", Target::Fit, "too large to resize"},
    // An application segment whose length reads 0: the reader stopped there
    // while libjpeg takes it as empty and reads on, so the reader missed the
    // scans behind it and refused a picture libjpeg decodes whole.
    Finding{"SegmentLengthZero", "agreement-segment-length-zero", Target::Markers, ""},
    Finding{"App1LengthZero", "fit-app1-length-zero", Target::Fit, ""}),
    testing::CaseName());

/// How a test photograph's Exif segment is changed before it is fitted.
struct ExifCase {
    const char* name;
    /// The IFD0 entry count written over the real one (1); 0 leaves it.
    int entries;
    bool copiedWhole;  ///< else the copy carries no Exif
};

class ExifOfTheCopy : public ::testing::TestWithParam<ExifCase> {};

TEST_P(ExifOfTheCopy, IsTheOriginalsUprightWhenSoundElseNone)
{
    testing::TempTree tree;
    testing::JpegOptions options;
    options.exifOrientation = 6;
    ASSERT_TRUE(testing::writeJpeg(tree.path("turned.jpg"), 64, 48, options));
    QByteArray original = testing::readFile(tree.path("turned.jpg"));
    const qsizetype tiff = original.indexOf(QByteArrayView("Exif\0\0II", 8)) + 6;
    ASSERT_GT(tiff, 6);
    if (GetParam().entries) {
        original[tiff + 8] = static_cast<char>(GetParam().entries & 0xFF);
        original[tiff + 9] = static_cast<char>(GetParam().entries >> 8);
    }
    const JpegFrame before = readJpegMarkers(MemorySource(original));

    const FitResult result = fitJpeg(MemorySource(original), FitRequest{{}, {30, 40, Preset::NormalWeb}});
    ASSERT_TRUE(result.ok()) << result.failure.toStdString();
    EXPECT_EQ(result.fitted, (FitSize{30, 40}));  // shown turned, so stored turned
    const JpegFrame copy = readJpegMarkers(MemorySource(result.jpeg));
    EXPECT_EQ(copy.width, 30);
    EXPECT_EQ(copy.orientation, 1);
    EXPECT_EQ(before.exif.isEmpty(), !GetParam().copiedWhole);
    if (GetParam().copiedWhole) {
        EXPECT_EQ(copy.exif, exifForCopy(before.exif, 30, 40));
        EXPECT_EQ(copy.exif.size(), before.exif.size());
    } else {
        EXPECT_TRUE(copy.exifMarkers.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Segments, ExifOfTheCopy, ::testing::Values(
    ExifCase{"Sound", 0, true},
    ExifCase{"DirectoryPastTheEnd", 0x2E30, false}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
