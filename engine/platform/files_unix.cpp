#include "platform/files.h"

#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/names.h"

namespace brevora {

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
    if (::stat(bytes.constData(), &st) != 0)
        return FsError::fromSystem(errno, path);
    if (!S_ISREG(st.st_mode))
        return {FsError::Kind::NotRegular, path};
    // Non-blocking, so a pipe swapped in after the check cannot hold the open.
    const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FsError::fromSystem(errno, path);
    m_handle = fd;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {FsError::Kind::NotRegular, path};
    m_size = static_cast<qint64>(st.st_size);
    return {};
}

void InputFile::adopt(qintptr handle, qint64 size)
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = handle;
    m_size = size;
}

qint64 InputFile::readAt(qint64 offset, char* data, qint64 size) const
{
    for (;;) {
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

FsResult<Replaced> writeFailure(const QString& folder, int error)
{
    return {{}, FsError::fromSystem(error, folder)};
}

FsResult<Replaced> refused(Replaced::Fact fact, const QString& swapped = {})
{
    return {{fact, {}, swapped}, {}};
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qint64 left = data.size();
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

namespace {

constexpr char kTemporaryPrefix[] = ".brevora-";
constexpr char kTemporarySuffix[] = ".tmp";
/// Times a name taken again and again is judged before the copy gives up.
constexpr int kReplaceAttempts = 3;

/// ".brevora-PID-RANDOM.tmp": the process that writes it is in its name, so
/// a later run can tell a killed run's leftovers from a live run's work.
QByteArray temporaryName()
{
    return kTemporaryPrefix + QByteArray::number(::getpid()) + '-'
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + kTemporarySuffix;
}

/// The entry at a name in an open folder, links not followed. Missing when
/// it cannot be looked at: the folder cannot be searched then, and making or
/// writing anything in it meets the same failure and reports it.
Attributes entryAt(int dir, const QByteArray& name)
{
    struct stat st;
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? fromStat(st) : Attributes();
}

/// Asks the check about the entry at the name, showing it the file itself
/// when it is a regular one. The file is judged through the descriptor
/// opened on it, and `existing` becomes what that descriptor shows: another
/// run's copy renamed over the name in between is judged as itself, never
/// as a file that changed under our eyes.
ReplaceVerdict ask(const ReplaceCheck& check, int dir, const Attributes& folder, Attributes& existing, const QByteArray& name)
{
    existing = entryAt(dir, name);
    if (!check)
        return ReplaceVerdict::Write;
    if (existing.kind != Kind::File || existing.link)
        return check(folder, existing, nullptr);
    // No link is followed and no device opened: only what was a regular
    // file a moment ago, and then only if it still is one.
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENOENT) {
            // Swapped for a link, or gone: judged as what stands there now.
            existing = entryAt(dir, name);
            return check(folder, existing, nullptr);
        }
        return check(folder, existing, nullptr);  // a file that cannot be read
    }
    InputFile file;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return check(folder, existing, nullptr);
    }
    existing = fromStat(st);
    file.adopt(fd, static_cast<qint64>(st.st_size));
    return check(folder, existing, existing.kind == Kind::File ? &file : nullptr);
}

/// renameat, refusing to replace a name that is taken, where the system
/// knows how; EEXIST when it is.
int renameNoReplace(int dir, const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without it: a hard link refuses a taken name just as
    // well. Where there are no hard links either (FAT), the check just made
    // is all that stands.
    if (::linkat(dir, from.constData(), dir, to.constData(), 0) == 0)
        return ::unlinkat(dir, from.constData(), 0) == 0 ? 0 : errno;
    if (errno == EEXIST || errno == ENOENT)
        return errno;
    return ::renameat(dir, from.constData(), dir, to.constData()) == 0 ? 0 : errno;
}

/// Whether an entry is still the one judged: the same file, unchanged since.
bool sameAsJudged(const Attributes& now, const Attributes& judged)
{
    return now.kind == judged.kind && now.link == judged.link && now.id == judged.id && now.size == judged.size
        && now.modified == judged.modified;
}

/// Puts the written temporary in place of the entry judged at `target`,
/// never of another: the entry there is first moved aside under a name of
/// our own and looked at; only the judged one, unchanged, is removed, and
/// anything else goes back where it stood. EEXIST when the name holds what
/// was not judged (or nothing more, or something new): it must be judged
/// again.
int putInPlaceOf(int dir, const QByteArray& temporary, const QByteArray& target, const Attributes& judged)
{
    const QByteArray aside = temporaryName();
    const int moved = renameNoReplace(dir, target, aside);
    if (moved == ENOENT)
        return EEXIST;  // gone since: judged again as nothing
    if (moved != 0)
        return moved;
    const Attributes found = entryAt(dir, aside);
    if (!sameAsJudged(found, judged)) {
        // Saved at the name after the judge: it goes back untouched. Should
        // the name be taken yet again, it stays beside it, under a name no
        // clean-up removes.
        if (renameNoReplace(dir, aside, target) != 0)
            renameNoReplace(dir, aside, target + ".kept-" + QByteArray::number(QRandomGenerator::global()->generate(), 16));
        return EEXIST;
    }
    const int placed = renameNoReplace(dir, temporary, target);
    if (placed != 0 && placed != EEXIST) {
        renameNoReplace(dir, aside, target);
        return placed;
    }
    // Replaced, or the name taken in the instant between: the judged file
    // was to go either way.
    if (sameAsJudged(entryAt(dir, aside), judged))
        ::unlinkat(dir, aside.constData(), 0);
    return placed;
}

/// Opens `folder` level by level from the run's target down, each level
/// the folder `levels` names (the target's first). The target may be a link
/// the user picked; below it no link is followed. Gives the open folder, or
/// -1 with errno set, or with `swapped` set to the level found changed.
int openLevels(const QByteArray& folder, const std::vector<FileId>& levels, QByteArray& swapped)
{
    QList<QByteArray> below;
    QByteArray at = folder;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const qsizetype cut = at.lastIndexOf('/');
        if (cut <= 0) {
            errno = ENOENT;
            return -1;
        }
        below.prepend(at.mid(cut + 1));
        at.truncate(cut);
        while (at.size() > 1 && at.endsWith('/'))
            at.chop(1);
    }
    int fd = ::open(at.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t level = 0;; ++level) {
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            // A link, or a file, where a folder of the run was.
            if (error == ELOOP || error == ENOTDIR)
                swapped = at;
            errno = error;
            return -1;
        }
        if (!(fromStat(st).id == levels[level])) {
            ::close(fd);
            swapped = at;
            return -1;
        }
        if (level + 1 == levels.size())
            return fd;
        const QByteArray& name = below[static_cast<qsizetype>(level)];
        at += '/' + name;
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
    }
}

/// The words a refused level is named with: a folder path, ending with the
/// separator.
QString levelPath(const QByteArray& level)
{
    return decodeName(level + '/');
}

}  // namespace

FsResult<FolderAt> folderIn(const QString& parent, const std::vector<FileId>& levels, const QString& name, bool make,
                            int mode)
{
    FsResult<FolderAt> result;
    QByteArray changed;
    Descriptor dir(openLevels(bare(parent), levels, changed));
    if (!changed.isEmpty()) {
        result.value.swapped = levelPath(changed);
        return result;
    }
    if (dir.get() < 0) {
        result.error = FsError::fromSystem(errno, parent);
        return result;
    }
    const QByteArray bytes = encodeName(name);
    Attributes& out = result.value.entry;
    out = entryAt(dir.get(), bytes);
    if (out.kind != Kind::Missing || !make)
        return result;
    const int error = ::mkdirat(dir.get(), bytes.constData(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
    out = entryAt(dir.get(), bytes);
    result.error = FsError::fromSystem(error, parent + name);
    return result;
}

bool isTemporaryName(const QByteArray& name)
{
    if (!name.startsWith(kTemporaryPrefix) || !name.endsWith(kTemporarySuffix))
        return false;
    const QByteArray middle = name.mid(sizeof kTemporaryPrefix - 1,
                                       name.size() - qsizetype(sizeof kTemporaryPrefix - 1) - qsizetype(sizeof kTemporarySuffix - 1));
    if (middle.isEmpty())
        return false;
    for (const char c : middle) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-')
            return false;
    }
    return true;
}

int removeLeftTemporaries(const QString& folder)
{
    Descriptor dir(::open(bare(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return 0;
    const int listed = ::dup(dir.get());
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    QList<QByteArray> left;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name))
            continue;
        // Written by a process still running (another run into this
        // target): its work, not a leftover.
        const QByteArray pid = name.mid(sizeof kTemporaryPrefix - 1).split('-').value(0);
        bool numeric = false;
        const long owner = pid.toLong(&numeric);
        if (numeric && name.count('-') >= 2 && owner > 0 && (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM))
            continue;
        left << name;
    }
    ::closedir(entries);
    int removed = 0;
    for (const QByteArray& name : left) {
        const Attributes found = entryAt(dir.get(), name);
        if (found.kind == Kind::File && !found.link && ::unlinkat(dir.get(), name.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}

FsResult<Replaced> replaceFile(const Replacement& file, const ReplaceCheck& check)
{
    const QString& folder = file.folder;
    // The target itself may be a link the user picked; below it, the
    // identity check stands in for not following.
    QByteArray swapped;
    Descriptor dir(file.levels.empty() ? ::open(bare(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                       : openLevels(bare(folder), file.levels, swapped));
    if (!swapped.isEmpty())
        return refused(Replaced::Fact::Swapped, levelPath(swapped));
    if (dir.get() < 0)
        return writeFailure(folder, errno);
    struct stat st;
    if (::fstat(dir.get(), &st) != 0)
        return writeFailure(folder, errno);
    const Attributes folderInfo = fromStat(st);
    // The folder checked before, and no other: one swapped in since is not
    // written into, however it was reached.
    if (file.folderId.valid && !(folderInfo.id == file.folderId))
        return refused(Replaced::Fact::Swapped, folder);
    const QByteArray target = encodeName(file.name);
    Attributes existing;
    if (ask(check, dir.get(), folderInfo, existing, target) == ReplaceVerdict::Decline)
        return refused(Replaced::Fact::Declined);
    if (existing.kind == Kind::Folder)
        return {{}, FsError(FsError::Kind::IsFolder, folder)};
    const mode_t mode = file.mode >= 0 ? static_cast<mode_t>(file.mode & 0777) : 0666;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        temporary = temporaryName();
        fd = ::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return writeFailure(folder, errno);
    }
    if (fd < 0)
        return writeFailure(folder, EEXIST);
    Descriptor out(fd);
    const auto fail = [&](int error) {
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return writeFailure(folder, error);
    };
    if (!writeAll(fd, file.data) || ::fdatasync(fd) != 0 || out.close() != 0)
        return fail(errno);
    for (int attempt = 0;; ++attempt) {
        // Nothing is renamed over a name blindly: where nothing stood,
        // nothing may have come since; where the judged file stood, it alone
        // is replaced. A name taken in the meantime is judged like any other.
        const int error = existing.kind == Kind::Missing ? renameNoReplace(dir.get(), temporary, target)
                                                         : putInPlaceOf(dir.get(), temporary, target, existing);
        if (error == 0)
            break;
        if (error != EEXIST || attempt >= kReplaceAttempts)
            return fail(error);
        if (ask(check, dir.get(), folderInfo, existing, target) == ReplaceVerdict::Decline) {
            ::unlinkat(dir.get(), temporary.constData(), 0);
            return refused(Replaced::Fact::Declined);
        }
        if (existing.kind == Kind::Folder)
            return fail(EISDIR);
    }
    FsResult<Replaced> result;
    result.value.id = entryAt(dir.get(), target).id;
    return result;
}

}  // namespace platform

}  // namespace brevora
