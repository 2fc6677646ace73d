#include "systemcalls.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <psapi.h>

namespace brevora::testing {

namespace {

LPCWSTR native(const QString& path)
{
    return reinterpret_cast<LPCWSTR>(path.utf16());
}

}  // namespace

bool symLink(const QString& target, const QString& link)
{
    // A real symbolic link, not the shortcut file QFile::link makes here.
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (QFileInfo(target).isDir())
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    return CreateSymbolicLinkW(native(QDir::toNativeSeparators(link)), native(QDir::toNativeSeparators(target)), flags);
}

bool hardLink(const QString& existing, const QString& link)
{
    return CreateHardLinkW(native(QDir::toNativeSeparators(link)), native(QDir::toNativeSeparators(existing)), nullptr);
}

bool copyModifiedTime(const QString& from, const QString& path, long extraNs)
{
    const auto open = [](const QString& name, DWORD access) {
        return CreateFileW(native(QDir::toNativeSeparators(name)), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    HANDLE source = open(from, GENERIC_READ);
    if (source == INVALID_HANDLE_VALUE)
        return false;
    FILETIME written;
    const bool read = GetFileTime(source, nullptr, nullptr, &written);
    CloseHandle(source);
    if (!read)
        return false;
    // FILETIME counts 100 ns steps.
    ULARGE_INTEGER steps{};
    steps.LowPart = written.dwLowDateTime;
    steps.HighPart = written.dwHighDateTime;
    // A step of less than 100 ns still moves the time by one step.
    steps.QuadPart += ULONGLONG((extraNs + 99) / 100);
    written.dwLowDateTime = steps.LowPart;
    written.dwHighDateTime = steps.HighPart;
    HANDLE target = open(path, FILE_WRITE_ATTRIBUTES);
    if (target == INVALID_HANDLE_VALUE)
        return false;
    const bool set = SetFileTime(target, nullptr, nullptr, &written);
    CloseHandle(target);
    return set;
}

long long peakMemoryKiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return static_cast<long long>(counters.PeakWorkingSetSize / 1024);
}

bool readsEveryFolder()
{
    // Folders are locked with permission bits only where they exist.
    return false;
}

bool underWine()
{
    // Wine's ntdll exports its version; Windows' own never does.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace brevora::testing
