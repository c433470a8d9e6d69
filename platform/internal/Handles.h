// Handles of the layer's kernel objects (threads, events). An object lives while its handle is open
// or someone holds a reference to it. CloseHandle closes these, and hands the handles of files and
// file mappings to the file services.
#pragma once

#include "platform/WinTypes.h"

#include <memory>

namespace platform::internal {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// A new handle for the object (never null, never INVALID_HANDLE_VALUE, never reused).
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// The object of an open handle, or null.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Closes the handle; false when it was not open. The object is released outside the registry's lock.
bool ReleaseHandle(HANDLE handle);

}  // namespace platform::internal
