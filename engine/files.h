#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "fserror.h"
#include "outcome.h"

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
    /// Permission bits where the system has them; -1 where it does not.
    int permissions = -1;
};

/// Reads an entry's attributes. A followed link that leads nowhere reads as
/// Other with `link` set.
FsError attributes(const QString& path, bool followLinks, Attributes& out);

/// The names in a folder in the order the file system gives them, without
/// "." and ".." and without hidden entries; with `foldersToo` false, folders
/// are left out.
FsError listFolder(const QString& folder, bool foldersToo, QStringList& names);

/// Makes one folder with the given permission bits (the umask applies).
FsError makeFolder(const QString& path, int mode = 0777);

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

/// Asked right before a file is replaced, with the folder as opened, the
/// entry standing at the name (kind Missing when there is none; for a
/// regular file, as the open handle shows it) and, when that entry is a
/// regular file, the file itself opened for reading (none when it cannot be
/// read); returns Written when the file may be written, else the refusal.
using ReplaceCheck = std::function<Outcome(const Attributes& folder, const Attributes& existing, const InputFile* file)>;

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

/// Writes data to a hidden temporary file in the folder and renames it over
/// the name, so the file is either the old one or the whole new one. A link
/// standing at the name is never written through; a name taken after the
/// check is checked again, never replaced unseen. Gives
/// Written (and the new file's identity in `written`), the check's refusal,
/// or WriteFailed with the system's reason.
EntryOutcome replaceFile(const Replacement& file, const ReplaceCheck& check = {}, FileId* written = nullptr);

/// Reads the folder `name` inside `parent` (`levels` as for Replacement),
/// first making it with `mode` (the umask applies) when `make` is set and
/// nothing stands there. What stands at the name goes to `out`, links not
/// followed. A level of `parent` found with another identity is named in
/// `swapped`, and nothing is made.
FsError folderIn(const QString& parent, const std::vector<FileId>& levels, const QString& name, bool make, int mode,
                 Attributes& out, QString& swapped);

/// Whether a name is one of the hidden temporary files replaceFile writes.
bool isTemporaryName(const QByteArray& name);

/// Removes the temporary files that runs no longer running left in a folder
/// (a run killed halfway); nothing else. Gives how many were removed.
int removeLeftTemporaries(const QString& folder);

}  // namespace brevora::platform
