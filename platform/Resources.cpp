// The resource store: text tables, menus and accelerator tables read from UTF-8 files of the store's
// folder, cached until the file changes.
#include "platform/Resources.h"
#include "platform/internal/QtBridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/WinFiles.h"
#include "platform/WinLibrary.h"
#include "platform/internal/FileSystem.h"
#include "platform/internal/Modules.h"
#include "platform/internal/TextCodec.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ValidLanguage(const char* lang) {
  if (!lang) return false;
  const std::size_t n = std::strlen(lang);
  if (n < 2 || n > 8) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (lang[i] < 'a' || lang[i] > 'z') return false;
  }
  return true;
}

std::string ProgramFolder() {
  static const std::string folder = [] {
    char buf[4096];
    const DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return std::string();
    std::string path(buf, n);
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  }();
  return folder;
}

struct ResourceModule {
  platform::ResourceSet set;
  std::string language;
};

struct TextTable {
  std::map<UINT, std::string> texts;
};

struct MenuTable {
  std::map<UINT, std::vector<platform::MenuResourceItem>> menus;
};

struct AccelTable {
  std::map<UINT, std::vector<platform::AcceleratorResource>> tables;
};

template <class T>
struct Cached {
  std::string identity;
  std::shared_ptr<const T> table;
};

struct Store {
  std::mutex mutex;
  std::string folder;          // set explicitly; empty: search
  std::string language = "ru";
  std::map<std::pair<int, std::string>, std::unique_ptr<ResourceModule>> modules;
  std::set<const void*> moduleAddresses;
  std::map<std::string, Cached<TextTable>> texts;
  std::map<std::string, Cached<MenuTable>> menus;
  std::map<std::string, Cached<AccelTable>> accels;
};

Store& R() {
  static Store* store = new Store;  // never destroyed: usable from other static destructors
  return *store;
}

std::string FolderLocked(Store& r) {
  if (!r.folder.empty()) return r.folder;
  if (const char* env = std::getenv("VELTO_RESOURCES"); env && IsFolder(env)) return platform::NativePath(env);
  if (const std::string beside = ProgramFolder() + "/resources"; !ProgramFolder().empty() && IsFolder(beside)) {
    return beside;
  }
  if (const char* src = std::getenv("VELTO_SOURCE_DIR"); src && *src) {
    const std::string inSource = platform::NativePath(src) + "/resources";
    if (IsFolder(inSource)) return inSource;
  }
  return {};
}

// The language folder for a request (null: the current language); empty when there is none.
std::string LanguageFolder(const char* language) {
  Store& r = R();
  std::lock_guard lock(r.mutex);
  const std::string lang = language ? language : r.language;
  if (!ValidLanguage(lang.c_str())) return {};
  const std::string base = FolderLocked(r);
  if (base.empty()) return {};
  const std::string folder = base + "/" + lang;
  return IsFolder(folder) ? folder : std::string();
}

// ----- reading the files -----

void Warn(const std::string& file, int line, const std::string& why) {
  std::fprintf(stderr, "velto: resource file %s, line %d: %s; the line is skipped.\n", file.c_str(), line,
               why.c_str());
}

struct Token {
  enum Kind { kWord, kText } kind = kWord;
  std::string text;  // words as written; texts in CP1251
};

// Splits a line into words and quoted texts; a # outside a text starts a comment.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  std::size_t pos = 0;
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++pos;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token t;
      t.kind = Token::kText;
      if (!platform::internal::UnquoteText(line, pos, t.text, error, false)) return false;
      tokens.push_back(std::move(t));
    } else {
      Token t;
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r' && line[pos] != '"' &&
             line[pos] != '#') {
        t.text += line[pos++];
      }
      tokens.push_back(std::move(t));
    }
  }
  return true;
}

// A number: decimal digits, or a sum such as 5400+82 (a message group and a number).
bool ParseId(const std::string& word, UINT& id) {
  unsigned long long sum = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t start = pos;
    unsigned long long v = 0;
    while (pos < word.size() && std::isdigit(static_cast<unsigned char>(word[pos]))) {
      v = v * 10 + static_cast<unsigned>(word[pos] - '0');
      if (v > 0xFFFFFFFFull) return false;
      ++pos;
    }
    if (pos == start) return false;
    sum += v;
    if (sum > 0xFFFFFFFFull) return false;
    if (pos == word.size()) break;
    if (word[pos] != '+') return false;
    ++pos;
  }
  id = static_cast<UINT>(sum);
  return true;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(std::move(line));
  return lines;
}

std::shared_ptr<const TextTable> ParseTexts(const std::string& path) {
  auto table = std::make_shared<TextTable>();
  const auto lines = Lines(path);
  std::vector<Token> tokens;
  std::string error;
  std::string* last = nullptr;  // the entry a continuation line extends
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    if (!Tokenize(lines[i], tokens, error)) {
      Warn(path, lineNo, error);
      last = nullptr;
      continue;
    }
    if (tokens.empty()) continue;
    if (tokens.size() == 1 && tokens[0].kind == Token::kText && last) {
      *last += tokens[0].text;
      continue;
    }
    UINT id = 0;
    if (tokens.size() != 2 || tokens[0].kind != Token::kWord || !ParseId(tokens[0].text, id) ||
        tokens[1].kind != Token::kText) {
      Warn(path, lineNo, "an entry is an id and a quoted text");
      last = nullptr;
      continue;
    }
    const auto [it, added] = table->texts.emplace(id, tokens[1].text);
    if (!added) {
      Warn(path, lineNo, "id " + std::to_string(id) + " is already defined");
      last = nullptr;
      continue;
    }
    last = &it->second;
  }
  return table;
}

// The dialog texts of a language: lines of two quoted texts, the text a dialog is written with and the one
// to show. A missing file gives none.
std::vector<std::pair<std::string, std::string>> DialogTextPairs(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto lines = Lines(path);
  std::vector<Token> tokens;
  std::string error;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    if (!Tokenize(lines[i], tokens, error)) {
      Warn(path, lineNo, error);
      continue;
    }
    if (tokens.empty()) continue;
    if (tokens.size() != 2 || tokens[0].kind != Token::kText || tokens[1].kind != Token::kText) {
      Warn(path, lineNo, "an entry is two quoted texts");
      continue;
    }
    pairs.emplace_back(std::move(tokens[0].text), std::move(tokens[1].text));
  }
  return pairs;
}

bool ParseMenuFlag(const std::string& word, UINT& flags) {
  const std::string w = LowerAscii(word);
  if (w == "grayed") flags |= platform::kMenuGrayed;
  else if (w == "disabled") flags |= platform::kMenuDisabled;
  else if (w == "checked") flags |= platform::kMenuChecked;
  else if (w == "break") flags |= platform::kMenuBreak;
  else return false;
  return true;
}

std::shared_ptr<const MenuTable> ParseMenus(const std::string& path) {
  auto table = std::make_shared<MenuTable>();
  const auto lines = Lines(path);
  std::vector<Token> tokens;
  std::string error;
  UINT menuId = 0;
  std::vector<platform::MenuResourceItem> bar;
  std::vector<std::vector<platform::MenuResourceItem>*> stack;  // empty: outside a menu
  int menuLine = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    if (!Tokenize(lines[i], tokens, error)) {
      Warn(path, lineNo, error);
      continue;
    }
    if (tokens.empty()) continue;
    const std::string keyword = tokens[0].kind == Token::kWord ? LowerAscii(tokens[0].text) : std::string();
    if (stack.empty()) {
      if (keyword != "menu" || tokens.size() != 2 || !ParseId(tokens[1].text, menuId)) {
        Warn(path, lineNo, "\"menu <id>\" was expected");
        continue;
      }
      bar.clear();
      stack.push_back(&bar);
      menuLine = lineNo;
      continue;
    }
    if (keyword == "end" && tokens.size() == 1) {
      stack.pop_back();
      if (stack.empty() && !table->menus.emplace(menuId, std::move(bar)).second) {
        Warn(path, menuLine, "menu " + std::to_string(menuId) + " is already defined");
      }
      continue;
    }
    platform::MenuResourceItem item;
    bool ok = true;
    std::size_t flagsFrom = 0;
    if (keyword == "separator" && tokens.size() == 1) {
      item.flags = platform::kMenuSeparator;
      flagsFrom = 1;
    } else if (keyword == "popup" && tokens.size() >= 2 && tokens[1].kind == Token::kText) {
      item.text = tokens[1].text;
      item.flags = platform::kMenuPopup;
      flagsFrom = 2;
    } else if (keyword == "item" && tokens.size() >= 3 && tokens[1].kind == Token::kText &&
               tokens[2].kind == Token::kWord && ParseId(tokens[2].text, item.id)) {
      item.text = tokens[1].text;
      flagsFrom = 3;
    } else {
      ok = false;
    }
    for (std::size_t t = flagsFrom; ok && t < tokens.size(); ++t) {
      ok = tokens[t].kind == Token::kWord && ParseMenuFlag(tokens[t].text, item.flags);
    }
    if (!ok) {
      Warn(path, lineNo, "expected: item \"text\" <id> [grayed|disabled|checked|break], popup \"text\", separator or end");
      continue;
    }
    const bool popup = (item.flags & platform::kMenuPopup) != 0;
    stack.back()->push_back(std::move(item));
    if (popup) stack.push_back(&stack.back()->back().items);
  }
  if (!stack.empty()) Warn(path, menuLine, "menu " + std::to_string(menuId) + " has no end; it is left out");
  return table;
}

struct KeyName {
  const char* name;
  WORD key;
};

constexpr KeyName kKeyNames[] = {
    {"backspace", 0x08}, {"back", 0x08},      {"tab", 0x09},       {"enter", 0x0D},    {"return", 0x0D},
    {"pause", 0x13},     {"esc", 0x1B},       {"escape", 0x1B},    {"space", 0x20},    {"pageup", 0x21},
    {"pgup", 0x21},      {"prior", 0x21},     {"pagedown", 0x22},  {"pgdn", 0x22},     {"next", 0x22},
    {"end", 0x23},       {"home", 0x24},      {"left", 0x25},      {"up", 0x26},       {"right", 0x27},
    {"down", 0x28},      {"insert", 0x2D},    {"ins", 0x2D},       {"delete", 0x2E},   {"del", 0x2E},
    {"multiply", 0x6A},  {"add", 0x6B},       {"subtract", 0x6D},  {"divide", 0x6F},
};

// "Ctrl+Shift+F5" and the like.
bool ParseKey(const std::string& text, platform::AcceleratorResource& accel) {
  accel.flags = platform::kAccelVirtKey;
  accel.key = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t plus = text.find('+', pos);
    const std::string part = LowerAscii(text.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos));
    if (plus != std::string::npos) {
      if (part == "ctrl" || part == "control") accel.flags |= platform::kAccelControl;
      else if (part == "shift") accel.flags |= platform::kAccelShift;
      else if (part == "alt") accel.flags |= platform::kAccelAlt;
      else return false;
      pos = plus + 1;
      continue;
    }
    if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
      accel.key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(part[0])));
      return true;
    }
    if (part.size() >= 2 && part[0] == 'f' && part.find_first_not_of("0123456789", 1) == std::string::npos &&
        part.size() <= 3) {
      const int n = std::atoi(part.c_str() + 1);
      if (n < 1 || n > 24) return false;
      accel.key = static_cast<WORD>(0x70 + n - 1);
      return true;
    }
    for (const auto& k : kKeyNames) {
      if (part == k.name) {
        accel.key = k.key;
        return true;
      }
    }
    return false;
  }
}

std::shared_ptr<const AccelTable> ParseAccelerators(const std::string& path) {
  auto table = std::make_shared<AccelTable>();
  const auto lines = Lines(path);
  std::vector<Token> tokens;
  std::string error;
  bool inside = false;
  UINT tableId = 0;
  int tableLine = 0;
  std::vector<platform::AcceleratorResource> current;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    if (!Tokenize(lines[i], tokens, error)) {
      Warn(path, lineNo, error);
      continue;
    }
    if (tokens.empty()) continue;
    const std::string keyword = tokens[0].kind == Token::kWord ? LowerAscii(tokens[0].text) : std::string();
    if (!inside) {
      if (keyword != "accelerators" || tokens.size() != 2 || !ParseId(tokens[1].text, tableId)) {
        Warn(path, lineNo, "\"accelerators <id>\" was expected");
        continue;
      }
      inside = true;
      tableLine = lineNo;
      current.clear();
      continue;
    }
    if (keyword == "end" && tokens.size() == 1) {
      inside = false;
      if (!table->tables.emplace(tableId, std::move(current)).second) {
        Warn(path, tableLine, "accelerators " + std::to_string(tableId) + " are already defined");
      }
      continue;
    }
    platform::AcceleratorResource accel;
    UINT command = 0;
    if (tokens.size() != 2 || tokens[0].kind != Token::kText || !ParseKey(tokens[0].text, accel) ||
        tokens[1].kind != Token::kWord || !ParseId(tokens[1].text, command) || command > 0xFFFF) {
      Warn(path, lineNo, "expected: \"Ctrl+Shift+Alt+key\" <command id>, or end");
      continue;
    }
    accel.command = static_cast<WORD>(command);
    current.push_back(accel);
  }
  if (inside) Warn(path, tableLine, "accelerators " + std::to_string(tableId) + " have no end; they are left out");
  return table;
}

// The parsed file, read again when it changed since the last call.
template <class T, class ParseFn>
std::shared_ptr<const T> Table(std::map<std::string, Cached<T>> Store::*cache, const std::string& path,
                               ParseFn parse) {
  const std::string identity = platform::internal::FileIdentity(path);
  Store& r = R();
  {
    std::lock_guard lock(r.mutex);
    const auto it = (r.*cache).find(path);
    if (it != (r.*cache).end() && it->second.identity == identity) return it->second.table;
  }
  std::shared_ptr<const T> table = identity.empty() ? std::make_shared<const T>() : parse(path);
  std::lock_guard lock(r.mutex);
  (r.*cache)[path] = Cached<T>{identity, table};
  return table;
}

const char* TextFileName(platform::ResourceSet set) {
  switch (set) {
    case platform::ResourceSet::Messages: return "messages.txt";
    case platform::ResourceSet::Prompts: return "prompts.txt";
    case platform::ResourceSet::Language: break;
  }
  return "strings.txt";
}

bool ValidTemplateName(const char* name) {
  if (!name || !*name || name[0] == '.') return false;
  for (const char* p = name; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '/' || c == '\\') return false;
  }
  return std::strlen(name) <= 200;
}

// The icon names the folder's "theme.txt" gives the id: one name for a picture of its own, several for
// a strip of 24 x 24 cells ("-" an empty cell).
std::vector<std::string> ThemeNames(const char* kind, UINT id) {
  const std::string base = platform::ResourceFolder();
  if (base.empty()) return {};
  std::ifstream map(base + "/" + kind + "/theme.txt");
  std::string line;
  while (std::getline(map, line)) {
    std::istringstream in(line);
    unsigned long mapped = 0;
    if (line.empty() || line[0] == '#' || !(in >> mapped) || mapped != id) continue;
    std::vector<std::string> names;
    for (std::string name; in >> name;) names.push_back(name);
    return names;
  }
  return {};
}

std::string ThemeIconPath(const std::string& name) {
  if (name == "-" || name.find('/') != std::string::npos) return {};
  for (const char* dir : {"/usr/share/icons/Adwaita/24x24/legacy/", "/usr/share/icons/Adwaita/24x24/apps/",
                          "/usr/share/icons/Adwaita/24x24/actions/"}) {
    const std::string path = dir + name + ".png";
    if (IsFile(path)) return path;
  }
  return {};
}

std::string FindImage(const char* kind, UINT id, const char* language,
                      std::initializer_list<const char*> extensions) {
  std::vector<std::string> folders;
  if (const std::string lang = LanguageFolder(language); !lang.empty()) folders.push_back(lang + "/" + kind);
  if (const std::string base = platform::ResourceFolder(); !base.empty()) folders.push_back(base + "/" + kind);
  for (const auto& folder : folders) {
    for (const char* ext : extensions) {
      const std::string path = folder + "/" + std::to_string(id) + "." + ext;
      if (IsFile(path)) return path;
    }
  }
  // The desktop's icon theme, for the ids the folder's "theme.txt" maps to an icon name.
  const std::string base = platform::ResourceFolder();
  if (base.empty()) return {};
  const std::vector<std::string> names = ThemeNames(kind, id);
  return names.size() == 1 ? ThemeIconPath(names[0]) : std::string();
}

}  // namespace

std::string platform::ResourceFolder() {
  Store& r = R();
  std::lock_guard lock(r.mutex);
  return FolderLocked(r);
}

void platform::SetResourceFolder(const char* folder) {
  Store& r = R();
  std::lock_guard lock(r.mutex);
  r.folder = folder ? NativePath(folder) : std::string();
}

bool platform::SetResourceLanguage(const char* language) {
  if (!ValidLanguage(language) || LanguageFolder(language).empty()) return false;
  {
    Store& r = R();
    std::lock_guard lock(r.mutex);
    r.language = language;
  }
  platform::internal::UseToolkitLanguage(language, DialogTextPairs(LanguageFolder(language) + "/dialog-texts.txt"));
  return true;
}

std::string platform::ResourceLanguage() {
  Store& r = R();
  std::lock_guard lock(r.mutex);
  return r.language;
}

HINSTANCE platform::LoadResourceLibrary(ResourceSet set, const char* language) {
  const std::string lang = language ? std::string(language) : ResourceLanguage();
  if (LanguageFolder(lang.c_str()).empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Store& r = R();
  std::lock_guard lock(r.mutex);
  auto& module = r.modules[{static_cast<int>(set), lang}];
  if (!module) {
    module = std::make_unique<ResourceModule>(ResourceModule{set, lang});
    r.moduleAddresses.insert(module.get());
  }
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HINSTANCE>(module.get());
}

bool platform::GetResourceLibraryInfo(HINSTANCE module, ResourceSet* set, std::string* language) {
  Store& r = R();
  std::lock_guard lock(r.mutex);
  if (!r.moduleAddresses.count(module)) return false;
  const auto* m = reinterpret_cast<const ResourceModule*>(module);
  if (set) *set = m->set;
  if (language) *language = m->language;
  return true;
}

bool platform::FindResourceText(ResourceSet set, UINT id, std::string& text, const char* language) {
  text.clear();
  const std::string folder = LanguageFolder(language);
  if (folder.empty()) return false;
  const auto table = Table(&Store::texts, folder + "/" + TextFileName(set), ParseTexts);
  const auto it = table->texts.find(id);
  if (it == table->texts.end()) return false;
  text = it->second;
  return true;
}

bool platform::FindMenuResource(UINT id, std::vector<MenuResourceItem>& items, const char* language) {
  items.clear();
  const std::string folder = LanguageFolder(language);
  if (folder.empty()) return false;
  const auto table = Table(&Store::menus, folder + "/menus.txt", ParseMenus);
  const auto it = table->menus.find(id);
  if (it == table->menus.end()) return false;
  items = it->second;
  return true;
}

bool platform::FindAcceleratorResource(UINT id, std::vector<AcceleratorResource>& entries, const char* language) {
  entries.clear();
  const std::string folder = LanguageFolder(language);
  if (folder.empty()) return false;
  const auto table = Table(&Store::accels, folder + "/accelerators.txt", ParseAccelerators);
  const auto it = table->tables.find(id);
  if (it == table->tables.end()) return false;
  entries = it->second;
  return true;
}

std::string platform::FindDialogFile(const char* name, const char* language) {
  if (!ValidTemplateName(name)) return {};
  const std::string folder = LanguageFolder(language);
  if (folder.empty()) return {};
  const std::string path = folder + "/dialogs/" + name + ".ui";
  return IsFile(path) ? path : std::string();
}

std::string platform::FindBitmapFile(UINT id, const char* language) {
  return FindImage("bitmaps", id, language, {"png", "bmp", "svg"});
}

std::vector<std::string> platform::FindThemeStrip(UINT id) {
  const std::vector<std::string> names = ThemeNames("bitmaps", id);
  std::vector<std::string> paths;
  if (names.size() < 2) return paths;
  for (const std::string& name : names) paths.push_back(ThemeIconPath(name));
  return paths;
}

std::string platform::FindIconFile(UINT id, const char* language) {
  return FindImage("icons", id, language, {"png", "ico", "svg"});
}

int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buffer[0] = '\0';
  platform::ResourceSet set;
  std::string language;
  std::string text;
  if (!platform::GetResourceLibraryInfo(module, &set, &language) ||
      !platform::FindResourceText(set, id, text, language.c_str()) || text.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(n);
}

bool platform::internal::IsResourceModule(HMODULE module) { return GetResourceLibraryInfo(module, nullptr, nullptr); }

bool platform::internal::ResourceModulePath(HMODULE module, std::string& path) {
  std::string language;
  if (!GetResourceLibraryInfo(module, nullptr, &language)) return false;
  path = ResourceFolder() + "/" + language;
  return true;
}
