/*
 * Tests for the drive lists: the words shown for a drive entry, which mounted volumes count as
 * drives, the order in which drives are offered and which one holds a folder, and how the
 * DriveList box behaves inside the window. Each test that needs fixed drives installs a
 * platform::ScopedVolumeSource, which gives the volume list that platform::drives() and the lists
 * read, and optionally an answer function that says whether a root is ready. Window tests build
 * drives with fakeDrive and systemDrive, open the window, wait until the list stops reading, act
 * on it, and then check the selected drive, the tree's path and the dialog messages. A volume
 * whose answer blocks on a semaphore checks that the event loop keeps running while a question is
 * still out.
 */
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "drivelist.h"
#include "folderlist.h"
#include "platform/platform.h"
#include "systemcalls.h"
#include "windowfixture.h"

namespace brevora {
namespace {

using platform::Media;
using platform::Volume;

// -- The words for a drive -----------------------------------------------------

struct TextCase {
    const char* name;
    platform::DriveEntry entry;
    // Passed as driveText's second argument; false appends " - not ready" to the words.
    bool ready;
    // The exact text expected, compared as a whole string.
    const char* text;
};

class DriveWords : public ::testing::TestWithParam<TextCase> {};

// Only the entry decides the words: a letter with Media::Unknown shows the letter alone ("Q:"),
// and a Volume-kind mount with no label falls back to its last path part ("B").
TEST_P(DriveWords, SayTheDriveItsLabelItsKindAndWhetherItIsReady)
{
    EXPECT_EQ(driveText(GetParam().entry, GetParam().ready), GetParam().text);
}

using Kind = platform::DriveEntry::Kind;

// A label sits between the letter and the media words; a Root entry shows just "/".
INSTANTIATE_TEST_SUITE_P(Entries, DriveWords, ::testing::Values(
    TextCase{"FixedWithLabel", {"C:", Kind::Letter, "Windows", Media::Fixed}, true, "C: Windows (local disk)"},
    TextCase{"FixedWithoutLabel", {"D:", Kind::Letter, "", Media::Fixed}, true, "D: (local disk)"},
    TextCase{"CardReader", {"E:", Kind::Letter, "CANON_DC", Media::Removable}, true, "E: CANON_DC (removable disk)"},
    TextCase{"EmptyCardReader", {"F:", Kind::Letter, "", Media::Removable}, false,
             "F: (removable disk) - not ready"},
    TextCase{"Share", {"Z:", Kind::Letter, "photos", Media::Network}, true, "Z: photos (network drive)"},
    TextCase{"ShareNotAnswering", {"Y:", Kind::Letter, "", Media::Network}, false, "Y: (network drive) - not ready"},
    TextCase{"Disc", {"G:", Kind::Letter, "HOLIDAY_2009", Media::Optical}, true, "G: HOLIDAY_2009 (CD/DVD drive)"},
    TextCase{"RamDisk", {"R:", Kind::Letter, "", Media::RamDisk}, true, "R: (RAM disk)"},
    TextCase{"UnknownKind", {"Q:", Kind::Letter, "", Media::Unknown}, true, "Q:"},
    TextCase{"MountPointWithLabel", {"/media/ann/A", Kind::Volume, "HOLIDAY", Media::Unknown}, true,
             "HOLIDAY (/media/ann/A)"},
    TextCase{"MountPointNotReady", {"/media/ann/B", Kind::Volume, "", Media::Unknown}, false,
             "B (/media/ann/B) - not ready"},
    TextCase{"Root", {"/", Kind::Root, "", Media::Unknown}, true, "/"}),
    testing::CaseName());

// -- Which mounted volumes a person would call drives --------------------------

struct VolumeCase {
    const char* name;
    Volume volume;
    bool offered;
};

class VolumeKind : public ::testing::TestWithParam<VolumeCase> {};

// isPersonalVolume decides from both the mount path and the file-system type.
TEST_P(VolumeKind, OnlyWhatAPersonCallsADriveIsOffered)
{
    EXPECT_EQ(platform::isPersonalVolume(GetParam().volume), GetParam().offered);
}

// Going by these rows, "/" is refused whatever its type, squashfs is refused even under /media,
// tmpfs and cgroup2 are refused under /mnt, the gvfs fuse mount is refused while other fuse types
// are kept, and /run/media itself is refused though volumes under it are kept.
INSTANTIATE_TEST_SUITE_P(Mounts, VolumeKind, ::testing::Values(
    VolumeCase{"UsbStickUnderMedia", {"/media/ann/HOLIDAY", "HOLIDAY", "vfat"}, true},
    VolumeCase{"CardUnderRunMedia", {"/run/media/ann/CARD", "CARD", "exfat"}, true},
    VolumeCase{"SecondDisk", {"/mnt/photos", "", "ext4"}, true},
    VolumeCase{"NetworkShare", {"/mnt/nas", "", "cifs"}, true},
    VolumeCase{"Sshfs", {"/srv/server", "", "fuse.sshfs"}, true},
    VolumeCase{"PhoneOverFuse", {"/media/ann/phone", "", "fuse.jmtpfs"}, true},
    VolumeCase{"SystemRoot", {"/", "", "ext4"}, false},
    VolumeCase{"ContainerRoot", {"/", "", "overlay"}, false},
    VolumeCase{"Proc", {"/proc", "", "proc"}, false},
    VolumeCase{"Sysfs", {"/sys", "", "sysfs"}, false},
    VolumeCase{"DevTmpfs", {"/dev", "", "devtmpfs"}, false},
    VolumeCase{"CgroupOnMnt", {"/mnt/cgroup", "", "cgroup2"}, false},
    VolumeCase{"TmpfsOnMnt", {"/mnt/scratch", "", "tmpfs"}, false},
    VolumeCase{"RunUser", {"/run/user/1000", "", "tmpfs"}, false},
    VolumeCase{"GvfsUnderRun", {"/run/user/1000/gvfs", "", "fuse.gvfsd-fuse"}, false},
    VolumeCase{"RunMediaItself", {"/run/media", "", "ext4"}, false},
    VolumeCase{"SnapLoop", {"/snap/core22/1380", "", "squashfs"}, false},
    VolumeCase{"SquashfsElsewhere", {"/media/ann/image", "", "squashfs"}, false},
    VolumeCase{"Boot", {"/boot", "", "ext4"}, false},
    VolumeCase{"BootEfi", {"/boot/efi", "", "vfat"}, false},
    VolumeCase{"VarLog", {"/var/log", "", "ext4"}, false},
    VolumeCase{"BindMountedHostsFile", {"/etc/hosts", "", "ext4"}, false}),
    testing::CaseName());

// -- What the drive lists offer, and which drive holds a folder ---------------

QString home()
{
    // cleanPath turns separators into "/" and drops a trailing slash, so the expected paths take
    // the form the lists give.
    return QDir::cleanPath(QDir::homePath());
}

QList<Volume> someVolumes()
{
    // The list mixes what the filter must handle: system mounts (/proc, the snap squashfs) to
    // drop, "/", an unsorted order, one mount listed twice and an sshfs mount nested inside it.
    return {{"/proc", "", "proc"},
            {"/media/ann/B", "", "vfat"},
            {"/", "", "ext4"},
            {"/media/ann/A", "HOLIDAY", "vfat"},
            {"/media/ann/A/inner", "", "fuse.sshfs"},
            {"/snap/core22/1380", "", "squashfs"},
            {"/media/ann/A", "HOLIDAY", "vfat"}};
}

TEST(Drives, HomeThenRootThenVolumesEachWithItsName)
{
    BREVORA_POSIX_ONLY("mount points: Windows offers drive letters");
    const platform::ScopedVolumeSource source(someVolumes);
    // Home comes first, then "/", then the kept volumes in path order, with the duplicate listed
    // once.
    EXPECT_EQ(platform::drives(),
              QStringList({home(), "/", "/media/ann/A", "/media/ann/A/inner", "/media/ann/B"}));
    QStringList texts;
    for (const platform::DriveEntry& entry : platform::driveEntries())
        texts << driveText(entry);
    // A volume's label names it where there is one, and its last path part otherwise; home is
    // written as "~ Home".
    EXPECT_EQ(texts, QStringList({"~ Home (" + home() + ")", "/", "HOLIDAY (/media/ann/A)",
                                  "inner (/media/ann/A/inner)", "B (/media/ann/B)"}));
    // driveEntry looks up one drive by its path, and the readiness flag changes only the suffix.
    EXPECT_EQ(driveText(platform::driveEntry("/media/ann/B")), "B (/media/ann/B)");
    EXPECT_EQ(driveText(platform::driveEntry("/media/ann/B"), false), "B (/media/ann/B) - not ready");
}

TEST(Drives, TheSystemsTableGivesMountPointsAndTypes)
{
    BREVORA_POSIX_ONLY("the kernel's mount table");
    QHash<QString, QString> types;
    // This reads the real mount table, so it checks only "/" and the type of /proc.
    for (const Volume& volume : platform::systemMounts())
        types.insert(volume.root, volume.fsType);
    EXPECT_TRUE(types.contains("/"));
    EXPECT_EQ(types.value("/proc"), "proc");
}

struct DriveOfCase {
    const char* name;
    const char* path;   // "~" stands for the home folder
    const char* drive;
};

class DriveOf : public ::testing::TestWithParam<DriveOfCase> {};

// The drive of a folder is the deepest listed drive whose root holds the folder; a drive's root is
// the drive itself here.
TEST_P(DriveOf, IsTheEntryHoldingTheFolder)
{
    BREVORA_POSIX_ONLY("mount points: Windows offers drive letters");
    const platform::ScopedVolumeSource source(someVolumes);
    // The "~" in both the path and the expected drive is replaced, so home rows work on any
    // account.
    const auto expand = [](QString text) { return text.replace("~", home()); };
    EXPECT_EQ(platform::driveOf(expand(GetParam().path)), expand(GetParam().drive));
    EXPECT_EQ(platform::driveRoot(expand(GetParam().drive)), expand(GetParam().drive));
}

// NameSharingAPrefix shows that roots match on whole path parts: ".../AB/x" is not under ".../A",
// so it falls through to "/".
INSTANTIATE_TEST_SUITE_P(Folders, DriveOf, ::testing::Values(
    DriveOfCase{"UnderHome", "~/Pictures/2020", "~"},
    DriveOfCase{"HomeItself", "~", "~"},
    DriveOfCase{"OnAStick", "/media/ann/A/DCIM/100", "/media/ann/A"},
    DriveOfCase{"StickRoot", "/media/ann/A", "/media/ann/A"},
    DriveOfCase{"DeepestVolume", "/media/ann/A/inner/x", "/media/ann/A/inner"},
    DriveOfCase{"NameSharingAPrefix", "/media/ann/AB/x", "/"},
    DriveOfCase{"SystemFolder", "/usr/share", "/"},
    DriveOfCase{"Root", "/", "/"}),
    testing::CaseName());

#ifdef _WIN32
TEST(Drives, LettersInOrderEachWithItsLabelAndKind)
{
    const platform::ScopedVolumeSource source([] {
        // The roots come unsorted, in mixed case and with C: twice, to check that the list sorts,
        // upper-cases and drops duplicates.
        return QList<Volume>{{"Z:\\", "", "", Media::Network},
                             {"C:\\", "Windows", "", Media::Fixed},
                             {"e:\\", "", "", Media::Removable},
                             {"C:\\", "Windows", "", Media::Fixed},
                             {"D:\\", "", "", Media::Optical}};
    });
    EXPECT_EQ(platform::drives(), QStringList({"C:", "D:", "E:", "Z:"}));
    QStringList texts;
    for (const platform::DriveEntry& entry : platform::driveEntries())
        texts << driveText(entry);
    EXPECT_EQ(texts, QStringList({"C: Windows (local disk)", "D: (CD/DVD drive)", "E: (removable disk)",
                                  "Z: (network drive)"}));
    // The lookup ignores the letter's case, and a letter not in the source gives Media::Unknown.
    EXPECT_EQ(platform::driveEntry("e:").media, Media::Removable);
    EXPECT_EQ(platform::driveEntry("M:").media, Media::Unknown);
}

struct LetterOfCase {
    const char* name;
    const char* path;
    const char* drive;
    const char* root;
};

class LetterOf : public ::testing::TestWithParam<LetterOfCase> {};

TEST_P(LetterOf, IsTheLetterTheListKeeps)
{
    // These run without a volume source: forward slashes and lower case become "D:", and driveRoot
    // adds the trailing backslash.
    EXPECT_EQ(platform::driveOf(GetParam().path), GetParam().drive);
    EXPECT_EQ(platform::driveRoot(GetParam().drive), GetParam().root);
}

INSTANTIATE_TEST_SUITE_P(Folders, LetterOf, ::testing::Values(
    LetterOfCase{"Folder", "D:\\Pics\\2009", "D:", "D:\\"},
    LetterOfCase{"ForwardSlashes", "D:/Pics/2009", "D:", "D:\\"},
    LetterOfCase{"LowerCase", "d:\\pics", "D:", "D:\\"},
    LetterOfCase{"DriveRoot", "C:\\", "C:", "C:\\"}),
    testing::CaseName());

/// A letter the system does not have; empty when every one is taken.
QString missingLetter()
{
    // GetLogicalDrives returns a bit mask with bit 0 for A; the scan runs from Z (bit 25) down to
    // D (bit 3), so A to C are never returned.
    const DWORD letters = GetLogicalDrives();
    for (int i = 25; i >= 3; --i) {
        if (!(letters & (DWORD(1) << i)))
            return QString(QChar(u'A' + i)) + u':';
    }
    return {};
}

// A letter whose folder is gone, as scripts/windows/test makes one under
// Wine: listed, and not ready.
TEST(Drives, ALetterWithNothingBehindItIsNotReady)
{
    // The letter comes from the environment and is set up before the run; without it the test is
    // skipped.
    const QString empty = qEnvironmentVariable("BREVORA_EMPTY_DRIVE");
    if (empty.isEmpty())
        GTEST_SKIP() << "Wine: needs the letter scripts/windows/test makes";
    QStringList letters;
    for (const Volume& volume : platform::systemMounts())
        letters << volume.root;
    // systemMounts gives each letter's root with a trailing backslash, e.g. "X:\".
    EXPECT_TRUE(letters.contains(empty + u'\\'));
    EXPECT_FALSE(platform::systemAnswer(empty + u'\\').ready);
}

TEST(Drives, TheSystemGivesItsLettersWithKindsAndAnswersForEach)
{
    QHash<QString, Media> kinds;
    for (const Volume& volume : platform::systemMounts())
        kinds.insert(volume.root, volume.media);
    // The system letter is taken from the first two characters of the root path, e.g. "C:/" gives
    // "C:".
    const QString system = QDir::rootPath().left(2).toUpper();
    ASSERT_TRUE(kinds.contains(system + u'\\')) << system.toStdString();
    EXPECT_EQ(kinds.value(system + u'\\'), Media::Fixed);
    EXPECT_TRUE(platform::systemAnswer(system + u'\\').ready);
    EXPECT_FALSE(platform::malformedPath(system + QStringLiteral("\\Pics")));

    const QString missing = missingLetter();
    ASSERT_FALSE(missing.isEmpty());
    EXPECT_FALSE(kinds.contains(missing + u'\\'));
    const platform::VolumeAnswer answer = platform::systemAnswer(missing + u'\\');
    EXPECT_FALSE(answer.ready);
    EXPECT_TRUE(answer.label.isEmpty());
    // malformedPath is false on an existing drive and true on the missing letter.
    EXPECT_TRUE(platform::malformedPath(missing + QStringLiteral("\\Pics")));
}
#endif

// -- The drive rows run only when the user picks another drive ----------------

/// A drive as the lists name it, with the words they show for it.
struct FakeDrive {
    // The volume as the source reports it.
    Volume volume;
    // The key the list stores as the entry's data and returns from drive().
    QString drive;
    // The item text the list is expected to show.
    QString text;
};

/// A volume named `name`: mounted under /media, or on Windows at `letter`.
FakeDrive fakeDrive(const QString& name, char16_t letter, Media media)
{
#ifdef _WIN32
    const QString drive = QString(QChar(letter)) + u':';
    // On Windows the drive is "X:", its root "X:\" and its text e.g. "S: STICK (removable disk)".
    return {{drive + u'\\', name, "", media}, drive, QStringLiteral("%1 %2 (%3)").arg(drive, name, mediaText(media))};
#else
    Q_UNUSED(letter);
    const QString root = "/media/brevora-test/" + name;
    // On POSIX the root lies under a test folder that is never created, the text is "NAME (root)",
    // and the media does not change the words.
    return {{root, name, "vfat", media}, root, QStringLiteral("%1 (%2)").arg(name, root)};
#endif
}

/// The drive holding the test's folders: "/" as the mount table gives it,
/// or on Windows its letter.
FakeDrive systemDrive(const QString& folder)
{
#ifdef _WIN32
    // The letter is the folder's own, e.g. "c:\tmp" gives "C:".
    const QString drive = folder.left(2).toUpper();
    return {{drive + u'\\', "", "", Media::Fixed}, drive, drive + QStringLiteral(" (local disk)")};
#else
    Q_UNUSED(folder);
    // As an ext4 "/" with no label, the system drive shows just "/".
    return {{"/", "", "ext4"}, "/", "/"};
#endif
}

/// A ready drive one up the list from the system drive: the home entry, or
/// on Windows the letter before.
QString driveAbove(const FakeDrive& system, QList<Volume>& volumes)
{
#ifdef _WIN32
    // The letter one before the system's, e.g. B: for C:, added as a fixed drive so the list sorts
    // it above; the caller's list must be the one the source returns.
    const QString drive = QString(QChar(system.drive.at(0).unicode() - 1)) + u':';
    volumes.append({drive + u'\\', "", "", Media::Fixed});
    return drive;
#else
    Q_UNUSED(system);
    Q_UNUSED(volumes);
    // On POSIX home is always listed before "/", so nothing needs adding.
    return home();
#endif
}

/// The drive letter after the system drive's, for a drive below it.
char16_t letterBelow(const FakeDrive& system)
{
    // The letter after the system's, e.g. D: for C:, so the removable drive sorts just below it.
    return char16_t(system.drive.at(0).unicode() + 1);
}

enum class Act { SameEntryAgain, WheelWithoutFocus, PickAbove, PickMissingStick, StickMounted };
enum class Ends { OnTheSystemDrive, OnTheDriveAbove };

struct DriveChangeCase {
    const char* name;
    Act act;
    Ends ends;             // drive selected afterwards
    bool treeMoves;        // the tree shows that drive's root afterwards
    bool notReady;         // the missing stick is said to be not ready
};

// Members are set up in declaration order: system needs the tree from WindowTest, gone needs
// system, and driveAbove appends to volumes before the source exists. The source captures this, so
// later appends to volumes are seen on the next refresh.
class DriveChange : public testing::WindowTest, public ::testing::WithParamInterface<DriveChangeCase> {
protected:
    FakeDrive system = systemDrive(tree.root());
    FakeDrive gone = fakeDrive("GONE", letterBelow(system), Media::Removable);
    QList<Volume> volumes{system.volume, gone.volume};
    QString above = driveAbove(system, volumes);
    platform::ScopedVolumeSource source{[this] { return volumes; }, [gone = gone](const QString& root) {
        // Every root answers ready except gone's, so picking gone gives the not-ready case.
        return platform::VolumeAnswer{root != platform::driveRoot(gone.drive), {}};
    }};
};

TEST_P(DriveChange, RunsOnlyWhenAnotherDriveIsPicked)
{
    testing::makePath(tree.path("pics"));
    store("Source", tree.path("pics"));
    open();
    auto* list = child<DriveList>("SourceDrive");
    // Reading ends before the first selection is checked.
    testing::waitUntil([list] { return !list->reading(); });
    ASSERT_EQ(list->drive(), system.drive);
    // Counts only user picks; the checks at the end tell which actions count.
    QSignalSpy picks(list, &DriveList::drivePicked);
    const FakeDrive stick = fakeDrive("STICK", u'S', Media::Removable);

    switch (GetParam().act) {
    case Act::SameEntryAgain:
        // What Qt sends when the open list is closed on the entry already chosen.
        emit list->activated(list->currentIndex());
        break;
    case Act::WheelWithoutFocus: {
        // Without focus the wheel must not move the selection; DriveListAlone checks the
        // StrongFocus policy this relies on.
        ASSERT_FALSE(list->hasFocus());
        const QPoint at = list->rect().center();
        // A delta of -120 is one wheel notch down in Qt's units of eighths of a degree.
        QWheelEvent notch(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &notch);
        break;
    }
    case Act::PickAbove:
        // Up from the system drive lands on the entry above: home on POSIX, the letter before on
        // Windows.
        QTest::keyClick(list, Qt::Key_Up);
        break;
    case Act::PickMissingStick:
        // Down lands on gone, which answers not ready.
        QTest::keyClick(list, Qt::Key_Down);
        break;
    case Act::StickMounted:
        // The stick must appear after a refresh with its own words, and the selection must not
        // move to it.
        volumes.append(stick.volume);
        list->refresh();
        testing::waitUntil([list] { return !list->reading(); });
        EXPECT_NE(list->findData(stick.drive), -1);
        EXPECT_EQ(list->itemText(list->findData(stick.drive)), stick.text);
        break;
    }
    // A pick moves the tree, or says the drive is not ready, once the drive
    // has answered.
    settle();

    // Only a ready pick moves the window's drive; every other case stays on the system drive.
    const QString drive = GetParam().ends == Ends::OnTheDriveAbove ? above : system.drive;
    EXPECT_EQ(list->drive(), drive);
    EXPECT_EQ(window->drive(Control::SourceDrive), drive);
    EXPECT_EQ(window->path(Control::SourceDirectory),
              GetParam().treeMoves ? platform::driveRoot(drive) : tree.path("pics"));
    if (GetParam().notReady) {
        EXPECT_EQ(dialogs.messages, std::vector<QString>{"The drive " + gone.drive + " is not ready."});
    } else {
        EXPECT_TRUE(dialogs.messages.empty());
    }
    // Both key picks emit drivePicked, even the not-ready one; re-choosing the entry, the wheel
    // and a refresh emit nothing.
    const bool picked = GetParam().act == Act::PickAbove || GetParam().act == Act::PickMissingStick;
    EXPECT_EQ(picks.count(), picked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Picks, DriveChange, ::testing::Values(
    DriveChangeCase{"SameEntryAgain", Act::SameEntryAgain, Ends::OnTheSystemDrive, false, false},
    DriveChangeCase{"WheelWithoutFocus", Act::WheelWithoutFocus, Ends::OnTheSystemDrive, false, false},
    DriveChangeCase{"AnotherDrive", Act::PickAbove, Ends::OnTheDriveAbove, true, false},
    DriveChangeCase{"DriveNotReady", Act::PickMissingStick, Ends::OnTheSystemDrive, false, true},
    DriveChangeCase{"StickMountedWhileRunning", Act::StickMounted, Ends::OnTheSystemDrive, false, false}),
    testing::CaseName());

// -- A volume that does not answer holds nothing up ---------------------------

/// One volume hangs when asked until the test has ended; the others answer.
class HangingVolume : public testing::WindowTest {
protected:

    // The state shared between the test and the hanging answer function.
    struct Gate {
        // Released to let the hung answer return.
        QSemaphore open;
        // How many times the hung root was asked.
        std::atomic<int> asked{0};
        // Set once the hung answer has returned.
        std::atomic<bool> answered{false};
    };

    void TearDown() override
    {
        // The release comes before the base teardown, so a blocked answer returns at once and does
        // not wait out its timeout.
        gate->open.release();
        WindowTest::TearDown();
    }

    // The answer function holds its own copy of the pointer, so the Gate lives as long as a
    // question is still out.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    FakeDrive system = systemDrive(tree.root());
    FakeDrive hung = fakeDrive("HUNG", u'H', Media::Network);
    platform::ScopedVolumeSource source{
        [volumes = QList<Volume>{system.volume, hung.volume}] { return volumes; },
        [gate = gate, root = platform::driveRoot(hung.drive)](const QString& asked) {
            if (asked == root) {
                ++gate->asked;
                // Far longer than the test: a window that waited for the
                // volume would go on only after it.
                gate->open.tryAcquire(1, 60000);
                gate->answered = true;
            }
            return platform::VolumeAnswer{true, {}};
        }};
};

TEST_F(HangingVolume, IsShownAsNotReadyWhileTheWindowKeepsAnswering)
{
    // This bound only limits how long the waits run; it is shorter than the hung answer's timeout.
    const std::chrono::seconds patience(30);
    open();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // A 5 ms timer counts ticks, and more ticks while the volume hangs show that the event loop
    // still runs.
    tick.start(5);
    auto* list = child<DriveList>("TargetDrive");

    ASSERT_TRUE(testing::waitUntil([&] { return gate->asked > 0; }, patience));
    const int asking = ticks;
    // Ten ticks go by after the question, with no answer yet.
    ASSERT_TRUE(testing::waitUntil([&] { return ticks >= asking + 10; }, patience));
    EXPECT_FALSE(gate->answered);
    // The list finishes reading without the hung answer and marks that drive not ready.
    ASSERT_TRUE(testing::waitUntil([&] { return !list->reading(); }, patience));
    EXPECT_EQ(list->itemText(list->findData(hung.drive)), hung.text + " - not ready");
    EXPECT_EQ(list->itemText(list->findData(system.drive)), system.text);

    // Picked, it is asked again; the window turns until it counts as not
    // ready, and the tree stays where it was.
    const QString target = window->path(Control::TargetDirectory);
    const int picking = ticks;
    list->setCurrentIndex(list->findData(hung.drive));
    // Picking it asks again, and the not-ready message comes while the answer is still blocked.
    ASSERT_TRUE(testing::waitUntil([&] { return !dialogs.messages.empty(); }, patience));
    EXPECT_GT(ticks, picking);
    EXPECT_FALSE(gate->answered);
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"The drive " + hung.drive + " is not ready."});
    // The selection goes back to the drive holding the target folder.
    EXPECT_EQ(list->drive(), platform::driveOf(target));
    EXPECT_EQ(window->path(Control::TargetDirectory), target);
    // Both lists and the pick asked it; one question was ever out.
    EXPECT_EQ(gate->asked, 1);
}

TEST_F(HangingVolume, AFolderPickedBeforeThePickedDriveAnswersStands)
{
    testing::makePath(tree.path("small/a"));
    store("Target", tree.path("small"));
    open();
    auto* list = child<DriveList>("TargetDrive");
    const QString drive = list->drive();
    // The hung drive is picked, and then a folder is picked before the drive answers.
    list->setCurrentIndex(list->findData(hung.drive));
    FolderList* target = child<FolderList>("TargetDirectory");
    target->setPath(tree.path("small/a"));
    emit target->folderPicked(tree.path("small/a"));

    // The drive answers that it is ready, too late for the pick.
    gate->open.release();
    list->refresh();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return list->itemText(list->findData(hung.drive)) == hung.text; },
        std::chrono::seconds(30)));
    // Queued results of the old drive pick are delivered before the checks.
    QCoreApplication::processEvents();

    // The folder pick stands, the drive stays where it was, and no message is shown.
    EXPECT_EQ(window->path(Control::TargetDirectory), tree.path("small/a"));
    EXPECT_EQ(list->drive(), drive);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(DriveListAlone, AVolumeLeavingDisappearsUnlessItIsTheSelectedOne)
{
    const FakeDrive a = fakeDrive("A", u'A', Media::Removable);
    const FakeDrive b = fakeDrive("B", u'B', Media::Removable);
    QList<Volume> volumes{a.volume, b.volume};
    const platform::ScopedVolumeSource source([&] { return volumes; });
    DriveList list;
    testing::waitUntil([&] { return !list.reading(); });
    list.setDrive(a.drive);
    // Every volume leaves: B disappears, but A stays because it is selected.
    volumes.clear();
    list.refresh();
    testing::waitUntil([&] { return !list.reading(); });
    EXPECT_EQ(list.findData(b.drive), -1);
    EXPECT_EQ(list.drive(), a.drive);
    // Besides the selected drive, home and "/" stay where there are no letters.
#ifdef _WIN32
    EXPECT_EQ(list.count(), 1);
#else
    // On POSIX the selected drive, home and "/" remain, giving 3.
    EXPECT_EQ(list.count(), 3);
#endif
    // StrongFocus takes focus from tab and click but not from the wheel, which is what
    // WheelWithoutFocus relies on.
    EXPECT_EQ(list.focusPolicy(), Qt::StrongFocus);
}

enum class Shown {
    Whole,
    MountPointCut,  // the name whole, the start of the mount point (a letter's label), then "…"
    StartOnly,      // the name alone is too wide: its start, then "…"
    NotOffered,     // no such drive on this system
};

struct ElideCase {
    const char* name;
    const char* mount;  // made in a scratch folder; "~" for home, none for the root
    const char* label;
    Shown shown;
    Shown onWindows;  // where a drive letter stands for the mount point
};

class DriveListText : public ::testing::TestWithParam<ElideCase> {};

TEST_P(DriveListText, KeepsTheNameAndTheStartOfTheMountPointAndGivesTheWholeTextAsTooltipAndName)
{
    const QString label = QString::fromUtf8(GetParam().label);
#ifdef _WIN32
    const Shown expected = GetParam().onWindows;
    if (expected == Shown::NotOffered)
        GTEST_SKIP() << "mount points: Windows offers drive letters";
    // On Windows a row with a mount uses E:, and the root row uses the system letter.
    const QString mount = *GetParam().mount ? QStringLiteral("E:") : QDir::rootPath().left(2).toUpper();
    QList<Volume> volumes{{mount + u'\\', label, "", Media::Fixed}};
    const platform::ScopedVolumeSource source([&] { return volumes; }, [](const QString&) {
        return platform::VolumeAnswer{true, {}};
    });
    // On Windows the letter is the name and the label is the part that gets cut.
    const QString name = mount;
    const QString cut = label;
#else
    const Shown expected = GetParam().shown;
    const bool home = QByteArray(GetParam().mount) == "~";
    QTemporaryDir scratch;
    // On POSIX the mount is home, a new folder in the scratch folder, or "/" when the row gives
    // none.
    const QString mount = home ? QDir::homePath()
                               : *GetParam().mount ? scratch.path() + u'/' + GetParam().mount : QStringLiteral("/");
    ASSERT_TRUE(QDir().mkpath(mount));
    QList<Volume> volumes{{mount, label, "vfat"}};
    const platform::ScopedVolumeSource source([&] { return volumes; });
    // The name the list shows first: "~ Home" for home, and otherwise the mount's last path part.
    const QString name = home ? QStringLiteral("~ Home") : QFileInfo(mount).fileName();
    const QString cut = mount;
#endif
    DriveList list;
    // 113 × 21 pixels, the size the window gives the list, is the width the shown text must fit.
    list.resize(113, 21);  // the window's drive list
    list.setDrive(mount);
    testing::waitUntil([&] { return !list.reading(); });
    // currentText is the whole text; the tooltip and the accessible name must equal it even when
    // the shown text is cut.
    const QString whole = list.currentText();
    ASSERT_TRUE(whole.contains(mount)) << whole.toStdString();
    EXPECT_EQ(list.toolTip(), whole);
    EXPECT_EQ(list.accessibleName(), whole);
    const QString shown = list.shownText();
    const QChar ellipsis(0x2026);
    switch (expected) {
    case Shown::Whole:
        EXPECT_EQ(shown, whole);
        break;
    case Shown::MountPointCut: {
        // "~ Home (/tmp/w…)": what is left out is the end of the mount point.
        const qsizetype gap = shown.indexOf(ellipsis);
        ASSERT_GT(gap, 0) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(name + u' ')) << shown.toStdString();
        const QString start = shown.left(gap);
        ASSERT_TRUE(whole.startsWith(start)) << shown.toStdString();
        EXPECT_TRUE(cut.startsWith(start.mid(whole.indexOf(cut))) && start.size() > whole.indexOf(cut))
            << "some of the mount point shows: " << shown.toStdString();
        EXPECT_EQ(shown.mid(gap + 1), whole.mid(whole.indexOf(cut) + cut.size())) << shown.toStdString();
        break;
    }
    case Shown::StartOnly:
        // Only the start of the text is kept: shown minus its last character must begin the whole
        // text.
        EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
        EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        break;
    case Shown::NotOffered:
        break;
    }
    // Whatever the case, the shown text fits the list's 113 pixels.
    EXPECT_LE(list.fontMetrics().horizontalAdvance(shown), 113);

    // Another selection describes itself anew.
    list.setDrive(QDir::homePath());
    EXPECT_EQ(list.toolTip(), list.currentText());
    EXPECT_EQ(list.accessibleName(), list.currentText());
}

// Root is short enough to show whole; Home and LongMountPoint need a long path, which a drive
// letter never has, so Windows skips them; the last row's name alone overflows.
INSTANTIATE_TEST_SUITE_P(Entries, DriveListText, ::testing::Values(
    ElideCase{"Root", "", "", Shown::Whole, Shown::Whole},
    ElideCase{"Home", "~", "", Shown::MountPointCut, Shown::NotOffered},
    ElideCase{"LongMountPoint", "CARD", "", Shown::MountPointCut, Shown::NotOffered},
    // A letter's label gives way where a mount point's last part is the name.
    ElideCase{"NameTooLongItself", "Holiday photographs of the family", "Holiday photographs of the family 2019",
              Shown::StartOnly, Shown::StartOnly}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
