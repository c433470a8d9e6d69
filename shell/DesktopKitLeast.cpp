#include "shell/DesktopKitLeast.h"

#include "model/Manager.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/ProjectLeast.h"
#include "platform/Resources.h"
#include "platform/WinGdi.h"
#include "kit/Menus.h"
#include "kit/MagicBox.h"
#include "kit/ObjectBar.h"
#include "kit/ProjectBar.h"
#include "kit/Tips.h"
#include "plots/Easel.h"
#include "platform/WinToolbar.h"
#include "shell/HelpTopics.h"
#include "shell/OutputWindow.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/RegistryValues.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "editor/ObjectEditor.h"
#include "ui/EditorLink.h"
#include "ui/ObjectCommands.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <mutex>

namespace {

std::mutex g_fontMutex;
kvstring g_fontFace = "Arial";
int g_charset = 204;
bool g_mayAsk = true;
std::pair<int, int> g_newObject{0, 0};
int g_runLanguage = -1;

// The language dialog: radio buttons 100 (Russian) and 200 (English). A non-zero parameter is the first
// start, where only Russian can be chosen; otherwise the language in use is offered and the dialog ends
// with 1 only when the choice differs from it.
struct LanguageDialogState {
  bool firstStart = false;
  bool english = false;  // the language in use (change mode)
};
LanguageDialogState g_languageDialog;

INT_PTR LanguageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_languageDialog.firstStart = lParam != 0;
      g_languageDialog.english = !g_languageDialog.firstStart && kvShell && kvShell->IsEnglish();
      if (g_languageDialog.firstStart) EnableWindow(GetDlgItem(hwnd, 200), FALSE);
      CheckRadioButton(hwnd, 100, 200, g_languageDialog.english ? 200 : 100);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        const bool russian = IsDlgButtonChecked(hwnd, 100) == BST_CHECKED;
        const bool english = IsDlgButtonChecked(hwnd, 200) == BST_CHECKED;
        if (g_languageDialog.firstStart) {
          if (russian) StoreLanguage(0);
          else if (english) StoreLanguage(1);
          EndDialog(hwnd, 1);
        } else {
          const bool chosen = !russian || english;
          if (chosen != g_languageDialog.english) StoreLanguage(chosen ? 1 : 0);
          EndDialog(hwnd, chosen != g_languageDialog.english ? 1 : 0);
        }
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, 0);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

kvstring RootKey() { return WindowShell::GetRegistryRoot(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Bars

HWND GetProjectBarWindow() { return ProjectBar::GetHost(); }

HWND CreateObjectKindBar(HWND frame) { return ObjectBar::Create(frame); }
HWND GetTypeBarWindow() { return ObjectBar::GetWindow(); }
void ToggleObjectKindBar() { ObjectBar::Toggle(); }

// ---------------------------------------------------------------------------------------------------
// Language and font

kvstring LanguageValueText(int language) { return language == 0 ? "russian" : "english"; }

bool IsEnglishValue(const kvstring& text) { return !(text == "russian"); }

void StoreLanguage(int language) {
  velto::SettingsKey root;
  if (root.OpenWrite(HKEY_CURRENT_USER, RootKey())) root.WriteString("language", LanguageValueText(language));
}

INT_PTR ShowLanguageDialog(HWND owner, bool firstStart) {
  HINSTANCE library = platform::LoadResourceLibrary(platform::ResourceSet::Language);
  return DialogBoxParam(library, "SETLANGUAGE", owner, LanguageProc, firstStart ? 1 : 0);
}

bool ChooseLanguage(HWND owner, bool* english) {
  if (ShowLanguageDialog(owner, false) != 1) return false;
  *english = kvShell ? !kvShell->IsEnglish() : IsEnglishLanguage();
  return true;
}

bool IsEnglishLanguage() {
  if (g_runLanguage >= 0) return g_runLanguage == 1;
  velto::SettingsKey root;
  kvstring language;
  if (root.OpenRead(HKEY_CURRENT_USER, RootKey()) && root.ReadString("language", &language, 255))
    return IsEnglishValue(language);
  // Not chosen yet: the user is asked until a choice is stored; without a display, or in a hidden run,
  // Russian is taken and nothing is stored. A user who keeps refusing is not held forever: after a
  // few refusals the program goes on in Russian and asks again at the next start.
  if (platform::IsHeadless() || !g_mayAsk) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ShowLanguageDialog(nullptr, true);
    if (root.OpenRead(HKEY_CURRENT_USER, RootKey()) && root.ReadString("language", &language, 255))
      return IsEnglishValue(language);
  }
  return false;
}

void AllowLanguageQuestion(bool allow) { g_mayAsk = allow; }
std::pair<int, int> GetLastNewObjectRequest() { return g_newObject; }
void SetRunLanguage(int english) { g_runLanguage = english; }

void SetFontFaceName(const kvstring& name) {
  {
    std::lock_guard<std::mutex> lock(g_fontMutex);
    g_fontFace = name;
  }
  // One interface font: the plots, monitors and diagrams draw their texts in it too.
  velto::plots::SetFontFaceName(name.c_str());
}

kvstring GetFontFaceName() {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  return g_fontFace;
}

void SetInterfaceCharset(int charset) { g_charset = charset; }
int GetInterfaceCharset() { return g_charset; }

// ---------------------------------------------------------------------------------------------------
// Menus

namespace {

bool HoldsDirectly(HMENU popup, UINT id) {
  const int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    if (!GetSubMenu(popup, i) && GetMenuItemID(popup, i) == id) return true;
  }
  return false;
}

}  // namespace

bool KeepsPlainItems(HMENU popup) {
  return HoldsDirectly(popup, 3010) || HoldsDirectly(popup, 2123) || HoldsDirectly(popup, 2301);
}

// ---------------------------------------------------------------------------------------------------

void InstallDesktopKitLeastForms() {
  ShellHooks& hooks = GetShellHooks();
  hooks.isEnglishLanguage = IsEnglishLanguage;
  hooks.setInterfaceCharset = SetInterfaceCharset;
  hooks.getFontFaceName = GetFontFaceName;
  hooks.setFontFaceName = SetFontFaceName;
  hooks.clearMenuItems = DeleteAllMenuItems;
  InstallProjectBarServices();
  // A new object's way is noted and started in the object editor.
  velto::editor::InstallObjectEditor();
  // While the editor is open the views ask it what it waits for; closed, the link is empty again.
  SetEditorOpenListener([](bool open) {
    velto::ui::EditorLink& link = velto::ui::GetEditorLink();
    if (!open) {
      link = velto::ui::EditorLink();
      return;
    }
    link.isAwaitingPick = [] { return mvkDesktop::Get() && mvkDesktop::Get()->IsAwaitingPick(); };
    link.nextParameterKind = [] { return mvkDesktop::Get() ? mvkDesktop::Get()->GetNextParameterKind() : 0; };
    link.pickNumberLimit = [] { return mvkDesktop::Get() ? mvkDesktop::Get()->GetPickNumberLimit() : -1; };
  });
  SetEditorObjectMenu([](mvkPassport* obj) { velto::ui::ShowObjectPopupMenu(obj, kvstring("desktop")); });
  GetMagicBoxServices().startNewObject = [](int type, int subtype) {
    g_newObject = {type, subtype};
    velto::editor::StartNewObject(type, subtype);
  };
  GetMagicBoxServices().paletteRight = [] {
    RECT r{};
    if (HWND bar = ObjectBar::GetWindow()) GetWindowRect(bar, &r);
    return static_cast<int>(r.left);
  };
  ObjectBarServices& bar = GetObjectBarServices();
  bar.projectOpen = [] { return GetCurrentManager() && GetCurrentManager()->GetProject(); };
  bar.projectBusy = [] { return GetCurrentManager() && GetCurrentManager()->IsProjectBusy(); };
  bar.showKindHelp = [](int kind) {
    if (kvShell) kvShell->ShowHelpTopic(velto::frame::KindHelpTopic(kind));
  };
  GetMagicBoxServices().showParameterHelp = [](int type, int subtype) {
    if (kvShell) kvShell->ShowHelpTopic(velto::frame::ParameterHelpTopic(type, subtype));
  };
  hooks.statusLineRefresh = [] {
    if (GetStatusLineObject()) StatusLine::SetState(StatusLine::GetState());
  };

  velto::DeskServices desk;
  desk.hasOutputWindow = [] { return GetOutputWindow() != nullptr; };
  desk.addOutputLine = [](const kvstring& line) {
    if (OutputWindow* o = GetOutputWindow()) o->AddLine(line.c_str());
    // A program started without showing its frame has no one to read the output window: its messages
    // go to standard error as well.
    HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
    if (!frame || !IsWindowVisible(frame)) {
      std::fprintf(stderr, "%s\n", line.ToUtf8().c_str());
      std::fflush(stderr);
    }
  };
  desk.withdrawOutputLine = [](const kvstring& line) {
    if (OutputWindow* o = GetOutputWindow()) o->RemoveLastLine(line.c_str());
    if (StatusLine* status = GetStatusLineObject(); status && status->HasErrorText() && status->GetPersistentText() == line)
      status->Clear();
  };
  desk.statusText = [](const kvstring& text, bool error) {
    StatusLine* status = GetStatusLineObject();
    if (!status) return;
    if (error) status->SetErrorText(text);
    else status->SetText(text, true);
  };
  desk.beep = [] { velto::ProgramBeep(MB_ICONWARNING); };
  desk.isEnglish = [] { return kvShell && kvShell->IsEnglish(); };
  desk.russianMessageFile = "ru/messages.txt";
  velto::SetDeskServices(std::move(desk));

  // Programming errors are recorded in the output window when it exists, else on standard error.
  velto::SetErrorLineSink([](const kvstring& text) {
    if (OutputWindow* o = GetOutputWindow()) o->AddLine(text.c_str());
    else std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
  });
}
