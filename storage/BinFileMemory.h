// BinFileMemory: the private store of the binary file layer (the string buffer shared by every binary
// file, the name-to-object index arrays of journals).
//
// Blocks are counted. The store comes into being with the first block and is released when the last
// block is returned; the next request makes it again. Memory from the store is not zeroed.
#pragma once

#include <cstddef>
#include <cstdint>

class BinFileMemory {
 public:
  // A block of `bytes` bytes. A request that cannot be met (none left, or a negative size) is the
  // programming error "BinFileMemory.GetMemory:no alloc memory".
  static void* GetMemory(std::int64_t bytes);
  // A block of n 32-bit words ("BinFileMemory.GetIntMemory:no alloc memory" when it cannot be had).
  static std::int32_t* GetIntMemory(std::int64_t n);
  // Returns a block; null is ignored. Returning the last block releases the store.
  static void Free(void* p);

  // Blocks handed out and not yet returned.
  static int GetBlockCount();
  // Whether the store exists now, and how many times it has been made since the program started.
  static bool StoreExists();
  static int GetStoreGeneration();
};
