// The C allocator's thresholds for the program's pattern of memory use.
//
// The sparse factorisations, the block matrices and the flexible bodies allocate and free large work
// arrays again at every step. With the allocator's default thresholds each such array comes from fresh
// pages of the operating system (a new mapping, or heap returned by trimming and taken back), and
// touching those pages for the first time costs more than the arithmetic done in them. Raising the
// thresholds once, before the first allocation of any size, keeps freed work memory in the process for
// the next step.
#pragma once

#include <cstddef>

namespace platform {

// Blocks below 32 MiB (the largest threshold the allocator takes) come from the heap, the heap is trimmed
// only when 512 MiB are free at its top, and it grows by 64 MiB beyond each request. Call once at program
// start; true when the allocator took all three settings (a C library without them keeps its defaults).
bool TuneAllocator();

// Readies the heap for about `bytes` of small allocations to come (a large project being read): grows it
// by that much at once (at most 448 MiB, below the trimming threshold) and asks the system to back the new
// part with huge pages, so that filling it costs one page fault per 2 MiB instead of one per 4 KiB. The
// memory is left free in the heap; nothing is touched. Does nothing below 32 MiB or when the allocator has
// not been tuned; true when the heap was readied.
bool ReadyHeapFor(std::size_t bytes);

}  // namespace platform
