#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// Drives and volumes: what the drive lists offer, the fallback folder, and
/// the path rules that differ between Windows and systems without drive
/// letters.
namespace brevora::platform {

/// The folder used when a remembered one is missing: "C:\" on Windows, the
/// user's home folder elsewhere.
QString fallbackFolder();

/// What kind of drive holds a volume, as the system tells without asking
/// the volume itself.
enum class Media {
    Unknown,
    Fixed,      ///< a disk built in
    Removable,  ///< a stick or a card reader
    Network,    ///< a share on another machine
    Optical,    ///< a CD or DVD drive
    RamDisk,
};

/// One mounted volume as the mount table gives it.
struct Volume {
    QString root;     ///< mount point; a drive's root, "E:\" on Windows
    QString label;    ///< volume label; may be empty
    QString fsType;   ///< file system type, e.g. "ext4", "vfat", "fuse.sshfs"
    Media media = Media::Unknown;
};

/// What a volume says when it is asked.
struct VolumeAnswer {
    bool ready = false;
    QString label;    ///< may be empty
};

/// Where the volumes come from; tests put their own here. `mounted` reads
/// the system's table of mounts, which asks no volume and so never waits for
/// one. `ask` asks one volume itself and may take as long as the volume does
/// not answer (a share that stopped answering): it is only ever called
/// through askVolume(), on a thread of its own.
struct VolumeSource {
    std::function<QList<Volume>()> mounted;
    std::function<VolumeAnswer(const QString& root)> ask;
};

/// Replaces the volume source until the guard ends; the system's own is used
/// when none is set, and for a question when the guard gives none.
class ScopedVolumeSource {
public:
    explicit ScopedVolumeSource(std::function<QList<Volume>()> mounted,
                                std::function<VolumeAnswer(const QString& root)> ask = {});
    ~ScopedVolumeSource();
    ScopedVolumeSource(const ScopedVolumeSource&) = delete;
    ScopedVolumeSource& operator=(const ScopedVolumeSource&) = delete;

private:
    VolumeSource m_previous;
};

/// The mounted volumes from the current source's table.
QList<Volume> mountedVolumes();
/// The system's table of mounts, read without asking any volume: on
/// Windows the drive letters with their kinds.
QList<Volume> systemMounts();
/// Asks the system whether the volume at `root` is ready, and its label.
/// May block on a volume that does not answer; never raises the system's
/// own "insert a disk" box.
VolumeAnswer systemAnswer(const QString& root);

/// Asks the volume at `root` on a thread of its own through the current
/// source. While a question to that volume is out, it is the one returned:
/// a volume that does not answer holds one thread, never more.
QFuture<VolumeAnswer> askVolume(const QString& root);

/// Whether a file system type is one the kernel makes up (proc, sysfs,
/// devtmpfs, cgroup and the like): nobody's photographs are there, and
/// walking it meets entries that come and go.
bool isPseudoFileSystem(const QString& fsType);

/// The type of the file system holding a folder; empty when unknown.
QString fileSystemType(const QString& folder);

/// Whether a person would call a mounted volume a drive: removable media,
/// other disks, network and FUSE mounts; not pseudo, snap or system mounts.
bool isPersonalVolume(const Volume& volume);

/// A drive list entry: the drive as the program keeps it, what kind of
/// place it is and the label the mount table gives. The words shown for it
/// are the window's.
struct DriveEntry {
    enum class Kind {
        Home,    ///< the user's home folder
        Root,    ///< the root of the file system
        Volume,  ///< a mounted volume, by its mount point
        Letter,  ///< a drive letter
    };
    QString drive;
    Kind kind = Kind::Volume;
    QString label;
    Media media = Media::Unknown;
};

/// The drives offered by the drive lists, from one look at the given
/// volumes: on Windows their drive letters ("E:") in order, each with its
/// kind; elsewhere home, "/" and the personal volumes by mount point.
QList<DriveEntry> driveEntries(const QList<Volume>& volumes);
/// The same from the current volume source's table.
QList<DriveEntry> driveEntries();
/// The entry of one drive, offered or not.
DriveEntry driveEntry(const QString& drive);

/// The drives of driveEntries().
QStringList drives();

/// The drive list entry holding a folder: on systems without drive letters
/// the home folder when the folder is under it, else the deepest of the
/// given drives holding it, else "/".
QString driveOf(const QString& path, const QStringList& drives);
/// The same over drives().
QString driveOf(const QString& path);

/// The root folder of a drive list entry.
QString driveRoot(const QString& drive);

/// Whether a path cannot name anything: a NUL character, or on Windows a
/// drive that is not there.
bool malformedPath(const QString& path);

/// Whether a cleaned absolute path is a folder or lies below it, by its text
/// alone: enough to sort volumes and folders for display, never to guard a
/// photograph (that takes identity).
bool isInside(const QString& path, const QString& folder);

/// Whether a text is one folder name that the file system accepts.
bool validFolderName(const QString& name);

}  // namespace brevora::platform
