// A hash table from pointers to small values, kept in one array (open addressing with linear probing):
// no allocation per entry, and a lookup touches one or two cache lines. Used where the program keeps a
// value for each of tens of thousands of objects (the index of a long list, the set of live objects).
//
// Any pointer value is a key, null included, except the all-ones address, which marks a free slot.
// Pointers to entries stay valid until the next Insert or Erase. An empty table holds no array; the
// array grows by doubling when it would be more than three quarters full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

template <class V>
class PointerTable {
 public:
  // Room for `expected` entries before the first growth.
  explicit PointerTable(std::size_t expected = 0) {
    if (expected > 0) Allocate(CapacityFor(expected));
  }
  PointerTable(const PointerTable&) = delete;
  PointerTable& operator=(const PointerTable&) = delete;
  // Moving takes the entries; the table moved from is left empty.
  PointerTable(PointerTable&& other) noexcept { Take(other); }
  PointerTable& operator=(PointerTable&& other) noexcept {
    if (this != &other) Take(other);
    return *this;
  }

  std::size_t Size() const { return size_; }

  // The value of key; null when the table has none.
  V* Find(const void* key) {
    const std::size_t i = SlotOf(key);
    return i == kNone ? nullptr : &slots_[i].value;
  }
  const V* Find(const void* key) const { return const_cast<PointerTable*>(this)->Find(key); }

  // The value of key, a value-initialised one entered first when the table has none.
  V& Insert(const void* key) {
    if (V* v = Find(key)) return *v;
    if (!slots_)
      Allocate(kFirstCapacity);
    else if ((size_ + 1) * 4 > (mask_ + 1) * 3)
      Allocate((mask_ + 1) * 2);
    std::size_t i = Home(key);
    while (slots_[i].key != Free()) i = (i + 1) & mask_;
    slots_[i].key = key;
    slots_[i].value = V{};
    ++size_;
    return slots_[i].value;
  }

  // Removes every entry and releases the array.
  void Clear() {
    slots_.reset();
    mask_ = 0;
    size_ = 0;
  }

  // Removes key; false when the table has none.
  bool Erase(const void* key) {
    std::size_t hole = SlotOf(key);
    if (hole == kNone) return false;
    // Backward shift: later entries of the same run move up, so that no lookup stops short at a hole.
    for (std::size_t j = (hole + 1) & mask_; slots_[j].key != Free(); j = (j + 1) & mask_) {
      const std::size_t home = Home(slots_[j].key);
      // The entry at j may fill the hole when its home is not cyclically within (hole, j].
      const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!between) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole].key = Free();
    --size_;
    return true;
  }

 private:
  struct Slot {
    const void* key;
    V value;
  };

  void Take(PointerTable& other) {
    slots_ = std::move(other.slots_);
    mask_ = other.mask_;
    size_ = other.size_;
    other.mask_ = 0;
    other.size_ = 0;
  }

  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr std::size_t kFirstCapacity = 16;

  std::size_t SlotOf(const void* key) const {
    if (size_ == 0) return kNone;
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return i;
      if (slots_[i].key == Free()) return kNone;
    }
  }
  static const void* Free() { return reinterpret_cast<const void*>(~std::uintptr_t{0}); }
  static std::size_t CapacityFor(std::size_t expected) {
    std::size_t c = kFirstCapacity;
    while (c * 3 < expected * 4) c *= 2;
    return c;
  }
  std::size_t Home(const void* key) const {
    // Fibonacci hashing of the address; its low bits are alignment and carry little.
    const auto k = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return static_cast<std::size_t>((k * UINT64_C(0x9E3779B97F4A7C15)) >> 32) & mask_;
  }
  void Allocate(std::size_t capacity) {
    std::unique_ptr<Slot[]> old = std::move(slots_);
    const std::size_t oldCapacity = old ? mask_ + 1 : 0;
    slots_ = std::make_unique<Slot[]>(capacity);
    for (std::size_t i = 0; i < capacity; ++i) slots_[i].key = Free();
    mask_ = capacity - 1;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].key == Free()) continue;
      std::size_t j = Home(old[i].key);
      while (slots_[j].key != Free()) j = (j + 1) & mask_;
      slots_[j] = old[i];
    }
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};
