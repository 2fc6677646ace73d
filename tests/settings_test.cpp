/*
 * Tests how the form's settings are restored at start-up and stored again, using an INI store in a
 * temporary tree and a fake window. Startup reads the store through SettingsStore and FormSettings
 * into State and the window. The derived RefusingWindow can make setPath throw FsError a set
 * number of times, to show which failures fall back and retry and which end the restore.
 * StoreSettings writes the values back, and the time per image is kept as text in hundredths with
 * a leading space (0.75 becomes " 75"). The final tests use a native store under a scratch
 * organisation named after the process id, and check that a file written by the last release is
 * read and written back unchanged.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "presenterdriver.h"
#include "fakewindow.h"
#include "platform/filesystem.h"
#include "fixtures.h"
#include "platform/platform.h"
#include "formsettings.h"
#include "settingsstore.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::FakeWindow;
using testing::TempTree;

/// A window whose folder trees refuse paths a given number of times.
class RefusingWindow : public FakeWindow {
public:
    // Throws while refusals is positive, using up one each time, and then behaves like FakeWindow.
    void setPath(Control c, const QString& p) override
    {
        if (refusals > 0) {
            --refusals;
            throw FsError(kind, p);
        }
        FakeWindow::setPath(c, p);
    }
    int refusals = 0;
    // BadName by default; OtherFailureEndsTheRestoreAtThatStep changes it to NotFound.
    FsError::Kind kind = FsError::Kind::BadName;
};

class Settings : public ::testing::Test {
protected:
    // Writes under the "Directories" group, the same group the store reads.
    void store(const QString& key, const QString& value) { ini.setValue("Directories/" + key, value); }
    void startUp() { Startup(state, window, settings); }

    TempTree tree;
    // Members are initialised in declaration order, so ini, state and window exist before the
    // stores that hold references to them.
    QSettings ini{tree.path("store.ini"), QSettings::IniFormat};
    State state;
    RefusingWindow window;
    SettingsStore stored{ini};
    FormSettings settings{stored, state, window};
};

TEST_F(Settings, EmptyStoreGivesEmptyFieldsA640BoxAndTheFallbackFolders)
{
    startUp();
    EXPECT_EQ(state.copy.preset, Preset::PhotoShop11);
    EXPECT_EQ(window.items(Control::QualityCombo),
              QStringList({"PhotoShop 11", "Normal Web", "Low Web", "Very Low Web"}));
    // The size texts stay empty, yet the box still comes out at 640 by 640.
    EXPECT_EQ(window.text(Control::IWidth), "");
    EXPECT_EQ(window.text(Control::IHeight), "");
    EXPECT_EQ(state.copy.boxWidth, 640);
    EXPECT_EQ(state.copy.boxHeight, 640);
    EXPECT_EQ(window.path(Control::SourceDirectory), platform::fallbackFolder());
    EXPECT_EQ(window.path(Control::TargetDirectory), platform::fallbackFolder());
    EXPECT_EQ(window.drive(Control::SourceDrive), platform::driveOf(platform::fallbackFolder()));
}

struct BoxCase {
    const char* name;
    const char* width;
    const char* height;
    int boxWidth;
    int boxHeight;
};

class RestoredBox : public Settings, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(RestoredBox, KeepsTheTextsAndComputesTheBox)
{
    store("IWidth", GetParam().width);
    store("IHeight", GetParam().height);
    startUp();
    EXPECT_EQ(window.text(Control::IWidth), GetParam().width);
    EXPECT_EQ(window.text(Control::IHeight), GetParam().height);
    EXPECT_EQ(state.copy.boxWidth, GetParam().boxWidth);
    EXPECT_EQ(state.copy.boxHeight, GetParam().boxHeight);
}

// A zero width falls back for the whole box (640 by 640, not 640 by 600), and "1024px" gives 1024
// while the text is kept as typed.
INSTANTIATE_TEST_SUITE_P(Boxes, RestoredBox, ::testing::Values(
    BoxCase{"EightHundredBySixHundred", "800", "600", 800, 600},
    BoxCase{"ZeroWidthFallsBackTo640", "0", "600", 640, 640},
    BoxCase{"TextWithUnit", "1024px", "768", 1024, 768}),
    testing::CaseName());

TEST_F(Settings, KeepsARememberedFolderWithOnlySubfoldersOrNothing)
{
    // library holds only a subfolder and empty holds nothing, and both are still kept.
    testing::makePath(tree.path("library/2009"));
    testing::makePath(tree.path("empty"));
    store("Source", tree.path("library"));
    store("Target", tree.path("empty"));
    startUp();
    EXPECT_EQ(window.path(Control::SourceDirectory), tree.path("library"));
    EXPECT_EQ(window.path(Control::TargetDirectory), tree.path("empty"));
}

TEST_F(Settings, AMissingRememberedFolderFallsBack)
{
    store("Source", tree.path("gone"));
    store("Target", tree.root());
    startUp();
    EXPECT_EQ(window.path(Control::SourceDirectory), platform::fallbackFolder());
    EXPECT_EQ(window.path(Control::TargetDirectory), tree.root());
}

struct LockedCase {
    const char* name;
    const char* key;  // the remembered folder that is locked
    mode_t mode;
    bool kept;
};

class LockedRememberedFolder : public Settings, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedRememberedFolder, AsUnprivilegedUserFallsBackToHomeUnlessItLists)
{
    // Skipped off POSIX, and also for a user that reads every folder, since permission bits would
    // not hold such a user back.
    BREVORA_POSIX_ONLY("folder permission bits");
    if (brevora::testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the LockedRememberedFolderAsNobody test";
    testing::makePath(tree.path("locked/inside"));
    testing::makePath(tree.path("open"));
    const bool source = QLatin1String(GetParam().key) == QLatin1String("Source");
    store("Source", tree.path(source ? "locked" : "open"));
    store("Target", tree.path(source ? "open" : "locked"));
    const QByteArray locked = QFile::encodeName(tree.path("locked"));
    // The mode is applied before start-up and set back to 0755 right after it, so the tree can be
    // removed.
    ASSERT_EQ(::chmod(locked.constData(), GetParam().mode), 0);
    startUp();
    ::chmod(locked.constData(), 0755);

    const QString expected = GetParam().kept ? tree.path("locked") : platform::fallbackFolder();
    EXPECT_EQ(window.path(source ? Control::SourceDirectory : Control::TargetDirectory), expected);
    EXPECT_EQ(window.path(source ? Control::TargetDirectory : Control::SourceDirectory), tree.path("open"));
    // Marked as a fallback only when the target was the locked folder and it was not kept.
    EXPECT_EQ(state.TargetFallback, !source && !GetParam().kept);
}

// 0311 can be searched but not listed, so it falls back; 0555 can be listed, so it is kept
// although it cannot be written.
INSTANTIATE_TEST_SUITE_P(Modes, LockedRememberedFolder, ::testing::Values(
    LockedCase{"SourceWithNoRights", "Source", 0, false},
    LockedCase{"SourceSearchableButNotReadable", "Source", 0311, false},
    LockedCase{"SourceReadableButNotWritableIsKept", "Source", 0555, true},
    LockedCase{"TargetWithNoRights", "Target", 0, false},
    LockedCase{"TargetReadableButNotWritableIsKept", "Target", 0555, true}),
    testing::CaseName());

TEST_F(Settings, StoreThenRestoreGivesTheSameValues)
{
    testing::makePath(tree.path("a"));
    testing::makePath(tree.path("b"));
    window.setPath(Control::SourceDirectory, tree.path("a"));
    window.setPath(Control::TargetDirectory, tree.path("b"));
    window.setText(Control::IWidth, "1200");
    window.setText(Control::IHeight, "900");
    state.TimePerImage = 1.25;
    settings.StoreSettings();

    State restored;
    FakeWindow fresh;
    SettingsStore reopened(ini);
    FormSettings again(reopened, restored, fresh);
    Startup(restored, fresh, again);
    EXPECT_EQ(fresh.path(Control::SourceDirectory), tree.path("a"));
    EXPECT_EQ(fresh.path(Control::TargetDirectory), tree.path("b"));
    EXPECT_EQ(restored.copy.boxWidth, 1200);
    EXPECT_EQ(restored.copy.boxHeight, 900);
    // 1.25 is stored in hundredths with a leading space, giving " 125".
    EXPECT_EQ(again.storedTimePerImage(), " 125");
}

TEST_F(Settings, TimePerImageIsWrittenWithAPointWhateverTheLocale)
{
    const QLocale previous;
    // German formatting uses a decimal comma, yet 0.755 must be stored as " 75.5"; the default
    // locale is restored so later tests see it unchanged.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    state.TimePerImage = 0.755;
    settings.StoreSettings();
    QLocale::setDefault(previous);
    EXPECT_EQ(settings.storedTimePerImage(), " 75.5");
}

TEST_F(Settings, BadFileNameFallsBackAndRetriesTheStepOnce)
{
    store("IWidth", "800");
    store("IHeight", "600");
    // One BadName refusal makes the source fall back and the step run again once, so the stored
    // 800 still reaches the box.
    window.refusals = 1;
    startUp();
    EXPECT_EQ(window.path(Control::SourceDirectory), platform::fallbackFolder());
    EXPECT_EQ(state.copy.boxWidth, 800);
    EXPECT_TRUE(state.TargetFallback);
}

TEST_F(Settings, PersistentBadFileNameStillEndsStartUp)
{
    store("IWidth", "800");
    window.refusals = 1000;
    startUp();
    // Exactly two refusals are used, the first try and its single retry, and then start-up ends
    // with the width text left empty.
    EXPECT_EQ(window.refusals, 998);
    EXPECT_EQ(window.text(Control::IWidth), "");
    EXPECT_TRUE(state.TargetFallback);
}

TEST_F(Settings, AScanThatFailsEarlyKeepsTheLearnedTime)
{
    store("Timeperimage", " 120");
    window.setPath(Control::SourceDirectory, tree.path("gone"));
    testing::FakeDialogs dialogs;
    testing::FakeClock clock;
    testing::PresenterDriver engine(state, window, dialogs, settings, clock);
    // The missing source folder stops the scan early, and the stored " 120" must survive.
    engine.ScanAndStore();
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"Folders not selected. Select them and Scan again"});
    EXPECT_EQ(settings.storedTimePerImage(), " 120");
}

struct UnusableTimeCase {
    const char* name;
    const char* stored;
};

class UnusableStoredTime : public Settings, public ::testing::WithParamInterface<UnusableTimeCase> {};

TEST_P(UnusableStoredTime, IsNeverWrittenBackAsSuch)
{
    store("Timeperimage", GetParam().stored);
    testing::makePath(tree.path("a"));
    testing::makePath(tree.path("b"));
    window.setPath(Control::SourceDirectory, tree.path("a"));
    window.setPath(Control::TargetDirectory, tree.path("b"));
    testing::FakeDialogs dialogs;
    testing::FakeClock clock;
    testing::PresenterDriver engine(state, window, dialogs, settings, clock);
    engine.ScanAndStore();
    // inf, nan and 1e999 are all replaced by " 75" once a scan over existing folders stores the
    // settings.
    EXPECT_EQ(settings.storedTimePerImage(), " 75");
}

INSTANTIATE_TEST_SUITE_P(Texts, UnusableStoredTime, ::testing::Values(
    UnusableTimeCase{"Infinite", "inf"},
    UnusableTimeCase{"NotANumber", "nan"},
    UnusableTimeCase{"TooLargeForADouble", "1e999"}),
    testing::CaseName());

TEST_F(Settings, ATimeThatIsNotFiniteLeavesTheStoredOne)
{
    store("Timeperimage", " 120");
    // Neither infinity nor NaN may overwrite the stored " 120".
    for (const double perImage : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        state.TimePerImage = perImage;
        settings.StoreSettings();
        EXPECT_EQ(settings.storedTimePerImage(), " 120");
    }
}

TEST_F(Settings, OnlyAFallenBackTargetIsMarkedAsNotChosen)
{
    store("Source", tree.root());
    store("Target", tree.path("gone"));
    startUp();
    EXPECT_TRUE(state.TargetFallback);

    State again;
    FakeWindow fresh;
    store("Target", tree.root());
    SettingsStore reopened(ini);
    FormSettings chosen(reopened, again, fresh);
    Startup(again, fresh, chosen);
    // A target restored from a folder that exists is not marked as a fallback.
    EXPECT_FALSE(again.TargetFallback);
}

TEST_F(Settings, OtherFailureEndsTheRestoreAtThatStep)
{
    store("IWidth", "800");
    window.kind = FsError::Kind::NotFound;
    window.refusals = 1;
    startUp();
    // A NotFound refusal is not retried and ends the restore: the width text stays empty and the
    // box stays 0, not 640.
    EXPECT_EQ(window.refusals, 0);
    EXPECT_EQ(window.text(Control::IWidth), "");
    EXPECT_EQ(state.copy.boxWidth, 0);
    EXPECT_TRUE(state.TargetFallback);
}

// -- The program's own store ----------------------------------------------------

/// The native store of a scratch organisation, removed at the end, so the
/// user's own values are never touched.
class NativeStore : public ::testing::Test {
protected:
    // Clears and syncs the scratch store; on Windows it also deletes the organisation's registry
    // tree.
    void TearDown() override
    {
        store->clear();
        store->sync();
#ifdef _WIN32
        RegDeleteTreeW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(QString("Software\\" + organisation).utf16()));
#endif
    }

    // The process id keeps runs in separate processes from sharing one scratch store.
    const QString organisation = "BrevoraTest" + QString::number(QCoreApplication::applicationPid());
    std::unique_ptr<QSettings> store = nativeStore(organisation);
};

TEST_F(NativeStore, TheProgramKeepsItsValuesInTheNativeStoreOfOrvanelBatch)
{
    // With no organisation given, this is the program's own user-scope native store, checked here
    // only for its names and location.
    const std::unique_ptr<QSettings> program = nativeStore();
    EXPECT_EQ(program->format(), QSettings::NativeFormat);
    EXPECT_EQ(program->scope(), QSettings::UserScope);
    EXPECT_EQ(program->organizationName(), "OrvanelBatch");
    EXPECT_EQ(program->applicationName(), "OrvanelBatch");
#ifdef _WIN32
    EXPECT_EQ(program->fileName(), "\\HKEY_CURRENT_USER\\Software\\OrvanelBatch\\OrvanelBatch");
#else
    EXPECT_TRUE(program->fileName().endsWith("/OrvanelBatch/OrvanelBatch.conf")) << program->fileName().toStdString();
#endif
}

#ifdef _WIN32
/// A text value of the registry; "(none)" when it is missing or not text.
QString registryText(const QString& key, const QString& name)
{
    // The buffer holds 512 wide characters, and size is given in bytes as the call expects.
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(key.utf16()),
                                        reinterpret_cast<LPCWSTR>(name.utf16()), RRF_RT_ANY, &type, buffer, &size);
    // RRF_RT_ANY accepts every type, so the REG_SZ test here sets apart values stored as text; a
    // missing value or a failed read gives "(none)" too.
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return QStringLiteral("(none)");
    return QString::fromWCharArray(buffer);
}
#endif

TEST_F(NativeStore, TheFiveValuesLandInTheGroupDirectories)
{
    SettingsStore settings(*store);
    // The fields go in the order source, target, time, height and width, as in the call at 852.
    settings.write({"D:\\Pics\\2009", QString("E:\\Small"), 0.75, "768", "1024"});

    const std::pair<const char*, const char*> expected[] = {
        {"Source", "D:\\Pics\\2009"}, {"Target", "E:\\Small"}, {"Timeperimage", " 75"},
        {"IHeight", "768"}, {"IWidth", "1024"}};
    // What another reader of the store finds there.
    const QSettings again(QSettings::NativeFormat, QSettings::UserScope, organisation, "OrvanelBatch");
    for (const auto& [key, value] : expected)
        EXPECT_EQ(again.value(QStringLiteral("Directories/") + key).toString(), value) << key;
#ifdef _WIN32
    // In the registry itself, as text values.
    const QString registryKey = "Software\\" + organisation + "\\OrvanelBatch\\Directories";
    for (const auto& [key, value] : expected)
        EXPECT_EQ(registryText(registryKey, key), value) << key;
#endif
}

// A store as the last release left it: the same keys, forms and group are
// read the same, and writing the same values gives the same file.
TEST(StoredFile, AStoreWrittenByTheLastReleaseIsReadAndWrittenTheSame)
{
    TempTree tree;
    const QByteArray released = "[Copies]\nMetadata=no-location\n\n"
                                "[Directories]\nIHeight=768\nIWidth=1024\nSource=/home/anna/Pictures\n"
                                "Target=/media/card/small\nTimeperimage=\" 75\"\n";
    const QString file = tree.path("released.ini");
    // One copy is rewritten by the store, and the ".released" copy stays untouched as the
    // reference.
    for (const QString& name : {file, file + ".released"}) {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(released);
    }
    {
        // Scoped so the QSettings object is destroyed, and its writes synced, before the file is
        // read again.
        QSettings ini(file, QSettings::IniFormat);
        SettingsStore store(ini);
        const StoredValues read = store.read();
        EXPECT_EQ(read.source, "/home/anna/Pictures");
        EXPECT_EQ(read.target, "/media/card/small");
        EXPECT_EQ(read.timePerImage, " 75");
        EXPECT_EQ(read.height, "768");
        EXPECT_EQ(read.width, "1024");
        EXPECT_EQ(store.storedMetadata(), CopyMetadata::NoLocation);
        // The store is cleared first, so every line in the file afterwards must come from write
        // and storeMetadata.
        ini.clear();
        store.write({read.source, read.target, 0.75, read.height, read.width});
        store.storeMetadata(CopyMetadata::NoLocation);
    }
    QSettings written(file, QSettings::IniFormat);
    const QStringList keys{"Copies/Metadata", "Directories/IHeight", "Directories/IWidth", "Directories/Source",
                           "Directories/Target", "Directories/Timeperimage"};
    QStringList stored = written.allKeys();
    stored.sort();
    // Exactly these six keys, sorted, with none added.
    EXPECT_EQ(stored, keys);
    for (const QString& key : keys)
        EXPECT_EQ(written.value(key), QSettings(file + ".released", QSettings::IniFormat).value(key)) << key.toStdString();
#ifndef _WIN32
    // Byte for byte where the release wrote it (Windows orders and ends the
    // lines of its own).
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), released);
#endif
}

}  // namespace
}  // namespace brevora
