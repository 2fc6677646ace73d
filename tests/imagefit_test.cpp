/*
 * Tests fitting JPEG images into a box, and the limits that refuse damaged or hostile files. Pure
 * size cases check fitIntoBox alone. The FitAndSave fixture runs one named entry at a time through
 * a RunController and keeps the report it emits, so file cases can check what lands in "tgt".
 * Other cases call fitJpeg directly on a path or a MemorySource, with a FitRequest whose scan
 * limit, memory budget or box is set to sit exactly on an edge. Peak memory for large photos is
 * measured in a separate helper process.
 */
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

// Worked: 4000 × 3000 into 320 × 320 scales by 320/4000 = 0.08, giving 320 × 240. 640 × 5 scales
// by 0.5, so the height 2.5 rounds to the even 2, and 640 × 3 gives 1.5, also 2. 10000 × 1 gives
// 0.032, which rounds to 0.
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
    // Builds a plan holding a single file from "src" into "tgt", using the fixture's copy spec and
    // writer. It starts the run and blocks until finished is emitted, so last holds that entry's
    // report when it is read below. Each call adds to handled and failures, so tests reset these
    // by hand between calls when they need a fresh count.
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
        // An entry that is not an image counts nothing. A failed image still counts as handled,
        // which BadFile relies on.
        handled += outcome.kind == Outcome::NotAnImage ? 0 : 1;
        if (!outcome.ok())
            failures.push_back(outcome);
    }
    // Empty when nothing failed; otherwise the text of the first failure, not the latest.
    QString failureReason() const { return failures.empty() ? QString() : outcomeText(failures.front()); }

    // A 100 × 100 box, so the usual 400 × 300 source comes out as 100 × 75.
    CopySpec copy{100, 100, Preset::NormalWeb};
    ImageWriter writer;
    /// The images handled, the failures among them, and the last entry's report.
    int handled = 0;
    std::vector<EntryOutcome> failures;
    EntryReport last;
};

TEST_F(FitAndSave, KeepsTheNameExactlyAndWritesAFittedJpeg)
{
    // Extensions in several letter cases, and a name with none, are all fitted; each copy must
    // keep its name exactly as written.
    for (const char* name : {"x.JPG", "y.jpeg", "Z.Jpg", "nojpeg"}) {
        ASSERT_TRUE(writeJpeg(src(name), 400, 300));
        handle(name);
        EXPECT_EQ(jpegSize(tgt(name)), std::make_pair(100, 75)) << name;
    }
    EXPECT_EQ(handled, 4);
    EXPECT_TRUE(failures.empty());
    // These read the report of the last name handled, "nojpeg".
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
    // A 400 × 400 box leaves a 400 × 300 image at its own size, so only the preset changes from
    // pass to pass. previous starts at the largest qint64, so the first preset always passes. Each
    // later preset must give a strictly smaller file.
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
    // Given the path of a good JPEG, returns the bytes of the bad file; reason is a part that the
    // failure text must contain.
    QByteArray (*content)(const QString& goodJpeg);
    const char* reason;
};

class BadFile : public FitAndSave, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, IsRecordedAsFailedAndNothingIsWritten)
{
    ASSERT_TRUE(writeJpeg(tree.path("good.jpg"), 300, 200));
    testing::writeFile(src("bad.jpg"), GetParam().content(tree.path("good.jpg")));
    handle("bad.jpg");
    // The bad file still counts as handled, with exactly one failure and no copy in "tgt".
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
                    // Four stray bytes go before the first match of the searched marker, then the
                    // file is cut in half. The decoder therefore meets the harmless remark before
                    // the truncation.
                    QByteArray all = testing::readFile(good);
                    all.insert(all.indexOf("\xFF\xDB"), "junk");
                    return all.left(all.size() / 2);
                },
                "ends early"}),
    testing::CaseName());

TEST_F(FitAndSave, UnusableBoxOrThinImageIsRecordedAsFailed)
{
    // 2000 × 2 into 100 × 100 scales by 0.05, leaving a height of 0.1, which rounds to 0.
    ASSERT_TRUE(writeJpeg(src("thin.jpg"), 2000, 2));
    handle("thin.jpg");
    EXPECT_EQ(failureReason(), "too thin to fit the box");

    ASSERT_TRUE(writeJpeg(src("a.jpg"), 200, 100));
    failures.clear();
    // A zero-wide box must also fail with some reason and write nothing; handled reaches 2 because
    // both images count.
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
    // The two patched values lie 5 and 7 bytes after the start of this byte pair.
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
    // handled is reset so that only the failing second pass is counted.
    copy.preset = Preset::VeryLowWeb;
    handled = 0;
    // cancelWriting before commit makes QSaveFile discard the half-written data. The earlier file
    // stays in place, while the writer reports WriteFailed with its reason.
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
    // The failure text wraps the writer's reason in parentheses.
    EXPECT_EQ(failureReason(), "could not be written (disk full)");
    EXPECT_EQ(handled, 1);
}

TEST_F(FitAndSave, ShrinkOnLoadMatchesFullDecoding)
{
    ASSERT_TRUE(writeJpeg(src("big.jpg"), 2400, 1800));
    // 2400 × 1800 into 320 × 320 gives 320 × 240. The copy must reach at least 45 dB PSNR against
    // a fit made from the fully decoded image.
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
    // 600 bytes from i × 7 wrapped to a char, so only a profile copied whole and in order can
    // match.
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
    // The source is made with patternImage(..., 4). 300 × 200 into 150 × 150 gives 150 × 100, and
    // the copy must have three components and none of the source's profile.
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
    // EXIF orientation 6 marks the stored picture as turned a quarter, so the 400 × 300 stored
    // pixels are shown as 300 × 400.
    turned.exifOrientation = 6;
    testing::JpegOptions upright;
    upright.exifOrientation = 1;
    ASSERT_TRUE(writeJpeg(src("turned.jpg"), 400, 300, turned));
    ASSERT_TRUE(writeJpeg(src("upright.jpg"), 400, 300, upright));
    // Turned: shown as 300 × 400 into 200 × 100, it scales by 100/400 = 0.25, giving 75 × 100.
    // Upright: 400 × 300 scales by 100/300, giving 133.3, so 133 × 100.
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
    // Calls fitJpeg directly with a 320 × 320 box. The fault must contain the case's reason, no
    // JPEG bytes may come back, and the peak reported by peakMemoryKiB must stay under 300 × 1024
    // KiB.
    const FitResult result = fitJpeg(FitRequest{path, {320, 320, Preset::PhotoShop11}});
    EXPECT_TRUE(faultText(result.fault).contains(QLatin1String(GetParam().reason))) << faultText(result.fault).toStdString();
    EXPECT_TRUE(result.jpeg.isEmpty());
    EXPECT_LT(testing::peakMemoryKiB(), 300 * 1024) << "peak memory in KiB";
}

QString smallJpeg(const testing::TempTree& tree, bool progressive = false)
{
    // Each call rewrites "small.jpg" in the tree, so a later call replaces what an earlier one
    // wrote.
    testing::JpegOptions options;
    options.quality = 75;
    options.progressive = progressive;
    EXPECT_TRUE(writeJpeg(tree.path("small.jpg"), 64, 48, options));
    return tree.path("small.jpg");
}

// Only the POSIX-only cases call this, so on Windows it would otherwise be unused.
[[maybe_unused]] QString linkTo(const testing::TempTree& tree, const QString& target)
{
    EXPECT_TRUE(testing::symLink(target, tree.path("z.jpg")));
    return tree.path("z.jpg");
}

const HostileCase kHostileCases[] = {
    HostileCase{"SparseThreeGigabytes", [](const testing::TempTree& tree) {
                    QFile file(smallJpeg(tree));
                    // Growing the small JPEG to 3 GiB puts it over the 1024 MB file limit that
                    // FileSizeLimit tests below.
                    EXPECT_TRUE(file.resize(3LL * 1024 * 1024 * 1024));
                    return file.fileName();
                }, "too large a file"},
    HostileCase{"BaselineHeader65500Square", [](const testing::TempTree& tree) {
                    // The same small picture with its frame size patched to 65500 × 65500. As
                    // baseline it is refused for decode time; the progressive case below is
                    // refused for memory.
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
                    // 2000 repeats of the last scan go past the 300-scan limit.
                    testing::writeFile(tree.path("s.jpg"), testing::withRepeatedLastScan(testing::readFile(progressive), 2000));
                    return tree.path("s.jpg");
                }, "more than 300 scans"},
    HostileCase{"SegmentsTheDecoderKeeps", [](const testing::TempTree& tree) {
                    // Over 90 MB of application segments, each kept whole in memory
                    // and copied: more than the whole of a run's image memory.
                    const QByteArray small = testing::readFile(smallJpeg(tree));
                    // Each segment is two marker bytes, a length of 0xFFFF that counts itself, and
                    // 0xFFFF − 2 filler bytes: 65537 bytes in all. 1400 of them make about 91.8
                    // MB.
                    QByteArray segment("\xFF\xE3\xFF\xFF", 4);
                    segment.append(QByteArray(0xFFFF - 2, 'x'));
                    // Written piece by piece, so the test itself stays small.
                    QFile file(tree.path("a.jpg"));
                    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                    // The segments go after the first two bytes of the small JPEG, ahead of the
                    // rest of it.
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
                    // A named pipe with owner-only read and write, reached through the z.jpg link.
                    EXPECT_EQ(mkfifo(QFile::encodeName(tree.path("fifo")).constData(), 0600), 0);
                    return linkTo(tree, tree.path("fifo"));
                }, "not a regular file"}
#endif
};
INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(kHostileCases), testing::CaseName());

/// The offset of the first byte of picture data after the first scan header.
qsizetype scanData(const QByteArray& jpeg)
{
    // Reads the two bytes after the marker as a big-endian length. That length counts itself but
    // not the marker, so data starts at sos + 2 + length; a length of 12 at offset 600 gives 614.
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    const int length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
    return sos + 2 + length;
}

TEST_F(FitAndSave, DamagedPictureDataFailsInsteadOfAGarbledCopy)
{
    ASSERT_TRUE(writeJpeg(tree.path("good.jpg"), 256, 256));
    QByteArray bytes = testing::readFile(tree.path("good.jpg"));
    // Halfway between the first scan's data and the end of the file; 32 FF 00 pairs overwrite 64
    // bytes from there.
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

/// Where the picture data of the largest first-pass scan (successive
/// approximation high bit 0) lies: from the byte after its header to its
/// end marker, restart markers included.
std::pair<qsizetype, qsizetype> largestFirstPassScan(const QByteArray& jpeg)
{
    // Stays {0, 0} when no first-pass scan is found.
    std::pair<qsizetype, qsizetype> largest{0, 0};
    const auto at = [&jpeg](qsizetype i) { return static_cast<unsigned char>(jpeg[i]); };
    for (qsizetype sos = jpeg.indexOf("\xFF\xDA"); sos >= 0; sos = jpeg.indexOf("\xFF\xDA", sos + 2)) {
        const qsizetype header = sos + 2 + ((at(sos + 2) << 8) | at(sos + 3));
        qsizetype end = header;
        // A scan ends at the first 0xFF followed by a nonzero byte outside 0xD0–0xD7, so stuffed
        // FF 00 pairs and restart markers stay inside it.
        while (end + 1 < jpeg.size() && !(at(end) == 0xFF && at(end + 1) != 0 && (at(end + 1) < 0xD0 || at(end + 1) > 0xD7)))
            ++end;
        // The last byte of the scan header holds the successive approximation bits; a high nibble
        // of 0 marks a first pass.
        const bool firstPass = (at(header - 1) >> 4) == 0;
        if (firstPass && end - header > largest.second - largest.first)
            largest = {header, end};
        // The next search starts at sos + 2, which is end, so it begins at the marker that closed
        // this scan.
        sos = end - 2;
    }
    return largest;
}

struct BadCodeCase {
    const char* name;
    bool progressive;
    int restartRows;
};

class PlantedBadCode : public ::testing::TestWithParam<BadCodeCase> {};

// Sixty-four ones (stuffed 0xFF bytes) in the picture data: whichever code
// is read inside them meets at least sixteen ones, which no Huffman code
// has. Planted at several places, each a file of its own: after a bad code
// the decoder often falls back in step, so a decoder that does not say so
// at once would let most of these through as garbled copies.
TEST_P(PlantedBadCode, IsRefusedAsDamagedWherePlanted)
{
    testing::JpegOptions options;
    options.quality = 95;
    options.progressive = GetParam().progressive;
    options.restartRows = GetParam().restartRows;
    const QByteArray good = testing::encodeJpeg(testing::sceneImage(3, 1024, 768), options);
    ASSERT_FALSE(good.isEmpty());
    const FitRequest request{{}, {100, 100, Preset::NormalWeb}};
    // The undamaged encoding must fit first, so any fault below comes from the planted run.
    ASSERT_TRUE(fitJpeg(MemorySource(good), request).ok());
    const auto [from, to] = largestFirstPassScan(good);
    // Over 10000 bytes, so the eight places lie far apart.
    ASSERT_GT(to - from, 10000);
    constexpr int kPlaces = 8;
    constexpr qsizetype kRun = 16;
    for (int place = 1; place <= kPlaces; ++place) {
        // Places land at one to eight tenths of the span: for a span of 20000 bytes, place 3 sits
        // 6000 bytes past from.
        qsizetype at = from + (to - from) * place / (kPlaces + 2);
        // Only over plain data bytes, so no marker or stuffed pair is cut.
        while (static_cast<unsigned char>(good[at - 1]) == 0xFF || good.mid(at, kRun + 1).contains('\xFF'))
            ++at;
        // Each bad file is a fresh copy of good, so every decode meets exactly one planted run.
        QByteArray bad = good;
        // Sixteen bytes written as eight FF 00 pairs; the eight 0xFF bytes give the sixty-four
        // ones.
        for (qsizetype i = at; i < at + kRun; i += 2) {
            bad[i] = static_cast<char>(0xFF);
            bad[i + 1] = '\0';
        }
        const FitResult result = fitJpeg(MemorySource(bad), request);
        EXPECT_EQ(faultText(result.fault), "damaged: Corrupt JPEG data: bad Huffman code") << "planted at " << at;
        EXPECT_TRUE(result.jpeg.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Scans, PlantedBadCode, ::testing::Values(
    BadCodeCase{"Baseline", false, 0},
    BadCodeCase{"BaselineWithRestarts", false, 1},
    BadCodeCase{"Progressive", true, 0},
    BadCodeCase{"ProgressiveWithRestarts", true, 1}),
    testing::CaseName());

TEST_F(EngineTest, AHarmlessRemarkIsReportedThoughTheCopyIsWritten)
{
    ASSERT_TRUE(writeJpeg(tree.path("good.jpg"), 64, 48));
    QByteArray bytes = testing::readFile(tree.path("good.jpg"));
    bytes.insert(bytes.indexOf("\xFF\xDB"), "junk");  // stray bytes before a marker
    testing::writeFile(src("odd.jpg"), bytes);
    // Runs the whole engine rather than one entry, so the ledger's remarks and failures can be
    // read. The remark must not turn into a failure.
    engine.scan();
    engine.run();
    // EngineTest's box enlarges 64 × 48 by 100/64 = 1.5625, giving 100 × 75.
    EXPECT_EQ(jpegSize(tgt("odd.jpg")), std::make_pair(100, 75));
    EXPECT_TRUE(engine.ledger().failures().empty());
    ASSERT_EQ(engine.ledger().remarks().size(), 1u);
    EXPECT_EQ(engine.ledger().remarks()[0].path, src("odd.jpg"));
    EXPECT_TRUE(engine.ledger().remarks()[0].reason.startsWith("Corrupt JPEG data: 4 extraneous bytes before marker"))
        << engine.ledger().remarks()[0].reason.toStdString();
}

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
    // The helper gets the file and the box, and must print the fitted size and the peak in KiB,
    // separated by one blank.
    fit.start(QStringLiteral(BREVORA_FIT_PEAK), {path, QString::number(c.box)});
    ASSERT_TRUE(fit.waitForFinished(-1));
    ASSERT_EQ(fit.exitCode(), 0) << fit.readAllStandardError().toStdString();
    const QStringList printed = QString::fromLatin1(fit.readAllStandardOutput()).split(u' ');
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[0], QStringLiteral("%1x%2").arg(c.fitted.width).arg(c.fitted.height));
    const long peak = printed[1].trimmed().toLong();
    EXPECT_GT(peak, 0);
    // The limit is 120 MiB. For 9504 × 6336, the decoded picture at 3 bytes a pixel is 176418 KiB,
    // so a peak under the limit means it was never held whole.
    EXPECT_LT(peak, 120 * 1024) << "peak KiB; the whole decoded picture alone is " << 3LL * c.width * c.height / 1024;
#endif
}

// 9504 × 6336 into 2560 scales by 2560/9504, giving a height of 1706.7, which rounds to 1707. 6000
// × 4000 into 3840 scales by 0.64, giving 2560.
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
    // The file's own scan count is checked first, so the limits 9 and 10 sit one under it and
    // exactly on it.
    ASSERT_EQ(readJpegMarkers(MemorySource(progressive)).scans, 10);
    // A limit equal to the scan count passes; only more scans than the limit are refused.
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
    // Rounds up: 57 wide at an eighth is (57 + 7) / 8 = 8, twice the fitted 4. 56 gives only 7, so
    // that case expects a quarter, (56 + 3) / 4 = 14.
    const int decodedWidth = (c.width + c.denominator - 1) / c.denominator;
    const int decodedHeight = (c.height + c.denominator - 1) / c.denominator;
    // Room for the picture as planes or as pixels: which it is only the
    // decoder tells.
    const double needed = frame.decodeBytes(c.denominator) + fittingBytes(decodedWidth, decodedHeight, fitted, 3, false);
    // At exactly the needed bytes the fit must pass; one byte less must be refused with the fixed
    // text below.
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
        // Repeats the last scan up to 100 or 101 scans; chop(2) then drops the end marker.
        QByteArray jpeg = testing::withRepeatedLastScan(large, scans);
        jpeg.chop(2);
        // 1000 × 1000 blocks of 8 × 8 pixels make 1e6 blocks per pass, so 100 scans give exactly
        // 1e8.
        ASSERT_EQ(readJpegMarkers(MemorySource(jpeg)).blockPasses(), 1e6 * scans);
        const FitResult result = fitJpeg(MemorySource(jpeg), FitRequest{{}, {32, 32, Preset::NormalWeb}});
        // 100 scans pass the pass check and fail only at the cut end; 101 are refused before
        // decoding.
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
    // QFile::resize pads the file with zeros after the picture. A file of exactly
    // kMaxJpegFileBytes must still fit, and one byte more is refused.
    for (const qint64 size : {kMaxJpegFileBytes, kMaxJpegFileBytes + 1}) {
        ASSERT_TRUE(file.resize(size));
        const FitResult result = fitJpeg(FitRequest{file.fileName(), {32, 32, Preset::NormalWeb}});
        if (size == kMaxJpegFileBytes)
            EXPECT_TRUE(result.ok()) << faultText(result.fault).toStdString();
        else
            EXPECT_EQ(faultText(result.fault), "too large a file (over 1024 MB)");
    }
}

}  // namespace
}  // namespace brevora
