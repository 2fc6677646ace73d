#include "platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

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

}  // namespace

QChar separator()
{
    return QDir::separator();
}

QString fallbackFolder()
{
    return kDriveLetters ? QStringLiteral("C:\\") : QDir::homePath();
}

QStringList drives()
{
    QStringList result;
    if (kDriveLetters) {
        for (const QFileInfo& drive : QDir::drives())
            result << QDir::toNativeSeparators(drive.absoluteFilePath()).left(2);
        return result;
    }
    // Real volumes only: the pseudo file systems under /proc, /sys and the
    // like are no place for photographs.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.device().startsWith("/dev/"))
            result << volume.rootPath();
    }
    result.removeDuplicates();
    std::sort(result.begin(), result.end());
    result.removeAll(QStringLiteral("/"));
    result.prepend(QStringLiteral("/"));
    return result;
}

QString driveOf(const QString& path)
{
    if (kDriveLetters)
        return path.left(3);
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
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
