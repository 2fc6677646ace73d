#pragma once

#include <QByteArray>
#include <QChar>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <functional>

/// Everything that differs between Windows and systems without drive letters:
/// the separator, the drives, the fallback folder, and the few calls on the
/// file system that must see a path's own bytes or a file's identity.
namespace brevora::platform {

/// The separator ending every folder path of the folder table.
QChar separator();

/// The folder used when a remembered one is missing: "C:\" on Windows, the
/// user's home folder elsewhere.
QString fallbackFolder();

/// The drives offered by the drive lists: drive letters on Windows, the
/// mounted volumes elsewhere, the root first.
QStringList drives();

/// The drive list entry holding a folder.
QString driveOf(const QString& path);

/// The root folder of a drive list entry.
QString driveRoot(const QString& drive);

/// Whether a drive can be read now.
bool driveReady(const QString& drive);

/// Whether a path cannot name anything: a NUL character, or on Windows a
/// drive that is not there.
bool malformedPath(const QString& path);

/// Whether a text is one folder name that the file system accepts.
bool validFolderName(const QString& name);

// --- Paths as the file system spells them ---------------------------------
//
// Names that are not valid text in the file system's encoding (bytes that are
// not UTF-8, common on old camera cards) keep each undecodable byte as one
// lone surrogate U+DC80..U+DCFF, so the text turns back into the same bytes.

/// A name or path read from the file system, as text that keeps its bytes.
QString decodeName(const QByteArray& bytes);
/// The bytes the file system knows a path by.
QByteArray encodeName(const QString& path);
/// A path for people: undecodable bytes shown as \xNN.
QString displayPath(const QString& path);

// --- Identity -------------------------------------------------------------

/// What makes a file or folder itself whatever path reaches it: device and
/// inode here, volume serial and file index on Windows.
struct FileId {
    quint64 volume = 0;
    quint64 index = 0;
    bool valid = false;
    friend bool operator==(const FileId& a, const FileId& b)
    {
        return a.valid == b.valid && a.volume == b.volume && a.index == b.index;
    }
};
inline size_t qHash(const FileId& id, size_t seed = 0)
{
    return qHashMulti(seed, id.volume, id.index, id.valid);
}

enum class Kind { Missing, Folder, File, Other };

/// What one attribute read tells of an entry.
struct Attributes {
    Kind kind = Kind::Missing;
    /// The entry itself is a link (only when links were not followed, or a
    /// link that leads nowhere).
    bool link = false;
    FileId id;
    qint64 size = 0;
};

/// Reads an entry's attributes; returns 0 or the system's error number. A
/// followed link that leads nowhere reads as Other with `link` set.
int attributes(const QString& path, bool followLinks, Attributes& out);

/// The names in a folder in the order the file system gives them, without
/// "." and ".." and without hidden entries; with `foldersToo` false, folders
/// are left out. Returns 0 or the system's error number.
int listFolder(const QString& folder, bool foldersToo, QStringList& names);

/// Makes one folder; returns 0 or the system's error number.
int makeFolder(const QString& path);

/// The system's own words for an error number ("No space left on device").
QString errorText(int error);

/// Error numbers the file-system layer tells apart.
enum class ErrorClass { NotFound, NoParent, Exists, Denied, BadName, Other };
ErrorClass classify(int error);

// --- Reading and writing files --------------------------------------------

/// A regular file open for reading. Links are followed; anything that is not
/// a regular file (a device, a pipe) is refused before it is opened and again
/// on the open handle, so reading can never block or run without end.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Opens a file; returns why it cannot be read, empty on success.
    QString open(const QString& path);
    /// Reads up to `size` bytes at `offset`; -1 on a read error.
    qint64 readAt(qint64 offset, char* data, qint64 size) const;
    qint64 size() const { return m_size; }

private:
    qintptr m_handle = -1;
    qint64 m_size = 0;
};

/// Asked right before a file is replaced, with the folder as opened and the
/// entry standing at the name (kind Missing when there is none); returns why
/// the file must not be written, empty when it may.
using ReplaceCheck = std::function<QString(const Attributes& folder, const Attributes& existing)>;

/// Writes data to a hidden temporary file in `folder` and renames it over
/// `name`, so the file is either the old one or the whole new one. A link
/// standing at the name is replaced itself, never written through. Returns
/// why it failed, empty on success.
QString replaceFile(const QString& folder, const QString& name, const QByteArray& data,
                    const ReplaceCheck& check = {});

}  // namespace brevora::platform
