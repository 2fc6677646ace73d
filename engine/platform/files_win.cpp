#include "platform/files.h"

#include <QDir>
#include <QRandomGenerator>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "platform/names.h"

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

constexpr char kTemporaryPrefix[] = ".brevora-";
constexpr char kTemporarySuffix[] = ".tmp";

/// ".brevora-PID-RANDOM.tmp": the process that writes it is in its name, so
/// a later run can tell a killed run's leftovers from a live run's work.
QString temporaryName()
{
    return QString::fromLatin1(kTemporaryPrefix + QByteArray::number(quint64(GetCurrentProcessId())) + '-'
                               + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + kTemporarySuffix);
}

std::wstring inFolder(const std::wstring& folder, const QString& name)
{
    return folder + (folder.back() == L'\\' ? L"" : L"\\") + name.toStdWString();
}

/// The folders from the run's target down to `folder`, each opened and
/// found to be the one `levels` names (the target's first). The target may
/// be a link the user picked; below it no link or junction is taken for a
/// folder. The handles stay open without sharing deletion, so no level can
/// be renamed away or swapped while they are held.
struct Levels {
    std::vector<Handle> open;
    /// The level found changed, as a folder path ending with Qt's separator.
    QString swapped;
    FsError error;
};

Levels openLevels(const QString& folder, const std::vector<FileId>& levels)
{
    Levels result;
    QStringList below;
    QString at = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const qsizetype cut = at.lastIndexOf(u'/');
        if (cut <= 0) {
            result.error = {FsError::Kind::NotFound, folder};
            return result;
        }
        below.prepend(at.mid(cut + 1));
        at.truncate(cut);
    }
    constexpr DWORD kKeep = FILE_SHARE_READ | FILE_SHARE_WRITE;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        if (level > 0)
            at += u'/' + below[qsizetype(level - 1)];
        Handle handle = openEntry(nativePath(at), level == 0, FILE_READ_ATTRIBUTES, kKeep);
        if (!handle.valid()) {
            const DWORD error = GetLastError();
            // A file where a folder of the run was is a swap too.
            if (error == ERROR_DIRECTORY || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                result.swapped = at + u'/';
                return result;
            }
            result.error = FsError::fromSystem(int(error), at);
            return result;
        }
        const Attributes found = attributesOf(handle.get());
        if (found.link || found.kind != Kind::Folder || !(found.id == levels[level])) {
            result.swapped = at + u'/';
            return result;
        }
        result.open.push_back(std::move(handle));
    }
    return result;
}

FsResult<Replaced> writeFailure(const QString& folder, DWORD error)
{
    return {{}, FsError::fromSystem(int(error), folder)};
}

FsResult<Replaced> refused(Replaced::Fact fact, const QString& swapped = {})
{
    return {{fact, {}, swapped}, {}};
}

/// Asks the check about the entry at the name, showing it the file itself
/// when it is a regular one, judged through the handle opened on it. No
/// link is followed and no device opened.
ReplaceVerdict ask(const ReplaceCheck& check, const Attributes& folder, const std::wstring& path, Attributes& existing)
{
    existing = {};
    Handle handle = openEntry(path, false, FILE_READ_ATTRIBUTES | GENERIC_READ);
    if (!handle.valid())
        handle = openEntry(path, false);  // there, but not to be read
    if (handle.valid())
        existing = attributesOf(handle.get());
    if (!check)
        return ReplaceVerdict::Write;
    if (existing.kind != Kind::File || existing.link)
        return check(folder, existing, nullptr);
    InputFile file;
    file.adopt(reinterpret_cast<qintptr>(handle.release()), existing.size);
    return check(folder, existing, &file);
}

/// What stands at a path now, links not followed; kind Missing when nothing
/// opens there.
Attributes entryAt(const std::wstring& path)
{
    const Handle handle = openEntry(path, false);
    return handle.valid() ? attributesOf(handle.get()) : Attributes();
}

/// Whether an entry is still the one judged: the same file, unchanged since.
bool sameAsJudged(const Attributes& now, const Attributes& judged)
{
    return now.kind == judged.kind && now.link == judged.link && now.id == judged.id && now.size == judged.size
        && now.modified == judged.modified;
}

/// MoveFileEx without replacing: fails with ERROR_ALREADY_EXISTS when the
/// name is taken. 0 when moved, else the system's error.
DWORD moveNoReplace(const std::wstring& from, const std::wstring& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
}

bool nameTaken(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

/// Puts the written temporary in place of the entry judged at `target`,
/// never of another: the entry there is first moved aside under a name of
/// our own and looked at; only the judged one, unchanged, is removed, and
/// anything else goes back where it stood. ERROR_ALREADY_EXISTS when the
/// name holds what was not judged: it must be judged again.
DWORD putInPlaceOf(const std::wstring& folder, const std::wstring& temporary, const std::wstring& target,
                   const Attributes& judged)
{
    const std::wstring aside = inFolder(folder, temporaryName());
    const DWORD moved = moveNoReplace(target, aside);
    if (moved == ERROR_FILE_NOT_FOUND)
        return ERROR_ALREADY_EXISTS;  // gone since: judged again as nothing
    if (moved != 0)
        return moved;
    if (!sameAsJudged(entryAt(aside), judged)) {
        // Saved at the name after the judge: it goes back untouched, or
        // beside the name under one no clean-up removes.
        if (moveNoReplace(aside, target) != 0)
            moveNoReplace(aside, target + L".kept-" + std::to_wstring(QRandomGenerator::global()->generate()));
        return ERROR_ALREADY_EXISTS;
    }
    const DWORD placed = moveNoReplace(temporary, target);
    if (placed != 0 && !nameTaken(placed)) {
        moveNoReplace(aside, target);
        return placed;
    }
    if (sameAsJudged(entryAt(aside), judged))
        DeleteFileW(aside.c_str());
    return placed;
}

}  // namespace

bool isTemporaryName(const QByteArray& name)
{
    if (!name.startsWith(kTemporaryPrefix) || !name.endsWith(kTemporarySuffix))
        return false;
    const QByteArray middle = name.mid(sizeof kTemporaryPrefix - 1,
                                       name.size() - qsizetype(sizeof kTemporaryPrefix - 1) - qsizetype(sizeof kTemporarySuffix - 1));
    if (middle.isEmpty())
        return false;
    return std::all_of(middle.begin(), middle.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '-'; });
}

int removeLeftTemporaries(const QString& folder)
{
    const std::wstring native = nativePath(folder);
    const std::wstring pattern = inFolder(native, QString::fromLatin1(kTemporaryPrefix) + u'*');
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    QStringList left;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (!isTemporaryName(name.toLatin1()) || (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        // Written by a process still running (another run into this
        // target): its work, not a leftover.
        bool numeric = false;
        const DWORD owner = name.mid(sizeof kTemporaryPrefix - 1).split(u'-').value(0).toULong(&numeric);
        if (numeric && name.count(u'-') >= 2) {
            Handle process(OpenProcess(SYNCHRONIZE, FALSE, owner));
            if (!process.valid() && GetLastError() == ERROR_ACCESS_DENIED)
                continue;
            if (process.valid() && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT)
                continue;
        }
        left << name;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    int removed = 0;
    for (const QString& name : left) {
        if (DeleteFileW(inFolder(native, name).c_str()))
            ++removed;
    }
    return removed;
}

FsResult<FolderAt> folderIn(const QString& parent, const std::vector<FileId>& levels, const QString& name, bool make,
                            int mode)
{
    FsResult<FolderAt> result;
    Attributes& out = result.value.entry;
    Q_UNUSED(mode);
    const Levels held = openLevels(parent, levels);
    if (!held.swapped.isEmpty()) {
        result.value.swapped = held.swapped;
        return result;
    }
    if (held.error) {
        result.error = held.error;
        return result;
    }
    const std::wstring path = inFolder(nativePath(parent), name);
    const QString shown = QDir(parent).filePath(name);
    Handle entry = openEntry(path, false);
    if (entry.valid()) {
        out = attributesOf(entry.get());
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        // Missing is what stands there when nothing does; any other failure
        // to look is the caller's to hear.
        result.error = FsError::fromSystem(int(error), shown);
        return result;
    }
    if (out.kind != Kind::Missing || !make)
        return result;
    if (unholdable(name)) {
        result.error = unholdableError(shown);
        return result;
    }
    // The parent is held open, so the folder is made in the level checked.
    result.error = CreateDirectoryW(path.c_str(), nullptr) ? FsError() : lastError(shown);
    Handle made = openEntry(path, false);
    if (made.valid())
        out = attributesOf(made.get());
    return result;
}

FsResult<Replaced> replaceFile(const Replacement& replacement, const ReplaceCheck& check)
{
    const QString& folder = replacement.folder;
    Levels held;
    if (!replacement.levels.empty()) {
        held = openLevels(folder, replacement.levels);
        if (!held.swapped.isEmpty())
            return refused(Replaced::Fact::Swapped, held.swapped);
        if (held.error)
            return {{}, FsError(held.error.kind(), folder, held.error.system())};
    }
    const std::wstring native = nativePath(folder);
    Handle dir = openEntry(native, true, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!dir.valid())
        return writeFailure(folder, GetLastError());
    const Attributes folderInfo = attributesOf(dir.get());
    // The folder checked before, and no other: one swapped in since is not
    // written into, however it was reached.
    if (replacement.folderId.valid && !(folderInfo.id == replacement.folderId))
        return refused(Replaced::Fact::Swapped, folder);
    if (folderInfo.kind != Kind::Folder)
        return writeFailure(folder, ERROR_DIRECTORY);
    // A name Windows cannot hold is never written under another one.
    if (unholdable(replacement.name))
        return {{}, unholdableError(folder)};
    const std::wstring target = inFolder(native, replacement.name);
    Attributes existing;
    if (ask(check, folderInfo, target, existing) == ReplaceVerdict::Decline)
        return refused(Replaced::Fact::Declined);
    if (existing.kind == Kind::Folder)
        return {{}, FsError(FsError::Kind::IsFolder, folder)};

    // Hidden, so no listing shows it; removed by this process or, after a
    // crash, by the next run.
    std::wstring temporary;
    Handle out;
    for (int attempt = 0; !out.valid() && attempt < 8; ++attempt) {
        temporary = inFolder(native, temporaryName());
        out = Handle(CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                                 nullptr));
        if (!out.valid() && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return writeFailure(folder, GetLastError());
    }
    if (!out.valid())
        return writeFailure(folder, ERROR_FILE_EXISTS);
    const auto fail = [&](DWORD error) {
        out.reset();
        DeleteFileW(temporary.c_str());
        return writeFailure(folder, error);
    };
    const char* at = replacement.data.constData();
    qint64 left = replacement.data.size();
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
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    for (int attempt = 0;; ++attempt) {
        // Nothing is moved over a name blindly: where nothing stood, nothing
        // may have come since; where the judged file stood, it alone is
        // replaced. A name taken in the meantime is judged like any other.
        const DWORD error = existing.kind == Kind::Missing ? moveNoReplace(temporary, target)
                                                           : putInPlaceOf(native, temporary, target, existing);
        if (error == 0)
            break;
        if (!nameTaken(error) || attempt >= 3)
            return fail(error);
        if (ask(check, folderInfo, target, existing) == ReplaceVerdict::Decline) {
            DeleteFileW(temporary.c_str());
            return refused(Replaced::Fact::Declined);
        }
        if (existing.kind == Kind::Folder) {
            DeleteFileW(temporary.c_str());
            return {{}, FsError(FsError::Kind::IsFolder, folder)};
        }
    }
    FsResult<Replaced> result;
    result.value.id = made;
    return result;
}

}  // namespace platform

}  // namespace brevora
