// The registry on a per-user text file, written atomically on every change.
//
// The file, for example:
//
//   [HKEY_CURRENT_USER\Software\Tarnwell\Velto]
//   "Font" = sz "Arial"
//   [HKEY_CURRENT_USER\Software\Tarnwell\Velto\Frame]
//   "max" = dword 0x00000001
//   [HKEY_CURRENT_USER\Software\Tarnwell\Velto\3DView]
//   "AutoSelect" = binary 01000000
//
// A key line names the full path of a key; the value lines below it belong to it. A key is written when
// it has values or no subkeys (keys above it exist by implication). Values: `sz` with a quoted text (the
// bytes exactly, a stored terminating zero shown as \0), `dword` with a number, `binary` with hexadecimal
// bytes, and `type N` with hexadecimal bytes for any other type. Lines starting with # or ; are comments.
#include "platform/WinRegistry.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "kvcore/kvstring.h"
#include "platform/WinFiles.h"
#include "platform/internal/FileSystem.h"
#include "platform/internal/Settings.h"
#include "platform/internal/TextCodec.h"

namespace {

using platform::internal::DecodeName;
using platform::internal::EncodeName;
using platform::internal::QuoteText;
using platform::internal::UnquoteText;

constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";
constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";
constexpr std::size_t kMaxNameLength = 255;
constexpr std::size_t kMaxFileSize = 64u << 20;

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Cp1251ToLower(c);
  return out;
}

struct Value {
  std::string name;  // as created
  DWORD type = REG_NONE;
  std::string data;
};

struct Key {
  std::string path;                    // full path as created, components separated by "\"
  std::map<std::string, Value> values;  // folded name -> value
};

// Folded full path -> key. The two roots always exist.
using Store = std::map<std::string, Key>;

struct OpenKey {
  std::string path;  // folded full path
  REGSAM access = 0;
};

struct State {
  std::mutex mutex;
  bool loaded = false;
  std::string file;
  std::string identity;  // of the file as last read or written
  Store store;
  std::unordered_map<HKEY, std::unique_ptr<OpenKey>> handles;
  bool inProcess = false;  // changes stay in this process (KeepSettingsInProcess)
};

State& S() {
  static State* state = new State;  // never destroyed: usable from other static destructors
  return *state;
}

std::string ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

std::string CurrentSettingsFile() { return ConfigHome() + "/velto/settings.conf"; }

void AddRoots(Store& store) {
  for (const char* root : {kCurrentUser, kLocalMachine}) {
    Key& key = store[Fold(root)];
    if (key.path.empty()) key.path = root;
  }
}

// Adds the key and every key above it; returns the key.
Key& AddKey(Store& store, const std::string& displayPath) {
  std::size_t pos = 0;
  Key* key = nullptr;
  for (;;) {
    const std::size_t slash = displayPath.find('\\', pos);
    const std::string prefix = displayPath.substr(0, slash);
    key = &store[Fold(prefix)];
    if (key->path.empty()) key->path = prefix;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return *key;
}

bool HasSubkeys(const Store& store, const std::string& folded) {
  const std::string prefix = folded + "\\";
  const auto it = store.lower_bound(prefix);
  return it != store.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// The direct subkeys of a key, by folded path.
std::vector<const Key*> Subkeys(const Store& store, const std::string& folded) {
  std::vector<const Key*> out;
  const std::string prefix = folded + "\\";
  for (auto it = store.lower_bound(prefix); it != store.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    if (it->first.find('\\', prefix.size()) == std::string::npos) out.push_back(&it->second);
  }
  return out;
}

std::string LastComponent(const std::string& path) {
  const auto slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ----- the file -----

std::string HexBytes(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : data) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string Serialize(const Store& store) {
  std::ostringstream out;
  out << "# Velto settings of this user (both registry roots). Written by the program on every change.\n"
         "# [key path], then its values: \"name\" = sz \"text\" | dword 0x0000002a | binary 0a0b | type N 0a0b\n"
         "# Texts are UTF-8 with the escapes \\\\ \\\" \\0 \\n \\r \\t \\xHH; key names use %HH.\n";
  for (const auto& [folded, key] : store) {
    const bool root = key.path.find('\\') == std::string::npos;
    if (key.values.empty() && (root || HasSubkeys(store, folded))) continue;
    out << "\n[";
    std::size_t pos = 0;
    for (;;) {
      const std::size_t slash = key.path.find('\\', pos);
      out << EncodeName(key.path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
      if (slash == std::string::npos) break;
      out << '\\';
      pos = slash + 1;
    }
    out << "]\n";
    for (const auto& [vfold, value] : key.values) {
      out << QuoteText(value.name) << " = ";
      if (value.type == REG_SZ) {
        out << "sz " << QuoteText(value.data);
      } else if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, value.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(v));
        out << "dword " << buf;
      } else if (value.type == REG_BINARY) {
        out << "binary " << HexBytes(value.data);
      } else {
        out << "type " << value.type << ' ' << HexBytes(value.data);
      }
      out << '\n';
    }
  }
  return out.str();
}

void SkipBlanks(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
}

bool ReadWord(std::string_view line, std::size_t& pos, std::string& word) {
  word.clear();
  while (pos < line.size() && ((line[pos] >= 'a' && line[pos] <= 'z') || (line[pos] >= '0' && line[pos] <= '9'))) {
    word += line[pos++];
  }
  return !word.empty();
}

bool ReadHex(std::string_view text, std::string& bytes) {
  bytes.clear();
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == '\t') continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return false;
    if (high < 0) {
      high = v;
    } else {
      bytes += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  return high < 0;
}

bool OnlyBlanksLeft(std::string_view line, std::size_t pos) {
  SkipBlanks(line, pos);
  return pos == line.size();
}

// Parses the whole file into a store; false with the line and the reason on the first bad line.
bool Parse(const std::string& text, Store& store, int& badLine, std::string& reason) {
  store.clear();
  AddRoots(store);
  Key* current = nullptr;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  auto bad = [&](std::string why) {
    badLine = lineNo;
    reason = std::move(why);
    return false;
  };
  if (text.find('\0') != std::string::npos) {
    lineNo = 1;
    return bad("the file holds zero bytes");
  }
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string_view line(raw);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t pos = 0;
    SkipBlanks(line, pos);
    if (pos == line.size() || line[pos] == '#' || line[pos] == ';') continue;
    std::size_t end = line.size();
    while (end > pos && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (line[pos] == '[') {
      if (line[end - 1] != ']' || end - pos < 3) return bad("a key line must be [path]");
      const std::string_view inner = line.substr(pos + 1, end - pos - 2);
      std::string path;
      std::size_t start = 0;
      for (;;) {
        const std::size_t slash = inner.find('\\', start);
        const std::string_view part =
            inner.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        std::string name, why;
        if (part.empty()) return bad("an empty key name");
        if (!DecodeName(part, name, why)) return bad(why);
        if (name.size() > kMaxNameLength) return bad("a key name is too long");
        if (!path.empty()) path += '\\';
        path += name;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
      }
      const std::string root = path.substr(0, path.find('\\'));
      if (root != kCurrentUser && root != kLocalMachine) return bad("unknown root key " + root);
      current = &AddKey(store, path);
      continue;
    }
    if (line[pos] != '"') return bad("a key line or a value line was expected");
    if (!current) return bad("a value before the first key line");
    Value value;
    std::string why;
    if (!UnquoteText(line, pos, value.name, why, true)) return bad(why);
    SkipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != '=') return bad("'=' is missing after the value name");
    ++pos;
    SkipBlanks(line, pos);
    std::string kind;
    if (!ReadWord(line, pos, kind)) return bad("the value type is missing");
    SkipBlanks(line, pos);
    const std::string_view rest = line.substr(pos, end > pos ? end - pos : 0);
    if (kind == "sz") {
      value.type = REG_SZ;
      if (!UnquoteText(line, pos, value.data, why, true)) return bad(why);
      if (!OnlyBlanksLeft(line, pos)) return bad("text after the value");
    } else if (kind == "dword") {
      const std::string number(rest);
      errno = 0;
      char* stop = nullptr;
      const unsigned long long v = std::strtoull(number.c_str(), &stop, 0);
      if (number.empty() || number[0] == '-' || *stop != '\0' || errno != 0 || v > 0xFFFFFFFFull) {
        return bad("a dword needs a number from 0 to 0xFFFFFFFF");
      }
      const auto d = static_cast<DWORD>(v);
      value.type = REG_DWORD;
      value.data.assign(reinterpret_cast<const char*>(&d), 4);
    } else if (kind == "binary") {
      value.type = REG_BINARY;
      if (!ReadHex(rest, value.data)) return bad("binary data must be pairs of hexadecimal digits");
    } else if (kind == "type") {
      std::string number;
      if (!ReadWord(line, pos, number) || number.find_first_not_of("0123456789") != std::string::npos ||
          number.size() > 9) {
        return bad("'type' needs a type number");
      }
      value.type = static_cast<DWORD>(std::stoul(number));
      const std::string_view data = line.substr(pos, end > pos ? end - pos : 0);
      if (!ReadHex(data, value.data)) return bad("data must be pairs of hexadecimal digits");
    } else {
      return bad("unknown value type " + kind);
    }
    if (value.name.size() > 16383) return bad("a value name is too long");
    current->values[Fold(value.name)] = std::move(value);
  }
  return true;
}

// Reads the file into the state (the mutex is held). A damaged file is reported, moved aside and
// replaced by an empty store.
void Load(State& s) {
  s.file = CurrentSettingsFile();
  s.loaded = true;
  s.store.clear();
  AddRoots(s.store);
  std::error_code ec;
  if (!std::filesystem::exists(s.file, ec)) {
    s.identity.clear();
    return;
  }
  s.identity = platform::internal::FileIdentity(s.file);
  std::ifstream in(s.file, std::ios::binary);
  std::string text;
  std::string tooLarge;
  bool readable = static_cast<bool>(in);
  if (readable) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    readable = size >= 0;
    if (readable && static_cast<std::size_t>(size) > kMaxFileSize) {
      tooLarge = "the file is larger than a settings file can be";
    } else if (readable) {
      in.seekg(0);
      text.resize(static_cast<std::size_t>(size));
      in.read(text.data(), size);
      readable = static_cast<bool>(in);
    }
  }
  if (!readable) {
    std::fprintf(stderr, "velto: the settings file %s cannot be read (%s); the settings start empty.\n",
                 s.file.c_str(), std::strerror(errno));
    return;
  }
  Store parsed;
  int badLine = 0;
  std::string reason;
  if (tooLarge.empty() && Parse(text, parsed, badLine, reason)) {
    s.store = std::move(parsed);
    return;
  }
  if (!tooLarge.empty()) reason = tooLarge;
  const std::string aside = s.file + ".damaged";
  const bool moved = std::rename(s.file.c_str(), aside.c_str()) == 0;
  std::fprintf(stderr, "velto: the settings file %s is damaged (line %d: %s); %s%s, and the settings start empty.\n",
               s.file.c_str(), badLine, reason.c_str(), moved ? "it was moved to " : "it could not be moved aside",
               moved ? aside.c_str() : "");
  if (moved) {
    std::string identity;
    if (platform::internal::WriteFileAtomically(s.file, Serialize(s.store), &identity) == ERROR_SUCCESS) {
      s.identity = identity;
    } else {
      s.identity.clear();
    }
  }
}

// Makes the state reflect the file: read at first use and again when another process changed it.
void Refresh(State& s) {
  if (!s.loaded || (!s.inProcess && platform::internal::FileIdentity(s.file) != s.identity)) Load(s);
}

// Writes the new store and takes it; on failure the state is unchanged. The mutex is held.
LSTATUS Commit(State& s, Store store) {
  if (s.inProcess) {
    s.store = std::move(store);
    return ERROR_SUCCESS;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(s.file).parent_path(), ec);
  std::string identity;
  const DWORD code = platform::internal::WriteFileAtomically(s.file, Serialize(store), &identity);
  if (code != ERROR_SUCCESS) return static_cast<LSTATUS>(code);
  s.store = std::move(store);
  s.identity = std::move(identity);
  return ERROR_SUCCESS;
}

// ----- keys and handles -----

bool IsRoot(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE; }

// The folded path and the access of a handle (the mutex is held).
LSTATUS Resolve(State& s, HKEY key, std::string& path, REGSAM& access) {
  if (key == HKEY_CURRENT_USER) {
    path = Fold(kCurrentUser);
    access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  if (key == HKEY_LOCAL_MACHINE) {
    path = Fold(kLocalMachine);
    access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  const auto it = s.handles.find(key);
  if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
  path = it->second->path;
  access = it->second->access;
  return ERROR_SUCCESS;
}

// Splits a subkey text into its names; empty parts (doubled or outer backslashes) are skipped.
bool SplitSubKey(LPCSTR subKey, std::vector<std::string>& parts) {
  parts.clear();
  if (!subKey) return true;
  std::string_view text(subKey);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t slash = text.find('\\', pos);
    const std::string_view part = text.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (part.size() > kMaxNameLength) return false;
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return true;
}

HKEY NewHandle(State& s, std::string path, REGSAM access) {
  auto open = std::make_unique<OpenKey>();
  open->path = std::move(path);
  open->access = access;
  HKEY h = reinterpret_cast<HKEY>(open.get());
  s.handles.emplace(h, std::move(open));
  return h;
}

std::string Join(const std::string& base, const std::vector<std::string>& parts) {
  std::string out = base;
  for (const auto& p : parts) out += "\\" + p;
  return out;
}

// Copies a value's data to the caller's buffer with the registry's size rules.
LSTATUS CopyData(const Value& value, DWORD* type, BYTE* data, DWORD* dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  if (type) *type = value.type;
  const auto size = static_cast<DWORD>(value.data.size());
  if (!dataSize) return ERROR_SUCCESS;
  if (!data) {
    *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(data, value.data.data(), size);
  const bool text = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
  if (text && *dataSize > size && (size == 0 || data[size - 1] != 0)) data[size] = 0;
  *dataSize = size;
  return ERROR_SUCCESS;
}

// Copies a name to the caller's buffer (lengths in characters, without the zero on return).
LSTATUS CopyName(const std::string& name, LPSTR buffer, DWORD* length) {
  if (!buffer || !length) return ERROR_INVALID_PARAMETER;
  const auto n = static_cast<DWORD>(name.size());
  if (*length <= n) {
    *length = n + 1;
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  *length = n;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string base;
  REGSAM baseAccess = 0;
  if (LSTATUS rc = Resolve(s, key, base, baseAccess); rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> parts;
  if (!SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
  Refresh(s);
  if (!s.store.count(base)) return ERROR_KEY_DELETED;
  const std::string path = Fold(Join(base, parts));
  if (!s.store.count(path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(s, path, desired);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                       LPVOID security, PHKEY result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string base;
  REGSAM baseAccess = 0;
  if (LSTATUS rc = Resolve(s, key, base, baseAccess); rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> parts;
  if (!SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
  Refresh(s);
  const auto baseIt = s.store.find(base);
  if (baseIt == s.store.end()) return ERROR_KEY_DELETED;
  const std::string path = Fold(Join(base, parts));
  if (s.store.count(path)) {
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
  } else {
    if (!(baseAccess & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    Store changed = s.store;
    // Names that exist keep their case; new ones take the case given here.
    std::string display = baseIt->second.path;
    std::string folded = base;
    for (const auto& part : parts) {
      folded += "\\" + Fold(part);
      const auto it = changed.find(folded);
      display += "\\" + (it != changed.end() ? LastComponent(it->second.path) : part);
    }
    AddKey(changed, display);
    if (LSTATUS rc = Commit(s, std::move(changed)); rc != ERROR_SUCCESS) return rc;
    if (disposition) *disposition = REG_CREATED_NEW_KEY;
  }
  *result = NewHandle(s, path, desired);
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (IsRoot(key)) return ERROR_SUCCESS;
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string path;
  REGSAM access = 0;
  if (LSTATUS rc = Resolve(s, key, path, access); rc != ERROR_SUCCESS) return rc;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  Refresh(s);
  const auto it = s.store.find(path);
  if (it == s.store.end()) return ERROR_KEY_DELETED;
  const auto v = it->second.values.find(Fold(valueName ? valueName : ""));
  if (v == it->second.values.end()) return ERROR_FILE_NOT_FOUND;
  return CopyData(v->second, type, data, dataSize);
}

LSTATUS RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string path;
  REGSAM access = 0;
  if (LSTATUS rc = Resolve(s, key, path, access); rc != ERROR_SUCCESS) return rc;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  const std::string name = valueName ? valueName : "";
  if (name.size() > 16383) return ERROR_INVALID_PARAMETER;
  Refresh(s);
  const auto it = s.store.find(path);
  if (it == s.store.end()) return ERROR_KEY_DELETED;
  Value value;
  value.name = name;
  value.type = type;
  if (dataSize) value.data.assign(reinterpret_cast<const char*>(data), dataSize);
  const auto old = it->second.values.find(Fold(name));
  if (old != it->second.values.end() && old->second.type == type && old->second.data == value.data &&
      old->second.name == name) {
    return ERROR_SUCCESS;  // nothing changes
  }
  Store changed = s.store;
  changed[path].values[Fold(name)] = std::move(value);
  return Commit(s, std::move(changed));
}

LSTATUS RegDeleteValue(HKEY key, LPCSTR valueName) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string path;
  REGSAM access = 0;
  if (LSTATUS rc = Resolve(s, key, path, access); rc != ERROR_SUCCESS) return rc;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Refresh(s);
  const auto it = s.store.find(path);
  if (it == s.store.end()) return ERROR_KEY_DELETED;
  const std::string folded = Fold(valueName ? valueName : "");
  if (!it->second.values.count(folded)) return ERROR_FILE_NOT_FOUND;
  Store changed = s.store;
  changed[path].values.erase(folded);
  return Commit(s, std::move(changed));
}

LSTATUS RegDeleteKey(HKEY key, LPCSTR subKey) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string base;
  REGSAM access = 0;
  if (LSTATUS rc = Resolve(s, key, base, access); rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> parts;
  if (!SplitSubKey(subKey, parts) || parts.empty()) return ERROR_INVALID_PARAMETER;
  Refresh(s);
  if (!s.store.count(base)) return ERROR_KEY_DELETED;
  const std::string path = Fold(Join(base, parts));
  if (!s.store.count(path)) return ERROR_FILE_NOT_FOUND;
  if (HasSubkeys(s.store, path)) return ERROR_ACCESS_DENIED;
  Store changed = s.store;
  changed.erase(path);
  return Commit(s, std::move(changed));
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved, LPSTR keyClass,
                     DWORD* classLength, FILETIME* lastWriteTime) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string path;
  REGSAM access = 0;
  if (LSTATUS rc = Resolve(s, key, path, access); rc != ERROR_SUCCESS) return rc;
  if (!(access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  Refresh(s);
  if (!s.store.count(path)) return ERROR_KEY_DELETED;
  const auto subkeys = Subkeys(s.store, path);
  if (index >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
  if (LSTATUS rc = CopyName(LastComponent(subkeys[index]->path), name, nameLength); rc != ERROR_SUCCESS) return rc;
  if (keyClass && classLength && *classLength > 0) keyClass[0] = '\0';
  if (classLength) *classLength = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValue(HKEY key, DWORD index, LPSTR valueName, DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                     BYTE* data, DWORD* dataSize) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string path;
  REGSAM access = 0;
  if (LSTATUS rc = Resolve(s, key, path, access); rc != ERROR_SUCCESS) return rc;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  Refresh(s);
  const auto it = s.store.find(path);
  if (it == s.store.end()) return ERROR_KEY_DELETED;
  if (index >= it->second.values.size()) return ERROR_NO_MORE_ITEMS;
  auto v = it->second.values.begin();
  std::advance(v, index);
  if (LSTATUS rc = CopyName(v->second.name, valueName, valueNameLength); rc != ERROR_SUCCESS) return rc;
  return CopyData(v->second, type, data, dataSize);
}

std::string platform::SettingsFilePath() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.loaded ? s.file : CurrentSettingsFile();
}

void platform::KeepSettingsInProcess() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.loaded) Load(s);
  s.inProcess = true;
}

void platform::internal::ReloadSettings() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.loaded = false;
  s.store.clear();
  s.identity.clear();
}
