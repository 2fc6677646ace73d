#include "copies/originals.h"

#include <QCoreApplication>

#include <utility>

#include "image/jpegmarkers.h"
#include "copies/provenance.h"

namespace brevora {

EntryOutcome replaceOutcome(const FsResult<platform::Replaced>& replaced, const QString& folder, Outcome declined)
{
    if (replaced.error)
        return {Outcome::WriteFailed, {}, folder, replaced.error.reason(), {}};
    switch (replaced.value.fact) {
    case platform::Replaced::Fact::Written: break;
    case platform::Replaced::Fact::Declined: return {declined, {}, folder, {}, {}};
    case platform::Replaced::Fact::Swapped: return {Outcome::RefusedLinkedFolder, {}, replaced.value.swapped, {}, {}};
    }
    return {};
}

namespace {

/// A path's folder (with its separator) and name, as ClaimedCopies keeps them.
std::pair<QString, QString> folderAndName(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(platform::separator()) + 1;
    return {ClaimedCopies::folderKey(path.left(cut)), path.mid(cut).toCaseFolded()};
}

}  // namespace

QString ClaimedCopies::folderKey(const QString& folder)
{
    const QChar sep = platform::separator();
    return (folder.isEmpty() || folder.endsWith(sep) ? folder : folder + sep).toCaseFolded();
}

void ClaimedCopies::claim(const QString& path, const platform::FileId& id, const QByteArray& record)
{
    const auto [folder, name] = folderAndName(path);
    const std::lock_guard lock(m_mutex);
    Folder& claims = m_folders[folder];
    if (id.valid)
        claims.ids.insert(id);
    claims.byFoldedName[name].append({path, record});
}

bool ClaimedCopies::isAnother(const QString& path, const platform::FileId& id, const QByteArray& record) const
{
    const auto [folder, name] = folderAndName(path);
    const std::lock_guard lock(m_mutex);
    const auto claims = m_folders.constFind(folder);
    if (claims == m_folders.constEnd())
        return false;
    for (const Claim& claim : claims->byFoldedName.value(name)) {
        if (claim.path != path && (claim.record == record || (id.valid && claims->ids.contains(id))))
            return true;
    }
    return false;
}

std::unique_lock<std::mutex> ClaimedCopies::lockName(const QString& path)
{
    const auto [folder, name] = folderAndName(path);
    std::shared_ptr<std::mutex> turn;
    {
        const std::lock_guard lock(m_mutex);
        std::shared_ptr<std::mutex>& slot = m_folders[folder].names[name];
        if (!slot)
            slot = std::make_shared<std::mutex>();
        turn = slot;
    }
    // The folder's claims keep this mutex until the folder is let go, which
    // waits for every copy put there.
    return std::unique_lock(*turn);
}

void ClaimedCopies::release(const QString& folder)
{
    const std::lock_guard lock(m_mutex);
    m_folders.remove(folderKey(folder));
}

bool ClaimedCopies::holds(const QString& folder) const
{
    const std::lock_guard lock(m_mutex);
    return m_folders.contains(folderKey(folder));
}

qsizetype ClaimedCopies::folders() const
{
    const std::lock_guard lock(m_mutex);
    return m_folders.size();
}

namespace {

/// The record of a Brevora copy in a file; empty when it has none.
QByteArray recordOf(const ByteSource& file)
{
    return readJpegMarkers(file, MarkerDepth::Headers).provenance;
}

QString pathIn(const QString& folder, const QString& name)
{
    return folder.endsWith(platform::separator()) ? folder + name : folder + platform::separator() + name;
}

}  // namespace

void OriginalsGuard::clear()
{
    m_folders.clear();
    m_files.clear();
}

Outcome OriginalsGuard::refusal(const platform::Attributes& folder, const platform::Attributes& existing) const
{
    if (isSourceFolder(folder.id))
        return Outcome::RefusedSourceFolder;
    if (existing.kind == platform::Kind::File && !existing.link && isOriginal(existing.id))
        return Outcome::RefusedOriginal;
    return Outcome::Written;
}

Outcome OriginalsGuard::refusal(const QString& folder, const QString& name, const QString& source) const
{
    // What cannot be looked at here is not refused: the writer judges again
    // through the folder it opens, and a place it cannot reach takes nothing.
    const platform::Attributes folderInfo = platform::attributes(folder, true).value;
    const platform::Attributes existing = platform::attributes(pathIn(folder, name), false).value;
    const Outcome refused = refusal(folderInfo, existing);
    if (refused != Outcome::Written || source.isEmpty() || existing.kind != platform::Kind::File || existing.link)
        return refused;
    const FsResult<platform::Attributes> original = platform::attributes(source, true);
    if (original.ok() && original.value.size == existing.size && original.value.modified == existing.modified)
        return Outcome::RefusedSameFile;
    return Outcome::Written;
}

ImageWriter OriginalsGuard::writer(ClaimedCopies* claimed) const
{
    return [this, claimed](const platform::Replacement& copy) {
        const QString path = pathIn(copy.folder, copy.name);
        const QByteArray ours = recordOf(MemorySource(copy.data));
        const std::optional<Provenance> ourRecord = Provenance::fromComment(ours);
        // Judged again right before the rename, through the file as opened:
        // what stands there may have changed since the run looked. The last
        // judgement is what a declined copy came to.
        Outcome decided = Outcome::Written;
        const auto judge = [&](const platform::Attributes& where, const platform::Attributes& existing,
                               const platform::InputFile* file) {
            const Outcome refused = refusal(where, existing);
            if (refused != Outcome::Written || existing.kind == platform::Kind::Missing
                || (existing.kind == platform::Kind::Folder && !existing.link))
                return refused;
            if (existing.kind != platform::Kind::File || existing.link || !file)
                return Outcome::KeptNotOurs;
            const CopyFile theirs = examineCopy(FileSource(*file));
            switch (const Outcome judged = copyOutcome(theirs.state)) {
            case Outcome::KeptNotOurs:
            case Outcome::KeptChanged: return judged;
            // Damaged: made again, whatever it was a copy of.
            case Outcome::RemadeDamaged: return Outcome::Written;
            default: break;
            }
            // A copy this run made under another name is told as such
            // first, whatever photograph it shows.
            if (claimed && claimed->isAnother(path, existing.id, theirs.recordText))
                return Outcome::SameNameInRun;
            if (ourRecord && theirs.record->otherPhotograph(*ourRecord))
                return Outcome::KeptOtherPhotograph;
            return Outcome::Written;
        };
        const auto check = [&](const platform::Attributes& where, const platform::Attributes& existing,
                               const platform::InputFile* file) {
            decided = judge(where, existing, file);
            return decided == Outcome::Written ? platform::ReplaceVerdict::Write : platform::ReplaceVerdict::Decline;
        };
        std::unique_lock<std::mutex> turn;
        if (claimed)
            turn = claimed->lockName(path);
        const FsResult<platform::Replaced> replaced = platform::replaceFile(copy, check);
        const EntryOutcome outcome = replaceOutcome(replaced, copy.folder, decided);
        if (claimed && outcome.kind == Outcome::Written)
            claimed->claim(path, replaced.value.id, ours);
        return outcome;
    };
}

int copyMode(int originalPermissions, int sourceAccess)
{
    if (originalPermissions < 0)
        return -1;
    const int reach = sourceAccess < 0 ? 0 : sourceAccess & 0011;
    return originalPermissions & (0600 | reach * 6);
}

ImageResult Load_Resize_and_Save_Image(const ImageJob& job, const OriginalsGuard& guard, const ImageWriter& writer,
                                       ClaimedCopies* claimed)
{
    ImageResult result;
    result.outcome.path = job.fit.source;
    result.outcome.folder = job.folder;
    // A photograph no call of this system reaches by its name is named
    // alone; the rest of its folder goes on.
    if (!platform::reachableName(job.name)) {
        result.outcome.kind = Outcome::Unreadable;
        result.outcome.reason = FsError(FsError::Kind::Unholdable, job.fit.source).reason();
        return result;
    }
    // Refused places cost no decoding; the writer asks again at the last moment.
    result.outcome.kind = guard.refusal(job.folder, job.name, job.fit.source);
    if (result.outcome.kind != Outcome::Written)
        return result;

    // The record is made from the source's attributes: a source that cannot
    // be looked at is not read either.
    const FsResult<platform::Attributes> looked = platform::attributes(job.fit.source, true);
    if (looked.error) {
        result.outcome.kind = Outcome::Unreadable;
        result.outcome.reason = looked.error.reason();
        return result;
    }
    const platform::Attributes& source = looked.value;
    const FitRequest& request = job.fit;

    // What stands at the copy's name decides, before any decoding, whether
    // there is work at all.
    const QString copyPath = pathIn(job.folder, job.name);
    const CopyCheck copy = checkCopy(job.fit.source, job.name, source, copyPath, request);
    if (copy.error) {
        // Nothing can be put where nothing can be looked at.
        result.outcome.kind = Outcome::WriteFailed;
        result.outcome.reason = copy.error.reason();
        return result;
    }
    // A copy this run made under another name is told as such first,
    // whatever photograph it shows.
    const bool another = claimed && copy.state != CopyState::Missing && copy.state != CopyState::NotOurs
        && copy.state != CopyState::Changed && claimed->isAnother(copyPath, copy.existing.id, copy.record);
    const Outcome judged = copyOutcome(copy.state);
    switch (judged) {
    case Outcome::KeptNotOurs:
    case Outcome::KeptChanged: result.outcome.kind = judged; return result;
    case Outcome::KeptOtherPhotograph:
        if (!another) {
            result.outcome.kind = judged;
            return result;
        }
        break;
    default: break;
    }
    if (another) {
        result.outcome.kind = Outcome::SameNameInRun;
        return result;
    }
    if (judged == Outcome::UpToDate) {
        // Made when the original was less private, or by a version that
        // gave copies the original's bits alone: narrowed, never widened.
        const int mode = copyMode(source.permissions, job.sourceAccess);
        if (mode >= 0)
            platform::narrowPermissions(copyPath, copy.existing.id, mode);
        result.original = copy.original;
        result.fitted = copy.fitted;
        result.outcome.kind = Outcome::UpToDate;
        if (claimed)
            claimed->claim(copyPath, copy.existing.id, copy.record);
        return result;
    }

    const FitResult fit = fitJpeg(request);
    result.original = {fit.width, fit.height};
    result.fitted = fit.fitted;
    if (!fit.ok()) {
        result.outcome.kind = fit.fault.kind;
        result.outcome.detail = fit.fault.detail;
        result.outcome.reason = fit.fault.reason;
        return result;
    }
    // The picture data comes first; the record then says what it is.
    Provenance record = provenanceFor(job.name, source, request.copy);
    record.originalHead = fit.originalHead;
    record.marks = fit.marks;
    record.picture = fit.mark;
    const QByteArray jpeg = sealCopy(fit.jpeg, record);
    result.outcome.remarks = fit.remarks;
    const EntryOutcome written = writer({job.folder, job.name, jpeg, copyMode(source.permissions, job.sourceAccess), job.folderId, job.levels});
    result.outcome.kind = written.kind == Outcome::Written && judged == Outcome::RemadeDamaged ? Outcome::RemadeDamaged
                                                                                               : written.kind;
    result.outcome.reason = written.reason;
    // A folder above the copy's own, swapped since it was checked, is named.
    if (written.kind == Outcome::RefusedLinkedFolder && !written.folder.isEmpty())
        result.outcome.folder = written.folder;
    return result;
}

}  // namespace brevora
