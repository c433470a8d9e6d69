#include "shell/FrameMessages.h"

#include "Interface/RefBook.h"
#include "experiments/Command.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "kit/Menus.h"
#include "kit/ObjectBar.h"
#include "kit/ProjectBar.h"
#include "shell/DesktopKitLeast.h"
#include "shell/FrameCommands.h"
#include "shell/OutputWindow.h"
#include "shell/Startup.h"
#include "shell/StartupProject.h"
#include "shell/VeltoDoc.h"
#include "texted/ListCellEdit.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "kernel/KernelState.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

int HeightOf(HWND w) {
  RECT r{};
  if (!w || !IsWindow(w)) return 0;
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}

int WidthOf(HWND w) {
  RECT r{};
  if (!w || !IsWindow(w)) return 0;
  GetWindowRect(w, &r);
  return r.right - r.left;
}

BOOL CALLBACK CloseChildWindow(HWND w, LPARAM lParam) {
  auto* client = reinterpret_cast<HWND*>(lParam);
  if (GetParent(w) != *client) return TRUE;  // direct children of the client only
  if (GetWindow(w, GW_OWNER) || !IsWindowVisible(w)) return TRUE;
  SendMessage(w, 1025, 0, 0);
  SendMessage(*client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
  return TRUE;
}

LRESULT FrameShowWindow(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  ShowOwnedPopups(hwnd, static_cast<BOOL>(wParam));
  return 0;
}

LRESULT FrameSysCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WPARAM command = wParam & 0xFFF0;
  if ((command == SC_RESTORE || command == SC_MINIMIZE) && IsIconic(hwnd)) {
    if (manager* m = GetCurrentManager()) SetWindowText(hwnd, m->GetTitle().c_str());
  }
  if (command == SC_CLOSE && kvShell) {
    // A run holding the project keeps the frame (the close item is greyed meanwhile).
    if (HMENU sys = GetSystemMenu(hwnd, FALSE); sys && (GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED)) {
      velto::ProgramBeep(MB_OK);
      return 0;
    }
    kvShell->SetFrameClosing(true);
  }
  return DefFrameProc(hwnd, kvShell ? kvShell->GetClient() : nullptr, message, wParam, lParam);
}

// Another program was activated: an open cell field goes in (or closes when it is read-only) so that no
// field is left over the cells meanwhile; a text that does not read keeps it open with its message.
LRESULT FrameActivateApp(HWND, UINT, WPARAM active, LPARAM) {
  if (!active && GetListViewCellEdit()) EndListViewCellEdit();
  return 0;
}

// The system's colours changed: the bars' shared brushes are made again (the windows take the new
// colours of their classes from the window system).
LRESULT FrameSysColorChange(HWND, UINT, WPARAM, LPARAM) {
  ObjectBar::SysColorChanged();
  return 0;
}

LRESULT FrameHelp(HWND, UINT, WPARAM, LPARAM lParam) {
  const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
  if (!info || info->iContextType != HELPINFO_WINDOW) return 1;
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  HWND active = client ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  if (active) return 0;
  if (kvShell) kvShell->ShowHelpPath(3);  // the interface topic
  return 1;
}

LRESULT FrameEditObject(HWND, UINT, WPARAM, LPARAM lParam) {
  auto* object = reinterpret_cast<mvkPassport*>(lParam);
  if (!object || mvkPassport::IsEditing() || velto::model::ObjectEditorExists()) return 0;
  if (!object->HasReferent()) {
    object->Edit();
    return 0;
  }
  kvstring caption, question;
  LoadResString(caption, 44);
  LoadResString(question, 433);
  if (MessageBox(GetFocus(), question.c_str(), caption.c_str(), MB_YESNO) == IDYES) {
    if (mvkPassport* referent = object->GetSemantic(true)) referent->Edit();
  }
  return 0;
}

// The broadcasts a run thread hands to the windows. A window whose handler fails ends the run with the
// desk's message (a program error has been shown and recorded by then); the failure stays on this
// thread, so the run thread that waits for the windows goes on to its end.
LRESULT FrameBroadcast(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  const auto* records = reinterpret_cast<const velto::startup::BroadcastRecord*>(lParam);
  for (WPARAM i = 0; records && i < std::max<WPARAM>(wParam, 1); ++i) {
    bool failed = false;
    try {
      velto::startup::BroadcastOnShellThread(records[i]);
    } catch (const VeltoProgException&) {
      failed = true;
    } catch (const VeltoException&) {
      failed = true;
    } catch (const std::exception& e) {
      velto::RecordErrorLine(kvstring("FrameBroadcast: ") + kvstring(e.what()));
      failed = true;
    } catch (...) {
      velto::RecordErrorLine(kvstring("FrameBroadcast: unknown exception"));
      failed = true;
    }
    if (!failed) continue;
    // The message once for the run, the stop at every failure.
    if (!IsRunFailed()) {
      SetRunFailed(true);
      double t = velto::kernel_link::GetModelTime();
      if (InfoDesk* desk = GetInfoDesk()) desk->AddMessage(5200, 84, InfoDesk::kDouble, &t);
    }
    RequestStop();
  }
  return 0;
}

// Owner-drawn menu items measure and draw themselves.
LRESULT FrameMeasureItem(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam == 0) kvMenuItem::MeasureItemThunk(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
  return 0;
}

LRESULT FrameDrawItem(HWND, UINT, WPARAM, LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  StatusLine* status = GetStatusLineObject();
  // The status line's persistent text is drawn by the status line.
  if (item && status && item->hwndItem && item->hwndItem == status->GetWindow()) return status->DrawPersistentText(item);
  kvMenuItem::DrawItemThunk(item);
  return 0;
}

LRESULT FrameRefreshCommands(HWND, UINT, WPARAM, LPARAM) {
  velto::frame::RefreshCommandStates();
  return 0;
}

const MessageWorker kFrameTable[] = {
    {WM_COMMAND, FrameCommand},
    {WM_SHOWWINDOW, FrameShowWindow},
    {WM_SIZE, FrameSizeHandler},
    {WM_SYSCOMMAND, FrameSysCommand},
    {WM_CREATE, FrameCreate},
    {WM_CLOSE, FrameClose},
    {WM_QUERYENDSESSION, FrameClose},
    {WM_DESTROY, FrameDestroy},
    {WM_ACTIVATEAPP, FrameActivateApp},
    {WM_HELP, FrameHelp},
    {WM_SYSCOLORCHANGE, FrameSysColorChange},
    {WM_INITMENUPOPUP, velto::frame::FrameInitMenuPopup},
    {WM_MENUSELECT, velto::frame::FrameMenuSelect},
    {WM_PARENTNOTIFY, velto::frame::FrameParentNotify},
    {WM_MEASUREITEM, FrameMeasureItem},
    {WM_DRAWITEM, FrameDrawItem},
    {6050, FrameEditObject},
    {6061, FrameShowDeskMessage},
    {velto::startup::kFrameBroadcastMessage, FrameBroadcast},
    {velto::startup::kFrameRefreshCommandsMessage, FrameRefreshCommands},
    {0, nullptr},
};

}  // namespace

const MessageWorker* GetFrameMessageTable() { return kFrameTable; }

LRESULT FrameSizeHandler(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam == SIZE_MINIMIZED || !kvShell) return 0;
  const int width = LOWORD(static_cast<DWORD_PTR>(lParam));
  const int height = HIWORD(static_cast<DWORD_PTR>(lParam));
  // The menu bar lies along the top edge of the frame; the bars come below it.
  int top = platform::MenuBarHeight(hwnd);
  HWND projectBar = kvShell->GetBarWindow(FrameBar::ToolbarContainer);
  if (projectBar && IsWindow(projectBar)) {
    const int laidOut = projectBar == ProjectBar::GetHost() ? ProjectBar::Size(width, top) : 0;
    const int h = laidOut > 0 ? laidOut : HeightOf(projectBar);
    if (laidOut <= 0) MoveWindow(projectBar, 0, top, width, h, TRUE);
    top += h;
  }
  if (OutputWindow* o = GetOutputWindow()) {
    o->ResizeDock(width);
    if (HWND dock = o->GetDockWindow(); dock && IsWindowVisible(dock)) top += HeightOf(dock);
  }
  int bottom = height;
  HWND status = kvShell->GetBarWindow(FrameBar::StatusLine);
  if (status && IsWindow(status)) {
    const int h = HeightOf(status);
    if (StatusLine* line = GetStatusLineObject(); line && line->GetWindow() == status) line->Resize(width, height);
    else MoveWindow(status, 0, height - h, width, h, TRUE);
    bottom -= h;
  }
  // The docked reference book runs down the left edge between the bars; only its width is its own.
  velto::iface::ResizeDockedRefBook(top, bottom);
  HWND kinds = kvShell->GetBarWindow(FrameBar::KindBar);
  if (kinds && IsWindow(kinds) && IsWindowVisible(kinds)) {
    if (kinds == ObjectBar::GetWindow()) {
      ObjectBar::Place(width, top, bottom);
    } else {
      const int w = WidthOf(kinds);
      MoveWindow(kinds, width - w, top, w, std::max(0, bottom - top), TRUE);
    }
  }
  return 0;
}

LRESULT FrameCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return velto::frame::FrameCommand(hwnd, message, wParam, lParam);
}

LRESULT FrameClose(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!kvShell) return DefFrameProc(hwnd, nullptr, message, wParam, lParam);
  // Editing dialogs, the status line's busy states, a running task or a run holding a project refuse
  // the close.
  const StatusLine* s = GetStatusLineObject();
  const bool busyState = s && s->GetState() != 0 && s->GetState() != 1;
  const manager* current = GetCurrentManager();
  const bool running = GetRunningTask() || (current && current->GetCommandLockCount() > 0);
  if (!IsModelEditable() || busyState || running) {
    velto::ProgramBeep(MB_OK);
    kvShell->SetFrameClosing(false);
    return 0;
  }
  // Every open project is closed; the user may cancel in a save question.
  while (!kvShell->GetDocuments().empty()) {
    manager* m = kvShell->GetDocuments().front()->GetManager();
    if (!velto::startup::CloseProject(m, true)) {
      SetFocus(hwnd);
      kvShell->SetFrameClosing(false);
      return 0;
    }
    kvShell->RemoveDocument(m);
    velto::startup::DeleteManager(m);
  }
  HWND client = kvShell->GetClient();
  if (client) EnumChildWindows(client, CloseChildWindow, reinterpret_cast<LPARAM>(&client));
  if (client && GetWindow(client, GW_CHILD)) {
    kvShell->SetFrameClosing(false);
    return 0;
  }
  kvShell->SetFrameClosing(true);
  return DefFrameProc(hwnd, client, WM_CLOSE, wParam, lParam);
}

LRESULT FrameShowDeskMessage(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  const int answer = GetInfoDesk()->Show(nullptr, 44, static_cast<UINT>(wParam));
  if (lParam) *reinterpret_cast<int*>(lParam) = answer;
  return 0;
}

void CreateFrameBars() {
  CreateInfoDesk();
  if (!kvShell) return;
  HWND frame = kvShell->GetFrame();
  if (!frame || !IsWindow(frame)) return;
  ProjectBar::Create(frame);
  CreateStatusLine(frame);
  if (!GetOutputWindow()) {
    new OutputWindow(frame, kvShell->GetInstance());
    CreateObjectKindBar(frame);
  }
  kvShell->Relayout();
}

void RebuildFrameBars() {
  if (!kvShell) return;
  HWND frame = kvShell->GetFrame();
  if (!frame || !IsWindow(frame)) return;
  HWND kinds = GetTypeBarWindow();
  const bool kindsVisible = !kinds || IsWindowVisible(kinds);
  ProjectBar::Destroy();
  if (kinds) DestroyWindow(kinds);
  kvShell->SetBarWindow(FrameBar::ToolbarContainer, nullptr);
  kvShell->SetBarWindow(FrameBar::MainToolbar, nullptr);
  kvShell->SetBarWindow(FrameBar::KindBar, nullptr);
  if (ProjectBar::Create(frame)) {
    const OutputWindow* o = GetOutputWindow();
    SendMessage(ProjectBar::GetToolbar(), TB_CHECKBUTTON, 2201, MAKELONG(o && o->IsVisible() ? 1 : 0, 0));
  }
  if (HWND bar = CreateObjectKindBar(frame); bar && !kindsVisible) ShowWindow(bar, SW_HIDE);
  kvShell->Relayout();
}

void DestroyFrameBars() {
  ObjectBar::Destroy();
  delete GetOutputWindow();
  DeleteInfoDesk();
  DeleteStatusLine();
}
