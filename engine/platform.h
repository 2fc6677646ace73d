#pragma once

#include <QByteArray>
#include <QChar>
#include <QHashFunctions>
#include <QList>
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

/// One mounted volume as the system reports it.
struct Volume {
    QString root;     ///< mount point
    QString label;    ///< volume label; may be empty
    QString fsType;   ///< file system type, e.g. "ext4", "vfat", "fuse.sshfs"
};

/// Where the mounted volumes come from; tests put a list of their own here.
using VolumeSource = std::function<QList<Volume>()>;

/// Replaces the volume source until the guard ends; the system's own
/// source is used when none is set.
class ScopedVolumeSource {
public:
    explicit ScopedVolumeSource(VolumeSource source);
    ~ScopedVolumeSource();
    ScopedVolumeSource(const ScopedVolumeSource&) = delete;
    ScopedVolumeSource& operator=(const ScopedVolumeSource&) = delete;

private:
    VolumeSource m_previous;
};

/// Whether a person would call a mounted volume a drive: removable media,
/// other disks, network and FUSE mounts; not pseudo, snap or system mounts.
bool isPersonalVolume(const Volume& volume);

/// The drives offered by the drive lists: drive letters on Windows;
/// elsewhere the home folder, "/" and the personal volumes by mount point.
QStringList drives();

/// The text people see for a drive list entry: the drive letter on Windows;
/// elsewhere "~ Home", "/" or the volume's label, each followed by its path.
QString driveText(const QString& drive);

/// A drive list entry: the drive as the program keeps it and its text.
struct DriveEntry {
    QString drive;
    QString text;
};

/// The entries of drives() with their texts, read from one look at the
/// mounted volumes.
QList<DriveEntry> driveEntries();

/// The drive list entry holding a folder: on systems without drive letters
/// the home folder when the folder is under it, else the deepest volume
/// holding it, else "/".
QString driveOf(const QString& path);

/// The root folder of a drive list entry.
QString driveRoot(const QString& drive);

/// Whether a drive can be read now.
bool driveReady(const QString& drive);

/// Whether a path cannot name anything: a NUL character, or on Windows a
/// drive that is not there.
bool malformedPath(const QString& path);

/// Whether a cleaned absolute path is a folder or lies below it, by its text
/// alone: enough to sort volumes and folders for display, never to guard a
/// photograph (that takes identity, below).
bool isInside(const QString& path, const QString& folder);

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
    /// Last change of the content, in nanoseconds since 1970.
    qint64 modifiedNs = 0;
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
