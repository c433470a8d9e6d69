// The heap readied for a large read is asked of the system on huge pages, and where the system does back
// it with huge pages, filling it costs a fraction of the page faults that fresh small pages cost. Whether
// huge pages are free at the moment is the system's affair (a busy machine may have none to give).
#include "platform/Allocator.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

bool HugePagesOnRequest() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(in, line);
  return line.find("[always]") != std::string::npos || line.find("[madvise]") != std::string::npos;
}

// What the system says of the mappings that overlap [begin, end): the advice splits a heap into
// several mappings, advised ones and the unaligned rests between them.
struct Mappings {
  long advisedKiB = 0;  // carrying the huge-page advice
  long hugeKiB = 0;     // backed by huge pages now
};

Mappings MappingsOver(std::uintptr_t begin, std::uintptr_t end) {
  std::ifstream in("/proc/self/smaps");
  Mappings mappings;
  bool inside = false;
  long sizeKiB = 0;
  for (std::string line; std::getline(in, line);) {
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      const auto from = std::stoull(line.substr(0, dash), nullptr, 16);
      const auto to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      inside = from < end && begin < to;
      sizeKiB = static_cast<long>((to - from) / 1024);
      continue;
    }
    if (!inside) continue;
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "AnonHugePages:") {
      long kib = 0;
      fields >> kib;
      mappings.hugeKiB += kib;
    }
    if (key == "VmFlags:")
      for (std::string flag; fields >> flag;)
        if (flag == "hg") mappings.advisedKiB += sizeKiB;
  }
  return mappings;
}

TEST(Allocator, AReadiedHeapIsFilledWithAFractionOfThePageFaults) {
  ASSERT_TRUE(platform::TuneAllocator());
  EXPECT_FALSE(platform::ReadyHeapFor(std::size_t{4} << 20)) << "small reads leave the heap as it is";
  if (!HugePagesOnRequest()) GTEST_SKIP() << "the system gives no huge pages on request";
  constexpr std::size_t kBytes = std::size_t{96} << 20;
  ASSERT_TRUE(platform::ReadyHeapFor(kBytes + (std::size_t{16} << 20)));
  // Objects of a read project: many small blocks, each written once.
  std::vector<char*> blocks;
  blocks.reserve(kBytes / 120);
  const long before = MinorFaults();
  for (std::size_t filled = 0; filled < kBytes; filled += 120) {
    char* block = new char[104];
    std::memset(block, 1, 104);
    blocks.push_back(block);
  }
  const long faults = MinorFaults() - before;
  const auto [lowest, highest] = std::minmax_element(blocks.begin(), blocks.end());
  const Mappings heap = MappingsOver(reinterpret_cast<std::uintptr_t>(*lowest),
                                     reinterpret_cast<std::uintptr_t>(*highest) + 104);
  for (char* block : blocks) delete[] block;
  const long filledKiB = static_cast<long>(kBytes / 1024);
  EXPECT_GE(heap.advisedKiB, filledKiB * 3 / 4) << "the filled heap was not asked of the system on huge pages";
  const long smallPages = static_cast<long>(kBytes / 4096);
  if (heap.hugeKiB < filledKiB * 3 / 4)
    GTEST_SKIP() << "the system backed " << heap.hugeKiB << " KiB of " << filledKiB
                 << " KiB with huge pages (" << faults << " page faults)";
  EXPECT_LT(faults, smallPages / 4) << "page faults while filling " << kBytes << " bytes";
}

}  // namespace
