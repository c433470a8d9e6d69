#include "desk/ChildDialog.h"

#include "platform/WinToolbar.h"

#include <algorithm>
#include <vector>

namespace {

// Every live child dialog, in creation order (UI thread only).
std::vector<ChildDialog*>& List() {
  static std::vector<ChildDialog*> list;
  return list;
}

MonitorBarHost* HostOf(HWND bar) {
  HWND monitor = bar ? GetParent(bar) : nullptr;
  return dynamic_cast<MonitorBarHost*>(GetWindowObject(monitor));
}

void Check(HWND bar, UINT command, bool on) {
  if (ChildDialog* d = FindChildDialog(bar)) {
    if (auto* m = dynamic_cast<MonitorBar*>(d); m && m->GetToolbar()) {
      SendMessage(m->GetToolbar(), TB_CHECKBUTTON, command, MAKELPARAM(on ? 1 : 0, 0));
    }
  }
}

LRESULT BarCommand(HWND bar, UINT, WPARAM wParam, LPARAM) {
  const UINT id = LOWORD(wParam);
  if (id < 201 || id > 214) return FALSE;
  MonitorBarHost* host = HostOf(bar);
  if (!host) return FALSE;
  switch (id) {
    case 201:
    case 202:
    case 203:
    case 204:
      host->SetDisplayMode(static_cast<int>(id) - 200);
      break;
    case 205:
      host->SetStep(1);
      host->RedrawDiagram();
      break;
    case 206:
      host->SetStep(host->GetStep() + 1);
      host->RedrawDiagram();
      break;
    case 207:
      host->SetStep(std::max(0, host->GetStep() - 1));
      host->RedrawDiagram();
      break;
    case 208:
      if (host->GetThreeState() == 1) {
        host->SetThreeState(0);
        Check(bar, 208, false);
      } else {
        host->SetThreeState(1);
        Check(bar, 208, true);
        Check(bar, 209, false);
      }
      break;
    case 209:
      if (host->GetThreeState() == 2) {
        host->SetThreeState(0);
        Check(bar, 209, false);
      } else {
        host->SetThreeState(2);
        Check(bar, 209, true);
        Check(bar, 208, false);
      }
      break;
    case 210:
      host->RunRangeAndUnits(GetParent(bar));
      break;
    case 211:
      Check(bar, 211, host->ToggleFirstOption());
      break;
    case 212:
      if (host->ToggleSecondOption()) {
        host->RebuildDiagram();
        Check(bar, 212, true);
      } else {
        Check(bar, 212, false);
      }
      break;
    case 213:
      host->ShowCurveInNewMonitor();
      break;
    case 214:
      host->RedrawFull();
      break;
    default:
      return FALSE;
  }
  return TRUE;
}

LRESULT BarNotify(HWND bar, UINT, WPARAM, LPARAM lParam) {
  MonitorBarHost* host = HostOf(bar);
  return host ? host->OnBarNotify(bar, reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
}

const MessageWorker kBarTable[] = {
    {WM_COMMAND, BarCommand},
    {WM_NOTIFY, BarNotify},
    {0, nullptr},
};

}  // namespace

ChildDialog::ChildDialog(HINSTANCE resources, const char* templateName, HWND parent, const MessageWorker* table,
                         LPARAM parameter)
    : table_(table) {
  List().push_back(this);
  HWND made = CreateDialogParam(resources, templateName, parent, ChildDialogProc, parameter);
  if (made) window_ = made;
}

ChildDialog::~ChildDialog() {
  auto& list = List();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

ChildDialog* FindChildDialog(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& list = List();
  for (ChildDialog* d : list) {
    if (d->window_ == hwnd) return d;
  }
  for (ChildDialog* d : list) {
    if (d->table_ && !d->window_) {
      d->window_ = hwnd;
      return d;
    }
  }
  return nullptr;
}

INT_PTR ChildDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ChildDialog* dialog = FindChildDialog(hwnd);
  if (!dialog) return FALSE;
  LRESULT result = 0;
  const bool handled = WalkMessageTable(dialog->GetTable(), hwnd, message, wParam, lParam, &result);
  if (handled) dialog->Update();
  // The window that holds the focused bar looks active, and the active MDI child does not.
  HWND focus = GetFocus();
  if (focus && (focus == hwnd || GetParent(focus) == hwnd) && kvShell && kvShell->GetClient()) {
    HWND parent = GetParent(hwnd);
    HWND active = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0));
    if (active && parent && active != parent) {
      SendMessage(parent, WM_NCACTIVATE, TRUE, 0);
      SendMessage(active, WM_NCACTIVATE, FALSE, 0);
    }
  }
  return handled ? static_cast<INT_PTR>(result) : FALSE;
}

// ---------------------------------------------------------------------------------------------------

const MessageWorker* MonitorBar::Table() { return kBarTable; }

MonitorBar::MonitorBar(HWND monitorWindow)
    : ChildDialog(kvShell ? kvShell->GetResources() : nullptr, "BENCHBARDLG", monitorWindow, kBarTable, 0) {
  if (auto* host = dynamic_cast<MonitorBarHost*>(GetWindowObject(monitorWindow))) host->SetMonitorBar(this);
  Update();
}

void MonitorBar::Update() {
  if (toolbar_ || !GetWindow()) return;
  toolbar_ = CreateWindowEx(WS_EX_WINDOWEDGE, "ToolbarWindow32", "",
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT |
                                TBSTYLE_TOOLTIPS | CCS_TOP,
                            0, 0, 0, 0, GetWindow(), nullptr, kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!toolbar_) return;
  SendMessage(toolbar_, TB_BUTTONSTRUCTSIZE, 20, 0);
  SendMessage(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(24, 24));
  TBADDBITMAP images{kvShell ? kvShell->GetResources() : nullptr, 1000};
  SendMessage(toolbar_, TB_ADDBITMAP, 18, reinterpret_cast<LPARAM>(&images));
  auto button = [](int image, int command, BYTE state, BYTE style) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = state;
    b.fsStyle = style;
    return b;
  };
  const TBBUTTON sep = button(0, 0, 0, TBSTYLE_SEP);
  const TBBUTTON buttons[] = {
      button(-1, 200, TBSTATE_HIDDEN, TBSTYLE_CHECK),
      sep,
      button(0, 210, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      sep,
      button(1, 201, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      button(2, 202, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      button(3, 203, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      button(4, 204, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      sep,
      button(5, 205, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      button(6, 206, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      button(7, 207, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      sep,
      button(8, 208, TBSTATE_ENABLED, TBSTYLE_CHECK | TBSTYLE_GROUP | TBSTYLE_DROPDOWN),
      button(11, 209, TBSTATE_ENABLED, TBSTYLE_CHECK | TBSTYLE_GROUP | TBSTYLE_DROPDOWN),
      sep,
      button(17, 214, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      sep,
      button(14, 211, TBSTATE_ENABLED, TBSTYLE_CHECK),
      button(15, 212, TBSTATE_ENABLED, TBSTYLE_CHECK),
      button(16, 213, TBSTATE_ENABLED, TBSTYLE_BUTTON),
      sep,
  };
  SendMessage(toolbar_, TB_ADDBUTTONS, sizeof buttons / sizeof buttons[0], reinterpret_cast<LPARAM>(buttons));
  SendMessage(toolbar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
}

void MonitorBar::Resize(int width, int) {
  if (!GetWindow()) return;
  RECT r{};
  if (toolbar_) GetWindowRect(toolbar_, &r);
  MoveWindow(GetWindow(), 0, 0, width, (r.bottom - r.top) + 2 * GetSystemMetrics(SM_CYBORDER), TRUE);
  if (toolbar_) SendMessage(toolbar_, TB_AUTOSIZE, 0, 0);
}
