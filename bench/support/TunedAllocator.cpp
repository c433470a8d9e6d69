// A benchmark program of the model's code starts with the allocator's thresholds the program sets at its start, unless
// VELTO_BENCH_DEFAULT_MALLOC is set (to measure the defaults for comparison).
#include <cstdlib>

#include "platform/Allocator.h"

namespace {
const bool kTuned = std::getenv("VELTO_BENCH_DEFAULT_MALLOC") == nullptr && platform::TuneAllocator();
}  // namespace
