#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

#include "platform.h"

namespace brevora {

/// A numbered failure of the file system.
class FsError : public std::runtime_error {
public:
    static constexpr int BadFileName = 52;
    static constexpr int FileNotFound = 53;
    static constexpr int DeviceIO = 57;
    static constexpr int FileExists = 58;
    static constexpr int PermissionDenied = 70;
    static constexpr int PathFileAccess = 75;
    static constexpr int PathNotFound = 76;

    /// `detail` is the system's own reason, when there is one.
    FsError(int code, const QString& path, const QString& detail = {});
    int code() const { return m_code; }
    const QString& path() const { return m_path; }
    /// A short description for the user, without the path.
    QString reason() const;

private:
    int m_code;
    QString m_path;
    QString m_detail;
};

/// The few file-system operations the program uses. Hidden entries are never
/// listed. Every failure throws FsError.
namespace fs {

enum class Listing { FilesOnly, FilesAndFolders };

/// Names in a folder, in the order the file system gives them, without "."
/// and "..". Files are every entry that is not a folder: a pipe or a device
/// named like a photograph is listed so that it can be refused by name.
QStringList list(const QString& folder, Listing what);

/// An entry's attributes with links followed; throws FileNotFound when gone.
platform::Attributes attributes(const QString& path);

/// Whether an entry is a folder; throws FileNotFound when it is gone.
bool isDirectory(const QString& path);

/// Whether a folder exists; never throws.
bool folderExists(const QString& path);

/// Makes one folder whose parent exists.
void makeFolder(const QString& path);

}  // namespace fs

}  // namespace brevora
