#include "desk/RegistryValues.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velto {

bool SettingsKey::OpenRead(HKEY root, const kvstring& path) {
  Close();
  HKEY k = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  key_ = k;
  return true;
}

bool SettingsKey::OpenWrite(HKEY root, const kvstring& path) {
  Close();
  HKEY k = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                     &disposition) != ERROR_SUCCESS) {
    return false;
  }
  key_ = k;
  return true;
}

void SettingsKey::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

bool SettingsKey::ReadDword(const char* name, DWORD* value) const {
  return ReadBinary(name, value, sizeof(DWORD));
}

bool SettingsKey::ReadBinary(const char* name, void* data, DWORD size) const {
  if (!key_) return false;
  DWORD type = 0;
  DWORD stored = 0;
  if (RegQueryValueEx(key_, name, nullptr, &type, nullptr, &stored) != ERROR_SUCCESS) return false;
  if ((type != REG_BINARY && type != REG_DWORD) || stored != size) return false;
  std::vector<BYTE> buffer(size ? size : 1);
  DWORD got = size;
  if (RegQueryValueEx(key_, name, nullptr, &type, buffer.data(), &got) != ERROR_SUCCESS || got != size) return false;
  std::copy(buffer.begin(), buffer.begin() + size, static_cast<BYTE*>(data));
  return true;
}

bool SettingsKey::ReadString(const char* name, kvstring* value, DWORD maxLength) const {
  if (!key_) return false;
  DWORD type = 0;
  DWORD stored = 0;
  if (RegQueryValueEx(key_, name, nullptr, &type, nullptr, &stored) != ERROR_SUCCESS) return false;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || stored > maxLength + 1) return false;
  std::vector<BYTE> buffer(stored + 1, 0);
  DWORD got = stored;
  if (RegQueryValueEx(key_, name, nullptr, &type, buffer.data(), &got) != ERROR_SUCCESS || got != stored) return false;
  // The text ends at the first zero or at the stored size, whichever comes first.
  std::size_t n = 0;
  while (n < stored && buffer[n] != 0) ++n;
  *value = kvstring(reinterpret_cast<const char*>(buffer.data()), n);
  return true;
}

bool SettingsKey::HasValue(const char* name) const {
  if (!key_) return false;
  DWORD type = 0;
  DWORD size = 0;
  return RegQueryValueEx(key_, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

bool SettingsKey::HasAnyValue() const {
  if (!key_) return false;
  char name[256];
  DWORD length = sizeof name;
  DWORD type = 0;
  DWORD size = 0;
  const LSTATUS r = RegEnumValue(key_, 0, name, &length, nullptr, &type, nullptr, &size);
  return r == ERROR_SUCCESS || r == ERROR_MORE_DATA;
}

bool SettingsKey::WriteDword(const char* name, DWORD value) const {
  return key_ && RegSetValueEx(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
                     ERROR_SUCCESS;
}

bool SettingsKey::WriteBinary(const char* name, const void* data, DWORD size) const {
  return key_ && RegSetValueEx(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool SettingsKey::WriteString(const char* name, const kvstring& value) const {
  // An ordinary text value: the text and its terminating zero.
  return key_ && RegSetValueEx(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace velto
