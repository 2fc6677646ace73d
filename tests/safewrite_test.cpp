/*
 * Tests the safe replacement of one file by running platform::replaceFile against a folder held in
 * memory, and tests the clean-up of left temporary files in the same folder. FakeDisk holds the
 * entries and counts every counted call, and it runs an optional hook before each one. FakeFolder
 * performs the operations on that disk, and FakeSystem gives every caller a FakeFolder over the
 * same disk, so all handles share one state. Each WriterCase sets a hook that changes the entries
 * or fails a call at a chosen moment. The test then checks the error, the fact reported, what the
 * name holds, any ".kept-" entry, that nothing else is left, and the identity of the file written.
 */
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/safewrite.h"

// The safe writer's algorithm over a folder kept in memory, whose calls a
// case can interfere with: the faults no real file system can be made to
// show on cue (a swap back that fails, a name taken between two calls).
namespace brevora {
namespace {

using platform::Attributes;
using platform::FileId;
using platform::Kind;
using platform::OpenFolder;

// Every case writes to this name, and the ".kept-" prefix the test looks for is built from it.
constexpr char kName[] = "a.jpg";
/// The identity of the stale copy the check lets go.
constexpr quint64 kStale = 1000;

// The index serves as the file's identity in attributesOf, and the folder flag turns the entry
// into a Kind::Folder.
struct FakeFile {
    QByteArray data;
    quint64 index = 0;
    bool folder = false;
};

/// One folder's entries, and what interferes with the calls made in it.
struct FakeDisk {
    // A sorted map, so names() and every loop over the entries go in name order; the expected list
    // in the temporaries test relies on this.
    std::map<QString, FakeFile> entries;
    // This starts at 1 because put treats an index of 0 as a request for a fresh identity.
    quint64 nextIndex = 1;
    bool canExchange = true;
    // Holds the identities made by create, in order, so the test can tell which file the writer
    // itself wrote.
    std::vector<quint64> created;
    // Each count is raised before the hook runs, so a hook sees its own call already counted.
    std::map<QString, int> calls;
    /// Called before each call with its name and the names it was given;
    /// may change the entries, and a failure it gives the call reports
    /// without doing anything.
    std::function<FsError(FakeDisk&, const QString& call, const QString& a, const QString& b)> before;

    void put(const QString& name, const QByteArray& data, quint64 index = 0)
    {
        // Overwrites any entry already at the name, so the name then stands for a different file
        // with a new identity unless an index is passed.
        entries[name] = {data, index ? index : nextIndex++, false};
    }
    FsError step(const QString& call, const QString& a, const QString& b = {})
    {
        ++calls[call];
        // An empty FsError means the call may go ahead, and a non-empty one is returned by the
        // caller before it touches the entries.
        return before ? before(*this, call, a, b) : FsError();
    }
    static FsError error(FsError::Kind kind) { return {kind, {}}; }
};

// Gives every file the same first id field, so files differ in identity only by their index.
Attributes attributesOf(const FakeFile& file)
{
    Attributes a;
    a.kind = file.folder ? Kind::Folder : Kind::File;
    a.id = {1, file.index, true};
    a.size = file.data.size();
    return a;
}

class FakeFolder final : public OpenFolder {
public:
    explicit FakeFolder(FakeDisk& disk)
        : m_disk(disk)
    {
    }
    // The folder itself reports index 0, which no entry can get because put replaces 0 with
    // nextIndex.
    Attributes attributes() override
    {
        Attributes a;
        a.kind = Kind::Folder;
        a.id = {1, 0, true};
        return a;
    }
    // Any descent fails with Io, which keeps the fake to one flat folder.
    FsResult<std::unique_ptr<OpenFolder>> child(const QString&) override { return {nullptr, FakeDisk::error(FsError::Kind::Io)}; }
    FsResult<Attributes> entry(const QString& name) override
    {
        if (FsError e = m_disk.step("entry", name))
            return {{}, e};
        const auto found = m_disk.entries.find(name);
        if (found == m_disk.entries.end())
            return {{}, FakeDisk::error(FsError::Kind::NotFound)};
        return {attributesOf(found->second), {}};
    }
    // Goes through entry, so a look made here is counted and hooked as "entry" too; no file is
    // returned, and the check lambda ignores it.
    std::unique_ptr<platform::InputFile> openFile(const QString& name, Attributes& seen) override
    {
        seen = entry(name).value;
        return nullptr;
    }
    // Fails with Exists on a taken name, and otherwise records the new identity in created; the
    // mode argument is ignored.
    FsResult<FileId> create(const QString& name, const QByteArray& data, int) override
    {
        if (FsError e = m_disk.step("create", name))
            return {{}, e};
        if (m_disk.entries.count(name))
            return {{}, FakeDisk::error(FsError::Kind::Exists)};
        m_disk.put(name, data);
        m_disk.created.push_back(m_disk.entries[name].index);
        return {attributesOf(m_disk.entries[name]).id, {}};
    }
    // The entry is copied and then erased, so its identity moves with it to the new name; an
    // existing target gives Exists rather than being overwritten.
    FsError renameNoReplace(const QString& from, const QString& to) override
    {
        if (FsError e = m_disk.step("rename", from, to))
            return e;
        if (!m_disk.entries.count(from))
            return FakeDisk::error(FsError::Kind::NotFound);
        if (m_disk.entries.count(to))
            return FakeDisk::error(FsError::Kind::Exists);
        m_disk.entries[to] = m_disk.entries[from];
        m_disk.entries.erase(from);
        return {};
    }
    // With canExchange off, this returns false with no error, which tells the writer the volume
    // cannot swap; a missing side is a NotFound error instead.
    FsResult<bool> exchange(const QString& a, const QString& b) override
    {
        if (FsError e = m_disk.step("exchange", a, b))
            return {false, e};
        if (!m_disk.canExchange)
            return {false, {}};
        if (!m_disk.entries.count(a) || !m_disk.entries.count(b))
            return {false, FakeDisk::error(FsError::Kind::NotFound)};
        std::swap(m_disk.entries[a], m_disk.entries[b]);
        return {true, {}};
    }
    FsError remove(const QString& name) override
    {
        if (FsError e = m_disk.step("remove", name))
            return e;
        return m_disk.entries.erase(name) ? FsError() : FakeDisk::error(FsError::Kind::NotFound);
    }
    // Goes around step, so folder creation is neither counted nor open to a hook.
    FsError makeFolder(const QString& name, int) override
    {
        m_disk.entries[name] = {{}, m_disk.nextIndex++, true};
        return {};
    }
    FsResult<QStringList> names() override
    {
        QStringList all;
        for (const auto& [name, file] : m_disk.entries)
            all << name;
        return {all, {}};
    }

private:
    FakeDisk& m_disk;
};

// Every openFolder, whatever the path, shares the one disk.
class FakeSystem final : public platform::SystemCalls {
public:
    explicit FakeSystem(FakeDisk& disk)
        : m_disk(disk)
    {
    }
    FsResult<std::unique_ptr<OpenFolder>> openFolder(const QString&) const override
    {
        return {std::make_unique<FakeFolder>(m_disk), {}};
    }
    quint64 processId() const override { return 7; }
    // Only id 8 counts as possibly running, so temporaries carrying 9 belong to a run that has
    // ended.
    bool mayBeRunning(quint64 id) const override { return id == 8; }
    bool holdable(const QString&) const override { return true; }

private:
    FakeDisk& m_disk;
};

/// The user's own file, saved at the name as editors save: a new file.
void userSaves(FakeDisk& disk, const QByteArray& data = "the user's own")
{
    // put gives the file a fresh index, so the check at 205 declines whatever is saved here.
    disk.put(kName, data);
}

/// Whether a call is the n-th of its kind (counted from 1) about `name`.
bool nth(const FakeDisk& disk, const QString& call, int n)
{
    // at() needs the call kind to have been counted already; because step counts before the hook,
    // nth(disk, "exchange", 1) is true during the first exchange itself.
    return disk.calls.at(call) == n;
}

struct WriterCase {
    const char* name;
    bool stale;        ///< the name holds a stale copy the check lets go
    bool canExchange;  ///< the volume swaps two names in one step
    // Installed as the disk's before hook, and left empty for cases without interference.
    std::function<FsError(FakeDisk&, const QString& call, const QString& a, const QString& b)> interfere;
    const char* left;  ///< what the name holds afterwards
    const char* kept;  ///< what a ".kept-" name beside it holds; empty when none is there
    FsError::Kind error;
    // Compared only when the outcome carries no error.
    platform::Replaced::Fact fact;
};

class SafeWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(SafeWriter, ReplacesOnlyTheJudgedFileAndLeavesNothingOfItsOwn)
{
    const WriterCase& c = GetParam();
    FakeDisk disk;
    disk.canExchange = c.canExchange;
    if (c.stale)
        disk.put(kName, "stale copy", kStale);
    disk.before = c.interfere;
    const FakeSystem system(disk);
    // Nothing at the name, or the stale copy, may take the new one.
    const auto check = [](const Attributes&, const Attributes& existing, const platform::InputFile*) {
        // Write only for a missing name or the kStale identity, and Decline for anything else.
        return existing.kind == Kind::Missing || existing.id.index == kStale ? platform::ReplaceVerdict::Write
                                                                             : platform::ReplaceVerdict::Decline;
    };

    // Asks for "copy" to be written at a.jpg in the fake folder.
    const FsResult<platform::Replaced> outcome = platform::replaceFile(system, {"/fake/", kName, "copy"}, check);

    EXPECT_EQ(outcome.error.kind(), c.error) << outcome.error.reason().toStdString();
    if (!outcome.error) {
        EXPECT_EQ(outcome.value.fact, c.fact);
    }
    // A missing name compares as an empty array, so an expected "" means nothing stands at the
    // name.
    EXPECT_EQ(disk.entries.count(kName) ? disk.entries.at(kName).data : QByteArray(), c.left);
    QStringList others;
    // Every ".kept-" entry must hold c.kept, and any other name apart from kName counts as a
    // leftover.
    for (const auto& [name, file] : disk.entries) {
        if (name.startsWith(QStringLiteral("a.jpg.kept-")))
            EXPECT_EQ(file.data, c.kept) << "kept beside the name";
        else if (name != kName)
            others << name;
    }
    EXPECT_EQ(others, QStringList()) << "nothing of the writer's own is left";
    const bool keptOne = std::any_of(disk.entries.begin(), disk.entries.end(),
                                     [](const auto& entry) { return entry.first.startsWith(QStringLiteral("a.jpg.kept-")); });
    // A kept entry must exist exactly when the row expects some kept data.
    EXPECT_EQ(keptOne, QByteArray(c.kept).size() > 0);
    // The ASSERT requires exactly one create, and the identity returned must be that file's, even
    // where a hook has since replaced the name.
    if (c.fact == platform::Replaced::Fact::Written && !outcome.error) {
        // The file written, whatever stands at the name by now.
        ASSERT_EQ(disk.created.size(), 1u);
        EXPECT_EQ(outcome.value.id.index, disk.created.front());
    }
}

using Fact = platform::Replaced::Fact;

INSTANTIATE_TEST_SUITE_P(Faults, SafeWriter, ::testing::Values(
    WriterCase{"NothingStoodAndNothingCame", false, true, {}, "copy", "", FsError::Kind::None, Fact::Written},
    WriterCase{"TheStaleCopySwappedOut", true, true, {}, "copy", "", FsError::Kind::None, Fact::Written},
    WriterCase{"TheNameTakenAsTheCopyIsRenamedIn", false, true,
               [](FakeDisk& disk, const QString& call, const QString&, const QString& to) {
                   // During the first rename into the name the user's file appears, so
                   // renameNoReplace then reports Exists at 111 and the user's file must stay.
                   if (call == "rename" && to == kName && nth(disk, call, 1))
                       userSaves(disk);
                   return FsError();
               },
               "the user's own", "", FsError::Kind::None, Fact::Declined},
    WriterCase{"AFileSavedAfterTheJudgeIsSwappedBack", true, true,
               [](FakeDisk& disk, const QString& call, const QString&, const QString&) {
                   // The stale copy is replaced by the user's file just before the first swap, so
                   // that swap moves the user's file out of the name.
                   if (call == "exchange" && nth(disk, call, 1))
                       userSaves(disk);
                   return FsError();
               },
               "the user's own", "", FsError::Kind::None, Fact::Declined},
    WriterCase{"TheSwapBackFailsHalfway", true, true,
               [](FakeDisk& disk, const QString& call, const QString&, const QString&) {
                   if (call == "exchange" && nth(disk, call, 1))
                       userSaves(disk);
                   // As above, but the second exchange fails with Io, and the user's file is still
                   // expected at the name.
                   return call == "exchange" && nth(disk, call, 2) ? FakeDisk::error(FsError::Kind::Io) : FsError();
               },
               "the user's own", "", FsError::Kind::Io, Fact::Written},
    WriterCase{"TheSwapBackFailsAndTheNameIsTakenAgain", true, true,
               [](FakeDisk& disk, const QString& call, const QString&, const QString&) {
                   if (call == "exchange" && nth(disk, call, 1))
                       userSaves(disk);
                   // Only the first remove after the second exchange is hooked: the copy is taken
                   // from the name, a third file takes its place, and NotFound is reported; the
                   // user's file is then expected under a ".kept-" name.
                   if (call == "remove" && nth(disk, call, 1) && disk.calls["exchange"] == 2) {
                       disk.entries.erase(kName);  // our copy leaves, and a third file comes
                       userSaves(disk, "a third file");
                       return FakeDisk::error(FsError::Kind::NotFound);
                   }
                   return call == "exchange" && nth(disk, call, 2) ? FakeDisk::error(FsError::Kind::Io) : FsError();
               },
               "a third file", "the user's own", FsError::Kind::Io, Fact::Written},
    WriterCase{"WithoutASwapTheStaleCopyIsReplaced", true, false, {}, "copy", "", FsError::Kind::None, Fact::Written},
    WriterCase{"WithoutASwapAFileSavedAfterTheJudgeGoesBack", true, false,
               [](FakeDisk& disk, const QString& call, const QString& from, const QString&) {
                   // Without swaps, the second rename away from the name finds the user's file put
                   // there just before it.
                   if (call == "rename" && from == kName && nth(disk, call, 2))
                       userSaves(disk);
                   return FsError();
               },
               "the user's own", "", FsError::Kind::None, Fact::Declined},
    WriterCase{"WithoutASwapTheEmptyNameTakenBeforeTheCopy", true, false,
               [](FakeDisk& disk, const QString& call, const QString& from, const QString& to) {
                   // The name is empty when a rename into it begins, and it is filled first, so
                   // the rename meets Exists.
                   if (call == "rename" && to == kName && from != kName && !disk.entries.count(kName))
                       userSaves(disk);
                   return FsError();
               },
               "the user's own", "", FsError::Kind::None, Fact::Declined},
    WriterCase{"TheNameChangesHandsOnceTheCopyIsIn", false, true,
               [](FakeDisk& disk, const QString& call, const QString& name, const QString&) {
                   // Only a look at the name once the copy is in meets it.
                   if (call == "entry" && name == kName && disk.calls["rename"] >= 1 && disk.entries.count(kName)
                       && disk.entries.at(kName).data == "copy")
                       userSaves(disk, "another's");
                   return FsError();
               },
               "copy", "", FsError::Kind::None, Fact::Written},
    WriterCase{"TheRenameInFails", false, true,
               [](FakeDisk&, const QString& call, const QString&, const QString& to) {
                   // Every rename into the name fails, so nothing may stand there afterwards and
                   // no temporary may be left.
                   return call == "rename" && to == kName ? FakeDisk::error(FsError::Kind::Io) : FsError();
               },
               "", "", FsError::Kind::Io, Fact::Written}),
    testing::CaseName());

TEST(LeftTemporaries, OnlyAnEndedRunsOwnFilesGo)
{
    FakeDisk disk;
    disk.put(".brevora-9-1f2e.tmp", "an ended run's");
    disk.put(".brevora-8-3c4d.tmp", "a running run's");
    disk.put(".brevora-9-5a6b.aside", "waiting to be looked at");
    disk.put(".brevora-notes.tmp", "the user's");
    // A folder that carries an ended run's temporary name.
    disk.entries[".brevora-9-7c8d.tmp"] = {{}, disk.nextIndex++, true};
    const FakeSystem system(disk);

    // Of the five entries only the ended run's ".tmp" file is removed; the running run's file, the
    // ".aside" file, the folder and the name without a run number all stay.
    EXPECT_EQ(platform::removeLeftTemporaries(system, "/fake/", {}), 1);

    QStringList left;
    for (const auto& [name, file] : disk.entries)
        left << name;
    EXPECT_EQ(left, QStringList({".brevora-8-3c4d.tmp", ".brevora-9-5a6b.aside", ".brevora-9-7c8d.tmp", ".brevora-notes.tmp"}));
}

}  // namespace
}  // namespace brevora
