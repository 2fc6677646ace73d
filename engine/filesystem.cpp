#include "filesystem.h"

#include <QDir>
#include <QFileInfo>

#include "platform.h"

namespace brevora {

FsError::FsError(int code, const QString& path)
    : std::runtime_error("file system failure " + std::to_string(code) + ": " + path.toStdString())
    , m_code(code)
    , m_path(path)
{
}

QString FsError::reason() const
{
    switch (m_code) {
    case BadFileName: return QStringLiteral("bad file name");
    case FileNotFound: return QStringLiteral("not found");
    case FileExists: return QStringLiteral("a file or folder of that name exists");
    case PermissionDenied: return QStringLiteral("permission denied");
    case PathNotFound: return QStringLiteral("path not found");
    default: return QStringLiteral("cannot be accessed");
    }
}

namespace fs {

namespace {

void checkWellFormed(const QString& path)
{
    if (platform::malformedPath(path))
        throw FsError(FsError::BadFileName, path);
}

}  // namespace

QStringList list(const QString& folder, Listing what)
{
    checkWellFormed(folder);
    const QFileInfo info(folder);
    if (!info.isDir())
        throw FsError(FsError::FileNotFound, folder);
    if (!info.isReadable())
        throw FsError(FsError::PermissionDenied, folder);
    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (what == Listing::FilesAndFolders)
        filters |= QDir::Dirs;
    return QDir(folder).entryList(filters, QDir::Unsorted);
}

bool isDirectory(const QString& path)
{
    checkWellFormed(path);
    const QFileInfo info(path);
    if (!info.exists())
        throw FsError(FsError::FileNotFound, path);
    return info.isDir();
}

bool folderExists(const QString& path)
{
    return !platform::malformedPath(path) && QFileInfo(path).isDir();
}

void makeFolder(const QString& path)
{
    checkWellFormed(path);
    // Folder-table paths end with the separator; QFileInfo wants the bare name.
    const QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    if (info.exists() || info.isSymLink())
        throw FsError(FsError::FileExists, path);
    if (!info.dir().exists())
        throw FsError(FsError::PathNotFound, path);
    if (!QDir().mkdir(info.filePath()))
        throw FsError(FsError::PathFileAccess, path);
}

}  // namespace fs

}  // namespace brevora
