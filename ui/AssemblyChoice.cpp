#include "ui/AssemblyChoice.h"

#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "ui/AssemblyPreview.h"
#include "ui/BenchWindow.h"

#include <string>
#include <utility>
#include <vector>

namespace velto::ui {

namespace {

constexpr int kChoicePicture = 100, kChoiceList = 101, kChoiceName = 102, kChoiceShow = 200, kChoiceCancel = 201;
constexpr int kChoiceAssemblyType = 102;

struct AssemblyChoice {
  BenchWindow* view = nullptr;
  std::vector<assembly*> listed;
  HBITMAP preview = nullptr;
};
AssemblyChoice g_choice;

void ListAssemblies(mvkPassport* owner, int depth, std::vector<std::pair<assembly*, int>>& out) {
  for (mvkPassport* c : velto::model::detail::Items(owner->GetChildren())) {
    auto* a = dynamic_cast<assembly*>(c);
    if (!a || c->GetType(false) != kChoiceAssemblyType) continue;
    out.emplace_back(a, depth);
    ListAssemblies(a, depth + 1, out);
  }
}

assembly* ChosenAssembly(HWND dialog) {
  const LRESULT row = SendDlgItemMessage(dialog, kChoiceList, LB_GETCURSEL, 0, 0);
  if (row < 0 || row >= static_cast<LRESULT>(g_choice.listed.size())) return nullptr;
  return g_choice.listed[static_cast<std::size_t>(row)];
}

// An unnamed assembly goes by its file.
kvstring ChoiceName(assembly* a) {
  kvstring name;
  if (a->GetName().IsEmpty()) return kvstring("[") + a->GetFilePath() + "]";
  a->GetFullName(name, '.');
  return name;
}

// The chosen assembly's name, and its picture as the view would show it: the view's orientation, display
// settings and kind of picture.
void ShowChoice(HWND dialog, assembly* a) {
  SetDlgItemText(dialog, kChoiceName, ChoiceName(a).c_str());
  if (!g_choice.view) return;
  ShellWaitCursor wait;
  velto::render::Display3D& display = g_choice.view->GetDisplay();
  const SIZE size = PreviewSize(dialog, kChoicePicture);
  ShowPreview(dialog, kChoicePicture, nullptr, &g_choice.preview);
  HBITMAP bitmap = RenderAssemblyBitmap(size.cx, size.cy, a, g_choice.view->GetOrientation(), nullptr,
                                        display.GetSettings().IsShaded(), &display.GetSettings());
  ShowPreview(dialog, kChoicePicture, bitmap, &g_choice.preview);
}

// The dialog is over: its picture goes and the view draws again (the preview borrowed its objects).
void EndChoice(HWND dialog, INT_PTR result) {
  ShowPreview(dialog, kChoicePicture, nullptr, &g_choice.preview);
  BenchWindow* view = g_choice.view;
  g_choice = {};
  EndDialog(dialog, result);
  if (view) view->Redraw();
}

INT_PTR CALLBACK AssemblyChoiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g_choice.view = reinterpret_cast<BenchWindow*>(lParam);
      g_choice.listed.clear();
      manager* m = g_choice.view ? g_choice.view->GetManager() : nullptr;
      project* p = m ? m->GetProject() : nullptr;
      assembly* root = p ? p->GetRoot() : nullptr;
      if (!root) return TRUE;
      std::vector<std::pair<assembly*, int>> all{{root, 0}};
      ListAssemblies(root, 1, all);
      for (const auto& [a, depth] : all) {
        const kvstring text = kvstring(std::string(static_cast<std::size_t>(2 * depth), ' ').c_str()) +
                              (a == root ? a->GetFilePath() : ChoiceName(a));
        SendDlgItemMessage(dialog, kChoiceList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        g_choice.listed.push_back(a);
        if (a == g_choice.view->GetShownAssembly()) {
          SendDlgItemMessage(dialog, kChoiceList, LB_SETCURSEL, g_choice.listed.size() - 1, 0);
          ShowChoice(dialog, a);
        }
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kChoiceList: {
          if (HIWORD(wParam) != LBN_SELCHANGE) return FALSE;
          if (assembly* a = ChosenAssembly(dialog)) ShowChoice(dialog, a);
          return TRUE;
        }
        case kChoiceShow:
        case IDOK: {
          assembly* a = ChosenAssembly(dialog);
          if (!a || !g_choice.view) return TRUE;
          g_choice.view->ShowChosenAssembly(a);
          EndChoice(dialog, IDOK);
          return TRUE;
        }
        case kChoiceCancel:
        case IDCANCEL:
          EndChoice(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      EndChoice(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunAssemblyChoice(BenchWindow& view) {
  if (!kvShell || !view.GetManager() || !view.GetManager()->GetProject()) return false;
  return kvShell->RunModalDialogParam("ASSEMBLYCHANGE", AssemblyChoiceProc, reinterpret_cast<LPARAM>(&view), false);
}

}  // namespace velto::ui
