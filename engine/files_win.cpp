#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <windows.h>

#include <algorithm>

namespace brevora {

FsError FsError::fromSystem(int system, const QString& path)
{
    switch (system) {
    case 0: return {};
    case ERROR_FILE_NOT_FOUND: return {Kind::NotFound, path, system};
    case ERROR_PATH_NOT_FOUND: return {Kind::NoParent, path, system};
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return {Kind::Exists, path, system};
    case ERROR_ACCESS_DENIED: return {Kind::Denied, path, system};
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return {Kind::BadName, path, system};
    default: return {Kind::Io, path, system};
    }
}

namespace platform {

namespace {

FileId idOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return {};
    return {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

FsError lastError(const QString& path)
{
    return FsError::fromSystem(int(GetLastError()), path);
}

}  // namespace

FsError attributes(const QString& path, bool followLinks, Attributes& out)
{
    out = {};
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return FsError::fromSystem(ERROR_FILE_NOT_FOUND, path);
    out.link = info.isSymLink() && (!followLinks || !info.exists());
    out.kind = out.link && !followLinks ? Kind::Other : info.isDir() ? Kind::Folder : info.isFile() ? Kind::File : Kind::Other;
    out.size = info.size();
    out.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        out.id = idOf(handle);
        // The time to the file system's own step (100 ns), not Qt's milliseconds,
        // so a copy's record matches the one the Linux build writes.
        FILETIME written;
        if (GetFileTime(handle, nullptr, nullptr, &written)) {
            const qint64 steps = qint64((quint64(written.dwHighDateTime) << 32) | written.dwLowDateTime);
            constexpr qint64 kStepsFrom1601To1970 = 116444736000000000LL;
            out.modifiedNs = (steps - kStepsFrom1601To1970) * 100;
        }
        CloseHandle(handle);
    }
    return {};
}

FsError listFolder(const QString& folder, bool foldersToo, QStringList& names)
{
    const QDir dir(folder);
    // A folder that is not there is missing, as on Linux, not a broken path.
    if (!dir.exists())
        return {FsError::Kind::NotFound, folder, ERROR_PATH_NOT_FOUND};
    QDir::Filters filters = QDir::Files | QDir::System | QDir::NoDotAndDotDot;
    if (foldersToo)
        filters |= QDir::Dirs;
    names = dir.entryList(filters, QDir::Unsorted);
    return {};
}

FsError makeFolder(const QString& path, int)
{
    return CreateDirectoryW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), nullptr) ? FsError()
                                                                                                       : lastError(path);
}

InputFile::~InputFile()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

FsError InputFile::open(const QString& path)
{
    HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError(path);
    m_handle = reinterpret_cast<qintptr>(handle);
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return {FsError::Kind::NotRegular, path};
    LARGE_INTEGER size;
    GetFileSizeEx(handle, &size);
    m_size = size.QuadPart;
    return {};
}

void InputFile::adopt(qintptr handle, qint64 size)
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = handle;
    m_size = size;
}

qint64 InputFile::readAt(qint64 offset, char* data, qint64 size) const
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), data, DWORD(std::min<qint64>(size, 1 << 30)), &read, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return read;
}

bool isTemporaryName(const QByteArray& name)
{
    // QSaveFile names its temporaries itself and removes them on failure.
    Q_UNUSED(name);
    return false;
}

int removeLeftTemporaries(const QString&)
{
    return 0;
}

namespace {

/// The first folder from the run's target down to `folder` that is not the
/// one `levels` names (the target's first), as a folder path; empty when
/// all are. Below the target a link is never taken for a folder.
QString swappedLevel(const QString& folder, const std::vector<FileId>& levels)
{
    QStringList below;
    QString at = QDir::cleanPath(folder);
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const qsizetype cut = at.lastIndexOf(u'/');
        below.prepend(at.mid(cut + 1));
        at.truncate(std::max<qsizetype>(cut, 0));
    }
    for (std::size_t level = 0; level < levels.size(); ++level) {
        if (level > 0)
            at += u'/' + below[static_cast<qsizetype>(level - 1)];
        Attributes found;
        attributes(at, level == 0, found);
        if (found.link || found.kind != Kind::Folder || !(found.id == levels[level]))
            return QDir::toNativeSeparators(at) + u'\\';
    }
    return {};
}

}  // namespace

FsError folderIn(const QString& parent, const std::vector<FileId>& levels, const QString& name, bool make, int mode,
                 Attributes& out, QString& swapped)
{
    out = {};
    swapped = swappedLevel(parent, levels);
    if (!swapped.isEmpty())
        return {};
    const QString path = QDir(parent).filePath(name);
    attributes(path, false, out);
    if (out.kind != Kind::Missing || !make)
        return {};
    const FsError error = makeFolder(path, mode);
    attributes(path, false, out);
    return error;
}

EntryOutcome replaceFile(const Replacement& replacement, const ReplaceCheck& check, FileId* written)
{
    const QString& folder = replacement.folder;
    if (const QString swapped = swappedLevel(folder, replacement.levels); !swapped.isEmpty())
        return {Outcome::RefusedLinkedFolder, {}, swapped, {}, {}};
    Attributes folderInfo;
    Attributes existing;
    const QString path = QDir(folder).filePath(replacement.name);
    attributes(folder, true, folderInfo);
    if (replacement.folderId.valid && !(folderInfo.id == replacement.folderId))
        return {Outcome::RefusedLinkedFolder, {}, folder, {}, {}};
    attributes(path, false, existing);
    if (check) {
        InputFile current;
        const bool regular = existing.kind == Kind::File && !existing.link && !current.open(path);
        const Outcome refusal = check(folderInfo, existing, regular ? &current : nullptr);
        if (refusal != Outcome::Written)
            return {refusal, {}, folder, {}, {}};
    }
    if (existing.link)
        QFile::remove(path);  // replace the link itself, never what it leads to
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(replacement.data) != replacement.data.size() || !file.commit())
        return {Outcome::WriteFailed, {}, folder, file.errorString(), {}};
    if (written) {
        Attributes now;
        attributes(path, false, now);
        *written = now.id;
    }
    return {};
}

}  // namespace platform

}  // namespace brevora
