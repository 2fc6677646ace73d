/*
 * Unix drive lists and path rules: the home folder comes first, then "/" unless home is "/", then
 * the personal volumes sorted by mount point. Path tests go by text alone and are case-sensitive.
 */
#include "volumes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace brevora::platform {

namespace {

QString homeFolder()
{
    // Cleaned so it compares equal to the cleaned mount points and paths below.
    return QDir::cleanPath(QDir::homePath());
}

/// A volume's label, or the last part of its mount point, then its path, so
/// that two sticks can be told apart.
QString volumeText(const QString& root, const QString& label)
{
    const QString name = label.isEmpty() ? QFileInfo(root).fileName() : label;
    // With no label, "/media/usb" gives "usb (/media/usb)"; "/" has no file name, so its text is
    // just "/".
    return name.isEmpty() || name == root ? root : QStringLiteral("%1 (%2)").arg(name, root);
}

}  // namespace

QString fallbackFolder()
{
    return QDir::homePath();
}

QList<DriveEntry> driveEntries(const QList<Volume>& mounted)
{
    QList<DriveEntry> result;
    const QString home = homeFolder();
    result.append({home, QStringLiteral("~ Home (%1)").arg(home)});
    if (home != u'/')
        result.append({QStringLiteral("/"), QStringLiteral("/")});
    QList<DriveEntry> volumes;
    for (const Volume& volume : mounted) {
        const QString root = QDir::cleanPath(volume.root);
        // The folders holding the home folder are what "~ Home" already offers.
        if (!isPersonalVolume(volume) || isInside(home, root)
            || std::any_of(volumes.begin(), volumes.end(), [&](const DriveEntry& e) { return e.drive == root; }))
            continue;
        volumes.append({root, volumeText(root, volume.label)});
    }
    // Plain string order, so "/media/b" comes before "/mnt/a".
    std::sort(volumes.begin(), volumes.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.drive < b.drive; });
    result.append(volumes);
    return result;
}

QString driveText(const QString& drive)
{
    for (const DriveEntry& entry : driveEntries()) {
        if (entry.drive == drive)
            return entry.text;
    }
    // A drive missing from the current list is shown by its path, as a volume without a label
    // would be.
    return volumeText(drive, QString());
}

QString driveOf(const QString& path, const QStringList& drives)
{
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString home = homeFolder();
    // Home wins even over a volume mounted below it, matching the lists, which leave out only the
    // volumes that hold home.
    if (isInside(folder, home))
        return home;
    QString best = QStringLiteral("/");
    for (const QString& drive : drives) {
        // The longest match wins: for "/mnt/a/b/x" with drives "/mnt/a" and "/mnt/a/b", the result
        // is "/mnt/a/b".
        if (drive != home && drive.size() > best.size() && isInside(folder, drive))
            best = drive;
    }
    return best;
}

QString driveRoot(const QString& drive)
{
    return drive;
}

bool malformedPath(const QString& path)
{
    return path.contains(QChar(0));
}

bool isInside(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    // The added separator keeps "/media/usb2" from counting as inside "/media/usb".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

bool validFolderName(const QString& name)
{
    return !(name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)) || name.contains(u'/'));
}

}  // namespace brevora::platform
