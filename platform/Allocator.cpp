#include "platform/Allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

bool TuneAllocator() {
#if defined(__GLIBC__)
  constexpr int kMiB = 1 << 20;
  const bool mmap = mallopt(M_MMAP_THRESHOLD, 256 * kMiB) == 1;
  const bool trim = mallopt(M_TRIM_THRESHOLD, 512 * kMiB) == 1;
  const bool pad = mallopt(M_TOP_PAD, 64 * kMiB) == 1;
  return mmap && trim && pad;
#else
  return false;
#endif
}

}  // namespace platform
