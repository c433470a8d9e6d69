// Reading and writing the program's settings values. Every read checks the type and the stored size
// of the value against the field it fills: a value of another size is ignored (the default stays).
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinRegistry.h"

#include <cstddef>

namespace velto {

// Opens root\subKey for reading (false when it does not exist) or for writing, creating it when needed.
class SettingsKey {
 public:
  SettingsKey() = default;
  ~SettingsKey() { Close(); }
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;

  bool OpenRead(HKEY root, const kvstring& path);
  bool OpenWrite(HKEY root, const kvstring& path);
  void Close();
  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

  // A 32-bit value (REG_DWORD, or REG_BINARY of exactly 4 bytes).
  bool ReadDword(const char* name, DWORD* value) const;
  // Exactly `size` bytes of a REG_BINARY (or REG_DWORD of that size) value.
  bool ReadBinary(const char* name, void* data, DWORD size) const;
  // A text value, with or without a terminating zero; at most maxLength characters are accepted.
  bool ReadString(const char* name, kvstring* value, DWORD maxLength = 4096) const;
  bool HasValue(const char* name) const;
  // True when the key holds at least one value.
  bool HasAnyValue() const;

  bool WriteDword(const char* name, DWORD value) const;
  bool WriteBinary(const char* name, const void* data, DWORD size) const;
  bool WriteString(const char* name, const kvstring& value) const;

 private:
  HKEY key_ = nullptr;
};

}  // namespace velto
