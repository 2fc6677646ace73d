// Loaded with LD_PRELOAD into a program under test, makes chosen files and
// folders behave as on a network share that stopped answering, which no test
// machine can be asked to have:
//   BREVORA_STALL_READ=<part of a path>  a read from such a file never returns;
//   BREVORA_PAUSE_LIST=<part of a path>  listing such a folder waits for
//                                        SIGINT or SIGTERM, then goes on;
//   BREVORA_HOLD_LIST=<part of a path>   listing such a folder again (after
//                                        the scan listed it) waits until a
//                                        byte is written into the FIFO named
//                                        by BREVORA_HOLD_FIFO, then goes on,
//                                        so the test can change the folder
//                                        in the middle of a run.
//   BREVORA_FAIL_READ=<part of a path>   a read from such a file fails with
//                                        EIO, as from a disk with a bad
//                                        sector;
//   BREVORA_VANISH=<part of a name>      an entry so named is removed as
//                                        soon as a listing has given it, as
//                                        a download removes its part file
//                                        between the listing and the look.
// Each of the first three says so on standard error ("stalled: PATH",
// "paused: PATH", "held: PATH") when it starts, so the test knows when to
// act.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool matches(const char* variable, const char* path)
{
    const char* part = std::getenv(variable);
    return part && *part && path && std::strstr(path, part);
}

void announce(const char* what, const char* path)
{
    char line[PATH_MAX + 32];
    const int size = std::snprintf(line, sizeof line, "%s: %s\n", what, path);
    if (size > 0)
        (void)!::write(STDERR_FILENO, line, static_cast<std::size_t>(size));
}

/// Whether the file open at `fd` has a path matching `variable`.
bool openMatches(int fd, const char* variable, char (&path)[PATH_MAX])
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = ::readlink(link, path, sizeof path - 1);
    if (size <= 0)
        return false;
    path[size] = '\0';
    return matches(variable, path);
}

bool stalls(int fd)
{
    char path[PATH_MAX];
    if (!openMatches(fd, "BREVORA_STALL_READ", path))
        return false;
    announce("stalled", path);
    return true;
}

bool failsToRead(int fd)
{
    char path[PATH_MAX];
    return openMatches(fd, "BREVORA_FAIL_READ", path);
}

/// Removes the entry just listed when it is named so: a file, or an empty
/// folder.
template <typename Entry>
void vanishIfNamed(DIR* dir, const Entry* entry)
{
    if (!entry || !matches("BREVORA_VANISH", entry->d_name))
        return;
    const int fd = ::dirfd(dir);
    if (::unlinkat(fd, entry->d_name, 0) != 0)
        ::unlinkat(fd, entry->d_name, AT_REMOVEDIR);
}

/// Waits for the test's byte when a folder is listed again.
void holdIfListedAgain(const char* name)
{
    static std::atomic<int> listings{0};
    if (!matches("BREVORA_HOLD_LIST", name) || listings++ == 0)
        return;
    const char* fifo = std::getenv("BREVORA_HOLD_FIFO");
    if (!fifo)
        return;
    announce("held", name);
    const int fd = ::open(fifo, O_RDONLY);
    if (fd < 0)
        return;
    char byte = 0;
    (void)!::read(fd, &byte, 1);
    ::close(fd);
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t pread(int fd, void* data, size_t size, off_t offset)
{
    if (stalls(fd))
        for (;;)
            ::pause();
    if (failsToRead(fd)) {
        errno = EIO;
        return -1;
    }
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return real(fd, data, size, offset);
}

ssize_t pread64(int fd, void* data, size_t size, off_t offset)
{
    if (stalls(fd))
        for (;;)
            ::pause();
    if (failsToRead(fd)) {
        errno = EIO;
        return -1;
    }
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    return real(fd, data, size, offset);
}

DIR* opendir(const char* name)
{
    if (matches("BREVORA_PAUSE_LIST", name)) {
        // A signal sent as soon as the line is read waits until this thread
        // waits for it.
        sigset_t stops;
        sigset_t before;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        announce("paused", name);
        sigset_t waiting = before;
        sigdelset(&waiting, SIGINT);
        sigdelset(&waiting, SIGTERM);
        sigsuspend(&waiting);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    holdIfListedAgain(name);
    static const auto real = next<DIR* (*)(const char*)>("opendir");
    return real(name);
}

struct dirent* readdir(DIR* dir)
{
    static const auto real = next<struct dirent* (*)(DIR*)>("readdir");
    struct dirent* entry = real(dir);
    vanishIfNamed(dir, entry);
    return entry;
}

struct dirent64* readdir64(DIR* dir)
{
    static const auto real = next<struct dirent64* (*)(DIR*)>("readdir64");
    struct dirent64* entry = real(dir);
    vanishIfNamed(dir, entry);
    return entry;
}

}  // extern "C"
