#include "platform/memory.h"

#include <unistd.h>

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brevora::platform {

double physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize) : 0;
}

void prepareAllocator()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // glibc gives every thread its own heap (up to eight per core) and
        // raises its mapping threshold to the largest block freed, after
        // which decoder buffers come from those heaps and stay there once
        // freed. A fixed threshold keeps large blocks mapped apart, and two
        // heaps bound what the small ones leave behind.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_ARENA_MAX, 2);
    });
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace brevora::platform
