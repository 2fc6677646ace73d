#pragma once

/// The machine's memory and the allocator's use of it: what a run may ask
/// for, and giving back what large images leave behind.
namespace brevora::platform {

/// The machine's physical memory in bytes; 0 when the system does not tell.
double physicalMemory();

/// Sets the allocator up for a run's workers, once, before they start:
/// blocks as large as a row band or more are mapped apart and given back to
/// the system when freed, and the workers share a few heaps instead of one
/// each. Freed decoder memory then leaves the process instead of staying
/// with the thread that used it, so the peak follows the memory budget at
/// any number of workers.
void prepareAllocator();

/// Gives the memory the allocator holds free back to the system; after a
/// large image.
void returnFreedMemory();

}  // namespace brevora::platform
