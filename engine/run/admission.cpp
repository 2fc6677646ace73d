#include "run/admission.h"

#include "platform/platform.h"

namespace brevora {

namespace {

/// The folder at `path` by identity; none when it cannot be looked at or is
/// not a folder.
platform::FileId folderId(const QString& path)
{
    const FsResult<platform::Attributes> looked = platform::attributes(path, true);
    if (!looked.ok() || looked.value.kind != platform::Kind::Folder)
        return {};
    return looked.value.id;
}

}  // namespace

Admission admitScan(const QString& source, const QString& target)
{
    const FsResult<platform::Attributes> looked = platform::attributes(source, true);
    // A source that is there but cannot be looked at (a folder on the way
    // locked) is not missing: the system's reason is told.
    if (const FsError::Kind failure = looked.error.kind(); failure == FsError::Kind::Denied || failure == FsError::Kind::Io)
        return {Refusal::SourceUnreadable, looked.error};
    if (looked.error || looked.value.kind == platform::Kind::Missing)
        return {Refusal::SourceMissing, {}};
    if (looked.value.kind != platform::Kind::Folder)
        return {Refusal::SourceNotFolder, {}};
    if (const FsError error = platform::listFolder(source, true).error)
        return {Refusal::SourceUnreadable, error};
    if (looked.value.id.valid && folderId(target) == looked.value.id)
        return {Refusal::SameFolder, {}};
    return {};
}

Admission admitRun(const ScanReport& scan, const QString& source, const QString& target, const CopySpec& copy)
{
    if (source == target)
        return {Refusal::SameFolder, {}};
    const QString root = scan.root();
    const platform::FileId targetId = folderId(target);
    const platform::FileId sourceId = folderId(source);
    // By identity, so a link or a bind mount to the source cannot pass for
    // another folder.
    if (targetId.valid && (targetId == scan.rootId || targetId == sourceId))
        return {Refusal::SameFolder, {}};
    if (scan.originals.isSourceFolder(targetId))
        return {Refusal::TargetInSource, {}};
    // The table the run works from is the scan's: a source picked since
    // would be neither copied nor told.
    const QChar sep = platform::separator();
    const bool sameText = !root.isEmpty() && (root == source + sep || root == source);
    if (!sameText && !(sourceId.valid && sourceId == scan.rootId))
        return {Refusal::ScanNotCurrent, {}};
    if (copy.boxWidth <= 0 || copy.boxHeight <= 0)
        return {Refusal::EmptyBox, {}};
    return {};
}

}  // namespace brevora
