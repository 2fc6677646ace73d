#include "platform/filesystem.h"

#include <QDir>
#include <QFileInfo>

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

FsError makePath(const QString& folder)
{
    if (FsError error = wellFormed(folder))
        return error;
    // Up to the nearest folder that is there, then down one level at a time.
    QStringList missing;
    for (QString at = QDir::cleanPath(folder);;) {
        const FsResult<platform::Attributes> there = platform::attributes(at, true);
        if (there.ok()) {
            if (there.value.kind != platform::Kind::Folder)
                return {FsError::Kind::NoParent, at};
            break;
        }
        const QString up = QFileInfo(at).path();
        // Only what is shown to be missing is made: a level that cannot be
        // looked at is told, and nothing is made below it.
        if (there.error.kind() != FsError::Kind::NotFound || up == at)
            return there.error;
        missing.prepend(at);
        at = up;
    }
    for (const QString& level : missing) {
        const FsError error = platform::makeFolder(level);
        // Made by another run in the meantime is as good.
        if (error
            && !(error.kind() == FsError::Kind::Exists
                 && platform::attributes(level, true).value.kind == platform::Kind::Folder))
            return error;
    }
    return {};
}

int folderAccess(const QString& folder)
{
    // Reached through links, a folder is guarded by the folders it really is
    // in, not by those its path names.
    const QFileInfo info(folder);
    const QString real = info.canonicalFilePath();
    QString at = QDir::cleanPath(real.isEmpty() ? info.absoluteFilePath() : real);
    const FsResult<platform::Attributes> own = platform::attributes(at, true);
    if (!own.ok() || own.value.permissions < 0)
        return -1;
    int access = own.value.permissions & 0055;
    for (QString parent = QFileInfo(at).path(); parent != at; parent = QFileInfo(at).path()) {
        at = parent;
        const FsResult<platform::Attributes> above = platform::attributes(at, true);
        if (!above.ok() || above.value.permissions < 0)
            return -1;
        // A class that cannot search a folder above gets into nothing below.
        access &= (above.value.permissions & 0011) * 5;
    }
    return access;
}

bool widerThan(int targetAccess, int sourceAccess)
{
    return targetAccess >= 0 && sourceAccess >= 0 && (targetAccess & ~sourceAccess) != 0;
}

}  // namespace brevora::fs
