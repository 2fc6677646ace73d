#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/names.h"
#include "platform/safewrite.h"

namespace brevora::platform {

namespace {

constexpr char kTemporaryPrefix[] = ".brevora-";
constexpr char kTemporarySuffix[] = ".tmp";
/// Our finished copy waits under this while what stood at its name is
/// looked at, and what stood there may come to stand under it: not a
/// temporary, so no clean-up removes it, whatever befalls the run.
constexpr char kAsideSuffix[] = ".aside";
/// Times a name taken again and again is judged before the copy gives up.
constexpr int kReplaceAttempts = 3;
/// Temporary names tried before a folder full of them is given up.
constexpr int kCreateAttempts = 8;

QString randomPart()
{
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

/// ".brevora-PID-RANDOM.tmp": the process that writes it is in its name, so
/// a later run can tell a killed run's leftovers from a live run's work.
QString ownName(const SystemCalls& system, const char* suffix)
{
    return QLatin1String(kTemporaryPrefix) + QString::number(system.processId()) + u'-' + randomPart()
        + QLatin1String(suffix);
}

/// The same failure, named at `path`.
FsError at(const FsError& error, const QString& path)
{
    return error ? FsError(error.kind(), path, error.system()) : FsError();
}

/// What sends the writer back to its check: the name holds what was not judged.
FsError taken()
{
    return {FsError::Kind::Exists, {}};
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') || folder.endsWith(separator()) ? folder + name : folder + u'/' + name;
}

/// The folder a call works in, reached from the run's target level by level.
struct Reached {
    /// Every level opened, the target's first: held until the call ends, so
    /// where the system allows, no level can be renamed away meanwhile.
    std::vector<std::unique_ptr<OpenFolder>> open;
    /// The level found changed, as a folder path; nothing is done then.
    QString swapped;
    FsError error;
    OpenFolder& folder() { return *open.back(); }
};

/// Opens `folder`: with `levels` (the target's first), each level is the
/// one checked before, the target reached by its path (it may be a link
/// the person picked) and every level below it without following a link.
/// Without levels, the folder is opened by its path.
Reached reach(const SystemCalls& system, const QString& folder, const std::vector<FileId>& levels)
{
    Reached result;
    QString level = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    QStringList below;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const qsizetype cut = level.lastIndexOf(u'/');
        if (cut <= 0) {
            result.error = {FsError::Kind::NotFound, folder};
            return result;
        }
        below.prepend(level.mid(cut + 1));
        level.truncate(cut);
    }
    FsResult<std::unique_ptr<OpenFolder>> opened = system.openFolder(levels.empty() ? folder : level);
    // Something else where the target was is a swap; a target gone is a
    // failure the system words.
    if (!levels.empty() && opened.error.kind() == FsError::Kind::NoParent) {
        result.swapped = level + u'/';
        return result;
    }
    for (std::size_t at = 0;; ++at) {
        if (opened.error) {
            result.error = opened.error;
            return result;
        }
        if (!opened.value) {
            result.swapped = level + u'/';
            return result;
        }
        result.open.push_back(std::move(opened.value));
        if (at >= levels.size())
            return result;  // no levels: the folder itself
        const Attributes found = result.folder().attributes();
        if (found.kind != Kind::Folder || found.link || !(found.id == levels[at])) {
            result.swapped = level + u'/';
            return result;
        }
        if (at + 1 == levels.size())
            return result;
        const QString& name = below[qsizetype(at)];
        level += u'/' + name;
        opened = result.folder().child(name);
    }
}

/// Whether an entry is still the one judged: the same file, unchanged since.
bool sameAsJudged(const Attributes& now, const Attributes& judged)
{
    return now.kind == judged.kind && now.link == judged.link && now.id == judged.id && now.size == judged.size
        && now.modified == judged.modified;
}

/// Asks the check about the entry at the name, showing it the file itself
/// when it is a regular one. The file is judged through what was opened,
/// and `existing` becomes what the open file shows: another run's copy put
/// at the name in between is judged as itself, never as a file that changed
/// under our eyes.
ReplaceVerdict ask(OpenFolder& dir, const ReplaceCheck& check, const Attributes& folder, Attributes& existing,
                   const QString& name)
{
    // Missing also when it cannot be looked at: writing there meets the
    // same failure and reports it.
    existing = dir.entry(name).value;
    if (!check)
        return ReplaceVerdict::Write;
    if (existing.kind != Kind::File || existing.link)
        return check(folder, existing, nullptr);
    const std::unique_ptr<InputFile> file = dir.openFile(name, existing);
    return check(folder, existing, file && existing.kind == Kind::File && !existing.link ? file.get() : nullptr);
}

/// Where our written copy stands, known by its identity.
struct Ours {
    QString name;
    FileId id;
};

/// Removes our copy, and nothing that came to its name instead.
void removeOurs(OpenFolder& dir, const Ours& ours)
{
    const Attributes there = dir.entry(ours.name).value;
    if (there.kind == Kind::File && !there.link && there.id == ours.id)
        dir.remove(ours.name);
}

/// A file that is neither ours nor the one judged, left under `name` by a
/// step that failed: back at `target`, or when that is taken again, beside
/// it under a name no clean-up removes and a person sees.
void putBack(OpenFolder& dir, const QString& name, const QString& target)
{
    if (dir.renameNoReplace(name, target))
        dir.renameNoReplace(name, target + QStringLiteral(".kept-") + randomPart());
}

/// Without an exchange: the entry at `target` moves aside under a name of
/// our own and is looked at there; only the judged one, unchanged, is
/// removed, and anything else goes back where it stood. The name stands
/// empty for a moment.
FsError moveAsideAndPut(const SystemCalls& system, OpenFolder& dir, Ours& ours, const QString& target,
                        const Attributes& judged)
{
    const QString held = ownName(system, kAsideSuffix);
    const FsError moved = dir.renameNoReplace(target, held);
    if (moved.kind() == FsError::Kind::NotFound)
        return taken();  // gone since: judged again as nothing
    if (moved)
        return moved;
    if (!sameAsJudged(dir.entry(held).value, judged)) {
        putBack(dir, held, target);  // saved at the name after the judge
        return taken();
    }
    const FsError placed = dir.renameNoReplace(ours.name, target);
    if (placed && placed.kind() != FsError::Kind::Exists) {
        putBack(dir, held, target);
        return placed;
    }
    if (!placed)
        ours.name = target;
    // Replaced, or the name taken in the instant between: the judged file
    // was to go either way.
    if (sameAsJudged(dir.entry(held).value, judged))
        dir.remove(held);
    return placed;
}

/// Puts our copy in place of the entry judged at `target`, never of
/// another. Where the system can, the two swap in one step, so the name is
/// never empty; what came out is looked at, and anything but the judged
/// file, unchanged, is swapped back. Exists when the name holds what was
/// not judged (or nothing more): it must be judged again.
FsError putInPlaceOf(const SystemCalls& system, OpenFolder& dir, Ours& ours, const QString& target,
                     const Attributes& judged)
{
    const QString aside = ownName(system, kAsideSuffix);
    if (const FsError moved = dir.renameNoReplace(ours.name, aside))
        return moved;
    ours.name = aside;
    const FsResult<bool> exchanged = dir.exchange(aside, target);
    if (exchanged.error)
        return exchanged.error.kind() == FsError::Kind::NotFound ? taken() : exchanged.error;
    if (!exchanged.value)
        return moveAsideAndPut(system, dir, ours, target, judged);
    ours.name = target;
    if (sameAsJudged(dir.entry(aside).value, judged)) {
        dir.remove(aside);
        return {};
    }
    // Saved at the name after the judge: it goes back, our copy comes out.
    const FsResult<bool> back = dir.exchange(aside, target);
    if (back.ok() && back.value) {
        ours.name = aside;
        return taken();
    }
    // Stuck halfway: our copy leaves the name, known by its identity, and
    // the file that stood there returns to it.
    removeOurs(dir, ours);
    putBack(dir, aside, target);
    return back.error ? back.error : FsError(FsError::Kind::Io, {});
}

FsResult<Replaced> refused(Replaced::Fact fact, const QString& swapped = {})
{
    return {{fact, {}, swapped}, {}};
}

/// The process that wrote a temporary, when its name tells.
std::optional<quint64> ownerOf(const QString& name)
{
    const QStringList parts = name.mid(qsizetype(sizeof kTemporaryPrefix - 1)).split(u'-');
    if (parts.size() < 2)
        return std::nullopt;
    bool numeric = false;
    const quint64 owner = parts.front().toULongLong(&numeric);
    return numeric && owner > 0 ? std::optional<quint64>(owner) : std::nullopt;
}

}  // namespace

FsResult<Replaced> replaceFile(const SystemCalls& system, const Replacement& file, const ReplaceCheck& check)
{
    const QString& folder = file.folder;
    Reached reached = reach(system, folder, file.levels);
    if (!reached.swapped.isEmpty())
        return refused(Replaced::Fact::Swapped, reached.swapped);
    if (reached.error)
        return {{}, at(reached.error, folder)};
    OpenFolder& dir = reached.folder();
    const Attributes folderInfo = dir.attributes();
    // The folder checked before, and no other: one swapped in since is not
    // written into, however it was reached.
    if (file.folderId.valid && !(folderInfo.id == file.folderId))
        return refused(Replaced::Fact::Swapped, folder);
    // A name this system cannot hold is never written under another one.
    if (!system.holdable(file.name))
        return {{}, FsError(FsError::Kind::Unholdable, folder)};
    Attributes existing;
    if (ask(dir, check, folderInfo, existing, file.name) == ReplaceVerdict::Decline)
        return refused(Replaced::Fact::Declined);
    if (existing.kind == Kind::Folder)
        return {{}, FsError(FsError::Kind::IsFolder, folder)};

    Ours ours;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        ours.name = ownName(system, kTemporarySuffix);
        const FsResult<FileId> made = dir.create(ours.name, file.data, file.mode);
        ours.id = made.value;
        if (made.error.kind() != FsError::Kind::Exists) {
            if (made.error)
                return {{}, at(made.error, folder)};
            break;
        }
        ours.name.clear();
    }
    if (ours.name.isEmpty())
        return {{}, FsError(FsError::Kind::Exists, folder)};
    const auto fail = [&](const FsError& error) -> FsResult<Replaced> {
        removeOurs(dir, ours);
        return {{}, at(error, folder)};
    };
    for (int attempt = 0;; ++attempt) {
        // Nothing is renamed over a name blindly: where nothing stood,
        // nothing may have come since; where the judged file stood, it alone
        // is replaced. A name taken in the meantime is judged like any other.
        FsError error;
        if (existing.kind == Kind::Missing) {
            error = dir.renameNoReplace(ours.name, file.name);
            if (!error)
                ours.name = file.name;
        } else {
            error = putInPlaceOf(system, dir, ours, file.name, existing);
        }
        if (!error)
            break;
        if (error.kind() != FsError::Kind::Exists || attempt >= kReplaceAttempts)
            return fail(error);
        if (ask(dir, check, folderInfo, existing, file.name) == ReplaceVerdict::Decline) {
            removeOurs(dir, ours);
            return refused(Replaced::Fact::Declined);
        }
        if (existing.kind == Kind::Folder)
            return fail(FsError(FsError::Kind::IsFolder, folder));
    }
    // The file written, as it was open: not whatever stands at the name by
    // the time it is looked at.
    FsResult<Replaced> result;
    result.value.id = ours.id;
    return result;
}

FsResult<FolderAt> folderIn(const SystemCalls& system, const QString& parent, const std::vector<FileId>& levels,
                            const QString& name, bool make, int mode)
{
    FsResult<FolderAt> result;
    Reached reached = reach(system, parent, levels);
    if (!reached.swapped.isEmpty()) {
        result.value.swapped = reached.swapped;
        return result;
    }
    if (reached.error) {
        result.error = at(reached.error, parent);
        return result;
    }
    OpenFolder& dir = reached.folder();
    const QString shown = joined(parent, name);
    Attributes& out = result.value.entry;
    const FsResult<Attributes> looked = dir.entry(name);
    out = looked.value;
    // Missing is what stands there when nothing does; any other failure to
    // look is the caller's to hear.
    if (looked.error && looked.error.kind() != FsError::Kind::NotFound) {
        result.error = at(looked.error, shown);
        return result;
    }
    if (out.kind != Kind::Missing || !make)
        return result;
    if (!system.holdable(name)) {
        result.error = {FsError::Kind::Unholdable, shown};
        return result;
    }
    // The level is held open, so the folder is made in the one checked.
    result.error = at(dir.makeFolder(name, mode), shown);
    out = dir.entry(name).value;
    return result;
}

int removeLeftTemporaries(const SystemCalls& system, const QString& folder, const std::vector<FileId>& levels)
{
    Reached reached = reach(system, folder, levels);
    if (!reached.swapped.isEmpty() || reached.error)
        return 0;
    OpenFolder& dir = reached.folder();
    int removed = 0;
    for (const QString& name : dir.names().value) {
        if (!isTemporaryName(name.toLatin1()))
            continue;
        // Written by a process still running (another run into this
        // target): its work, not a leftover.
        if (const std::optional<quint64> owner = ownerOf(name); owner && system.mayBeRunning(*owner))
            continue;
        const Attributes found = dir.entry(name).value;
        if (found.kind == Kind::File && !found.link && !dir.remove(name))
            ++removed;
    }
    return removed;
}

FsResult<Replaced> replaceFile(const Replacement& file, const ReplaceCheck& check)
{
    return replaceFile(systemCalls(), file, check);
}

FsResult<FolderAt> folderIn(const QString& parent, const std::vector<FileId>& levels, const QString& name, bool make,
                            int mode)
{
    return folderIn(systemCalls(), parent, levels, name, make, mode);
}

int removeLeftTemporaries(const QString& folder, const std::vector<FileId>& levels)
{
    return removeLeftTemporaries(systemCalls(), folder, levels);
}

bool isTemporaryName(const QByteArray& name)
{
    if (!name.startsWith(kTemporaryPrefix) || !name.endsWith(kTemporarySuffix))
        return false;
    const QByteArray middle = name.mid(qsizetype(sizeof kTemporaryPrefix - 1),
                                       name.size() - qsizetype(sizeof kTemporaryPrefix - 1) - qsizetype(sizeof kTemporarySuffix - 1));
    return !middle.isEmpty()
        && std::all_of(middle.begin(), middle.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '-'; });
}

}  // namespace brevora::platform
