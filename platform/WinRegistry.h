// The registry: the program's per-user settings store, with Win32-style keys and values.
//
// Both roots, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, are kept per user, in one text file:
// $XDG_CONFIG_HOME/velto/settings.conf ($XDG_CONFIG_HOME defaults to ~/.config). Every change is written
// to the file at once and atomically (a temporary file in the same folder, flushed, then renamed over),
// so the file always holds either the old or the new settings. A change that cannot be written is
// refused with its error and leaves the settings as they were. A file changed by another process is
// read again before the next use. A damaged file is reported once on standard error, moved aside to
// "settings.conf.damaged" and replaced by an empty store.
//
// Key and value names are compared without regard to letter case and keep the case they were created
// with. Access rights are checked: a key opened with KEY_READ refuses changes (ERROR_ACCESS_DENIED).
// All functions may be called from any thread.
#pragma once

#include <string>

#include "platform/WinTypes.h"

struct FILETIME;

using REGSAM = DWORD;
using LSTATUS = LONG;
using PHKEY = HKEY*;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Access rights.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

// RegCreateKeyEx options and dispositions.
#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

LSTATUS RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Opens the key, creating it and any missing keys above it. `keyClass` and `security` are ignored.
LSTATUS RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                       LPVOID security, PHKEY result, DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);
// A null or empty name is the key's default value. With data null, *dataSize receives the size. With a
// buffer smaller than the value: ERROR_MORE_DATA, *dataSize = the size needed, and the buffer is left
// untouched. A REG_SZ value stored without its terminating zero gets one after the data when the buffer
// has room for it (the size reported stays the stored size).
LSTATUS RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LSTATUS RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValue(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LSTATUS RegDeleteKey(HKEY key, LPCSTR subKey);
// Enumeration in name order; ERROR_NO_MORE_ITEMS past the end. *nameLength is in characters: on entry
// the buffer size, on return the length without the terminating zero; when the buffer is too small,
// ERROR_MORE_DATA and the size needed with the terminating zero. Data sizes work as in RegQueryValueEx.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved, LPSTR keyClass,
                     DWORD* classLength, FILETIME* lastWriteTime);
LSTATUS RegEnumValue(HKEY key, DWORD index, LPSTR valueName, DWORD* valueNameLength, DWORD* reserved,
                     DWORD* type, BYTE* data, DWORD* dataSize);

namespace platform {

// The settings file in use.
std::string SettingsFilePath();
// From now on this process reads the settings as they are and keeps its own changes to itself: the
// file is never written again (a worker process and a series of runs leave the user's settings alone).
void KeepSettingsInProcess();

}  // namespace platform
