#include "shell/FrameMessages.h"

#include "shell/DesktopKitLeast.h"
#include "shell/OutputWindow.h"
#include "shell/Startup.h"
#include "shell/StartupProject.h"
#include "shell/VeltoDoc.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/ProgramState.h"

#include <algorithm>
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
  if ((wParam & 0xFFF0) == SC_CLOSE && kvShell) kvShell->SetFrameClosing(true);
  return DefFrameProc(hwnd, kvShell ? kvShell->GetClient() : nullptr, message, wParam, lParam);
}

LRESULT FrameInitMenuPopup(HWND, UINT, WPARAM wParam, LPARAM) {
  HMENU popup = reinterpret_cast<HMENU>(wParam);
  if (GetMenuState(popup, 2201, MF_BYCOMMAND) != 0xFFFFFFFFu) {
    if (OutputWindow* o = GetOutputWindow()) o->PrepareMenu(popup);
  }
  if (HWND bar = GetTypeBarWindow()) {
    CheckMenuItem(popup, 1318, MF_BYCOMMAND | (IsWindowVisible(bar) ? MF_CHECKED : MF_UNCHECKED));
  }
  CheckMenuItem(popup, 1403, MF_BYCOMMAND | (GetHighlightSetting() ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(popup, 1423, MF_BYCOMMAND | (velto::IsBeepOff() ? MF_UNCHECKED : MF_CHECKED));
  // Every popup but those of the commands lists shows owner-drawn items.
  if (!KeepsPlainItems(popup)) ConvertMenuToOwnerDraw(popup);
  return 0;
}

// Owner-drawn menu items measure and draw themselves.
LRESULT FrameMeasureItem(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam == 0) MeasureMenuItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
  return 0;
}

LRESULT FrameDrawItem(HWND, UINT, WPARAM, LPARAM lParam) {
  DrawMenuItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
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
    {WM_INITMENUPOPUP, FrameInitMenuPopup},
    {WM_MEASUREITEM, FrameMeasureItem},
    {WM_DRAWITEM, FrameDrawItem},
    {6061, FrameShowDeskMessage},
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
    const int h = HeightOf(projectBar);
    MoveWindow(projectBar, 0, top, width, h, TRUE);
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
    MoveWindow(status, 0, height - h, width, h, TRUE);
    bottom -= h;
  }
  HWND kinds = kvShell->GetBarWindow(FrameBar::KindBar);
  if (kinds && IsWindow(kinds) && IsWindowVisible(kinds)) {
    const int w = WidthOf(kinds);
    MoveWindow(kinds, width - w, top, w, std::max(0, bottom - top), TRUE);
  }
  return 0;
}

LRESULT FrameCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= 45000) return 0;
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  OutputWindow* output = GetOutputWindow();
  switch (id) {
    case 2201:
      if (output) output->Show(!output->IsVisible());
      return 1;
    case 2203:
      if (output) output->Clear();
      return 1;
    case 2204:
      if (output) output->ToggleForm();
      return 1;
    case 1101:
      return velto::doc::FrameOpenProject(hwnd);
    case 1113:
      return FrameClose(hwnd, WM_CLOSE, 0, 0);
    case 1699:
      PostMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case 1318:
      ToggleObjectKindBar();
      return 0;
    case 1403:
      SetHighlightSetting(!IsCtrlDown());
      return 0;
    case 1423:
      velto::SetBeepOff(!velto::IsBeepOff());
      return 0;
    case 1420: {
      bool english = false;
      if (kvShell && ChooseLanguage(hwnd, &english)) kvShell->SetLanguage(english, 1000, 0);
      return 0;
    }
    case 1608:
      if (kvShell) kvShell->RunModalDialog("ABOUTDIALOG", SplashDialogProc);
      return 0;
    case 1521:
      if (client) SendMessage(client, WM_MDICASCADE, 0, 0);
      return 0;
    case 1522:
      if (client) SendMessage(client, WM_MDITILE, MDITILE_VERTICAL, 0);
      return 0;
    case 1526:
      if (client) SendMessage(client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
      return 0;
    case 1523:
      if (client) SendMessage(client, WM_MDIICONARRANGE, 0, 0);
      return 0;
    case 1524:
      if (client) {
        HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
        if (active && SendMessage(active, WM_QUERYENDSESSION, 0, 0))
          SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(active), 0);
      }
      return 0;
    case 1525:
      if (client) {
        std::vector<HWND> children;
        for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
        for (HWND c : children) {
          if (IsWindow(c) && !GetWindow(c, GW_OWNER) && IsWindowVisible(c) && SendMessage(c, WM_QUERYENDSESSION, 0, 0))
            SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
        }
      }
      return 0;
    default:
      break;
  }
  // Any other command goes to the active window: the active MDI child, or a modeless dialog.
  HWND active = GetActiveWindow();
  if (active == hwnd || !active) {
    HWND child = client ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (child) return SendMessage(child, message, wParam, lParam);
    return DefFrameProc(hwnd, client, message, wParam, lParam);
  }
  return SendMessage(active, message, wParam, lParam);
}

LRESULT FrameClose(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!kvShell) return DefFrameProc(hwnd, nullptr, message, wParam, lParam);
  // The status line's busy states refuse the close.
  if (StatusLine* s = GetStatusLineObject(); s && s->GetState() != 0 && s->GetState() != 1) {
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
  CreateProjectBar(frame);
  CreateStatusLine(frame);
  if (!GetOutputWindow()) {
    new OutputWindow(frame, kvShell->GetInstance());
    CreateObjectKindBar(frame);
  }
  kvShell->Relayout();
}

void DestroyFrameBars() {
  delete GetOutputWindow();
  DeleteInfoDesk();
  DeleteStatusLine();
}
