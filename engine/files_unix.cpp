/*
 * Implements the platform file primitives with POSIX calls: errno values become FsError kinds,
 * stat results become Attributes, and folders are listed and made by path. InputFile checks twice
 * that it holds a regular file and reads with pread. replaceFile opens the target folder once as a
 * descriptor and does every later step relative to it: it stats the name without following links,
 * asks the caller's check, writes a hidden temporary file, syncs it and renames it over the name.
 */
#include "files.h"

#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "names.h"

namespace brevora {

FsError FsError::fromSystem(int system, const QString& path)
{
    // Error 0 gives an empty FsError; codes not listed fall to Io with the raw code kept.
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
    // Owns one descriptor; a negative value means none and is never closed.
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
        // Marks the descriptor closed even when close fails, so the destructor never closes it
        // twice; the result lets callers see errors that close reports.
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
    a.kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
    // Only an lstat result can show a link; stat has already followed it.
    a.link = S_ISLNK(st.st_mode);
    a.id = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), true};
    a.size = static_cast<qint64>(st.st_size);
    // Example: 1 s and 500000000 ns gives 1500000000.
    a.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return a;
}

/// Strips the separator that ends folder-table paths, except at the root.
QByteArray bare(const QString& path)
{
    QByteArray bytes = encodeName(path);
    // Example: "/a/b//" becomes "/a/b", and "/" stays "/".
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    return bytes;
}

}  // namespace

FsError attributes(const QString& path, bool followLinks, Attributes& out)
{
    out = {};
    const QByteArray bytes = bare(path);
    struct stat st;
    if ((followLinks ? ::stat(bytes.constData(), &st) : ::lstat(bytes.constData(), &st)) == 0) {
        out = fromStat(st);
        return {};
    }
    const int error = errno;
    // When the followed path is missing or loops, an lstat that still finds the name means a link
    // that leads nowhere; it reads as Other with link set, not as an error.
    if (followLinks && (error == ENOENT || error == ELOOP) && ::lstat(bytes.constData(), &st) == 0) {
        out = fromStat(st);  // a link that leads nowhere
        out.kind = Kind::Other;
        return {};
    }
    return FsError::fromSystem(error, path);
}

FsError listFolder(const QString& folder, bool foldersToo, QStringList& names)
{
    names.clear();
    const QByteArray bytes = bare(folder);
    DIR* dir = ::opendir(bytes.constData());
    if (!dir)
        return FsError::fromSystem(errno, folder);
    const int dirFd = ::dirfd(dir);
    int error = 0;
    for (;;) {
        // errno is cleared so that a null entry with errno 0 marks the end and any other value
        // marks a read error.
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
            // Where d_type cannot tell, the entry is stated through the folder descriptor with
            // links followed, so a link to a folder is left out too.
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st;
                isFolder = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isFolder)
                continue;
        }
        // On a read error the names gathered so far are kept and the error is returned.
        names << decodeName(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return FsError::fromSystem(error, folder);
}

FsError makeFolder(const QString& path)
{
    return ::mkdir(bare(path).constData(), 0777) == 0 ? FsError() : FsError::fromSystem(errno, path);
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
    if (::stat(bytes.constData(), &st) != 0)
        return FsError::fromSystem(errno, path);
    if (!S_ISREG(st.st_mode))
        return {FsError::Kind::NotRegular, path};
    // Non-blocking, so a pipe swapped in after the check cannot hold the open.
    const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FsError::fromSystem(errno, path);
    m_handle = fd;
    // The open handle is checked again, since the path may have been swapped between stat and
    // open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {FsError::Kind::NotRegular, path};
    m_size = static_cast<qint64>(st.st_size);
    return {};
}

qint64 InputFile::readAt(qint64 offset, char* data, qint64 size) const
{
    for (;;) {
        // Retries only on EINTR; a short count or end of file is returned as it is.
        const ssize_t got = ::pread(static_cast<int>(m_handle), data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

namespace {

EntryOutcome writeFailure(const QString& folder, int error)
{
    return {Outcome::WriteFailed, {}, folder, FsError::fromSystem(error, folder).reason(), {}};
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qint64 left = data.size();
    // Loops over partial writes and retries EINTR; any other error stops with false and errno set.
    while (left > 0) {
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

EntryOutcome replaceFile(const QString& folder, const QString& name, const QByteArray& data, const ReplaceCheck& check)
{
    // Every later call is relative to this descriptor, so it stays the same folder even if its
    // path changes meanwhile.
    Descriptor dir(::open(bare(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return writeFailure(folder, errno);
    struct stat st;
    if (::fstat(dir.get(), &st) != 0)
        return writeFailure(folder, errno);
    const Attributes folderInfo = fromStat(st);
    const QByteArray target = encodeName(name);
    Attributes existing;
    if (::fstatat(dir.get(), target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        existing = fromStat(st);
    if (check) {
        const Outcome refusal = check(folderInfo, existing);
        if (refusal != Outcome::Written)
            return {refusal, {}, folder, {}, {}};
    }
    if (existing.kind == Kind::Folder)
        return {Outcome::WriteFailed, {}, folder, FsError(FsError::Kind::IsFolder, folder).reason(), {}};
    // st still holds the name's stat here, because kind File means fstatat succeeded; a new file
    // gets 0666 less the umask.
    const mode_t mode = existing.kind == Kind::File ? (st.st_mode & 0777) : 0666;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        // A random 64-bit hex name opened with O_EXCL and O_NOFOLLOW never opens an existing
        // entry; up to eight clashes are retried.
        temporary = ".brevora-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        fd = ::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return writeFailure(folder, errno);
    }
    if (fd < 0)
        return writeFailure(folder, EEXIST);
    Descriptor file(fd);
    if (existing.kind == Kind::File)
        ::fchmod(fd, mode);  // the umask must not narrow what the file had
    // The data is synced and the descriptor closed, catching errors that close reports, before
    // renameat within one folder puts the whole file in place at once.
    if (!writeAll(fd, data) || ::fdatasync(fd) != 0 || file.close() != 0
        || ::renameat(dir.get(), temporary.constData(), dir.get(), target.constData()) != 0) {
        // errno is saved before unlinkat can change it, so the failure reported is the failing
        // step's own.
        const int error = errno;
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return writeFailure(folder, error);
    }
    return {};
}

}  // namespace platform

}  // namespace brevora
