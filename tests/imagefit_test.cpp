#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>


#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <thread>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "enginefixture.h"
#include "image/jpegmarkers.h"
#include "image/reduce.h"
#include "samples.h"
#include "wait.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::EngineTest;
using testing::jpegSize;
using testing::writeJpeg;

struct FitCase {
    const char* name;
    int width, height, boxWidth, boxHeight;
    FitSize fitted;
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, KeepsProportions)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(fitIntoBox(c.width, c.height, c.boxWidth, c.boxHeight), c.fitted);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Fit, ::testing::Values(
    FitCase{"LandscapeInSquare", 4000, 3000, 320, 320, {320, 240}},
    FitCase{"PortraitInSquare", 3000, 4000, 320, 320, {240, 320}},
    FitCase{"SameRatioTakesHeightSide", 1024, 768, 640, 480, {640, 480}},
    FitCase{"TieTakesHeightSide", 1000, 500, 300, 150, {300, 150}},
    FitCase{"SquareInSquare", 500, 500, 300, 300, {300, 300}},
    FitCase{"SmallerIsEnlarged", 100, 50, 320, 320, {320, 160}},
    FitCase{"HalfRoundsDownToEven", 640, 5, 320, 320, {320, 2}},
    FitCase{"HalfRoundsUpToEven", 640, 3, 320, 320, {320, 2}},
    FitCase{"ThinSideRoundsToZero", 10000, 1, 320, 320, {320, 0}}),
    testing::CaseName());

/// One image of the run: its entry in "src" and its copy in "tgt", handled
/// by a run of that entry alone, the way a run's workers handle every entry.
class FitAndSave : public EngineTest {
protected:
    void handle(const QString& name)
    {
        RunPlan plan;
        plan.sourceFolders = {src()};
        plan.files = {{name}};
        plan.target = tree.path("tgt");
        plan.copy = copy;
        plan.writer = writer;
        RunController run;
        bool finished = false;
        QObject::connect(&run, &RunController::entryHandled, [this](const EntryReport& entry) { last = entry; });
        QObject::connect(&run, &RunController::finished, [&finished] { finished = true; });
        run.start(std::move(plan));
        testing::waitUntil([&finished] { return finished; });
        const EntryOutcome& outcome = last.result.outcome;
        handled += outcome.kind == Outcome::NotAnImage ? 0 : 1;
        if (!outcome.ok())
            failures.push_back(outcome);
    }
    QString failureReason() const { return failures.empty() ? QString() : outcomeText(failures.front()); }

    CopySpec copy{100, 100, Preset::NormalWeb};
    ImageWriter writer;
    /// The images handled, the failures among them, and the last entry's report.
    int handled = 0;
    std::vector<EntryOutcome> failures;
    EntryReport last;
};

TEST_F(FitAndSave, KeepsTheNameExactlyAndWritesAFittedJpeg)
{
    for (const char* name : {"x.JPG", "y.jpeg", "Z.Jpg", "nojpeg"}) {
        ASSERT_TRUE(writeJpeg(src(name), 400, 300));
        handle(name);
        EXPECT_EQ(jpegSize(tgt(name)), std::make_pair(100, 75)) << name;
    }
    EXPECT_EQ(handled, 4);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(last.result.original.width, 400);
    EXPECT_EQ(last.result.fitted.height, 75);
}

TEST_F(FitAndSave, SkipsANonJpegNameWithoutCountingOrWriting)
{
    testing::writeFile(src("notes.txt"), "hello");
    handle("notes.txt");
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(last.result.outcome.kind, Outcome::NotAnImage);
    EXPECT_EQ(last.result.outcome.path, src("notes.txt"));
    EXPECT_FALSE(exists(tgt("notes.txt")));
}

TEST_F(FitAndSave, PresetsGiveFallingQuality)
{
    ASSERT_TRUE(writeJpeg(src("p.jpg"), 400, 300));
    copy.boxWidth = copy.boxHeight = 400;
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const Preset preset : kPresets) {
        copy.preset = preset;
        handle("p.jpg");
        const qint64 size = QFileInfo(tgt("p.jpg")).size();
        EXPECT_LT(size, previous) << presetName(preset).data();
        previous = size;
    }
}

struct BadFileCase {
    const char* name;
    QByteArray (*content)(const QString& goodJpeg);
    const char* reason;
};

class BadFile : public FitAndSave, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, IsRecordedAsFailedAndNothingIsWritten)
{
    ASSERT_TRUE(writeJpeg(tree.path("good.jpg"), 300, 200));
    testing::writeFile(src("bad.jpg"), GetParam().content(tree.path("good.jpg")));
    handle("bad.jpg");
    EXPECT_EQ(handled, 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, src("bad.jpg"));
    EXPECT_TRUE(failureReason().contains(GetParam().reason)) << failureReason().toStdString();
    EXPECT_FALSE(exists(tgt("bad.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Files, BadFile, ::testing::Values(
    BadFileCase{"Empty", [](const QString&) { return QByteArray(); }, "not a readable JPEG"},
    BadFileCase{"Text", [](const QString&) { return QByteArray("just some text"); }, "not a readable JPEG"},
    BadFileCase{"Truncated",
                [](const QString& good) { const QByteArray all = testing::readFile(good); return all.left(all.size() / 2); },
                "ends early"},
    // The decoder reports only its first remark: a harmless one must not
    // hide that the picture is cut short.
    BadFileCase{"StrayBytesThenTruncated",
                [](const QString& good) {
                    QByteArray all = testing::readFile(good);
                    all.insert(all.indexOf("\xFF\xDB"), "junk");
                    return all.left(all.size() / 2);
                },
                "ends early"}),
    testing::CaseName());

TEST_F(FitAndSave, UnusableBoxOrThinImageIsRecordedAsFailed)
{
    ASSERT_TRUE(writeJpeg(src("thin.jpg"), 2000, 2));
    handle("thin.jpg");
    EXPECT_EQ(failureReason(), "too thin to fit the box");

    ASSERT_TRUE(writeJpeg(src("a.jpg"), 200, 100));
    failures.clear();
    copy.boxWidth = 0;
    handle("a.jpg");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failureReason().isEmpty());
    EXPECT_FALSE(exists(tgt("a.jpg")));
    EXPECT_EQ(handled, 2);
}

TEST_F(FitAndSave, AbsurdHeaderSizeIsRefusedWithoutDecoding)
{
    ASSERT_TRUE(writeJpeg(src("huge.jpg"), 64, 64));
    QByteArray bytes = testing::readFile(src("huge.jpg"));
    const qsizetype sof = bytes.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    for (const qsizetype at : {sof + 5, sof + 7}) {  // height, then width: 60000 each
        bytes[at] = static_cast<char>(0xEA);
        bytes[at + 1] = static_cast<char>(0x60);
    }
    testing::writeFile(src("huge.jpg"), bytes);
    copy.boxWidth = copy.boxHeight = 30000;  // too large a box for shrink-on-load to help
    handle("huge.jpg");
    EXPECT_TRUE(failureReason().startsWith("too large to resize (needs ")) << failureReason().toStdString();
}

TEST_F(FitAndSave, FailedSaveKeepsTheFileThatWasThere)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 200, 100));
    handle("a.jpg");  // an earlier copy, at another preset
    const QByteArray earlier = testing::readFile(tgt("a.jpg"));
    ASSERT_FALSE(earlier.isEmpty());
    copy.preset = Preset::VeryLowWeb;
    handled = 0;
    writer = [](const platform::Replacement& replacement) {
        QSaveFile file(replacement.folder + replacement.name);
        file.open(QIODevice::WriteOnly);
        file.write(replacement.data.left(replacement.data.size() / 2));
        file.cancelWriting();  // as a full disk would
        file.commit();
        return EntryOutcome{Outcome::WriteFailed, {}, replacement.folder, QStringLiteral("disk full"), {}};
    };
    handle("a.jpg");
    EXPECT_EQ(testing::readFile(tgt("a.jpg")), earlier);
    EXPECT_EQ(failureReason(), "could not be written (disk full)");
    EXPECT_EQ(handled, 1);
}

TEST_F(FitAndSave, ShrinkOnLoadMatchesFullDecoding)
{
    ASSERT_TRUE(writeJpeg(src("big.jpg"), 2400, 1800));
    copy.boxWidth = copy.boxHeight = 320;
    copy.preset = Preset::PhotoShop11;
    handle("big.jpg");

    // The same work with the whole image decoded.
    ASSERT_TRUE(bench::fitWithFullDecoding(src("big.jpg"), tree.path("reference.jpg"), 320, 240, 100));

    EXPECT_EQ(jpegSize(tgt("big.jpg")), std::make_pair(320, 240));
    EXPECT_GE(bench::psnr(tgt("big.jpg"), tree.path("reference.jpg")), 45.0);
}

TEST_F(FitAndSave, KeepsTheColourProfile)
{
    QByteArray profile(600, '\0');
    for (int i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<char>(i * 7);
    testing::JpegOptions options;
    options.iccProfile = profile;
    ASSERT_TRUE(writeJpeg(src("wide.jpg"), 300, 200, options));
    handle("wide.jpg");
    EXPECT_EQ(testing::jpegIccProfile(tgt("wide.jpg")), profile);
}

TEST_F(FitAndSave, LeavesACmykProfileBehind)
{
    // A printer's profile describes ink, not the RGB copy.
    copy.boxWidth = copy.boxHeight = 150;
    const QByteArray profile(600, 'k');
    testing::JpegOptions options;
    options.iccProfile = profile;
    ASSERT_TRUE(writeJpeg(src("print.jpg"), testing::patternImage(300, 200, 4), options));
    ASSERT_EQ(testing::jpegIccProfile(src("print.jpg")), profile) << "the fixture is sound";
    handle("print.jpg");
    EXPECT_EQ(jpegSize(tgt("print.jpg")), std::make_pair(150, 100));
    EXPECT_EQ(readJpegMarkers(MemorySource(testing::readFile(tgt("print.jpg")))).components.size(), 3u);
    EXPECT_TRUE(testing::jpegIccProfile(tgt("print.jpg")).isEmpty());
}

TEST_F(FitAndSave, QuarterTurnedPictureIsFittedAsShown)
{
    copy.boxWidth = 200;
    copy.boxHeight = 100;
    testing::JpegOptions turned;
    turned.exifOrientation = 6;
    testing::JpegOptions upright;
    upright.exifOrientation = 1;
    ASSERT_TRUE(writeJpeg(src("turned.jpg"), 400, 300, turned));
    ASSERT_TRUE(writeJpeg(src("upright.jpg"), 400, 300, upright));
    handle("turned.jpg");
    handle("upright.jpg");
    // The copy is stored upright.
    EXPECT_EQ(jpegSize(tgt("turned.jpg")), std::make_pair(75, 100));
    EXPECT_EQ(jpegSize(tgt("upright.jpg")), std::make_pair(133, 100));
}

struct HostileCase {
    const char* name;
    /// Makes the file (or link) to fit, given a folder to work in.
    std::function<QString(const testing::TempTree&)> make;
    const char* reason;
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsRefusedWithinBoundedMemory)
{
    testing::TempTree tree;
    const QString path = GetParam().make(tree);
    const FitResult result = fitJpeg(FitRequest{path, {320, 320, Preset::PhotoShop11}});
    EXPECT_TRUE(faultText(result.fault).contains(QLatin1String(GetParam().reason))) << faultText(result.fault).toStdString();
    EXPECT_TRUE(result.jpeg.isEmpty());
    EXPECT_LT(testing::peakMemoryKiB(), 300 * 1024) << "peak memory in KiB";
}

QString smallJpeg(const testing::TempTree& tree, bool progressive = false)
{
    testing::JpegOptions options;
    options.quality = 75;
    options.progressive = progressive;
    EXPECT_TRUE(writeJpeg(tree.path("small.jpg"), 64, 48, options));
    return tree.path("small.jpg");
}

[[maybe_unused]] QString linkTo(const testing::TempTree& tree, const QString& target)
{
    EXPECT_TRUE(testing::symLink(target, tree.path("z.jpg")));
    return tree.path("z.jpg");
}

const HostileCase kHostileCases[] = {
    HostileCase{"SparseThreeGigabytes", [](const testing::TempTree& tree) {
                    QFile file(smallJpeg(tree));
                    EXPECT_TRUE(file.resize(3LL * 1024 * 1024 * 1024));
                    return file.fileName();
                }, "too large a file"},
    HostileCase{"BaselineHeader65500Square", [](const testing::TempTree& tree) {
                    testing::writeFile(tree.path("h.jpg"), testing::withFrameSize(testing::readFile(smallJpeg(tree)), 65500, 65500));
                    return tree.path("h.jpg");
                }, "would take too long to decode"},
    HostileCase{"ProgressiveHeader65500Square", [](const testing::TempTree& tree) {
                    const QString progressive = smallJpeg(tree, true);
                    testing::writeFile(tree.path("p.jpg"), testing::withFrameSize(testing::readFile(progressive), 65500, 65500));
                    return tree.path("p.jpg");
                }, "too large to resize"},
    HostileCase{"TwoThousandScans", [](const testing::TempTree& tree) {
                    const QString progressive = smallJpeg(tree, true);
                    testing::writeFile(tree.path("s.jpg"), testing::withRepeatedLastScan(testing::readFile(progressive), 2000));
                    return tree.path("s.jpg");
                }, "more than 300 scans"},
    HostileCase{"SegmentsTheDecoderKeeps", [](const testing::TempTree& tree) {
                    // Over 90 MB of application segments, each kept whole in memory
                    // and copied: more than the whole of a run's image memory.
                    const QByteArray small = testing::readFile(smallJpeg(tree));
                    QByteArray segment("\xFF\xE3\xFF\xFF", 4);
                    segment.append(QByteArray(0xFFFF - 2, 'x'));
                    // Written piece by piece, so the test itself stays small.
                    QFile file(tree.path("a.jpg"));
                    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(small.left(2));
                    for (int i = 0; i < 1400; ++i)
                        file.write(segment);
                    file.write(small.mid(2));
                    return file.fileName();
                }, "too large to resize"}
#ifndef _WIN32
    // Devices and fifos are POSIX notions.
    , HostileCase{"LinkToDevZero", [](const testing::TempTree& tree) { return linkTo(tree, "/dev/zero"); },
                "not a regular file"},
    HostileCase{"LinkToAFifo", [](const testing::TempTree& tree) {
                    EXPECT_EQ(mkfifo(QFile::encodeName(tree.path("fifo")).constData(), 0600), 0);
                    return linkTo(tree, tree.path("fifo"));
                }, "not a regular file"}
#endif
};
INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(kHostileCases), testing::CaseName());

/// The offset of the first byte of picture data after the first scan header.
qsizetype scanData(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    const int length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
    return sos + 2 + length;
}

TEST_F(FitAndSave, DamagedPictureDataFailsInsteadOfAGarbledCopy)
{
    ASSERT_TRUE(writeJpeg(tree.path("good.jpg"), 256, 256));
    QByteArray bytes = testing::readFile(tree.path("good.jpg"));
    const qsizetype middle = (scanData(bytes) + bytes.size()) / 2;
    // Stuffed 0xFF bytes: runs of sixteen and more ones, which no Huffman
    // code has.
    for (qsizetype i = middle; i < middle + 64; i += 2) {
        bytes[i] = static_cast<char>(0xFF);
        bytes[i + 1] = '\0';
    }
    testing::writeFile(src("bad.jpg"), bytes);
    handle("bad.jpg");
    EXPECT_EQ(failureReason(), "damaged: Corrupt JPEG data: bad Huffman code");
    EXPECT_FALSE(exists(tgt("bad.jpg")));
}

TEST_F(EngineTest, AHarmlessRemarkIsReportedThoughTheCopyIsWritten)
{
    ASSERT_TRUE(writeJpeg(tree.path("good.jpg"), 64, 48));
    QByteArray bytes = testing::readFile(tree.path("good.jpg"));
    bytes.insert(bytes.indexOf("\xFF\xDB"), "junk");  // stray bytes before a marker
    testing::writeFile(src("odd.jpg"), bytes);
    engine.scan();
    engine.run();
    EXPECT_EQ(jpegSize(tgt("odd.jpg")), std::make_pair(100, 75));
    EXPECT_TRUE(engine.ledger().failures().empty());
    ASSERT_EQ(engine.ledger().remarks().size(), 1u);
    EXPECT_EQ(engine.ledger().remarks()[0].path, src("odd.jpg"));
    EXPECT_TRUE(engine.ledger().remarks()[0].reason.startsWith("Corrupt JPEG data: 4 extraneous bytes before marker"))
        << engine.ledger().remarks()[0].reason.toStdString();
}

}  // namespace
}  // namespace brevora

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

struct LargePhotoCase {
    const char* name;
    int width, height, box;
    FitSize fitted;
};

class LargePhoto : public ::testing::TestWithParam<LargePhotoCase> {};

TEST_P(LargePhoto, IsWrittenWithPeakMemoryWellUnderTheLimit)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("the peak memory a process reports in /proc/self/status");
#else
    const LargePhotoCase& c = GetParam();
    testing::TempTree tree;
    const QString path = tree.path("large.jpg");
    testing::JpegOptions options;
    options.quality = 75;
    ASSERT_TRUE(testing::writeJpeg(path, c.width, c.height, options));  // row by row, never whole
    // In a fresh process: a forked child would start from this one's pages
    // and peak, and the figure would be the whole test's.
    QProcess fit;
    fit.start(QStringLiteral(BREVORA_FIT_PEAK), {path, QString::number(c.box)});
    ASSERT_TRUE(fit.waitForFinished(-1));
    ASSERT_EQ(fit.exitCode(), 0) << fit.readAllStandardError().toStdString();
    const QStringList printed = QString::fromLatin1(fit.readAllStandardOutput()).split(u' ');
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[0], QStringLiteral("%1x%2").arg(c.fitted.width).arg(c.fitted.height));
    const long peak = printed[1].trimmed().toLong();
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 120 * 1024) << "peak KiB; the whole decoded picture alone is " << 3LL * c.width * c.height / 1024;
#endif
}

INSTANTIATE_TEST_SUITE_P(Cameras, LargePhoto, ::testing::Values(
    LargePhotoCase{"SixtyOneMegapixelsInto2560", 9504, 6336, 2560, {2560, 1707}},
    LargePhotoCase{"TwentyFourMegapixelsInto3840", 6000, 4000, 3840, {3840, 2560}}),
    testing::CaseName());

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

TEST(DecoderLimits, TheDecoderCountsScansItself)
{
    testing::JpegOptions options;
    options.progressive = true;  // libjpeg's simple progression: 10 scans
    const QByteArray progressive = testing::encodeJpeg(testing::patternImage(64, 48), options);
    ASSERT_EQ(readJpegMarkers(MemorySource(progressive)).scans, 10);
    for (const int limit : {9, 10}) {
        FitRequest request{{}, {32, 32, Preset::NormalWeb}};
        request.decoderMaxScans = limit;
        const FitResult result = fitJpeg(MemorySource(progressive), request);
        if (limit == 9)
            EXPECT_EQ(faultText(result.fault), "damaged or hostile: more than 9 scans");
        else
            EXPECT_TRUE(result.ok()) << faultText(result.fault).toStdString();
    }
}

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


struct MemoryEdgeCase {
    const char* name;
    int width, height, boxWidth, boxHeight;
    int denominator;  ///< the decode scale the estimate must be made at
};

class MemoryEdge : public ::testing::TestWithParam<MemoryEdgeCase> {};

// The estimate is made again here so a budget can be placed exactly on it:
// a wrong decode scale or a shifted comparison moves the edge.
TEST_P(MemoryEdge, AnImageFitsAtTheAllowedBytesAndIsRefusedOneByteUnder)
{
    const MemoryEdgeCase& c = GetParam();
    const QByteArray jpeg = testing::encodeJpeg(testing::patternImage(c.width, c.height));
    const JpegFrame frame = readJpegMarkers(MemorySource(jpeg));
    const FitSize fitted = fitIntoBox(c.width, c.height, c.boxWidth, c.boxHeight);
    const int decodedWidth = (c.width + c.denominator - 1) / c.denominator;
    const int decodedHeight = (c.height + c.denominator - 1) / c.denominator;
    // Room for the picture as planes or as pixels: which it is only the
    // decoder tells.
    const double needed = frame.decodeBytes(c.denominator) + fittingBytes(decodedWidth, decodedHeight, fitted, 3, false);
    for (const double limit : {needed, needed - 1}) {
        MemoryBudget budget(limit);
        FitRequest request{{}, {c.boxWidth, c.boxHeight, Preset::NormalWeb}};
        request.budget = &budget;
        const FitResult result = fitJpeg(MemorySource(jpeg), request);
        if (limit == needed)
            EXPECT_TRUE(result.ok()) << faultText(result.fault).toStdString();
        else
            EXPECT_EQ(faultText(result.fault), "too large to resize (needs 1 MB of memory, 0 MB allowed)");
    }
}

INSTANTIATE_TEST_SUITE_P(DecodeScales, MemoryEdge, ::testing::Values(
    MemoryEdgeCase{"AnEighthGivingTwiceTheWidth", 57, 48, 4, 3, 8},
    MemoryEdgeCase{"AQuarterWhenAnEighthIsOnePixelNarrow", 56, 48, 4, 3, 4},
    MemoryEdgeCase{"AnEighthGivingTwiceTheHeight", 64, 57, 4, 4, 8},
    MemoryEdgeCase{"AQuarterWhenAnEighthIsOnePixelShort", 64, 56, 4, 4, 4},
    MemoryEdgeCase{"AHalfGivingTwiceTheWidth", 15, 12, 4, 3, 2},
    MemoryEdgeCase{"WholeWhenAHalfIsOnePixelNarrow", 14, 12, 4, 3, 1}),
    testing::CaseName());

struct AdmissionCase {
    const char* name;
    double limit, alone, used, bytes;
    bool stopped;
    MemoryBudget::Admission expected;
};

class Admission : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(Admission, AReservationTakesWaitsOrIsRefused)
{
    const AdmissionCase& c = GetParam();
    EXPECT_EQ(MemoryBudget::admit(c.limit, c.alone, c.used, c.bytes, c.stopped), c.expected);
}

using Answer = MemoryBudget::Admission;
INSTANTIATE_TEST_SUITE_P(Budget, Admission, ::testing::Values(
    AdmissionCase{"FitsBesideWhatIsHeldExactly", 100, 0, 60, 40, false, Answer::Take},
    AdmissionCase{"OneByteMoreWaits", 100, 0, 60, 41, false, Answer::Wait},
    AdmissionCase{"TheWholeBudgetIsTakenWhenNothingIsHeld", 100, 0, 0, 100, false, Answer::Take},
    AdmissionCase{"TheWholeBudgetWaitsWhileAnythingIsHeld", 100, 0, 1, 100, false, Answer::Wait},
    AdmissionCase{"OneByteMoreThanTheWholeBudgetIsRefused", 100, 0, 0, 101, false, Answer::Refuse},
    AdmissionCase{"MoreThanTheBudgetIsRefusedRatherThanWaitedFor", 100, 0, 60, 101, false, Answer::Refuse},
    AdmissionCase{"OneByteOverTheSharedBudgetRunsAloneWhenNothingIsHeld", 100, 400, 0, 101, false, Answer::Take},
    AdmissionCase{"OneByteOverTheSharedBudgetWaitsWhileAnythingIsHeld", 100, 400, 1, 101, false, Answer::Wait},
    AdmissionCase{"AllThatOneImageMayTakeAloneIsTaken", 100, 400, 0, 400, false, Answer::Take},
    AdmissionCase{"OneByteMoreThanOneImageMayTakeAloneIsRefused", 100, 400, 0, 401, false, Answer::Refuse},
    AdmissionCase{"NothingFitsBesideAnImageRunningAlone", 100, 400, 101, 1, false, Answer::Wait},
    AdmissionCase{"AnAllowanceAloneBelowTheSharedOneChangesNothing", 100, 50, 0, 100, false, Answer::Take},
    AdmissionCase{"NothingIsTakenOnceStopped", 100, 0, 0, 1, true, Answer::Stopped}),
    testing::CaseName());

/// Threads a test waits for: one that has not ended within the bound is left
/// to itself and the wait fails, so a broken budget fails the test instead of
/// hanging it. What the threads use is theirs (shared), as a thread left
/// behind outlives the test.
class BoundedThreads {
public:
    ~BoundedThreads() { joinAll(); }
    void start(std::function<void()> work)
    {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        m_ended.push_back(ended);
        m_threads.emplace_back([work = std::move(work), ended] {
            work();
            *ended = true;
        });
    }
    /// Whether every thread ended within the bound.
    bool joinAll()
    {
        const bool ended = testing::waitUntil(
            [&] { return std::all_of(m_ended.begin(), m_ended.end(), [](const auto& one) { return one->load(); }); },
            std::chrono::seconds(30));
        for (std::size_t i = 0; i < m_threads.size(); ++i) {
            if (*m_ended[i])
                m_threads[i].join();
            else
                m_threads[i].detach();
        }
        m_threads.clear();
        m_ended.clear();
        return ended;
    }

private:
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<std::atomic<bool>>> m_ended;
};

TEST(MemoryBudget, ALargeReservationWaitsForTheOthersAndTheOnesAfterItWaitBehindIt)
{
    const auto budget = std::make_shared<MemoryBudget>(100);
    ASSERT_TRUE(budget->acquire(60));
    const auto order = std::make_shared<std::atomic<int>>(0);
    const auto largeAt = std::make_shared<std::atomic<int>>(0);
    const auto smallAt = std::make_shared<std::atomic<int>>(0);
    BoundedThreads threads;
    threads.start([=] {
        EXPECT_TRUE(budget->acquire(100));
        *largeAt = ++*order;
        budget->release(100);
    });
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 1; }, std::chrono::seconds(30)));
    // Fits beside the 60 held, but the large one asked first.
    threads.start([=] {
        EXPECT_TRUE(budget->acquire(10));
        *smallAt = ++*order;
        budget->release(10);
    });
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(*order, 0);
    budget->release(60);
    ASSERT_TRUE(threads.joinAll()) << "a reservation is still waiting";
    EXPECT_EQ(*largeAt, 1);
    EXPECT_EQ(*smallAt, 2);
    EXPECT_FALSE(budget->acquire(101)) << "more than the whole budget";
    EXPECT_TRUE(budget->acquire(100)) << "a refusal holds nothing and blocks no one";
}

struct AloneCase {
    const char* name;
    double shared, physical, expected;
};

class MemoryAlone : public ::testing::TestWithParam<AloneCase> {};

TEST_P(MemoryAlone, IsAQuarterOfTheMachineAndNeverLessThanTheSharedBudget)
{
    EXPECT_EQ(memoryAlone(GetParam().shared, GetParam().physical), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Budget, MemoryAlone, ::testing::Values(
    AloneCase{"AQuarterOfTheMachine", 240, 4000, 1000},
    AloneCase{"AQuarterEqualToTheSharedBudget", 240, 960, 240},
    AloneCase{"AQuarterAByteOverTheSharedBudget", 240, 964, 241},
    AloneCase{"AQuarterAByteUnderTheSharedBudgetGivesTheShared", 240, 956, 240},
    AloneCase{"AMachineThatDoesNotTellGivesTheShared", 240, 0, 240}),
    testing::CaseName());

TEST(MemoryBudget, AnImageOverTheSharedBudgetRunsOnlyWithNothingBesideIt)
{
    const auto budget = std::make_shared<MemoryBudget>(100, 400);
    EXPECT_EQ(budget->alone(), 400);
    ASSERT_TRUE(budget->acquire(10));
    const auto order = std::make_shared<std::atomic<int>>(0);
    const auto largeAt = std::make_shared<std::atomic<int>>(0);
    const auto smallAt = std::make_shared<std::atomic<int>>(0);
    const auto largeHeld = std::make_shared<std::atomic<bool>>(false);
    const auto letLargeGo = std::make_shared<std::promise<void>>();
    const std::shared_future<void> largeLetGo = letLargeGo->get_future().share();
    BoundedThreads threads;
    threads.start([=] {
        EXPECT_TRUE(budget->acquire(300));
        *largeAt = ++*order;
        *largeHeld = true;
        largeLetGo.wait_for(std::chrono::seconds(30));
        budget->release(300);
    });
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 1; }, std::chrono::seconds(30)));
    EXPECT_FALSE(*largeHeld) << "taken while another image is decoded";
    budget->release(10);
    ASSERT_TRUE(testing::waitUntil([&] { return largeHeld->load(); }, std::chrono::seconds(30)));
    // Fits the shared budget, but not beside the image running alone.
    threads.start([=] {
        EXPECT_TRUE(budget->acquire(1));
        *smallAt = ++*order;
        budget->release(1);
    });
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(*smallAt, 0);
    letLargeGo->set_value();
    ASSERT_TRUE(threads.joinAll()) << "a reservation is still waiting";
    EXPECT_EQ(*largeAt, 1);
    EXPECT_EQ(*smallAt, 2);
    EXPECT_FALSE(budget->acquire(401)) << "more than one image may take alone";
}

TEST(MemoryBudget, StoppingWakesTheReservationsWaitingAndRefusesTheOnesToCome)
{
    const auto budget = std::make_shared<MemoryBudget>(100);
    ASSERT_TRUE(budget->acquire(100));
    const auto refused = std::make_shared<std::atomic<int>>(0);
    BoundedThreads threads;
    for (int i = 0; i < 3; ++i)
        threads.start([=] { *refused += budget->acquire(10) ? 0 : 1; });
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 3; }, std::chrono::seconds(30)));
    budget->stop();
    ASSERT_TRUE(threads.joinAll()) << "a reservation is still waiting after the stop";
    EXPECT_EQ(*refused, 3);
    budget->release(100);
    EXPECT_FALSE(budget->acquire(1));
}

TEST(DecodePasses, AtTheLimitThePassesAreAllowedAndOneScanMoreIsRefused)
{
    // A grey 8000 × 8000 frame holds a million blocks: 100 scans reach the
    // limit exactly. The end marker is cut off, so a file let through stops
    // at the next check instead of being decoded.
    testing::JpegOptions options;
    options.progressive = true;
    const QByteArray grey = testing::encodeJpeg(testing::patternImage(64, 48, 1), options);
    const QByteArray large = testing::withFrameSize(grey, 8000, 8000);
    for (const int scans : {100, 101}) {
        QByteArray jpeg = testing::withRepeatedLastScan(large, scans);
        jpeg.chop(2);
        ASSERT_EQ(readJpegMarkers(MemorySource(jpeg)).blockPasses(), 1e6 * scans);
        const FitResult result = fitJpeg(MemorySource(jpeg), FitRequest{{}, {32, 32, Preset::NormalWeb}});
        if (scans == 100)
            EXPECT_EQ(faultText(result.fault), "damaged: the picture data ends early");
        else
            EXPECT_EQ(faultText(result.fault), "damaged or hostile: 101 scans over 8000 × 8000 pixels would take too long to decode");
    }
}

TEST(FileSizeLimit, ASparseFileAtTheLimitIsReadAndOneByteMoreIsRefused)
{
    testing::TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("a.jpg"), 64, 48));
    QFile file(tree.path("a.jpg"));
    for (const qint64 size : {kMaxJpegFileBytes, kMaxJpegFileBytes + 1}) {
        ASSERT_TRUE(file.resize(size));
        const FitResult result = fitJpeg(FitRequest{file.fileName(), {32, 32, Preset::NormalWeb}});
        if (size == kMaxJpegFileBytes)
            EXPECT_TRUE(result.ok()) << faultText(result.fault).toStdString();
        else
            EXPECT_EQ(faultText(result.fault), "too large a file (over 1024 MB)");
    }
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

namespace brevora {
namespace {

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
