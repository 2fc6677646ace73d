#include "platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <utility>

namespace brevora::platform {

namespace {

#ifdef Q_OS_WIN
constexpr bool kDriveLetters = true;
#else
constexpr bool kDriveLetters = false;
#endif

bool hasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}

QList<Volume> systemVolumes()
{
    QList<Volume> result;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid())
            result.append({volume.rootPath(), volume.name(), QString::fromUtf8(volume.fileSystemType())});
    }
    return result;
}

VolumeSource& volumeSource()
{
    static VolumeSource source = systemVolumes;
    return source;
}

QString homeFolder()
{
    return QDir::cleanPath(QDir::homePath());
}

/// A volume's label, or the last part of its mount point, then its path, so
/// that two sticks can be told apart.
QString volumeText(const QString& root, const QString& label)
{
    const QString name = label.isEmpty() ? QFileInfo(root).fileName() : label;
    return name.isEmpty() || name == root ? root : QStringLiteral("%1 (%2)").arg(name, root);
}

}  // namespace

QChar separator()
{
    return QDir::separator();
}

QString fallbackFolder()
{
    return kDriveLetters ? QStringLiteral("C:\\") : QDir::homePath();
}

ScopedVolumeSource::ScopedVolumeSource(VolumeSource source)
    : m_previous(std::exchange(volumeSource(), std::move(source)))
{
}

ScopedVolumeSource::~ScopedVolumeSource()
{
    volumeSource() = std::move(m_previous);
}

bool isPersonalVolume(const Volume& volume)
{
    // Kernel and container file systems, and the read-only images that snap
    // mounts by the dozen: none of them holds anyone's photographs.
    static const QStringList pseudoTypes{
        QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("tmpfs"), QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"), QStringLiteral("cgroup"), QStringLiteral("cgroup2"), QStringLiteral("overlay"),
        QStringLiteral("squashfs"), QStringLiteral("securityfs"), QStringLiteral("pstore"), QStringLiteral("efivarfs"),
        QStringLiteral("bpf"), QStringLiteral("debugfs"), QStringLiteral("tracefs"), QStringLiteral("configfs"),
        QStringLiteral("fusectl"), QStringLiteral("mqueue"), QStringLiteral("hugetlbfs"), QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"), QStringLiteral("ramfs"),
        QStringLiteral("selinuxfs"), QStringLiteral("nfsd"), QStringLiteral("fuse.lxcfs"), QStringLiteral("fuse.portal"),
        QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("none")};
    // Places the system keeps for itself; removable media under /run/media
    // are the exception.
    static const QStringList systemFolders{
        QStringLiteral("/boot"), QStringLiteral("/efi"), QStringLiteral("/var"), QStringLiteral("/run"),
        QStringLiteral("/sys"), QStringLiteral("/proc"), QStringLiteral("/dev"), QStringLiteral("/snap"),
        QStringLiteral("/tmp"), QStringLiteral("/usr"), QStringLiteral("/etc"), QStringLiteral("/opt")};
    const QString root = QDir::cleanPath(volume.root);
    if (root.isEmpty() || root == u'/' || pseudoTypes.contains(volume.fsType))
        return false;
    if (isInside(root, QStringLiteral("/run/media")))
        return root != QStringLiteral("/run/media");
    return std::none_of(systemFolders.begin(), systemFolders.end(),
                        [&](const QString& folder) { return isInside(root, folder); });
}

QList<DriveEntry> driveEntries()
{
    QList<DriveEntry> result;
    if (kDriveLetters) {
        for (const QFileInfo& drive : QDir::drives()) {
            const QString letter = QDir::toNativeSeparators(drive.absoluteFilePath()).left(2);
            result.append({letter, letter});
        }
        return result;
    }
    const QString home = homeFolder();
    result.append({home, QStringLiteral("~ Home (%1)").arg(home)});
    if (home != u'/')
        result.append({QStringLiteral("/"), QStringLiteral("/")});
    QList<DriveEntry> volumes;
    for (const Volume& volume : volumeSource()()) {
        const QString root = QDir::cleanPath(volume.root);
        // The folders holding the home folder are what "~ Home" already offers.
        if (!isPersonalVolume(volume) || isInside(home, root)
            || std::any_of(volumes.begin(), volumes.end(), [&](const DriveEntry& e) { return e.drive == root; }))
            continue;
        volumes.append({root, volumeText(root, volume.label)});
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.drive < b.drive; });
    result.append(volumes);
    return result;
}

QStringList drives()
{
    QStringList result;
    for (const DriveEntry& entry : driveEntries())
        result << entry.drive;
    return result;
}

QString driveText(const QString& drive)
{
    for (const DriveEntry& entry : driveEntries()) {
        if (entry.drive == drive)
            return entry.text;
    }
    return kDriveLetters ? drive : volumeText(drive, QString());
}

QString driveOf(const QString& path)
{
    if (kDriveLetters)
        return path.left(3);
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString home = homeFolder();
    if (isInside(folder, home))
        return home;
    QString best = QStringLiteral("/");
    for (const QString& drive : drives()) {
        if (drive != home && drive.size() > best.size() && isInside(folder, drive))
            best = drive;
    }
    return best;
}

QString driveRoot(const QString& drive)
{
    if (kDriveLetters)
        return drive.left(2) + u'\\';
    return drive;
}

bool driveReady(const QString& drive)
{
    const QStorageInfo volume(driveRoot(drive));
    return volume.isValid() && volume.isReady() && QFileInfo(driveRoot(drive)).isDir();
}

bool malformedPath(const QString& path)
{
    if (path.contains(QChar(0)))
        return true;
    if (kDriveLetters && hasDriveLetter(path))
        return !QFileInfo(path.left(2) + u'\\').exists();
    return false;
}

bool isInside(const QString& path, const QString& folder)
{
    const Qt::CaseSensitivity cs = kDriveLetters ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (path.compare(folder, cs) == 0)
        return true;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix, cs);
}

bool validFolderName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)))
        return false;
    const QString forbidden = kDriveLetters ? QStringLiteral("\\/:*?\"<>|") : QStringLiteral("/");
    if (std::any_of(name.begin(), name.end(), [&](QChar c) { return forbidden.contains(c); }))
        return false;
    // Windows drops trailing dots and blanks, so such a name is not the one typed.
    return !kDriveLetters || !(name.endsWith(u'.') || name.endsWith(u' '));
}

}  // namespace brevora::platform
