/*
 * Checks that a run never alters a source photograph. Protection arranges folders and links,
 * scans, lets a case change the source or target between the scan and the run, and then runs. It
 * then compares every source file with its state before the run and requires that any failure be a
 * refusal with an expected reason. Its wrapped writer counts refusals that reached the writer
 * itself, and that count must stay zero. Further EngineTest cases cover links at a copy's name and
 * a target reached through a link. The remaining tests call ClaimedCopies and OriginalsGuard
 * directly: claims matched folded by case until their folder is released, source folders and files
 * refused by identity, and a copy refused as the same file by size and nanosecond time.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <functional>

#include <gtest/gtest.h>

#include "enginefixture.h"
#include "platform/files.h"
#include "copies/originals.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::EngineTest;
using testing::jpegSize;
using testing::readFile;
using testing::writeJpeg;

// Declared ahead so that ProtectionCase's callbacks can take it by reference.
class Protection;

struct ProtectionCase {
    const char* name;
    /// Arranges the folders before the scan.
    std::function<void(Protection&)> before;
    /// What the user changes between the scan and CREATE.
    std::function<void(Protection&)> afterScan;
    /// Start of every failure's reason; empty when no image may fail.
    const char* refusal;
    bool links = false;  ///< the arrangement makes a link
};

// Opens the engine's source and target, src, tgt and the temporary tree to the case callbacks,
// which only receive a Protection&.
class Protection : public EngineTest, public ::testing::WithParamInterface<ProtectionCase> {
public:
    void setTarget(const QString& path) { engine.target = path; }
    void setSource(const QString& path) { engine.source = path; }
    using EngineTest::src;
    using EngineTest::tgt;
    testing::TempTree& temp() { return tree; }
};

TEST_P(Protection, EveryOriginalIsLeftByteForByte)
{
    const ProtectionCase& c = GetParam();
    // Cases that create a link are skipped where links cannot be made.
    if (c.links)
        BREVORA_NEEDS_LINKS();
    // a.jpg exists both at the top and in Sub, so mirroring Sub over the top folder lands a copy
    // on an original's name.
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Sub/a.jpg"), 300, 400));
    ASSERT_TRUE(writeJpeg(src("Sub/b.jpg"), 400, 300));
    if (c.before)
        c.before(*this);
    // Snapshot of every file below the source, compared after the run.
    const auto originals = testing::filesBelow(src());
    // The guard refuses before any decoding; its writer's own refusal is
    // only for what changed since.
    int refusedLate = 0;
    // Forwards each copy to the writer of the guard from the last scan, counting the refusals it
    // returns.
    engine.setImageWriter([this, &refusedLate](const platform::Replacement& copy) {
        const EntryOutcome outcome = engine.lastScan().originals.writer()(copy);
        refusedLate += isRefusal(outcome.kind) ? 1 : 0;
        return outcome;
    });

    // The order is scan, then the case's change, then run: the guard must hold even against
    // settings changed after the scan.
    engine.scan();
    if (c.afterScan)
        c.afterScan(*this);
    engine.run();

    EXPECT_EQ(testing::filesBelow(src()), originals);
    // A refusal is expected earlier than the writer; a refusal here means the early check let a
    // copy through.
    EXPECT_EQ(refusedLate, 0);
    if (*c.refusal == '\0') {
        // gtest evaluates the streamed message only when the expectation fails, so front() is
        // reached only when failures exist.
        EXPECT_TRUE(engine.ledger().failures().empty()) << engine.ledger().failures().front().reason.toStdString();
        return;
    }
    ASSERT_FALSE(engine.ledger().failures().empty());
    for (const ImageProblem& failure : engine.ledger().failures()) {
        EXPECT_TRUE(isRefusal(failure.kind)) << failure.reason.toStdString();
        // Every failure must begin with the case's reason; the folder cases give only the start of
        // a text that goes on to name a path.
        EXPECT_TRUE(failure.reason.startsWith(QLatin1String(c.refusal))) << failure.reason.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Arrangements, Protection, ::testing::Values(
    ProtectionCase{"SameFolderThenAnotherSourceClicked",
                   [](Protection& fx) { fx.setTarget(fx.src()); },
                   [](Protection& fx) { fx.setSource(fx.src("Sub")); },
                   "refused: "},
    ProtectionCase{"TargetALinkToTheSource",
                   [](Protection& fx) {
                       // The target is a link to the source, so the two share one identity.
                       ASSERT_TRUE(testing::symLink(fx.src(), fx.temp().path("link")));
                       fx.setTarget(fx.temp().path("link"));
                   },
                   {}, "refused: ", true},
    ProtectionCase{"TargetMovedIntoTheSourceOverAnOriginal",
                   {},
                   [](Protection& fx) { fx.setTarget(fx.src("Sub")); },
                   "refused: "},
    ProtectionCase{"HardLinkOfAnOriginalInTheTarget",
                   [](Protection& fx) {
                       // A hard link shares the original's identity, so writing over it would
                       // write over the source's bytes.
                       ASSERT_TRUE(testing::hardLink(fx.src("a.jpg"), fx.tgt("a.jpg")));
                   },
                   {}, "refused: a source photograph stands at the copy's name"},
    ProtectionCase{"LinkInTheTargetToAnOriginalIsReplacedItself",
                   [](Protection& fx) { ASSERT_TRUE(testing::symLink(fx.src("a.jpg"), fx.tgt("a.jpg"))); },
                   {}, "", true},
    ProtectionCase{"TheSourceFileReachedThroughAnotherMount",
                   [](Protection& fx) {
                       // What a second mount of the same share shows: the same
                       // bytes and time, but another identity.
                       ASSERT_TRUE(QFile::copy(fx.src("a.jpg"), fx.tgt("a.jpg")));
                       // Copying the modification time gives the target file the same size and
                       // time as the original, though it is another file.
                       ASSERT_TRUE(testing::copyModifiedTime(fx.src("a.jpg"), fx.tgt("a.jpg")));
                   },
                   {}, "refused: the file at the copy's name is the source photograph itself"},
    ProtectionCase{"LinkedSubfolderOfTheTargetIntoTheSource",
                   [](Protection& fx) { ASSERT_TRUE(testing::symLink(fx.src("Sub"), fx.tgt("Sub"))); },
                   {}, "refused: the folder ", true},
    // Nothing of the source lies behind the link: only the link check stands.
    ProtectionCase{"LinkedSubfolderOfTheTargetPointingOutsideTheSource",
                   [](Protection& fx) {
                       // The link's destination lies outside the source, so only the check on the
                       // linked folder can refuse.
                       testing::makePath(fx.temp().path("elsewhere"));
                       ASSERT_TRUE(testing::symLink(fx.temp().path("elsewhere"), fx.tgt("Sub")));
                   },
                   {}, "refused: the folder ", true}),
    testing::CaseName());

// A link is no file Brevora made: kept and named, never replaced, never
// written through.
TEST_F(EngineTest, ALinkAtTheCopysNameIsKeptAndNamed)
{
    BREVORA_NEEDS_LINKS();
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(testing::symLink(src("a.jpg"), tgt("a.jpg")));
    engine.scan();
    // The scan already counts the linked name as kept.
    EXPECT_EQ(engine.lastScan().totals.kept(), 1);
    engine.run();
    EXPECT_TRUE(QFileInfo(tgt("a.jpg")).isSymLink());
    // The original keeps its 400x300 size, so nothing was written through the link.
    EXPECT_EQ(jpegSize(src("a.jpg")), std::make_pair(400, 300));
    EXPECT_TRUE(engine.ledger().failures().empty());
    ASSERT_EQ(engine.ledger().kept().size(), 1u);
    EXPECT_EQ(engine.ledger().kept()[0].path, tgt("a.jpg"));
    EXPECT_EQ(engine.ledger().kept()[0].reason, "a file Brevora did not make stands at this name; it was kept");
}

// Known by identity through the link, the target is left out of the scan as
// a target inside the source is; its photographs stay as they were.
TEST_F(EngineTest, ATargetThatIsALinkToAFolderInsideTheSourceIsNotScannedAndKeepsItsFiles)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Sub/a.jpg"), 300, 400));
    BREVORA_NEEDS_LINKS();
    ASSERT_TRUE(testing::symLink(src("Sub"), tree.path("link")));
    engine.target = tree.path("link");
    const auto originals = testing::filesBelow(src());
    engine.scan();
    // Only src/a.jpg counts: Sub is the target through the link and is left out like a target
    // inside the source.
    EXPECT_EQ(engine.lastScan().totals.images, 1);
    engine.run();
    EXPECT_EQ(testing::filesBelow(src()), originals);
    EXPECT_TRUE(engine.ledger().failures().empty());
    ASSERT_EQ(engine.ledger().kept().size(), 1u);
    // The existing Sub/a.jpg, seen at the target's name, is kept and reported under the link's
    // path.
    EXPECT_EQ(engine.ledger().kept()[0].path, tree.path("link/a.jpg"));
    EXPECT_EQ(engine.ledger().kept()[0].reason, "a file Brevora did not make stands at this name; it was kept");
}

TEST_F(EngineTest, NoFolderIsMadeInTheSourceBelowARefusedFolder)
{
    ASSERT_TRUE(writeJpeg(src("Sub/Deeper/a.jpg"), 40, 30));
    engine.scan();
    // The user points the target into the scanned tree after the scan.
    testing::makePath(src("Other"));
    // The target moves into the scanned tree after the scan, where mirroring Sub would create
    // Sub/Sub.
    engine.target = src("Sub");
    engine.run();
    EXPECT_FALSE(QFileInfo::exists(src("Sub/Sub")));
    EXPECT_FALSE(QFileInfo::exists(src("Sub/Other")));
    // The single image's copy is refused, and no folder is created for it.
    EXPECT_EQ(engine.ledger().failures().size(), 1u);
}


// Records a test failure if the attributes cannot be read, yet still returns the id it got.
platform::FileId idOf(const QString& path)
{
    const FsResult<platform::Attributes> entry = platform::attributes(path, true);
    EXPECT_FALSE(entry.error);
    return entry.value.id;
}

/// Stamps `path` with the modification time of `from`, plus `extraNs`.
void sameTimeAs(const QString& path, const QString& from, long extraNs = 0)
{
    ASSERT_TRUE(testing::copyModifiedTime(from, path, extraNs));
}

// Each question of the guard asked alone, with nothing in front of it.
/// A claim on "t/A/x.jpg" asked about from another path, before and after a
/// folder is let go.
struct ClaimCase {
    const char* name;
    const char* asked;     ///< the path asked about
    const char* released;  ///< the folder let go first; empty: none
    // The expected answer of isAnother.
    bool another;
};

class ClaimedAlone : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimedAlone, AClaimIsFoundByItsFolderAndNameFoldedUntilItsFolderIsLetGo)
{
    const ClaimCase& row = GetParam();
    const QString sep = platform::separator();
    // Writes the test paths with the platform's own separator.
    const auto path = [&](const char* text) { return QString::fromUtf8(text).replace(u'/', sep); };
    ClaimedCopies claimed;
    const QByteArray record = "record";
    claimed.claim(path("t/A/x.jpg"), {}, record);
    if (*row.released)
        claimed.release(path(row.released));
    EXPECT_EQ(claimed.isAnother(path(row.asked), {}, record), row.another);
    // The folder is asked about in lower case with a trailing separator. It stays held when
    // nothing was released, or when the release did not cover t/A/, which are the cases where
    // another stays true.
    EXPECT_EQ(claimed.holds(path("t/a/")), !*row.released || row.another);
}

// Only a different spelling of the same folded path is another: X.JPG against x.jpg is true, while
// the identical path, another folder or a parent folder is false. Releasing t/A/, t/a/ or t/A
// drops the claim. Releasing t/B/ or the subfolder t/A/A/ does not.
INSTANTIATE_TEST_SUITE_P(Claims, ClaimedAlone, ::testing::Values(
    ClaimCase{"NameInOtherCase", "t/A/X.JPG", "", true},
    ClaimCase{"FolderInOtherCase", "t/a/x.jpg", "", true},
    ClaimCase{"TheSameName", "t/A/x.jpg", "", false},
    ClaimCase{"AnotherFolder", "t/B/X.jpg", "", false},
    ClaimCase{"AParentFolder", "t/X.jpg", "", false},
    ClaimCase{"ItsFolderLetGo", "t/A/X.JPG", "t/A/", false},
    ClaimCase{"ItsFolderLetGoInOtherCase", "t/A/X.JPG", "t/a/", false},
    ClaimCase{"ItsFolderLetGoWithoutSeparator", "t/A/X.JPG", "t/A", false},
    ClaimCase{"AnotherFolderLetGo", "t/A/X.JPG", "t/B/", true},
    ClaimCase{"ASubfolderLetGo", "t/A/X.JPG", "t/A/A/", true}),
    testing::CaseName());

TEST(OriginalsGuardAlone, AFolderOfTheSourceIsRefusedOnlyWhenTheScanSawIt)
{
    testing::TempTree tree;
    testing::makePath(tree.path("src"));
    OriginalsGuard guard;
    // A fresh guard knows no folders and lets the write through.
    EXPECT_EQ(guard.refusal(tree.path("src"), "new.jpg"), Outcome::Written);
    guard.addFolder(idOf(tree.path("src")));
    EXPECT_EQ(guard.refusal(tree.path("src"), "new.jpg"), Outcome::RefusedSourceFolder);
}

/// The source folder reached by its own path or through a link, asked of the
/// guard's early question and of its writer each alone.
struct SourceFolderCase {
    const char* name;
    const char* folder;
};

class SourceFolderAlone : public ::testing::TestWithParam<SourceFolderCase> {};

TEST_P(SourceFolderAlone, IsRefusedByTheGuardAndByItsWriter)
{
    testing::TempTree tree;
    // Only the case that goes through the link needs link support.
    if (QByteArray(GetParam().folder) == "link")
        BREVORA_NEEDS_LINKS();
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 40, 30));
    testing::symLink(tree.path("src"), tree.path("link"));
    OriginalsGuard guard;
    guard.addFolder(idOf(tree.path("src")));
    const QString folder = tree.path(QString::fromUtf8(GetParam().folder));

    EXPECT_EQ(guard.refusal(folder, "new.jpg"), Outcome::RefusedSourceFolder);
    // The writer is asked directly with the folder, name and bytes of a copy, and refuses without
    // touching the disk.
    EXPECT_EQ(guard.writer()({folder, "new.jpg", "copy"}).kind, Outcome::RefusedSourceFolder);
    const QStringList left = QDir(tree.path("src")).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Hidden and system entries are listed too, so a leftover temporary file would show.
    EXPECT_EQ(left, QStringList{"a.jpg"}) << "neither the copy nor its temporary";
}

INSTANTIATE_TEST_SUITE_P(Paths, SourceFolderAlone, ::testing::Values(
    SourceFolderCase{"ByItsOwnPath", "src"},
    SourceFolderCase{"ThroughALink", "link"}),
    testing::CaseName());

TEST(OriginalsGuardAlone, AnOriginalIsRefusedUnderAnotherNameButNotThroughALink)
{
    testing::TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 40, 30));
    testing::makePath(tree.path("tgt"));
    ASSERT_TRUE(testing::hardLink(tree.path("src/a.jpg"), tree.path("tgt/hard.jpg")));
    BREVORA_NEEDS_LINKS();
    ASSERT_TRUE(testing::symLink(tree.path("src/a.jpg"), tree.path("tgt/soft.jpg")));
    OriginalsGuard guard;
    // The hard link is allowed until the original's id is registered; it is refused only once the
    // guard knows that file.
    EXPECT_EQ(guard.refusal(tree.path("tgt"), "hard.jpg"), Outcome::Written);
    guard.addFile(idOf(tree.path("src/a.jpg")));
    EXPECT_EQ(guard.refusal(tree.path("tgt"), "hard.jpg"), Outcome::RefusedOriginal);
    // The link itself is replaced, never what it points to.
    EXPECT_EQ(guard.refusal(tree.path("tgt"), "soft.jpg"), Outcome::Written);
}

TEST(OriginalsGuardAlone, TheSameFileReachedAnotherWayIsKnownBySizeAndTimeToTheNanosecond)
{
    testing::TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 40, 30));
    testing::makePath(tree.path("tgt"));
    ASSERT_TRUE(QFile::copy(tree.path("src/a.jpg"), tree.path("tgt/a.jpg")));
    // No ids are added: the same-file check uses only the source path given as the third argument.
    const OriginalsGuard guard;
    sameTimeAs(tree.path("tgt/a.jpg"), tree.path("src/a.jpg"));
    EXPECT_EQ(guard.refusal(tree.path("tgt"), "a.jpg", tree.path("src/a.jpg")), Outcome::RefusedSameFile);
    // Without a source path to compare against, the same file is not recognised.
    EXPECT_EQ(guard.refusal(tree.path("tgt"), "a.jpg"), Outcome::Written);
    sameTimeAs(tree.path("tgt/a.jpg"), tree.path("src/a.jpg"), 1);
    // One nanosecond apart is already another file.
    EXPECT_EQ(guard.refusal(tree.path("tgt"), "a.jpg", tree.path("src/a.jpg")), Outcome::Written);
    sameTimeAs(tree.path("tgt/a.jpg"), tree.path("src/a.jpg"));
    // Resizing changes the modification time, so the time is stamped again afterwards and only the
    // size differs.
    ASSERT_TRUE(QFile(tree.path("tgt/a.jpg")).resize(QFileInfo(tree.path("src/a.jpg")).size() + 1));
    sameTimeAs(tree.path("tgt/a.jpg"), tree.path("src/a.jpg"));
    EXPECT_EQ(guard.refusal(tree.path("tgt"), "a.jpg", tree.path("src/a.jpg")), Outcome::Written);
}

}  // namespace
}  // namespace brevora
