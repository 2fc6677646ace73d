// What a run does with what already stands in the target: copies it made
// before, copies another photograph of this run claims, and files that are
// the user's own.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>

#include "enginefixture.h"
#include "jpegmarkers.h"
#include "provenance.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::EngineTest;
using testing::readFile;
using testing::writeFile;
using testing::writeJpeg;

class Copies : public EngineTest {
public:
    // The case table changes the tree between the runs.
    using EngineTest::src;
    using EngineTest::state;
    using EngineTest::tgt;
    using EngineTest::window;

protected:
    Copies() { clock.step = 0.25; }

    void scanAndRun()
    {
        engine.ScanAndStore();
        engine.BuildDirectories();
    }

    QString failure() const { return state.Failures.empty() ? QString() : state.Failures.front().reason; }
};

/// What becomes of the file at a copy's name on a second run.
enum class Then { Kept, LeftAlone, Rewritten };

struct TargetCase {
    const char* name;
    /// Changes the tree after a first run into the target.
    std::function<void(Copies&)> change;
    Then then;
    const char* failure;  ///< the reason reported for a.jpg; empty for none
    bool boxOrPresetChanged = false;  ///< b.jpg's copy is rewritten too
};

class WhatStandsInTheTarget : public Copies, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(WhatStandsInTheTarget, DecidesWhatARunWrites)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("b.jpg"), 300, 400));
    scanAndRun();
    ASSERT_TRUE(state.Failures.empty());
    GetParam().change(*this);
    const QByteArray before = readFile(tgt("a.jpg"));
    const QByteArray otherBefore = readFile(tgt("b.jpg"));
    const QByteArray source = readFile(src("a.jpg"));

    scanAndRun();

    EXPECT_EQ(readFile(src("a.jpg")), source) << "the original";
    if (!GetParam().boxOrPresetChanged) {
        EXPECT_EQ(readFile(tgt("b.jpg")), otherBefore) << "b.jpg's copy was up to date";
    }
    EXPECT_EQ(failure(), QString::fromUtf8(GetParam().failure));
    const QByteArray after = readFile(tgt("a.jpg"));
    switch (GetParam().then) {
    case Then::Kept:
    case Then::LeftAlone:
        EXPECT_EQ(after, before);
        break;
    case Then::Rewritten: {
        EXPECT_NE(after, before);
        const JpegFrame copy = readJpegMarkers(MemorySource(after));
        const auto record = Provenance::fromComment(copy.provenance);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->name, "a.jpg");
        EXPECT_EQ(record->size, QFileInfo(src("a.jpg")).size());
        EXPECT_EQ(QString::number(record->boxWidth) + "x" + QString::number(record->boxHeight),
                  QString::number(state.VIWidth) + "x" + QString::number(state.VIHeight));
        break;
    }
    }
}

QByteArray userPhoto()
{
    return testing::encodeJpeg(testing::patternImage(50, 40));
}

INSTANTIATE_TEST_SUITE_P(Cases, WhatStandsInTheTarget, ::testing::Values(
    TargetCase{"UsersOwnPhotograph", [](Copies& run) { writeFile(run.tgt("a.jpg"), userPhoto()); }, Then::Kept,
               "a file Brevora did not make stands at this name; it was kept"},
    TargetCase{"UsersOwnFileThatIsNoPicture", [](Copies& run) { writeFile(run.tgt("a.jpg"), "shopping list"); },
               Then::Kept, "a file Brevora did not make stands at this name; it was kept"},
    TargetCase{"EarlierCopy", [](Copies&) {}, Then::LeftAlone, ""},
    TargetCase{"EarlierCopyOfAChangedOriginal", [](Copies& run) {
                   testing::JpegOptions options;
                   options.quality = 50;
                   ASSERT_TRUE(writeJpeg(run.src("a.jpg"), 400, 300, options));
               }, Then::Rewritten, ""},
    TargetCase{"EarlierCopyAtAnotherBox", [](Copies& run) { run.window.setText(Control::IWidth, "90"); run.state.VIWidth = 90; },
               Then::Rewritten, "", true},
    TargetCase{"EarlierCopyAtAnotherPreset", [](Copies& run) { run.state.ResizeQuality = kQualityPresets[3].flags; },
               Then::Rewritten, "", true},
    TargetCase{"CopyOfAnotherSourceAtTheName", [](Copies& run) {
                   // Ours, but made from b.jpg: the record says so.
                   QFile::remove(run.tgt("a.jpg"));
                   QFile::copy(run.tgt("b.jpg"), run.tgt("a.jpg"));
               }, Then::Rewritten, ""},
    TargetCase{"CopyWithItsRecordCut", [](Copies& run) {
                   QByteArray copy = readFile(run.tgt("a.jpg"));
                   copy.replace("Brevora copy\n", "Someone else\n");
                   writeFile(run.tgt("a.jpg"), copy);
               }, Then::Kept, "a file Brevora did not make stands at this name; it was kept"}),
    testing::CaseName());

TEST_F(Copies, TheUsersOwnPhotographInATargetInsideTheSourceIsKept)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    const QByteArray own = userPhoto();
    writeFile(src("small/a.jpg"), own);  // the target, inside the source
    window.setPath(Control::TargetDirectory, src("small"));
    scanAndRun();
    EXPECT_EQ(state.TotalFileCount, 1) << "the target is not scanned";
    EXPECT_EQ(readFile(src("small/a.jpg")), own);
    ASSERT_EQ(state.Failures.size(), 1u);
    EXPECT_EQ(state.Failures[0].path, src("a.jpg"));
    EXPECT_EQ(failure(), "a file Brevora did not make stands at this name; it was kept");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "1 image could not be resized:\n" + src("a.jpg")
                                       + " - a file Brevora did not make stands at this name; it was kept");
}

TEST_F(Copies, AReRunEstimatesOnlyTheWorkLeftAndSaysWhatItWrote)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(writeJpeg(src(name), 200, 150));
    settings.stored = " 75";
    scanAndRun();
    EXPECT_EQ(window.items(Control::ListAtoB).size(), 2) << "a first run adds no line";
    const QString learned = settings.stored;
    ASSERT_NE(learned, " 75");

    // Nothing changed: nothing to fit, so 4 s, and the time learned stays.
    engine.ScanTree();
    EXPECT_EQ(window.text(Control::DispFCTot), " 3");
    EXPECT_EQ(window.text(Control::DispTimeTot), "0:00:04");
    engine.BuildDirectories();
    EXPECT_EQ(settings.stored, learned);
    EXPECT_EQ(window.items(Control::ListAtoB).last(), "0 copies written, 3 already up to date");

    // One original changed: one image's worth of estimate.
    testing::JpegOptions options;
    options.quality = 60;
    ASSERT_TRUE(writeJpeg(src("b.jpg"), 200, 150, options));
    settings.stored = " 1000";
    engine.ScanTree();
    EXPECT_EQ(window.text(Control::DispTimeTot), "0:00:14");
    engine.BuildDirectories();
    EXPECT_EQ(window.items(Control::ListAtoB).last(), "1 copy written, 2 already up to date");
}

TEST_F(Copies, TwoPhotographsWithOneNameOnAFoldingTargetNeverReplaceEachOther)
{
    // A FAT file system through FUSE: IMG_1.JPG and img_1.jpg are one file.
    const QString image = tree.path("card.img");
    QFile(image).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile(image).resize(16 * 1024 * 1024));
    testing::makePath(tree.path("card"));
    if (QProcess::execute("mkfs.vfat", {image}) != 0
        || QProcess::execute("fusefat", {"-o", "rw+", image, tree.path("card")}) != 0)
        GTEST_SKIP() << "no FAT file system through FUSE here (mkfs.vfat, fusefat, /dev/fuse)";
    const auto unmount = qScopeGuard([&] { QProcess::execute("fusermount", {"-u", tree.path("card")}); });
    ASSERT_TRUE(writeJpeg(src("IMG_1.JPG"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("img_1.jpg"), 300, 400));
    ASSERT_TRUE(writeJpeg(src("Trip/x.jpg"), 200, 100));
    ASSERT_TRUE(writeJpeg(src("trip/x.jpg"), 100, 200));
    window.setPath(Control::TargetDirectory, tree.path("card"));
    scanAndRun();

    ASSERT_EQ(state.Failures.size(), 2u);
    for (const ImageProblem& problem : state.Failures)
        EXPECT_EQ(problem.reason, "another photograph of this run has the same name on this target");
    // One file, the copy of the photograph that was not refused.
    const QStringList onCard = QDir(tree.path("card")).entryList(QDir::Files);
    ASSERT_EQ(onCard.size(), 1);
    const QString refused = QFileInfo(state.Failures[0].path).fileName() == "x.jpg"
        ? QFileInfo(state.Failures[1].path).fileName()
        : QFileInfo(state.Failures[0].path).fileName();
    const auto record = Provenance::fromComment(
        readJpegMarkers(MemorySource(readFile(tree.path("card/") + onCard[0]))).provenance);
    ASSERT_TRUE(record.has_value());
    EXPECT_NE(QString::fromUtf8(record->name), refused);
    EXPECT_EQ(QDir(tree.path("card/trip")).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(tree.path("card")).entryList(QDir::Hidden | QDir::Files).filter(".brevora-").isEmpty());
}

TEST_F(Copies, AFolderSwappedForALinkDuringTheRunTakesNoCopy)
{
    for (const char* name : {"Sub/a.jpg", "Sub/b.jpg", "Sub/c.jpg"})
        ASSERT_TRUE(writeJpeg(src(name), 200, 150));
    testing::makePath(tree.path("elsewhere"));
    engine.setWorkers(1);
    int written = 0;
    engine.setImageWriter([&](const platform::Replacement& copy) {
        const EntryOutcome outcome = state.Originals.writer()(copy);
        if (++written == 1) {
            // After the first copy, Sub becomes a link to a folder elsewhere.
            QDir().rename(tgt("Sub"), tgt("Sub.moved"));
            testing::symLink(tree.path("elsewhere"), tgt("Sub"));
        }
        return outcome;
    });
    scanAndRun();
    EXPECT_TRUE(QDir(tree.path("elsewhere")).isEmpty());
    EXPECT_EQ(state.Failures.size(), 2u);
    for (const ImageProblem& problem : state.Failures)
        EXPECT_EQ(problem.kind, Outcome::RefusedLinkedFolder);
}

TEST_F(Copies, TwoRunsIntoOneTargetAtOnceBothSucceed)
{
    for (int folder = 0; folder < 6; ++folder)
        ASSERT_TRUE(writeJpeg(src(QStringLiteral("F%1/G/a.jpg").arg(folder)), 120, 90));
    State secondState;
    testing::FakeWindow secondWindow;
    secondWindow.setPath(Control::SourceDirectory, src());
    secondWindow.setPath(Control::TargetDirectory, tgt());
    secondState.VIWidth = secondState.VIHeight = 100;
    secondState.ResizeQuality = state.ResizeQuality;
    testing::FakeDialogs secondDialogs;
    testing::ScratchSettings secondSettings{secondState};
    testing::EngineDriver second(secondState, secondWindow, secondDialogs, secondSettings, clock);
    engine.ScanTree();
    second.ScanTree();

    engine.presenter().BuildDirectories();
    second.presenter().BuildDirectories();
    testing::waitUntil([&] { return !engine.busy() && !second.busy(); });

    for (const State* s : {&state, &secondState}) {
        for (const ImageProblem& problem : s->Failures)
            EXPECT_NE(problem.kind, Outcome::FolderNotMade) << problem.reason.toStdString();
    }
    for (int folder = 0; folder < 6; ++folder)
        EXPECT_EQ(testing::jpegSize(tgt(QStringLiteral("F%1/G/a.jpg").arg(folder))), std::make_pair(100, 75));
}

TEST_F(Copies, CopiesAndFoldersAreNoMoreReadableThanTheirOriginals)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("permission bits and the umask");
#else
    const mode_t previous = ::umask(022);
    ASSERT_TRUE(writeJpeg(src("Private/a.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Shared/b.jpg"), 120, 90));
    ::chmod(QFile::encodeName(src("Private")).constData(), 0700);
    ::chmod(QFile::encodeName(src("Private/a.jpg")).constData(), 0600);
    ::chmod(QFile::encodeName(src("Shared/b.jpg")).constData(), 0664);
    scanAndRun();
    ::umask(previous);
    const auto mode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(tgt("Private")), 0700u);
    EXPECT_EQ(mode(tgt("Private/a.jpg")), 0600u);
    EXPECT_EQ(mode(tgt("Shared/b.jpg")), 0644u) << "within the umask";
#endif
}

TEST_F(Copies, AKilledRunsTemporariesGoAndNothingElse)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("the temporaries named by process id are the POSIX writer's");
#else
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 120, 90));
    // A process that has ended stands for the killed run.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const QString left = tgt(QStringLiteral(".brevora-%1-1f2e.tmp").arg(gone));
    const QString live = tgt(QStringLiteral(".brevora-%1-3c4d.tmp").arg(getpid()));
    writeFile(left, "half a copy");
    writeFile(live, "another run's work");
    writeFile(tgt(".brevora-notes.tmp"), "the user's");
    writeFile(tgt("b.jpg.tmp"), "the user's");
    scanAndRun();
    EXPECT_FALSE(exists(left));
    EXPECT_TRUE(exists(live));
    EXPECT_TRUE(exists(tgt(".brevora-notes.tmp")));
    EXPECT_TRUE(exists(tgt("b.jpg.tmp")));
    EXPECT_TRUE(state.Failures.empty());
#endif
}

TEST(Provenance, TheRecordReadsBackAndRefusesWhatIsNotOne)
{
    Provenance record{"caf\xE9 \n=%.jpg", 123456789, 1700000000123456789, 320, 240, "Normal Web", "no-location"};
    EXPECT_EQ(Provenance::fromComment(record.toComment()), record);
    EXPECT_FALSE(Provenance::fromComment("Brevora copy\nsource=a.jpg\n"));
    EXPECT_FALSE(Provenance::fromComment("taken at dawn"));
    QByteArray badSize = record.toComment();
    badSize.replace("size=123456789", "size=12x");
    EXPECT_FALSE(Provenance::fromComment(badSize));
}

TEST(Provenance, OnlyOurTemporaryNamesAreTemporaries)
{
    EXPECT_TRUE(platform::isTemporaryName(".brevora-123-9af0.tmp"));
    EXPECT_TRUE(platform::isTemporaryName(".brevora-9af0.tmp"));
    EXPECT_FALSE(platform::isTemporaryName(".brevora-.tmp"));
    EXPECT_FALSE(platform::isTemporaryName(".brevora-notes.tmp"));
    EXPECT_FALSE(platform::isTemporaryName("brevora-123-9af0.tmp"));
    EXPECT_FALSE(platform::isTemporaryName(".brevora-123-9af0.tmp.jpg"));
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

/// A folder gone or locked between SCAN and CREATE: named once as a folder,
/// its images not tried one by one, the counters still reaching the end.
void expectFolderNamedOnce(const testing::FakeDialogs& dialogs, const State& state, const QString& folder,
                           const char* reason)
{
    EXPECT_TRUE(state.Failures.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], QStringLiteral("1 folder could not be read:\n%1 - %2\n\nTheir photographs were not resized.")
                                       .arg(folder, QLatin1String(reason)));
}

TEST_F(Copies, AFolderRemovedAfterTheScanIsNamedOnceNotCountedAsImages)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Gone/b.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Gone/c.jpg"), 120, 90));
    engine.ScanAndStore();
    ASSERT_EQ(state.TotalFileCount, 3);
    ASSERT_TRUE(QDir(src("Gone")).removeRecursively());
    engine.BuildDirectories();
    expectFolderNamedOnce(dialogs, state, src("Gone/"), "No such file or directory");
    EXPECT_EQ(window.text(Control::PCLeft), "100");
    EXPECT_TRUE(exists(tgt("a.jpg")));
    EXPECT_FALSE(exists(tgt("Gone"))) << "nothing is made for a folder that is gone";
}

TEST_F(Copies, AsUnprivilegedUserAFolderLockedAfterTheScanIsNamedOnce)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("folders locked with permission bits");
#else
    if (testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the UnreadableFolderAsNobody test";
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Locked/b.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Locked/c.jpg"), 120, 90));
    engine.ScanAndStore();
    ASSERT_EQ(state.TotalFileCount, 3);
    ASSERT_EQ(::chmod(QFile::encodeName(src("Locked")).constData(), 0), 0);
    engine.BuildDirectories();
    ::chmod(QFile::encodeName(src("Locked")).constData(), 0755);
    expectFolderNamedOnce(dialogs, state, src("Locked/"), "Permission denied");
    EXPECT_EQ(window.text(Control::PCLeft), "100");
#endif
}

}  // namespace
}  // namespace brevora
