#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/fserror.h"

/// The file-system primitives that must see a path's own bytes or a file's
/// identity. Every failure comes back as an FsError; nothing throws.
namespace brevora::platform {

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

/// A moment as seconds and nanoseconds since 1970. Nanoseconds alone in 64
/// bits end in April 2262, and a file may carry any time its system holds.
struct FileTime {
    qint64 seconds = 0;
    /// 0 to 999 999 999, also before 1970.
    int nanoseconds = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

/// What one attribute read tells of an entry.
struct Attributes {
    Kind kind = Kind::Missing;
    /// The entry itself is a link (only when links were not followed, or a
    /// link that leads nowhere).
    bool link = false;
    FileId id;
    qint64 size = 0;
    /// Last change of the content.
    FileTime modified;
    /// Permission bits where the system has them; -1 where it does not.
    int permissions = -1;
};

/// Whether the entry a folder listed as `name` can be reached by that name.
/// A share of another system may hold a name with a character Windows keeps
/// out of names ("why?.jpg", "a\b.jpg"): Windows lists it, and no call
/// reaches it by it (or worse, "a:b" reaches a stream of "a"). Always true
/// on systems where every listed name is a name.
bool reachableName(const QString& name);

/// Reads an entry's attributes. A followed link that leads nowhere reads as
/// Other with `link` set. An entry that is not there is the error NotFound
/// with kind Missing; any other error (a folder on the way that cannot be
/// searched) also leaves kind Missing, and only the error tells them apart.
FsResult<Attributes> attributes(const QString& path, bool followLinks);

/// The names in a folder in the order the file system gives them, without
/// "." and ".." and without hidden entries; with `foldersToo` false, folders
/// are left out.
FsResult<QStringList> listFolder(const QString& folder, bool foldersToo);

/// Makes one folder with the given permission bits (the umask applies).
FsError makeFolder(const QString& path, int mode = 0777);

/// Takes permission bits away from the file at `path` when it is still the
/// regular file `id` (no link followed): it keeps only those of its bits
/// that `mode` has too, and never gains one. Nothing where the system has
/// no permission bits.
FsError narrowPermissions(const QString& path, const FileId& id, int mode);

/// A regular file open for reading. Links are followed; anything that is not
/// a regular file (a device, a pipe) is refused before it is opened and again
/// on the open handle, so reading can never block or run without end.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Opens a file; NotRegular for anything but a regular file.
    FsError open(const QString& path);
    /// Takes over an open handle of a regular file of `size` bytes.
    void adopt(qintptr handle, qint64 size);
    /// Reads up to `size` bytes at `offset`; -1 on a read error.
    qint64 readAt(qint64 offset, char* data, qint64 size) const;
    qint64 size() const { return m_size; }

private:
    qintptr m_handle = -1;
    qint64 m_size = 0;
};

/// The system's number for the last failure of a call on this thread
/// (errno, or GetLastError on Windows): what InputFile::readAt met.
int lastSystemError();

/// What a ReplaceCheck answers: whether the file may be written.
enum class ReplaceVerdict { Write, Decline };

/// Asked right before a file is replaced, with the folder as opened, the
/// entry standing at the name (kind Missing when there is none; for a
/// regular file, as the open handle shows it) and, when that entry is a
/// regular file, the file itself opened for reading (none when it cannot be
/// read). Why it declines is the caller's to keep.
using ReplaceCheck = std::function<ReplaceVerdict(const Attributes& folder, const Attributes& existing, const InputFile* file)>;

/// A file to put in place.
struct Replacement {
    QString folder;
    QString name;
    QByteArray data;
    /// Permission bits for the file (the umask applies); -1 for the default.
    int mode = -1;
    /// The folder as checked before; when valid, a folder found at the path
    /// with another identity (swapped for a link or another folder) is not
    /// written into.
    FileId folderId{};
    /// Every folder from the run's target down to `folder` as checked before,
    /// the target's first. When given, the folder is reached level by level
    /// from the target, no link followed below it, and a level found with
    /// another identity is refused and named: a middle folder swapped for a
    /// link must not lead the copy out of the target.
    std::vector<FileId> levels{};
};

/// What replaceFile did, when the system reported no failure.
struct Replaced {
    enum class Fact {
        Written,  ///< the file is in place, with identity `id`
        Declined, ///< the check declined: nothing was written
        Swapped,  ///< the folder, or a level above it, is not the one checked: nothing was written
    };
    Fact fact = Fact::Written;
    /// The new file's identity, when written.
    FileId id;
    /// The folder found swapped, as a folder path: the refused level, or the
    /// folder itself.
    QString swapped;
};

/// Writes data to a hidden temporary file in the folder and puts it at the
/// name, so the file is either the old one or the whole new one: where
/// nothing stood, by a rename that never replaces; where the judged file
/// stood, by swapping the two in one step (or, where the volume cannot,
/// moving the judged one aside first), and anything but the judged file,
/// unchanged, goes back. A link standing at the name is never written
/// through; a name taken after the check is checked again, never replaced
/// unseen. Gives what was done, or the system's failure met at the folder.
FsResult<Replaced> replaceFile(const Replacement& file, const ReplaceCheck& check = {});

/// What stands at a name inside a folder reached level by level.
struct FolderAt {
    /// The entry at the name, links not followed; kind Missing when none.
    Attributes entry;
    /// The level of the parent found with another identity, as a folder
    /// path; empty when every level is the one checked. Nothing is made then.
    QString swapped;
};

/// Reads the folder `name` inside `parent` (`levels` as for Replacement),
/// first making it with `mode` (the umask applies) when `make` is set and
/// nothing stands there. The entry is given even when making it failed (as
/// when another run made it first).
FsResult<FolderAt> folderIn(const QString& parent, const std::vector<FileId>& levels, const QString& name, bool make,
                            int mode);

/// Whether a name is one of the hidden temporary files replaceFile writes.
bool isTemporaryName(const QByteArray& name);

/// Removes the temporary files that runs no longer running left in a folder
/// (a run killed halfway); nothing else. The folder is reached as a copy
/// written into it is (`levels` as for Replacement). Gives how many were
/// removed.
int removeLeftTemporaries(const QString& folder, const std::vector<FileId>& levels = {});

}  // namespace brevora::platform
