#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <FreeImage.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "enginefixture.h"
#include "samples.h"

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

/// One image of the run: its entry in "src" and its copy in "tgt".
class FitAndSave : public EngineTest {
protected:
    void handle(const QString& name)
    {
        state.CurrentDir = src();
        state.FileName = name;
        state.NewFileName = tgt(name);
        engine.Load_Resize_and_Save_Image();
    }
    QString failureReason() const { return state.Failures.empty() ? QString() : state.Failures.front().reason; }
};

TEST_F(FitAndSave, KeepsTheNameExactlyAndWritesAFittedJpeg)
{
    for (const char* name : {"x.JPG", "y.jpeg", "Z.Jpg", "nojpeg"}) {
        ASSERT_TRUE(writeJpeg(src(name), 400, 300));
        handle(name);
        EXPECT_EQ(jpegSize(tgt(name)), std::make_pair(100, 75)) << name;
    }
    EXPECT_EQ(state.FilesProcessed, 4);
    EXPECT_TRUE(state.Failures.empty());
    EXPECT_EQ(state.FWidth, 400);
    EXPECT_EQ(state.NewHeight, 75);
}

TEST_F(FitAndSave, SkipsANonJpegNameWithoutCountingOrWriting)
{
    testing::writeFile(src("notes.txt"), "hello");
    handle("notes.txt");
    EXPECT_EQ(state.FilesProcessed, 0);
    EXPECT_EQ(state.ImageCheck, ".txt");
    EXPECT_EQ(state.OldFileName, src("notes.txt"));
    EXPECT_FALSE(exists(tgt("notes.txt")));
}

TEST_F(FitAndSave, PresetsGiveFallingQuality)
{
    ASSERT_TRUE(writeJpeg(src("p.jpg"), 400, 300));
    state.VIWidth = state.VIHeight = 400;
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const QualityPreset& preset : kQualityPresets) {
        state.ResizeQuality = preset.flags;
        handle("p.jpg");
        const qint64 size = QFileInfo(tgt("p.jpg")).size();
        EXPECT_LT(size, previous) << preset.text;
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
    EXPECT_EQ(state.FilesProcessed, 1);
    ASSERT_EQ(state.Failures.size(), 1u);
    EXPECT_EQ(state.Failures[0].path, src("bad.jpg"));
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
    state.Failures.clear();
    state.VIWidth = 0;
    handle("a.jpg");
    EXPECT_FALSE(failureReason().isEmpty());
    EXPECT_FALSE(exists(tgt("a.jpg")));
    EXPECT_EQ(state.FilesProcessed, 2);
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
    state.VIWidth = state.VIHeight = 30000;  // too large a box for shrink-on-load to help
    handle("huge.jpg");
    EXPECT_TRUE(failureReason().startsWith("too large to resize (needs ")) << failureReason().toStdString();
}

TEST_F(FitAndSave, FailedSaveKeepsTheFileThatWasThere)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 200, 100));
    testing::writeFile(tgt("a.jpg"), "earlier copy");
    engine.setImageWriter([](const QString& folder, const QString& name, const QByteArray& data) {
        QSaveFile file(folder + name);
        file.open(QIODevice::WriteOnly);
        file.write(data.left(data.size() / 2));
        file.cancelWriting();  // as a full disk would
        file.commit();
        return EntryOutcome{Outcome::WriteFailed, {}, folder, QStringLiteral("disk full"), {}};
    });
    handle("a.jpg");
    EXPECT_EQ(testing::readFile(tgt("a.jpg")), "earlier copy");
    EXPECT_EQ(failureReason(), "could not be written (disk full)");
    EXPECT_EQ(state.FilesProcessed, 1);
}

TEST_F(FitAndSave, ShrinkOnLoadMatchesFullDecoding)
{
    ASSERT_TRUE(writeJpeg(src("big.jpg"), 2400, 1800));
    state.VIWidth = state.VIHeight = 320;
    state.ResizeQuality = kQualityPresets[0].flags;
    handle("big.jpg");

    // The same work with the whole image decoded.
    ASSERT_TRUE(bench::fitWithFullDecoding(src("big.jpg"), tree.path("reference.jpg"), 320, 240, JPEG_QUALITYSUPERB));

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

TEST_F(FitAndSave, QuarterTurnedPictureIsFittedAsShown)
{
    state.VIWidth = 200;
    state.VIHeight = 100;
    testing::JpegOptions turned;
    turned.exifOrientation = 6;
    testing::JpegOptions upright;
    upright.exifOrientation = 1;
    ASSERT_TRUE(writeJpeg(src("turned.jpg"), 400, 300, turned));
    ASSERT_TRUE(writeJpeg(src("upright.jpg"), 400, 300, upright));
    handle("turned.jpg");
    handle("upright.jpg");
    EXPECT_EQ(jpegSize(tgt("turned.jpg")), std::make_pair(100, 75));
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
    const FitResult result = fitJpeg(FitRequest{path, 320, 320, kQualityPresets[0].flags});
    EXPECT_TRUE(result.failure.contains(QLatin1String(GetParam().reason))) << result.failure.toStdString();
    EXPECT_TRUE(result.jpeg.isEmpty());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 300 * 1024) << "peak memory in KiB";
}

QString smallJpeg(const testing::TempTree& tree, int flags = kQualityPresets[1].flags)
{
    testing::JpegOptions options;
    options.quality = flags;
    EXPECT_TRUE(writeJpeg(tree.path("small.jpg"), 64, 48, options));
    return tree.path("small.jpg");
}

QString linkTo(const testing::TempTree& tree, const QString& target)
{
    EXPECT_TRUE(QFile::link(target, tree.path("z.jpg")));
    return tree.path("z.jpg");
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::Values(
    HostileCase{"SparseThreeGigabytes", [](const testing::TempTree& tree) {
                    QFile file(smallJpeg(tree));
                    EXPECT_TRUE(file.resize(3LL * 1024 * 1024 * 1024));
                    return file.fileName();
                }, "too large a file"},
    HostileCase{"BaselineHeader65500Square", [](const testing::TempTree& tree) {
                    testing::writeFile(tree.path("h.jpg"), testing::withFrameSize(testing::readFile(smallJpeg(tree)), 65500, 65500));
                    return tree.path("h.jpg");
                }, "too large to resize"},
    HostileCase{"ProgressiveHeader65500Square", [](const testing::TempTree& tree) {
                    const QString progressive = smallJpeg(tree, kQualityPresets[1].flags | JPEG_PROGRESSIVE);
                    testing::writeFile(tree.path("p.jpg"), testing::withFrameSize(testing::readFile(progressive), 65500, 65500));
                    return tree.path("p.jpg");
                }, "too large to resize"},
    HostileCase{"TwoThousandScans", [](const testing::TempTree& tree) {
                    const QString progressive = smallJpeg(tree, kQualityPresets[1].flags | JPEG_PROGRESSIVE);
                    testing::writeFile(tree.path("s.jpg"), testing::withRepeatedLastScan(testing::readFile(progressive), 2000));
                    return tree.path("s.jpg");
                }, "more than 300 scans"},
    HostileCase{"SegmentsTheDecoderKeeps", [](const testing::TempTree& tree) {
                    // Over 64 MB of application segments, each kept whole in memory.
                    const QByteArray small = testing::readFile(smallJpeg(tree));
                    QByteArray segment("\xFF\xE3\xFF\xFF", 4);
                    segment.append(QByteArray(0xFFFF - 2, 'x'));
                    // Written piece by piece, so the test itself stays small.
                    QFile file(tree.path("a.jpg"));
                    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(small.left(2));
                    for (int i = 0; i < 1100; ++i)
                        file.write(segment);
                    file.write(small.mid(2));
                    return file.fileName();
                }, "too large to resize"},
    HostileCase{"LinkToDevZero", [](const testing::TempTree& tree) { return linkTo(tree, "/dev/zero"); },
                "not a regular file"},
    HostileCase{"LinkToAFifo", [](const testing::TempTree& tree) {
                    EXPECT_EQ(mkfifo(QFile::encodeName(tree.path("fifo")).constData(), 0600), 0);
                    return linkTo(tree, tree.path("fifo"));
                }, "not a regular file"}),
    testing::CaseName());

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
    for (qsizetype i = middle; i < middle + 64; ++i)
        bytes[i] = static_cast<char>(0xFE);  // runs of ones no Huffman code has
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
    engine.ScanTree();
    engine.BuildDirectories();
    EXPECT_EQ(jpegSize(tgt("odd.jpg")), std::make_pair(100, 75));
    EXPECT_TRUE(state.Failures.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Every image was resized; the decoder remarked on these:\n" + src("odd.jpg")
                                               + " - Corrupt JPEG data: 4 extraneous bytes before marker"))
        << dialogs.messages[0].toStdString();
}

}  // namespace
}  // namespace brevora
