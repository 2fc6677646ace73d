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
    std::function<void(const TempTree&)> call;
    int code;
};

class FileSystemFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileSystemFailure, ThrowsItsNumber)
{
    TempTree tree;
    testing::makePath(tree.path("exists"));
    testing::writeFile(tree.path("file"), "x");
    try {
        GetParam().call(tree);
        FAIL() << "no failure";
    } catch (const FsError& e) {
        EXPECT_EQ(e.code(), GetParam().code);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, FileSystemFailure, ::testing::Values(
    FailureCase{"ListMissingFolder", [](const TempTree& tmp) { fs::list(tmp.path("gone/"), fs::Listing::FilesOnly); },
                FsError::FileNotFound},
    FailureCase{"ListMalformedPath",
                [](const TempTree& tmp) { fs::list(tmp.path(QString("bad") + QChar(0)), fs::Listing::FilesOnly); },
                FsError::BadFileName},
    FailureCase{"AttributesOfAMissingEntry", [](const TempTree& tmp) { fs::isDirectory(tmp.path("gone")); },
                FsError::FileNotFound},
    FailureCase{"MakeExistingFolder", [](const TempTree& tmp) { fs::makeFolder(tmp.path("exists/")); },
                FsError::FileExists},
    FailureCase{"MakeFolderOverAFile", [](const TempTree& tmp) { fs::makeFolder(tmp.path("file")); },
                FsError::FileExists},
    FailureCase{"MakeFolderWithoutParent", [](const TempTree& tmp) { fs::makeFolder(tmp.path("gone/new")); },
                FsError::PathNotFound}),
    testing::CaseName());

TEST(FileSystem, ListsNeitherHiddenEntriesNorDotsAndMakesOneFolder)
{
    TempTree tree;
    testing::writeFile(tree.path("a.jpg"), "x");
    testing::writeFile(tree.path(".hidden.jpg"), "x");
    testing::makePath(tree.path("Sub"));
    testing::makePath(tree.path(".cache"));
    QStringList all = fs::list(tree.root() + "/", fs::Listing::FilesAndFolders);
    all.sort();
    EXPECT_EQ(all, QStringList({"Sub", "a.jpg"}));
    EXPECT_EQ(fs::list(tree.root(), fs::Listing::FilesOnly), QStringList{"a.jpg"});

    fs::makeFolder(tree.path("Sub/New/"));
    EXPECT_TRUE(fs::folderExists(tree.path("Sub/New")));
    EXPECT_FALSE(fs::folderExists(tree.path("a.jpg")));
}

TEST(FileSystem, TheAtomicWriterReportsTheSystemsReason)
{
    TempTree tree;
    testing::writeFile(tree.path("file"), "a file where a folder should be");
    EXPECT_EQ(platform::replaceFile(tree.path("file/"), "a.jpg", "data"), "could not be written (Not a directory)");

    testing::makePath(tree.path("folder"));
    EXPECT_EQ(platform::replaceFile(tree.path("folder/"), "a.jpg", "new"), QString());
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
}

}  // namespace
}  // namespace brevora
