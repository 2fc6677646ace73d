/*
 * Gathers the mounted volumes through a replaceable source, sorts file system types and mount
 * points into those a person would call a drive, and answers drive questions by passing the
 * current source's volumes to the platform's driveEntries. The source lives in one function-local
 * static; ScopedVolumeSource swaps a new one in when built and puts the previous one back when
 * destroyed, so guards nest when they end in reverse order. drives() and driveOf(path) go through
 * driveEntries(), so each call asks the source again. driveReady() asks the storage system about
 * the drive's root directly.
 */
#include "volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <utility>

namespace brevora::platform {

namespace {

QList<Volume> systemVolumes()
{
    QList<Volume> result;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Entries Qt reports as invalid are left out, so every Volume returned has come from a
        // valid storage query.
        if (volume.isValid())
            result.append({volume.rootPath(), volume.name(), QString::fromUtf8(volume.fileSystemType())});
    }
    return result;
}

VolumeSource& volumeSource()
{
    // Built once, on the first call, with the system query; every later call returns this same
    // object, which ScopedVolumeSource replaces in place.
    static VolumeSource source = systemVolumes;
    return source;
}

}  // namespace

// std::exchange stores the new source and hands back the one it replaced, which the destructor
// restores.
ScopedVolumeSource::ScopedVolumeSource(VolumeSource source)
    : m_previous(std::exchange(volumeSource(), std::move(source)))
{
}

ScopedVolumeSource::~ScopedVolumeSource()
{
    volumeSource() = std::move(m_previous);
}

QList<Volume> mountedVolumes()
{
    // The call runs on a copy, so a guard ending while the source runs does not destroy the
    // function being run.
    const VolumeSource source = volumeSource();
    return source();
}

bool isPseudoFileSystem(const QString& fsType)
{
    static const QStringList kernelTypes{
        QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("devtmpfs"), QStringLiteral("devpts"),
        QStringLiteral("cgroup"), QStringLiteral("cgroup2"), QStringLiteral("securityfs"), QStringLiteral("pstore"),
        QStringLiteral("efivarfs"), QStringLiteral("bpf"), QStringLiteral("debugfs"), QStringLiteral("tracefs"),
        QStringLiteral("configfs"), QStringLiteral("fusectl"), QStringLiteral("mqueue"), QStringLiteral("hugetlbfs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"), QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd"), QStringLiteral("autofs"), QStringLiteral("fuse.lxcfs")};
    // Exact, case-sensitive match: a type must equal a listed name character for character, as
    // "fuse.lxcfs" does.
    return kernelTypes.contains(fsType);
}

QString fileSystemType(const QString& folder)
{
    const QStorageInfo volume(folder);
    return volume.isValid() ? QString::fromUtf8(volume.fileSystemType()) : QString();
}

bool isPersonalVolume(const Volume& volume)
{
    // Besides the kernel's own, container file systems and the read-only
    // images that snap mounts by the dozen: none holds anyone's photographs.
    static const QStringList otherTypes{
        QStringLiteral("tmpfs"), QStringLiteral("overlay"), QStringLiteral("squashfs"), QStringLiteral("ramfs"),
        QStringLiteral("fuse.portal"), QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("none")};
    // Places the system keeps for itself; removable media under /run/media
    // are the exception.
    static const QStringList systemFolders{
        QStringLiteral("/boot"), QStringLiteral("/efi"), QStringLiteral("/var"), QStringLiteral("/run"),
        QStringLiteral("/sys"), QStringLiteral("/proc"), QStringLiteral("/dev"), QStringLiteral("/snap"),
        QStringLiteral("/tmp"), QStringLiteral("/usr"), QStringLiteral("/etc"), QStringLiteral("/opt")};
    // cleanPath drops a trailing separator, so "/run/media/" and "/run/media" are judged alike.
    const QString root = QDir::cleanPath(volume.root);
    if (root.isEmpty() || root == u'/' || isPseudoFileSystem(volume.fsType) || otherTypes.contains(volume.fsType))
        return false;
    // Checked before the system folders, which would otherwise reject it through "/run":
    // "/run/media/alice/STICK" counts as personal, "/run/media" itself does not.
    if (isInside(root, QStringLiteral("/run/media")))
        return root != QStringLiteral("/run/media");
    return std::none_of(systemFolders.begin(), systemFolders.end(),
                        [&](const QString& folder) { return isInside(root, folder); });
}

QList<DriveEntry> driveEntries()
{
    return driveEntries(mountedVolumes());
}

QStringList drives()
{
    QStringList result;
    // Keeps only the drive of each entry, in the same order as driveEntries().
    for (const DriveEntry& entry : driveEntries())
        result << entry.drive;
    return result;
}

QString driveOf(const QString& path)
{
    return driveOf(path, drives());
}

bool driveReady(const QString& drive)
{
    const QStorageInfo volume(driveRoot(drive));
    // Ready only when the storage is valid and ready and its root is also a folder.
    return volume.isValid() && volume.isReady() && QFileInfo(driveRoot(drive)).isDir();
}

}  // namespace brevora::platform
