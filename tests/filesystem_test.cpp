#include <QDir>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

#include "filesystem.h"
#include "fixtures.h"
#include "platform.h"

namespace brevora {
namespace {

using testing::TempTree;

struct FailureCase {
    const char* name;
    std::function<FsError(const TempTree&)> call;
    FsError::Kind kind;
};

class FileSystemFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileSystemFailure, GivesItsKind)
{
    TempTree tree;
    testing::makePath(tree.path("exists"));
    testing::writeFile(tree.path("file"), "x");
    const FsError error = GetParam().call(tree);
    EXPECT_EQ(error.kind(), GetParam().kind);
    EXPECT_FALSE(error.reason().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Calls, FileSystemFailure, ::testing::Values(
    FailureCase{"ListMissingFolder", [](const TempTree& tmp) { return fs::list(tmp.path("gone/"), fs::Listing::FilesOnly).error; },
                FsError::Kind::NotFound},
    FailureCase{"ListMalformedPath",
                [](const TempTree& tmp) { return fs::list(tmp.path(QString("bad") + QChar(0)), fs::Listing::FilesOnly).error; },
                FsError::Kind::BadName},
    FailureCase{"AttributesOfAMissingEntry", [](const TempTree& tmp) { return fs::attributes(tmp.path("gone")).error; },
                FsError::Kind::NotFound},
    FailureCase{"MakeExistingFolder", [](const TempTree& tmp) { return fs::makeFolder(tmp.path("exists/")); },
                FsError::Kind::Exists},
    FailureCase{"MakeFolderOverAFile", [](const TempTree& tmp) { return fs::makeFolder(tmp.path("file")); },
                FsError::Kind::Exists},
    FailureCase{"MakeFolderWithoutParent", [](const TempTree& tmp) { return fs::makeFolder(tmp.path("gone/new")); },
                FsError::Kind::NotFound}),
    testing::CaseName());

TEST(FileSystem, ListsNeitherHiddenEntriesNorDotsAndMakesOneFolder)
{
    TempTree tree;
    testing::writeFile(tree.path("a.jpg"), "x");
    testing::writeFile(tree.path(".hidden.jpg"), "x");
    testing::makePath(tree.path("Sub"));
    testing::makePath(tree.path(".cache"));
    QStringList all = fs::list(tree.root() + "/", fs::Listing::FilesAndFolders).value;
    all.sort();
    EXPECT_EQ(all, QStringList({"Sub", "a.jpg"}));
    EXPECT_EQ(fs::list(tree.root(), fs::Listing::FilesOnly).value, QStringList{"a.jpg"});

    EXPECT_FALSE(fs::makeFolder(tree.path("Sub/New/")));
    EXPECT_TRUE(fs::folderExists(tree.path("Sub/New")));
    EXPECT_FALSE(fs::folderExists(tree.path("a.jpg")));
}

TEST(FileSystem, TheAtomicWriterReportsTheSystemsReason)
{
    TempTree tree;
    testing::writeFile(tree.path("file"), "a file where a folder should be");
    const EntryOutcome failed = platform::replaceFile({tree.path("file/"), "a.jpg", "data"});
    EXPECT_EQ(failed.kind, Outcome::WriteFailed);
    EXPECT_EQ(failed.reason, "Not a directory");

    testing::makePath(tree.path("folder"));
    EXPECT_EQ(platform::replaceFile({tree.path("folder/"), "a.jpg", "new"}).kind, Outcome::Written);
    EXPECT_EQ(testing::readFile(tree.path("folder/a.jpg")), "new");
    EXPECT_EQ(QDir(tree.path("folder")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
}

TEST(FileSystem, NamesThatAreNotTextKeepTheirBytes)
{
    const QByteArray bytes("caf\xE9 \xFF\xFE.jpg");
    const QString name = platform::decodeName(bytes);
    EXPECT_EQ(platform::encodeName(name), bytes);
    EXPECT_EQ(platform::displayPath(name), "caf\\xE9 \\xFF\\xFE.jpg");
    EXPECT_EQ(platform::decodeName("Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC"), QString::fromUtf8("Grüß€"));
    // A name cannot forge a line of a list or a report.
    EXPECT_EQ(platform::displayPath("a\nb\tc\x7F.jpg"), "a\\x0Ab\\x09c\\x7F.jpg");
}

}  // namespace
}  // namespace brevora
