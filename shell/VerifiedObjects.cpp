#include "shell/VerifiedObjects.h"

#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "kit/ObjectTrees.h"
#include "kit/TypeIcons.h"
#include "model/AutoAttaching.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "ui/ObjectCommands.h"

#include <string>

namespace velto::shell {

namespace {

constexpr int kAttachBox = 100;
constexpr int kVerifiedList = 200;
constexpr int kVerifiedCount = 300;
// Whether the open dialog holds the type icons (one modal dialog at a time).
bool g_verifiedIconsHeld = false;

project* VerifiedProject() {
  manager* m = GetCurrentManager();
  return m ? m->GetProject() : nullptr;
}

void FillVerifiedObjects(HWND dialog) {
  HWND list = GetDlgItem(dialog, kVerifiedList);
  project* p = VerifiedProject();
  int count = 0;
  if (list && p) {
    for (mvkPassport* object : p->GetStateObjects()) {
      if (!object || (object->IsFlag4() && object->IsIndirect())) continue;
      ListView::AddObject(list, object);
      ++count;
    }
  }
  CheckDlgButton(dialog, kAttachBox, p && p->GetAutoAttaching().IsEnabled() ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(dialog, kVerifiedCount, std::to_string(count).c_str());
}

void ApplyAttachBox(HWND dialog) {
  project* p = VerifiedProject();
  if (!p) return;
  AutoAttaching& attach = p->GetAutoAttaching();
  const bool marked = IsDlgButtonChecked(dialog, kAttachBox) == BST_CHECKED;
  if (marked != attach.IsEnabled()) attach.SetEnabled(marked);
}

INT_PTR OnVerifiedListNotify(HWND dialog, const NMHDR* hdr) {
  HWND list = GetDlgItem(dialog, kVerifiedList);
  if (!hdr || hdr->hwndFrom != list) return FALSE;
  if (hdr->code == LVN_ITEMCHANGED) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    // Only a row that became selected is announced: its object is the one the user points at.
    if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED))
      if (mvkPassport* object = ListView::ObjectAt(list, nm->iItem))
        if (kvShell) kvShell->SendAll(velto::broadcast::kHighlight, 0, reinterpret_cast<LPARAM>(object));
    return TRUE;
  }
  if (hdr->code == NM_RCLICK) {
    const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
    if (mvkPassport* object = nm->iItem >= 0 ? ListView::ObjectAt(list, nm->iItem) : nullptr)
      velto::ui::ShowObjectPopupMenu(object, kvstring("PosVerify"));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR VerifiedObjectsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (HWND list = GetDlgItem(dialog, kVerifiedList)) {
        if (g_verifiedIconsHeld) ReleaseTypeIcons();
        g_verifiedIconsHeld = true;
        SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(AcquireTypeIcons()));
        ListView::MakeObjectColumn(list);
      }
      FillVerifiedObjects(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        ApplyAttachBox(dialog);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY:
      return OnVerifiedListNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case WM_DESTROY:
      if (g_verifiedIconsHeld) {
        g_verifiedIconsHeld = false;
        ReleaseTypeIcons();
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void RunVerifiedObjectsDialog() {
  if (kvShell && VerifiedProject()) kvShell->RunModalDialog("POSVERIFY", VerifiedObjectsDialogProc);
}

}  // namespace velto::shell
