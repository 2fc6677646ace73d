#pragma once

#include <QString>

/// The few system calls the tests make that differ between systems, one
/// file per system.
namespace brevora::testing {

/// Makes `link` a symbolic link to `target` (a file or a folder).
bool symLink(const QString& target, const QString& link);
/// Makes `link` a second name of the file `existing` (a hard link).
bool hardLink(const QString& existing, const QString& link);
/// Stamps `path` with the modification time of `from`, plus `extraNs`
/// (within the same second).
bool copyModifiedTime(const QString& from, const QString& path, long extraNs = 0);
/// The most memory this process has held so far, in KiB.
long long peakMemoryKiB();
/// Whether the tests run with rights that read every folder (root).
bool readsEveryFolder();
/// Whether the tests run under Wine instead of on Windows itself.
bool underWine();

}  // namespace brevora::testing

/// Ends a test that a Windows system cannot hold, with the reason, so the
/// run lists it as skipped instead of leaving it out unseen.
#ifdef _WIN32
#define BREVORA_POSIX_ONLY(reason) GTEST_SKIP() << "POSIX only: " << reason
#else
#define BREVORA_POSIX_ONLY(reason) static_cast<void>(0)
#endif

/// Ends a test that Windows holds but Wine does not, with the reason, only
/// when running under Wine: on Windows itself the test runs.
#ifdef _WIN32
#define BREVORA_WINE_LIMIT(reason)                 \
    if (!::brevora::testing::underWine()) {        \
    } else                                         \
        GTEST_SKIP() << "Wine: " << reason
#else
#define BREVORA_WINE_LIMIT(reason) static_cast<void>(0)
#endif
