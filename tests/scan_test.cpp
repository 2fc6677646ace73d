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

struct FolderNameListCase {
    const char* name;
    QStringList names;
};

class FolderNameList : public ::testing::TestWithParam<FolderNameListCase> {};

// A folder's names are kept in one block: each comes back whole and in its
// place, and a copy taken before more names came keeps its own.
TEST_P(FolderNameList, ComeBackAsListedAndACopyKeepsItsOwn)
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

INSTANTIATE_TEST_SUITE_P(Scan, FolderNameList, ::testing::Values(
    FolderNameListCase{"None", {}},
    FolderNameListCase{"One", {"a.jpg"}},
    FolderNameListCase{"OneLetterBesideLongOnes", {"IMG_0001.JPG", "b", "IMG_0002.jpeg"}},
    FolderNameListCase{"BeyondTheBasicPlane", {QString::fromUtf8("\xf0\x9f\x93\xb7.jpg"), QString::fromUtf8("\xc3\xa9t\xc3\xa9.jpg")}}),
    testing::CaseName());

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
    for (const ScannedFolder& folder : report.listedFolders())
        listing << folder.path.mid(src().size()) + ':' + QString::number(folder.images);
    // Folders of one level come in the file system's order.
    listing.sort();
    EXPECT_EQ(listing, row.listing);
    EXPECT_TRUE(report.totals.unreadable.empty());
    int names = 0;
    for (const ScannedFolder& folder : report.folders)
        names += static_cast<int>(folder.files.size());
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
    ASSERT_EQ(report.totals.unreadable.size(), 1u);
    EXPECT_EQ(report.totals.unreadable[0].path, gone);
    EXPECT_EQ(report.totals.unreadable[0].error.kind(), FsError::Kind::NotFound);
    EXPECT_EQ(report.totals.images, 1);
}

}  // namespace
}  // namespace brevora
