#include <QDir>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/names.h"
#include "platform/safewrite.h"

namespace brevora {

FsError FsError::fromSystem(int system, const QString& path)
{
    switch (system) {
    case 0: return {};
    // A folder on the way that is missing leaves the entry not there, as
    // on Linux; one that is a file is no folder on the way.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return {Kind::NotFound, path, system};
    case ERROR_DIRECTORY: return {Kind::NoParent, path, system};
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return {Kind::Exists, path, system};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return {Kind::Denied, path, system};
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE: return {Kind::BadName, path, system};
    default: return {Kind::Io, path, system};
    }
}

namespace platform {

namespace {

/// Closes a handle when it goes out of scope.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE))
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }
    void reset()
    {
        if (valid())
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

/// A path as the system's wide calls take it: absolute, with backslashes,
/// and behind the \\?\ prefix, so it may run past 260 characters and every
/// name in it is reached as spelt. A name ending in a dot or a blank found
/// on a share is that entry, never the one without the dot. Dots and ".."
/// are resolved by text first, as Windows resolves them.
std::wstring nativePath(const QString& path)
{
    const QString given = QDir::toNativeSeparators(path);
    if (given.startsWith(u"\\\\?\\") || given.startsWith(u"\\\\.\\"))
        return given.toStdWString();
    QString full = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    if (full.startsWith(u"\\\\"))
        full = QStringLiteral("\\\\?\\UNC\\") + full.mid(2);
    else
        full = QStringLiteral("\\\\?\\") + full;
    // A drive's root keeps its backslash: "\\?\C:" is the volume itself.
    if (full.endsWith(u':'))
        full += u'\\';
    return full.toStdWString();
}

/// The last name of a path.
QString lastName(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    return clean.mid(clean.lastIndexOf(u'/') + 1);
}

FsError lastError(const QString& path)
{
    return FsError::fromSystem(int(GetLastError()), path);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Opens an entry for its attributes (and reading, with `access`), links
/// followed or not.
Handle openEntry(const std::wstring& path, bool followLinks, DWORD access = FILE_READ_ATTRIBUTES, DWORD share = kShareAll)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return Handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
}

/// Whether a reparse point is a link another path stands behind: a
/// symbolic link or a junction (mount point). Other tags (cloud files,
/// deduplicated files) are the files themselves.
bool isLinkTag(DWORD tag)
{
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

FileTime timeOf(const FILETIME& time)
{
    // FILETIME counts 100 ns steps from 1601.
    const qint64 steps = qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    constexpr qint64 kStepsFrom1601To1970 = 116444736000000000LL;
    constexpr qint64 kStepsPerSecond = 10000000;
    const qint64 since1970 = steps - kStepsFrom1601To1970;
    qint64 seconds = since1970 / kStepsPerSecond;
    qint64 rest = since1970 % kStepsPerSecond;
    if (rest < 0) {
        --seconds;
        rest += kStepsPerSecond;
    }
    return {seconds, int(rest * 100)};
}

/// What an open handle shows of its entry.
Attributes attributesOf(HANDLE handle)
{
    Attributes a;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        a.kind = Kind::Other;  // a device such as CON, or a pipe
        return a;
    }
    a.id = {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
    a.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    a.modified = timeOf(info.ftLastWriteTime);
    a.kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::File;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) || isLinkTag(tag.ReparseTag)) {
            a.link = true;
            a.kind = Kind::Other;
        }
    }
    return a;
}

/// The attributes the folder listing keeps, for an entry no handle opens
/// (one held open by another program without sharing).
bool attributesByName(const std::wstring& path, Attributes& out)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    out.kind = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::File;
    out.size = qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    out.modified = timeOf(data.ftLastWriteTime);
    return true;
}

/// Why Windows cannot hold a name: a device name (CON, NUL, COM1, with or
/// without an extension), a trailing dot or blank, or a character Windows
/// keeps out of names. Empty when it can. Such names come from shares of
/// other systems; a copy is never written under an altered one.
bool unholdable(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return true;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            return true;
    }
    // The device names stay devices with any extension ("nul.jpg").
    const QString stem = name.left(name.indexOf(u'.')).trimmed().toUpper();
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(stem))
        return true;
    return stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT"))
        && (stem.at(3).isDigit() || stem.at(3) == QChar(0xB9) || stem.at(3) == QChar(0xB2) || stem.at(3) == QChar(0xB3));
}

FsError unholdableError(const QString& path)
{
    return {FsError::Kind::Unholdable, path};
}

}  // namespace

namespace {

FsError readAttributes(const QString& path, bool followLinks, Attributes& out)
{
    out = {};
    if (path.isEmpty())
        return {FsError::Kind::NotFound, path};
    const std::wstring native = nativePath(path);
    Handle handle = openEntry(native, followLinks);
    if (!handle.valid()) {
        const DWORD error = GetLastError();
        if (followLinks && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_CANT_RESOLVE_FILENAME)) {
            Handle link = openEntry(native, false);
            if (link.valid()) {
                out = attributesOf(link.get());  // a link that leads nowhere
                out.kind = Kind::Other;
                return {};
            }
        }
        if ((error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) && attributesByName(native, out))
            return {};
        return FsError::fromSystem(int(error), path);
    }
    out = attributesOf(handle.get());
    return {};
}

FsError readFolder(const QString& folder, bool foldersToo, QStringList& names)
{
    names.clear();
    const std::wstring native = nativePath(folder);
    const std::wstring pattern = native + (native.back() == L'\\' ? L"*" : L"\\*");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder that is not there is missing, as on Linux, not a broken path.
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND)
            return {FsError::Kind::NotFound, folder, int(error)};
        return FsError::fromSystem(int(error), folder);
    }
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == u"." || name == u"..")
            continue;
        // Hidden and system entries are never listed.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        if (!foldersToo && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        names << name;
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? FsError() : FsError::fromSystem(int(error), folder);
}

}  // namespace

bool reachableName(const QString& name)
{
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c); });
}

FsResult<Attributes> attributes(const QString& path, bool followLinks)
{
    FsResult<Attributes> result;
    result.error = readAttributes(path, followLinks, result.value);
    return result;
}

FsResult<QStringList> listFolder(const QString& folder, bool foldersToo)
{
    FsResult<QStringList> result;
    result.error = readFolder(folder, foldersToo, result.value);
    return result;
}

// Windows keeps who may read a file in its access list, inherited from the
// folder: no permission bits to narrow.
FsError narrowPermissions(const QString&, const FileId&, int)
{
    return {};
}

FsError makeFolder(const QString& path, int)
{
    if (unholdable(lastName(path)))
        return unholdableError(path);
    return CreateDirectoryW(nativePath(path).c_str(), nullptr) ? FsError() : lastError(path);
}

InputFile::~InputFile()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

FsError InputFile::open(const QString& path)
{
    // Shared for deleting too, so a copy being read never keeps another run
    // from putting a new one in its place.
    Handle handle(CreateFileW(nativePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
        // A folder opens only with backup semantics: it is no file to read.
        const DWORD error = GetLastError();
        Attributes found;
        if (error == ERROR_ACCESS_DENIED && !readAttributes(path, true, found) && found.kind == Kind::Folder)
            return {FsError::Kind::NotRegular, path};
        return FsError::fromSystem(int(error), path);
    }
    const Attributes found = attributesOf(handle.get());
    if (found.kind != Kind::File)
        return {FsError::Kind::NotRegular, path};
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = reinterpret_cast<qintptr>(handle.release());
    m_size = found.size;
    return {};
}

void InputFile::adopt(qintptr handle, qint64 size)
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = handle;
    m_size = size;
}

int lastSystemError()
{
    return int(GetLastError());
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

namespace {

FsError failure(DWORD error)
{
    return FsError::fromSystem(int(error), {});
}

std::wstring inFolder(const std::wstring& folder, const QString& name)
{
    return folder + (folder.back() == L'\\' ? L"" : L"\\") + name.toStdWString();
}

/// Held open while a level is in use: read and write shared, deletion not,
/// so no level can be renamed away or swapped meanwhile.
constexpr DWORD kKeep = FILE_SHARE_READ | FILE_SHARE_WRITE;

/// A folder held open by its handle; every call names an entry in it by
/// the folder's own path, which the held handle keeps from changing.
class WinFolder final : public OpenFolder {
public:
    WinFolder(Handle handle, std::wstring path)
        : m_handle(std::move(handle))
        , m_path(std::move(path))
    {
    }

    Attributes attributes() override { return attributesOf(m_handle.get()); }

    FsResult<std::unique_ptr<OpenFolder>> child(const QString& name) override
    {
        const std::wstring path = inFolder(m_path, name);
        Handle handle = openEntry(path, false, FILE_READ_ATTRIBUTES, kKeep);
        if (!handle.valid()) {
            const DWORD error = GetLastError();
            if (error == ERROR_DIRECTORY)
                return {};
            return {nullptr, failure(error)};
        }
        // A junction, a link or a file where a folder was.
        const Attributes found = attributesOf(handle.get());
        if (found.link || found.kind != Kind::Folder)
            return {};
        return {std::make_unique<WinFolder>(std::move(handle), path), {}};
    }

    FsResult<Attributes> entry(const QString& name) override
    {
        const std::wstring path = inFolder(m_path, name);
        const Handle handle = openEntry(path, false);
        if (handle.valid())
            return {attributesOf(handle.get()), {}};
        const DWORD error = GetLastError();
        // Held open by another program without sharing: there all the same.
        Attributes seen;
        if ((error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) && attributesByName(path, seen))
            return {seen, {}};
        return {{}, failure(error)};
    }

    std::unique_ptr<InputFile> openFile(const QString& name, Attributes& seen) override
    {
        Handle handle = openEntry(inFolder(m_path, name), false, FILE_READ_ATTRIBUTES | GENERIC_READ);
        if (!handle.valid()) {
            seen = entry(name).value;
            return nullptr;
        }
        seen = attributesOf(handle.get());
        if (seen.kind != Kind::File || seen.link)
            return nullptr;
        auto file = std::make_unique<InputFile>();
        file->adopt(reinterpret_cast<qintptr>(handle.release()), seen.size);
        return file;
    }

    FsResult<FileId> create(const QString& name, const QByteArray& data, int) override
    {
        // Hidden, so no listing shows it until it is whole; Windows keeps
        // who may read it in the access list the folder hands down.
        const std::wstring path = inFolder(m_path, name);
        Handle out(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!out.valid())
            return {{}, failure(GetLastError())};
        const auto fail = [&](DWORD error) -> FsResult<FileId> {
            out.reset();
            DeleteFileW(path.c_str());
            return {{}, failure(error)};
        };
        const char* at = data.constData();
        qint64 left = data.size();
        while (left > 0) {
            DWORD done = 0;
            if (!WriteFile(out.get(), at, DWORD(std::min<qint64>(left, 1 << 30)), &done, nullptr))
                return fail(GetLastError());
            at += done;
            left -= done;
        }
        if (!FlushFileBuffers(out.get()))
            return fail(GetLastError());
        const FileId made = attributesOf(out.get()).id;
        out.reset();
        // The copy itself needs no hidden mark once in place.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return {made, {}};
    }

    FsError renameNoReplace(const QString& from, const QString& to) override
    {
        // Without MOVEFILE_REPLACE_EXISTING a taken name is refused.
        const bool moved = MoveFileExW(inFolder(m_path, from).c_str(), inFolder(m_path, to).c_str(), MOVEFILE_WRITE_THROUGH);
        return moved ? FsError() : failure(GetLastError());
    }

    // Windows has no call that swaps two names in one step.
    FsResult<bool> exchange(const QString&, const QString&) override { return {false, {}}; }

    FsError remove(const QString& name) override
    {
        return DeleteFileW(inFolder(m_path, name).c_str()) ? FsError() : failure(GetLastError());
    }

    FsError makeFolder(const QString& name, int) override
    {
        return CreateDirectoryW(inFolder(m_path, name).c_str(), nullptr) ? FsError() : failure(GetLastError());
    }

    FsResult<QStringList> names() override
    {
        FsResult<QStringList> result;
        const std::wstring pattern = inFolder(m_path, QStringLiteral("*"));
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            result.error = failure(GetLastError());
            return result;
        }
        do {
            const QString name = QString::fromWCharArray(found.cFileName);
            if (name != u"." && name != u"..")
                result.value << name;
        } while (FindNextFileW(search, &found));
        const DWORD error = GetLastError();
        FindClose(search);
        if (error != ERROR_NO_MORE_FILES)
            result.error = failure(error);
        return result;
    }

private:
    Handle m_handle;
    std::wstring m_path;
};

class WinCalls final : public SystemCalls {
public:
    FsResult<std::unique_ptr<OpenFolder>> openFolder(const QString& path) const override
    {
        std::wstring native = nativePath(path);
        Handle handle = openEntry(native, true, FILE_READ_ATTRIBUTES, kKeep);
        if (!handle.valid())
            return {nullptr, failure(GetLastError())};
        if (attributesOf(handle.get()).kind != Kind::Folder)
            return {nullptr, failure(ERROR_DIRECTORY)};
        return {std::make_unique<WinFolder>(std::move(handle), std::move(native)), {}};
    }

    quint64 processId() const override { return GetCurrentProcessId(); }

    bool mayBeRunning(quint64 id) const override
    {
        if (id == 0 || id > 0xFFFFFFFFull)
            return false;
        // OpenProcess fails with none, not with INVALID_HANDLE_VALUE; a run
        // of another user is kept from us and still running.
        const HANDLE raw = OpenProcess(SYNCHRONIZE, FALSE, DWORD(id));
        if (!raw)
            return GetLastError() == ERROR_ACCESS_DENIED;
        const Handle process(raw);
        return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
    }

    bool holdable(const QString& name) const override { return !unholdable(name); }
};

}  // namespace

const SystemCalls& systemCalls()
{
    static const WinCalls calls;
    return calls;
}

}  // namespace platform

}  // namespace brevora
