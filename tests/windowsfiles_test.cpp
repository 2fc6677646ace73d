// What Windows' own file system adds to the guard and the writer: many
// spellings of one folder, names in UTF-16, paths past 260 characters, names
// Windows cannot hold, junctions. Built for Windows only.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#include "enginefixture.h"
#include "platform/files.h"
#include "copies/originals.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::EngineTest;
using testing::readFile;
using testing::writeJpeg;

// Native separators in wchar_t form for the wide Windows calls; a relative path stays relative.
std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

/// `path` with the \\?\ prefix, reaching every name as spelt.
std::wstring literal(const QString& path)
{
    return L"\\\\?\\" + wide(QDir(path).absolutePath());
}

/// Makes `link` a junction to the folder `target`, as "mklink /J" does.
bool junction(const QString& target, const QString& link)
{
    // The junction starts as an empty folder, and the reparse point is then set on that folder.
    if (!CreateDirectoryW(wide(link).c_str(), nullptr))
        return false;
    // Backup semantics let CreateFileW open a folder at all; FILE_FLAG_OPEN_REPARSE_POINT opens
    // the folder itself.
    HANDLE handle = CreateFileW(wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring print = wide(QDir(target).absolutePath());
    const std::wstring substitute = L"\\??\\" + print;
    // A mount point's reparse data: tag, length, a reserved word, the
    // offsets and lengths of both names, then both names, each ending in NUL.
    const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // A 16-byte header (4 for the tag, 2 for the data length, 2 reserved, then four 2-byte offset
    // and length words), followed by both names.
    std::vector<char> data(16 + names);
    const auto put16 = [&](std::size_t at, std::size_t value) {
        const WORD word = WORD(value);
        std::memcpy(data.data() + at, &word, sizeof word);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, sizeof tag);
    // The data length counts everything after the first 8 bytes: the four offset and length words
    // (8 bytes) plus the names. With a substitute of 10 characters and a print name of 6, names =
    // (11 + 7) × 2 = 36 and the length is 44.
    put16(4, 8 + names);
    put16(8, 0);
    // Offsets count from the start of the names and lengths are in bytes without the NUL. The
    // print name starts after the substitute and its NUL, so with a 10-character substitute it
    // sits at offset 22.
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(), (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(), DWORD(data.size()), nullptr, 0, &returned,
                                      nullptr);
    // The handle is closed whether or not setting the reparse point worked.
    CloseHandle(handle);
    return made;
}

/// The 8.3 short name of a path; empty when the volume keeps none.
QString shortPath(const QString& path)
{
    wchar_t buffer[32768];
    // The buffer holds the longest path Windows allows. A result of 0 means failure, and one at or
    // past the buffer's size means the name did not fit; both give an empty string.
    const DWORD length = GetShortPathNameW(wide(path).c_str(), buffer, 32768);
    return length > 0 && length < 32768 ? QDir::fromNativeSeparators(QString::fromWCharArray(buffer, length)) : QString();
}

/// A drive letter standing for a folder, as "subst" makes one; gone at the
/// end of the scope.
class SubstDrive {
public:
    explicit SubstDrive(const QString& folder)
        : m_folder(wide(folder))
    {
        const DWORD used = GetLogicalDrives();
        // Letters are tried from Z down to D, skipping those GetLogicalDrives reports in use; the
        // first one DefineDosDeviceW accepts is kept, and the non-empty m_drive ends the loop.
        for (int letter = 25; letter >= 3 && m_drive.isEmpty(); --letter) {
            if (used & (1u << letter))
                continue;
            const QString drive = QString(QChar(u'A' + letter)) + u':';
            if (DefineDosDeviceW(0, wide(drive).c_str(), m_folder.c_str()))
                m_drive = drive;
        }
    }
    ~SubstDrive()
    {
        // Only a letter this object defined is removed, and only while it still maps to the same
        // folder.
        if (!m_drive.isEmpty())
            DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, wide(m_drive).c_str(), m_folder.c_str());
    }
    // Not copyable: two owners would both remove the one definition.
    SubstDrive(const SubstDrive&) = delete;
    SubstDrive& operator=(const SubstDrive&) = delete;
    /// "X:", or empty when no letter could be had.
    const QString& drive() const { return m_drive; }

private:
    std::wstring m_folder;
    QString m_drive;
};

// Declared ahead so that SpellingCase's function can take the fixture it is used in.
class Spelling;

// The skip reason the junction and symbolic link cases share under Wine.
constexpr const char* kNoLinks = "no symbolic links or junctions (CreateSymbolicLinkW is a stub, "
                                 "FSCTL_SET_REPARSE_POINT is not supported)";

struct SpellingCase {
    const char* name;
    /// The source folder spelt another way; empty when this system cannot.
    std::function<QString(Spelling&)> target;
    /// Why Wine cannot hold the case, or null.
    const char* wineLimit = nullptr;
};

/// The source folder given as the target under another spelling: one
/// folder whatever the spelling, so every copy is refused and every
/// original kept.
class Spelling : public EngineTest, public ::testing::WithParamInterface<SpellingCase> {
public:
    using EngineTest::src;
    testing::TempTree& temp() { return tree; }
    // Owned by the fixture, so the drive letter stays defined through the scan and the run and is
    // removed when the test ends.
    std::unique_ptr<SubstDrive> subst;
};

TEST_P(Spelling, IsTheSourceFolderAndTakesNoCopy)
{
    // A case with a reason is skipped under Wine only; a case without one runs everywhere.
    if (GetParam().wineLimit)
        BREVORA_WINE_LIMIT(GetParam().wineLimit);
    ASSERT_TRUE(writeJpeg(src("Photographs of the summer/a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Photographs of the summer/Sub/b.jpg"), 300, 400));
    engine.source = src("Photographs of the summer");
    const QString target = GetParam().target(*this);
    ASSERT_FALSE(target.isEmpty()) << "this system cannot spell the folder so";
    // A target spelt exactly like the source would not test another spelling.
    ASSERT_NE(target, src("Photographs of the summer"));
    engine.target = target;
    // A listing of every source file, compared after the run: no original may be added, removed or
    // changed.
    const auto originals = testing::filesBelow(src());

    engine.scan();
    engine.run();

    EXPECT_EQ(testing::filesBelow(src()), originals);
    // One refusal for each photograph, a.jpg and Sub/b.jpg.
    ASSERT_EQ(engine.ledger().failures().size(), 2u);
    for (const ImageProblem& failure : engine.ledger().failures())
        EXPECT_TRUE(isRefusal(failure.kind)) << failure.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(src("Photographs of the summer/Sub/Sub")));
}

INSTANTIATE_TEST_SUITE_P(Windows, Spelling, ::testing::Values(
    SpellingCase{"OtherLetterCase", [](Spelling& fx) { return fx.src("PHOTOGRAPHS OF THE SUMMER"); }},
    SpellingCase{"ShortName", [](Spelling& fx) { return shortPath(fx.src("Photographs of the summer")); }},
    SpellingCase{"LongPathPrefix",
                 [](Spelling& fx) { return QString::fromStdWString(literal(fx.src("Photographs of the summer"))); }},
    SpellingCase{"Junction",
                 [](Spelling& fx) {
                     EXPECT_TRUE(junction(fx.src("Photographs of the summer"), fx.temp().path("junction")));
                     return fx.temp().path("junction");
                 },
                 kNoLinks},
    SpellingCase{"SymbolicLink",
                 [](Spelling& fx) {
                     EXPECT_TRUE(testing::symLink(fx.src("Photographs of the summer"), fx.temp().path("link")));
                     return fx.temp().path("link");
                 },
                 kNoLinks},
    SpellingCase{"SubstDrive",
                 [](Spelling& fx) {
                     fx.subst = std::make_unique<SubstDrive>(fx.src());
                     // An empty string when no letter was free makes the test fail with the
                     // message that this system cannot spell the folder so.
                     return fx.subst->drive().isEmpty() ? QString() : fx.subst->drive() + "/Photographs of the summer";
                 },
                 "a drive letter made with DefineDosDeviceW leads file calls nowhere"}),
    testing::CaseName());

// A folder written as "Photographs." means a name Windows cannot hold: it is
// never taken for "Photographs", and never made.
TEST_F(EngineTest, ATargetEndingInADotIsNamedNotMade)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    // Windows drops a trailing dot from a name, so "copies." would otherwise land in "copies".
    engine.target = tree.path("copies.");
    engine.scan();
    engine.run();
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    EXPECT_EQ(engine.ledger().failures()[0].kind, Outcome::FolderNotMade);
    EXPECT_TRUE(engine.ledger().failures()[0].reason.endsWith("could not be made (a name Windows cannot hold)"))
        << engine.ledger().failures()[0].reason.toStdString();
    // The folder without the dot must not appear either.
    EXPECT_FALSE(QFileInfo::exists(tree.path("copies")));
}

struct NameCase {
    const char* name;
    const char* fileName;  ///< UTF-8
};

class Names : public EngineTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Names, RoundTripAsTheSameName)
{
    const QString name = QString::fromUtf8(GetParam().fileName);
    // The name serves as both the folder and the file name, so both levels must come back under
    // it.
    ASSERT_TRUE(writeJpeg(src(name + "/" + name), 400, 300));
    engine.scan();
    engine.run();
    EXPECT_TRUE(engine.ledger().failures().empty()) << engine.ledger().failures().front().reason.toStdString();
    EXPECT_EQ(QDir(tgt()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{name});
    EXPECT_EQ(QDir(tgt(name)).entryList(QDir::Files), QStringList{name});
    // The copy comes out 100×75, a quarter of each side of the 400×300 original.
    EXPECT_EQ(testing::jpegSize(tgt(name + "/" + name)), std::make_pair(100, 75));
}

INSTANTIATE_TEST_SUITE_P(Windows, Names, ::testing::Values(
    NameCase{"Chinese", "\xE5\x8C\x97\xE4\xBA\xAC\xE7\x9A\x84\xE5\x86\xAC\xE5\xA4\xA9.jpg"},
    NameCase{"Accents", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65 \xC3\x85ngstr\xC3\xB6m.jpg"},
    NameCase{"Emoji", "\xF0\x9F\x8C\x85 \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7.jpg"}),
    testing::CaseName());

TEST_F(EngineTest, PathsPastTwoHundredSixtyCharactersAreRead)
{
    // Each level 50 characters: the copy's path runs past 300.
    QString deep;
    // Six levels of 49 letters and a slash add 300 characters below the source and target roots.
    for (int level = 0; level < 6; ++level)
        deep += QString(49, QChar(u'a' + level)) + u'/';
    ASSERT_TRUE(writeJpeg(src(deep + "photograph.jpg"), 400, 300));
    // Checked first, so the case really crosses the limit whatever length the temporary root has.
    ASSERT_GT(tgt(deep + "photograph.jpg").size(), 300);
    engine.scan();
    engine.run();
    EXPECT_TRUE(engine.ledger().failures().empty()) << engine.ledger().failures().front().reason.toStdString();
    EXPECT_EQ(testing::jpegSize(tgt(deep + "photograph.jpg")), std::make_pair(100, 75));
}

/// Writes a file under the name as spelt, which Windows' usual calls would
/// alter or take for a device.
bool writeLiteral(const QString& path, const QByteArray& bytes)
{
    // CREATE_NEW fails when the name already exists, so this never overwrites a file.
    HANDLE file = CreateFileW(literal(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure, as does a failed call.
    const bool done = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) && written == DWORD(bytes.size());
    CloseHandle(file);
    return done;
}

struct UnholdableCase {
    const char* name;
    const char* fileName;
};

class UnholdableName : public ::testing::TestWithParam<UnholdableCase> {};

// As a share of another system may hold it: never written under an altered
// name, never opened as a device, named with its own words.
TEST_P(UnholdableName, IsNamedAndNeverWritten)
{
    testing::TempTree tree;
    testing::makePath(tree.path("tgt"));
    const OriginalsGuard guard;
    // The write goes straight through the guard's writer, with no scan or run.
    const EntryOutcome outcome = guard.writer()({tree.path("tgt"), QString::fromUtf8(GetParam().fileName), "copy"});
    EXPECT_EQ(outcome.kind, Outcome::WriteFailed);
    EXPECT_EQ(outcomeText(outcome), "could not be written (a name Windows cannot hold)");
    // Hidden and system entries are listed too, so nothing written under any name escapes the
    // check.
    EXPECT_EQ(QDir(tree.path("tgt")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// Device names in either letter case and with an extension, a trailing dot or blank, and each
// character Windows forbids in a name.
INSTANTIATE_TEST_SUITE_P(Windows, UnholdableName, ::testing::Values(
    UnholdableCase{"Console", "CON.jpg"},
    UnholdableCase{"NullDeviceInSmallLetters", "nul.jpg"},
    UnholdableCase{"SerialPort", "COM1.jpg"},
    UnholdableCase{"Printer", "LPT9.JPG"},
    UnholdableCase{"TrailingDot", "a.jpg."},
    UnholdableCase{"TrailingBlank", "a.jpg "},
    UnholdableCase{"LessThan", "a<b.jpg"},
    UnholdableCase{"GreaterThan", "a>b.jpg"},
    UnholdableCase{"Colon", "a:b.jpg"},
    UnholdableCase{"Quote", "a\"b.jpg"},
    UnholdableCase{"Bar", "a|b.jpg"},
    UnholdableCase{"QuestionMark", "a?b.jpg"},
    UnholdableCase{"Star", "a*b.jpg"}),
    testing::CaseName());

struct HoldableCase {
    const char* name;
    const char* fileName;
};

class HoldableName : public ::testing::TestWithParam<HoldableCase> {};

// The other side of each edge: names close to a device's or a forbidden
// one that Windows holds.
TEST_P(HoldableName, IsWritten)
{
    testing::TempTree tree;
    testing::makePath(tree.path("tgt"));
    const OriginalsGuard guard;
    const QString name = QString::fromUtf8(GetParam().fileName);
    const EntryOutcome outcome = guard.writer()({tree.path("tgt"), name, "copy"});
    EXPECT_EQ(outcome.kind, Outcome::Written) << outcome.reason.toStdString();
    EXPECT_EQ(readFile(tree.path("tgt/") + name), "copy");
}

// Each case sits just beside an unholdable one: a longer word than a device's, a device word
// without its number, and dots or blanks that are not at the end.
INSTANTIATE_TEST_SUITE_P(Windows, HoldableName, ::testing::Values(
    HoldableCase{"ConsoleAsPartOfAName", "CONSOLE.jpg"},
    HoldableCase{"SerialPortWithoutANumber", "COM.jpg"},
    HoldableCase{"DotInside", "a.b.jpg"},
    HoldableCase{"BlankInside", "a b.jpg"},
    HoldableCase{"LeadingDot", ".a.jpg"}),
    testing::CaseName());

TEST_F(EngineTest, ASourcePhotographNamedLikeADeviceIsNamedInTheReport)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeLiteral(src("CON.jpg"), readFile(src("a.jpg"))));
    engine.scan();
    engine.run();
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    EXPECT_EQ(QFileInfo(engine.ledger().failures()[0].path).fileName(), "CON.jpg");
    EXPECT_EQ(engine.ledger().failures()[0].reason, "could not be written (a name Windows cannot hold)");
    // a.jpg is copied as usual; only the device-named photograph fails, and nothing else reaches
    // the target.
    EXPECT_EQ(QDir(tgt()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"a.jpg"});
}

TEST_F(EngineTest, ASourceFolderEndingInADotIsNamedNotMadeUnderAnotherName)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(CreateDirectoryW(literal(src("trip.")).c_str(), nullptr));
    ASSERT_TRUE(writeLiteral(src("trip./b.jpg"), readFile(src("a.jpg"))));
    engine.scan();
    engine.run();
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    EXPECT_EQ(engine.ledger().failures()[0].kind, Outcome::FolderNotMade);
    EXPECT_TRUE(engine.ledger().failures()[0].reason.endsWith("could not be made (a name Windows cannot hold)"))
        << engine.ledger().failures()[0].reason.toStdString();
    // No folder appears at all, so "trip." was not made as "trip".
    EXPECT_EQ(QDir(tgt()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Two names differing only in letter case are one file on Windows, as on a
// FAT card: the second copy never replaces the first, and is named.
TEST_F(EngineTest, TwoNamesDifferingOnlyInCaseKeepTheFirstCopyAndNameTheSecond)
{
    ASSERT_TRUE(writeJpeg(src("IMG_1.JPG"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Other/img_1.jpg"), 300, 400));
    engine.scan();
    engine.run();
    // In separate folders both names copy without trouble; this run only supplies the two copies'
    // bytes for the check below.
    ASSERT_TRUE(engine.ledger().failures().empty());
    const QByteArray first = readFile(tgt("IMG_1.JPG"));
    const QByteArray second = readFile(tgt("Other/img_1.jpg"));
    testing::makePath(tree.path("card"));

    const OriginalsGuard guard;
    ClaimedCopies claimed;
    // Both writes share one ClaimedCopies record, which is what lets the second name be matched
    // against the first.
    const ImageWriter writer = guard.writer(&claimed);
    EXPECT_EQ(writer({tree.path("card"), "IMG_1.JPG", first}).kind, Outcome::Written);
    // The second name equals the first apart from letter case, so it is refused instead of
    // replacing the first copy.
    const EntryOutcome again = writer({tree.path("card"), "img_1.jpg", second});
    EXPECT_EQ(outcomeText(again), "another photograph of this run has the same name on this target");
    EXPECT_EQ(QDir(tree.path("card")).entryList(QDir::Files | QDir::Hidden), QStringList{"IMG_1.JPG"});
    // The first copy's bytes are still there.
    EXPECT_EQ(readFile(tree.path("card/IMG_1.JPG")), first);
}

TEST_F(EngineTest, AJunctionInTheTargetIsKeptAndNoFolderMadeThroughIt)
{
    BREVORA_NEEDS_LINKS();
    ASSERT_TRUE(writeJpeg(src("Sub/a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Sub/Deeper/b.jpg"), 400, 300));
    testing::makePath(tree.path("elsewhere"));
    // tgt/Sub leads elsewhere, so the copies of both photographs under Sub, including the one in
    // Deeper, must be refused.
    ASSERT_TRUE(junction(tree.path("elsewhere"), tgt("Sub")));
    engine.scan();
    engine.run();
    ASSERT_EQ(engine.ledger().failures().size(), 2u);
    for (const ImageProblem& failure : engine.ledger().failures())
        EXPECT_TRUE(failure.reason.startsWith("refused: the folder ")) << failure.reason.toStdString();
    // Nothing reaches the junction's target, not even the Deeper folder.
    EXPECT_EQ(QDir(tree.path("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(EngineTest, AJunctionAtTheCopysNameIsKeptAndNamed)
{
    BREVORA_NEEDS_LINKS();
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    testing::makePath(tree.path("elsewhere"));
    ASSERT_TRUE(junction(tree.path("elsewhere"), tgt("a.jpg")));
    engine.scan();
    engine.run();
    EXPECT_EQ(QDir(tree.path("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // The junction stays in place and is reported as kept, not as a failure.
    EXPECT_TRUE(QFileInfo(tgt("a.jpg")).isJunction());
    EXPECT_TRUE(engine.ledger().failures().empty());
    ASSERT_EQ(engine.ledger().kept().size(), 1u);
    EXPECT_EQ(engine.ledger().kept()[0].path, tgt("a.jpg"));
    EXPECT_EQ(engine.ledger().kept()[0].reason, "a file Brevora did not make stands at this name; it was kept");
}

}  // namespace
}  // namespace brevora
