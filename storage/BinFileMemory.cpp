#include "storage/BinFileMemory.h"

#include "desk/VeltoError.h"

#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

struct Store {
  std::mutex lock;
  int blocks = 0;
  bool exists = false;
  int generation = 0;
};

Store& TheStore() {
  static Store s;
  return s;
}

void* Allocate(std::int64_t bytes, const char* failure) {
  if (bytes < 0 || static_cast<std::uint64_t>(bytes) > std::numeric_limits<std::size_t>::max() / 2)
    ReportError(failure);
  Store& s = TheStore();
  void* p = std::malloc(bytes == 0 ? 1 : static_cast<std::size_t>(bytes));
  if (!p) ReportError(failure);
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.exists) {
    s.exists = true;
    ++s.generation;
  }
  ++s.blocks;
  return p;
}

}  // namespace

void* BinFileMemory::GetMemory(std::int64_t bytes) { return Allocate(bytes, "BinFileMemory.GetMemory:no alloc memory"); }

std::int32_t* BinFileMemory::GetIntMemory(std::int64_t n) {
  const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 4;
  return static_cast<std::int32_t*>(
      Allocate(n < 0 || n > limit ? -1 : n * 4, "BinFileMemory.GetIntMemory:no alloc memory"));
}

void BinFileMemory::Free(void* p) {
  if (!p) return;
  std::free(p);
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  if (--s.blocks == 0) s.exists = false;
}

int BinFileMemory::GetBlockCount() { return TheStore().blocks; }
bool BinFileMemory::StoreExists() { return TheStore().exists; }
int BinFileMemory::GetStoreGeneration() { return TheStore().generation; }
