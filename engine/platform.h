#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// Everything that differs between Windows and systems without drive letters.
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

/// Whether a cleaned absolute path is a folder or lies below it.
bool isInside(const QString& path, const QString& folder);

/// Whether a text is one folder name that the file system accepts.
bool validFolderName(const QString& name);

}  // namespace brevora::platform
