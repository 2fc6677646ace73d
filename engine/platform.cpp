/*
 * Holds the calls whose behaviour differs between Windows and systems without drive letters. The
 * drive lists read mounted volumes through a replaceable source, which ScopedVolumeSource swaps,
 * and filter them with isPersonalVolume. drives, driveText and driveOf each rebuild that list on
 * every call. On the file side, names are kept as text that turns back into the same bytes.
 * Attributes carry a file's identity, inputs must be regular files, and replaceFile writes a
 * complete new file beside the old one and renames it into place after the caller's check.
 */
#include "platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QStringDecoder>

#include <algorithm>
#include <system_error>
#include <utility>

#ifdef Q_OS_WIN
#include <QFile>
#include <QSaveFile>
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brevora::platform {

namespace {

#ifdef Q_OS_WIN
// Chosen at compile time; the functions below branch on this constant instead of repeating the
// platform test.
constexpr bool kDriveLetters = true;
#else
constexpr bool kDriveLetters = false;
#endif

// True for paths of the form "C:…", where the second character is a colon and the first is a
// letter. "C" alone and ":x" give false.
bool hasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}


// Skips entries that QStorageInfo marks invalid. The file system type arrives as bytes and is read
// as UTF-8.
QList<Volume> systemVolumes()
{
    QList<Volume> result;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid())
            result.append({volume.rootPath(), volume.name(), QString::fromUtf8(volume.fileSystemType())});
    }
    return result;
}

// A function-local static, so it is created on first use. ScopedVolumeSource swaps its value in
// place, and driveEntries calls whatever it holds at that moment.
VolumeSource& volumeSource()
{
    static VolumeSource source = systemVolumes;
    return source;
}

QString homeFolder()
{
    // Cleaned, so it compares by text with the cleaned volume roots in isInside.
    return QDir::cleanPath(QDir::homePath());
}

/// A volume's label, or the last part of its mount point, then its path, so
/// that two sticks can be told apart.
QString volumeText(const QString& root, const QString& label)
{
    // With an empty label, root "/media/u/CARD" gives "CARD (/media/u/CARD)". Root "/" has an
    // empty file name, so its text is just "/".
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

// Takes the current source and installs the new one in a single exchange. The destructor can then
// restore exactly what this guard replaced, so nested guards unwind correctly when they end in
// reverse order.
ScopedVolumeSource::ScopedVolumeSource(VolumeSource source)
    : m_previous(std::exchange(volumeSource(), std::move(source)))
{
}

ScopedVolumeSource::~ScopedVolumeSource()
{
    // Puts back the source that was active when this guard was made, which is not necessarily the
    // system's own.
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
    // Cleaning makes "/mnt/x/" and "/mnt/x" alike. The root "/" is never a volume here, because
    // driveEntries lists it separately.
    const QString root = QDir::cleanPath(volume.root);
    if (root.isEmpty() || root == u'/' || pseudoTypes.contains(volume.fsType))
        return false;
    // "/run/media/u/STICK" counts as personal even though "/run" is a system folder. "/run/media"
    // itself does not count, since it holds the sticks rather than being one.
    if (isInside(root, QStringLiteral("/run/media")))
        return root != QStringLiteral("/run/media");
    // Anything else counts unless it is a system folder or lies below one. For example,
    // "/mnt/disk" passes and "/var/lib/docker" does not.
    return std::none_of(systemFolders.begin(), systemFolders.end(),
                        [&](const QString& folder) { return isInside(root, folder); });
}

QList<DriveEntry> driveEntries()
{
    QList<DriveEntry> result;
    if (kDriveLetters) {
        for (const QFileInfo& drive : QDir::drives()) {
            // Each drive is kept and shown as its two-character form, such as "D:".
            const QString letter = QDir::toNativeSeparators(drive.absoluteFilePath()).left(2);
            result.append({letter, letter});
        }
        return result;
    }
    // The order is home first, then "/" (unless home is "/"), then the volumes sorted by path.
    const QString home = homeFolder();
    result.append({home, QStringLiteral("~ Home (%1)").arg(home)});
    if (home != u'/')
        result.append({QStringLiteral("/"), QStringLiteral("/")});
    QList<DriveEntry> volumes;
    for (const Volume& volume : volumeSource()()) {
        // Cleaned so that the checks below compare like with like. A volume is skipped if it is
        // not personal, if its root holds the home folder (for example "/home" when home is
        // "/home/u"), or if a mount point reported twice is already listed.
        const QString root = QDir::cleanPath(volume.root);
        // The folders holding the home folder are what "~ Home" already offers.
        if (!isPersonalVolume(volume) || isInside(home, root)
            || std::any_of(volumes.begin(), volumes.end(), [&](const DriveEntry& e) { return e.drive == root; }))
            continue;
        volumes.append({root, volumeText(root, volume.label)});
    }
    // Sorting by path text makes the list independent of the order in which the system reports
    // mounts.
    std::sort(volumes.begin(), volumes.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.drive < b.drive; });
    result.append(volumes);
    return result;
}

// Each call takes a fresh look at the mounted volumes through driveEntries.
QStringList drives()
{
    QStringList result;
    for (const DriveEntry& entry : driveEntries())
        result << entry.drive;
    return result;
}

QString driveText(const QString& drive)
{
    // A drive that is no longer mounted falls back to its letter on Windows. Elsewhere it becomes
    // its last path part and its path, so "/mnt/old" gives "old (/mnt/old)".
    for (const DriveEntry& entry : driveEntries()) {
        if (entry.drive == drive)
            return entry.text;
    }
    return kDriveLetters ? drive : volumeText(drive, QString());
}

QString driveOf(const QString& path)
{
    // Takes the first three characters, so "D:\photos" gives "D:\". The path is expected to start
    // with a drive letter.
    if (kDriveLetters)
        return path.left(3);
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString home = homeFolder();
    // Home wins even when a listed volume lies deeper below it, because only volumes whose root
    // holds home are left out of the list.
    if (isInside(folder, home))
        return home;
    QString best = QStringLiteral("/");
    // Keeps the longest matching drive, so the deepest mount wins. For "/mnt/a/b/p.jpg", both
    // "/mnt/a" and "/mnt/a/b" hold it, and "/mnt/a/b" is chosen.
    for (const QString& drive : drives()) {
        if (drive != home && drive.size() > best.size() && isInside(folder, drive))
            best = drive;
    }
    return best;
}

QString driveRoot(const QString& drive)
{
    // "D:" and "D:\" both give "D:\". Elsewhere the entry already is its mount path.
    if (kDriveLetters)
        return drive.left(2) + u'\\';
    return drive;
}

bool driveReady(const QString& drive)
{
    const QStorageInfo volume(driveRoot(drive));
    // The volume must be mounted and ready, which fails for a card reader with no card, and its
    // root must be a folder.
    return volume.isValid() && volume.isReady() && QFileInfo(driveRoot(drive)).isDir();
}

bool malformedPath(const QString& path)
{
    // A NUL ends the name at the system call, so such a path would name something other than what
    // it says.
    if (path.contains(QChar(0)))
        return true;
    if (kDriveLetters && hasDriveLetter(path))
        return !QFileInfo(path.left(2) + u'\\').exists();
    return false;
}

bool isInside(const QString& path, const QString& folder)
{
    // Windows compares without regard to case, other systems by exact text.
    const Qt::CaseSensitivity cs = kDriveLetters ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (path.compare(folder, cs) == 0)
        return true;
    // The separator is added to the prefix so that "/a/bc" does not count as inside "/a/b". Since
    // "/" already ends with one, every absolute path lies inside "/".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix, cs);
}

bool validFolderName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)))
        return false;
    // On Windows these are the characters reserved in file names. Elsewhere only the separator is
    // refused, since NUL was rejected above.
    const QString forbidden = kDriveLetters ? QStringLiteral("\\/:*?\"<>|") : QStringLiteral("/");
    if (std::any_of(name.begin(), name.end(), [&](QChar c) { return forbidden.contains(c); }))
        return false;
    // Windows drops trailing dots and blanks, so such a name is not the one typed.
    return !kDriveLetters || !(name.endsWith(u'.') || name.endsWith(u' '));
}


QString errorText(int error)
{
    // Read through the system error category, so the number is an errno value on POSIX systems and
    // a GetLastError code on Windows.
    return QString::fromStdString(std::system_category().message(error));
}

QString displayPath(const QString& path)
{
    QString shown;
    shown.reserve(path.size());
    // Each byte kept as a lone surrogate is shown as \x and two uppercase hex digits, so U+DCE9
    // shows as "\xE9". A low surrogate that follows a high one is half of a real character and is
    // shown as is.
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode());
        if (c >= 0xDC80 && c <= 0xDCFF && !pairedLow)
            shown += QStringLiteral("\\x") + QString::number(c - 0xDC00, 16).toUpper();
        else
            shown += QChar(c);
    }
    return shown;
}

#ifdef Q_OS_WIN

// Windows names are UTF-16 already, so Qt's own calls keep every name whole.

QString decodeName(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray encodeName(const QString& path)
{
    return path.toUtf8();
}

namespace {

FileId idOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return {};
    // Joins the volume serial with the 64-bit file index built from its two halves. If the call
    // fails, the id stays the default invalid one.
    return {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

}  // namespace

int attributes(const QString& path, bool followLinks, Attributes& out)
{
    out = {};
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return ERROR_FILE_NOT_FOUND;
    // link is set for a link when links are not followed, or for a followed link whose target is
    // gone.
    out.link = info.isSymLink() && (!followLinks || !info.exists());
    out.kind = out.link && !followLinks ? Kind::Other : info.isDir() ? Kind::Folder : info.isFile() ? Kind::File : Kind::Other;
    out.size = info.size();
    // Qt gives milliseconds, so the value is scaled to nanoseconds and the finer digits are zero.
    out.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    // Backup semantics let the handle open a folder. Opening the reparse point yields the link's
    // own id when links are not followed. Access 0 with full sharing reads metadata without
    // keeping others out.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        out.id = idOf(handle);
        CloseHandle(handle);
    }
    // Returns success even if no handle could be opened; the id then stays invalid.
    return 0;
}

int listFolder(const QString& folder, bool foldersToo, QStringList& names)
{
    const QDir dir(folder);
    if (!dir.exists())
        return ERROR_PATH_NOT_FOUND;
    // The filter has no Hidden flag, so hidden entries are left out, as in the POSIX listing.
    // System adds special files.
    QDir::Filters filters = QDir::Files | QDir::System | QDir::NoDotAndDotDot;
    if (foldersToo)
        filters |= QDir::Dirs;
    names = dir.entryList(filters, QDir::Unsorted);
    return 0;
}

int makeFolder(const QString& path)
{
    // Returns 0 on success, or the Windows error code, which classify understands.
    return CreateDirectoryW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), nullptr) ? 0 : int(GetLastError());
}

ErrorClass classify(int error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return ErrorClass::NotFound;
    case ERROR_PATH_NOT_FOUND: return ErrorClass::NoParent;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return ErrorClass::Exists;
    case ERROR_ACCESS_DENIED: return ErrorClass::Denied;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ErrorClass::BadName;
    default: return ErrorClass::Other;
    }
}

InputFile::~InputFile()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

QString InputFile::open(const QString& path)
{
    // Sharing read access only means the open fails while another process holds the file for
    // writing. No writer can open it while this handle lives.
    HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return QStringLiteral("could not be read (%1)").arg(errorText(int(GetLastError())));
    // The handle is stored before the type check, so the destructor closes it on every return that
    // follows.
    m_handle = reinterpret_cast<qintptr>(handle);
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return QStringLiteral("not a regular file");
    LARGE_INTEGER size;
    GetFileSizeEx(handle, &size);
    m_size = size.QuadPart;
    return {};
}

qint64 InputFile::readAt(qint64 offset, char* data, qint64 size) const
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD read = 0;
    // The offset is split into the low and high halves of OVERLAPPED. Because the count is a
    // DWORD, at most 1 GiB is read per call, and a larger request returns a short count. End of
    // file reads as 0.
    if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), data, DWORD(std::min<qint64>(size, 1 << 30)), &read, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return read;
}

QString replaceFile(const QString& folder, const QString& name, const QByteArray& data, const ReplaceCheck& check)
{
    Attributes folderInfo;
    Attributes existing;
    const QString path = QDir(folder).filePath(name);
    // Read before the check: the folder with links followed, the entry at the name without. A
    // failed read leaves the entry as Missing.
    attributes(folder, true, folderInfo);
    attributes(path, false, existing);
    if (check) {
        const QString refusal = check(folderInfo, existing);
        if (!refusal.isEmpty())
            return refusal;
    }
    if (existing.link)
        QFile::remove(path);  // replace the link itself, never what it leads to
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return QStringLiteral("could not be written (%1)").arg(file.errorString());
    return {};
}

#else

QString decodeName(const QByteArray& bytes)
{
    // Valid UTF-8 is decoded strictly and returned unchanged. Only names with bad bytes take the
    // byte-by-byte path below.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = strict(bytes);
    if (!strict.hasError())
        return text;
    // Decode what is valid; keep each other byte as its escape.
    text.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned lead = p[i];
        // Gives the sequence length from the UTF-8 lead byte. C0, C1, F5–FF and stray continuation
        // bytes get 0 and are escaped.
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        // Keeps the payload bits of the lead byte; each continuation byte below adds six more.
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence cut short by the end of the name fails.
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong three-byte forms and encoded surrogates, whose code would otherwise
        // match an escape unit. Four-byte forms must lie in 0x10000..0x10FFFF.
        if (ok && length == 3)
            ok = code >= 0x800 && (code < 0xD800 || code > 0xDFFF);
        if (ok && length == 4)
            ok = code >= 0x10000 && code <= 0x10FFFF;
        if (!ok) {
            // Only the lead byte is escaped, and the scan resumes at the next byte. The bytes E9
            // 41 become U+DCE9 then "A".
            text += QChar(static_cast<char16_t>(0xDC00 + lead));
            ++i;
            continue;
        }
        // fromUcs4 yields a surrogate pair for code points above 0xFFFF.
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

QByteArray encodeName(const QString& path)
{
    // Names without escape units take plain UTF-8 encoding.
    const bool escaped = std::any_of(path.begin(), path.end(), [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; });
    if (!escaped)
        return path.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        // A genuine surrogate pair is encoded as its character. An escape unit turns back into its
        // original byte, so U+DCE9 gives 0xE9. Any other unit is encoded on its own.
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            bytes += path.mid(i, 2).toUtf8();
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            bytes += static_cast<char>(c - 0xDC00);
        } else {
            bytes += QString(QChar(c)).toUtf8();
        }
    }
    return bytes;
}

namespace {

/// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    /// Closes now and tells whether the close succeeded.
    int close()
    {
        // Sets the number to -1 after closing, so the destructor does not close it again when it
        // may already belong to another file.
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

Attributes fromStat(const struct stat& st)
{
    Attributes a;
    // Only folders and regular files are told apart. Links seen through lstat, devices and pipes
    // all become Other.
    a.kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
    a.link = S_ISLNK(st.st_mode);
    a.id = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), true};
    a.size = static_cast<qint64>(st.st_size);
    // Keeps full nanosecond precision from st_mtim.
    a.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return a;
}

/// Strips the separator that ends folder-table paths, except at the root.
QByteArray bare(const QString& path)
{
    QByteArray bytes = encodeName(path);
    // "/photos/" gives "/photos", and "/" stays "/". A trailing slash would make the system
    // resolve a link and demand a folder, so lstat could not see the link itself.
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    return bytes;
}

}  // namespace

int attributes(const QString& path, bool followLinks, Attributes& out)
{
    out = {};
    const QByteArray bytes = bare(path);
    struct stat st;
    if ((followLinks ? ::stat(bytes.constData(), &st) : ::lstat(bytes.constData(), &st)) == 0) {
        out = fromStat(st);
        return 0;
    }
    const int error = errno;
    // When links are followed, a dangling link (ENOENT) or a link loop (ELOOP) is read again
    // without following. It then reports as the link itself, Other with link set, rather than as
    // missing.
    if (followLinks && (error == ENOENT || error == ELOOP) && ::lstat(bytes.constData(), &st) == 0) {
        out = fromStat(st);  // a link that leads nowhere
        out.kind = Kind::Other;
        return 0;
    }
    return error;
}

int listFolder(const QString& folder, bool foldersToo, QStringList& names)
{
    names.clear();
    const QByteArray bytes = bare(folder);
    DIR* dir = ::opendir(bytes.constData());
    if (!dir)
        return errno;
    // Lets fstatat resolve each name inside the folder that was opened.
    const int dirFd = ::dirfd(dir);
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only a reset errno tells the two
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (entry->d_name[0] == '.')  // hidden, and the two dot entries
            continue;
        if (!foldersToo) {
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems leave d_type unknown, and a link must be followed to learn whether
            // it leads to a folder. A link that leads nowhere fails fstatat, so it is listed.
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st;
                isFolder = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isFolder)
                continue;
        }
        names << decodeName(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return error;
}

int makeFolder(const QString& path)
{
    // The umask narrows mode 0777.
    return ::mkdir(bare(path).constData(), 0777) == 0 ? 0 : errno;
}

ErrorClass classify(int error)
{
    switch (error) {
    case ENOENT: return ErrorClass::NotFound;
    // A path part that is not a folder counts as having no parent, the same as PATH_NOT_FOUND on
    // Windows.
    case ENOTDIR: return ErrorClass::NoParent;
    case EEXIST: return ErrorClass::Exists;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorClass::Denied;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return ErrorClass::BadName;
    default: return ErrorClass::Other;
    }
}

InputFile::~InputFile()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

QString InputFile::open(const QString& path)
{
    const QByteArray bytes = encodeName(path);
    struct stat st;
    if (::stat(bytes.constData(), &st) != 0)
        return QStringLiteral("could not be read (%1)").arg(errorText(errno));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    // Non-blocking, so a pipe swapped in after the check cannot hold the open.
    const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("could not be read (%1)").arg(errorText(errno));
    m_handle = fd;
    // Checked again on the descriptor, in case the entry changed between stat and open. m_handle
    // is already set, so the destructor closes it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    m_size = static_cast<qint64>(st.st_size);
    return {};
}

qint64 InputFile::readAt(qint64 offset, char* data, qint64 size) const
{
    for (;;) {
        // pread leaves the file position alone, which is why readAt can be const. A call
        // interrupted by a signal is repeated; any other error returns -1, and end of file returns
        // 0.
        const ssize_t got = ::pread(static_cast<int>(m_handle), data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

namespace {

QString writeFailure(int error)
{
    return QStringLiteral("could not be written (%1)").arg(errorText(error));
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was written and
        // retries after an interruption.
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

}  // namespace

QString replaceFile(const QString& folder, const QString& name, const QByteArray& data, const ReplaceCheck& check)
{
    // The folder is opened once, and every later step works relative to this descriptor. They all
    // act on the folder that was checked, even if its path is swapped meanwhile.
    Descriptor dir(::open(bare(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return writeFailure(errno);
    struct stat st;
    if (::fstat(dir.get(), &st) != 0)
        return writeFailure(errno);
    const Attributes folderInfo = fromStat(st);
    const QByteArray target = encodeName(name);
    Attributes existing;
    // AT_SYMLINK_NOFOLLOW makes a link at the name read as the link itself. If nothing stands
    // there, existing stays Missing.
    if (::fstatat(dir.get(), target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        existing = fromStat(st);
    if (check) {
        const QString refusal = check(folderInfo, existing);
        if (!refusal.isEmpty())
            return refusal;
    }
    // A rename cannot replace a folder, so this case is refused with its own words.
    if (existing.kind == Kind::Folder)
        return QStringLiteral("could not be written (a folder of that name exists)");
    // An existing file keeps its permission bits. A new file starts from 0666, which the umask
    // narrows.
    const mode_t mode = existing.kind == Kind::File ? (st.st_mode & 0777) : 0666;

    QByteArray temporary;
    int fd = -1;
    // Tries up to eight random names. O_EXCL with O_NOFOLLOW never opens an existing entry or
    // follows a link at that name. Only a name clash moves on to another name; any other error
    // ends the write.
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        temporary = ".brevora-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        fd = ::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return writeFailure(errno);
    }
    // Reached when all eight names clashed.
    if (fd < 0)
        return writeFailure(EEXIST);
    Descriptor file(fd);
    if (existing.kind == Kind::File)
        ::fchmod(fd, mode);  // the umask must not narrow what the file had
    // The order is: write everything, flush data to disk, close (which can report an error), then
    // rename over the name, so the name shows the old file or the whole new one. On any failure,
    // errno is saved before unlinkat removes the temporary file.
    if (!writeAll(fd, data) || ::fdatasync(fd) != 0 || file.close() != 0
        || ::renameat(dir.get(), temporary.constData(), dir.get(), target.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return writeFailure(error);
    }
    return {};
}

#endif

}  // namespace brevora::platform
