// A shared library loaded by file name on Qt's QLibrary, for the parts of the program that may not see
// Qt: load, look up an export by name, unload, whether it is loaded, and the loader's own text of the
// last failure (a file that is missing or not loadable, an export that is not there).
//
// The name is taken as it is given: callers give an absolute path, so that the loader's search path
// never picks a library. Every symbol of the library is resolved when it loads (a library with an
// unresolvable dependency fails to load, not at its first call). Two objects may hold the same file;
// the system unloads it after the last of them has.
#pragma once

#include <memory>
#include <string>

class QLibrary;

namespace platform {

class SharedLibrary {
 public:
  SharedLibrary();
  // Unloads the library when it is loaded.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Takes the file name (UTF-8) and loads it; false (ErrorText tells why) when it cannot be loaded.
  bool Load(const std::string& path);
  // The address of an export; null (ErrorText tells why) when the library has none of that name or is
  // not loaded.
  void* Resolve(const char* name);
  // False when this object had nothing loaded.
  bool Unload();
  // Whether this object holds the library loaded.
  bool IsLoaded() const;
  // The file name last given (UTF-8).
  std::string FileName() const;
  // The loader's text of the last failure (UTF-8); empty after a success.
  std::string ErrorText() const { return error_; }

 private:
  std::unique_ptr<QLibrary> library_;
  // This object's load (Qt's own flag is shared by every object of the same file).
  bool loaded_ = false;
  std::string error_;
};

}  // namespace platform
