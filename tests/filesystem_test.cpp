/*
 * Exercises the platform file-system layer: listing, attributes, folder making, the replacing
 * writer, and how names are encoded and shown. Most suites are parameterized: each case pairs a
 * change to a TempTree, or a call on one, with the FsError kind or outcome it must give. The
 * writer tests stage races in two ways. They change the tree after folder ids were taken, or they
 * change it inside the check callback that replaceFile consults before it puts a copy in place.
 * Every writer outcome is also checked for leftover temporaries. Cases that need POSIX permission
 * bits, file size limits or links skip where those are unavailable.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <string_view>

#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/filesystem.h"
#include "fixtures.h"
#include "platform/platform.h"
#include "copies/provenance.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::TempTree;

// One failing call and the FsError kind it must report; name identifies the case.
struct FailureCase {
    const char* name;
    std::function<FsError(const TempTree&)> call;
    FsError::Kind kind;
};

class FileSystemFailure : public ::testing::TestWithParam<FailureCase> {};

// Every case gets the same tree, a folder "exists" and a file "file". Besides the right kind, a
// failure must carry a non-empty reason.
TEST_P(FileSystemFailure, GivesItsKind)
{
    TempTree tree;
    testing::makePath(tree.path("exists"));
    testing::writeFile(tree.path("file"), "x");
    const FsError error = GetParam().call(tree);
    EXPECT_EQ(error.kind(), GetParam().kind);
    EXPECT_FALSE(error.reason().isEmpty());
}

// A path holding a NUL character is BadName rather than NotFound. makeFolder makes one level only,
// so a missing parent gives NotFound, while an existing folder or file at the name gives Exists.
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

// Entries whose names start with a dot are left out of listings, and so are the dot entries. The
// root is listed alike with or without a trailing slash.
TEST(FileSystem, ListsNeitherHiddenEntriesNorDotsAndMakesOneFolder)
{
    TempTree tree;
    testing::writeFile(tree.path("a.jpg"), "x");
    testing::writeFile(tree.path(".hidden.jpg"), "x");
    testing::makePath(tree.path("Sub"));
    testing::makePath(tree.path(".cache"));
    QStringList all = fs::list(tree.root() + "/", fs::Listing::FilesAndFolders).value;
    // The listing's order is not relied on, so it is sorted before comparing.
    all.sort();
    EXPECT_EQ(all, QStringList({"Sub", "a.jpg"}));
    EXPECT_EQ(fs::list(tree.root(), fs::Listing::FilesOnly).value, QStringList{"a.jpg"});

    // An FsError tests false when there is no error; makeFolder accepts a path with a trailing
    // slash.
    EXPECT_FALSE(fs::makeFolder(tree.path("Sub/New/")));
    EXPECT_EQ(fs::attributes(tree.path("Sub/New")).value.kind, platform::Kind::Folder);
    EXPECT_EQ(fs::attributes(tree.path("a.jpg")).value.kind, platform::Kind::File);
}

// A path given to makePath, the kind it must give, and a folder that must exist afterwards.
struct FolderPathCase {
    const char* name;
    const char* path;  ///< made below a tree holding the folder "There" and the file "file"
    FsError::Kind kind;
    const char* made;  ///< a folder that is there afterwards; empty when none is looked for
};

class FolderPath : public ::testing::TestWithParam<FolderPathCase> {};

// makePath makes every missing level, so "New/A/B" gives three folders. A file anywhere on the
// path stops it with NoParent, even when the file is the last level.
TEST_P(FolderPath, IsMadeLevelByLevelUpToWhatStandsInTheWay)
{
    TempTree tree;
    testing::makePath(tree.path("There"));
    testing::writeFile(tree.path("file"), "x");
    const FsError error = fs::makePath(tree.path(GetParam().path));
    EXPECT_EQ(error.kind(), GetParam().kind) << error.reason().toStdString();
    // made is an empty string in the failing cases, so its first character decides whether to
    // look.
    if (*GetParam().made) {
        EXPECT_EQ(fs::attributes(tree.path(GetParam().made)).value.kind, platform::Kind::Folder);
    }
    // The file that stood in the way keeps its content in every case.
    EXPECT_EQ(testing::readFile(tree.path("file")), "x");
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderPath, ::testing::Values(
    FolderPathCase{"AlreadyThere", "There", FsError::Kind::None, "There"},
    FolderPathCase{"OneLevelMissing", "There/A", FsError::Kind::None, "There/A"},
    FolderPathCase{"ThreeLevelsMissing", "New/A/B", FsError::Kind::None, "New/A/B"},
    FolderPathCase{"AFileInTheWay", "file/A", FsError::Kind::NoParent, ""},
    FolderPathCase{"AFileAtTheEnd", "file", FsError::Kind::NoParent, ""}),
    testing::CaseName());

// A file standing where the folder should be gives NoParent for the folder path, with the system's
// own wording for not a folder. On success the returned id matches the written file's, and no
// hidden temporary is left beside it.
TEST(FileSystem, TheAtomicWriterReportsTheSystemsReason)
{
    TempTree tree;
    testing::writeFile(tree.path("file"), "a file where a folder should be");
    const FsResult<platform::Replaced> failed = platform::replaceFile({tree.path("file/"), "a.jpg", "data"});
    EXPECT_EQ(failed.error.kind(), FsError::Kind::NoParent);
    EXPECT_EQ(failed.error.path(), tree.path("file/"));
    EXPECT_EQ(failed.error.reason(), testing::systemWords(testing::SystemFailure::NotAFolder));

    testing::makePath(tree.path("folder"));
    const FsResult<platform::Replaced> written = platform::replaceFile({tree.path("folder/"), "a.jpg", "new"});
    EXPECT_TRUE(written.ok());
    EXPECT_EQ(written.value.fact, platform::Replaced::Fact::Written);
    EXPECT_EQ(written.value.id, platform::attributes(tree.path("folder/a.jpg"), false).value.id);
    EXPECT_EQ(testing::readFile(tree.path("folder/a.jpg")), "new");
    EXPECT_EQ(QDir(tree.path("folder")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
}

// A change made to tgt/A/B after the ids of its levels were taken, and the level the writer must
// then report.
struct LevelCase {
    const char* name;
    /// Changes the tree tgt/A/B after its folders were checked.
    std::function<void(const TempTree&)> change;
    const char* swapped;  ///< the level named, relative to the tree; empty when none is
    bool links = false;   ///< the change makes a link
};

class CheckedLevels : public ::testing::TestWithParam<LevelCase> {};

// The writer and the folder maker reach a folder the same way: from the
// target down, every level the one checked before.
TEST_P(CheckedLevels, AreTheOnlyWayIntoTheFolder)
{
    if (GetParam().links)
        BREVORA_NEEDS_LINKS();
    TempTree tree;
    testing::makePath(tree.path("tgt/A/B"));
    testing::makePath(tree.path("elsewhere"));
    std::vector<platform::FileId> levels;
    // Ids are recorded from the target down, in order. Both replaceFile and folderIn compare each
    // level against this list.
    for (const char* level : {"tgt", "tgt/A", "tgt/A/B"}) {
        const FsResult<platform::Attributes> folder = platform::attributes(tree.path(level), false);
        ASSERT_TRUE(folder.ok());
        levels.push_back(folder.value.id);
    }
    // The change comes after the ids were taken, as a swap between a check and a write would.
    GetParam().change(tree);
    const QString swapped = QString::fromUtf8(GetParam().swapped);
    // The expected report is the swapped level's path with a trailing slash, or empty when nothing
    // was swapped.
    const QString named = swapped.isEmpty() ? QString() : tree.path(swapped) + u'/';

    platform::Replacement copy{tree.path("tgt/A/B/"), "a.jpg", "copy"};
    copy.levels = levels;
    // A swap is not an error: the result is ok, with fact Swapped and the level named. When the
    // target itself was replaced, all three ids differ, yet only "tgt" is named: the first
    // mismatch from the top.
    const FsResult<platform::Replaced> written = platform::replaceFile(copy);
    EXPECT_TRUE(written.ok()) << written.error.reason().toStdString();
    EXPECT_EQ(written.value.fact, swapped.isEmpty() ? platform::Replaced::Fact::Written : platform::Replaced::Fact::Swapped);
    EXPECT_EQ(written.value.swapped, named);

    // folderIn takes the same levels. On a swap it reports the level and gives entry kind Missing,
    // meaning no folder C was made.
    const FsResult<platform::FolderAt> made = platform::folderIn(tree.path("tgt/A/B/"), levels, "C", true, 0755);
    EXPECT_FALSE(made.error) << made.error.reason().toStdString();
    EXPECT_EQ(made.value.swapped, named);
    EXPECT_EQ(made.value.entry.kind, swapped.isEmpty() ? platform::Kind::Folder : platform::Kind::Missing);
    // Swapped levels were moved into "elsewhere", so neither the copy nor C may show up there.
    EXPECT_EQ(testing::filesBelow(tree.path("elsewhere")).size(), 0);
    QDirIterator outside(tree.path("elsewhere"), {"C"}, QDir::Dirs, QDirIterator::Subdirectories);
    EXPECT_FALSE(outside.hasNext()) << "a folder made outside the target";
}

// Moves the level into "elsewhere" under its own last name and puts a link at the old path. The
// path then reaches the very same folder, but through a link.
void swapForLink(const TempTree& tree, const QString& level)
{
    QDir().rename(tree.path(level), tree.path("elsewhere/") + QFileInfo(level).fileName());
    ASSERT_TRUE(testing::symLink(tree.path("elsewhere/") + QFileInfo(level).fileName(), tree.path(level)));
}

// A link at the target itself reaches the checked folder and is accepted. A link at a lower level
// is reported as a swap, even though it leads to the same folder.
INSTANTIATE_TEST_SUITE_P(Swaps, CheckedLevels, ::testing::Values(
    LevelCase{"NothingChanged", [](const TempTree&) {}, ""},
    LevelCase{"TheTargetReachedThroughALinkThePersonPicked", [](const TempTree& tree) {
                  // Only the path changes: the same folder is at its end.
                  QDir().rename(tree.path("tgt"), tree.path("real"));
                  ASSERT_TRUE(testing::symLink(tree.path("real"), tree.path("tgt")));
              }, "", true},
    LevelCase{"AMiddleLevelSwappedForALink", [](const TempTree& tree) { swapForLink(tree, "tgt/A"); }, "tgt/A", true},
    LevelCase{"AMiddleLevelSwappedForAnotherFolder", [](const TempTree& tree) {
                  // The new tgt/A/B looks the same by path but has new ids; the moved originals
                  // sit in "elsewhere".
                  QDir().rename(tree.path("tgt/A"), tree.path("elsewhere/A"));
                  testing::makePath(tree.path("tgt/A/B"));
              }, "tgt/A"},
    LevelCase{"TheFoldersOwnLevelSwappedForALink", [](const TempTree& tree) { swapForLink(tree, "tgt/A/B"); }, "tgt/A/B",
              true},
    LevelCase{"TheTargetSwappedForAnotherFolder", [](const TempTree& tree) {
                  QDir().rename(tree.path("tgt"), tree.path("elsewhere/tgt"));
                  testing::makePath(tree.path("tgt/A/B"));
              }, "tgt"}),
    testing::CaseName());

// The identity of the folder checked before, asked alone (no levels given):
// another folder put at its path is not written into.
TEST(FileSystem, AnotherFolderAtTheCheckedFoldersPathTakesNoCopy)
{
    // Only folderId is given here, no levels. The folder is moved and a fresh folder is made at
    // its path.
    TempTree tree;
    testing::makePath(tree.path("tgt/A"));
    const FsResult<platform::Attributes> checked = platform::attributes(tree.path("tgt/A"), false);
    ASSERT_TRUE(checked.ok());
    ASSERT_TRUE(QDir().rename(tree.path("tgt/A"), tree.path("moved")));
    testing::makePath(tree.path("tgt/A"));

    platform::Replacement copy{tree.path("tgt/A/"), "a.jpg", "copy"};
    copy.folderId = checked.value.id;
    // The writer names the path as swapped and leaves the fresh folder empty, with no hidden or
    // system temporaries either.
    const FsResult<platform::Replaced> refused = platform::replaceFile(copy);
    EXPECT_EQ(refused.value.fact, platform::Replaced::Fact::Swapped);
    EXPECT_EQ(refused.value.swapped, tree.path("tgt/A/"));
    EXPECT_EQ(QDir(tree.path("tgt/A")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    // With folder pointing at the moved location, the id matches again and the copy is written.
    copy.folder = tree.path("moved/");
    EXPECT_EQ(platform::replaceFile(copy).value.fact, platform::Replaced::Fact::Written) << "the folder itself, wherever it went";
}

/// A name the writer's check is asked about, taken by a file Brevora did
/// not make: before the check, or by the check itself at the last moment,
/// after which only the no-replace rename stands between it and the copy.
struct TakenNameCase {
    // A name the writer checks, taken by a file the writer did not make; the flags pick how and
    // when it is taken.
    const char* name;
    bool link;    ///< a link to the user's file rather than the file itself
    bool before;  ///< taken before the writer is called
};

class TakenName : public ::testing::TestWithParam<TakenNameCase> {};

// The check lets the writer go ahead only while nothing stands at the name. In the last-moment
// cases it takes the name itself before answering Write. Every case must end Declined, with the
// user's file and its link kind untouched and no temporary left.
TEST_P(TakenName, IsNeverReplacedAndKeepsNoTemporary)
{
    TempTree tree;
    testing::makePath(tree.path("tgt"));
    testing::writeFile(tree.path("elsewhere.jpg"), "the user's own");
    const TakenNameCase& c = GetParam();
    if (c.link)
        BREVORA_NEEDS_LINKS();
    const auto take = [&] {
        if (c.link)
            ASSERT_TRUE(testing::symLink(tree.path("elsewhere.jpg"), tree.path("tgt/a.jpg")));
        else
            testing::writeFile(tree.path("tgt/a.jpg"), "the user's own");
    };
    // Counts entries in tgt that isTemporaryName recognizes, hidden and system ones included.
    const auto temporaries = [&tree] {
        int found = 0;
        for (const QString& name : QDir(tree.path("tgt")).entryList(QDir::Files | QDir::Hidden | QDir::System))
            found += platform::isTemporaryName(QFile::encodeName(name)) ? 1 : 0;
        return found;
    };
    if (c.before)
        take();
    int asked = 0;
    int temporariesWhenAsked = 0;
    // The second Attributes is what stands at the name when the check is asked; anything there is
    // declined.
    const auto check = [&](const platform::Attributes&, const platform::Attributes& existing, const platform::InputFile*) {
        ++asked;
        temporariesWhenAsked += temporaries();
        if (existing.kind != platform::Kind::Missing)
            return platform::ReplaceVerdict::Decline;
        if (!c.before)
            take();
        return platform::ReplaceVerdict::Write;
    };

    const FsResult<platform::Replaced> outcome = platform::replaceFile({tree.path("tgt/"), "a.jpg", "copy"}, check);

    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value.fact, platform::Replaced::Fact::Declined);
    EXPECT_EQ(testing::readFile(tree.path("tgt/a.jpg")), "the user's own");
    EXPECT_EQ(testing::readFile(tree.path("elsewhere.jpg")), "the user's own");
    EXPECT_EQ(QFileInfo(tree.path("tgt/a.jpg")).isSymLink(), c.link);
    EXPECT_EQ(temporaries(), 0) << "the refused copy's temporary is removed";
    // A standing name is refused before anything is written: where the
    // system cannot rename without replacing, that check is all there is.
    EXPECT_EQ(asked, c.before ? 1 : 2);
    // If the name stands before the call, one ask sees no temporary. If it is taken at the last
    // moment, the writer asks again and declines, for 2 asks. The first ask comes before any
    // temporary, so the summed 1 is the second ask seeing it.
    EXPECT_EQ(temporariesWhenAsked, c.before ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenName, ::testing::Values(
    TakenNameCase{"FileStandingBefore", false, true},
    TakenNameCase{"FileTakenAtTheLastMoment", false, false},
    TakenNameCase{"LinkTakenAtTheLastMoment", true, false}),
    testing::CaseName());

/// What comes to the name of a stale copy after the check judged it, before
/// the new copy is put in place: only the file judged, unchanged, may go.
struct AfterTheJudgeCase {
    // A change made to the stale copy's name right after the first verdict, and what the name and
    // the ask count must be afterwards.
    const char* name;
    std::function<void(const QString& path)> change;
    const char* left;  ///< what the name holds afterwards
    int asked;         ///< how often the check was asked
};

class AfterTheJudge : public ::testing::TestWithParam<AfterTheJudgeCase> {};

TEST_P(AfterTheJudge, OnlyTheJudgedFileIsReplaced)
{
#ifdef _WIN32
    // The check reads the judged file through an open handle, and Windows
    // keeps a name whose file is open: no one can save over it until then.
    if (std::string_view(GetParam().name) == "TheUsersFileSavedOverTheName")
        GTEST_SKIP() << "Windows keeps the name of an open file";
#endif
    TempTree tree;
    testing::writeFile(tree.path("tgt/a.jpg"), "stale copy");
    int asked = 0;
    // The first ask says Write and changes the name at once. Any further ask writes only when
    // nothing is there and no file is handed in.
    const auto check = [&](const platform::Attributes&, const platform::Attributes& existing, const platform::InputFile* file) {
        if (++asked == 1) {
            GetParam().change(tree.path("tgt/a.jpg"));  // once the verdict is made
            return platform::ReplaceVerdict::Write;
        }
        // Judged again: nothing at the name may take the copy, anything else is kept.
        return existing.kind == platform::Kind::Missing && !file ? platform::ReplaceVerdict::Write
                                                                  : platform::ReplaceVerdict::Decline;
    };

    const FsResult<platform::Replaced> outcome = platform::replaceFile({tree.path("tgt/"), "a.jpg", "copy"}, check);

    EXPECT_TRUE(outcome.ok()) << outcome.error.reason().toStdString();
    EXPECT_EQ(testing::readFile(tree.path("tgt/a.jpg")), GetParam().left);
    EXPECT_EQ(outcome.value.fact, QByteArray(GetParam().left) == "copy" ? platform::Replaced::Fact::Written
                                                                         : platform::Replaced::Fact::Declined);
    // NothingCame needs one ask. Each change makes the writer ask again: a removed file lets the
    // copy in, while an edited or replaced file is kept.
    EXPECT_EQ(asked, GetParam().asked);
    // Whatever the outcome, no temporary or moved-aside file stays next to the name.
    EXPECT_EQ(QDir(tree.path("tgt")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"a.jpg"})
        << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(Cases, AfterTheJudge, ::testing::Values(
    AfterTheJudgeCase{"NothingCame", [](const QString&) {}, "copy", 1},
    AfterTheJudgeCase{"TheUsersFileSavedOverTheName", [](const QString& path) {
                          // As editors save: a whole new file, then the name.
                          testing::writeFile(path + ".saving", "the user's own");
                          ASSERT_TRUE(QFile::remove(path));
                          ASSERT_TRUE(QFile::rename(path + ".saving", path));
                      }, "the user's own", 2},
    AfterTheJudgeCase{"TheJudgedFileWrittenWhereItIs", [](const QString& path) {
                          QFile file(path);
                          ASSERT_TRUE(file.open(QIODevice::Append));
                          file.write(", edited");
                      }, "stale copy, edited", 2},
    AfterTheJudgeCase{"TheJudgedFileRemoved", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, "copy", 2}),
    testing::CaseName());

/// A look at an entry inside the folder "Way", which holds "a.jpg".
struct LockedWayCase {
    // A look inside the folder "Way", whose mode is set to wayMode before the look.
    const char* name;
    int wayMode;  ///< of the folder "Way"
    std::function<FsError(const TempTree&)> look;
    FsError::Kind kind;
};

class LockedWay : public ::testing::TestWithParam<LockedWayCase> {};

// A folder that cannot be searched hides whether an entry is there: the
// look says denied, and only an entry that is not there reads as missing.
TEST_P(LockedWay, AsUnprivilegedUserIsDeniedNotMissing)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("folder permission bits");
#else
    // A user who reads every folder ignores the mode, so the distinction cannot be observed.
    if (testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the UnreadableFolderAsNobody test";
    TempTree tree;
    testing::writeFile(tree.path("Way/a.jpg"), "x");
    const QByteArray way = QFile::encodeName(tree.path("Way"));
    ASSERT_EQ(::chmod(way.constData(), static_cast<mode_t>(GetParam().wayMode)), 0);
    const FsError error = GetParam().look(tree);
    ::chmod(way.constData(), 0755);
    EXPECT_EQ(error.kind(), GetParam().kind) << error.reason().toStdString();
#endif
}

// attributes gives File when the look succeeds and Missing both for a denial and for nothing
// there; only the error tells them apart.
FsError lookedAt(const TempTree& tree, const char* name)
{
    const FsResult<platform::Attributes> looked = platform::attributes(tree.path(name), false);
    // Missing either way: only the error tells a lock from nothing there.
    EXPECT_EQ(looked.value.kind, looked.ok() ? platform::Kind::File : platform::Kind::Missing);
    return looked.error;
}

// checkCopy reports the copy Missing whether it is absent or hidden behind the lock. The error
// must still say which, and a 32 × 32 box is enough for the request.
FsError copyLookedAt(const TempTree& tree, const char* name)
{
    FitRequest request;
    request.copy.boxWidth = request.copy.boxHeight = 32;
    const CopyCheck check = checkCopy(tree.path("a.jpg"), "a.jpg", {}, tree.path(name), request);
    EXPECT_EQ(check.state, CopyState::Missing);
    return check.error;
}

// The id of "Way" itself is still readable with mode 0, since its parent stays searchable; it
// becomes the single checked level.
FsError folderMadeIn(const TempTree& tree)
{
    const std::vector<platform::FileId> levels{platform::attributes(tree.path("Way"), false).value.id};
    return platform::folderIn(tree.path("Way/"), levels, "New", true, 0755).error;
}

FsError pathMadeIn(const TempTree& tree)
{
    return fs::makePath(tree.path("Way/New/Deeper"));
}

// Mode 0 and the listable-only 0644 both deny a look inside. Only with 0755 does a present entry
// give None and an absent one NotFound.
INSTANTIATE_TEST_SUITE_P(Looks, LockedWay, ::testing::Values(
    LockedWayCase{"AnEntryBehindALockedFolder", 0, [](const TempTree& tmp) { return lookedAt(tmp, "Way/a.jpg"); },
                  FsError::Kind::Denied},
    LockedWayCase{"AnEntryInAFolderListableButNotSearchable", 0644, [](const TempTree& tmp) { return lookedAt(tmp, "Way/a.jpg"); },
                  FsError::Kind::Denied},
    LockedWayCase{"AnEntryThereInASearchableFolder", 0755, [](const TempTree& tmp) { return lookedAt(tmp, "Way/a.jpg"); },
                  FsError::Kind::None},
    LockedWayCase{"AnEntryNotThereInASearchableFolder", 0755, [](const TempTree& tmp) { return lookedAt(tmp, "Way/b.jpg"); },
                  FsError::Kind::NotFound},
    LockedWayCase{"ACopyBehindALockedFolder", 0, [](const TempTree& tmp) { return copyLookedAt(tmp, "Way/b.jpg"); },
                  FsError::Kind::Denied},
    LockedWayCase{"NoCopyInASearchableFolder", 0755, [](const TempTree& tmp) { return copyLookedAt(tmp, "Way/b.jpg"); },
                  FsError::Kind::None},
    LockedWayCase{"AFolderMadeBehindALockedFolder", 0,
                  folderMadeIn,
                  FsError::Kind::Denied},
    LockedWayCase{"AFolderMadeInAWritableFolder", 0755,
                  folderMadeIn,
                  FsError::Kind::None},
    LockedWayCase{"AFolderPathMadeBehindALockedFolder", 0, pathMadeIn, FsError::Kind::Denied},
    LockedWayCase{"AFolderPathMadeInAWritableFolder", 0755, pathMadeIn, FsError::Kind::None}),
    testing::CaseName());

// Bytes that are not valid UTF-8 survive a decode and encode unchanged, and displayPath shows each
// such byte as a \xHH escape. Valid UTF-8 decodes to its text.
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

TEST(FileSystem, PathsAreShownWithTheSystemsSeparators)
{
#ifdef Q_OS_WIN
    EXPECT_EQ(platform::displayPath("C:/Photos/Family/"), "C:\\Photos\\Family\\");
    // The escapes come after: a separator never turns into one.
    EXPECT_EQ(platform::displayPath("C:/Bad/a\tb.jpg"), "C:\\Bad\\a\\x09b.jpg");
#else
    // A backslash is a letter of a name here, shown as it is.
    EXPECT_EQ(platform::displayPath("/Photos/Family/a\\b.jpg"), "/Photos/Family/a\\b.jpg");
#endif
}


// Raw name bytes and the exact text displayPath must give for them.
struct NameBytesCase {
    const char* name;
    QByteArray bytes;
    const char* shown;  ///< as displayPath gives it, in UTF-8
};

class NameBytes : public ::testing::TestWithParam<NameBytesCase> {};

// Every case must round-trip to its bytes through decodeName and encodeName, and show exactly the
// expected text.
TEST_P(NameBytes, TurnBackIntoTheSameBytesAndShowEveryBadByteEscaped)
{
    const QString name = platform::decodeName(GetParam().bytes);
    EXPECT_EQ(platform::encodeName(name), GetParam().bytes);
    EXPECT_EQ(platform::displayPath(name), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Sequences, NameBytes, ::testing::Values(
    NameBytesCase{"OverlongSlashFromC0", QByteArray("\xC0\xAF.jpg"), "\\xC0\\xAF.jpg"},
    NameBytesCase{"OverlongFromC1", QByteArray("a\xC1\xBF"), "a\\xC1\\xBF"},
    NameBytesCase{"SmallestTwoByteLead", QByteArray("\xC2\xA9"), "\xC2\xA9"},
    NameBytesCase{"OverlongThreeBytes", QByteArray("\xE0\x80\xAF"), "\\xE0\\x80\\xAF"},
    NameBytesCase{"EncodedSurrogate", QByteArray("\xED\xA0\x80"), "\\xED\\xA0\\x80"},
    NameBytesCase{"LoneContinuationBytes", QByteArray("a\x80\xBF" "b"), "a\\x80\\xBFb"},
    NameBytesCase{"TruncatedInTheMiddle", QByteArray("\xE2\x82.jpg"), "\\xE2\\x82.jpg"},
    NameBytesCase{"TruncatedAtTheEnd", QByteArray("x\xF0\x9F\x98"), "x\\xF0\\x9F\\x98"},
    NameBytesCase{"HighestCodePoint", QByteArray("\xF4\x8F\xBF\xBF"), "\xF4\x8F\xBF\xBF"},
    NameBytesCase{"AboveTheHighestCodePoint", QByteArray("\xF4\x90\x80\x80"), "\\xF4\\x90\\x80\\x80"},
    NameBytesCase{"LeadF5", QByteArray("\xF5\x80\x80\x80"), "\\xF5\\x80\\x80\\x80"},
    NameBytesCase{"LeadFF", QByteArray("\xFF"), "\\xFF"},
    NameBytesCase{"FourBytesBesideABadOne", QByteArray("\xF0\x9F\x98\x80\xFE"), "\xF0\x9F\x98\x80\\xFE"},
    // Valid text that would still break a line where the name is shown.
    NameBytesCase{"LineSeparator", QByteArray("a\xE2\x80\xA8" "b.jpg"), "a\\u2028b.jpg"},
    NameBytesCase{"ParagraphSeparator", QByteArray("a\xE2\x80\xA9" "b.jpg"), "a\\u2029b.jpg"},
    NameBytesCase{"NextLine", QByteArray("a\xC2\x85" "b.jpg"), "a\\x85b.jpg"},
    NameBytesCase{"NeighbourOfTheSeparatorsIsShown", QByteArray("a\xE2\x80\xA7" "b.jpg"), "a\xE2\x80\xA7" "b.jpg"},
    NameBytesCase{"OverlongSlashFromF0", QByteArray("\xF0\x80\x80\xAF.jpg"), "\\xF0\\x80\\x80\\xAF.jpg"},
    // Controls of the text's direction would show the rest of a line
    // backwards (photo, U+202E, "gpj.exe"); their neighbours are shown.
    NameBytesCase{"RightToLeftOverride", QByteArray("photo\xE2\x80\xAEgpj.exe"), "photo\\u202Egpj.exe"},
    NameBytesCase{"EmbeddingsAndOverrides", QByteArray("\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAF"),
                  "\\u202A\\u202B\\u202C\\u202D\xE2\x80\xAF"},
    NameBytesCase{"Isolates", QByteArray("\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9\xE2\x81\xAA"),
                  "\xE2\x81\xA5\\u2066\\u2067\\u2068\\u2069\xE2\x81\xAA"},
    NameBytesCase{"Marks", QByteArray("\xE2\x80\x8D\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\x90"),
                  "\xE2\x80\x8D\\u200E\\u200F\xE2\x80\x90"},
    NameBytesCase{"ArabicLetterMark", QByteArray("\xD8\x9B\xD8\x9C\xD8\x9D"), "\xD8\x9B\\u061C\xD8\x9D"}),
    testing::CaseName());


// A child process writes 65536 bytes under a 4096-byte file size limit. With SIGXFSZ ignored, the
// write fails with an error instead of killing the child. The child sends back the reason and
// exits 0 only for an Io error, and the folder must end up empty.
TEST(FileSystem, AWriteCutOffMidwayLeavesNoTemporaryAndGivesTheSystemsReason)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("a file size limit (setrlimit) in a forked child");
#else
    TempTree tree;
    testing::makePath(tree.path("folder"));
    // The pipe carries the child's reason text back, since the child's expectations could not
    // reach the parent's report.
    int reasonPipe[2];
    ASSERT_EQ(::pipe(reasonPipe), 0);
    // In a child, so the file size limit holds for it alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const FsResult<platform::Replaced> outcome = platform::replaceFile({tree.path("folder/"), "a.jpg", QByteArray(65536, 'x')});
        const QByteArray reason = outcome.error.reason().toUtf8();
        [[maybe_unused]] const ssize_t sent = ::write(reasonPipe[1], reason.constData(), static_cast<size_t>(reason.size()));
        // _exit ends the child without running destructors, so its copy of the tree is not removed
        // under the parent.
        _exit(outcome.error.kind() == FsError::Kind::Io ? 0 : 1);
    }
    ::close(reasonPipe[1]);
    char reason[256] = {};
    // At most 255 bytes are read into a zeroed buffer; a failed read counts as an empty reason.
    const ssize_t got = ::read(reasonPipe[0], reason, sizeof reason - 1);
    ::close(reasonPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(QByteArray(reason, got > 0 ? static_cast<int>(got) : 0), "File too large");
    // Checked after the child has exited: the cut-off write left no temporary or partial file.
    EXPECT_EQ(QDir(tree.path("folder")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
#endif
}

}  // namespace
}  // namespace brevora
