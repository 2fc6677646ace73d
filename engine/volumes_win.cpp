/*
 * Windows drive lists and path rules: the lists are built from the drive letters Qt reports, and
 * the volumes passed in are ignored. Path tests ignore case, and folder names follow Windows'
 * stricter character rules.
 */
#include "volumes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace brevora::platform {

namespace {

bool hasDriveLetter(const QString& path)
{
    // True for a letter followed by a colon, as in "C:" or "d:\x".
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}

}  // namespace

QString fallbackFolder()
{
    return QStringLiteral("C:\\");
}

QList<Volume> systemMounts()
{
    // The drive lists offer drive letters, which the system lists without
    // asking any volume.
    return {};
}

QList<DriveEntry> driveEntries(const QList<Volume>&)
{
    QList<DriveEntry> result;
    for (const QFileInfo& drive : QDir::drives()) {
        // "C:/" becomes "C:\" and is cut to "C:".
        const QString letter = QDir::toNativeSeparators(drive.absoluteFilePath()).left(2);
        result.append({letter, DriveEntry::Kind::Letter, QString()});
    }
    return result;
}

DriveEntry driveEntry(const QString& drive)
{
    return {drive, DriveEntry::Kind::Letter, QString()};
}

QString driveOf(const QString& path, const QStringList&)
{
    // "D:\Photos" gives "D:\".
    return path.left(3);
}

QString driveRoot(const QString& drive)
{
    // "D:" and "D:\x" both give "D:\".
    return drive.left(2) + u'\\';
}

bool malformedPath(const QString& path)
{
    if (path.contains(QChar(0)))
        return true;
    // A path such as "Q:\x" is malformed when no drive Q exists.
    return hasDriveLetter(path) && !QFileInfo(path.left(2) + u'\\').exists();
}

bool isInside(const QString& path, const QString& folder)
{
    if (path.compare(folder, Qt::CaseInsensitive) == 0)
        return true;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix, Qt::CaseInsensitive);
}

bool validFolderName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)))
        return false;
    // These characters are refused anywhere in the name.
    const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    if (std::any_of(name.begin(), name.end(), [&](QChar c) { return forbidden.contains(c); }))
        return false;
    // Windows drops trailing dots and blanks, so such a name is not the one typed.
    return !(name.endsWith(u'.') || name.endsWith(u' '));
}

}  // namespace brevora::platform
