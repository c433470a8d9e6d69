// Dynamic libraries: user programs and co-simulation models loaded at run time.
//
// A library is always named by a path: an absolute name is taken as it is, any other name is resolved
// against a folder (the program's folder for LoadLibrary, the caller's folder for LoadLibraryFrom), never
// through the loader's search path. Both separators are accepted. Failures return null or FALSE and set
// GetLastError (ERROR_MOD_NOT_FOUND: no such file; ERROR_BAD_EXE_FORMAT: the file is not a loadable
// library; ERROR_PROC_NOT_FOUND: no such export); LastLibraryError() gives the loader's own text.
#pragma once

#include <string>

#include "platform/WinTypes.h"

// An exported function; cast it to its real type before calling (this type casts to any without a warning).
using FARPROC = void (*)();

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127L
#endif
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

// A name that is not absolute is resolved against the program's folder.
HMODULE LoadLibrary(LPCSTR fileName);
// As LoadLibrary; the flags are accepted and change nothing (`reserved` must be null).
HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE reserved, DWORD flags);
// The exported symbol; ordinals (values below 65536 in place of a name) are not supported.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Each successful load is matched by one FreeLibrary; the library is unloaded after the last one.
// Resource libraries (platform::LoadResourceLibrary) need no freeing; FreeLibrary accepts them.
BOOL FreeLibrary(HMODULE module);

namespace platform {

// Loads `name` from `folder` unless the name is absolute. An empty folder means the working folder.
HMODULE LoadLibraryFrom(const char* folder, const char* name);

// The loader's text for the last failed load or look-up on this thread (empty when there was none).
std::string LastLibraryError();

}  // namespace platform
