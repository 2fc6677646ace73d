#include "filesystem.h"

namespace brevora {

FsError::FsError(int code, const QString& path, const QString& detail)
    : std::runtime_error("file system failure " + std::to_string(code) + ": " + platform::displayPath(path).toStdString())
    , m_code(code)
    , m_path(path)
    , m_detail(detail)
{
}

QString FsError::reason() const
{
    if (!m_detail.isEmpty())
        return m_detail;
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

using platform::ErrorClass;

void checkWellFormed(const QString& path)
{
    if (platform::malformedPath(path))
        throw FsError(FsError::BadFileName, path);
}

/// The numbered failure for a system error met while reading `path`.
[[noreturn]] void failReading(const QString& path, int error)
{
    switch (platform::classify(error)) {
    case ErrorClass::NotFound:
    case ErrorClass::NoParent: throw FsError(FsError::FileNotFound, path, platform::errorText(error));
    case ErrorClass::Denied: throw FsError(FsError::PermissionDenied, path, platform::errorText(error));
    case ErrorClass::BadName: throw FsError(FsError::BadFileName, path, platform::errorText(error));
    default: throw FsError(FsError::DeviceIO, path, platform::errorText(error));
    }
}

}  // namespace

QStringList list(const QString& folder, Listing what)
{
    checkWellFormed(folder);
    QStringList names;
    if (const int error = platform::listFolder(folder, what == Listing::FilesAndFolders, names))
        failReading(folder, error);
    return names;
}

platform::Attributes attributes(const QString& path)
{
    checkWellFormed(path);
    platform::Attributes found;
    if (const int error = platform::attributes(path, true, found))
        failReading(path, error);
    return found;
}

bool isDirectory(const QString& path)
{
    return attributes(path).kind == platform::Kind::Folder;
}

bool folderExists(const QString& path)
{
    platform::Attributes found;
    return !platform::malformedPath(path) && platform::attributes(path, true, found) == 0
        && found.kind == platform::Kind::Folder;
}

void makeFolder(const QString& path)
{
    checkWellFormed(path);
    const int error = platform::makeFolder(path);
    if (error == 0)
        return;
    const QString detail = platform::errorText(error);
    switch (platform::classify(error)) {
    case ErrorClass::Exists: throw FsError(FsError::FileExists, path, detail);
    case ErrorClass::NotFound:
    case ErrorClass::NoParent: throw FsError(FsError::PathNotFound, path, detail);
    case ErrorClass::Denied: throw FsError(FsError::PermissionDenied, path, detail);
    case ErrorClass::BadName: throw FsError(FsError::BadFileName, path, detail);
    default: throw FsError(FsError::PathFileAccess, path, detail);
    }
}

}  // namespace fs

}  // namespace brevora
