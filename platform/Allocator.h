// The C allocator's thresholds for the program's pattern of memory use.
//
// The sparse factorisations, the block matrices and the flexible bodies allocate and free large work
// arrays again at every step. With the allocator's default thresholds each such array comes from fresh
// pages of the operating system (a new mapping, or heap returned by trimming and taken back), and
// touching those pages for the first time costs more than the arithmetic done in them. Raising the
// thresholds once, before the first allocation of any size, keeps freed work memory in the process for
// the next step.
#pragma once

namespace platform {

// Blocks below 256 MiB come from the heap, the heap is trimmed only when 512 MiB are free at its top,
// and it grows by 64 MiB beyond each request. Call once at program start; true when the allocator took
// all three settings (a C library without them keeps its defaults).
bool TuneAllocator();

}  // namespace platform
