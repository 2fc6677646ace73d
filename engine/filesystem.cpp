/*
 * Wraps the platform file operations so that each one first refuses a path the platform calls
 * malformed, returning a BadName error without touching the file system. Only a well-formed path
 * reaches the platform call, whose error or value is passed back.
 */
#include "filesystem.h"

namespace brevora::fs {

namespace {

FsError wellFormed(const QString& path)
{
    return platform::malformedPath(path) ? FsError(FsError::Kind::BadName, path) : FsError();
}

}  // namespace

FsResult<QStringList> list(const QString& folder, Listing what)
{
    FsResult<QStringList> result;
    result.error = wellFormed(folder);
    if (result.ok())
        result.error = platform::listFolder(folder, what == Listing::FilesAndFolders, result.value);
    return result;
}

FsResult<platform::Attributes> attributes(const QString& path)
{
    FsResult<platform::Attributes> result;
    result.error = wellFormed(path);
    if (result.ok())
        result.error = platform::attributes(path, true, result.value);
    return result;
}

bool folderExists(const QString& path)
{
    const FsResult<platform::Attributes> found = attributes(path);
    // Any failure, a malformed path included, counts as no folder, so this never reports an error.
    return found.ok() && found.value.kind == platform::Kind::Folder;
}

FsError makeFolder(const QString& path)
{
    if (FsError error = wellFormed(path))
        return error;
    return platform::makeFolder(path);
}

}  // namespace brevora::fs
