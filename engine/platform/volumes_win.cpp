#include "platform/volumes.h"
#include "platform/foldernames.h"

#include <QDir>

#include <algorithm>
#include <array>

#include <windows.h>

namespace brevora::platform {

namespace {

bool hasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}

Media mediaOf(UINT type)
{
    switch (type) {
    case DRIVE_FIXED: return Media::Fixed;
    case DRIVE_REMOVABLE: return Media::Removable;
    case DRIVE_REMOTE: return Media::Network;
    case DRIVE_CDROM: return Media::Optical;
    case DRIVE_RAMDISK: return Media::RamDisk;
    default: return Media::Unknown;
    }
}

/// The drive letter of a path, "E:", upper case.
QString letterOf(const QString& path)
{
    return path.left(2).toUpper();
}

}  // namespace

QString fallbackFolder()
{
    return QStringLiteral("C:\\");
}

QList<Volume> systemMounts()
{
    // Which letters there are and the kind of each: the system answers both
    // without asking the drive, so an empty card reader or a share that
    // stopped answering holds nothing up. Labels come with the question.
    QList<Volume> result;
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(letters & (DWORD(1) << i)))
            continue;
        const QString root = QChar(u'A' + i) + QStringLiteral(":\\");
        result.append({root, QString(), QString(), mediaOf(GetDriveTypeW(reinterpret_cast<LPCWSTR>(root.utf16())))});
    }
    return result;
}

VolumeAnswer systemAnswer(const QString& root)
{
    // A drive without its medium must say so here, never raise the
    // system's box asking for a disk.
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    std::array<wchar_t, MAX_PATH + 1> label{};
    const QString native = QDir::toNativeSeparators(root.endsWith(u'\\') || root.endsWith(u'/') ? root : root + u'\\');
    const auto* path = reinterpret_cast<LPCWSTR>(native.utf16());
    // A letter with nothing behind it (its folder gone) may still answer for
    // its volume: ready means its root is a folder too.
    const bool answers = GetVolumeInformationW(path, label.data(), DWORD(label.size()), nullptr, nullptr, nullptr, nullptr, 0);
    const DWORD top = answers ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    const bool ready = top != INVALID_FILE_ATTRIBUTES && (top & FILE_ATTRIBUTE_DIRECTORY);
    SetThreadErrorMode(previous, nullptr);
    return {ready, ready ? QString::fromWCharArray(label.data()) : QString()};
}

QList<DriveEntry> driveEntries(const QList<Volume>& volumes)
{
    QList<DriveEntry> result;
    for (const Volume& volume : volumes) {
        if (!hasDriveLetter(volume.root))
            continue;
        const QString letter = letterOf(volume.root);
        if (std::any_of(result.begin(), result.end(), [&](const DriveEntry& e) { return e.drive == letter; }))
            continue;
        result.append({letter, DriveEntry::Kind::Letter, volume.label, volume.media});
    }
    std::sort(result.begin(), result.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.drive < b.drive; });
    return result;
}

DriveEntry driveEntry(const QString& drive)
{
    for (const DriveEntry& entry : driveEntries()) {
        if (entry.drive == letterOf(drive))
            return {drive, DriveEntry::Kind::Letter, entry.label, entry.media};
    }
    return {drive, DriveEntry::Kind::Letter, QString()};
}

QString driveOf(const QString& path, const QStringList&)
{
    // The drive lists keep a drive as its letter, whatever case the path has.
    return hasDriveLetter(path) ? letterOf(path) : path.left(3);
}

QString driveRoot(const QString& drive)
{
    return drive.left(2) + u'\\';
}

bool malformedPath(const QString& path)
{
    if (path.contains(QChar(0)))
        return true;
    // Whether the letter is there at all, which asks no drive: one that is
    // there without its medium is not ready, not malformed.
    if (!hasDriveLetter(path))
        return false;
    const int letter = path.at(0).toUpper().unicode() - u'A';
    return letter < 0 || letter >= 26 || !(GetLogicalDrives() & (DWORD(1) << letter));
}

bool isInside(const QString& path, const QString& folder)
{
    if (path.compare(folder, Qt::CaseInsensitive) == 0)
        return true;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix, Qt::CaseInsensitive);
}

bool sameFolderName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool validFolderName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)))
        return false;
    const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    if (std::any_of(name.begin(), name.end(), [&](QChar c) { return forbidden.contains(c); }))
        return false;
    // Windows drops trailing dots and blanks, so such a name is not the one typed.
    return !(name.endsWith(u'.') || name.endsWith(u' '));
}

}  // namespace brevora::platform
