// The heap readied for a large read: filling it must cost a fraction of the page faults that fresh
// small pages cost (huge pages), where the system offers huge pages on request.
#include "platform/Allocator.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <fstream>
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
  for (char* block : blocks) delete[] block;
  const long smallPages = static_cast<long>(kBytes / 4096);
  EXPECT_LT(faults, smallPages / 4) << "page faults while filling " << kBytes << " bytes";
}

}  // namespace
