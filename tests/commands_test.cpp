/*
 * Drives the program's main window through its named controls, as a person would, and checks the
 * results on disk, in the stored settings and in the recorded dialogs. Each test stores its
 * folders and box first, then opens the window, because the window reads those values when it
 * opens. A run needs a scan followed by CREATE. A run counts as complete only when the file-name
 * display reads FINISHED. The cases cover the long-run question, refusals of unsuitable folders, a
 * fallback target, the metadata choice, desktop notifications, closing mid-run, disabled inputs
 * while busy, and the new-folder prompt.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "drivelist.h"
#include "image/jpegmarkers.h"
#include "folderlist.h"
#include "platform/platform.h"
#include "runnotifier.h"
#include "windowfixture.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::jpegSize;
using testing::writeJpeg;

// Adds helpers that lay out a small source tree and store the window's choices. Tests therefore
// call prepare before open, never after.
class Commands : public testing::WindowTest {
protected:
    /// A source with a few small images and an empty target, remembered.
    void prepare(int images = 2)
    {
        // Each image is 80×60 under pics/Sub. With the 40×40 box stored below, the scale is 40/80
        // = 0.5, so every copy comes out 40×30, the size most tests check.
        for (int i = 0; i < images; ++i)
            ASSERT_TRUE(writeJpeg(tree.path(QString("pics/Sub/%1.jpg").arg(i)), 80, 60));
        // The target exists and is empty, so every image is written rather than counted as up to
        // date.
        testing::makePath(tree.path("small"));
        store("Source", tree.path("pics"));
        store("Target", tree.path("small"));
        // The box is stored as text, the form the width and height fields hold.
        store("IWidth", "40");
        store("IHeight", "40");
    }
    // CREATE works only on a scanned source, so the two clicks in this order make one whole run.
    void scanAndCreate()
    {
        click("ScanButton");
        click("BuildButton");
    }
    // FINISHED is the only sign of a completed run these tests use; refused and stopped runs leave
    // other text in the display.
    bool ran() const { return window->text(Control::DispFileName) == "FINISHED"; }
};

TEST_F(Commands, TheWholePathFromStartToReducedTree)
{
    prepare();
    open();
    QLineEdit* width = child<QLineEdit>("IWidth");
    width->clear();
    // A typed width of 20 scales 80×60 by 20/80 = 0.25, giving the 20×15 copies checked below; the
    // height of 15 stays inside the box.
    QTest::keyClicks(width, "20");
    click("ScanButton");
    EXPECT_EQ(child<QListWidget>("ListAtoB")->count(), 3);
    EXPECT_FALSE(child("BuildButton")->isHidden());
    // The scan itself stores the typed width; the program does not wait for exit to store it.
    EXPECT_EQ(ini.value("Directories/IWidth").toString(), "20");

    click("BuildButton");

    EXPECT_EQ(jpegSize(tree.path("small/Sub/0.jpg")), std::make_pair(20, 15));
    EXPECT_EQ(jpegSize(tree.path("small/Sub/1.jpg")), std::make_pair(20, 15));
    EXPECT_TRUE(ran());
    EXPECT_EQ(window->text(Control::StatusLabel), "Finished");
    EXPECT_TRUE(child("ScanButton")->isHidden());
    EXPECT_TRUE(child("BuildButton")->isHidden());
    EXPECT_FALSE(child("ExitButton")->isHidden());
    // The run stores a time per image, which LongRunWarning relies on to estimate the next run.
    EXPECT_FALSE(ini.value("Directories/Timeperimage").toString().isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.questions.empty());
}

struct WarningCase {
    const char* name;
    // By that sum, " 14900" means 149 seconds per image: 4 × 149 + 4 = 600.
    const char* storedTime;  // for 4 images: 4 × time + 4 seconds
    bool asked;
    bool answer;
    bool runs;
};

class LongRunWarning : public Commands, public ::testing::WithParamInterface<WarningCase> {};

// The question is asked only above 600 seconds. The estimate of 601 seconds is shown as 10
// minutes.
TEST_P(LongRunWarning, AsksAboveSixHundredSeconds)
{
    prepare(4);
    store("Timeperimage", GetParam().storedTime);
    // The answer is queued before open; when no question is asked, it stays unused.
    dialogs.answers.push_back(GetParam().answer);
    open();
    scanAndCreate();
    if (GetParam().asked) {
        ASSERT_EQ(dialogs.questions.size(), 1u);
        EXPECT_EQ(dialogs.questions[0], "Warning. This process will take 10 minutes and will impact on any other use "
                                        "of your PC until finished. Do you want to continue?");
    } else {
        EXPECT_TRUE(dialogs.questions.empty());
    }
    EXPECT_EQ(ran(), GetParam().runs);
    // A No cancels the run with a single message and leaves Scan visible, so the user can start
    // over.
    if (!GetParam().runs) {
        EXPECT_EQ(dialogs.messages, std::vector<QString>{"Resize Cancelled"});
        EXPECT_FALSE(child("ScanButton")->isHidden());
    }
}

// " 14900" gives exactly 600 seconds, which is not above the limit. " 14925" gives 4 × 149.25 + 4
// = 601.
INSTANTIATE_TEST_SUITE_P(Estimates, LongRunWarning, ::testing::Values(
    WarningCase{"ExactlySixHundredRunsUnasked", " 14900", false, false, true},
    WarningCase{"SixHundredOneAnsweredNo", " 14925", true, false, false},
    WarningCase{"SixHundredOneAnsweredYes", " 14925", true, true, true}),
    testing::CaseName());

TEST_F(Commands, YesThenSameFoldersGivesTwoMessagesAndNoRun)
{
    prepare(4);
    store("Target", tree.path("pics"));
    // 4 × 200 + 4 = 804 seconds, so the long-run question comes before the folder check, and both
    // boxes appear.
    store("Timeperimage", " 20000");
    dialogs.answers.push_back(true);
    open();
    scanAndCreate();
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"The source and target folders MUST be different. Resize Cancelled."});
    EXPECT_FALSE(ran());
    EXPECT_FALSE(child("ScanButton")->isHidden());
    EXPECT_FALSE(child("BuildButton")->isHidden());
}

// A target named Small, beside the earlier small, is accepted, and the copies land inside it at
// 40×30.
TEST_F(Commands, FoldersDifferingOnlyInLetterCaseOrNestedPass)
{
    prepare();
    testing::makePath(tree.path("Small"));
    store("Target", tree.path("Small"));
    open();
    scanAndCreate();
    EXPECT_TRUE(ran());
    EXPECT_EQ(jpegSize(tree.path("Small/Sub/0.jpg")), std::make_pair(40, 30));
}

// A target nested in the source is accepted as long as it is not the source itself.
TEST_F(Commands, TargetInsideTheSourcePasses)
{
    prepare();
    testing::makePath(tree.path("pics/small"));
    store("Target", tree.path("pics/small"));
    open();
    scanAndCreate();
    EXPECT_TRUE(ran());
    EXPECT_EQ(jpegSize(tree.path("pics/small/Sub/0.jpg")), std::make_pair(40, 30));
}

TEST_F(Commands, ASourcePickedAfterTheScanIsRefusedUntilItIsScanned)
{
    prepare();
    ASSERT_TRUE(writeJpeg(tree.path("other/0.jpg"), 80, 60));
    open();
    click("ScanButton");
    // setPath changes the source without a scan, which is exactly what CREATE must refuse.
    window->setPath(Control::SourceDirectory, tree.path("other"));
    click("BuildButton");
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"The source folder was changed after the scan. Scan again. Resize Cancelled."});
    EXPECT_FALSE(ran());
    EXPECT_FALSE(child("BuildButton")->isHidden());
    EXPECT_FALSE(QFileInfo::exists(tree.path("small/Sub")));
    // Scanned, it is the run's.
    dialogs.messages.clear();
    // After a scan of the other folder, its one top-level image is written as small/0.jpg, with no
    // Sub folder.
    scanAndCreate();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(ran());
    EXPECT_EQ(jpegSize(tree.path("small/0.jpg")), std::make_pair(40, 30));
}

TEST_F(Commands, AnEmptyBoxIsRefusedBeforeTheRun)
{
    prepare();
    open();
    child<QLineEdit>("IHeight")->clear();
    // Clearing the field sets the box height to 0 at once, before any click; CREATE then refuses
    // the zero box.
    EXPECT_EQ(window->state().copy.boxHeight, 0);
    scanAndCreate();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].endsWith("Resize Cancelled."));
    EXPECT_FALSE(ran());
    EXPECT_FALSE(child("BuildButton")->isHidden());
    EXPECT_FALSE(QFileInfo::exists(tree.path("small/Sub")));
}

struct SameFolderCase {
    const char* name;
    /// Sets the target before the scan, given the source.
    QString (*target)(const testing::TempTree&);
    /// The source shown when CREATE is clicked, relative to the temporary folder.
    const char* sourceAtCreate;
    /// The target picked after the scan, when it changes.
    const char* targetAtCreate = nullptr;
    /// Why Wine cannot hold the case; none when it can.
    const char* wineLimit = nullptr;
};

class SameFolder : public Commands, public ::testing::WithParamInterface<SameFolderCase> {};

// Each case brings source and target onto the same tree by a different route: a subfolder clicked
// after the scan, a link, or a target picked inside the scanned tree.
TEST_P(SameFolder, IsRefusedWhateverPathReachesIt)
{
    if (GetParam().wineLimit) {
        BREVORA_WINE_LIMIT(GetParam().wineLimit);
    }
    prepare();
    store("Target", GetParam().target(tree));
    open();
    click("ScanButton");
    window->setPath(Control::SourceDirectory, tree.path(GetParam().sourceAtCreate));
    if (GetParam().targetAtCreate)
        window->setPath(Control::TargetDirectory, tree.path(GetParam().targetAtCreate));
    click("BuildButton");
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"The source and target folders MUST be different. Resize Cancelled."});
    EXPECT_FALSE(ran());
    // The source image keeps its 80×60 size, which shows nothing was written over it.
    EXPECT_EQ(jpegSize(tree.path("pics/Sub/0.jpg")), std::make_pair(80, 60));
}

INSTANTIATE_TEST_SUITE_P(Paths, SameFolder, ::testing::Values(
    SameFolderCase{"ThenASubfolderOfTheSourceClicked", [](const testing::TempTree& temp) { return temp.path("pics"); },
                   "pics/Sub"},
    SameFolderCase{"ThroughALink",
                   [](const testing::TempTree& temp) {
                       // EXPECT rather than ASSERT, because ASSERT can only be used in a function
                       // returning void, and this lambda returns a QString.
                       EXPECT_TRUE(testing::symLink(temp.path("pics"), temp.path("link")));
                       return temp.path("link");
                   },
                   "pics", nullptr, "CreateSymbolicLinkW reports success but makes no link"},
    SameFolderCase{"ASubfolderOfTheScannedTreePickedAfterTheScan",
                   [](const testing::TempTree& temp) { return temp.path("small"); }, "pics", "pics/Sub"}),
    testing::CaseName());

TEST_F(Commands, ATargetTheProgramFellBackToIsNotWrittenUntilOneIsPicked)
{
    prepare();
    store("Target", tree.path("gone"));
    open();
    // A stored target that no longer exists makes the window show the fallback folder. The
    // fallback is shown but not yet chosen.
    EXPECT_EQ(window->path(Control::TargetDirectory), platform::fallbackFolder());
    scanAndCreate();
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"Select a target folder"});
    EXPECT_FALSE(ran());
    EXPECT_FALSE(QFileInfo::exists(platform::fallbackFolder() + "/Sub"));

    // A drive that is not ready picks nothing: a mount point that is not
    // there, or on Windows a letter that is not.
#ifdef _WIN32
    QString missing;
    // Searches down from Z to D for a letter with no drive. In the GetLogicalDrives mask, bit 0 is
    // A, so Z is bit 25.
    for (char16_t letter = u'Z'; letter > u'C' && missing.isEmpty(); --letter) {
        if (!(GetLogicalDrives() & (DWORD(1) << (letter - u'A'))))
            missing = QString(QChar(letter)) + u':';
    }
    ASSERT_FALSE(missing.isEmpty());
    // Emitting the signal directly stands for the user picking that drive from the list.
    emit child<DriveList>("TargetDrive")->drivePicked(missing);
#else
    emit child<DriveList>("TargetDrive")->drivePicked(tree.path("no-such-volume"));
#endif
    // Lets the queued handling of the pick finish before CREATE is tried.
    settle();
    click("BuildButton");
    EXPECT_EQ(dialogs.messages.back(), "Select a target folder");
    EXPECT_FALSE(ran());

    FolderList* target = child<FolderList>("TargetDirectory");
    target->setPath(tree.path("small"));
    // Only a pick signalled by the list counts as the user's choice; setPath alone does not.
    emit target->folderPicked(tree.path("small"));
    click("BuildButton");
    EXPECT_TRUE(ran());
    EXPECT_EQ(jpegSize(tree.path("small/Sub/0.jpg")), std::make_pair(40, 30));
}

TEST_F(Commands, AFallenBackTargetIsNeverStoredSoItStaysUnchosenAtTheNextStart)
{
    prepare();
    store("Target", tree.path("gone"));
    // Two starts in a row: since the scan never stores the fallback, the stored "gone" makes the
    // second start fall back again.
    for (int start = 0; start < 2; ++start) {
        open();
        ASSERT_EQ(window->path(Control::TargetDirectory), platform::fallbackFolder()) << start;
        click("ScanButton");
        EXPECT_EQ(ini.value("Directories/Target").toString(), tree.path("gone")) << start;
        EXPECT_EQ(ini.value("Directories/Source").toString(), tree.path("pics")) << start;
        click("BuildButton");
        EXPECT_EQ(dialogs.messages.back(), "Select a target folder") << start;
        EXPECT_FALSE(ran()) << start;
        // Destroying the window lets the next open start afresh from the stored settings.
        window.reset();
    }
    EXPECT_FALSE(QFileInfo::exists(platform::fallbackFolder() + "/Sub"));

    // Once picked, the target is stored as any other.
    open();
    FolderList* target = child<FolderList>("TargetDirectory");
    target->setPath(tree.path("small"));
    emit target->folderPicked(tree.path("small"));
    click("ScanButton");
    EXPECT_EQ(ini.value("Directories/Target").toString(), tree.path("small"));
}

TEST_F(Commands, AnEmptyStoredTargetStaysEmptyAfterAScan)
{
    prepare();
    // With no stored target, the scan adds none, yet it still stores the box.
    ini.remove("Directories/Target");
    open();
    click("ScanButton");
    EXPECT_FALSE(ini.contains("Directories/Target"));
    EXPECT_EQ(ini.value("Directories/IWidth").toString(), "40");
}

JpegFrame copyMarkers(const QString& path)
{
    QFile file(path);
    // Reads the whole file and parses its markers. A file that cannot be opened gives an empty
    // frame, so the EXIF checks find no location.
    return file.open(QIODevice::ReadOnly) ? readJpegMarkers(MemorySource(file.readAll())) : JpegFrame();
}

struct MetadataCase {
    const char* name;
    int index;
    const char* caption;
    const char* stored;
    bool exif;
    bool location;
};

class MetadataChoice : public Commands, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(MetadataChoice, IsRememberedApartAndRemakesTheCopies)
{
    // No plain images: the single source image below carries EXIF with a location, so the copies
    // can show what was kept.
    prepare(0);
    testing::JpegOptions options;
    options.exif = testing::exifWithLocation();
    ASSERT_TRUE(writeJpeg(tree.path("pics/Sub/0.jpg"), 80, 60, options));
    open();
    auto* choice = child<QComboBox>("CopyMetadata");
    EXPECT_EQ(choice->currentText(), "all metadata");
    EXPECT_EQ(choice->count(), 3);
    EXPECT_FALSE(choice->accessibleName().isEmpty());
    scanAndCreate();
    ASSERT_TRUE(ran());
    EXPECT_TRUE(exifHasLocation(copyMarkers(tree.path("small/Sub/0.jpg")).exif));
    window.reset();

    open();
    choice = child<QComboBox>("CopyMetadata");
    // Flushes the store and snapshots every key, so the loop below can prove that only
    // Copies/Metadata changed.
    ini.sync();
    const QStringList keysBefore = ini.allKeys();
    QHash<QString, QVariant> before;
    for (const QString& key : keysBefore)
        before.insert(key, ini.value(key));
    choice->setCurrentIndex(GetParam().index);
    emit choice->activated(GetParam().index);
    ini.sync();
    EXPECT_EQ(ini.value("Copies/Metadata").toString(), GetParam().stored);
    for (const QString& key : keysBefore)
        EXPECT_EQ(ini.value(key), before.value(key)) << key.toStdString();
    window.reset();

    // The next start shows the choice; the copy made with everything kept
    // is no longer up to date.
    open();
    EXPECT_EQ(child<QComboBox>("CopyMetadata")->currentText(), GetParam().caption);
    scanAndCreate();
    ASSERT_TRUE(ran());
    // With the choice unchanged (index 0), the earlier copy is up to date. Any other choice makes
    // that copy stale, so 0 are up to date.
    EXPECT_EQ(window->presenter().lastScan().totals.upToDate, GetParam().index == 0 ? 1 : 0);
    const JpegFrame copy = copyMarkers(tree.path("small/Sub/0.jpg"));
    EXPECT_EQ(!copy.exif.isEmpty(), GetParam().exif);
    EXPECT_EQ(exifHasLocation(copy.exif), GetParam().location);
    // Provenance is written into every copy, whatever the metadata choice.
    EXPECT_FALSE(copy.provenance.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Choices, MetadataChoice, ::testing::Values(
    MetadataCase{"AllMetadata", 0, "all metadata", "all", true, true},
    MetadataCase{"NoLocation", 1, "no location", "no-location", true, false},
    MetadataCase{"OnlyTheColourProfile", 2, "only the colour profile", "picture-only", false, false}),
    testing::CaseName());

TEST_F(Commands, AStoredMetadataChoiceThatIsNotKnownKeepsEverything)
{
    prepare(0);
    testing::JpegOptions options;
    options.exif = testing::exifWithLocation();
    ASSERT_TRUE(writeJpeg(tree.path("pics/Sub/0.jpg"), 80, 60, options));
    // An unknown stored value shows as "all metadata" and makes copies that keep the location.
    ini.setValue("Copies/Metadata", "some-day");
    open();
    EXPECT_EQ(child<QComboBox>("CopyMetadata")->currentText(), "all metadata");
    // The run makes the copies with everything kept, the place included.
    scanAndCreate();
    ASSERT_TRUE(ran());
    EXPECT_TRUE(exifHasLocation(copyMarkers(tree.path("small/Sub/0.jpg")).exif));
}

/// Records what the desktop would be told of a run.
class RecordingNotifier final : public RunNotifier {
public:
    // Holds references to the test's vectors. Those vectors must stay alive for as long as the
    // window may report a run.
    explicit RecordingNotifier(std::vector<double>& progress, std::vector<RunEnd>& ends)
        : m_progress(progress)
        , m_ends(ends)
    {
    }
    void progress(double done) override { m_progress.push_back(done); }
    void finished(const RunEnd& end) override { m_ends.push_back(end); }
    // This test never stops a run, so a stop is not recorded.
    void stopped() override {}

private:
    std::vector<double>& m_progress;
    std::vector<RunEnd>& m_ends;
};

TEST_F(Commands, TheDesktopHearsTheRunsProgressAndItsEnd)
{
    prepare(3);
    open();
    std::vector<double> progress;
    std::vector<RunEnd> ends;
    window->setRunNotifier(std::make_unique<RecordingNotifier>(progress, ends));
    click("ScanButton");
    // Progress is reported only during a run; a scan produces none.
    EXPECT_TRUE(progress.empty()) << "a scan has no progress to show";
    click("BuildButton");
    ASSERT_TRUE(ran());
    ASSERT_FALSE(progress.empty());
    // Progress never goes back and ends at exactly 1.0. Exactly one end is reported, for the 3
    // images written.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].written, 3);
    EXPECT_EQ(ends[0].failed, 0);
    EXPECT_EQ(ends[0].target, platform::displayPath(tree.path("small")));
    EXPECT_GE(ends[0].seconds, 0);
}

enum class Confirm { HomeDriveChosenAgain, HomeDrivePickedAgain };

struct HomeCase {
    const char* name;
    Confirm how;
};

class HomeAfterFallback : public Commands, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(HomeAfterFallback, IsWrittenOnceItsDriveIsPicked)
{
    // Elsewhere the fallback folder is the tests' throw-away home folder, so writing into it is
    // allowed.
    BREVORA_POSIX_ONLY("the run writes into the fallback folder, C:\\ on Windows, which no test may touch");
    prepare();
    store("Target", tree.path("gone"));
    open();
    // The home folder of the tests is a throw-away one.
    const QString home = platform::fallbackFolder();
    ASSERT_EQ(window->path(Control::TargetDirectory), home);
    click("ScanButton");
    click("BuildButton");
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"Select a target folder"});
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_FALSE(child("BuildButton")->isHidden());
    EXPECT_FALSE(ran());

    auto* drives = child<DriveList>("TargetDrive");
    const QString homeDrive = platform::driveOf(home);
    // After the fallback, the drive list already shows the home folder's drive.
    ASSERT_EQ(drives->drive(), homeDrive);
    switch (GetParam().how) {
    case Confirm::HomeDriveChosenAgain:
        // What Qt sends when the open list is closed on the entry already chosen.
        emit drives->activated(drives->currentIndex());
        break;
    case Confirm::HomeDrivePickedAgain:
        // Moving to "/" and back to the home drive makes a real change; the target follows each
        // move.
        drives->setCurrentIndex(drives->findData("/"));
        settle();
        ASSERT_EQ(window->path(Control::TargetDirectory), "/");
        drives->setCurrentIndex(drives->findData(homeDrive));
        settle();
        break;
    }
    EXPECT_EQ(window->path(Control::TargetDirectory), home);
    click("BuildButton");
    EXPECT_TRUE(ran());
    EXPECT_EQ(jpegSize(home + "/Sub/0.jpg"), std::make_pair(40, 30));
    // The run after the pick adds no message; only the first refusal is recorded.
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"Select a target folder"});
}

INSTANTIATE_TEST_SUITE_P(Picks, HomeAfterFallback, ::testing::Values(
    HomeCase{"HomeDriveChosenAgain", Confirm::HomeDriveChosenAgain},
    HomeCase{"HomeDrivePickedAgain", Confirm::HomeDrivePickedAgain}),
    testing::CaseName());

TEST_F(Commands, ClosingDuringARunEndsTheProgramOnceTheCopiesBeingWrittenAreWhole)
{
    prepare(6);
    open();
    click("ScanButton");
    const QString learned = ini.value("Directories/Timeperimage").toString();
    // mouseClick returns while the run is still busy, so the close arrives during the run.
    QTest::mouseClick(child("BuildButton"), Qt::LeftButton);
    ASSERT_TRUE(window->presenter().busy());
    window->close();
    testing::waitUntil([this] { return exits > 0; });

    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(ran());
    // A stopped run does not store a new time per image.
    EXPECT_EQ(ini.value("Directories/Timeperimage").toString(), learned);
    // Hidden entries are listed too, so a leftover temporary file fails the size check.
    for (const QString& name : QDir(tree.path("small/Sub")).entryList(QDir::Files | QDir::Hidden))
        EXPECT_EQ(jpegSize(tree.path("small/Sub/") + name), std::make_pair(40, 30)) << name.toStdString();
}

TEST_F(Commands, ClosingWhileAStalledShareHoldsAnImageEndsTheProgramAllTheSame)
{
    prepare(6);
    open();
    click("ScanButton");
    // The writer stands for a share that stopped answering: it returns only
    // when let go.
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> held = 0;
    bool letGo = false;
    // The replacement writer blocks every image until letGo is set. held counts the writers
    // currently inside it.
    window->presenter().setImageWriter([&](const platform::Replacement& copy) {
        std::unique_lock lock(mutex);
        ++held;
        changed.wait(lock, [&] { return letGo; });
        // Once released, the writer does the real replacement, so the files it finishes are whole.
        const EntryOutcome outcome = replaceOutcome(platform::replaceFile(copy), copy.folder);
        --held;
        changed.notify_all();
        return outcome;
    });
    QTest::mouseClick(child("BuildButton"), Qt::LeftButton);
    // The close is sent only after a write is actually stuck.
    ASSERT_TRUE(testing::waitUntil([&] { return held > 0; }, std::chrono::seconds(60)));
    window->close();
    ASSERT_TRUE(testing::waitUntil([this] { return exits > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(exits, 1);
    // The exit request is made even though the presenter is still busy with the stuck write.
    EXPECT_TRUE(window->presenter().busy());
    // The program's end does not wait for the share either.
    window.reset();

    // Releases the stuck writers and waits until none is left. The checks below then see finished
    // files, and no writer is still running when the mutex and flags go out of scope.
    std::unique_lock lock(mutex);
    letGo = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held == 0; }));
    for (const QString& name : QDir(tree.path("small/Sub")).entryList(QDir::Files))
        EXPECT_EQ(jpegSize(tree.path("small/Sub/") + name), std::make_pair(40, 30)) << name.toStdString();
}

/// Every input control of the window, by name.
const char* const kInputs[] = {"SourceDrive", "TargetDrive", "SourceDirectory", "TargetDirectory", "IWidth",
                               "IHeight", "QualityCombo", "ScanButton", "Label18", "Command1", "Command2", "Command3"};

struct BusyCase {
    const char* name;
    bool create;   // CREATE is pressed after the scan
    bool refused;  // CREATE refuses with a message instead of running
};

class Busy : public Commands, public ::testing::WithParamInterface<BusyCase> {};

// Inputs are disabled while a scan or a run works and enabled again afterwards. A box shown during
// the work sees them disabled; only a refusal's box sees them enabled.
TEST_P(Busy, DisablesTheInputsAndEnablesThemAfterwards)
{
    prepare(4);
    if (GetParam().refused)
        store("Target", tree.path("pics"));  // CREATE refuses before the run
    open();
    std::vector<bool> enabledWhileShown;
    dialogs.whileShown = [&](const QString&) {
        for (const char* name : kInputs)
            enabledWhileShown.push_back(child(name)->isEnabled());
    };
    // mouseClick is used so the controls can be read while the scan is still under way, before
    // settle.
    QTest::mouseClick(child("ScanButton"), Qt::LeftButton);
    for (const char* name : kInputs)
        EXPECT_FALSE(child(name)->isEnabled()) << name;
    // Exit is never disabled, so the program can always be left.
    EXPECT_TRUE(child("ExitButton")->isEnabled());
    settle();
    if (GetParam().create) {
        QTest::mouseClick(child("BuildButton"), Qt::LeftButton);
        if (!GetParam().refused) {
            for (const char* name : kInputs)
                EXPECT_FALSE(child(name)->isEnabled()) << name;
        }
        settle();
    }
    for (const char* name : kInputs)
        EXPECT_TRUE(child(name)->isEnabled()) << name;
    for (const bool enabled : enabledWhileShown)
        EXPECT_EQ(enabled, GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(Work, Busy, ::testing::Values(
    BusyCase{"Scan", false, false},
    BusyCase{"ScanAndRun", true, false},
    BusyCase{"RefusalAfterTheScan", true, true}),
    testing::CaseName());

TEST_F(Commands, AMessageBoxOfTheScanKeepsTheInputsDisabled)
{
    prepare();
    open();
    click("ScanButton");
    // A second scan of a source that is gone ends with its box; CREATE,
    // shown since the first scan, is pressed the way the accessibility bus
    // does while the box is open.
    window->setPath(Control::SourceDirectory, tree.path("missing"));
    bool pressed = false;
    dialogs.whileShown = [&](const QString&) {
        EXPECT_FALSE(child("BuildButton")->isEnabled());
        qobject_cast<QPushButton*>(child("BuildButton"))->click();
        pressed = true;
    };
    click("ScanButton");
    EXPECT_TRUE(pressed);
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"Folders not selected. Select them and Scan again"});
    EXPECT_FALSE(ran());
    EXPECT_FALSE(QFileInfo::exists(tree.path("small/Sub")));
    // Once the box is closed, CREATE is enabled again.
    EXPECT_TRUE(child("BuildButton")->isEnabled());
}

TEST_F(Commands, AContextMenuPasteDuringARunLeavesTheStoredBoxAsItWas)
{
    prepare(6);
    open();
    click("ScanButton");
    QTest::mouseClick(child("BuildButton"), Qt::LeftButton);
    auto* width = child<QLineEdit>("IWidth");
    ASSERT_FALSE(width->isEnabled());
    // What Select All, then Paste "999" from the field's menu would do: a
    // disabled field offers no menu, and its edits are no user's.
    QTest::mouseClick(width, Qt::RightButton);
    QTest::keyClicks(width, "999");
    EXPECT_EQ(width->text(), "40");
    settle();
    EXPECT_TRUE(ran());
    EXPECT_EQ(ini.value("Directories/IWidth").toString(), "40");
}

TEST_F(Commands, TheControlsTakeNoClicksWhileARunWorks)
{
    prepare(6);
    open();
    click("ScanButton");
    // An answer is queued so that a prompt opened by mistake would make a folder, which the last
    // check would then find.
    dialogs.promptAnswers.push_back("made during the run");
    QTest::mouseClick(child("BuildButton"), Qt::LeftButton);
    EXPECT_TRUE(window->presenter().busy());
    QTest::mousePress(child("Label18"), Qt::LeftButton);
    settle();
    // A press during the last image, released after FINISHED, opens nothing.
    QTest::mouseRelease(child("Label18"), Qt::LeftButton);
    EXPECT_TRUE(ran());
    EXPECT_TRUE(dialogs.prompts.empty());
    EXPECT_FALSE(QFileInfo::exists(tree.path("small/made during the run")));
}

struct FolderCase {
    const char* name;
    const char* answer;
    const char* made;      // relative to the temporary folder; empty when nothing is made
    bool message;
};

class NewFolder : public Commands, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(NewFolder, MakesOnlyOneFolderInsideTheTarget)
{
    prepare();
    testing::makePath(tree.path("small/exists"));
    open();
    // The store is written out now, so that only the prompt's answer can
    // change the listing while the folder is made.
    ini.sync();
    // Snapshot of the temporary root. An answer such as "../escaped" would show up as a new entry
    // there.
    const QStringList before = QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    dialogs.promptAnswers.push_back(GetParam().answer);
    click("Label18");

    EXPECT_EQ(dialogs.prompts, std::vector<QString>{"Enter new folder name"});
    EXPECT_EQ(dialogs.messages.size(), GetParam().message ? 1u : 0u);
    // An empty made string means nothing should be made, so the existence check is skipped.
    if (*GetParam().made) {
        EXPECT_TRUE(QFileInfo(tree.path(GetParam().made)).isDir());
    }
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Making a folder leaves the target where it was rather than moving it into the new folder.
    EXPECT_EQ(child<FolderList>("TargetDirectory")->path(), tree.path("small"));
}

INSTANTIATE_TEST_SUITE_P(Names, NewFolder, ::testing::Values(
    FolderCase{"GoodName", "2024", "small/2024", false},
    FolderCase{"Cancelled", "", "", false},
    FolderCase{"Existing", "exists", "small/exists", true},
    FolderCase{"ParentFolder", "..", "", true},
    FolderCase{"WithSeparator", "a/b", "", true},
    FolderCase{"EscapingPath", "../escaped", "", true}),
    testing::CaseName());

TEST_F(Commands, PickingAPresetSetsTheQualityTypingDoesNot)
{
    open();
    QComboBox* combo = child<QComboBox>("QualityCombo");
    // Index 3 is VeryLowWeb and index 2 is LowWeb. Typing, even a preset's name, leaves the preset
    // unchanged.
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    EXPECT_EQ(window->state().copy.preset, Preset::VeryLowWeb);
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), "Normal");
    EXPECT_EQ(window->state().copy.preset, Preset::VeryLowWeb);
    // A pick is read from the item picked, never from the text over it.
    combo->setCurrentIndex(2);
    combo->setEditText("Normal Web");
    emit combo->activated(2);
    EXPECT_EQ(window->state().copy.preset, Preset::LowWeb);
}

TEST_F(Commands, SizeFieldsSetTheBoxOnEveryEdit)
{
    open();
    QLineEdit* width = child<QLineEdit>("IWidth");
    // Digits set the width on each keystroke. The letters after them leave the width at 12, and an
    // empty field gives 0.
    QTest::keyClicks(width, "12");
    EXPECT_EQ(window->state().copy.boxWidth, 12);
    QTest::keyClicks(width, "px");
    EXPECT_EQ(window->state().copy.boxWidth, 12);
    width->clear();
    EXPECT_EQ(window->state().copy.boxWidth, 0);
}

TEST_F(Commands, ExitEndsAtOnceWithoutStoring)
{
    prepare();
    open();
    // Exit ends at once and does not store the time per image. A later close counts as a second
    // exit.
    click("ExitButton");
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(ini.contains("Directories/Timeperimage"));
    window->close();
    EXPECT_EQ(exits, 2);
}

}  // namespace
}  // namespace brevora
