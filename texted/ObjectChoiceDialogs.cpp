#include "texted/ObjectChoiceDialogs.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/ObjectTrees.h"
#include "model/AssemblyLeast.h"
#include "model/Function.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinRichEdit.h"
#include "platform/WinTreeView.h"
#include "texted/UnitsChoice.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kFunctionType = 120;
constexpr int kChoiceOk = 506;
constexpr int kChoiceCancel = 507;
constexpr int kSingleTree = 100;
constexpr int kSingleList = 101;
constexpr int kUnitsButton = 200;
constexpr int kUnitsCombo = 201;
constexpr int kSelectTree = 100;
constexpr WORD kComboSelectionChanged = 1;  // CBN_SELCHANGE

TreeListDialogSetup g_treeListSetup;

assembly* RootAssemblyNow() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

kvstring ResourceText(int id) {
  kvstring text;
  LoadResString(text, id);
  return text;
}

// The tip of an object of the tree: the project's remark for the root assembly, else its own remark.
void FillObjectTip(NMTVGETINFOTIP* tip) {
  if (!tip || !tip->pszText || tip->cchTextMax <= 0) return;
  auto* object = reinterpret_cast<mvkPassport*>(tip->lParam);
  kvstring text;
  if (object) {
    assembly* root = RootAssemblyNow();
    if (root && object == root) text = root->GetRemark();
    if (text.IsEmpty()) text = object->GetComment();
  }
  std::snprintf(tip->pszText, static_cast<std::size_t>(tip->cchTextMax), "%s", text.c_str());
}

void GiveImageLists(HWND dialog, int treeId, int listId, HIMAGELIST icons) {
  if (HWND tree = GetDlgItem(dialog, treeId)) SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons));
  if (HWND list = listId >= 0 ? GetDlgItem(dialog, listId) : nullptr) {
    SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));
    ListView::MakeObjectColumn(list);
  }
}

// ---------------------------------------------------------------------------------------------------
// SELECTOBJECTFROMTREE

struct SingleChoice {
  int kind = 0;
  mvkPassport* choice = nullptr;
};
SingleChoice* g_single = nullptr;

void ShowSingleChoice(HWND dialog) {
  HWND list = GetDlgItem(dialog, kSingleList);
  SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  if (g_single->choice) ListView::AddObject(list, g_single->choice);
}

INT_PTR SingleChoiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_single) return FALSE;
  HWND tree = GetDlgItem(dialog, kSingleTree);
  HWND list = GetDlgItem(dialog, kSingleList);
  switch (message) {
    case WM_INITDIALOG: {
      GiveImageLists(dialog, kSingleTree, kSingleList, AcquireTypeIcons());
      TreeView::FillObjectTree(tree, RootAssemblyNow(), g_single->kind);
      if (mvkPassport* initial = g_single->choice) {
        if (HTREEITEM item = TreeView::FindObjectItem(tree, initial, true))
          SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        else
          ShowSingleChoice(dialog);
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->hwndFrom != tree) return FALSE;
      const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      switch (hdr->code) {
        case TVN_ITEMEXPANDING:
          TreeView::ExpandObject(tree, nm, g_single->kind);
          return TRUE;
        case TVN_ITEMEXPANDED:
          TreeView::CollapseIfOtherRoot(tree, nm);
          return TRUE;
        case TVN_GETINFOTIP:
          FillObjectTip(reinterpret_cast<NMTVGETINFOTIP*>(lParam));
          return TRUE;
        case TVN_SELCHANGED:
          // A refused selection keeps the previous choice in view.
          g_single->choice = ListView::ObjectAt(list, 0);
          SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
          if (!TreeView::AddSelectedToList(tree, list, g_single->kind) && g_single->choice) ShowSingleChoice(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case kChoiceOk:
          g_single->choice = ListView::ObjectAt(list, 0);
          ReleaseTypeIcons();
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
        case kChoiceCancel:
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

// ---------------------------------------------------------------------------------------------------
// SELECT_OBJECT

struct SelectState {
  HWND edit = nullptr;
  // Writes the choice where the edit is no control of this layer: the text and the caret's place.
  std::function<void(const kvstring&, int)> write;
  int kind = 0;
  unsigned char compatibleMode = 1;
  int highest = -1;
  bool callTemplate = false;
  std::unique_ptr<UnitsFilterChoice> units;
  // Where the choice goes in the edit: its selection when the dialog opened, then the caret after each
  // choice written (the edit itself forgets its selection once the dialog has the focus).
  CHARRANGE target{0, -1};
};
SelectState* g_select = nullptr;

// Runs what fills or tests the tree in the caller's compatibility mode of the catalogue, the program's
// own mode set back after it.
class CallersCompatibleMode {
 public:
  CallersCompatibleMode() : previous_(mvkObjectStruct::SetCompatibleMode(g_select->compatibleMode)) {}
  ~CallersCompatibleMode() { mvkObjectStruct::SetCompatibleMode(previous_); }
  CallersCompatibleMode(const CallersCompatibleMode&) = delete;
  CallersCompatibleMode& operator=(const CallersCompatibleMode&) = delete;

 private:
  unsigned char previous_;
};

void FillSelectTree(HWND dialog) {
  const CallersCompatibleMode mode;
  TreeView::FillObjectTree(GetDlgItem(dialog, kSelectTree), RootAssemblyNow(), g_select->kind, g_select->units.get(),
                           g_select->highest);
}

// Writes the text over the target range of the edit and puts the caret `caretFromEnd` characters before
// the end of what was written; the caret is the target of the next choice.
void WriteIntoEdit(HWND edit, const kvstring& text, int caretFromEnd, CHARRANGE& target) {
  SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(target.cpMin), target.cpMax);
  CHARRANGE before{};
  SendMessage(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&before));
  SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  const int caret = static_cast<int>(before.cpMin) + static_cast<int>(text.Length()) - caretFromEnd;
  SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(caret), caret);
  target = CHARRANGE{caret, caret};
}

// The choice written into the edit, or handed to the writer.
void WriteChoice(const kvstring& text, int caretFromEnd) {
  if (g_select->write) g_select->write(text, caretFromEnd);
  else WriteIntoEdit(g_select->edit, text, caretFromEnd, g_select->target);
}

void TakeSelected(HWND dialog, const NMTREEVIEW* nm) {
  auto* object = reinterpret_cast<mvkPassport*>(nm->itemNew.lParam);
  if (!object || (!g_select->edit && !g_select->write)) return;
  kvstring name;
  object->GetFullName(name);
  if (object->GetType(false) == kFunctionType && g_select->callTemplate) {
    auto* f = dynamic_cast<function*>(object);
    int caretFromEnd = 0;
    const kvstring text = SelectObjectDialog::CallTemplate(name, f ? f->GetArgCount() : 0, &caretFromEnd);
    WriteChoice(text, caretFromEnd);
    PostMessage(dialog, WM_CLOSE, 0, 0);
    return;
  }
  bool passes = false;
  {
    const CallersCompatibleMode mode;
    passes = TreeView::PassesFilterKind(object, g_select->kind);
  }
  if (passes) {
    // The caret one character past the name.
    WriteChoice(name, -1);
    PostMessage(dialog, WM_CLOSE, 0, 0);
  }
}

// The unit text of a function's value or argument, "[  ]" when it holds no bracket.
kvstring UnitsTextOf(const saUnits* units) {
  kvstring text = units ? units->GetUnitsText() : kvstring();
  if (!strchr(text.c_str(), '[')) text = "[  ]";
  return text;
}

void FillFunctionTip(NMTVGETINFOTIP* tip) {
  auto* object = reinterpret_cast<mvkPassport*>(tip->lParam);
  auto* f = object && object->GetType(false) == kFunctionType ? dynamic_cast<function*>(object) : nullptr;
  if (!f) {
    FillObjectTip(tip);
    return;
  }
  kvstring text;
  if (!f->GetComment().IsEmpty()) {
    text += f->GetComment();
    text += ";\n";
  }
  text += ResourceText(359);
  text += " - ";
  text += UnitsTextOf(f->GetUnits());
  text += ";\n";
  const int n = f->GetArgCount();
  if (n > 0) {
    text += ResourceText(360);
    text += ":\n";
    for (int i = 1; i <= n; ++i) {
      text += std::to_string(i).c_str();
      text += ") ";
      text += UnitsTextOf(f->GetArgUnits(static_cast<short>(i)));
      text += ";\n";
    }
  }
  std::snprintf(tip->pszText, static_cast<std::size_t>(tip->cchTextMax), "%s", text.c_str());
}

INT_PTR SelectObjectProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_select) return FALSE;
  HWND tree = GetDlgItem(dialog, kSelectTree);
  switch (message) {
    case WM_INITDIALOG:
      GiveImageLists(dialog, kSelectTree, -1, AcquireTypeIcons());
      g_select->units = std::make_unique<UnitsFilterChoice>(dialog, kUnitsButton, kUnitsCombo, nullptr);
      FillSelectTree(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->hwndFrom != tree) return FALSE;
      const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      switch (hdr->code) {
        case TVN_ITEMEXPANDING: {
          const CallersCompatibleMode mode;
          TreeView::ExpandObject(tree, nm, g_select->kind, g_select->units.get(), g_select->highest);
          return TRUE;
        }
        case TVN_ITEMEXPANDED:
          TreeView::CollapseIfOtherRoot(tree, nm);
          return TRUE;
        case TVN_GETINFOTIP:
          FillFunctionTip(reinterpret_cast<NMTVGETINFOTIP*>(lParam));
          return TRUE;
        case TVN_SELCHANGED:
          TakeSelected(dialog, nm);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kUnitsButton:
          g_select->units->SetEnabled(IsDlgButtonChecked(dialog, kUnitsButton) == BST_CHECKED);
          FillSelectTree(dialog);
          return TRUE;
        case kUnitsCombo:
          if (HIWORD(wParam) == kComboSelectionChanged) {
            g_select->units->ReadSelection();
            FillSelectTree(dialog);
          }
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      g_select->units.reset();
      ReleaseTypeIcons();
      if (g_select->edit) SetFocus(g_select->edit);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

void SetTreeListDialogSetup(const TreeListDialogSetup& setup) { g_treeListSetup = setup; }
const TreeListDialogSetup& GetTreeListDialogSetup() { return g_treeListSetup; }
kvstring& TreeListDialogName() {
  static kvstring name;
  return name;
}

INT_PTR TreeListDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const TreeListDialogSetup& s = g_treeListSetup;
  HWND tree = GetDlgItem(dialog, s.treeId);
  HWND list = GetDlgItem(dialog, s.listId);
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dialog, DWLP_USER, lParam);
      GiveImageLists(dialog, s.treeId, s.listId, AcquireTypeIcons());
      TreeView::FillObjectTree(tree, RootAssemblyNow(), s.filterKind);
      if (s.nameId >= 0) SetDlgItemText(dialog, s.nameId, TreeListDialogName().c_str());
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr) return FALSE;
      const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      switch (hdr->code) {
        case TVN_ITEMEXPANDING:
          if (hdr->hwndFrom == tree) TreeView::ExpandObject(tree, nm, s.filterKind);
          return TRUE;
        case TVN_ITEMEXPANDED:
          if (hdr->hwndFrom == tree) TreeView::CollapseIfOtherRoot(tree, nm);
          return TRUE;
        case TVN_GETINFOTIP:
          FillObjectTip(reinterpret_cast<NMTVGETINFOTIP*>(lParam));
          return TRUE;
        case NM_DBLCLK:
          if (hdr->hwndFrom == tree || hdr->hwndFrom == list) TreeView::AddSelectedToList(tree, list, s.filterKind);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_HELP:
      if (kvShell && !s.helpTopic.IsEmpty()) kvShell->ShowHelpTopic(s.helpTopic);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == s.addId) {
        TreeView::AddSelectedTreeToList(tree, list, s.filterKind, false, true);
        return TRUE;
      }
      if (id == s.deleteId) {
        ListView::DeleteSelected(list);
        return TRUE;
      }
      if (id == s.helpId) {
        if (kvShell && !s.helpTopic.IsEmpty()) kvShell->ShowHelpTopic(s.helpTopic);
        return TRUE;
      }
      if (id == IDOK || id == kChoiceOk) {
        if (auto* out = reinterpret_cast<saList<mvkPassport>*>(GetWindowLongPtr(dialog, DWLP_USER))) {
          out->Clear();
          const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
          for (int i = 0; i < count; ++i)
            if (mvkPassport* o = ListView::ObjectAt(list, i)) out->AppendAtEnd(o);
        }
        if (s.nameId >= 0) {
          char buffer[256] = {};
          GetDlgItemText(dialog, s.nameId, buffer, sizeof buffer);
          TreeListDialogName() = buffer;
        }
        ReleaseTypeIcons();
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL || id == kChoiceCancel) {
        ReleaseTypeIcons();
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

bool ChooseObjectManagerObjects(saList<mvkPassport>& out, kvstring& name) {
  if (!kvShell || !RootAssemblyNow()) return false;
  TreeListDialogSetup setup;
  setup.filterKind = 8;
  setup.helpTopic = "::/ChangeStructure1_p2.htm";
  SetTreeListDialogSetup(setup);
  TreeListDialogName() = name;
  const INT_PTR result = DialogBoxParam(kvShell->GetResources(), "ObjectManager", kvShell->GetFrame(), TreeListDialogProc,
                                        reinterpret_cast<LPARAM>(&out));
  if (result != IDOK) return false;
  name = TreeListDialogName();
  return true;
}

mvkPassport* SelectObjectFromTree(int filterKind, const kvstring& dottedName) {
  assembly* root = RootAssemblyNow();
  if (!kvShell || !root) return nullptr;
  SingleChoice state;
  state.kind = filterKind;
  state.choice = dottedName.IsEmpty() ? nullptr : root->FindChild(dottedName);
  SingleChoice* outer = g_single;
  g_single = &state;
  const int result = kvShell->RunModalDialog("SELECTOBJECTFROMTREE", SingleChoiceProc);
  g_single = outer;
  return result != 0 ? state.choice : nullptr;
}

kvstring SelectObjectDialog::CallTemplate(const kvstring& name, int arguments, int* caretFromEnd) {
  kvstring text = name;
  text += "( ";
  for (int i = 1; i < arguments; ++i) text += ", ";
  text += ")";
  if (caretFromEnd) *caretFromEnd = arguments > 0 ? 2 * arguments : 2;
  return text;
}

void SelectObjectDialog::Open(HWND edit, int filterKind, unsigned char compatibleMode, int highest, bool callTemplate) {
  if (!kvShell || !RootAssemblyNow() || !IsWindow(edit)) return;
  SelectState state;
  state.edit = edit;
  SendMessage(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&state.target));
  state.kind = filterKind;
  state.compatibleMode = compatibleMode;
  state.highest = highest;
  state.callTemplate = callTemplate;
  SelectState* outer = g_select;
  g_select = &state;
  HWND parent = GetParent(edit);
  if (parent) EnableWindow(parent, FALSE);
  DialogBoxParam(kvShell->GetResources(), "SELECT_OBJECT", edit, SelectObjectProc, 0);
  if (parent) EnableWindow(parent, TRUE);
  SetFocus(edit);
  g_select = outer;
}

void SelectObjectDialog::Choose(HWND owner, int filterKind, unsigned char compatibleMode, int highest, bool callTemplate,
                                const std::function<void(const kvstring&, int)>& write) {
  if (!kvShell || !RootAssemblyNow() || !write) return;
  SelectState state;
  state.write = write;
  state.kind = filterKind;
  state.compatibleMode = compatibleMode;
  state.highest = highest;
  state.callTemplate = callTemplate;
  SelectState* outer = g_select;
  g_select = &state;
  DialogBoxParam(kvShell->GetResources(), "SELECT_OBJECT", owner ? owner : kvShell->GetFrame(), SelectObjectProc, 0);
  g_select = outer;
}
