// The command-line program end to end: the built binary run as a user would.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QScopeGuard>
#include <QThread>

#include <unistd.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "presenterdriver.h"
#include "fakewindow.h"
#include "fixtures.h"
#include "scratchsettings.h"
#include "image/imagefit.h"
#include "image/jpegmarkers.h"
#include "platform/memory.h"
#include "ledgercase.h"
#include "formsettings.h"
#include "settingsstore.h"
#include "systemcalls.h"
#include "clirun.h"

using namespace brevora;
using namespace brevora::testing;

namespace {

// Returns an empty array both for an empty file and for one that cannot be opened. Callers compare
// against expected bytes and do not tell the two apart.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A JPEG whose picture data has runs of ones that no Huffman code has.
void writeDamagedJpeg(const QString& path)
{
    ASSERT_TRUE(writeJpeg(path, 256, 256));
    QByteArray bytes = readAll(path);
    // Midway between the start-of-scan marker and the end of the file, so the overwritten bytes
    // fall in entropy-coded data. For a 10000-byte file with the marker at 600, middle is 5300.
    const qsizetype middle = (bytes.indexOf("\xFF\xDA") + bytes.size()) / 2;
    // Writes 32 pairs of 0xFF 0x00 over 64 bytes. In JPEG picture data 0xFF followed by 0x00 is a
    // stuffed 0xFF byte, so the decoder reads long runs of one bits rather than a marker.
    for (qsizetype i = middle; i < middle + 64; i += 2) {
        bytes[i] = static_cast<char>(0xFF);
        bytes[i + 1] = '\0';
    }
    writeFile(path, bytes);
}

/// The output of --scan with what a sample's timing decides put as CLOCK and
/// SECONDS: the rest is compared whole.
QString withoutTimes(const QByteArray& out)
{
    QString text = QString::fromLocal8Bit(out);
    // Hours may have any number of digits, and minutes and seconds two each, so "Estimated time
    // 0:01:23" becomes "Estimated time CLOCK".
    text.replace(QRegularExpression(QStringLiteral("Estimated time \\d+:\\d\\d:\\d\\d")), QStringLiteral("Estimated time CLOCK"));
    // The capture group keeps the key and only the number is replaced, e.g. "sampleSeconds":0.0123
    // becomes "sampleSeconds":SECONDS. The class also takes signs and exponents such as 1e-05.
    text.replace(QRegularExpression(QStringLiteral("\"(estimateSeconds|sampleSeconds|secondsPerImage)\":[-+.0-9e]+")),
                 QStringLiteral("\"\\1\":SECONDS"));
    return text;
}

bool hasControlCharacters(const QByteArray& text)
{
    // Only newline is allowed. Tab, carriage return or an escape byte counts as control. Bytes
    // from 0x80 up pass, because the cast to unsigned char keeps them above 0x20.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
            return true;
    return false;
}

// --- Usage errors --------------------------------------------------------------

struct UsageCase {
    std::string name;
    QStringList args;  ///< "SRC" and "TGT" stand for the tree's folders
    QString message;   ///< the whole of stderr, "SRC" and "TGT" likewise
};

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitsWithTwoAndSaysWhich)
{
    // Every case starts from a real source holding one photograph, so the error can only come from
    // the arguments.
    TempTree tree;
    makePath(tree.path("src"));
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    // Only the link case builds a symbolic link. It points at src, so passing it as target names
    // the source folder by another path.
    if (GetParam().args.contains(QStringLiteral("LINK"))) {
        BREVORA_NEEDS_LINKS();
        ASSERT_TRUE(brevora::testing::symLink(tree.path("src"), tree.path("link")));
    }
    // Order matters. NATIVE_SRC/gone must be replaced before SRC, or SRC inside it would be
    // swapped first and leave NATIVE_ in front. PASTJOBSLIMIT goes before JOBSLIMIT, which is part
    // of it. Were jobsLimit() 32, PASTJOBSLIMIT would become 33.
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("NATIVE_SRC/gone"), QDir::toNativeSeparators(tree.path("src/gone")))
            .replace(QStringLiteral("SRC"), tree.path("src")).replace(QStringLiteral("TGT"), tree.path("tgt"))
            .replace(QStringLiteral("LINK"), tree.path("link"))
            .replace(QStringLiteral("PASTJOBSLIMIT"), QString::number(jobsLimit() + 1))
            .replace(QStringLiteral("JOBSLIMIT"), QString::number(jobsLimit()));
    };
    QStringList args;
    for (const QString& arg : GetParam().args)
        args << fill(arg);
    const Result result = runCli(args);
    // Exit code 2 marks a usage error, and nothing may reach standard output.
    EXPECT_EQ(result.exitCode, 2);
    // Paths are named with the system's separators, however they were typed.
    EXPECT_EQ(QString::fromLocal8Bit(result.err), QDir::toNativeSeparators(fill(GetParam().message)) + u'\n');
    EXPECT_TRUE(result.out.isEmpty());
    // A refused call makes no target and leaves only a.jpg in the source, hidden files counted, so
    // no temporary or record file is left behind.
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt")));
    EXPECT_EQ(QDir(tree.path("src")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
}

// Each side of the box runs from 1 to 32767, and a single number stands for both sides. These
// cases sit just outside those limits or are malformed; CliAccepted holds the values just inside.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliUsage,
    ::testing::Values(
        UsageCase{"MissingBox", {"SRC", "TGT"}, "brevora-cli: --box WxH is required"},
        UsageCase{"ZeroSide", {"--box", "0x480", "SRC", "TGT"},
                  "brevora-cli: --box: '0x480' is not WxH with each side from 1 to 32767"},
        UsageCase{"ZeroHeight", {"--box", "480x0", "SRC", "TGT"},
                  "brevora-cli: --box: '480x0' is not WxH with each side from 1 to 32767"},
        UsageCase{"WidthPastTheLimit", {"--box", "32768x1", "SRC", "TGT"},
                  "brevora-cli: --box: '32768x1' is not WxH with each side from 1 to 32767"},
        UsageCase{"HeightPastTheLimit", {"--box", "1x32768", "SRC", "TGT"},
                  "brevora-cli: --box: '1x32768' is not WxH with each side from 1 to 32767"},
        UsageCase{"HeightFarPastTheLimit", {"--box", "1x99999", "SRC", "TGT"},
                  "brevora-cli: --box: '1x99999' is not WxH with each side from 1 to 32767"},
        UsageCase{"NegativeSide", {"--box", "-5x480", "SRC", "TGT"},
                  "brevora-cli: --box: '-5x480' is not WxH with each side from 1 to 32767"},
        UsageCase{"OneNumberZero", {"--box", "0", "SRC", "TGT"},
                  "brevora-cli: --box: '0' is not WxH with each side from 1 to 32767"},
        UsageCase{"OneNumberPastTheLimit", {"--box", "32768", "SRC", "TGT"},
                  "brevora-cli: --box: '32768' is not WxH with each side from 1 to 32767"},
        UsageCase{"ThreeSides", {"--box", "640x480x2", "SRC", "TGT"},
                  "brevora-cli: --box: '640x480x2' is not WxH with each side from 1 to 32767"},
        UsageCase{"NoHeight", {"--box", "640x", "SRC", "TGT"},
                  "brevora-cli: --box: '640x' is not WxH with each side from 1 to 32767"},
        UsageCase{"UnknownPreset", {"--box", "640x480", "--preset", "Huge", "SRC", "TGT"},
                  "brevora-cli: --preset: unknown preset 'Huge' (one of PhotoShop 11, Normal Web, Low Web, Very Low Web)"},
        UsageCase{"BadJobs", {"--box", "640x480", "--jobs", "0", "SRC", "TGT"},
                  "brevora-cli: --jobs: '0' is not a number from 1 to JOBSLIMIT (4 per core)"},
        UsageCase{"NegativeJobs", {"--box", "640x480", "--jobs", "-1", "SRC", "TGT"},
                  "brevora-cli: --jobs: '-1' is not a number from 1 to JOBSLIMIT (4 per core)"},
        UsageCase{"JobsNotANumber", {"--box", "640x480", "--jobs", "many", "SRC", "TGT"},
                  "brevora-cli: --jobs: 'many' is not a number from 1 to JOBSLIMIT (4 per core)"},
        UsageCase{"JobsAPlaceMarker", {"--box", "640x480", "--jobs", "%1", "SRC", "TGT"},
                  "brevora-cli: --jobs: '%1' is not a number from 1 to JOBSLIMIT (4 per core)"},
        UsageCase{"JobsPastTheLimit", {"--box", "640x480", "--jobs", "PASTJOBSLIMIT", "SRC", "TGT"},
                  "brevora-cli: --jobs: 'PASTJOBSLIMIT' is not a number from 1 to JOBSLIMIT (4 per core)"},
        UsageCase{"JobsFarPastTheLimit", {"--box", "640x480", "--jobs", "1000", "SRC", "TGT"},
                  "brevora-cli: --jobs: '1000' is not a number from 1 to JOBSLIMIT (4 per core)"},
        UsageCase{"NoTarget", {"--box", "640x480", "SRC"}, "brevora-cli: expected SOURCE and TARGET (try --help)"},
        UsageCase{"MissingSource", {"--box", "640x480", "SRC/gone", "TGT"}, "brevora-cli: SRC/gone: no such source folder"},
        UsageCase{"MissingSourceTypedNatively", {"--box", "640x480", "NATIVE_SRC/gone", "TGT"},
                  "brevora-cli: SRC/gone: no such source folder"},
        UsageCase{"TargetIsSourceThroughALink", {"--box", "640x480", "SRC", "LINK"},
                  "brevora-cli: LINK: the target is the source folder"}),
    CaseName{});

/// Values at the inner side of each limit: taken.
struct AcceptedCase {
    std::string name;
    QStringList args;
};

class CliAccepted : public ::testing::TestWithParam<AcceptedCase> {};

// --scan is added so an accepted value is parsed and used for a scan, which writes no copies.
TEST_P(CliAccepted, ScansWithoutComplaint)
{
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    QStringList args = GetParam().args;
    // replaceInStrings works on each argument, and only the MostJobs case holds the placeholder.
    args.replaceInStrings(QStringLiteral("JOBSLIMIT"), QString::number(jobsLimit()));
    const Result result = runCli(args << "--scan" << tree.path("src") << tree.path("tgt"));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cli, CliAccepted,
                         ::testing::Values(AcceptedCase{"SmallestWidth", {"--box", "1x32767"}},
                                           AcceptedCase{"SmallestHeight", {"--box", "32767x1"}},
                                           AcceptedCase{"OneSide", {"--box", "32767"}},
                                           AcceptedCase{"OneJob", {"--box", "64x64", "--jobs", "1"}},
                                           AcceptedCase{"MostJobs", {"--box", "64x64", "--jobs", "JOBSLIMIT"}}),
                         CaseName{});

TEST(Cli, HelpTellsTheLimitOfJobs)
{
    const Result result = runCli({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // simplified folds the help's wrapping and indentation into single spaces, so the sentence is
    // found wherever the lines break.
    EXPECT_TRUE(QString::fromLocal8Bit(result.out)
                    .simplified()
                    .contains(QStringLiteral("Images fitted at once, from 1 to %1 (4 per core; default one per core).")
                                  .arg(jobsLimit())))
        << result.out.toStdString();
}

struct HelpCase {
    std::string name;
    QStringList args;
    // When true, the case is skipped on every system but Windows.
    bool windowsOnly = false;
};

class CliHelp : public ::testing::TestWithParam<HelpCase> {};

// The program's own help, on the usage line by its name wherever it was
// started from, and without Qt's options.
TEST_P(CliHelp, IsTheProgramsOwnNamingItWithoutItsFolder)
{
#ifndef _WIN32
    // Elsewhere "/?" is an ordinary path, not a request for help.
    if (GetParam().windowsOnly)
        GTEST_SKIP() << "Windows only: elsewhere it is a path";
#endif
    const Result result = runCli(GetParam().args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    const QString text = QString::fromUtf8(result.out);
    EXPECT_TRUE(text.startsWith("Usage: brevora-cli [options] SOURCE TARGET\n")) << result.out.toStdString();
    EXPECT_TRUE(text.contains("--box <WxH>"));
    // Qt's own help-all and platform options must stay hidden, even when --help-all is the
    // argument given.
    EXPECT_FALSE(text.contains("help-all"));
    EXPECT_FALSE(text.contains("--platform"));
    EXPECT_FALSE(text.contains("Qt"));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliHelp,
                         ::testing::Values(HelpCase{"Long", {"--help"}}, HelpCase{"Short", {"-h"}},
                                           HelpCase{"All", {"--help-all"}},
                                           HelpCase{"AmongOtherArguments", {"--box", "64", "--help", "a", "b"}},
                                           HelpCase{"WindowsAsking", {"/?"}, true},
                                           HelpCase{"WindowsAskingAmongOtherArguments", {"--box", "64", "/?"}, true}),
                         CaseName{});

TEST(Cli, OneSideIsASquareBox)
{
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/wide.jpg"), 640, 480));
    ASSERT_TRUE(writeJpeg(tree.path("src/tall.jpg"), 480, 640));
    // A single 320 is a 320x320 box. The 640x480 photograph fits as 320x240 and the 480x640 one as
    // 240x320, each keeping its aspect ratio.
    ASSERT_EQ(runCli({"--box", "320", tree.path("src"), tree.path("tgt")}).exitCode, 0);
    const auto copies = filesBelow(tree.path("tgt"));
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(decodeJpeg(copies["/wide.jpg"]).width, 320);
    EXPECT_EQ(decodeJpeg(copies["/wide.jpg"]).height, 240);
    EXPECT_EQ(decodeJpeg(copies["/tall.jpg"]).width, 240);
    EXPECT_EQ(decodeJpeg(copies["/tall.jpg"]).height, 320);
}
// --- Folders only another user is kept out of ------------------------------------

struct UnreadableCase {
    std::string name;
    QStringList options;
    QString out;  ///< the whole of stdout, "SRC" standing for the source
};

class CliUnreadableFolder : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(CliUnreadableFolder, AsUnprivilegedUserExitsOneNamingItAndCountsTheRest)
{
    BREVORA_POSIX_ONLY("folder permission bits");
    // A user who reads every folder whatever its bits would see into Locked, so this case only
    // holds for an unprivileged user.
    if (brevora::testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the CliUnreadableFolderAsNobody test";
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    ASSERT_TRUE(writeJpeg(tree.path("src/Locked/b.jpg"), 64, 48));
    ASSERT_TRUE(writeJpeg(tree.path("src/Locked/c.jpg"), 64, 48));
    const QByteArray locked = QFile::encodeName(tree.path("src/Locked"));
    // Mode 0 stops both listing and entering Locked. The mode is restored straight after the run
    // so the temporary tree can be removed.
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    const Result result = runCli(GetParam().options + QStringList{"--box", "32x32", tree.path("src"), tree.path("tgt")});
    ::chmod(locked.constData(), 0755);

    // Exit 1: the run went to its end but met a problem.
    EXPECT_EQ(result.exitCode, 1);
    // Locked is named once on standard error, with a trailing slash, in the system's words.
    EXPECT_EQ(QString::fromLocal8Bit(result.err),
              QStringLiteral("brevora-cli: %1/: Permission denied\n").arg(tree.path("src/Locked")));
    EXPECT_EQ(withoutTimes(result.out), QString(GetParam().out).replace("SRC", tree.path("src")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt/Locked/b.jpg")));
}

// The plain scan lists Locked with 0 files. The JSON forms also report it under problems as
// Unreadable, and the run still writes a.jpg from the readable folder.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliUnreadableFolder,
    ::testing::Values(
        UnreadableCase{"Scan", {"--scan"},
                       "2 Directories Found\n1 Files  -   SRC/\n0 Files  -   SRC/Locked/\n"
                       "1 images, 0 up to date\nEstimated time CLOCK, from 1 sample image fitted in memory\n"},
        UnreadableCase{"ScanAsJson", {"--scan", "--json"},
                       "{\"estimateFrom\":{\"atOnce\":1,\"imagesToFit\":1,\"sampleImages\":1,\"sampleSeconds\":SECONDS,"
                       "\"secondsPerImage\":SECONDS},\"estimateSeconds\":SECONDS,\"folders\":[{\"images\":1,\"path\":\"SRC/\"},"
                       "{\"images\":0,\"path\":\"SRC/Locked/\"}],\"problems\":[{\"kind\":\"Unreadable\","
                       "\"path\":\"SRC/Locked/\",\"reason\":\"Permission denied\"}],\"stopped\":false,"
                       "\"totals\":{\"damagedMadeAgain\":0,\"images\":1,\"keptChanged\":0,\"keptNotOurs\":0,"
                       "\"keptOtherPhotograph\":0,\"upToDate\":0}}\n"},
        UnreadableCase{"Run", {"--json"},
                       "{\"kept\":[],\"problems\":[{\"kind\":\"Unreadable\",\"path\":\"SRC/Locked/\","
                       "\"reason\":\"Permission denied\"}],\"stopped\":false,\"totals\":{\"damagedMadeAgain\":0,"
                       "\"failed\":0,\"images\":1,\"keptChanged\":0,\"keptNotOurs\":0,\"keptOtherPhotograph\":0,"
                       "\"upToDate\":0,\"written\":1}}\n"}),
    CaseName{});

/// A source named through a folder that cannot be searched is there but
/// cannot be looked at: denied, never "no such source folder". The other
/// side of the edge: the same folder searchable, the source not in it.
struct LockedWayCase {
    std::string name;
    const char* source;  ///< below the tree
    int lockMode;        ///< of the folder "Way" on the path
    const char* err;     ///< "WAY" standing for that folder
};

class CliSourceBehindALock : public ::testing::TestWithParam<LockedWayCase> {};

TEST_P(CliSourceBehindALock, AsUnprivilegedUserIsDeniedNotMissing)
{
    BREVORA_POSIX_ONLY("folder permission bits");
    if (brevora::testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the CliUnreadableFolderAsNobody test";
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("Way/src/a.jpg"), 64, 48));
    const QByteArray way = QFile::encodeName(tree.path("Way"));
    // With mode 0 nothing inside Way can be reached. With 0644 Way can be listed but not entered,
    // because entering needs the execute bit. With 0755 the source is reachable but does not
    // exist.
    ASSERT_EQ(::chmod(way.constData(), static_cast<mode_t>(GetParam().lockMode)), 0);
    const Result result = runCli({"--box", "32x32", tree.path(GetParam().source), tree.path("tgt")});
    ::chmod(way.constData(), 0755);

    // A source that cannot be reached is a usage error, like a missing one: exit 2, and no target
    // made.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(QString::fromLocal8Bit(result.err),
              QString::fromUtf8(GetParam().err).replace("WAY", tree.path("Way")) + u'\n');
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt")));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliSourceBehindALock,
    ::testing::Values(
        LockedWayCase{"LockedFolderOnTheWay", "Way/src", 0,
                      "brevora-cli: WAY/src: the source cannot be read (Permission denied)"},
        LockedWayCase{"ListableButNotSearchable", "Way/src", 0644,
                      "brevora-cli: WAY/src: the source cannot be read (Permission denied)"},
        LockedWayCase{"SearchableAndNotThere", "Way/gone", 0755, "brevora-cli: WAY/gone: no such source folder"}),
    CaseName{});

// --- Runs ------------------------------------------------------------------------

TEST(Cli, ScanListsTheFoldersAndWritesNothing)
{
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    ASSERT_TRUE(writeJpeg(tree.path("src/sub/b.jpg"), 64, 48));
    ASSERT_TRUE(writeJpeg(tree.path("src/sub/c.jpg"), 64, 48));
    const Result result = runCli({"--box", "32x32", "--scan", tree.path("src"), tree.path("tgt")});
    EXPECT_EQ(result.exitCode, 0);
    // shown turns the paths into the form the program prints. Each folder line ends in a slash,
    // and the two folders are src and src/sub.
    EXPECT_EQ(withoutTimes(result.out), shown(QStringLiteral("2 Directories Found\n"
                                                             "1 Files  -   %1/\n"
                                                             "2 Files  -   %1/sub/\n"
                                                             "3 images, 0 up to date\n"
                                                             "Estimated time CLOCK, from 3 sample images fitted in memory\n")
                                                  .arg(tree.path("src"))));
    EXPECT_TRUE(result.err.isEmpty());
    // The scan fits its sample in memory and makes no target folder at all.
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt")));
}

struct VanishingCase {
    std::string name;
    QStringList args;
    QByteArray out;  ///< with SRC for the source
};

class CliVanishingEntry : public ::testing::TestWithParam<VanishingCase> {};

// A download beside the tree removes its part file between the listing and
// the look at it: gone, and the scan or the run goes on without it.
TEST_P(CliVanishingEntry, IsPassedOverAndTheRestIsScannedAndCopied)
{
    BREVORA_POSIX_ONLY("a preloaded library removes the entry");
#ifndef _WIN32
    const VanishingCase& row = GetParam();
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    ASSERT_TRUE(writeJpeg(tree.path("src/sub/b.jpg"), 64, 48));
    writeFile(tree.path("src/sub/b.jpg.part"), "half a download");
    QProcess process;
    // The last two arguments give the stalling start a variable and the name ending it acts on,
    // here .part.
    startStalling(process, QStringList{"--box", "32x32"} + row.args + QStringList{tree.path("src"), tree.path("tgt")},
                  "BREVORA_VANISH", ".part");
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(tree.path("src/sub/b.jpg.part")));
    EXPECT_EQ(withoutTimes(process.readAllStandardOutput()), QString::fromUtf8(row.out).replace("SRC", tree.path("src")));
    // A run copies b.jpg, while a scan writes nothing.
    EXPECT_EQ(QFileInfo::exists(tree.path("tgt/sub/b.jpg")), !row.args.contains("--scan"));
#endif
}

// Both outputs read as if the part file had never been there: sub counts 1 file, and the run
// reports 2 of 2 images.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliVanishingEntry,
    ::testing::Values(VanishingCase{"Scan", {"--scan"},
                                    "2 Directories Found\n"
                                    "1 Files  -   SRC/\n"
                                    "1 Files  -   SRC/sub/\n"
                                    "2 images, 0 up to date\n"
                                    "Estimated time CLOCK, from 2 sample images fitted in memory\n"},
                      VanishingCase{"Run", {},
                                    "1 of 2 images  -   SRC/\n"
                                    "2 of 2 images  -   SRC/sub/\n"
                                    "2 images: 2 written, 0 up to date, 0 failed\n"}),
    CaseName{});

// --- The estimate of --scan, from a sample fitted in memory -----------------------

struct SampleCase {
    std::string name;
    int madeBefore;    ///< photographs copied by an earlier run: up to date
    int added;         ///< photographs added after it: to fit
    int notPictures;   ///< text files named .jpg, added after it: to fit, never fitted
    int sampleImages;  ///< what the sample fits
    int atOnce;        ///< images fitted at once in the estimate
    QString estimateLine;  ///< "CLOCK" for the clock
    // Passed as --jobs. The estimate's atOnce never goes above it, as ThreeImagesOneJob shows with
    // 1.
    int jobs = 2;
};

class CliScanSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(CliScanSample, TheEstimateComesFromTheImagesToFitAndSaysSo)
{
    const SampleCase& row = GetParam();
    TempTree tree;
    makePath(tree.path("src"));
    // These are made first and copied by a first run, so the later scan finds them up to date and
    // leaves them out of the sample.
    for (int i = 0; i < row.madeBefore; ++i)
        ASSERT_TRUE(writeJpeg(tree.path(QStringLiteral("src/old%1.jpg").arg(i)), 320, 240));
    if (row.madeBefore > 0) {
        ASSERT_EQ(runCli({"--box", "64x64", tree.path("src"), tree.path("tgt")}).exitCode, 0);
    }
    for (int i = 0; i < row.added; ++i)
        ASSERT_TRUE(writeJpeg(tree.path(QStringLiteral("src/f%1/new.jpg").arg(i)), 320, 240));
    for (int i = 0; i < row.notPictures; ++i)
        writeFile(tree.path(QStringLiteral("src/text%1.jpg").arg(i)), "plain text, no picture");
    const auto before = filesBelow(tree.path("tgt"));
    const QStringList args{"--box", "64x64", "--jobs", QString::number(row.jobs), "--scan", tree.path("src"), tree.path("tgt")};

    // The same arguments run as text and then with --json, so both reports describe the same tree.
    const Result text = runCli(args);
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // A clock that only the sample's timing decides is left out; one it cannot change is compared.
    const QString shown = row.estimateLine.contains("CLOCK") ? withoutTimes(text.out) : QString::fromLocal8Bit(text.out);
    // Only the tail is compared: the estimate line follows the "... up to date" line.
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" up to date\n") + row.estimateLine)) << text.out.toStdString();

    const Result json = runCli(QStringList{"--json"} + args);
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(json.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    const QJsonObject from = report["estimateFrom"].toObject();
    // Images to fit are every image not yet up to date, pictures or not.
    const int toFit = row.added + row.notPictures;
    EXPECT_EQ(from["imagesToFit"].toInt(), toFit);
    EXPECT_EQ(from["sampleImages"].toInt(), row.sampleImages);
    EXPECT_EQ(from["atOnce"].toInt(), row.atOnce);
    const double perImage = from["secondsPerImage"].toDouble();
    if (row.sampleImages > 0) {
        EXPECT_GT(from["sampleSeconds"].toDouble(), 0);
        // Seconds per image is the sample's total time divided by the images it fitted, e.g. 0.6 s
        // over 3 images gives 0.2 s.
        EXPECT_DOUBLE_EQ(perImage, from["sampleSeconds"].toDouble() / row.sampleImages);
    } else {
        EXPECT_EQ(from["sampleSeconds"].toDouble(), 0) << "nothing was fitted";
        // With nothing fitted, the estimate uses 0.75 s per image.
        EXPECT_EQ(perImage, 0.75) << "the default time per image";
    }
    // The estimate is the images to fit times the seconds per image shared among those done at
    // once, plus 4 seconds. NoneCanBeFitted: 2 × (0.75 / 2) + 4 = 4.75, shown as 0:00:05.
    // NoImages: 0 + 4 gives 0:00:04.
    EXPECT_DOUBLE_EQ(report["estimateSeconds"].toDouble(), toFit * (perImage / row.atOnce) + 4);
    // Fitted in memory: nothing was written.
    EXPECT_EQ(filesBelow(tree.path("tgt")), before);
    EXPECT_EQ(temporariesBelow(tree.path("tgt")), QStringList());
}

// The sample takes at most 3 images (FourImagesGiveThree). atOnce is the smaller of --jobs and the
// images to fit, and never below 1: NoImages gives 1, TwoImages gives 2, ThreeImages with 2 jobs
// gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliScanSample,
    ::testing::Values(
        SampleCase{"NoImages", 0, 0, 0, 0, 1, "Estimated time 0:00:04\n"},
        SampleCase{"AllUpToDate", 2, 0, 0, 0, 1, "Estimated time 0:00:04\n"},
        SampleCase{"OneImage", 0, 1, 0, 1, 1, "Estimated time CLOCK, from 1 sample image fitted in memory\n"},
        SampleCase{"TwoImages", 0, 2, 0, 2, 2, "Estimated time CLOCK, from 2 sample images fitted in memory\n"},
        SampleCase{"ThreeImages", 0, 3, 0, 3, 2, "Estimated time CLOCK, from 3 sample images fitted in memory\n"},
        SampleCase{"ThreeImagesOneJob", 0, 3, 0, 3, 1, "Estimated time CLOCK, from 3 sample images fitted in memory\n", 1},
        SampleCase{"FourImagesGiveThree", 0, 4, 0, 3, 2, "Estimated time CLOCK, from 3 sample images fitted in memory\n"},
        SampleCase{"OnlyThoseToFit", 3, 2, 0, 2, 2, "Estimated time CLOCK, from 2 sample images fitted in memory\n"},
        SampleCase{"NoneCanBeFitted", 0, 0, 2, 0, 2,
                   "Estimated time 0:00:05, at the default time per image: no sample image could be fitted\n"},
        SampleCase{"OneOfThreeCannotBeFitted", 0, 2, 1, 2, 2,
                   "Estimated time CLOCK, from 2 sample images fitted in memory\n"}),
    CaseName{});

TEST(Cli, TheTargetItMakesIsAsPrivateAsTheSourceAndItsParentsAreUsualFolders)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("folder permission bits");
#else
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    // The source is made private, 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.path("src")).constData(), 0700), 0);
    // With umask 022 an ordinarily made folder comes out 0755. The target still comes out 0700, as
    // private as the source, while its parent new comes out 0755.
    const mode_t umask = ::umask(022);
    const Result result = runCli({"--box", "32x32", tree.path("src"), tree.path("new/tgt")});
    ::umask(umask);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    struct stat made{};
    ASSERT_EQ(::stat(QFile::encodeName(tree.path("new/tgt")).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(tree.path("new")).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0755u);
    EXPECT_TRUE(QFileInfo::exists(tree.path("new/tgt/a.jpg")));
#endif
}

// Run as nobody too: the window's flow, a private source into a target
// made beforehand with the usual bits.
TEST(Cli, AsUnprivilegedUserAPrivateSourceGivesPrivateCopiesAndTheWideTargetIsToldOnce)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("permission bits");
#else
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    ASSERT_TRUE(writeJpeg(tree.path("src/Sub/b.jpg"), 64, 48));
    makePath(tree.path("tgt"));
    // The tree's root and the target are open to others (0755) and the source is private (0700),
    // so the target lets in people the source keeps out.
    for (const auto& [path, mode] : {std::pair{tree.root(), 0755}, {tree.path("tgt"), 0755}, {tree.path("src"), 0700}})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
    const mode_t umask = ::umask(022);
    const Result result = runCli({"--box", "32x32", tree.path("src"), tree.path("tgt")});
    // A second run with another box, read as JSON, so the report's widerTarget field can be
    // checked.
    const Result json = runCli({"--box", "16x16", "--json", tree.path("src"), tree.path("tgt")});
    ::umask(umask);
    ::chmod(QFile::encodeName(tree.path("src")).constData(), 0755);

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString told = "brevora-cli: " + tree.path("tgt/")
        + ": this folder lets in people who cannot open the source folder; the copies in it were made as private as "
          "their photographs\n";
    // The wide target is told once for the whole run, not once per copy or per folder, although
    // copies went to two folders.
    EXPECT_EQ(QString::fromUtf8(result.err), told);
    EXPECT_TRUE(result.out.endsWith("\n2 images: 2 written, 0 up to date, 0 failed\n")) << result.out.toStdString();
    for (const char* copy : {"tgt/a.jpg", "tgt/Sub/b.jpg"}) {
        struct stat made{};
        ASSERT_EQ(::stat(QFile::encodeName(tree.path(copy)).constData(), &made), 0);
        // Each copy gets 0600, as private as its photograph, whatever the target folder allows.
        EXPECT_EQ(made.st_mode & 0777, 0600u) << copy;
    }
    EXPECT_EQ(json.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(report.value("widerTarget").toString(), tree.path("tgt/"));
#endif
}

TEST(Cli, ASharedSourceIntoASharedTargetSaysNothingOfIt)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("permission bits");
#else
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    makePath(tree.path("tgt"));
    for (const char* folder : {"", "tgt", "src"})
        ASSERT_EQ(::chmod(QFile::encodeName(tree.path(folder)).constData(), 0755), 0);
    const Result result = runCli({"--box", "32x32", "--json", tree.path("src"), tree.path("tgt")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, "");
    // With source and target both 0755 nothing is told, and the JSON lacks the widerTarget key
    // entirely.
    EXPECT_FALSE(QJsonDocument::fromJson(result.out).object().contains("widerTarget"));
#endif
}

TEST(Cli, ADamagedPhotographFailsTheRunWhichStillCompletes)
{
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 640, 480));
    ASSERT_TRUE(writeJpeg(tree.path("src/sub/b.jpg"), 640, 480));
    // One damaged original, a file of the user's own in the target, and a file the program did not
    // make at the name a.jpg's copy would take.
    writeDamagedJpeg(tree.path("src/sub/bad.jpg"));
    writeFile(tree.path("tgt/notes.txt"), "mine");
    writeFile(tree.path("tgt/a.jpg"), "not a copy");
    const auto originals = filesBelow(tree.path("src"));

    const Result result = runCli({"--box", "100x100", "--json", tree.path("src"), tree.path("tgt")});
    // Exit 1 comes from the damaged photograph. The kept a.jpg is counted apart, as keptNotOurs.
    EXPECT_EQ(result.exitCode, 1);
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(result.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << result.out.toStdString();
    // Three images: b.jpg written, bad.jpg failed, a.jpg kept.
    EXPECT_EQ(report["totals"].toObject(),
              (QJsonObject{{"images", 3}, {"written", 1}, {"upToDate", 0}, {"failed", 1}, {"damagedMadeAgain", 0},
                           {"keptNotOurs", 1}, {"keptChanged", 0}, {"keptOtherPhotograph", 0}}));
    const QJsonArray problems = report["problems"].toArray();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].toObject(), (QJsonObject{{"kind", "Damaged"},
                                                   {"path", shown(tree.path("src/sub/bad.jpg"))},
                                                   {"reason", "damaged: Corrupt JPEG data: bad Huffman code"}}));
    // A kept file is no failure: listed apart, by its path in the target.
    EXPECT_EQ(report["kept"].toArray(),
              (QJsonArray{QJsonObject{{"kind", "KeptNotOurs"},
                                      {"path", shown(tree.path("tgt/a.jpg"))},
                                      {"source", shown(tree.path("src/a.jpg"))},
                                      {"reason", "a file Brevora did not make stands at this name; it was kept"}}}));
    // Each line names its path in the printed form.
    EXPECT_EQ(QString::fromLocal8Bit(result.err),
              QStringLiteral("brevora-cli: %1: a file Brevora did not make stands at this name; it was kept\n"
                             "brevora-cli: %2: damaged: Corrupt JPEG data: bad Huffman code\n")
                  .arg(shown(tree.path("tgt/a.jpg")), shown(tree.path("src/sub/bad.jpg"))));
    // Originals are untouched, the user's files are left byte for byte, and no copy of bad.jpg is
    // left.
    EXPECT_EQ(filesBelow(tree.path("src")), originals);
    EXPECT_EQ(readAll(tree.path("tgt/notes.txt")), "mine");
    EXPECT_EQ(readAll(tree.path("tgt/a.jpg")), "not a copy");
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt/sub/bad.jpg")));
}

TEST(Cli, NamesThatAreNotTextAreEscapedInMessagesAndInTheJson)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("names that are bytes, not text");
#else
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    writeDamagedJpeg(tree.path("src/bad.jpg"));
    // A folder with a newline in its name holding a photograph whose name
    // has a byte that is no UTF-8: made byte for byte, as a camera's card might.
    const QByteArray folder = QFile::encodeName(tree.path("src")) + "/two\nlines";
    // The folder is made with raw bytes through the system call, so its name never passes through
    // Qt's text encoding.
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_EQ(::rename(QFile::encodeName(tree.path("src/bad.jpg")).constData(), (folder + "/bad\xff.jpg").constData()), 0);

    const Result result = runCli({"--box", "32x32", "--json", tree.path("src"), tree.path("tgt")});
    EXPECT_EQ(result.exitCode, 1);
    // The newline prints as \x0A and the stray byte as \xFF, so every name stays on one line. The
    // same escaped text appears in the JSON.
    const QString shown = tree.path("src") + QStringLiteral("/two\\x0Alines/bad\\xFF.jpg");
    EXPECT_EQ(QString::fromUtf8(result.err),
              QStringLiteral("brevora-cli: %1: damaged: Corrupt JPEG data: bad Huffman code\n").arg(shown));
    EXPECT_TRUE(result.out.endsWith('\n'));
    // The JSON report is a single line, with its one newline at the end.
    EXPECT_EQ(result.out.count('\n'), 1) << result.out.toStdString();
    EXPECT_FALSE(hasControlCharacters(result.out + result.err));
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(result.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << result.out.toStdString();
    const QJsonArray problems = report["problems"].toArray();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].toObject()["path"].toString(), shown);
    // Qt cannot spell these names to remove them: they go byte for byte.
    ::unlink((folder + "/bad\xff.jpg").constData());
    ::rmdir(folder.constData());
    ::rmdir((QFile::encodeName(tree.path("tgt")) + "/two\nlines").constData());
#endif
}

// --- Failure kinds ---------------------------------------------------------------

/// A small baseline JPEG, as a camera's picture in miniature.
QByteArray smallPhoto()
{
    JpegOptions options;
    options.quality = 75;
    return encodeJpeg(patternImage(64, 48), options);
}

/// The JPEG with its start-of-frame segment changed: marker and precision.
QByteArray withFrame(QByteArray jpeg, char marker, char precision)
{
    // Finds the baseline start-of-frame marker. at + 1 is the marker's second byte, which picks
    // the frame type, and at + 4 is the precision, past the two marker bytes and the two length
    // bytes.
    const qsizetype at = jpeg.indexOf("\xFF\xC0");
    jpeg[at + 1] = marker;
    jpeg[at + 4] = precision;
    return jpeg;
}

/// The picture data with runs of ones that no Huffman code has.
QByteArray withBadHuffmanCodes(QByteArray jpeg)
{
    // The same corruption as writeDamagedJpeg, over 16 bytes, on bytes in memory rather than a
    // file.
    const qsizetype middle = (jpeg.indexOf("\xFF\xDA") + jpeg.size()) / 2;
    for (qsizetype i = middle; i < middle + 16; i += 2) {
        jpeg[i] = static_cast<char>(0xFF);
        jpeg[i + 1] = '\0';
    }
    return jpeg;
}

// Progressive, so the file holds several scans for the scan-limit cases to count.
QByteArray progressivePhoto()
{
    JpegOptions options;
    options.quality = 75;
    options.progressive = true;  // libjpeg's simple progression: 10 scans
    return encodeJpeg(patternImage(64, 48), options);
}

/// Whose check a failure is: the command line's run reaches most; a few
/// only the codec can be made to meet, the command line's box being bounded.
enum class Reach { Cli, CodecAlone };

struct FailureCase {
    std::string name;
    std::function<QByteArray()> bytes;  ///< the file named photo.jpg
    Reach reach;
    Outcome kind;
    const char* json;  ///< the kind as the JSON report names it
    QString reason;
    int boxWidth = 32;
    int boxHeight = 32;
    // The scan limit given to the decoder. It stays kMaxScans unless a case lowers it, e.g. to 9,
    // one below the 10 scans of progressivePhoto.
    int decoderMaxScans = kMaxScans;
};

class CliFailureKind : public ::testing::TestWithParam<FailureCase> {};

// Each fault gets its kind where it is found, the same kind whichever
// reader finds it, and the words are made from the kind.
TEST_P(CliFailureKind, IsDecidedWhereFoundAndNamedInTheJson)
{
    const FailureCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    // The same box and Normal Web preset the command-line run below is given, so the codec and the
    // run meet the same fault.
    FitRequest request{{}, {c.boxWidth, c.boxHeight, Preset::NormalWeb}};
    request.decoderMaxScans = c.decoderMaxScans;
    // Fitted straight from memory first. This part runs for every case, CodecAlone ones included.
    const ImageFault fault = fitJpeg(MemorySource(bytes), request).fault;
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(faultText(fault), c.reason);
    // CodecAlone cases stop here. EncodeFailure needs a box wider than the 32767 the command line
    // takes, and the decoder case needs a lowered scan limit that the run below does not pass.
    if (c.reach == Reach::CodecAlone)
        return;

    TempTree tree;
    writeFile(tree.path("src/photo.jpg"), bytes);
    const Result result = runCli({"--box", QStringLiteral("%1x%2").arg(c.boxWidth).arg(c.boxHeight), "--preset",
                                  "Normal Web", "--json", tree.path("src"), tree.path("tgt")});
    EXPECT_EQ(result.exitCode, 1);
    // A run lets an image alone have a share of the machine's memory.
    QString cliReason = c.reason;
    // The codec's reason names 240 MB. The run allows memoryAlone of the image limit and the
    // machine's memory, printed in whole megabytes, e.g. 268435456 bytes prints as 256.
    cliReason.replace(QStringLiteral("240 MB allowed"),
                      QStringLiteral("%1 MB allowed")
                          .arg(memoryAlone(kImageMemoryLimit, platform::physicalMemory()) / (1024.0 * 1024), 0, 'f', 0));
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(result.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << result.out.toStdString();
    EXPECT_EQ(report["problems"].toArray(), (QJsonArray{QJsonObject{{"kind", c.json},
                                                                    {"path", shown(tree.path("src/photo.jpg"))},
                                                                    {"reason", cliReason}}}));
    // A failed image leaves no copy at its name.
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt/photo.jpg")));
}

// TooLargeToDecode rewrites the frame size to 65500x65500, which would need 12341 MB. CutFile
// keeps the first three quarters of the bytes, so the picture data stops early.
INSTANTIATE_TEST_SUITE_P(Cli, CliFailureKind, ::testing::Values(
    FailureCase{"TextNamedJpg", [] { return QByteArray("plain text, no picture\n"); }, Reach::Cli,
                Outcome::NotDecodable, "NotDecodable", "not a readable JPEG"},
    FailureCase{"Lossless", [] { return withFrame(smallPhoto(), '\xC3', 8); }, Reach::Cli,
                Outcome::Unsupported, "Unsupported", "not a readable JPEG (lossless JPEG is not supported)"},
    FailureCase{"TwelveBitSamples", [] { return withFrame(smallPhoto(), '\xC0', 12); }, Reach::Cli,
                Outcome::Unsupported, "Unsupported", "not a readable JPEG (12-bit samples are not supported)"},
    FailureCase{"CutFile", [] { const QByteArray jpeg = smallPhoto(); return jpeg.left(jpeg.size() * 3 / 4); }, Reach::Cli,
                Outcome::Damaged, "Damaged", "damaged: the picture data ends early"},
    FailureCase{"BadHuffmanCode", [] { return withBadHuffmanCodes(smallPhoto()); }, Reach::Cli,
                Outcome::Damaged, "Damaged", "damaged: Corrupt JPEG data: bad Huffman code"},
    FailureCase{"TooManyScansFoundByTheMarkerReader", [] { return withRepeatedLastScan(progressivePhoto(), kMaxScans + 1); },
                Reach::Cli, Outcome::TooLarge, "TooLarge", "damaged or hostile: more than 300 scans"},
    FailureCase{"TooManyScansFoundByTheDecoder", [] { return progressivePhoto(); }, Reach::CodecAlone,
                Outcome::TooLarge, "TooLarge", "damaged or hostile: more than 9 scans", 32, 32, 9},
    // Wider than JPEG's 65500 pixels: a box the command line never takes.
    FailureCase{"EncodeFailure", [] { return encodeJpeg(patternImage(65500, 1, 1)); }, Reach::CodecAlone,
                Outcome::EncodeFailed, "EncodeFailed",
                "could not be encoded as JPEG (Maximum supported image dimension is 65500 pixels)", 65501, 2},
    FailureCase{"TooLargeToDecode", [] { return withFrameSize(progressivePhoto(), 65500, 65500); }, Reach::Cli,
                Outcome::TooLarge, "TooLarge", "too large to resize (needs 12341 MB of memory, 240 MB allowed)"}),
    CaseName());

/// The bytes of a file on a disk that fails to read them: after `intactReads`
/// reads, bytes from `failFrom` on give the system's EIO (the read before
/// them stops short of them, as a real read stops at a bad sector).
class FailingSource final : public ByteSource {
public:
    FailingSource(QByteArrayView bytes, int intactReads, qint64 failFrom)
        : m_bytes(bytes)
        , m_intactReads(intactReads)
        , m_failFrom(failFrom)
    {
    }
    qint64 size() const override { return m_bytes.size(); }
    qint64 readAt(qint64 offset, char* data, qint64 size) const override
    {
        // The post-increment counts every call, failed ones too, and the first intactReads calls
        // pass untouched. With intactReads 0, the very first read already falls under the rule.
        if (m_reads++ >= m_intactReads) {
            if (offset >= m_failFrom) {
                // Kept so readError can report the system's error after readAt has returned -1.
                m_error = FsError::fromSystem(kReadFault, {});
                return -1;
            }
            // A read that straddles failFrom is cut short at it. Offset 900, size 200 and failFrom
            // 1000 read 100 bytes, and only a later read from 1000 on fails.
            size = std::min(size, m_failFrom - offset);
        }
        return m_bytes.readAt(offset, data, size);
    }
    FsError readError() const override { return m_error; }

private:
    MemorySource m_bytes;
    int m_intactReads;
    qint64 m_failFrom;
    // mutable because readAt is const in ByteSource, yet it has to count calls and record the
    // error.
    mutable int m_reads = 0;
    mutable FsError m_error;
};

/// Counts the reads the marker reader makes of a file.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    qint64 size() const override { return m_bytes.size(); }
    qint64 readAt(qint64 offset, char* data, qint64 size) const override
    {
        // Counts every call, so after readJpegMarkers this is how many reads the marker reader
        // made.
        ++reads;
        return m_bytes.readAt(offset, data, size);
    }
    mutable int reads = 0;

private:
    MemorySource m_bytes;
};

struct ReadErrorCase {
    std::string name;
    /// Whether the marker reader has read the whole file before the disk fails.
    bool afterTheMarkers;
};

class ReadError : public ::testing::TestWithParam<ReadErrorCase> {};

// A disk that fails a read halfway through the picture data: whichever reader
// meets it, the original is not called damaged.
TEST_P(ReadError, IsToldInTheSystemsWordsNotAsDamage)
{
    const QByteArray bytes = smallPhoto();
    CountingSource counted(bytes);
    readJpegMarkers(counted);
    ASSERT_GT(counted.reads, 0);
    // Letting exactly the marker reader's count of reads through moves the failure into the
    // decoder. 0 puts it in the marker reader. Both fail from the middle of the file onward.
    const FailingSource source(bytes, GetParam().afterTheMarkers ? counted.reads : 0, bytes.size() / 2);
    const FitResult result = fitJpeg(source, FitRequest{{}, {32, 32, Preset::NormalWeb}});
    EXPECT_EQ(result.fault.kind, Outcome::Unreadable);
#ifdef _WIN32
    // On Windows the expected words are built from the same kReadFault through FsError, since the
    // system's wording differs there.
    EXPECT_EQ(faultText(result.fault), "could not be read (" + FsError::fromSystem(kReadFault, {}).reason() + ")");
#else
    EXPECT_EQ(faultText(result.fault), "could not be read (Input/output error)");
#endif
    // No partial copy comes back.
    EXPECT_TRUE(result.jpeg.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Codec, ReadError,
                         ::testing::Values(ReadErrorCase{"MetByTheMarkerReader", false},
                                           ReadErrorCase{"MetByTheDecoder", true}),
                         CaseName{});

TEST(Cli, AReadErrorOfTheDiskIsToldAsSuchAndTheRunGoesOn)
{
    BREVORA_POSIX_ONLY("a preloaded library fails the reads");
#ifndef _WIN32
    TempTree tree;
    writeFile(tree.path("src/photo.jpg"), smallPhoto());
    writeFile(tree.path("src/other.jpg"), smallPhoto());
    QProcess process;
    // Reads of the path ending /photo.jpg fail, while other.jpg is read normally.
    startStalling(process, {"--box", "32x32", "--json", tree.path("src"), tree.path("tgt")}, "BREVORA_FAIL_READ",
                  "/photo.jpg");
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 1);
    QJsonParseError error;
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
    EXPECT_EQ(report["problems"].toArray(), (QJsonArray{QJsonObject{{"kind", "Unreadable"},
                                                                    {"path", shown(tree.path("src/photo.jpg"))},
                                                                    {"reason", "could not be read (Input/output error)"}}}));
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt/photo.jpg")));
    // The run goes on after the failure, and other.jpg is still copied.
    EXPECT_TRUE(QFileInfo::exists(tree.path("tgt/other.jpg")));
#endif
}

TEST(Cli, CopiesAreTheSameEveryRunAndARerunLeavesThemAlone)
{
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 640, 480));
    ASSERT_TRUE(writeJpeg(tree.path("src/sub/b.jpg"), 480, 640));
    // The same arguments into two fresh targets. The trees must then compare equal file by file.
    for (const char* target : {"one", "two"}) {
        // The preset typed in lower case is accepted, and the copy's record holds its own
        // spelling, Low Web.
        const Result result = runCli({"--box", "200x150", "--preset", "low web", "--jobs", "2", tree.path("src"), tree.path(target)});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_FALSE(hasControlCharacters(result.out + result.err));
        EXPECT_EQ(QString::fromLocal8Bit(result.out), shown(QStringLiteral("1 of 2 images  -   %1/\n"
                                                                           "2 of 2 images  -   %1/sub/\n"
                                                                           "2 images: 2 written, 0 up to date, 0 failed\n")
                                                                .arg(tree.path("src"))));
    }
    const auto one = filesBelow(tree.path("one"));
    EXPECT_EQ(one.keys().size(), 2);
    EXPECT_EQ(one, filesBelow(tree.path("two")));
    EXPECT_EQ(decodeJpeg(one["/a.jpg"]).width, 200);
    EXPECT_TRUE(one["/sub/b.jpg"].contains("preset=Low Web\n"));

    // The preset in upper case and the default jobs still match the recorded settings, so both
    // copies are up to date and left unchanged.
    const Result again = runCli({"--box", "200x150", "--preset", "LOW WEB", tree.path("src"), tree.path("one")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(QString::fromLocal8Bit(again.out).endsWith("2 images: 0 written, 2 up to date, 0 failed\n"));
    EXPECT_EQ(filesBelow(tree.path("one")), one);
}

TEST(Cli, APhotographDatedAfter2262IsRecordedAtItsTimeAndFoundUpToDate)
{
    BREVORA_POSIX_ONLY("a time set with utimensat");
#ifndef _WIN32
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    // 2300-01-01, and a nanosecond: beyond what 64-bit nanoseconds hold.
    const timespec times[2] = {{10413792000, 1}, {10413792000, 1}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(tree.path("src/a.jpg")).constData(), times, 0), 0);
    ASSERT_EQ(runCli({"--box", "32x32", tree.path("src"), tree.path("tgt")}).exitCode, 0);
    // The record keeps the time as seconds × 10^9 + nanoseconds: 10413792000 × 1000000000 + 1 =
    // 10413792000000000001.
    EXPECT_TRUE(readAll(tree.path("tgt/a.jpg")).contains("\nmodified-ns=10413792000000000001\n"));
    const Result again = runCli({"--box", "32x32", tree.path("src"), tree.path("tgt")});
    // The second run compares that recorded value with the original's time and finds the copy up
    // to date.
    EXPECT_TRUE(again.out.endsWith("1 images: 0 written, 1 up to date, 0 failed\n")) << again.out.toStdString();
#endif
}

TEST(Cli, KeptFilesAndDamagedCopiesAreCountedApartAndFailNothing)
{
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 640, 480));
    ASSERT_TRUE(writeJpeg(tree.path("src/b.jpg"), 640, 480));
    ASSERT_TRUE(writeJpeg(tree.path("src/c.jpg"), 640, 480));
    ASSERT_EQ(runCli({"--box", "100x100", tree.path("src"), tree.path("tgt")}).exitCode, 0);
    // a.jpg is replaced by the user's own text, b.jpg is cut to half its bytes, and c.jpg stays as
    // made.
    writeFile(tree.path("tgt/a.jpg"), "the user's notes");
    const QByteArray copy = readAll(tree.path("tgt/b.jpg"));
    writeFile(tree.path("tgt/b.jpg"), copy.left(copy.size() / 2));

    const Result scan = runCli({"--box", "100x100", "--scan", tree.path("src"), tree.path("tgt")});
    EXPECT_EQ(scan.exitCode, 0);
    // The scan already tells the cases apart: the cut copy is to be made again, and the foreign
    // file is kept.
    EXPECT_TRUE(QString::fromLocal8Bit(scan.out).contains("\n3 images, 1 up to date, 1 damaged copy to make again, 1 kept\n"))
        << scan.out.toStdString();

    const Result run = runCli({"--box", "100x100", tree.path("src"), tree.path("tgt")});
    // Neither a kept file nor a copy made again counts as a failure.
    EXPECT_EQ(run.exitCode, 0) << "nothing failed";
    EXPECT_TRUE(QString::fromLocal8Bit(run.out).endsWith(
        "3 images: 0 written, 1 up to date, 1 damaged copy made again, 1 kept, 0 failed\n"))
        << run.out.toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(run.err),
              QStringLiteral("brevora-cli: %1: a file Brevora did not make stands at this name; it was kept\n")
                  .arg(shown(tree.path("tgt/a.jpg"))));
    EXPECT_EQ(readAll(tree.path("tgt/a.jpg")), "the user's notes");
    // The copy made again is byte for byte the first one.
    EXPECT_EQ(readAll(tree.path("tgt/b.jpg")), copy) << "made again, the same copy";
}

TEST(Cli, StripOptionsLeaveTheLocationOrAllMetadataBehind)
{
    TempTree tree;
    JpegOptions options;
    options.exif = brevora::testing::exifWithLocation();
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48, options));
    ASSERT_TRUE(exifHasLocation(readJpegMarkers(MemorySource(readAll(tree.path("src/a.jpg")))).exif));
    struct Row {
        const char* option;
        bool exif;
        bool location;
    };
    // With no option the copy keeps EXIF and its location. --strip-location keeps EXIF without the
    // location, and --strip-metadata drops EXIF.
    for (const Row& row : {Row{"", true, true}, Row{"--strip-location", true, false}, Row{"--strip-metadata", false, false}}) {
        const QString target = tree.path(QStringLiteral("out%1").arg(QString(row.option).size()));
        QStringList args{"--box", "32x32"};
        // The first row passes no option at all.
        if (*row.option)
            args << row.option;
        ASSERT_EQ(runCli(args << tree.path("src") << target).exitCode, 0) << row.option;
        const QByteArray copy = readAll(target + "/a.jpg");
        const JpegFrame frame = readJpegMarkers(MemorySource(copy));
        EXPECT_EQ(!frame.exif.isEmpty(), row.exif) << row.option;
        EXPECT_EQ(exifHasLocation(frame.exif), row.location) << row.option;
        EXPECT_FALSE(frame.provenance.isEmpty()) << "the record stays: " << row.option;
    }
}

TEST(Cli, CopiesAreByteForByteTheWindowsAtTheSameSettings)
{
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 640, 480));
    ASSERT_TRUE(writeJpeg(tree.path("src/sub/b.jpg"), 480, 640));
    ASSERT_EQ(runCli({"--box", "200x150", "--preset", "PhotoShop 11", tree.path("src"), tree.path("cli")}).exitCode, 0);

    // The window's side, driven through its presenter with fakes and scratch settings at the same
    // box and preset.
    State state;
    FakeWindow window;
    FakeDialogs dialogs;
    ScratchSettings settings{state};
    FakeClock clock;
    window.setPath(Control::SourceDirectory, tree.path("src"));
    window.setPath(Control::TargetDirectory, tree.path("window"));
    QDir().mkpath(tree.path("window"));
    state.copy.boxWidth = 200;
    state.copy.boxHeight = 150;
    state.copy.preset = Preset::PhotoShop11;
    PresenterDriver engine(state, window, dialogs, settings, clock);
    engine.ScanTree();
    engine.BuildDirectories();
    ASSERT_TRUE(engine.ledger().failures().empty());
    for (const char* name : {"/a.jpg", "/sub/b.jpg"})
        EXPECT_EQ(readAll(tree.path("cli") + name), readAll(tree.path("window") + name)) << name;
}

TEST(Cli, ByDefaultItMakesTheCopiesTheWindowStartsWithAndEachFindsTheOthersUpToDate)
{
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 640, 480));
    ASSERT_TRUE(writeJpeg(tree.path("src/sub/b.jpg"), 480, 640));
    ASSERT_EQ(runCli({"--box", "200x150", tree.path("src"), tree.path("cli")}).exitCode, 0);
    // With no --preset the command line's copy records the preset the window starts with, checked
    // against kStartPreset below.
    EXPECT_TRUE(readAll(tree.path("cli/a.jpg")).contains("preset=PhotoShop 11\n"));

    // The window as it starts, on a store of its own that holds nothing yet.
    State state;
    FakeWindow window;
    FakeDialogs dialogs;
    FakeClock clock;
    // An INI store inside the tree that holds nothing yet, so Startup sees no remembered values.
    QSettings store(tree.path("settings.ini"), QSettings::IniFormat);
    SettingsStore stored(store);
    FormSettings settings(stored, state, window);
    Startup(state, window, settings);
    EXPECT_EQ(state.copy.preset, kStartPreset);
    state.copy.boxWidth = 200;
    state.copy.boxHeight = 150;
    window.setPath(Control::SourceDirectory, tree.path("src"));
    window.setPath(Control::TargetDirectory, tree.path("cli"));
    PresenterDriver engine(state, window, dialogs, settings, clock);
    engine.ScanTree();
    EXPECT_EQ(state.TotalFileCount, 2);
    // The window's scan finds both command-line copies up to date.
    EXPECT_EQ(engine.presenter().lastScan().totals.upToDate, 2) << "the window would not make the terminal's copies again";

    // And the other way round: the terminal finds the window's copies up to date.
    window.setPath(Control::TargetDirectory, tree.path("window"));
    QDir().mkpath(tree.path("window"));
    engine.ScanTree();
    engine.BuildDirectories();
    ASSERT_TRUE(engine.ledger().failures().empty());
    const auto made = filesBelow(tree.path("window"));
    ASSERT_EQ(made.size(), 2);
    const Result again = runCli({"--box", "200x150", tree.path("src"), tree.path("window")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(QString::fromLocal8Bit(again.out).endsWith("2 images: 0 written, 2 up to date, 0 failed\n"))
        << again.out.toStdString();
    // The command line's run leaves the window's copies unchanged.
    EXPECT_EQ(filesBelow(tree.path("window")), made);
}

}  // namespace

namespace {

// --- The shared table of entries ----------------------------------------------

/// The table every front end is driven through, its folder removed in the
/// middle of the run: held as the run lists it, removed, then let go.
TEST(CliLedger, AFolderRemovedDuringTheRunIsOneProblemNamingTheFolder)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("a preloaded library holding a folder's listing");
#else
    TempTree tree;
    // kLedgerBox as a single number, a square box.
    const QStringList args{"--box", QString::number(kLedgerBox), "--json", tree.path("src"), tree.path("tgt")};
    // A first run writes the target, then the tree is changed for the second run, whose counts
    // expectedLedgerCounts gives.
    ASSERT_TRUE(writeLedgerFirstRun(tree.root()));
    ASSERT_EQ(runCli(args).exitCode, 0);
    ASSERT_TRUE(writeLedgerSecondRun(tree.root()));
    const QString gone = tree.path("src/" + ledgerGoneFolder());
    const QByteArray fifo = QFile::encodeName(tree.path("hold.fifo"));
    // Opening this named pipe for writing and writing one byte is what lets the held run go on.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BREVORA_STALL));
    environment.insert(QStringLiteral("BREVORA_HOLD_LIST"), QStringLiteral("/src/") + ledgerGoneFolder());
    environment.insert(QStringLiteral("BREVORA_HOLD_FIFO"), QString::fromLocal8Bit(fifo));
    // Turns off ASan's link-order check, which would object to a library preloaded ahead of its
    // runtime.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    process.setProcessEnvironment(environment);
    // Standard error is read so the held line can be awaited on it.
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(BREVORA_CLI), args);
    ASSERT_TRUE(process.waitForStarted());
    // Waits until standard error shows that the folder is being held.
    const QByteArray held = waitOnErrorFor(process, "held: ");
    ASSERT_TRUE(held.contains("held: " + QFile::encodeName(gone))) << held.toStdString();
    // The folder is removed while the run holds it.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // Opening a FIFO for writing blocks until a reader has it open, so the byte reaches the held
    // process.
    const int writer = ::open(fifo.constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "g", 1), 1);
    ::close(writer);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << "a folder that could not be read is a problem";

    QJsonParseError error;
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
    // One problem, naming the folder and how many images it held.
    const QJsonObject folder{{"kind", "SourceFolderUnreadable"},
                             {"path", gone + u'/'},
                             {"reason", brevora::testing::systemWords(brevora::testing::SystemFailure::NotThere)},
                             {"images", 3}};
    EXPECT_EQ(report["problems"].toArray(), QJsonArray{folder}) << out.toStdString();
    const RunCounts expected = expectedLedgerCounts();
    const QJsonObject totals = report["totals"].toObject();
    EXPECT_EQ(totals["images"].toInt(), expected.images);
    EXPECT_EQ(totals["written"].toInt(), expected.written);
    EXPECT_EQ(totals["upToDate"].toInt(), expected.upToDate);
    EXPECT_EQ(totals["keptNotOurs"].toInt(), expected.keptNotOurs);
    // Its images failed, as the window's notification counts them.
    EXPECT_EQ(totals["failed"].toInt(), expected.failed);
    EXPECT_EQ(expected.failed, 3);
    ASSERT_EQ(report["kept"].toArray().size(), 1);
    // The kept file from the ledger tree is reported apart, by its path in the target.
    EXPECT_EQ(report["kept"].toArray()[0].toObject()["path"].toString(), tree.path("tgt/kept.jpg"));
    // Named once on standard error too, never image by image.
    const QByteArray err = held + process.readAllStandardError();
    // Any per-image message would name paths inside the folder and push this count above 2.
    EXPECT_EQ(err.count(QFile::encodeName(gone)), 2) << "held, then named: " << err.toStdString();
#endif
}

}  // namespace
