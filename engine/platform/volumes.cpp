/*
 * Keeps the volume source process-wide behind one mutex, lets a scoped guard swap it, and shares
 * one outstanding question per volume root. It also sorts mounts into those a person would call
 * drives, by file-system type and mount point, and builds the drive lookups from the current
 * source's table.
 */
#include "platform/volumes.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStorageInfo>

#include <algorithm>
#include <utility>

#include "platform/ownthread.h"

namespace brevora::platform {

namespace {

/// The current source and the questions still out, shared by every asker.
struct Volumes {
    QMutex lock;
    VolumeSource source{systemMounts, systemAnswer};
    // Keyed by root: an unfinished future is handed out again, and a finished one is replaced on
    // the next ask.
    QHash<QString, QFuture<VolumeAnswer>> questions;
};

Volumes& volumes()
{
    static Volumes shared;
    return shared;
}

}  // namespace

ScopedVolumeSource::ScopedVolumeSource(std::function<QList<Volume>()> mounted,
                                       std::function<VolumeAnswer(const QString& root)> ask)
{
    Volumes& v = volumes();
    const QMutexLocker locked(&v.lock);
    // A guard given no ask keeps the system's own answer while its mounted table stands in.
    m_previous = std::exchange(v.source, {std::move(mounted), ask ? std::move(ask) : systemAnswer});
    // A question still out was put to the volumes of another source.
    v.questions.clear();
}

ScopedVolumeSource::~ScopedVolumeSource()
{
    Volumes& v = volumes();
    const QMutexLocker locked(&v.lock);
    v.source = std::move(m_previous);
    v.questions.clear();
}

QList<Volume> mountedVolumes()
{
    Volumes& v = volumes();
    QMutexLocker locked(&v.lock);
    // The function is copied so it runs with the lock released; a guard replacing the source
    // meanwhile cannot destroy the copy being called.
    const std::function<QList<Volume>()> mounted = v.source.mounted;
    locked.unlock();
    return mounted();
}

QFuture<VolumeAnswer> askVolume(const QString& root)
{
    Volumes& v = volumes();
    const QMutexLocker locked(&v.lock);
    // operator[] inserts a default future for a new root, which this code takes as finished, so
    // the first ask for a root starts a thread.
    QFuture<VolumeAnswer>& question = v.questions[root];
    if (!question.isFinished())
        return question;
    // The ask function is captured by value, so the thread keeps the source it was asked through
    // even if a guard ends meanwhile; clearing the table only stops that question being shared.
    question = runOnOwnThread<VolumeAnswer>([ask = v.source.ask, root] { return ask(root); });
    return question;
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
    const QString root = QDir::cleanPath(volume.root);
    // The root and empty paths are left out here; the drive list offers "/" on its own.
    if (root.isEmpty() || root == u'/' || isPseudoFileSystem(volume.fsType) || otherTypes.contains(volume.fsType))
        return false;
    // Checked before the system folders, which hold "/run": "/run/media/user/CARD" counts as a
    // drive, "/run/media" itself does not.
    if (isInside(root, QStringLiteral("/run/media")))
        return root != QStringLiteral("/run/media");
    // Any other mount at or below one of these folders, such as "/boot/efi", is the system's.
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
    for (const DriveEntry& entry : driveEntries())
        result << entry.drive;
    return result;
}

QString driveOf(const QString& path)
{
    // Each call reads the mount table afresh through drives().
    return driveOf(path, drives());
}

}  // namespace brevora::platform
