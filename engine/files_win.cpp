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

FsResult<Attributes> attributes(const QString& path, bool followLinks)
{
    FsResult<Attributes> result;
    Attributes& out = result.value;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        result.error = FsError::fromSystem(ERROR_FILE_NOT_FOUND, path);
        return result;
    }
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
    return result;
}

FsResult<QStringList> listFolder(const QString& folder, bool foldersToo)
{
    const QDir dir(folder);
    // A folder that is not there is missing, as on Linux, not a broken path.
    if (!dir.exists())
        return {{}, {FsError::Kind::NotFound, folder, ERROR_PATH_NOT_FOUND}};
    QDir::Filters filters = QDir::Files | QDir::System | QDir::NoDotAndDotDot;
    if (foldersToo)
        filters |= QDir::Dirs;
    return {dir.entryList(filters, QDir::Unsorted), {}};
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
        // A level that cannot be looked at is not shown to be the one
        // checked: refused like one swapped.
        const Attributes found = attributes(at, level == 0).value;
        if (found.link || found.kind != Kind::Folder || !(found.id == levels[level]))
            return QDir::toNativeSeparators(at) + u'\\';
    }
    return {};
}

}  // namespace

FsResult<FolderAt> folderIn(const QString& parent, const std::vector<FileId>& levels, const QString& name, bool make,
                            int mode)
{
    FsResult<FolderAt> result;
    result.value.swapped = swappedLevel(parent, levels);
    if (!result.value.swapped.isEmpty())
        return result;
    const QString path = QDir(parent).filePath(name);
    // Missing is what stands there when nothing does; any other failure to
    // look is the caller's to hear.
    FsResult<Attributes> found = attributes(path, false);
    result.value.entry = found.value;
    if (found.error.kind() != FsError::Kind::NotFound)
        result.error = found.error;
    if (result.error || result.value.entry.kind != Kind::Missing || !make)
        return result;
    result.error = makeFolder(path, mode);
    // What stands there now, made by us or by another run; a failure to look
    // leaves Missing beside the error of making it.
    result.value.entry = attributes(path, false).value;
    return result;
}

FsResult<Replaced> replaceFile(const Replacement& replacement, const ReplaceCheck& check)
{
    FsResult<Replaced> result;
    const QString& folder = replacement.folder;
    if (QString swapped = swappedLevel(folder, replacement.levels); !swapped.isEmpty()) {
        result.value = {Replaced::Fact::Swapped, {}, swapped};
        return result;
    }
    const QString path = QDir(folder).filePath(replacement.name);
    const FsResult<Attributes> folderInfo = attributes(folder, true);
    if (folderInfo.error) {
        result.error = folderInfo.error;
        return result;
    }
    if (replacement.folderId.valid && !(folderInfo.value.id == replacement.folderId)) {
        result.value = {Replaced::Fact::Swapped, {}, folder};
        return result;
    }
    const FsResult<Attributes> existing = attributes(path, false);
    if (existing.error && existing.error.kind() != FsError::Kind::NotFound) {
        result.error = FsError(existing.error.kind(), folder, existing.error.system());
        return result;
    }
    if (check) {
        InputFile current;
        const bool regular = existing.value.kind == Kind::File && !existing.value.link && !current.open(path);
        if (check(folderInfo.value, existing.value, regular ? &current : nullptr) == ReplaceVerdict::Decline) {
            result.value.fact = Replaced::Fact::Declined;
            return result;
        }
    }
    if (existing.value.link)
        QFile::remove(path);  // replace the link itself, never what it leads to
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(replacement.data) != replacement.data.size() || !file.commit()) {
        // The system's reason for the step that failed, met at the folder.
        const DWORD error = GetLastError();
        result.error = error != 0 ? FsError::fromSystem(int(error), folder) : FsError(FsError::Kind::Io, folder);
        return result;
    }
    result.value.id = attributes(path, false).value.id;
    return result;
}

}  // namespace platform

}  // namespace brevora
