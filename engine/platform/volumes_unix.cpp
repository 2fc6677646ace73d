#include "platform/volumes.h"
#include "platform/foldernames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

#include "platform/names.h"

namespace brevora::platform {

namespace {

QString homeFolder()
{
    return QDir::cleanPath(QDir::homePath());
}

/// A field of the mount table with its octal escapes (\040 for a blank)
/// turned back into bytes.
QByteArray unescaped(const QByteArray& field)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool octal = field[i] == '\\' && i + 3 < field.size();
        int value = 0;
        for (qsizetype k = 1; octal && k <= 3; ++k) {
            const char digit = field[i + k];
            octal = digit >= '0' && digit <= '7';
            value = value * 8 + (digit - '0');
        }
        if (octal) {
            bytes += static_cast<char>(value);
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    return bytes;
}

}  // namespace

QString fallbackFolder()
{
    return QDir::homePath();
}

QList<Volume> systemMounts()
{
    // The kernel's own table: reading it asks no volume, where Qt's list of
    // volumes asks each one for its size and so waits on a share that
    // stopped answering. Lines read "36 35 98:0 / /media/ann/A rw master:1 -
    // vfat /dev/sdb1 rw": the mount point is the fifth field, the type
    // follows the lone "-".
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    QList<Volume> volumes;
    if (!table.open(QIODevice::ReadOnly))
        return volumes;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (dash < 6 || dash + 1 >= fields.size())
            continue;
        volumes.append({decodeName(unescaped(fields[4])), QString(), QString::fromUtf8(unescaped(fields[dash + 1]))});
    }
    return volumes;
}

VolumeAnswer systemAnswer(const QString& root)
{
    const QStorageInfo volume(root);
    return {volume.isValid() && volume.isReady() && QFileInfo(root).isDir(), volume.name()};
}

QList<DriveEntry> driveEntries(const QList<Volume>& mounted)
{
    QList<DriveEntry> result;
    const QString home = homeFolder();
    result.append({home, DriveEntry::Kind::Home, QString()});
    if (home != u'/')
        result.append({QStringLiteral("/"), DriveEntry::Kind::Root, QString()});
    QList<DriveEntry> volumes;
    for (const Volume& volume : mounted) {
        const QString root = QDir::cleanPath(volume.root);
        // The folders holding the home folder are what the home entry already offers.
        if (!isPersonalVolume(volume) || isInside(home, root)
            || std::any_of(volumes.begin(), volumes.end(), [&](const DriveEntry& e) { return e.drive == root; }))
            continue;
        volumes.append({root, DriveEntry::Kind::Volume, volume.label});
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.drive < b.drive; });
    result.append(volumes);
    return result;
}

DriveEntry driveEntry(const QString& drive)
{
    for (const DriveEntry& entry : driveEntries()) {
        if (entry.drive == drive)
            return entry;
    }
    if (drive == homeFolder())
        return {drive, DriveEntry::Kind::Home, QString()};
    return {drive, drive == u'/' ? DriveEntry::Kind::Root : DriveEntry::Kind::Volume, QString()};
}

QString driveOf(const QString& path, const QStringList& drives)
{
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString home = homeFolder();
    if (isInside(folder, home))
        return home;
    QString best = QStringLiteral("/");
    for (const QString& drive : drives) {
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
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

bool sameFolderName(const QString& a, const QString& b)
{
    return a == b;
}

bool validFolderName(const QString& name)
{
    return !(name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)) || name.contains(u'/'));
}

}  // namespace brevora::platform
