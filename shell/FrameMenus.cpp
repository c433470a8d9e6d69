// The frame's menus as they open: command states and marks, the list of open documents and the list of
// subprojects; the status line while an item is selected; the frame's menus on a right click into the
// free area of the MDI client.
#include "Interface/RefBook.h"
#include "experiments/Command.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Subproject.h"
#include "kit/Menus.h"
#include "shell/DesktopKitLeast.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/OutputWindow.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velto::frame {
namespace {

constexpr UINT kFirstDocumentId = 30000;

bool HoldsDirectly(HMENU popup, UINT id) {
  const int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    if (!GetSubMenu(popup, i) && GetMenuItemID(popup, i) == id) return true;
  }
  return false;
}

bool Holds(HMENU popup, UINT id) { return GetMenuState(popup, id, MF_BYCOMMAND) != 0xFFFFFFFFu; }

void Check(HMENU popup, UINT id, bool on) {
  CheckMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

bool IsTableCommand(UINT id) {
  for (const MessageWorker* e = GetCommandTable(); e->handler; ++e) {
    if (e->message == id) return true;
  }
  return false;
}

// Every table command of the popup and its submenus gets the state the program allows now.
void SetStates(HMENU popup, int depth = 0) {
  if (depth > 8) return;
  const int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    if (HMENU sub = GetSubMenu(popup, i)) {
      SetStates(sub, depth + 1);
      continue;
    }
    const UINT id = GetMenuItemID(popup, i);
    if (id == 0xFFFFFFFFu || id == 2203 || id == 2204 || !IsTableCommand(id)) continue;
    EnableMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION | (IsCommandEnabled(id) ? MF_ENABLED : MF_GRAYED));
  }
}

kvstring ResText(int id) {
  kvstring text;
  LoadResString(text, id);
  return text;
}

// Deletes the items after the last fixed item whose ids are at least `from` (or, with below, less than
// `below`) going back from the end; true when something was deleted.
bool DeleteTail(HMENU popup, bool documents) {
  bool deleted = false;
  for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) {
    if (GetSubMenu(popup, i)) break;
    const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
    const UINT id = GetMenuItemID(popup, i);
    if (documents) {
      if (id < kFirstDocumentId || (state & MF_SEPARATOR)) break;
    } else {
      // The subproject list and its separator.
      if (!(state & MF_SEPARATOR) && id >= 1000) break;
    }
    DeleteMenu(popup, static_cast<UINT>(i), MF_BYPOSITION);
    deleted = true;
  }
  return deleted;
}

void BuildDocumentList(HMENU popup) {
  const bool rebuilt = DeleteTail(popup, true);
  manager* current = GetCurrentManager();
  if (!current || !kvShell) return;
  project* p = current->GetProject();
  const bool enabled = IsModelEditable() && p && (!current->IsProjectBusy() || [] {
                         StatusLine* s = GetStatusLineObject();
                         return !s || s->GetState() == 0;
                       }());
  // The separator before the entries is made once; a rebuild finds it in place.
  const int n = GetMenuItemCount(popup);
  const bool separatorLast = n > 0 && (GetMenuState(popup, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR);
  if (!rebuilt && !separatorLast) AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  for (VeltoDoc* d : kvShell->GetDocuments()) {
    manager* m = d->GetManager();
    kvstring name = m->GetFileName();
    if (name.IsEmpty()) name = ResText(8);
    const kvstring text = ResText(m->IsJournalView() ? 135 : 45) + "-[" + name + "]";
    UINT flags = MF_STRING;
    if (m == current) flags |= MF_CHECKED;
    if (!enabled) flags |= MF_GRAYED;
    AppendMenu(popup, flags, static_cast<UINT_PTR>(d->GetNumber()), text.c_str());
  }
}

void BuildSubprojectList(HMENU popup) {
  DeleteTail(popup, false);
  manager* m = GetCurrentManager();
  if (!m || !m->GetMainProject()) return;
  project* current = m->GetProject();
  const bool enabled = IsModelEditable() && (!current || !m->IsProjectBusy());
  const UINT grey = enabled ? 0u : static_cast<UINT>(MF_GRAYED);
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  assembly* mainRoot = m->GetMainProject()->GetRoot();
  kvstring file = mainRoot ? mainRoot->GetFilePath() : kvstring();
  if (file.IsEmpty()) file = ResText(8);
  const bool mainCurrent = m->GetCurrentSubproject() == nullptr;
  AppendMenu(popup, MF_STRING | grey | (mainCurrent ? MF_CHECKED : 0u), 0, (ResText(201) + " - [" + file + "]").c_str());
  int number = 1;
  for (subProject* s : m->GetSubprojects()) {
    if (!s || !s->GetRoot()) continue;
    kvstring name;
    s->GetRoot()->GetFullName(name);
    const bool marked = s == m->GetCurrentSubproject() && !mainCurrent;
    AppendMenu(popup, MF_STRING | grey | (marked ? MF_CHECKED : 0u), static_cast<UINT_PTR>(number++),
               (name + " - [" + s->GetRoot()->GetFilePath() + "]").c_str());
  }
}

}  // namespace

LRESULT FrameInitMenuPopup(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  HMENU popup = reinterpret_cast<HMENU>(wParam);
  if (!popup || !kvShell) return 0;
  // The states are set even while the commands are locked; the lock is put back at the end.
  const bool locked = kvShell->AreCommandsLocked();
  kvShell->SetCommandsLocked(false);

  if (Holds(popup, 2201)) {
    if (OutputWindow* o = GetOutputWindow()) {
      o->PrepareMenu(popup);
      // Nothing to clear in an empty window.
      HWND list = o->GetListBox();
      if (o->PendingCount() == 0 && (!list || SendMessage(list, LB_GETCOUNT, 0, 0) <= 0))
        EnableMenuItem(popup, 2203, MF_BYCOMMAND | MF_GRAYED);
    }
  }
  if (Holds(popup, 2205)) velto::iface::UpdateRefBookMenu(popup);
  if (HoldsDirectly(popup, 3010)) BuildCommandsMenu(popup);
  SetStates(popup);

  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  const bool research = p && p->IsFixed();
  if (Holds(popup, 1107)) {
    assembly* root = m ? m->GetRoot() : nullptr;
    JournalSerialize* stored = m ? m->GetProjectJournal() : nullptr;
    const bool recording = root && root->TestFlags(assembly::kPacked) && stored && m->IsPackedJournalRecording();
    Check(popup, 1107, recording);
  }
  if (Holds(popup, 1201)) {
    const bool journalView = m && m->IsJournalView();
    Check(popup, 1201, p && research && (!m->GetJournal() || !journalView));
    Check(popup, 1210, p && !research);
    Check(popup, 1213, p && research && m->GetJournal() && journalView);
  }
  Check(popup, 1421, p && p->GetAutoAttaching().IsEnabled());
  if (HWND bar = GetTypeBarWindow()) Check(popup, 1318, IsWindowVisible(bar));
  Check(popup, 1403, GetHighlightSetting());
  Check(popup, 1416, GetProgramProperties().autoRepeatJournal);
  Check(popup, 1423, !velto::IsBeepOff());
  EnableMenuItem(popup, 1325, MF_BYCOMMAND | MF_GRAYED);

  if (HoldsDirectly(popup, 1111)) BuildDocumentList(popup);
  if (HoldsDirectly(popup, 1109)) BuildSubprojectList(popup);

  // The popups show the pictures of the main tool bar's buttons beside the same commands (not those of
  // the commands lists).
  if (!KeepsPlainItems(popup))
    MakeMenuImagesFromToolbar(popup, kvShell->GetBarWindow(FrameBar::MainToolbar), kToolbarStrip);

  if (HWND client = kvShell->GetClient()) {
    if (HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)))
      SendMessage(active, message, wParam, lParam);
  }
  (void)frame;
  kvShell->SetCommandsLocked(locked);
  return 0;
}

LRESULT FrameMenuSelect(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  const UINT flags = HIWORD(static_cast<DWORD_PTR>(wParam));
  if (flags == 0xFFFF && !lParam) return 0;
  StatusLine* status = GetStatusLineObject();
  if (!status) return 0;
  if (mvkCommand* c = FindCommandByMenuId(static_cast<int>(LOWORD(wParam)))) {
    const kvstring name = c->GetName();
    if (!name.IsEmpty()) {
      status->SetText(name, false);
      return 0;
    }
  }
  if (status->GetState() == 0 || status->GetState() == 1) status->SetText(ResText(127), false);
  return 0;
}

LRESULT FrameParentNotify(HWND frame, UINT, WPARAM wParam, LPARAM lParam) {
  if (LOWORD(static_cast<DWORD_PTR>(wParam)) != WM_RBUTTONDOWN || !kvShell) return 0;
  HWND client = kvShell->GetClient();
  if (!client) return 0;
  POINT pt{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
           static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
  ClientToScreen(frame, &pt);
  // Only a click on the client itself, not into one of its windows.
  RECT area{};
  GetWindowRect(client, &area);
  if (pt.x < area.left || pt.x >= area.right || pt.y < area.top || pt.y >= area.bottom) return 0;
  for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r{};
    if (!IsWindowVisible(c) || !GetWindowRect(c, &r)) continue;
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return 0;
  }
  HMENU bar = kvShell->GetFrameMenu();
  if (!bar) return 0;
  // The frame's menus as one pop-up; their submenus stay the frame's own.
  HMENU popup = CreatePopupMenu();
  const int n = GetMenuItemCount(bar);
  for (int i = 0; i < n; ++i) {
    HMENU sub = GetSubMenu(bar, i);
    if (!sub) continue;
    char text[50] = {};
    GetMenuString(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    AppendMenu(popup, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), text);
  }
  TrackPopupMenu(popup, TPM_LEFTBUTTON, pt.x, pt.y, 0, frame, nullptr);
  while (GetMenuItemCount(popup) > 0) RemoveMenu(popup, 0, MF_BYPOSITION);
  DestroyMenu(popup);
  return 0;
}

}  // namespace velto::frame
