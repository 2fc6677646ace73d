#pragma once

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

/// One mounted volume as the system reports it.
struct Volume {
    QString root;     ///< mount point
    QString label;    ///< volume label; may be empty
    QString fsType;   ///< file system type, e.g. "ext4", "vfat", "fuse.sshfs"
};

/// Where the mounted volumes come from; tests put a list of their own here.
/// It may be called on any thread and may take long (a share that stopped
/// answering), so the window never calls it on its own thread.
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

/// The mounted volumes from the current source.
QList<Volume> mountedVolumes();

/// Whether a file system type is one the kernel makes up (proc, sysfs,
/// devtmpfs, cgroup and the like): nobody's photographs are there, and
/// walking it meets entries that come and go.
bool isPseudoFileSystem(const QString& fsType);

/// The type of the file system holding a folder; empty when unknown.
QString fileSystemType(const QString& folder);

/// Whether a person would call a mounted volume a drive: removable media,
/// other disks, network and FUSE mounts; not pseudo, snap or system mounts.
bool isPersonalVolume(const Volume& volume);

/// A drive list entry: the drive as the program keeps it and its text.
struct DriveEntry {
    QString drive;
    QString text;
};

/// The drives offered by the drive lists with their texts, from one look at
/// the given volumes: drive letters on Windows; elsewhere "~ Home", "/" and
/// the personal volumes by mount point, each with its path.
QList<DriveEntry> driveEntries(const QList<Volume>& volumes);
/// The same from the current volume source.
QList<DriveEntry> driveEntries();

/// The drives of driveEntries().
QStringList drives();

/// The text people see for a drive list entry.
QString driveText(const QString& drive);

/// The drive list entry holding a folder: on systems without drive letters
/// the home folder when the folder is under it, else the deepest of the
/// given drives holding it, else "/".
QString driveOf(const QString& path, const QStringList& drives);
/// The same over drives().
QString driveOf(const QString& path);

/// The root folder of a drive list entry.
QString driveRoot(const QString& drive);

/// Whether a drive can be read now. May block on a drive that does not
/// answer: call it off the window's thread.
bool driveReady(const QString& drive);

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
