// An owned object of a class that lives in another library (a data table, a grid of values, an array of
// row splines): the pointer and the routine that frees it, both given by whoever fills the member. The
// object is freed when the holder is destroyed or given another object.
#pragma once

class OwnedData {
 public:
  using Release = void (*)(void*);

  OwnedData() = default;
  ~OwnedData() { Reset(); }
  OwnedData(const OwnedData&) = delete;
  OwnedData& operator=(const OwnedData&) = delete;

  // Frees the current object (if any) and takes p, to be freed with release (nothing is freed when
  // release is null).
  void Reset(void* p = nullptr, Release release = nullptr) {
    void* old = ptr;
    const Release oldRelease = free;
    ptr = p;
    free = release;
    if (old && oldRelease && old != p) oldRelease(old);
  }
  void* Get() const { return ptr; }
  bool IsEmpty() const { return ptr == nullptr; }

 private:
  void* ptr = nullptr;
  Release free = nullptr;
};
