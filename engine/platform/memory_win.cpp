#include "platform/memory.h"

#include <windows.h>

namespace brevora::platform {

double physicalMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? static_cast<double>(status.ullTotalPhys) : 0;
}

// The Windows heap gives large blocks back to the system itself when they
// are freed, and its threads share the process heap: nothing to set up.
void prepareAllocator()
{
}

void returnFreedMemory()
{
}

}  // namespace brevora::platform
