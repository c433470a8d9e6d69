// Dynamic libraries on dlopen/dlsym.
#include "platform/WinLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "platform/WinFiles.h"
#include "platform/internal/Modules.h"

namespace {

struct Loaded {
  std::string path;
  int count = 0;
};

std::mutex g_modulesMutex;
std::map<void*, Loaded> g_loaded;  // dlopen handle -> file and number of loads
thread_local std::string t_moduleError;

std::string LibraryProgramFolder() {
  char buf[4096];
  const DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return ".";
  std::string path(buf, n);
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

HMODULE LoadModuleFile(std::string path) {
  t_moduleError.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    t_moduleError = path + ": no such library file";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ::dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    t_moduleError = why ? why : (path + ": cannot be loaded");
    // A library that needs another one which cannot be found counts as a missing module.
    SetLastError(t_moduleError.find("cannot open shared object file") != std::string::npos &&
                         t_moduleError.rfind(path, 0) != 0
                     ? ERROR_MOD_NOT_FOUND
                     : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  {
    std::lock_guard lock(g_modulesMutex);
    Loaded& entry = g_loaded[handle];
    if (entry.count == 0) entry.path = std::move(path);
    ++entry.count;
  }
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HMODULE>(handle);
}

std::string ResolveModulePath(const char* folder, const char* name) {
  std::string file = platform::NativePath(name);
  if (!file.empty() && file.front() == '/') return file;
  std::string base = folder && *folder ? platform::NativePath(folder) : std::string(".");
  if (base.back() != '/') base += '/';
  return base + file;
}

}  // namespace

HMODULE platform::LoadLibraryFrom(const char* folder, const char* name) {
  if (!name || !*name) {
    t_moduleError = "empty library name";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return LoadModuleFile(ResolveModulePath(folder, name));
}

HMODULE LoadLibrary(LPCSTR fileName) {
  if (!fileName || !*fileName) return platform::LoadLibraryFrom(nullptr, fileName);
  const std::string folder = LibraryProgramFolder();
  return platform::LoadLibraryFrom(folder.c_str(), fileName);
}

HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE reserved, DWORD flags) {
  if (reserved) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadLibrary(fileName);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  t_moduleError.clear();
  {
    std::lock_guard lock(g_modulesMutex);
    if (!g_loaded.count(module)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  if (reinterpret_cast<std::uintptr_t>(procName) < 0x10000) {
    t_moduleError = "ordinal look-ups are not supported";
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  ::dlerror();
  void* symbol = ::dlsym(module, procName);
  if (const char* why = ::dlerror()) {
    t_moduleError = why;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!symbol) {
    t_moduleError = std::string(procName) + ": null symbol";
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (platform::internal::IsResourceModule(module)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  {
    std::lock_guard lock(g_modulesMutex);
    const auto it = g_loaded.find(module);
    if (it == g_loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--it->second.count == 0) g_loaded.erase(it);
  }
  ::dlclose(module);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

std::string platform::LastLibraryError() { return t_moduleError; }

bool platform::internal::ModulePath(HMODULE module, std::string& path) {
  {
    std::lock_guard lock(g_modulesMutex);
    const auto it = g_loaded.find(module);
    if (it != g_loaded.end()) {
      path = it->second.path;
      return true;
    }
  }
  return ResourceModulePath(module, path);
}
