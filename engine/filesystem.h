#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace brevora {

/// A numbered failure of the file system.
class FsError : public std::runtime_error {
public:
    static constexpr int BadFileName = 52;
    static constexpr int FileNotFound = 53;
    static constexpr int FileExists = 58;
    static constexpr int PermissionDenied = 70;
    static constexpr int PathFileAccess = 75;
    static constexpr int PathNotFound = 76;

    FsError(int code, const QString& path);
    int code() const { return m_code; }
    const QString& path() const { return m_path; }
    /// A short description for the user, without the path.
    QString reason() const;

private:
    int m_code;
    QString m_path;
};

/// The few file-system operations the program uses. Hidden and system entries
/// are never listed. Every failure throws FsError.
namespace fs {

enum class Listing { FilesOnly, FilesAndFolders };

/// Names in a folder, in the order the file system gives them, without "."
/// and "..".
QStringList list(const QString& folder, Listing what);

/// Whether an entry is a folder; throws FileNotFound when it is gone.
bool isDirectory(const QString& path);

/// Whether a folder exists; never throws.
bool folderExists(const QString& path);

/// Makes one folder whose parent exists.
void makeFolder(const QString& path);

}  // namespace fs

}  // namespace brevora
