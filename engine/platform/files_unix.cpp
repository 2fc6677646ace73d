/*
 * Unix side of the file-system primitives. It maps errno to FsError kinds, reads attributes
 * through stat or lstat, and lists folders by path. UnixFolder holds a folder open by its
 * descriptor, so each of its calls names an entry relative to that descriptor rather than walking
 * a path again. UnixCalls opens the first folder by path, and systemCalls hands out one shared
 * instance. Descriptors are owned by Descriptor, closed when it goes out of scope, and every
 * failure comes back as an FsError value.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/names.h"
#include "platform/safewrite.h"

namespace brevora {

// Zero gives no error, so callers can pass errno after a call that may have succeeded, as
// listFolder does when readdir ends cleanly. ENOTDIR becomes NoParent, which reach() reads as a
// swapped level. Any unlisted value becomes Io, with the system number kept.
FsError FsError::fromSystem(int system, const QString& path)
{
    switch (system) {
    case 0: return {};
    case ENOENT: return {Kind::NotFound, path, system};
    case ENOTDIR: return {Kind::NoParent, path, system};
    case EEXIST: return {Kind::Exists, path, system};
    case EACCES:
    case EPERM:
    case EROFS: return {Kind::Denied, path, system};
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return {Kind::BadName, path, system};
    case EISDIR: return {Kind::IsFolder, path, system};
    default: return {Kind::Io, path, system};
    }
}

namespace platform {

namespace {

/// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    // A failed open (-1) or a descriptor already closed by close() is skipped, so nothing is
    // closed twice.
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
        // m_fd is reset even when close fails, because the descriptor must not be closed again.
        // The result still reports a late write error, which create() checks.
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// The folder test comes before the regular-file test, so anything else, including a link read by
// lstat, is Other with link set. For example, st_mode 0100644 gives File with permissions 0644;
// only the low nine bits are kept.
Attributes fromStat(const struct stat& st)
{
    Attributes a;
    a.kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
    a.link = S_ISLNK(st.st_mode);
    a.id = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), true};
    a.size = static_cast<qint64>(st.st_size);
    a.modified = {static_cast<qint64>(st.st_mtim.tv_sec), static_cast<int>(st.st_mtim.tv_nsec)};
    a.permissions = static_cast<int>(st.st_mode & 0777);
    return a;
}

/// Strips the separator that ends folder-table paths, except at the root.
QByteArray bare(const QString& path)
{
    // For example, "/a/b//" becomes "/a/b", while "/" stays "/" because the loop stops at one
    // byte.
    QByteArray bytes = encodeName(path);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    return bytes;
}

}  // namespace

bool reachableName(const QString&)
{
    return true;
}

FsResult<Attributes> attributes(const QString& path, bool followLinks)
{
    FsResult<Attributes> result;
    const QByteArray bytes = bare(path);
    struct stat st;
    if ((followLinks ? ::stat(bytes.constData(), &st) : ::lstat(bytes.constData(), &st)) == 0) {
        result.value = fromStat(st);
        return result;
    }
    const int error = errno;
    // stat failed with ENOENT or ELOOP while lstat finds the entry: a link leading nowhere.
    // fromStat sets link from the lstat mode, and kind is forced to Other.
    if (followLinks && (error == ENOENT || error == ELOOP) && ::lstat(bytes.constData(), &st) == 0) {
        result.value = fromStat(st);  // a link that leads nowhere
        result.value.kind = Kind::Other;
        return result;
    }
    result.error = FsError::fromSystem(error, path);
    return result;
}

FsResult<QStringList> listFolder(const QString& folder, bool foldersToo)
{
    FsResult<QStringList> result;
    QStringList& names = result.value;
    const QByteArray bytes = bare(folder);
    DIR* dir = ::opendir(bytes.constData());
    if (!dir) {
        result.error = FsError::fromSystem(errno, folder);
        return result;
    }
    const int dirFd = ::dirfd(dir);
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells these apart;
        // zero at the end maps to no error.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        // Any name beginning with a dot is left out, which also hides the ".brevora-" temporaries
        // and aside files.
        if (entry->d_name[0] == '.')  // hidden, and the two dot entries
            continue;
        if (!foldersToo) {
            bool isFolder = entry->d_type == DT_DIR;
            // Where d_type gives no answer or names a link, fstatat with no flags follows the
            // link, so a link to a folder is left out as a folder.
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
    result.error = FsError::fromSystem(error, folder);
    return result;
}

FsError makeFolder(const QString& path, int mode)
{
    // The umask still applies; for example, 0777 under umask 022 gives 0755.
    return ::mkdir(bare(path).constData(), static_cast<mode_t>(mode & 07777)) == 0 ? FsError() : FsError::fromSystem(errno, path);
}

FsError narrowPermissions(const QString& path, const FileId& id, int mode)
{
    // Through a descriptor opened without following a link and checked to
    // be the file judged: no other file's bits are ever touched.
    Descriptor fd(::open(encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return FsError::fromSystem(errno, path);
    const Attributes found = fromStat(st);
    if (found.kind != Kind::File || !(found.id == id))
        return {FsError::Kind::NotRegular, path};
    // The result is the intersection of the two sets of bits. A 0644 file with mode 0600 becomes
    // 0600. A 0600 file with mode 0644 stays 0600, equal to what it has, so fchmod is skipped.
    const mode_t narrowed = st.st_mode & 0777 & static_cast<mode_t>(mode);
    if (narrowed == (st.st_mode & 0777))
        return {};
    return ::fchmod(fd.get(), narrowed) == 0 ? FsError() : FsError::fromSystem(errno, path);
}

InputFile::~InputFile()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

FsError InputFile::open(const QString& path)
{
    const QByteArray bytes = encodeName(path);
    struct stat st;
    // stat follows links and only screens the path; the same test is repeated on the descriptor,
    // since the path may change in between.
    if (::stat(bytes.constData(), &st) != 0)
        return FsError::fromSystem(errno, path);
    if (!S_ISREG(st.st_mode))
        return {FsError::Kind::NotRegular, path};
    // Non-blocking, so a pipe swapped in after the check cannot hold the open.
    const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FsError::fromSystem(errno, path);
    // The handle is stored before the second check, so on NotRegular the destructor still closes
    // it.
    m_handle = fd;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {FsError::Kind::NotRegular, path};
    m_size = static_cast<qint64>(st.st_size);
    return {};
}

void InputFile::adopt(qintptr handle, qint64 size)
{
    // Any handle held before is closed first; the object then owns the adopted one.
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = handle;
    m_size = size;
}

qint64 InputFile::readAt(qint64 offset, char* data, qint64 size) const
{
    for (;;) {
        // pread leaves the file position alone, so calls at different offsets do not disturb each
        // other. It may return fewer bytes than asked, and 0 at the end; EINTR is retried.
        const ssize_t got = ::pread(static_cast<int>(m_handle), data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int lastSystemError()
{
    return errno;
}

namespace {

FsError failure(int error)
{
    return FsError::fromSystem(error, {});
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // A short write advances the cursor: for 10 bytes with 6 written, 4 remain for the next
        // pass. EINTR is retried, and any other error stops the loop.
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

/// A folder held open by its descriptor; every call names an entry in it.
class UnixFolder final : public OpenFolder {
public:
    explicit UnixFolder(int fd)
        : m_fd(fd)
    {
    }

    Attributes attributes() override
    {
        struct stat st;
        return ::fstat(m_fd.get(), &st) == 0 ? fromStat(st) : Attributes();
    }

    FsResult<std::unique_ptr<OpenFolder>> child(const QString& name) override
    {
        // A link fails with ELOOP and a non-folder fails with ENOTDIR. Both return a null value
        // with no error, which reach() treats as a swapped level.
        const int fd = ::openat(m_fd.get(), encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return {std::make_unique<UnixFolder>(fd), {}};
        // A link, or a file, where a folder was.
        if (errno == ELOOP || errno == ENOTDIR)
            return {};
        return {nullptr, failure(errno)};
    }

    FsResult<Attributes> entry(const QString& name) override
    {
        struct stat st;
        // AT_SYMLINK_NOFOLLOW reports a link as itself, never its target.
        if (::fstatat(m_fd.get(), encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return {fromStat(st), {}};
        return {{}, failure(errno)};
    }

    std::unique_ptr<InputFile> openFile(const QString& name, Attributes& seen) override
    {
        // No link is followed and no device waited for: only what is a
        // regular file, checked again on the descriptor.
        const int fd = ::openat(m_fd.get(), encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            // When the open fails (O_NOFOLLOW on a link gives ELOOP), seen is refreshed by path so
            // the check still sees what stands there.
            seen = entry(name).value;
            return nullptr;
        }
        // seen now describes the file actually opened, so the caller judges the same file it
        // reads.
        seen = fromStat(st);
        if (seen.kind != Kind::File) {
            ::close(fd);
            return nullptr;
        }
        auto file = std::make_unique<InputFile>();
        file->adopt(fd, static_cast<qint64>(st.st_size));
        return file;
    }

    FsResult<FileId> create(const QString& name, const QByteArray& data, int mode) override
    {
        const QByteArray bytes = encodeName(name);
        // Mode -1 means 0666 before the umask.
        const mode_t bits = mode >= 0 ? static_cast<mode_t>(mode & 0777) : 0666;
        // O_EXCL fails with EEXIST on a taken name, which replaceFile answers by trying a fresh
        // temporary name.
        Descriptor out(::openat(m_fd.get(), bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits));
        if (out.get() < 0)
            return {{}, failure(errno)};
        struct stat st;
        // The data is synced before the close, so the file is complete on disk before any rename
        // puts it in place. errno is saved before unlinkat can change it, and the partial file is
        // then removed.
        if (!writeAll(out.get(), data) || ::fdatasync(out.get()) != 0 || ::fstat(out.get(), &st) != 0 || out.close() != 0) {
            const int error = errno;
            ::unlinkat(m_fd.get(), bytes.constData(), 0);
            return {{}, failure(error)};
        }
        return {fromStat(st).id, {}};
    }

    FsError renameNoReplace(const QString& from, const QString& to) override
    {
        const QByteArray source = encodeName(from);
        const QByteArray target = encodeName(to);
        const int dir = m_fd.get();
#ifdef RENAME_NOREPLACE
        // One atomic step that fails with EEXIST on a taken name; EINVAL or ENOSYS means this file
        // system lacks the flag, so the fallbacks below are tried.
        if (::renameat2(dir, source.constData(), dir, target.constData(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno != EINVAL && errno != ENOSYS)
            return failure(errno);
#endif
        // A file system without it: a hard link refuses a taken name just as
        // well.
        if (::linkat(dir, source.constData(), dir, target.constData(), 0) == 0)
            return ::unlinkat(dir, source.constData(), 0) == 0 ? FsError() : failure(errno);
        // EEXIST means the name is taken and ENOENT means the source is gone; both are final, not
        // reasons to fall back.
        if (errno == EEXIST || errno == ENOENT)
            return failure(errno);
        // Where there are no hard links either (FAT), a last look at the
        // name is all that stands: never a rename over what is seen there.
        struct stat st;
        if (::fstatat(dir, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return failure(EEXIST);
        if (errno != ENOENT)
            return failure(errno);
        return ::renameat(dir, source.constData(), dir, target.constData()) == 0 ? FsError() : failure(errno);
    }

    FsResult<bool> exchange(const QString& a, const QString& b) override
    {
#ifdef RENAME_EXCHANGE
        // Swaps the two entries atomically; both names must exist.
        if (::renameat2(m_fd.get(), encodeName(a).constData(), m_fd.get(), encodeName(b).constData(), RENAME_EXCHANGE) == 0)
            return {true, {}};
        // A volume that cannot swap (FAT, most network shares) says so.
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            return {false, {}};
        // Other failures, such as ENOENT when either name is missing, are reported; putInPlaceOf
        // reads NotFound as the name taken.
        return {false, failure(errno)};
#else
        Q_UNUSED(a);
        Q_UNUSED(b);
        // With no swap flag at build time, the answer is false with no error, which sends
        // putInPlaceOf to moveAsideAndPut.
        return {false, {}};
#endif
    }

    FsError remove(const QString& name) override
    {
        return ::unlinkat(m_fd.get(), encodeName(name).constData(), 0) == 0 ? FsError() : failure(errno);
    }

    FsError makeFolder(const QString& name, int mode) override
    {
        return ::mkdirat(m_fd.get(), encodeName(name).constData(), static_cast<mode_t>(mode & 07777)) == 0 ? FsError()
                                                                                                             : failure(errno);
    }

    FsResult<QStringList> names() override
    {
        FsResult<QStringList> result;
        // fdopendir takes ownership of its descriptor and closedir closes it, so a duplicate is
        // listed and m_fd stays open.
        const int listed = ::dup(m_fd.get());
        DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!entries) {
            result.error = failure(errno);
            if (listed >= 0)
                ::close(listed);
            return result;
        }
        // A duplicate shares its position: read from the start.
        ::rewinddir(entries);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(entries);
            if (!entry) {
                result.error = failure(errno);
                break;
            }
            const QByteArray name(entry->d_name);
            // Unlike listFolder, dot names are kept, so removeLeftTemporaries can find the
            // temporaries.
            if (name != "." && name != "..")
                result.value << decodeName(name);
        }
        ::closedir(entries);
        return result;
    }

private:
    Descriptor m_fd;
};

class UnixCalls final : public SystemCalls {
public:
    FsResult<std::unique_ptr<OpenFolder>> openFolder(const QString& path) const override
    {
        // No O_NOFOLLOW here: the first folder may be a link the person picked. The levels below
        // are opened through child().
        const int fd = ::open(bare(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return {nullptr, failure(errno)};
        return {std::make_unique<UnixFolder>(fd), {}};
    }

    quint64 processId() const override { return static_cast<quint64>(::getpid()); }

    bool mayBeRunning(quint64 id) const override
    {
        // kill with 0 would address the caller's process group, and a value above the pid_t range
        // would wrap when cast, so both count as not running.
        if (id == 0 || id > quint64(std::numeric_limits<pid_t>::max()))
            return false;
        // Signal 0 only checks that the process exists. EPERM means it exists under another user,
        // so it counts as running and its temporaries are kept.
        return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
    }

    // Every name is holdable here, since Unix names are bytes.
    bool holdable(const QString&) const override { return true; }
};

}  // namespace

const SystemCalls& systemCalls()
{
    // A function-local static is built once, on the first call, and initialised safely even under
    // concurrent first calls.
    static const UnixCalls calls;
    return calls;
}

}  // namespace platform

}  // namespace brevora
