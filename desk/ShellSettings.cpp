// The shell's settings: the registry root, the language and its resources, the folders, the frame
// placement, the interface font and the colours.
#include "platform/Resources.h"
#include "platform/WinFiles.h"
#include "platform/WinHelp.h"
#include "platform/WinLibrary.h"
#include "desk/InfoDesk.h"
#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"

#include <array>
#include <cerrno>
#include <atomic>
#include <string>
#include <unistd.h>

namespace {

std::array<COLORREF, 16> g_customColors{};
std::atomic<bool> g_autoSelect{false};
kvstring g_fontName = "Arial";

const char* const kHelpTopics[6] = {
    "Help for VELTO.chm",
    "Help for VELTO.chm::/contents3.htm",
    "Help for VELTO.chm::/contents1.htm",
    "Help for VELTO.chm::/interface1_p0.htm",
    "Help for VELTO.chm::/Unit1_p0.htm",
    "Help for VELTO.chm::/contents2.htm",
};

BOOL CALLBACK SendLanguageChanged(HWND w, LPARAM) {
  SendMessage(w, 6058, 0, 0);
  return TRUE;
}

kvstring FontName() {
  const auto& hooks = GetShellHooks();
  return hooks.getFontFaceName ? hooks.getFontFaceName() : g_fontName;
}

void SetFontName(const kvstring& name) {
  g_fontName = name;
  if (const auto& set = GetShellHooks().setFontFaceName) set(name);
}

COLORREF HighlightColor() {
  const auto& hooks = GetShellHooks();
  return hooks.getHighlightColor ? hooks.getHighlightColor() : kDefaultHighlightColor;
}

// The named colours and the objects' colours as they are when nothing is stored.
void ApplyDefaultColors() {
  AddMdiProperties(nullptr, kDefaultNetColor, "Net");
  AddMdiProperties(nullptr, kDefaultCoordColor, "Coord");
  const COLORREF highlight = HighlightColor();
  AddMdiProperties(nullptr, highlight, "Highlight");
  const auto& hooks = GetShellHooks();
  if (hooks.setHighlightColor) hooks.setHighlightColor(highlight);
  if (hooks.visibleObjectKinds && hooks.getObjectColor && hooks.setObjectColor) {
    for (const auto& [code, keyword] : hooks.visibleObjectKinds()) {
      if (code >= 100 && code <= 139) hooks.setObjectColor(code, hooks.getObjectColor(code));
    }
  }
}

void LoadOtherAreas() {
  const auto& hooks = GetShellHooks();
  if (hooks.loadPropertiesSettings) hooks.loadPropertiesSettings();
  if (hooks.loadImportSettings) hooks.loadImportSettings();
  if (hooks.loadTextEditorSettings) hooks.loadTextEditorSettings();
  LoadAutoSelect();
  if (hooks.loadRefBookSettings) hooks.loadRefBookSettings();
}

}  // namespace

kvstring WindowShell::GetRegistryRoot() { return "Software\\Tarnwell\\Velto"; }

kvstring GetCurrentFolder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return kvstring::FromUtf8(buffer.c_str());
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

kvstring WindowShell::GetDefaultFolder() const {
  const auto& hooks = GetShellHooks();
  kvstring fileName;
  if (hooks.currentProjectFile && hooks.currentProjectFile(&fileName) && !fileName.IsEmpty()) {
    kvstring folder = GetCurrentFolder();
    char temp[4096];
    const DWORD n = GetTempPath(sizeof temp, temp);
    kvstring withSlash = folder;
    if (withSlash.IsEmpty() || withSlash[withSlash.Length() - 1] != '/') withSlash += '/';
    if (n > 0 && n < sizeof temp && withSlash == kvstring::FromUtf8(temp)) return {};
    return folder;
  }
  velto::SettingsKey key;
  kvstring last;
  if (!key.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot() + "\\Welcome") || !key.ReadString("Last project", &last)) {
    return {};
  }
  // The folder of the last project: the text before its last separator.
  int cut = -1;
  for (int i = 0; i < last.Length(); ++i) {
    if (last[i] == '/' || last[i] == '\\') cut = i;
  }
  return cut < 0 ? kvstring() : last.Left(cut);
}

void WindowShell::SetLanguage(bool english, int frameMenuId, int windowMenuPos) {
  const char* language = english ? "en" : "ru";
  if (resources_) FreeLibrary(resources_);
  resources_ = platform::LoadResourceLibrary(platform::ResourceSet::Language, language);
  if (!resources_) {
    MessageBox(nullptr, "Resource error", title_, MB_ICONERROR);
    return;
  }
  // Dialogs and texts that name no library come from this language from now on.
  platform::SetResourceLanguage(language);
  languageId_ = english ? 1033 : 1049;
  const int charset = english ? 1 : 204;
  const auto& hooks = GetShellHooks();
  if (hooks.setInterfaceCharset) hooks.setInterfaceCharset(charset);
  const char* helpFolder = english ? "/eng/" : "/rus/";

  if (frameMenu_) {
    // A change while the program runs: every menu is loaded again; a kind's menu that is on the frame
    // goes back on it.
    HMENU current = frame_ ? GetMenu(frame_) : nullptr;
    WindowChild* currentKind = nullptr;
    for (WindowChild* k : GetKinds()) {
      if (k->menu && k->menu == current) currentKind = k;
      if (k->menu && IsMenu(k->menu)) DestroyMenu(k->menu);
      k->LoadKindMenu(resources_);
    }
    if (IsMenu(frameMenu_)) DestroyMenu(frameMenu_);
    frameMenu_ = LoadMenu(resources_, MAKEINTRESOURCE(frameMenuId));
    windowMenu_ = frameMenu_ ? GetSubMenu(frameMenu_, windowMenuPos) : nullptr;
    if (currentKind) SetKindMenu(currentKind->name.c_str());
    else SetFrameMenu();
  } else {
    frameMenu_ = LoadMenu(resources_, MAKEINTRESOURCE(frameMenuId));
    windowMenu_ = frameMenu_ ? GetSubMenu(frameMenu_, windowMenuPos) : nullptr;
  }

  for (int i = 0; i < 6; ++i) helpPaths_[i] = programFolder_ + helpFolder + kHelpTopics[i];

  if (hooks.statusLineRefresh) hooks.statusLineRefresh();
  if (hooks.reloadPromptLibrary) hooks.reloadPromptLibrary();
  if (client_ && IsWindow(client_)) {
    EnumChildWindows(client_, SendLanguageChanged, 0);
    SendMessage(client_, WM_MDIREFRESHMENU, 0, 0);
  }
  if (frame_ && IsWindow(frame_)) DrawMenuBar(frame_);
}

void WindowShell::ShowHelpPath(int index) const {
  if (index < 0 || index >= 6 || helpPaths_[index].IsEmpty()) return;
  HtmlHelp(frame_, helpPaths_[index].c_str(), HH_DISPLAY_TOPIC, 0);
}

void WindowShell::ShowHelpTopic(const kvstring& topic) const {
  if (helpPaths_[0].IsEmpty()) return;
  HtmlHelp(frame_, (helpPaths_[0] + topic).c_str(), HH_DISPLAY_TOPIC, 0);
}

void WindowShell::LoadSettings() {
  {
    velto::SettingsKey video;
    if (video.OpenRead(HKEY_LOCAL_MACHINE, GetRegistryRoot() + "\\ErrorVideo")) {
      GetInfoDesk()->AddMessage(5600, 8);
      GetInfoDesk()->Flush();
    }
  }
  SetFontName("Arial");
  const auto& hooks = GetShellHooks();
  velto::SettingsKey root;
  if (!root.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot())) {
    ApplyDefaultColors();
    LoadOtherAreas();
    return;
  }
  kvstring font;
  if (root.ReadString("Font", &font, 255) && !font.IsEmpty()) SetFontName(font);

  velto::SettingsKey color;
  if (!color.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot() + "\\Color")) {
    ApplyDefaultColors();
  } else {
    velto::SettingsKey user;
    if (user.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot() + "\\Color\\User")) {
      for (int i = 0; i < 16; ++i) {
        DWORD c = 0;
        if (user.ReadDword(std::to_string(i).c_str(), &c)) g_customColors[i] = c;
      }
    }
    velto::SettingsKey window;
    if (window.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot() + "\\Color\\Window")) {
      const struct {
        const char* name;
        COLORREF fallback;
      } named[] = {{"Net", kDefaultNetColor}, {"Coord", kDefaultCoordColor}, {"Highlight", HighlightColor()}};
      for (const auto& n : named) {
        DWORD c = n.fallback;
        window.ReadDword(n.name, &c);
        AddMdiProperties(nullptr, c, n.name);
        if (kvstring(n.name) == "Highlight" && hooks.setHighlightColor) hooks.setHighlightColor(c);
      }
    }
    velto::SettingsKey objects;
    if (objects.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot() + "\\Color\\Objects") && hooks.visibleObjectKinds &&
        hooks.getObjectColor && hooks.setObjectColor) {
      for (const auto& [code, keyword] : hooks.visibleObjectKinds()) {
        if (code < 100 || code > 139) continue;
        DWORD c = hooks.getObjectColor(code);
        objects.ReadDword(keyword.c_str(), &c);
        hooks.setObjectColor(code, c);
      }
    }
  }
  LoadOtherAreas();
}

void WindowShell::SaveSettings() {
  const auto& hooks = GetShellHooks();
  const kvstring root = GetRegistryRoot();
  {
    velto::SettingsKey key;
    if (key.OpenWrite(HKEY_CURRENT_USER, root)) key.WriteString("Font", FontName());
  }
  {
    velto::SettingsKey key;
    const bool open = key.OpenWrite(HKEY_CURRENT_USER, root + "\\Color\\Window");
    for (auto& p : GetMdiProperties()) {
      if (open) key.WriteDword(p.name.c_str(), p.color);
      if (p.brush) DeleteObject(p.brush);
      p.brush = nullptr;
    }
  }
  {
    velto::SettingsKey key;
    if (key.OpenWrite(HKEY_CURRENT_USER, root + "\\Color\\User")) {
      for (int i = 0; i < 16; ++i) key.WriteDword(std::to_string(i).c_str(), g_customColors[i]);
    }
  }
  if (hooks.visibleObjectKinds && hooks.getObjectColor) {
    velto::SettingsKey key;
    if (key.OpenWrite(HKEY_CURRENT_USER, root + "\\Color\\Objects")) {
      for (const auto& [code, keyword] : hooks.visibleObjectKinds()) {
        if (code >= 100 && code <= 139) key.WriteDword(keyword.c_str(), hooks.getObjectColor(code));
      }
    }
  }
  // A minimised frame writes nothing here, and neither does one that was never shown (a hidden run must
  // not replace the placement the user left).
  if (frame_ && IsWindow(frame_) && !IsIconic(frame_) && IsWindowVisible(frame_)) {
    velto::SettingsKey key;
    if (key.OpenWrite(HKEY_CURRENT_USER, root + "\\Frame")) {
      const bool maximised = IsZoomed(frame_) != 0;
      key.WriteDword("max", maximised ? 1 : 0);
      if (!maximised) {
        RECT r{};
        GetWindowRect(frame_, &r);
        key.WriteDword("left", static_cast<DWORD>(r.left));
        key.WriteDword("top", static_cast<DWORD>(r.top));
        key.WriteDword("width", static_cast<DWORD>(r.right - r.left));
        key.WriteDword("height", static_cast<DWORD>(r.bottom - r.top));
      }
    }
  }
  if (hooks.saveImportSettings) hooks.saveImportSettings();
  if (hooks.saveTextEditorSettings) hooks.saveTextEditorSettings();
  SaveAutoSelect();
  if (hooks.saveRefBookSettings) hooks.saveRefBookSettings();
  if (hooks.savePrecisionSettings) hooks.savePrecisionSettings();
}

void SetCustomColor(int index, COLORREF color) {
  if (index >= 0 && index < 16) g_customColors[index] = color;
}

COLORREF GetCustomColor(int index) { return (index >= 0 && index < 16) ? g_customColors[index] : 0; }

void LoadAutoSelect() {
  velto::SettingsKey key;
  DWORD v = 0;
  g_autoSelect = key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\3DView") &&
                 key.ReadBinary("AutoSelect", &v, 4) && v != 0;
}

void SaveAutoSelect() {
  velto::SettingsKey key;
  if (!key.OpenWrite(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\3DView")) return;
  const DWORD v = g_autoSelect ? 1 : 0;
  key.WriteBinary("AutoSelect", &v, 4);
}

bool GetAutoSelect() { return g_autoSelect; }
void SetAutoSelect(bool on) { g_autoSelect = on; }
