#include <QComboBox>
#include <QDir>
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

#include "drivelist.h"
#include "folderlist.h"
#include "platform.h"
#include "windowfixture.h"

namespace brevora {
namespace {

using platform::Volume;

// -- Which mounted volumes a person would call drives --------------------------

struct VolumeCase {
    const char* name;
    Volume volume;
    bool offered;
};

class VolumeKind : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeKind, OnlyWhatAPersonCallsADriveIsOffered)
{
    EXPECT_EQ(platform::isPersonalVolume(GetParam().volume), GetParam().offered);
}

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
    return QDir::cleanPath(QDir::homePath());
}

QList<Volume> someVolumes()
{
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
    const platform::ScopedVolumeSource source(someVolumes);
    EXPECT_EQ(platform::drives(),
              QStringList({home(), "/", "/media/ann/A", "/media/ann/A/inner", "/media/ann/B"}));
    QStringList texts;
    for (const platform::DriveEntry& entry : platform::driveEntries())
        texts << driveText(entry);
    EXPECT_EQ(texts, QStringList({"~ Home (" + home() + ")", "/", "HOLIDAY (/media/ann/A)",
                                  "inner (/media/ann/A/inner)", "B (/media/ann/B)"}));
    EXPECT_EQ(driveText(platform::driveEntry("/media/ann/B")), "B (/media/ann/B)");
    EXPECT_EQ(driveText(platform::driveEntry("/media/ann/B"), false), "B (/media/ann/B) - not ready");
}

TEST(Drives, TheSystemsTableGivesMountPointsAndTypes)
{
    QHash<QString, QString> types;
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

TEST_P(DriveOf, IsTheEntryHoldingTheFolder)
{
    const platform::ScopedVolumeSource source(someVolumes);
    const auto expand = [](QString text) { return text.replace("~", home()); };
    EXPECT_EQ(platform::driveOf(expand(GetParam().path)), expand(GetParam().drive));
    EXPECT_EQ(platform::driveRoot(expand(GetParam().drive)), expand(GetParam().drive));
}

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

// -- The drive rows run only when the user picks another drive ----------------

enum class Act { SameEntryAgain, WheelWithoutFocus, PickHome, PickMissingStick, StickMounted };

struct DriveChangeCase {
    const char* name;
    Act act;
    const char* drive;     // drive selected afterwards; "~" for home
    bool treeMoves;        // the tree shows that drive's root afterwards
    const char* message;   // empty when none
};

class DriveChange : public testing::WindowTest, public ::testing::WithParamInterface<DriveChangeCase> {
protected:
    QList<Volume> volumes{{"/", "", "ext4"}, {"/media/brevora-test/GONE", "GONE", "vfat"}};
    platform::ScopedVolumeSource source{[this] { return volumes; }, [](const QString& root) {
        return platform::VolumeAnswer{!root.endsWith("GONE"), {}};
    }};
};

TEST_P(DriveChange, RunsOnlyWhenAnotherDriveIsPicked)
{
    testing::makePath(tree.path("pics"));
    store("Source", tree.path("pics"));
    open();
    auto* list = child<DriveList>("SourceDrive");
    testing::waitUntil([list] { return !list->reading(); });
    ASSERT_EQ(list->drive(), "/");
    QSignalSpy picks(list, &DriveList::drivePicked);

    switch (GetParam().act) {
    case Act::SameEntryAgain:
        // What Qt sends when the open list is closed on the entry already chosen.
        emit list->activated(list->currentIndex());
        break;
    case Act::WheelWithoutFocus: {
        ASSERT_FALSE(list->hasFocus());
        const QPoint at = list->rect().center();
        QWheelEvent notch(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &notch);
        break;
    }
    case Act::PickHome:
        QTest::keyClick(list, Qt::Key_Up);
        break;
    case Act::PickMissingStick:
        QTest::keyClick(list, Qt::Key_Down);
        break;
    case Act::StickMounted:
        volumes.append({"/media/brevora-test/STICK", "", "vfat"});
        list->refresh();
        testing::waitUntil([list] { return !list->reading(); });
        EXPECT_NE(list->findData("/media/brevora-test/STICK"), -1);
        EXPECT_EQ(list->itemText(list->findData("/media/brevora-test/STICK")), "STICK (/media/brevora-test/STICK)");
        break;
    }
    // A pick moves the tree, or says the drive is not ready, once the drive
    // has answered.
    settle();

    const QString drive = QString(GetParam().drive).replace("~", home());
    EXPECT_EQ(list->drive(), drive);
    EXPECT_EQ(window->drive(Control::SourceDrive), drive);
    EXPECT_EQ(window->path(Control::SourceDirectory), GetParam().treeMoves ? drive : tree.path("pics"));
    if (*GetParam().message) {
        EXPECT_EQ(dialogs.messages, std::vector<QString>{GetParam().message});
    } else {
        EXPECT_TRUE(dialogs.messages.empty());
    }
    const bool picked = GetParam().act == Act::PickHome || GetParam().act == Act::PickMissingStick;
    EXPECT_EQ(picks.count(), picked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Picks, DriveChange, ::testing::Values(
    DriveChangeCase{"SameEntryAgain", Act::SameEntryAgain, "/", false, ""},
    DriveChangeCase{"WheelWithoutFocus", Act::WheelWithoutFocus, "/", false, ""},
    DriveChangeCase{"AnotherDrive", Act::PickHome, "~", true, ""},
    DriveChangeCase{"DriveNotReady", Act::PickMissingStick, "/", false,
                    "The drive /media/brevora-test/GONE is not ready."},
    DriveChangeCase{"StickMountedWhileRunning", Act::StickMounted, "/", false, ""}),
    testing::CaseName());

// -- A volume that does not answer holds nothing up ---------------------------

/// One volume hangs when asked until the test has ended; the others answer.
class HangingVolume : public testing::WindowTest {
protected:
    static constexpr const char* kHung = "/media/brevora-test/HUNG";

    struct Gate {
        QSemaphore open;
        std::atomic<int> asked{0};
        std::atomic<bool> answered{false};
    };

    void TearDown() override
    {
        gate->open.release();
        WindowTest::TearDown();
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    platform::ScopedVolumeSource source{
        [] { return QList<Volume>{{"/", "", "ext4"}, {kHung, "HUNG", "nfs"}}; },
        [gate = gate](const QString& root) {
            if (root == kHung) {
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
    const std::chrono::seconds patience(30);
    open();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    auto* list = child<DriveList>("TargetDrive");

    ASSERT_TRUE(testing::waitUntil([&] { return gate->asked > 0; }, patience));
    const int asking = ticks;
    ASSERT_TRUE(testing::waitUntil([&] { return ticks >= asking + 10; }, patience));
    EXPECT_FALSE(gate->answered);
    ASSERT_TRUE(testing::waitUntil([&] { return !list->reading(); }, patience));
    EXPECT_EQ(list->itemText(list->findData(kHung)), "HUNG (/media/brevora-test/HUNG) - not ready");
    EXPECT_EQ(list->itemText(list->findData("/")), "/");

    // Picked, it is asked again; the window turns until it counts as not
    // ready, and the tree stays where it was.
    const QString target = window->path(Control::TargetDirectory);
    const int picking = ticks;
    list->setCurrentIndex(list->findData(kHung));
    ASSERT_TRUE(testing::waitUntil([&] { return !dialogs.messages.empty(); }, patience));
    EXPECT_GT(ticks, picking);
    EXPECT_FALSE(gate->answered);
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"The drive /media/brevora-test/HUNG is not ready."});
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
    list->setCurrentIndex(list->findData(kHung));
    FolderList* target = child<FolderList>("TargetDirectory");
    target->setPath(tree.path("small/a"));
    emit target->folderPicked(tree.path("small/a"));

    // The drive answers that it is ready, too late for the pick.
    gate->open.release();
    list->refresh();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return list->itemText(list->findData(kHung)) == "HUNG (/media/brevora-test/HUNG)"; },
        std::chrono::seconds(30)));
    QCoreApplication::processEvents();

    EXPECT_EQ(window->path(Control::TargetDirectory), tree.path("small/a"));
    EXPECT_EQ(list->drive(), drive);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(DriveListAlone, AVolumeLeavingDisappearsUnlessItIsTheSelectedOne)
{
    QList<Volume> volumes{{"/media/ann/A", "A", "vfat"}, {"/media/ann/B", "B", "vfat"}};
    const platform::ScopedVolumeSource source([&] { return volumes; });
    DriveList list;
    testing::waitUntil([&] { return !list.reading(); });
    list.setDrive("/media/ann/A");
    volumes.clear();
    list.refresh();
    testing::waitUntil([&] { return !list.reading(); });
    EXPECT_EQ(list.findData("/media/ann/B"), -1);
    EXPECT_EQ(list.drive(), "/media/ann/A");
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.focusPolicy(), Qt::StrongFocus);
}

struct ElideCase {
    const char* name;
    const char* mount;  // made in a scratch folder; none for the root
    const char* label;
    bool elided;
};

class DriveListText : public ::testing::TestWithParam<ElideCase> {};

TEST_P(DriveListText, ElidesInTheMiddleAndGivesTheWholeTextAsTooltipAndName)
{
    QTemporaryDir scratch;
    const QString mount = *GetParam().mount ? scratch.path() + u'/' + GetParam().mount : QStringLiteral("/");
    ASSERT_TRUE(QDir().mkpath(mount));
    QList<Volume> volumes{{mount, GetParam().label, "vfat"}};
    const platform::ScopedVolumeSource source([&] { return volumes; });
    DriveList list;
    list.resize(113, 21);  // the window's drive list
    list.setDrive(mount);
    testing::waitUntil([&] { return !list.reading(); });
    const QString whole = list.currentText();
    ASSERT_TRUE(whole.contains(mount)) << whole.toStdString();
    EXPECT_EQ(list.toolTip(), whole);
    EXPECT_EQ(list.accessibleName(), whole);
    const QString shown = list.shownText();
    EXPECT_EQ(shown != whole, GetParam().elided) << shown.toStdString();
    if (GetParam().elided) {
        const qsizetype gap = shown.indexOf(QChar(0x2026));
        ASSERT_GT(gap, 0) << shown.toStdString();
        EXPECT_TRUE(whole.startsWith(shown.left(gap))) << shown.toStdString();
        EXPECT_TRUE(whole.endsWith(shown.mid(gap + 1))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(u')')) << "the end of the mount point shows";
    }

    // Another selection describes itself anew.
    list.setDrive(QDir::homePath());
    EXPECT_EQ(list.toolTip(), list.currentText());
    EXPECT_EQ(list.accessibleName(), list.currentText());
}

INSTANTIATE_TEST_SUITE_P(Entries, DriveListText, ::testing::Values(
    ElideCase{"Root", "", "", false},
    ElideCase{"LongMountPoint", "Holiday photographs of the family", "", true},
    ElideCase{"LongLabel", "CARD", "Holiday photographs of the family 2019", true}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
