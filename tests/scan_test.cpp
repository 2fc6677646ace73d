#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "enginefixture.h"
#include "run/scancontroller.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::EngineTest;
using testing::writeFile;

using Scan = EngineTest;

struct NamesCase {
    const char* name;
    QStringList names;
};

class Names : public ::testing::TestWithParam<NamesCase> {};

// A folder's names are kept in one block: each comes back whole and in its
// place, and a copy taken before more names came keeps its own.
TEST_P(Names, ComeBackAsListedAndACopyKeepsItsOwn)
{
    const QStringList& names = GetParam().names;
    NameList appended;
    for (const QString& name : names)
        appended << name;
    const NameList before = appended;
    appended << QStringLiteral("later.jpg");
    const NameList listed(names);

    EXPECT_EQ(listed.size(), names.size());
    EXPECT_EQ(listed.isEmpty(), names.isEmpty());
    EXPECT_EQ(listed.toList(), names);
    EXPECT_EQ(before.toList(), names);
    EXPECT_EQ(before, listed);
    ASSERT_EQ(appended.size(), names.size() + 1);
    EXPECT_EQ(appended[names.size()], "later.jpg");
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(listed[i], names[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Scan, Names, ::testing::Values(
    NamesCase{"None", {}},
    NamesCase{"One", {"a.jpg"}},
    NamesCase{"OneLetterBesideLongOnes", {"IMG_0001.JPG", "b", "IMG_0002.jpeg"}},
    NamesCase{"BeyondTheBasicPlane", {QString::fromUtf8("\xf0\x9f\x93\xb7.jpg"), QString::fromUtf8("\xc3\xa9t\xc3\xa9.jpg")}}),
    testing::CaseName());

TEST_F(Scan, ListsFoldersBreadthFirstWithExactSummaryLines)
{
    writeFile(src("a.jpg"), "x");
    writeFile(src("A/C/z.jpg"), "x");
    writeFile(src("A/x.jpg"), "x");
    writeFile(src("A/y.JPG"), "x");
    testing::makePath(src("B"));

    engine.ScanAndStore();

    const QStringList lines = window.items(Control::ListAtoB);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "4 Directories Found");
    EXPECT_EQ(lines[1], "1 Files  -   " + QDir::toNativeSeparators(src()));
    const QStringList middle{lines[2], lines[3]};
    EXPECT_TRUE(middle.contains("2 Files  -   " + QDir::toNativeSeparators(src("A/")))) << middle.join('|').toStdString();
    EXPECT_TRUE(middle.contains("0 Files  -   " + QDir::toNativeSeparators(src("B/")))) << middle.join('|').toStdString();
    EXPECT_EQ(lines[4], "1 Files  -   " + QDir::toNativeSeparators(src("A/C/")));
    EXPECT_EQ(state.TotalFileCount, 4);
    EXPECT_EQ(state.ListCursor, state.DirCount + 1);
    EXPECT_EQ(window.text(Control::DispFCTot), " 4");
    EXPECT_EQ(settings.stores, 1);
}

TEST_F(Scan, CountsWhatTheRunWillHandle)
{
    for (const char* name : {"a.jpg", "b.JPG", "c.Jpg", "d.jpeg", "e.JPEG", "nojpeg", "f.png", ".hidden.jpg"})
        writeFile(src(name), "x");
    testing::makePath(src("folder.jpg"));
    writeFile(src(".hidden/g.jpg"), "x");

    engine.ScanTree();

    EXPECT_EQ(state.TotalFileCount, 6);
    EXPECT_EQ(state.DirCount, 2);  // the folder named like an image, not the hidden one
    EXPECT_EQ(state.DirPath[2], src("folder.jpg/"));
}

TEST_F(Scan, EmptySourceGivesTwoLinesAndAFourSecondEstimate)
{
    engine.ScanTree();
    EXPECT_EQ(window.items(Control::ListAtoB), QStringList({"1 Directories Found", "0 Files  -   " + QDir::toNativeSeparators(src())}));
    EXPECT_EQ(state.TotalFileCount, 0);
    EXPECT_EQ(window.text(Control::DispTimeTot), "0:00:04");
    for (const Control c : {Control::Label9, Control::Label10, Control::Label14, Control::Label15,
                            Control::DispFCTot, Control::DispTimeTot})
        EXPECT_TRUE(window.isShown(c));
}

struct StoredTimeCase {
    const char* name;
    const char* stored;
    double perImage;
};

class StoredTime : public EngineTest, public ::testing::WithParamInterface<StoredTimeCase> {};

TEST_P(StoredTime, GivesTheEstimate)
{
    for (int i = 0; i < 10; ++i)
        writeFile(src(QString("%1.jpg").arg(i)), "x");
    settings.stored = GetParam().stored;
    engine.ScanTree();
    EXPECT_DOUBLE_EQ(state.TimePerImage, GetParam().perImage);
    EXPECT_DOUBLE_EQ(state.TimeTot, 10 * GetParam().perImage + 4);
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredTime, ::testing::Values(
    StoredTimeCase{"OneHundredTwenty", " 120", 1.2},
    StoredTimeCase{"Empty", "", 0.75},
    StoredTimeCase{"Zero", " 0", 0.75},
    StoredTimeCase{"Fraction", " 37.5", 0.375}),
    testing::CaseName());

TEST_F(Scan, MissingSourceShowsTheMessageAndStillStores)
{
    window.setPath(Control::SourceDirectory, src("gone"));
    engine.ScanAndStore();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Folders not selected. Select them and Scan again");
    EXPECT_TRUE(window.items(Control::ListAtoB).isEmpty());
    EXPECT_FALSE(window.isShown(Control::Label10));
    EXPECT_FALSE(window.isShown(Control::DispTimeTot));
    EXPECT_EQ(settings.stores, 1);
}

TEST_F(Scan, ALinkBackUpTheTreeIsEnteredOnce)
{
    BREVORA_NEEDS_LINKS();
    writeFile(src("A/x.jpg"), "x");
    ASSERT_TRUE(testing::symLink(src(), src("A/loop")));
    engine.ScanTree();
    EXPECT_EQ(state.DirCount, 2);
    EXPECT_EQ(state.TotalFileCount, 1);
}

TEST_F(Scan, ANewScanReplacesTheLastOne)
{
    writeFile(src("A/x.jpg"), "x");
    engine.ScanTree();
    window.setPath(Control::SourceDirectory, src("A"));
    engine.ScanTree();
    EXPECT_EQ(state.DirCount, 1);
    EXPECT_EQ(state.DirPath.size(), 2u);
    EXPECT_EQ(window.items(Control::ListAtoB), QStringList({"1 Directories Found", "1 Files  -   " + QDir::toNativeSeparators(src("A/"))}));
}

TEST_F(Scan, TheTargetInsideTheSourceIsNeitherListedNorCounted)
{
    writeFile(src("a.jpg"), "x");
    writeFile(src("small/old.jpg"), "an earlier copy");
    writeFile(src("small/small/older.jpg"), "x");
    window.setPath(Control::TargetDirectory, src("small"));
    engine.ScanTree();
    EXPECT_EQ(state.TotalFileCount, 1);
    EXPECT_EQ(window.items(Control::ListAtoB), QStringList({"1 Directories Found", "1 Files  -   " + QDir::toNativeSeparators(src())}));
}

TEST_F(Scan, NamesThatAreNotTextAreCountedResizedAndWrittenUnderTheirBytes)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("names as bytes that are not text; Windows names are UTF-16");
#else
    // Bytes of an old camera card: Latin-1 "café/été.jpg", not UTF-8.
    ASSERT_TRUE(testing::writeJpeg(tree.path("plain.jpg"), 400, 300));
    const QByteArray folder = QFile::encodeName(src()) + "/caf\xE9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_EQ(::rename(QFile::encodeName(tree.path("plain.jpg")).constData(), (folder + "/\xE9t\xE9.jpg").constData()), 0);

    engine.ScanTree();
    EXPECT_EQ(state.TotalFileCount, 1);
    EXPECT_EQ(window.items(Control::ListAtoB).last(), "1 Files  -   " + QDir::toNativeSeparators(src("caf\\xE9/")));
    engine.BuildDirectories();

    EXPECT_TRUE(engine.ledger().failures().empty()) << engine.ledger().failures().front().reason.toStdString();
    const QByteArray copy = QFile::encodeName(tgt()) + "/caf\xE9/\xE9t\xE9.jpg";
    struct stat st;
    ASSERT_EQ(::stat(copy.constData(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_EQ(window.text(Control::DispFileName), "FINISHED");
    bool shownEscaped = false;
    for (const auto& [control, text] : window.textLog)
        shownEscaped = shownEscaped || (control == Control::DispFileName && text == src("caf\\xE9/\\xE9t\\xE9.jpg"));
    EXPECT_TRUE(shownEscaped);
    // Qt cannot name these entries to remove them with the temporary folder.
    std::filesystem::remove_all(folder.toStdString());
    std::filesystem::remove_all((QFile::encodeName(tgt()) + "/caf\xE9").toStdString());
#endif
}

// Root reads every folder, so this case runs again as an unprivileged user
// (a CTest entry of its own); as root it is skipped.
TEST_F(Scan, AsUnprivilegedUserAnUnreadableFolderIsNamedAndTheWalkGoesOn)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("folders locked with permission bits");
#else
    if (testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the UnreadableFolderAsNobody test";
    writeFile(src("a.jpg"), "x");
    writeFile(src("Locked/b.jpg"), "x");
    writeFile(src("Open/Later/c.jpg"), "x");
    writeFile(src("Open/Listable/d.jpg"), "x");
    // Unreadable, and readable but not searchable: its names list, their
    // attributes do not.
    ASSERT_EQ(::chmod(QFile::encodeName(src("Locked")).constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(src("Open/Listable")).constData(), 0644), 0);

    engine.ScanTree();
    ::chmod(QFile::encodeName(src("Locked")).constData(), 0755);
    ::chmod(QFile::encodeName(src("Open/Listable")).constData(), 0755);

    EXPECT_EQ(state.TotalFileCount, 2);
    EXPECT_TRUE(window.items(Control::ListAtoB).contains("0 Files  -   " + QDir::toNativeSeparators(src("Locked/"))));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString& message = dialogs.messages[0];
    EXPECT_TRUE(message.startsWith("2 folders could not be read:\n")) << message.toStdString();
    EXPECT_TRUE(message.contains("\n" + QDir::toNativeSeparators(src("Locked/")) + " - Permission denied\n"));
    EXPECT_TRUE(message.contains("\n" + QDir::toNativeSeparators(src("Open/Listable/")) + " - Permission denied\n"));
    EXPECT_TRUE(message.endsWith("\n\nTheir photographs are not counted and will not be resized."));
#endif
}

struct VanishCase {
    const char* name;
    /// The folder (below the source) whose listing the entry vanishes after.
    const char* listed;
    /// The entry that vanishes, below the source.
    const char* gone;
    /// "folder:images" for every folder listed, below the source, sorted.
    QStringList listing;
    /// Names listed in all folders together.
    int names;
};

class VanishingEntry : public EngineTest, public ::testing::WithParamInterface<VanishCase> {};

// An entry removed between its folder's listing and the look at it (a
// download's part file) is gone: the scan goes on without it.
TEST_P(VanishingEntry, IsPassedOverAndTheScanGoesOn)
{
    const VanishCase& row = GetParam();
    writeFile(src("a.jpg"), "x");
    writeFile(src("A/b.jpg"), "x");
    writeFile(src("A/dl.part"), "x");
    writeFile(src("B/c.jpg"), "x");
    writeFile(src("B/Sub/d.jpg"), "x");
    bool removed = false;
    const std::atomic<bool> stop = false;
    const ScanReport report = walkTree(src(), {}, stop, [&](const QString& folder) {
        if (folder != src(row.listed))
            return;
        const QString gone = src(row.gone);
        removed = QFileInfo(gone).isDir() ? QDir(gone).removeRecursively() : QFile::remove(gone);
    });

    EXPECT_TRUE(removed);
    EXPECT_EQ(report.end, ScanReport::End::Complete);
    QStringList listing;
    for (const ScanListingLine& line : report.listing())
        listing << line.folder.mid(src().size()) + ':' + QString::number(line.images);
    // Folders of one level come in the file system's order.
    listing.sort();
    EXPECT_EQ(listing, row.listing);
    EXPECT_TRUE(report.UnreadableFolders.empty());
    int names = 0;
    for (const NameList& files : report.Files)
        names += static_cast<int>(files.size());
    EXPECT_EQ(names, row.names);
}

INSTANTIATE_TEST_SUITE_P(Scan, VanishingEntry, ::testing::Values(
    VanishCase{"APartFileBelowTheRoot", "A/", "A/dl.part", {":1", "A/:1", "B/:1", "B/Sub/:1"}, 4},
    VanishCase{"APhotographOfTheRoot", "", "a.jpg", {":0", "A/:1", "B/:1", "B/Sub/:1"}, 4},
    VanishCase{"AFolderBelowTheRoot", "B/", "B/Sub", {":1", "A/:1", "B/:1"}, 4}),
    testing::CaseName());

// A folder already in the folder table that goes before it is listed is
// named as a folder gone, as at any time of the walk.
TEST_F(Scan, AFolderGoneBeforeItsListingIsNamedAndTheScanGoesOn)
{
    writeFile(src("A/Deep/a.jpg"), "x");
    writeFile(src("B/Sub/b.jpg"), "x");
    const QStringList deep{src("A/Deep/"), src("B/Sub/")};
    QString gone;
    const std::atomic<bool> stop = false;
    // Both are in the table once either is listed: the other goes then.
    const ScanReport report = walkTree(src(), {}, stop, [&](const QString& folder) {
        if (gone.isEmpty() && deep.contains(folder)) {
            gone = deep[folder == deep[0] ? 1 : 0];
            EXPECT_TRUE(QDir(gone).removeRecursively());
        }
    });

    EXPECT_EQ(report.end, ScanReport::End::Complete);
    ASSERT_EQ(report.UnreadableFolders.size(), 1u);
    EXPECT_EQ(report.UnreadableFolders[0].path, gone);
    EXPECT_EQ(report.UnreadableFolders[0].error.kind(), FsError::Kind::NotFound);
    EXPECT_EQ(report.TotalFileCount, 1);
}

struct FarLinkCase {
    const char* name;
    /// Where the link leads; empty for the folder holding the source.
    const char* to;
};

class FarLink : public EngineTest, public ::testing::WithParamInterface<FarLinkCase> {};

TEST_P(FarLink, IsNotWalkedAndTheScanEndsWhole)
{
    BREVORA_NEEDS_LINKS();
    writeFile(src("A/x.jpg"), "x");
    const QString to = *GetParam().to ? QString(GetParam().to) : tree.root();
    ASSERT_TRUE(testing::symLink(to, src("link")));

    engine.ScanTree();

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window.items(Control::ListAtoB),
              QStringList({"2 Directories Found", "0 Files  -   " + QDir::toNativeSeparators(src()), "1 Files  -   " + QDir::toNativeSeparators(src("A/"))}));
    EXPECT_EQ(state.TotalFileCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Links, FarLink, ::testing::Values(
    // The root holds the source: walking it would take in the whole disk.
    FarLinkCase{"ToTheRoot", "/"},
    FarLinkCase{"ToTheFolderHoldingTheSource", ""},
    // The kernel's own file systems, whose entries come and go.
    FarLinkCase{"ToProc", "/proc"},
    FarLinkCase{"ToSys", "/sys"},
    FarLinkCase{"ToDevPts", "/dev/pts"}),
    testing::CaseName());

TEST_F(Scan, ALinkToAFolderBesideTheSourceIsWalked)
{
    BREVORA_NEEDS_LINKS();
    writeFile(tree.path("beside/y.jpg"), "x");
    ASSERT_TRUE(testing::symLink(tree.path("beside"), src("link")));
    engine.ScanTree();
    EXPECT_EQ(window.items(Control::ListAtoB),
              QStringList({"2 Directories Found", "0 Files  -   " + QDir::toNativeSeparators(src()), "1 Files  -   " + QDir::toNativeSeparators(src("link/"))}));
}

struct LockedFolderCase {
    const char* name;
    mode_t mode;
};

class LockedFolder : public EngineTest, public ::testing::WithParamInterface<LockedFolderCase> {};

// As root every folder reads, so these rows run again as an unprivileged user
// (the CTest entry ScanCountIsRunCountAsNobody); as root they are skipped.
TEST_P(LockedFolder, AsUnprivilegedUserTheRunHandsOutWhatTheScanCounted)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("folders locked with permission bits");
#else
    if (testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the ScanCountIsRunCountAsNobody test";
    ASSERT_TRUE(testing::writeJpeg(src("a.jpg"), 80, 60));
    ASSERT_TRUE(testing::writeJpeg(src("Open/b.jpg"), 80, 60));
    ASSERT_TRUE(testing::writeJpeg(src("Locked/c.jpg"), 80, 60));
    ASSERT_TRUE(testing::writeJpeg(src("Locked/d.jpg"), 80, 60));
    const QByteArray locked = QFile::encodeName(src("Locked"));
    ASSERT_EQ(::chmod(locked.constData(), GetParam().mode), 0);

    engine.ScanTree();
    const int counted = state.TotalFileCount;
    engine.BuildDirectories();
    ::chmod(locked.constData(), 0755);

    EXPECT_EQ(counted, 2);
    EXPECT_EQ(state.FilesProcessed, counted);
    for (const auto& [control, text] : window.textLog) {
        if (control == Control::DispFCLeft) {
            EXPECT_GE(text.toInt(), 0) << "Left to Process";
        }
        if (control == Control::PCLeft) {
            EXPECT_LE(text.trimmed().toInt(), 100) << "percent done";
        }
    }
    EXPECT_EQ(testing::jpegSize(tgt("a.jpg")), std::make_pair(100, 75));
    EXPECT_EQ(testing::jpegSize(tgt("Open/b.jpg")), std::make_pair(100, 75));
    EXPECT_FALSE(exists(tgt("Locked/c.jpg")));
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"1 folder could not be read:\n" + QDir::toNativeSeparators(src("Locked/"))
                                                     + " - Permission denied\n\nTheir photographs are not counted "
                                                       "and will not be resized."});
#endif
}

INSTANTIATE_TEST_SUITE_P(Modes, LockedFolder, ::testing::Values(
    LockedFolderCase{"ReadableButNotSearchable", 0444},
    LockedFolderCase{"Unreadable", 0000}),
    testing::CaseName());

// Names Windows keeps out of names, as a share of another system holds
// them: Windows lists them and reaches none by its name. Each is named
// alone and the rest of its folder copied; here, where they are names
// like any other, every one is copied.
TEST_F(Scan, ANameThisSystemCannotReachIsNamedAloneAndTheRestIsCopied)
{
    [[maybe_unused]] const char* photographs[] = {"why?.jpg", "a\\b.jpg"};
    [[maybe_unused]] const char* folders[] = {"q?dir", "dir\\name"};
#ifdef _WIN32
    // Made on the Unix side by scripts/windows/test: no call here makes them.
    const QString given = qEnvironmentVariable("BREVORA_UNREACHABLE_TREE");
    if (given.isEmpty())
        GTEST_SKIP() << "Wine: needs the tree scripts/windows/test makes on the Unix side";
    const QString source = QDir::fromNativeSeparators(given) + u'/';
    window.setPath(Control::SourceDirectory, source.chopped(1));
#else
    const QString source = src();
    ASSERT_TRUE(testing::writeJpeg(src("ok.jpg"), 400, 300));
    for (const char* name : photographs)
        ASSERT_TRUE(testing::writeJpeg(src(name), 400, 300));
    for (const char* name : folders)
        ASSERT_TRUE(testing::writeJpeg(src(QString::fromUtf8(name) + "/p.jpg"), 400, 300));
#endif
    engine.ScanTree();
    engine.BuildDirectories();
    EXPECT_EQ(testing::jpegSize(tgt("ok.jpg")), std::make_pair(100, 75));
#ifdef _WIN32
    EXPECT_EQ(state.TotalFileCount, 3);
    std::vector<std::pair<QString, QString>> failed;
    for (const ImageProblem& problem : engine.ledger().failures())
        failed.emplace_back(problem.path.mid(source.size()), problem.reason);
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::pair<QString, QString>>{
                          {"a\\b.jpg", "could not be read (a name Windows cannot hold)"},
                          {"why?.jpg", "could not be read (a name Windows cannot hold)"}}));
    QStringList unreadable;
    for (const ImageProblem& problem : engine.ledger().unreadableAtScan()) {
        EXPECT_EQ(problem.reason, "a name Windows cannot hold");
        unreadable << problem.path.mid(source.size());
    }
    unreadable.sort();
    EXPECT_EQ(unreadable, QStringList({"dir\\name/", "q?dir/"}));
    EXPECT_EQ(QDir(tgt()).entryList(QDir::Files), QStringList{"ok.jpg"});
#else
    EXPECT_TRUE(engine.ledger().clean());
    for (const char* name : photographs)
        EXPECT_EQ(testing::jpegSize(tgt(name)), std::make_pair(100, 75)) << name;
    for (const char* name : folders)
        EXPECT_EQ(testing::jpegSize(tgt(QString::fromUtf8(name) + "/p.jpg")), std::make_pair(100, 75)) << name;
#endif
}

}  // namespace
}  // namespace brevora
