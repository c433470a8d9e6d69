#include "Interface/SetGroundDialog.h"

#include "Interface/InterfaceMain.h"
#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "elements/bodies/Body.h"
#include "kit/ObjectTrees.h"
#include "kit/TypeIcons.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinTreeView.h"
#include "platform/WinUser.h"

namespace {

constexpr int kGroundBodyType = 112;
constexpr int kGroundTree = 100;
constexpr int kGroundList = 101;
constexpr int kGroundOk = 506;
constexpr int kGroundCancel = 507;

// Whether the project was busy when the dialog opened: the dialog then only shows the ground in force.
bool g_groundBusy = false;

project* GroundProject() { return GetCurrentProject(); }

void ShowGroundInList(HWND list, mvkPassport* body) {
  SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  if (body) ListView::AddObject(list, body);
}

void GroundInit(HWND dialog) {
  HWND tree = GetDlgItem(dialog, kGroundTree);
  HWND list = GetDlgItem(dialog, kGroundList);
  HIMAGELIST icons = AcquireTypeIcons();
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons));
  SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));
  ListView::MakeObjectColumn(list);
  manager* m = GetCurrentManager();
  g_groundBusy = m && m->IsProjectBusy();
  project* p = GroundProject();
  TreeView::FillObjectTree(tree, p ? p->GetRoot() : nullptr, kGroundBodyType);
  mvkPassport* ground = p ? p->GetGround() : nullptr;
  if (!ground) return;
  if (g_groundBusy) ShowGroundInList(list, ground);
  // Selecting the ground's item shows it in the list (through the selection's notice) and opens the
  // branch it lies in.
  if (HTREEITEM item = TreeView::FindObjectItem(tree, ground, true))
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  else if (!g_groundBusy)
    ShowGroundInList(list, ground);
}

void GroundPicked(HWND dialog, const NMTREEVIEW* nm) {
  if (g_groundBusy) return;
  HWND tree = GetDlgItem(dialog, kGroundTree);
  HWND list = GetDlgItem(dialog, kGroundList);
  mvkPassport* picked = TreeView::ObjectOf(tree, nm->itemNew.hItem);
  if (!picked) return;
  if (kvShell)
    kvShell->SendAll(velto::broadcast::kHighlight, reinterpret_cast<WPARAM>(dialog), reinterpret_cast<LPARAM>(picked));
  // Only a classic body can carry the project's inertial frame.
  auto* b = picked->GetType(false) == kGroundBodyType ? dynamic_cast<body*>(picked) : nullptr;
  if (!b || !b->IsClassic()) return;
  SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  if (!TreeView::AddSelectedToList(tree, list, kGroundBodyType)) ListView::AddObject(list, picked);
}

void GroundAccept(HWND dialog) {
  project* p = GroundProject();
  mvkPassport* choice = ListView::ObjectAt(GetDlgItem(dialog, kGroundList), 0);
  if (g_groundBusy || !p || !p->GetRoot() || !choice || choice == p->GetGround()) return;
  if (manager* m = GetCurrentManager()) m->SetModified(true);
  p->GetRoot()->SetGroundBody(choice);
  p->ApplySettingObject(401, 1, choice, p->GetRoot());
  p->MarkModelForRebuild();
  if (kvShell) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(choice));
}

}  // namespace

INT_PTR SetGroundDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      GroundInit(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      HWND tree = GetDlgItem(dialog, kGroundTree);
      if (!hdr || hdr->hwndFrom != tree) return FALSE;
      const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      switch (hdr->code) {
        case TVN_ITEMEXPANDING:
          TreeView::ExpandObject(tree, nm, kGroundBodyType);
          return TRUE;
        case TVN_ITEMEXPANDED:
          TreeView::CollapseIfOtherRoot(tree, nm);
          return TRUE;
        case TVN_SELCHANGED:
          GroundPicked(dialog, nm);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case kGroundOk:
          GroundAccept(dialog);
          ReleaseTypeIcons();
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
        case kGroundCancel:
          ReleaseTypeIcons();
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

int ShowSetGroundDialog(HWND parent) {
  (void)parent;
  if (!kvShell || !GroundProject()) return 0;
  return kvShell->RunModalDialog("SETGROUND", SetGroundDialogProc);
}
