// The text editor window: its state, layout, commands, broadcasts, files, the apply of the project text
// and the correction run (see Notepad.h).
#include "texted/Notepad.h"
#include "texted/FormulaEdit.h"
#include "texted/NotepadState.h"

#include "desk/InfoDesk.h"
#include "desk/RegistryValues.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/Globals.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinFiles.h"
#include "platform/WinRichEdit.h"
#include "platform/WinStatusBar.h"
#include "platform/WinToolbar.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace velto::texted {

NotepadState& State() {
  static NotepadState state;
  return state;
}

}  // namespace velto::texted

using velto::texted::State;

namespace {

constexpr const char* kWindowClass = "KVNOTEPAD";
constexpr int kControlId = 200;
constexpr int kToolbarId = 300;
constexpr UINT kFontCommand = 777;
constexpr UINT kLineWidthCommand = 888;
constexpr LONG kNormalWeight = 400;
constexpr LONG kBoldWeight = 700;

kvstring Text(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

kvstring Text(int id, const kvstring& argument) {
  kvstring s;
  LoadResString(s, id, &argument);
  return s;
}

kvstring Caption() { return Text(44); }

fs::path PathOf(const kvstring& name) { return fs::path(platform::NativePath(name.ToUtf8())); }

kvstring NameOf(const fs::path& p) { return kvstring::FromUtf8(p.string()); }

manager* Manager() { return GetCurrentManager(); }

project* Project() {
  manager* m = Manager();
  return m ? m->GetProject() : nullptr;
}

bool ProjectBusy() {
  manager* m = Manager();
  return m && m->IsProjectBusy();
}

void Frame1301(bool enable) {
  if (enable) ShellEnableCommand(1301);
  else ShellGrayCommand(1301);
}

// ---- the control's text

void SetControlText(const std::string& text) {
  auto& s = State();
  if (!s.control) return;
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  SendMessage(s.control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(clean.c_str()));
  SendMessage(s.control, EM_EMPTYUNDOBUFFER, 0, 0);
}

void UpdateStatusBar();
void UpdateCommands();

void SetTitle() {
  auto& s = State();
  if (!s.window) return;
  kvstring title;
  if (s.mode == 1) {
    title = s.untitled || s.projectFile.IsEmpty() ? Text(8) : s.projectFile;
  } else {
    title = PathOf(s.fileName).filename() == "untitled.tmp" ? Text(8) : s.fileName;
  }
  SetWindowText(s.window, title.c_str());
}

// The editor's file of the project: "<name>.tmp" beside the project file, or "untitled.tmp" in the
// working folder; a name that holds a file the editor did not make is passed over.
kvstring ProjectEditorFile() {
  auto& s = State();
  if (!s.fileName.IsEmpty() && s.createdFile && s.mode == 1) return s.fileName;
  fs::path base;
  std::string stem = "untitled";
  if (!s.untitled && !s.projectFile.IsEmpty()) {
    const fs::path project = PathOf(s.projectFile);
    base = project.parent_path();
    stem = project.stem().string();
  } else {
    std::error_code ec;
    base = fs::current_path(ec);
  }
  for (int n = 0; n < 1000; ++n) {
    const fs::path candidate = base / (n == 0 ? stem + ".tmp" : stem + "-" + std::to_string(n) + ".tmp");
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return NameOf(candidate);
  }
  return NameOf(base / (stem + ".tmp"));
}

// The bytes go to a hidden file beside the target, which then takes the target's place: a program
// killed while writing leaves the old file whole (and the file keeps its permissions).
bool WriteBytes(const kvstring& file, const std::string& bytes) {
  const fs::path path = PathOf(file);
  fs::path part = path;
  part.replace_filename("." + path.filename().string() + ".part");
  std::error_code ec;
  // A file that may not be written is not replaced either.
  if (fs::exists(path, ec) && ::access(path.c_str(), W_OK) != 0) return false;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(part, ec);
      return false;
    }
  }
  const fs::file_status old = fs::status(path, ec);
  if (!ec && fs::exists(old)) fs::permissions(part, old.permissions(), ec);
  fs::rename(part, path, ec);
  if (ec) {
    fs::remove(part, ec);
    return false;
  }
  return true;
}

void FillHistory() {
  auto& s = State();
  s.history.clear();
  project* p = Project();
  if (!p) return;
  saList<mvkPassport> all(*p);
  all.Rewind(1);
  while (mvkPassport* o = all.Next()) s.history.insert(o);
}

void ClearHistory() {
  auto& s = State();
  if (!Project() && !s.history.empty()) ReportError("kvNotepad.ClearHistory:вызов при отсутствии проекта");
  s.history.clear();
}

void LoadProjectText() {
  auto& s = State();
  s.mode = 1;
  manager* m = Manager();
  s.projectFile = m ? m->GetFileName() : kvstring();
  s.untitled = s.projectFile.IsEmpty();
  RefreshProjectTextNow();
  SetTitle();
}

void UpdateReadOnly() {
  auto& s = State();
  if (!s.control) return;
  bool readOnly = s.noProject;
  if (s.mode == 1) {
    project* p = Project();
    readOnly = readOnly || !p || ProjectBusy() || IsModelBusy();
  }
  SendMessage(s.control, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

void Layout() {
  auto& s = State();
  if (!s.window) return;
  RECT client{};
  GetClientRect(s.window, &client);
  const int w = client.right;
  const int h = client.bottom;
  if (s.toolbar) SendMessage(s.toolbar, TB_AUTOSIZE, 0, 0);
  RECT tb{}, sb{};
  if (s.toolbar) GetWindowRect(s.toolbar, &tb);
  if (s.status) GetWindowRect(s.status, &sb);
  const int top = tb.bottom - tb.top;
  const int statusHeight = sb.bottom - sb.top;
  if (s.status) MoveWindow(s.status, 0, h - statusHeight, w, statusHeight, TRUE);
  if (s.control) MoveWindow(s.control, 0, top, w, std::max(h - top - statusHeight, 0), TRUE);
  if (s.status) {
    int edges[3] = {w - w / 3, w - w / 6, -1};
    SendMessage(s.status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  }
  UpdateStatusBar();
}

void CreateToolbar() {
  auto& s = State();
  s.toolbar = CreateWindowEx(WS_EX_WINDOWEDGE, "ToolbarWindow32", nullptr,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT |
                                 TBSTYLE_TOOLTIPS | CCS_TOP,
                             0, 0, 100, 28, s.window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kToolbarId)),
                             nullptr, nullptr);
  if (!s.toolbar) return;
  struct Entry {
    int command;
    int tip;
    int label;
  };
  static const Entry kEntries[] = {{0, 0, 0},     {406, 172, 172}, {0, 0, 0},       {402, 174, 174}, {403, 175, 175},
                                   {405, 176, 176}, {404, 177, 177}, {0, 0, 0},     {400, 178, 178}, {401, 179, 179},
                                   {0, 0, 0},     {407, 184, 184}, {408, 185, 185}};
  s.toolLabels.clear();
  s.toolLabels.reserve(std::size(kEntries));
  std::vector<TBBUTTON> buttons;
  for (const Entry& e : kEntries) {
    TBBUTTON b{};
    if (e.command == 0) {
      b.fsStyle = TBSTYLE_SEP;
      s.toolLabels.emplace_back();
    } else {
      s.toolLabels.push_back(Text(e.label));
      b.iBitmap = -1;
      b.idCommand = e.command;
      b.fsState = TBSTATE_ENABLED;
      b.fsStyle = TBSTYLE_BUTTON;
      b.dwData = static_cast<DWORD_PTR>(e.tip);
      b.iString = reinterpret_cast<INT_PTR>(s.toolLabels.back().c_str());
    }
    buttons.push_back(b);
  }
  SendMessage(s.toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessage(s.toolbar, TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  SendMessage(s.toolbar, TB_AUTOSIZE, 0, 0);
}

void EnableTool(int command, bool enable) {
  auto& s = State();
  if (s.toolbar) SendMessage(s.toolbar, TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELPARAM(enable ? 1 : 0, 0));
}

CHARRANGE Selection() {
  CHARRANGE r{0, 0};
  if (State().control) SendMessage(State().control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

void UpdateStatusBar() {
  auto& s = State();
  if (!s.status || !s.control) return;
  const CHARRANGE r = Selection();
  const int line = static_cast<int>(SendMessage(s.control, EM_EXLINEFROMCHAR, 0, r.cpMax));
  const int start = static_cast<int>(SendMessage(s.control, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  const kvstring where = kvstring(line + 1) + " : " + kvstring(r.cpMax - start + 1);
  const bool readOnly = GetWindowLongPtr(s.control, GWL_STYLE) & ES_READONLY;
  const kvstring state = s.wrapped ? Text(320) : Text(readOnly ? 183 : 182);
  const kvstring changed = Text(s.modified ? 173 : 171);
  SendMessage(s.status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(state.c_str()));
  SendMessage(s.status, SB_SETTEXT, 1, reinterpret_cast<LPARAM>(changed.c_str()));
  SendMessage(s.status, SB_SETTEXT, 2, reinterpret_cast<LPARAM>(where.c_str()));
}

void UpdateCommands() {
  auto& s = State();
  if (!s.control) return;
  const bool readOnly = GetWindowLongPtr(s.control, GWL_STYLE) & ES_READONLY;
  const CHARRANGE r = Selection();
  const bool selection = r.cpMax > r.cpMin;
  if (readOnly) {
    EnableTool(405, selection);
    for (int id : {400, 406, 401, 402, 404, 403, 408}) EnableTool(id, false);
  } else {
    if (s.mode == 1 && Project()) {
      ShellEnableCommand(1104);
      ShellEnableCommand(1105);
    }
    EnableTool(406, s.modified);
    if (s.mode == 1 && Project()) {
      if (s.modified) ShellGrayCommand(1201);
      else ShellEnableCommand(1201);
    }
    EnableTool(400, SendMessage(s.control, EM_CANUNDO, 0, 0) != 0);
    EnableTool(401, SendMessage(s.control, EM_CANREDO, 0, 0) != 0);
    EnableTool(402, SendMessage(s.control, EM_CANPASTE, 0, 0) != 0);
    EnableTool(404, selection);
    EnableTool(403, selection);
    EnableTool(405, selection);
    EnableTool(408, true);
  }
  EnableTool(407, true);
  UpdateStatusBar();
}

void SetModified(bool modified) {
  State().modified = modified;
  UpdateCommands();
}

// ---- closing

void DeleteOwnFile() {
  auto& s = State();
  if (!s.createdFile || s.fileName.IsEmpty()) return;
  std::error_code ec;
  fs::remove(PathOf(s.fileName), ec);
  s.createdFile = false;
}

void DestroyEditor() {
  auto& s = State();
  HWND window = s.window;
  if (!window) return;
  RECT r{};
  if (!IsIconic(window) && GetWindowRect(window, &r)) s.placement = r;
  if (Project()) ClearHistory();
  else s.history.clear();
  if (s.findDialog && IsWindow(s.findDialog)) DestroyWindow(s.findDialog);
  s.findDialog = nullptr;
  if (s.mode == 1) DeleteOwnFile();
  s.window = nullptr;
  s.control = nullptr;
  s.status = nullptr;
  s.toolbar = nullptr;
  s.modified = false;
  s.untitled = false;
  s.correcting = false;
  s.mode = 1;
  s.fileName = kvstring();
  DestroyWindow(window);
  Frame1301(true);
  if (kvShell && kvShell->GetFrame()) SetActiveWindow(kvShell->GetFrame());
  if (Manager() && !ProjectBusy()) {
    ShellEnableCommand(1104);
    ShellEnableCommand(1105);
    ShellEnableCommand(1201);
  }
}

void OnClose() {
  auto& s = State();
  if (s.modified) {
    const int answer = MessageBox(s.window, Text(28).c_str(), Caption().c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return;
    if (answer == IDYES) {
      if (s.mode == 0) {
        if (!kvNotepad::WriteTextFile(s.fileName, true)) return;
      } else if (!kvNotepad::ApplyText()) {
        return;
      }
    } else {
      s.saved = false;
    }
  }
  if (s.correcting) {
    if (s.saved) {
      s.reread = true;
      s.correcting = false;
    } else if (s.plainFile) {
      s.correcting = false;
    } else {
      InfoDesk* desk = GetInfoDesk();
      int answer = IDYES;
      if (desk) {
        desk->AddMessage(5300, s.modified ? 49 : 50);
        answer = desk->Show(s.window, 44, MB_YESNO | MB_ICONQUESTION);
      }
      if (answer != IDYES) return;
      s.correcting = false;
    }
  }
  DestroyEditor();
}

// ---- the window

void OnCommand(WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (reinterpret_cast<HWND>(lParam) == s.control && s.control) {
    if (code == EN_CHANGE && !s.busy) SetModified(true);
    return;
  }
  switch (id) {
    case 400:
    case 2131:
      if (SendMessage(s.control, EM_CANUNDO, 0, 0)) {
        SendMessage(s.control, EM_UNDO, 0, 0);
        SetModified(true);
      }
      break;
    case 401:
      if (SendMessage(s.control, EM_REDO, 0, 0)) SetModified(true);
      break;
    case 402:
      SendMessage(s.control, EM_PASTESPECIAL, 0, 0);
      SetModified(true);
      break;
    case 403:
      SendMessage(s.control, WM_COPY, 0, 0);
      SendMessage(s.control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
      SetModified(true);
      break;
    case 404:
      SendMessage(s.control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
      SetModified(true);
      break;
    case 405: {
      const CHARRANGE r = Selection();
      if (r.cpMax > r.cpMin) SendMessage(s.control, WM_COPY, 0, 0);
      break;
    }
    case 406:
      if (s.mode == 1) {
        kvNotepad::ApplyText();
      } else if (kvNotepad::WriteTextFile(s.fileName, true)) {
        PostMessage(s.window, WM_CLOSE, 0, 0);
      }
      break;
    case 407:
      kvNotepad::OpenFindDialog(false);
      break;
    case 408:
      kvNotepad::OpenFindDialog(true);
      break;
    default:
      break;
  }
}

void OnObjectChanged(mvkPassport* object) {
  auto& s = State();
  if (s.mode != 1 || s.busy || ProjectBusy() || !object) return;
  // Edits not yet applied are never replaced by the model's text.
  if (s.modified) return;
  project* p = Project();
  if (p && object == p->GetRoot()) {
    RefreshProjectTextNow();
    return;
  }
  if (s.history.count(object)) {
    RefreshProjectTextNow();
    return;
  }
  if (object->IsIndirect()) return;
  RefreshProjectTextNow();
  s.history.insert(object);
  kvNotepad::SelectObjectText(object);
}

// The line width of the generated text: OK stores a width of at least 20 characters (a smaller one, or
// no number, is refused with a beep and the field keeps the focus); Cancel and the close box change
// nothing.
INT_PTR CALLBACK LineWidthDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemText(hwnd, 1000, kvstring(GetLineWidth()).c_str());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char buffer[32] = {};
        GetDlgItemText(hwnd, 1000, buffer, sizeof buffer);
        long long width = 0;
        if (!kvstring(buffer).Str_int(&width) || width < 20 || width > 0xFFFF) {
          MessageBeep(MB_ICONWARNING);
          SetFocus(GetDlgItem(hwnd, 1000));
          return TRUE;
        }
        SetLineWidth(static_cast<int>(width));
        EndDialog(hwnd, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK NotepadProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  if (s.findMessage && message == s.findMessage) return 0;
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == (kFontCommand & 0xFFF0) || wParam == kFontCommand) {
        kvNotepad::ChooseFont();
        return 0;
      }
      if ((wParam & 0xFFF0) == (kLineWidthCommand & 0xFFF0) || wParam == kLineWidthCommand) {
        if (kvShell) DialogBoxParam(kvShell->GetResources(), "LINEWIDTH", hwnd, LineWidthDialogProc, 0);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == EN_SELCHANGE) UpdateCommands();
      if (header && header->code == TTN_NEEDTEXT && header->hwndFrom == s.toolbar) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        const int index = static_cast<int>(SendMessage(s.toolbar, TB_COMMANDTOINDEX, header->idFrom, 0));
        TBBUTTON b{};
        if (index >= 0 && SendMessage(s.toolbar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b))) {
          const kvstring tip = Text(static_cast<int>(b.dwData));
          std::snprintf(info->szText, sizeof info->szText, "%s", tip.c_str());
        }
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_ACTIVATE:
      if (!s.busy) {
        s.busy = true;
        UpdateReadOnly();
        UpdateCommands();
        s.busy = false;
      }
      if (message == WM_SETFOCUS && s.control) SetFocus(s.control);
      return message == WM_ACTIVATE ? DefWindowProc(hwnd, message, wParam, lParam) : 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      // Destroyed with its owner (the program ends): nothing of it is left behind.
      if (hwnd == s.window) {
        if (s.findDialog && IsWindow(s.findDialog)) DestroyWindow(s.findDialog);
        if (s.mode == 1 && !s.modified) DeleteOwnFile();
        s.window = s.control = s.status = s.toolbar = s.findDialog = nullptr;
        s.modified = s.untitled = s.correcting = s.applying = s.busy = s.wrapped = false;
        s.mode = 1;
        s.history.clear();
        s.fileName = kvstring();
      }
      return 0;
    case 6025:
      s.noProject = false;
      if (s.busy || s.mode != 1) return 0;
      LoadProjectText();
      UpdateReadOnly();
      return 0;
    case 6026:
    case 6045:
      if (s.busy || s.mode != 1) return 0;
      s.history.clear();
      s.projectFile = kvstring();
      s.untitled = false;
      SetControlText("");
      s.noProject = true;
      s.modified = false;
      UpdateReadOnly();
      SetWindowText(hwnd, "");
      return 0;
    case 6036:
      OnObjectChanged(reinterpret_cast<mvkPassport*>(lParam));
      return 0;
    case 6041:
    case 6042:
      if (s.mode == 1 && !s.busy && !s.modified) {
        FillHistory();
        RefreshProjectTextNow();
      }
      return 0;
    case 6048:
      if (reinterpret_cast<HWND>(wParam) != s.control && lParam) {
        auto* object = reinterpret_cast<mvkPassport*>(lParam);
        if (!object->IsIndirect()) kvNotepad::SelectObjectText(object);
      }
      return 0;
    case 6051:
      // The highlight was cleared elsewhere: a selected object name gives up its selection.
      if (reinterpret_cast<HWND>(wParam) != hwnd && s.control) {
        CHARRANGE r{0, 0};
        SendMessage(s.control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
        if (r.cpMax > r.cpMin) {
          const EditWord w = GetWordAt(s.control, r.cpMax);
          project* p = Project();
          if (!w.IsEmpty() && p && p->GetRoot() && p->GetRoot()->FindChild(w.text))
            SendMessage(s.control, EM_SETSEL, static_cast<WPARAM>(r.cpMax), r.cpMax);
        }
      }
      return 0;
    case 6055:
    case 6056:
      // A way chosen in a palette of the editor (its keyword and "("), or a flag's value (its word).
      if (s.control && !(GetWindowLong(s.control, GWL_STYLE) & ES_READONLY)) {
        const mvkObjectStruct* catalogue = GetObjectStruct();
        if (!catalogue) return 0;
        const kvstring text = message == 6055
                                  ? catalogue->GetSubtypeKeyword(static_cast<int>(wParam), static_cast<int>(lParam)) +
                                        kvstring("(")
                                  : catalogue->GetWord(static_cast<int>(wParam));
        SendMessage(s.control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
      }
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterWindowClass() {
  static bool done = false;
  if (done) return;
  platform::RegisterRichEditClass();
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = NotepadProc;
  wc.lpszClassName = kWindowClass;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  RegisterClassEx(&wc);
  done = true;
}

// Creates the window (hidden) with its tool bar, text control and status bar.
bool CreateEditor() {
  auto& s = State();
  if (s.window) return true;
  RegisterWindowClass();
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  RECT r = s.placement;
  if (r.right <= r.left || r.bottom <= r.top) r = RECT{10, 50, 890, 600};
  if (r.right - r.left < 200) r.right = r.left + 880;
  if (r.bottom - r.top < 150) r.bottom = r.top + 500;
  s.window = CreateWindowEx(0, kWindowClass, "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, frame, nullptr, nullptr, nullptr);
  if (!s.window) return false;
  CreateToolbar();
  s.status = CreateStatusWindow(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM, "", s.window, 301);
  s.control = CreateWindowEx(0, RICHEDIT_CLASS, "",
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL |
                                 WS_HSCROLL | ES_WANTRETURN | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                             0, 0, 100, 100, s.window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kControlId)),
                             nullptr, nullptr);
  if (!s.control) {
    DestroyWindow(s.window);
    s.window = nullptr;
    return false;
  }
  SendMessage(s.control, EM_EXLIMITTEXT, 0, 0x4000000);
  SendMessage(s.control, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_KEYEVENTS | ENM_MOUSEEVENTS | ENM_SELCHANGE);
  SubclassValueEdit(s.control);
  ApplyTextEditorFont(s.control);
  if (HMENU system = GetSystemMenu(s.window, FALSE)) {
    InsertMenu(system, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenu(system, 0, MF_BYPOSITION | MF_STRING, kLineWidthCommand, Text(261).c_str());
    InsertMenu(system, 0, MF_BYPOSITION | MF_STRING, kFontCommand, Text(180).c_str());
  }
  if (kvShell) kvShell->AddOwnWindow(s.window, "kvNotepad");
  Layout();
  return true;
}

// Forgets a window that is gone without the editor's knowledge (destroyed with its owner).
void ForgetDeadWindow() {
  auto& s = State();
  if (!s.window || IsWindow(s.window)) return;
  s.window = s.control = s.status = s.toolbar = s.findDialog = nullptr;
  s.modified = s.untitled = s.correcting = s.applying = s.busy = s.wrapped = false;
  s.mode = 1;
  s.history.clear();
  s.fileName = kvstring();
  s.createdFile = false;
}

void ShowEditor() {
  auto& s = State();
  ShowWindow(s.window, SW_SHOWNORMAL);
  Frame1301(false);
  SetFocus(s.control);
  UpdateReadOnly();
  UpdateCommands();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Generated text

void RefreshProjectTextNow() {
  auto& s = State();
  project* p = Project();
  if (!s.control) return;
  if (!p) {
    SetControlText("");
    return;
  }
  const bool modified = s.modified;
  const bool busy = s.busy;
  s.busy = true;
  SetControlText(WriteProjectTextToString(p));
  s.busy = busy;
  s.modified = modified;
  UpdateCommands();
}

void UpdateNotepadCommands() { UpdateCommands(); }

namespace kvNotepad {

void OpenProjectText() {
  auto& s = State();
  ForgetDeadWindow();
  ShellWaitCursor wait;
  s.noProject = false;
  s.applying = false;
  if (!s.window) {
    s.mode = 1;
    if (!CreateEditor()) return;
  } else if (s.mode != 1 || s.modified) {
    // A text being corrected, or edits not yet applied, are not replaced.
    BringWindowToTop(s.window);
    return;
  }
  FillHistory();
  LoadProjectText();
  s.modified = false;
  ShowEditor();
}

void RefreshProjectText() { RefreshProjectTextNow(); }

bool WriteTextFile(const kvstring& file, bool report) {
  auto& s = State();
  if (!s.control) return false;
  const fs::path path = PathOf(file);
  std::error_code ec;
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension != ".tmp" && fs::exists(path, ec)) {
    fs::path backup = path;
    backup.replace_extension(".bak");
    fs::copy_file(path, backup, fs::copy_options::overwrite_existing, ec);
  }
  const kvstring text = GetEditText(s.control);
  if (!WriteBytes(file, std::string(text.c_str(), text.size()))) {
    if (report) {
      if (InfoDesk* desk = GetInfoDesk()) {
        desk->Add(5300, 0, file, kvstring::FromUtf8(fs::current_path(ec).string()));
        desk->Show(s.window, 44, MB_ICONWARNING);
      }
    }
    return false;
  }
  s.modified = false;
  s.saved = true;
  UpdateCommands();
  return true;
}

bool LoadTextFile(const kvstring& file) {
  auto& s = State();
  if (!s.control) return false;
  std::ifstream in(PathOf(file), std::ios::binary);
  if (!in) {
    SetControlText("");
    if (InfoDesk* desk = GetInfoDesk()) {
      std::error_code ec;
      desk->Add(5300, 0, file, kvstring::FromUtf8(fs::current_path(ec).string()));
      desk->Show(s.control, 44, MB_ICONWARNING);
    }
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const bool modified = s.modified;
  SetControlText(bytes.str());
  s.modified = modified;
  UpdateCommands();
  return true;
}

bool ApplyText() {
  auto& s = State();
  manager* m = Manager();
  if (!s.control || s.mode != 1 || !m || !m->GetProject() || s.applying) return false;
  ShellWaitCursor wait;
  s.busy = true;
  s.applying = true;
  s.errorLine = -1;
  s.errorColumn = -1;
  const kvstring file = ProjectEditorFile();
  const bool fresh = !s.createdFile || s.fileName != file;
  if (!WriteTextFile(file, false)) {
    kvstring folder = NameOf(PathOf(file).parent_path());
    MessageBox(GetFocus(), Text(319, folder).c_str(), Caption().c_str(), MB_ICONWARNING);
    s.busy = false;
    s.applying = false;
    s.modified = true;
    UpdateCommands();
    return false;
  }
  if (fresh) s.createdFile = true;
  s.fileName = file;
  // The text is in the editor's file; it stays modified (unapplied) until the project has read it.
  s.modified = true;
  const bool ok = m->ReloadText(file);
  if (ok) {
    FillHistory();
    if (manager* now = Manager()) now->SetModified(true);
    s.saved = false;
    s.modified = false;
    SetTitle();
  } else if (s.errorLine >= 0) {
    kvNotepad::MarkErrorPosition(s.control, s.errorLine - 1, std::max(s.errorColumn - 1, 0));
  }
  s.applying = false;
  s.busy = false;
  UpdateReadOnly();
  UpdateCommands();
  return ok;
}

namespace {

// The editor on `file` in correction mode until the user closes it (see EditAtError); with `mark` the
// word at line and column (from 1) is marked as a reading error. True when the user saved the file.
bool WaitOnFile(const kvstring& file, int line, int column, bool mark) {
  auto& s = State();
  ForgetDeadWindow();
  // Nobody to correct the file without a visible frame.
  if (!kvShell || !kvShell->GetFrame() || !IsWindowVisible(kvShell->GetFrame()) || s.correcting) return false;
  if (s.window && s.mode == 1) DestroyEditor();
  s.noProject = false;
  s.reread = false;
  s.saved = false;
  s.correcting = true;
  s.plainFile = !mark;
  s.fromProject = true;
  s.mode = 0;
  for (UINT id : {1101u, 1102u, 1104u, 1699u}) ShellGrayCommand(id);
  if (!CreateEditor()) {
    s.correcting = false;
    s.mode = 1;
    return false;
  }
  s.fileName = file;
  s.createdFile = false;
  LoadTextFile(file);
  s.modified = false;
  SetTitle();
  ShowEditor();
  if (mark) kvNotepad::MarkErrorPosition(s.control, line - 1, std::max(column - 1, 0));
  else kvNotepad::SetCaret(0, 0);
  HWND window = s.window;
  while (s.correcting && window && IsWindow(window) && !kvShell->IsQuitPending()) {
    MSG next{};
    if (PeekMessage(&next, nullptr, 0, 0, PM_NOREMOVE)) kvShell->LocalRun();
    else WaitMessage();
  }
  for (UINT id : {1101u, 1102u, 1103u, 1699u}) ShellEnableCommand(id);
  const bool reread = s.reread;
  s.reread = false;
  s.correcting = false;
  s.plainFile = false;
  if (s.window && IsWindow(s.window)) DestroyEditor();
  return reread;
}

}  // namespace

bool EditAtError(const kvstring& file, int line, int column) {
  auto& s = State();
  // The editor's own apply: the project stays, the error is shown in the text being applied.
  if (s.applying) {
    s.errorLine = line;
    s.errorColumn = column;
    return false;
  }
  return WaitOnFile(file, line, column, true);
}

bool WriteToFile() {
  auto& s = State();
  if (!s.window) return true;
  if (s.mode == 0) ReportError("kvNotepad.WriteToFile:вызов при исправлении ошибок");
  if (!s.modified) return true;
  const int answer = MessageBox(s.window, Text(28).c_str(), Caption().c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  if (answer == IDNO) {
    RefreshProjectTextNow();
    s.modified = false;
    UpdateCommands();
    return true;
  }
  return ApplyText();
}

void SetCaret(int line, int column) {
  auto& s = State();
  if (!s.control) return;
  SetFocus(s.control);
  const int start = static_cast<int>(SendMessage(s.control, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  const int at = std::max(start, 0) + column;
  SendMessage(s.control, EM_SETSEL, static_cast<WPARAM>(at), at);
  SendMessage(s.control, EM_SCROLLCARET, 0, 0);
}

HWND GetWindow() { return State().window; }
HWND GetControl() { return State().control; }
HWND GetStatusBar() { return State().status; }
HWND GetFindDialog() { return State().findDialog; }
bool IsOpen() { return State().window != nullptr; }
bool IsModified() { return State().modified; }
int GetMode() { return State().mode; }
bool IsWrapped() { return State().wrapped; }
const kvstring& GetFileName() { return State().fileName; }

void Close() {
  if (State().window) SendMessage(State().window, WM_CLOSE, 0, 0);
}

}  // namespace kvNotepad

// ---------------------------------------------------------------------------------------------------
// Program-wide

bool IsTextEditorModified() {
  const auto& s = State();
  if (!s.window) return false;
  if (s.correcting || s.mode == 0) return true;
  return s.modified;
}

bool OpenTextFileInEditor(const kvstring& file, bool reread) {
  if (file.IsEmpty() || IsTextEditorModified()) return false;
  const bool saved = kvNotepad::WaitOnFile(file, 1, 1, false);
  return saved && reread && Project() != nullptr;
}

void ApplyTextEditorFont(HWND control) {
  auto& s = State();
  if (!control) control = s.control;
  if (!control) return;
  LOGFONT& font = s.font;
  if (font.lfCharSet == 0) {
    // A record never filled in: a plain upright face of the interface's character set.
    font.lfWidth = font.lfEscapement = font.lfOrientation = 0;
    font.lfWeight = kNormalWeight;
    font.lfItalic = font.lfUnderline = font.lfStrikeOut = 0;
    font.lfCharSet = static_cast<BYTE>(RUSSIAN_CHARSET);
  }
  CHARFORMAT f{};
  f.cbSize = sizeof f;
  f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
  f.dwEffects = CFE_AUTOCOLOR | (font.lfWeight == kBoldWeight ? CFE_BOLD : 0) | (font.lfItalic ? CFE_ITALIC : 0);
  f.yHeight = -20 * font.lfHeight;  // twips: the record's height is in points
  f.bCharSet = font.lfCharSet;
  f.bPitchAndFamily = font.lfPitchAndFamily;
  std::snprintf(f.szFaceName, sizeof f.szFaceName, "%s", font.lfFaceName);
  SendMessage(control, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&f));
}

kvstring GetTextEditorFontFace() { return kvstring(State().font.lfFaceName); }
int GetTextEditorFontHeight() { return State().font.lfHeight; }
const LOGFONT& TextEditorFont() { return State().font; }

namespace kvNotepad {

bool ChooseFont() {
  auto& s = State();
  LOGFONT chosen = s.font;
  // The dialog works in pixels; the record keeps points.
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  chosen.lfHeight = -MulDiv(-s.font.lfHeight, dpi, 72);
  CHOOSEFONT request;
  request.hwndOwner = s.window;
  request.lpLogFont = &chosen;
  request.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_SCRIPTSONLY;
  request.nFontType = SCREEN_FONTTYPE;
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  DisableThreadPopups(s.window);
  if (frame) EnableWindow(frame, FALSE);
  const bool ok = ::ChooseFont(&request) != FALSE;
  if (frame) EnableWindow(frame, TRUE);
  EnableThreadPopups(s.window);
  if (!ok) return false;
  // The size chosen in points (the dialog's tenths rounded), whatever the screen's resolution.
  if (request.iPointSize > 0) chosen.lfHeight = -((request.iPointSize + 5) / 10);
  else chosen.lfHeight = -MulDiv(chosen.lfHeight < 0 ? -chosen.lfHeight : chosen.lfHeight, 72, dpi);
  if (chosen.lfHeight == 0) chosen.lfHeight = s.font.lfHeight;
  if (chosen.lfCharSet == 0) chosen.lfCharSet = static_cast<BYTE>(RUSSIAN_CHARSET);
  s.font = chosen;
  ApplyTextEditorFont(nullptr);
  return true;
}

}  // namespace kvNotepad

void LoadTextEditorSettings() {
  auto& s = State();
  s.font = velto::texted::DefaultEditorFont();
  s.placement = RECT{10, 50, 0, 250};
  SetLineWidth(120);
  velto::SettingsKey key;
  if (!key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Text Editor")) return;
  kvstring face;
  if (key.ReadString("Font", &face, 31) && !face.IsEmpty())
    std::snprintf(s.font.lfFaceName, sizeof s.font.lfFaceName, "%s", face.c_str());
  DWORD v = 0;
  if (key.ReadDword("FontHeight", &v)) s.font.lfHeight = static_cast<std::int32_t>(v);
  if (key.ReadDword("left", &v)) s.placement.left = static_cast<std::int32_t>(v);
  if (key.ReadDword("right", &v)) s.placement.right = static_cast<std::int32_t>(v);
  if (key.ReadDword("top", &v)) s.placement.top = static_cast<std::int32_t>(v);
  if (key.ReadDword("bottom", &v)) s.placement.bottom = static_cast<std::int32_t>(v);
  if (key.ReadDword("width", &v)) {
    const int width = static_cast<int>(v & 0xFFFF);
    // A width too small to hold a declaration would wrap every line: the default is kept.
    if (width >= 20) SetLineWidth(width);
  }
  if (s.font.lfHeight >= 0 || s.font.lfHeight < -72) s.font.lfHeight = -11;
}

void SaveTextEditorSettings() {
  auto& s = State();
  velto::SettingsKey key;
  if (!key.OpenWrite(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Text Editor")) return;
  key.WriteString("Font", kvstring(s.font.lfFaceName));
  key.WriteDword("FontHeight", static_cast<DWORD>(s.font.lfHeight));
  key.WriteDword("left", static_cast<DWORD>(s.placement.left));
  key.WriteDword("right", static_cast<DWORD>(s.placement.right));
  key.WriteDword("top", static_cast<DWORD>(s.placement.top));
  key.WriteDword("bottom", static_cast<DWORD>(s.placement.bottom));
  key.WriteDword("width", static_cast<DWORD>(GetLineWidth() & 0xFFFF));
}

void InstallTextEditor() {
  SetTextEditorOpener([](const kvstring& file, int line, int column) { return kvNotepad::EditAtError(file, line, column); });
  auto& services = GetManagerServices();
  services.textEditorVisible = [] { return State().window != nullptr && IsWindowVisible(State().window); };
  services.textEditorModified = [] { return IsTextEditorModified(); };
  velto::model::GetModelBusyProbes().textEditorModified = &IsTextEditorModified;
  auto& hooks = GetShellHooks();
  hooks.loadTextEditorSettings = [] { LoadTextEditorSettings(); };
  hooks.saveTextEditorSettings = [] { SaveTextEditorSettings(); };
}
