#include "platform/Allocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace platform {

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
bool tuned = false;

}  // namespace

bool TuneAllocator() {
#if defined(__GLIBC__)
  const bool mmap = mallopt(M_MMAP_THRESHOLD, 32 * kMiB) == 1;
  const bool trim = mallopt(M_TRIM_THRESHOLD, 512 * kMiB) == 1;
  const bool pad = mallopt(M_TOP_PAD, 64 * kMiB) == 1;
  tuned = mmap && trim && pad;
  return tuned;
#else
  return false;
#endif
}

bool ReadyHeapFor(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  // Blocks just below the mapping threshold come from the heap's top; freed again, they return to it.
  constexpr std::size_t kBlock = 30 * kMiB;
  constexpr std::size_t kHuge = 2 * kMiB;
  constexpr std::size_t kMost = 448 * kMiB;
  if (!tuned || bytes < 32 * kMiB) return false;
  bytes = std::min(bytes, kMost);
  void* blocks[kMost / kBlock + 1] = {};
  std::size_t count = 0;
  for (std::size_t taken = 0; taken < bytes && count < std::size(blocks); taken += kBlock) {
    void* block = std::malloc(kBlock);
    if (!block) break;
    blocks[count++] = block;
  }
  bool advised = count > 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto begin = (reinterpret_cast<std::uintptr_t>(blocks[i]) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(blocks[i]) + kBlock) & ~(kHuge - 1);
    if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) advised = false;
  }
  while (count > 0) std::free(blocks[--count]);
  return advised;
#else
  (void)bytes;
  return false;
#endif
}

}  // namespace platform
