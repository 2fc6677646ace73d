/*
 * POSIX forms of the tests' system calls. Links are made through Qt or link(2), modification times
 * are copied with stat and utimensat, peak memory comes from getrusage, root is an effective uid
 * of 0, and Wine is never reported.
 */
#include "systemcalls.h"

#include <QFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevora::testing {

bool symLink(const QString& target, const QString& link)
{
    return QFile::link(target, link);
}

bool hardLink(const QString& existing, const QString& link)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
}

bool copyModifiedTime(const QString& from, const QString& path, long extraNs)
{
    struct stat original;
    if (::stat(QFile::encodeName(from).constData(), &original) != 0)
        return false;
    timespec times[2] = {original.st_atim, original.st_mtim};
    // The added nanoseconds wrap inside the same second: 999999990 plus 20 gives 10 in the same
    // second, not the start of the next.
    times[1].tv_nsec = (times[1].tv_nsec + extraNs) % 1000000000;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

long long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is already counted in KiB.
    return usage.ru_maxrss;
}

bool readsEveryFolder()
{
    return ::geteuid() == 0;
}

bool underWine()
{
    return false;
}

}  // namespace brevora::testing
