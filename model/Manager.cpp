// The project manager's record, switching between projects, the title, the program settings and the
// frame's command states. Opening and saving are in files/ProjectManager.cpp.
#include "model/Manager.h"
#include "model/FileServices.h"

#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/Subproject.h"
#include "model/UnitSystem.h"
#include "platform/WinControls.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/RegistryValues.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

manager* g_currentManager = nullptr;

std::vector<manager*>& Managers() {
  static std::vector<manager*> managers;
  return managers;
}
assembly* g_currentSubprojectRoot = nullptr;

// The folder part of a path ("" when it has none).
kvstring FolderOf(const kvstring& path) {
  int cut = -1;
  for (int i = 0; i < path.Length(); ++i) {
    if (path[i] == '\\' || path[i] == '/') cut = i;
  }
  return cut <= 0 ? kvstring(cut == 0 ? "/" : "") : path.Left(cut);
}

void ChangeFolder(const kvstring& folder) {
  if (folder.IsEmpty()) return;
  const std::string native = platform::NativePath(folder.ToUtf8());
  if (::chdir(native.c_str()) != 0) {
    // The working folder only eases relative names; a folder that is gone changes nothing.
  }
}

bool TextEditorVisible() {
  const auto& s = GetManagerServices();
  return s.textEditorVisible && s.textEditorVisible();
}

void ProgramStateTo(int state) {
  // The status line keeps the program state when there is one to tell; else the state is only noted.
  if (const auto& f = GetManagerServices().programState) f(state);
  else velto::kernel_link::SetProgramState(state);
}

void ShowRefusal(int textId, const kvstring& fileName) {
  kvstring text, caption;
  LoadResString(text, textId, &fileName);
  LoadResString(caption, 44);
  MessageBox(kvShell ? kvShell->GetFrame() : nullptr, text.c_str(), caption.c_str(), MB_ICONWARNING);
}

struct WalkState {
  manager* old;
  HWND frame;
  std::vector<HWND>* hidden;
};

BOOL HideTopLevel(HWND hwnd, LPARAM lParam) {
  auto* w = reinterpret_cast<WalkState*>(lParam);
  if (!IsWindow(hwnd) || !IsWindowVisible(hwnd) || hwnd == w->frame) return TRUE;
  const auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  if ((style & WS_CAPTION) != WS_CAPTION) return TRUE;
  if (!(style & WS_POPUP) && !(style & WS_SYSMENU)) return TRUE;
  if (!kvShell || !kvShell->IsOwnWindow(hwnd)) return TRUE;
  ShowWindow(hwnd, SW_HIDE);
  w->hidden->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> ClientChildren() {
  std::vector<HWND> out;
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  if (!client) return out;
  for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// The window's own visibility (its parents may be hidden).
bool OwnVisible(HWND h) { return (static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & WS_VISIBLE) != 0; }

bool IsChildOf(HWND child, manager* m) {
  if (GetWindow(child, GW_OWNER)) return false;
  kvWindow* object = GetWindowObject(child);
  return object && object->GetManager() == m;
}

void WriteFlag(const velto::SettingsKey& key, const char* name, bool on) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(on ? 1 : 0), 0, 0, 0};
  key.WriteBinary(name, bytes, 4);
}

void ReadFlag(const velto::SettingsKey& key, const char* name, bool* flag) {
  unsigned char bytes[4] = {};
  if (key.ReadBinary(name, bytes, 4)) *flag = bytes[0] != 0;
}

}  // namespace

// ===================================================================================================
// Program-wide state

manager* GetCurrentManager() { return g_currentManager; }
const std::vector<manager*>& GetManagers() { return Managers(); }
bool SetCurrentManager(manager* m) { return manager::MakeCurrent(m); }
assembly* GetCurrentSubprojectRoot() { return g_currentSubprojectRoot; }
void SetCurrentSubprojectRoot(assembly* a) { g_currentSubprojectRoot = a; }

ManagerServices& GetManagerServices() {
  static ManagerServices services;
  return services;
}

ProgramProperties& GetProgramProperties() {
  static ProgramProperties properties;
  return properties;
}

kvstring GetFileNameOfPath(const kvstring& path) {
  int cut = -1;
  for (int i = 0; i < path.Length(); ++i) {
    if (path[i] == '\\' || path[i] == '/') cut = i;
  }
  return cut < 0 ? path : path.Mid(cut + 1);
}

kvstring GetFolderOfPath(const kvstring& path) {
  int cut = -1;
  for (int i = 0; i < path.Length(); ++i) {
    if (path[i] == '\\' || path[i] == '/') cut = i;
  }
  const kvstring folder = cut < 0 ? kvstring() : path.Left(cut);
  bool nested = false;
  for (int i = 0; i < folder.Length(); ++i) nested = nested || folder[i] == '\\' || folder[i] == '/';
  if (!nested && folder.Length() > 0 && folder[folder.Length() - 1] == ':') return folder + "\\";
  return folder;
}

bool HasDoubleBackslash(const kvstring& path) {
  for (int i = 1; i < path.Length(); ++i) {
    if (path[i] == '\\' && path[i - 1] == '\\') return true;
  }
  return false;
}

bool IsFileReadOnly(const kvstring& name) {
  if (name.IsEmpty()) return false;
  const std::string native = platform::NativePath(name.ToUtf8());
  const DWORD a = GetFileAttributes(native.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return (a & FILE_ATTRIBUTE_READONLY) != 0 || platform::IsFileMarkedOpen(native);
}

kvstring GetTruePathName(const kvstring& path) {
  std::string given = path.ToUtf8();
  std::replace(given.begin(), given.end(), '\\', '/');
  if (given.empty()) return path;
  bool corrected = false;
  // Part by part from the root (or the working folder), each as its folder lists it.
  std::string result = given[0] == '/' ? "/" : "";
  std::size_t at = given[0] == '/' ? 1 : 0;
  while (at <= given.size()) {
    const std::size_t end = std::min(given.find('/', at), given.size());
    const std::string part = given.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    std::string stored = part;
    const std::string folder = result.empty() ? "." : result;
    struct stat exact {};
    if (part != "." && part != ".." && ::stat((folder + "/" + part).c_str(), &exact) != 0) {
      int matches = 0;
      if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
          const std::string name = entry->d_name;
          const bool same = name.size() == part.size() &&
                            std::equal(name.begin(), name.end(), part.begin(), [](unsigned char a, unsigned char b) {
                              return std::tolower(a) == std::tolower(b);
                            });
          if (same) stored = name, ++matches;
        }
        ::closedir(dir);
      }
      if (matches != 1) return path;
      corrected = true;
    }
    if (!result.empty() && result.back() != '/') result += '/';
    result += stored;
  }
  struct stat st {};
  if (!corrected || ::stat(result.c_str(), &st) != 0) return path;
  return kvstring::FromUtf8(result);
}

namespace {

// Whether the current project's document allows its files to be changed: the project is open in a
// document and was not opened read-only.
bool MayChangeProjectFiles() {
  manager* m = GetCurrentManager();
  return m && m->GetProject() && !m->IsReadOnly() && kvShell && kvShell->FindDocument(m);
}

}  // namespace

void SetReadOnlyIfAllowed(const kvstring& name) {
  if (!MayChangeProjectFiles()) return;
  const std::string native = platform::NativePath(name.ToUtf8());
  const DWORD a = GetFileAttributes(native.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributes(native.c_str(), a | FILE_ATTRIBUTE_READONLY);
}

bool ClearReadOnlyIfAllowed(const kvstring& name) {
  if (!MayChangeProjectFiles()) return false;
  const std::string native = platform::NativePath(name.ToUtf8());
  const DWORD a = GetFileAttributes(native.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  return SetFileAttributes(native.c_str(), a & ~FILE_ATTRIBUTE_READONLY) != FALSE;
}

VeltoDoc* FindDocumentByFileName(const kvstring& name) {
  if (!kvShell) return nullptr;
  const std::vector<VeltoDoc*> documents = kvShell->GetDocuments();
  for (VeltoDoc* d : documents)
    if (d && d->GetManager() && d->GetManager()->GetFileName() == name) return d;
  return nullptr;
}

kvstring AbsoluteFileName(const kvstring& name) {
  if (name.IsEmpty() || name[0] == '/' || name[0] == '\\') return name;
  const kvstring folder = GetCurrentFolder();
  if (folder.IsEmpty()) return name;
  return folder + (folder[folder.Length() - 1] == '/' ? "" : "/") + name;
}

kvstring InProjectFolder(const kvstring& name) {
  if (name.IsEmpty() || name[0] == '/' || name[0] == '\\') return name;
  project* p = GetCurrentProject();
  manager* m = p ? p->GetManager() : nullptr;
  const kvstring file = m ? m->GetFileName() : kvstring();
  const kvstring base = GetFileNameOfPath(file);
  if (file.IsEmpty() || base.Length() == file.Length()) return name;
  return file.Left(file.Length() - base.Length()) + name;
}

kvstring GetProgramCaption() {
  if (kvShell && kvShell->GetTitle()) return kvstring(kvShell->GetTitle());
  return kvstring("Velto");
}

void ShowFrameTitle(const kvstring& title) {
  if (kvShell && kvShell->GetFrame()) SetWindowText(kvShell->GetFrame(), title.c_str());
}

// ===================================================================================================
// The record

bool EquilibriumTolerances::IsValid() const {
  for (double t : {absolute, relative, rest})
    if (!std::isfinite(t) || !(t > 0.0)) return false;
  return true;
}

manager::manager() { Managers().push_back(this); }

manager::~manager() {
  DropIntegrator();
  if (auto drop = velto::model::GetProjectServices().dropJournals) drop(this);
  std::erase(Managers(), this);
  // An open subproject's project belongs to its record: only the main project is deleted here.
  if (currentSubproject_) {
    if (GetCurrentProject() == project_) SetCurrentProject(mainProject_);
    project_ = mainProject_;
    currentSubproject_ = nullptr;
  }
  // Subproject records left over (a project closed without Close) go with the manager, before the
  // objects they list.
  for (subProject* s : subprojects_) delete s;
  subprojects_.clear();
  project* main = mainProject_;
  project* edited = project_;
  project_ = nullptr;
  mainProject_ = nullptr;
  if (edited) delete edited;
  if (main && main != edited) delete main;
  if (g_currentManager == this) {
    g_currentManager = nullptr;
    g_currentSubprojectRoot = nullptr;
  }
  if (!researchJournalName_.IsEmpty()) DeleteFile(researchJournalName_.c_str());
}

assembly* manager::GetRoot() const { return project_ ? project_->GetRoot() : nullptr; }

void manager::SetJournalName(const kvstring& name) {
  journalName_ = name;
  journalShortName_ = GetFileNameOfPath(name);
}

Integrator* manager::GetIntegrator() {
  if (!integrator_) {
    if (auto make = velto::model::GetProjectServices().makeIntegrator) integrator_ = make(this);
  }
  return integrator_;
}

void manager::DropIntegrator() {
  if (!integrator_) return;
  if (auto del = velto::model::GetProjectServices().deleteIntegrator) del(integrator_);
  integrator_ = nullptr;
}

double manager::GetCurrentStep() const {
  const int state = velto::kernel_link::GetProgramState();
  if (state == 2 || state == 3 || state == 4) {
    const auto& probe = velto::kernel_link::GetModelProbes().integratorStep;
    return probe ? probe() : 0.0;
  }
  return 0.0;
}

bool manager::IsProjectBusy() const {
  project* p = GetCurrentProject();
  return p && p->IsFixed();
}

bool manager::IsPackedJournalRecording() const {
  assembly* root = GetRoot();
  const auto mode = velto::model::GetProjectServices().journalMode;
  return root && root->TestFlags(assembly::kPacked) && journal_ && mode && mode(journal_) == 1;
}

bool manager::IsPackedJournalFree() const {
  assembly* root = GetRoot();
  return !(root && root->TestFlags(assembly::kPacked) && journal_);
}

// ===================================================================================================
// Title and names

void manager::SetModified(bool modified) {
  modified_ = modified;
  if (modified && kvShell) kvShell->NotifyModified(this);
  project* current = GetCurrentProject();
  if (current && current == mainProject_) mainModified_ = modified;
  if (shortName_.IsEmpty()) return;
  // The marker is the one "*" this manager appended; a "*" of the file name itself is left alone.
  if (modified && !starred_) {
    shortName_ += "*";
    starred_ = true;
  } else if (!modified && starred_) {
    shortName_ = shortName_.Left(shortName_.Length() - 1);
    starred_ = false;
  }
  title_ = shortName_ + " - " + GetProgramCaption();
  if (g_currentManager == this || !g_currentManager) ShowFrameTitle(title_);
}

void manager::SetFileName(const kvstring& name) {
  fileName_ = AbsoluteFileName(name);
  shortName_ = GetFileNameOfPath(fileName_);
  starred_ = false;
  project* current = GetCurrentProject();
  if (!current || current == mainProject_) {
    mainFileName_ = fileName_;
    mainShortName_ = shortName_;
  }
  title_ = shortName_ + " - " + GetProgramCaption();
}

// ===================================================================================================
// Switching

bool manager::MakeCurrent(manager* next) {
  if (next == g_currentManager) return true;
  if (!next) {
    if (manager* old = g_currentManager) {
      old->savedModelTime_ = velto::kernel_link::GetModelTime();
      old->savedStateNumber_ = velto::kernel_link::GetStateNumber();
    }
    g_currentManager = nullptr;
    SetCurrentProject(nullptr);
    g_currentSubprojectRoot = nullptr;
    if (kvShell) kvShell->SwitchMenu(1000, 0);
    if (const auto& f = GetManagerServices().objectPanel) f(0);
    UpdateFrameCommands(6026);
    return false;
  }

  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  HWND active = client ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  manager* old = g_currentManager;
  if (old) {
    if (old->journalView_ && velto::kernel_link::GetProgramState() == 7) {
      ShowRefusal(322, old->fileName_);
      return false;
    }
    if (old->commandLockCount_ != 0) {
      ShowRefusal(321, old->fileName_);
      return false;
    }
    old->savedModelTime_ = velto::kernel_link::GetModelTime();
    old->savedStateNumber_ = velto::kernel_link::GetStateNumber();
    old->activeChild_ = active;
  }

  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  if (old && frame) {
    old->hiddenWindows_.clear();
    old->hiddenChildren_.clear();
    WalkState walk{old, frame, &old->hiddenWindows_};
    EnumThreadWindows(GetCurrentThreadId(), HideTopLevel, reinterpret_cast<LPARAM>(&walk));
    for (HWND child : ClientChildren()) {
      if (!IsChildOf(child, old)) continue;
      if (OwnVisible(child)) {
        old->hiddenChildren_.push_back(child);
        ShowWindow(child, SW_HIDE);
      }
      EnableWindow(child, FALSE);
    }
  }

  g_currentManager = next;
  velto::kernel_link::SetModelTime(next->savedModelTime_);
  velto::kernel_link::SetStateNumber(next->savedStateNumber_);
  SetCurrentProject(next->project_);
  project* current = next->project_;
  // The current commands are those of the project made current, not of the one left (which may be
  // closed and deleted while this one is current).
  if (current) current->RescanCommands();
  g_currentSubprojectRoot =
      current && next->mainProject_ && current != next->mainProject_ ? current->GetRoot() : nullptr;
  if (current && current->GetRoot()) {
    assembly* root = current->GetRoot();
    SetCurrentUnitsNames(root->GetUnitNames());
    // The project's own folder (as named: the root's recorded path is upper-cased).
    ChangeFolder(FolderOf(next->fileName_));
  }

  if (kvShell) kvShell->SwitchMenu(1001, 5);
  if (!frame) return true;
  for (HWND child : ClientChildren()) {
    if (!IsChildOf(child, next)) continue;
    EnableWindow(child, TRUE);
    for (HWND h : next->hiddenChildren_) {
      if (h == child) ShowWindow(child, SW_SHOWNA);
    }
  }
  next->hiddenChildren_.clear();
  if (current) {
    if (current->IsFixed()) {
      if (!next->activeChild_) {
        if (const auto& f = GetManagerServices().objectPanel) f(2);
      }
      ShellSendAll(6027, 1, 0);
    } else {
      if (!next->activeChild_) {
        if (const auto& f = GetManagerServices().objectPanel) f(1);
      }
      ShellSendAll(6025, 1, 0);
    }
    ChangeFolder(FolderOf(next->fileName_));
  }
  for (HWND h : next->hiddenWindows_) {
    if (!IsWindow(h)) continue;
    ShowWindow(h, SW_SHOWNA);
    SendMessage(h, 6025, 1, 0);
  }
  next->hiddenWindows_.clear();
  if (client && next->activeChild_ && IsWindow(next->activeChild_)) {
    SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(next->activeChild_), 0);
  }
  if (client) SendMessage(client, WM_MDIREFRESHMENU, 0, 0);
  if (const auto& f = GetManagerServices().statusClear) f();
  ShellSendAll(6039, 0, -1);
  return true;
}

// ===================================================================================================
// Frame command states

void CheckProjectButton(int id, bool on) {
  const auto& bar = GetManagerServices().projectBar;
  HWND window = bar ? bar() : (kvShell ? kvShell->GetBarWindow(FrameBar::MainToolbar) : nullptr);
  if (window && IsWindow(window)) SendMessage(window, TB_CHECKBUTTON, static_cast<WPARAM>(id), on ? 1 : 0);
}

void UpdateFrameCommands(unsigned message) {
  manager* m = GetCurrentManager();
  switch (message) {
    case 6025: {
      for (UINT id : {1107u, 1106u, 1311u, 1312u, 1322u, 1325u, 1213u}) ShellGrayCommand(id);
      for (UINT id : {1111u, 1699u, 1402u, 1407u, 1104u, 2205u, 1302u, 1201u, 1210u}) ShellEnableCommand(id);
      if (!TextEditorVisible()) ShellEnableCommand(1301);
      for (UINT id : {1103u, 1413u, 1421u}) ShellEnableCommand(id);
      ShellGrayCommand(1422);
      if (m) ShowFrameTitle(m->GetTitle());
      CheckProjectButton(1210, true);
      if (const auto& f = GetManagerServices().clearOutputWindow) f();
      break;
    }
    case 6026:
      if (manager::IsBackgroundClose()) break;
      for (UINT id : {1407u, 1104u, 2205u, 1302u, 1201u, 1210u, 1107u, 1106u, 1202u, 1203u, 1401u, 1405u, 1411u,
                      1204u, 1311u, 1322u, 1325u, 1312u, 1402u, 1301u}) {
        ShellGrayCommand(id);
      }
      ShowFrameTitle(GetProgramCaption());
      break;
    case 6027: {
      if (!m || m->GetCommandLockCount() != 0) return;
      for (UINT id : {1107u, 1202u, 1203u, 1211u, 1401u, 1405u, 1411u, 1204u, 1311u, 1312u, 1322u, 1325u, 1319u,
                      304u, 3010u, 1101u, 1102u, 1402u, 1213u}) {
        ShellEnableCommand(id);
      }
      // Close results (1106) serves the stored results opened for viewing (for their data only).
      const bool storedResults = m->GetViewedJournal() != nullptr;
      if (m->IsJournalView()) {
        for (UINT id : {3010u, 1202u, 1204u, 1203u, 1405u, 304u, 1211u}) ShellGrayCommand(id);
        ShellEnableCommand(1201);
        ShellEnableCommand(1206);
        ShellGrayCommand(1421);
        ShellGrayCommand(1422);
        if (storedResults) ShellEnableCommand(1106);
        else ShellGrayCommand(1106);
        for (UINT id : {1319u, 1401u, 1405u, 1411u}) ShellGrayCommand(id);
        CheckProjectButton(1213, true);
      } else {
        for (UINT id : {1201u, 1210u, 1421u, 1422u}) ShellEnableCommand(id);
        ShellGrayCommand(1206);
        ShellGrayCommand(1115);
        if (storedResults) ShellEnableCommand(1106);
        else ShellGrayCommand(1106);
        CheckProjectButton(1107, m->IsPackedJournalRecording());
        CheckProjectButton(1201, true);
      }
      for (UINT id : {1104u, 1105u, 1413u, 1417u, 1320u}) ShellGrayCommand(id);
      if (const auto& f = GetManagerServices().refreshPlayback) f();
      ShowFrameTitle(m->GetTitle());
      ProgramStateTo(0);
      break;
    }
    case 6035: {
      if (!m || m->GetCommandLockCount() != 0) return;
      for (UINT id : {1104u, 1105u, 1101u, 1102u, 1103u, 1413u, 1417u, 1320u, 1421u}) ShellEnableCommand(id);
      for (UINT id : {1106u, 1107u, 1202u, 1203u, 1211u, 1401u, 1405u, 1411u, 1204u, 1311u, 1312u, 1322u, 1325u,
                      1319u, 3010u, 1422u, 1213u, 1115u}) {
        ShellGrayCommand(id);
      }
      CheckProjectButton(1210, true);
      ProgramStateTo(1);
      break;
    }
    default:
      return;
  }
  if (const auto& f = GetManagerServices().commandStatesChanged) f(message);
}

// ===================================================================================================
// Program settings

void LoadPropertySettings() {
  velto::SettingsKey key;
  if (!key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Properties")) return;
  ProgramProperties& p = GetProgramProperties();
  ReadFlag(key, "SaveBitmap", &p.saveBitmap);
  ReadFlag(key, "AutoRepeatJournal", &p.autoRepeatJournal);
  ReadFlag(key, "Highlight", &p.highlight);
  ReadFlag(key, "UnitsTips", &p.unitsTips);
  ReadFlag(key, "NotepadMethodTips", &p.notepadMethodTips);
  ReadFlag(key, "NotepadObjectsTips", &p.notepadObjectsTips);
  ReadFlag(key, "WriteCache", &p.writeCache);
  // The program's own signal setting (the desktop's sound settings are never changed).
  bool beepOff = velto::IsBeepOff();
  ReadFlag(key, "BeepOff", &beepOff);
  velto::SetBeepOff(beepOff);
  SetHighlightSetting(p.highlight);
}

void SavePropertySettings() {
  velto::SettingsKey key;
  if (!key.OpenWrite(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Properties")) return;
  const ProgramProperties& p = GetProgramProperties();
  WriteFlag(key, "SaveBitmap", p.saveBitmap);
  WriteFlag(key, "AutoRepeatJournal", p.autoRepeatJournal);
  WriteFlag(key, "Highlight", p.highlight);
  WriteFlag(key, "UnitsTips", p.unitsTips);
  WriteFlag(key, "NotepadMethodTips", p.notepadMethodTips);
  WriteFlag(key, "NotepadObjectsTips", p.notepadObjectsTips);
  WriteFlag(key, "BeepOff", velto::IsBeepOff());
  WriteFlag(key, "WriteCache", p.writeCache);
}

void LoadImportSettings() {
  velto::SettingsKey key;
  if (!key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Import")) return;
  DWORD value = 0;
  if (key.ReadDword("TriangulationDeflection", &value)) {
    GetProgramProperties().triangulationDeflection = static_cast<std::int32_t>(value);
  }
}

void SaveImportSettings() {
  velto::SettingsKey key;
  if (!key.OpenWrite(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Import")) return;
  key.WriteDword("TriangulationDeflection", static_cast<DWORD>(GetProgramProperties().triangulationDeflection));
}

// Switched off, the current research stops recording: its research journal goes, file and all (a
// cache file left behind would only pile up in the project's folder).
void SetWriteCache(bool on) {
  GetProgramProperties().writeCache = on;
  manager* m = GetCurrentManager();
  if (on || !m || !m->GetResearchJournal()) return;
  if (const auto drop = velto::model::GetProjectServices().deleteResearchJournal) drop(m);
}

void manager::DropObjectReferences(mvkPassport* obj) {
  if (!obj) return;
  for (mvkPassport* o = obj->GetOwner(); o; o = o->GetOwner()) {
    if (o->GetType(false) != 102) continue;
    auto* a = static_cast<assembly*>(o);
    std::vector<mvkPassport*>& chosen = a->GetFilter().objects;
    const auto at = std::find(chosen.begin(), chosen.end(), obj);
    if (at != chosen.end()) chosen.erase(at);
    if (a->GetGroundBody() == obj) a->SetGroundBody(nullptr);
  }
  if ((IsBuildingSubprojectRecord() || currentSubproject_) && mainProject_) {
    // Deleted inside the open subproject: the main project, which lists it too, forgets it.
    if (currentSubproject_) currentSubproject_->ForgetObject(obj);
    if (project_ != mainProject_) mainProject_->ForgetObject(obj);
  }
  // Kept records list the objects of their assemblies; an assembly that goes takes its record along.
  for (auto it = subprojects_.begin(); it != subprojects_.end();) {
    subProject* s = *it;
    if (s == currentSubproject_) {
      ++it;
      continue;
    }
    if (s->GetRoot() == obj) {
      it = subprojects_.erase(it);
      delete s;
      continue;
    }
    s->ForgetObject(obj);
    s->DropFromList(obj);
    ++it;
  }
}

subProject* manager::FindSubproject(mvkPassport* p) const {
  for (subProject* s : subprojects_)
    if (s && p && s->GetRoot() == p) return s;
  return nullptr;
}

bool manager::CanDeleteObject(mvkPassport* p) { return currentSubproject_ ? currentSubproject_->CanDelete(p) : true; }

bool manager::CheckObjectEditable(mvkPassport* p) {
  if (currentSubproject_) return currentSubproject_->CheckEditable(p);
  if (p) {
    if (p->GetSemantic(false)) p->SetFactValue(nullptr, 1);
    p->UnmarkFormal();
  }
  return true;
}

// ===================================================================================================
// Command lock

namespace {
bool g_barRun = false;

HWND ProjectBarWindow() {
  const auto& bar = GetManagerServices().projectBar;
  return bar ? bar() : (kvShell ? kvShell->GetBarWindow(FrameBar::MainToolbar) : nullptr);
}
}  // namespace

bool IsBarRunActive() { return g_barRun; }
void SetBarRunActive(bool on) { g_barRun = on; }

void GrayBusyCommands() {
  for (UINT id : {1102u, 1101u, 1107u, 1103u, 1322u, 1325u, 1210u, 1201u, 1213u, 1401u, 1202u, 1203u, 1204u, 304u,
                  1408u, 1411u, 3002u, 3005u, 3008u, 3000u, 3003u, 3006u, 3009u, 3001u, 3010u, 1699u}) {
    ShellGrayCommand(id);
  }
  if (const auto& f = GetManagerServices().playbackSteps) f(false);
}

void RefreshAfterUnlock() {
  HWND bar = ProjectBarWindow();
  if (bar && IsWindow(bar)) UpdateWindow(bar);
  if (kvShell && kvShell->IsShellThread()) kvShell->LocalRun();
}

void manager::DisableCommands(bool full) {
  if (full) {
    ++commandLockCount_;
    GrayBusyCommands();
    if (const auto& f = GetManagerServices().commandStatesChanged) f(0);
    return;
  }
  ShellGrayCommand(1699);
  ++commandLockCount2_;
}

void manager::EnableCommands(bool full) {
  if (!full) {
    if (commandLockCount2_ > 0) --commandLockCount2_;
    if (commandLockCount2_ != 0) return;
    ShellEnableCommand(1699);
    RefreshAfterUnlock();
    return;
  }
  if (commandLockCount_ > 0) --commandLockCount_;
  if (commandLockCount_ != 0) return;
  if (kvShell) kvShell->SetCommandsLocked(false);
  if (!journalView_) {
    for (UINT id : {1210u, 1401u, 1408u, 1411u, 3002u, 3005u, 3008u, 3000u, 3003u, 3006u, 3009u, 3001u, 3010u, 1202u,
                    1203u, 1204u, 304u}) {
      ShellEnableCommand(id);
    }
    if (const auto& f = GetManagerServices().playbackSteps) f(true);
  }
  for (UINT id : {1201u, 1210u, 1213u, 1102u, 1101u}) ShellEnableCommand(id);
  if (project_ && project_->IsFixed() && !journalView_) ShellEnableCommand(1107);
  ShellEnableCommand(1322);
  ShellEnableCommand(1699);
  if (const auto& f = GetManagerServices().commandStatesChanged) f(0);
  RefreshAfterUnlock();
}

bool manager::IsRecordChecked() const {
  HWND bar = ProjectBarWindow();
  if (bar && IsWindow(bar)) return SendMessage(bar, TB_ISBUTTONCHECKED, 1107, 0) != 0;
  return recordChecked_;
}

void manager::SetRecordChecked(bool on) {
  recordChecked_ = on;
  CheckProjectButton(1107, on);
}
