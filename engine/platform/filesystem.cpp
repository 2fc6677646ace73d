#include "platform/filesystem.h"

namespace brevora::fs {

namespace {

FsError wellFormed(const QString& path)
{
    return platform::malformedPath(path) ? FsError(FsError::Kind::BadName, path) : FsError();
}

}  // namespace

FsResult<QStringList> list(const QString& folder, Listing what)
{
    if (FsError error = wellFormed(folder))
        return {{}, error};
    return platform::listFolder(folder, what == Listing::FilesAndFolders);
}

FsResult<platform::Attributes> attributes(const QString& path)
{
    if (FsError error = wellFormed(path))
        return {{}, error};
    return platform::attributes(path, true);
}

FsError makeFolder(const QString& path)
{
    if (FsError error = wellFormed(path))
        return error;
    return platform::makeFolder(path);
}

}  // namespace brevora::fs
