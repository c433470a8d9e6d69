#include "cmddialogs/CommandDialogs.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "experiments/Command.h"
#include "experiments/CommandSequence.h"
#include "experiments/DynamicsCommands.h"
#include "kit/Menus.h"
#include "kit/StatusLine.h"
#include "kvcore/kvstring.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/NameTable.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "texted/Notepad.h"

#include <algorithm>

namespace velto::cmddialogs {
namespace {

using velto::broadcast::kObjectChanged;
using velto::broadcast::kObjectRemoved;
constexpr UINT kPickedChanged = velto::broadcast::kPickedObject;

// "COMMANDALL"
constexpr int kList = 100;
constexpr int kEdit = 101;
constexpr int kRun = 102;
constexpr int kDelete = 103;
constexpr int kClose = 104;
constexpr int kChoose = 105;
constexpr int kRemark = 200;
// "SELECTSYSDYN"
constexpr int kChosenRow = 101;

kvstring NameOf(mvkPassport* c) {
  kvstring name = c->GetName();
  if (name.IsEmpty()) c->GetFullName(name);
  return name;
}

// Each row carries its command as item data (the owner-drawn list paints it from there).
void FillList(HWND dialog, int id, const std::vector<mvkPassport*>& commands) {
  SendDlgItemMessage(dialog, id, LB_RESETCONTENT, 0, 0);
  for (mvkPassport* c : commands) {
    const auto row = SendDlgItemMessage(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(NameOf(c).c_str()));
    SendDlgItemMessage(dialog, id, LB_SETITEMDATA, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(dynamic_cast<mvkCommand*>(c)));
  }
}

mvkPassport* Selected(HWND dialog, int id, const std::vector<mvkPassport*>& commands) {
  const auto i = static_cast<int>(SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0));
  return i >= 0 && i < static_cast<int>(commands.size()) ? commands[static_cast<std::size_t>(i)] : nullptr;
}

void Enable(HWND dialog, std::initializer_list<int> ids, bool on) {
  for (int id : ids)
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, on ? TRUE : FALSE);
}

void ShowRemark(HWND dialog, mvkPassport* c) {
  SetDlgItemText(dialog, kRemark, c && c->HasComment() ? c->GetComment().c_str() : "");
}

HWND Frame() { return kvShell ? kvShell->GetFrame() : nullptr; }

// ---- "COMMANDALL"

enum class Action { None, Edit, Run };

struct CommandAll {
  int filter = 0;
  std::vector<mvkPassport*> commands;
  mvkPassport* chosen = nullptr;
  Action action = Action::None;
};
CommandAll* g_all = nullptr;

bool Busy(manager* m) { return m && m->IsProjectBusy(); }

void InitCommandAll(HWND dialog) {
  CommandAll& d = *g_all;
  d.commands = CommandsForFilter(d.filter);
  FillList(dialog, kList, d.commands);
  manager* m = GetCurrentManager();
  const int state = StatusLine::GetState();
  const bool editorOpen = mvkPassport::IsEditing() || IsTextEditorModified();
  if (!m || m->IsJournalView() || m->GetCommandLockCount() != 0 || (state != 0 && state != 1)) {
    Enable(dialog, {kEdit, kRun, kDelete, kChoose}, false);
  } else if (!Busy(m) && !editorOpen) {
    Enable(dialog, {kRun}, false);
  } else if (editorOpen) {
    Enable(dialog, {kEdit, kRun, kDelete}, false);
  }
  if (Busy(m)) Enable(dialog, {kEdit, kDelete, kChoose}, false);
  ShowRemark(dialog, nullptr);
}

void Choose(HWND dialog, mvkPassport* c, Action action) {
  g_all->chosen = c;
  g_all->action = action;
  EndDialog(dialog, IDOK);
}

void EditSelected(HWND dialog) {
  mvkPassport* c = Selected(dialog, kList, g_all->commands);
  if (c && !c->IsFlag4()) Choose(dialog, c, Action::Edit);
}

void RunSelected(HWND dialog) {
  auto* c = dynamic_cast<mvkCommand*>(Selected(dialog, kList, g_all->commands));
  if (c && c->CanExecute()) Choose(dialog, c, Action::Run);
}

void DeleteSelected(HWND dialog) {
  mvkPassport* c = Selected(dialog, kList, g_all->commands);
  project* p = GetCurrentProject();
  if (!c || c->IsFlag4() || !p) return;
  if (!p->IsSelfContained(c)) {
    // Other objects use it: the dependents dialog shows them and deletes them with the command.
    FillList(dialog, kList, {});
    if (const auto& run = velto::model::GetModelLinks().runDeleteDependentDialog) run(c, true);
    g_all->commands = CommandsForFilter(g_all->filter);
    FillList(dialog, kList, g_all->commands);
    ShowRemark(dialog, nullptr);
    return;
  }
  kvstring name, question;
  c->GetFullName(name);
  LoadResString(question, 20, &name);
  kvstring caption;
  LoadResString(caption, 44);
  if (MessageBox(Frame(), question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  manager* m = GetCurrentManager();
  if (mvkPassport::DeleteObjectWithDependents(c, true, true)) {
    if (m) m->SetModified(true);
  } else {
    GetInfoDesk()->Flush();
  }
  g_all->commands = CommandsForFilter(g_all->filter);
  FillList(dialog, kList, g_all->commands);
  ShowRemark(dialog, nullptr);
}

INT_PTR CALLBACK CommandAllProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_all) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitCommandAll(dialog);
      return TRUE;
    // The list's rows: the command's icon (24 x 24) and its name beside it.
    case WM_MEASUREITEM:
      if (wParam != kList) return FALSE;
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kMenuImageSize + 2;
      return TRUE;
    case WM_DRAWITEM:
      if (wParam != kList) return FALSE;
      return DrawCommandListItem(GetDlgItem(dialog, kList), reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      switch (id) {
        case kList:
          if (code == LBN_SELCHANGE) ShowRemark(dialog, Selected(dialog, kList, g_all->commands));
          if (code == LBN_DBLCLK) {
            g_all->chosen = nullptr;
            g_all->action = Action::None;
            manager* m = GetCurrentManager();
            mvkPassport* c = Selected(dialog, kList, g_all->commands);
            if (Busy(m) && m->GetCommandLockCount() == 0) {
              RunSelected(dialog);
            } else if (Busy(m)) {
            } else if (mvkPassport::IsEditing()) {
              EndDialog(dialog, IDOK);
              if (c && kvShell) kvShell->PostAll(kPickedChanged, 0, reinterpret_cast<LPARAM>(c));
            } else {
              EditSelected(dialog);
            }
          }
          return TRUE;
        case kEdit:
          EditSelected(dialog);
          return TRUE;
        case kRun:
          RunSelected(dialog);
          return TRUE;
        case kDelete:
          DeleteSelected(dialog);
          return TRUE;
        case kClose:
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kChoose:
          if (mvkPassport* c = Selected(dialog, kList, g_all->commands)) {
            EndDialog(dialog, IDOK);
            if (kvShell) kvShell->PostAll(kPickedChanged, 0, reinterpret_cast<LPARAM>(c));
          }
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// ---- "SELECTSYSDYN"

struct SelectMain {
  int kind = 224;
  std::vector<mvkPassport*> commands;
  mvkPassport* row = nullptr;  // the command of list 101
};
SelectMain* g_select = nullptr;

mvkPassport* MainCommandOf(int kind) {
  switch (kind) {
    case 224: return GetActiveDynamicsCommand();
    case 242: return GetActivePosTraceCommand();
    case 245: return GetActiveCondChangeCommand();
    default: return nullptr;
  }
}

// The main command of a kind other than dynamics: the one command of its sub-kind in the project's
// chosen commands.
void SetMainCommandOfKind(int kind, mvkPassport* command) {
  project* p = GetCurrentProject();
  if (!p) return;
  for (mvkPassport* c : std::vector<mvkPassport*>(p->GetCommands()))
    if (c->GetSubtype() == kind) p->RemoveCommand(c);
  if (command) p->AddCommand(command);
  p->RescanCommands();
}

void ShowChosen(HWND dialog, mvkPassport* c) {
  g_select->row = c;
  SendDlgItemMessage(dialog, kChosenRow, LB_RESETCONTENT, 0, 0);
  if (c) SendDlgItemMessage(dialog, kChosenRow, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(NameOf(c).c_str()));
}

void ConfirmMain(HWND dialog) {
  SelectMain& d = *g_select;
  mvkPassport* previous = MainCommandOf(d.kind);
  if (mvkPassport* c = d.row) {
    if (d.kind == 224) SetActiveDynamicsCommand(dynamic_cast<mvkCommand*>(c));
    else SetMainCommandOfKind(d.kind, c);
    manager* m = GetCurrentManager();
    if (m && !m->IsProjectBusy() && c != previous) {
      m->SetModified(true);
      if (d.kind == 224 && kvShell) kvShell->SendAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(c));
    }
  }
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK SelectMainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (!g_select) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      g_select->commands = CommandsForFilter(g_select->kind);
      FillList(dialog, kList, g_select->commands);
      ShowChosen(dialog, MainCommandOf(g_select->kind));
      ShowRemark(dialog, nullptr);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kList:
          if (HIWORD(wParam) == LBN_SELCHANGE) {
            mvkPassport* c = Selected(dialog, kList, g_select->commands);
            ShowRemark(dialog, c);
            ShowChosen(dialog, c);
          }
          return TRUE;
        case IDOK:
          ConfirmMain(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}


// ---- "COMMANDLIST"

constexpr int kSeqName = 100;
constexpr int kSeqAll = 200;
constexpr int kSeqChosen = 201;
constexpr int kSeqAdd = 202;
constexpr int kSeqRemove = 203;
constexpr int kSeqConfirm = 300;
constexpr int kSeqCancel = 301;

struct SequenceEdit {
  ComList* sequence = nullptr;
  kvstring name;                   // the name when the dialog opened (empty: none)
  mvkPassport* openingList = nullptr;
  mvkPassport* madeList = nullptr;  // the list of an earlier confirmation
  std::vector<mvkPassport*> offered;
  std::vector<mvkPassport*> chosen;
};
SequenceEdit* g_seq = nullptr;

// A new, anonymous list of the sequence's project, just before it and under the root assembly.
mvkList* NewMemberList(ComList* sequence) {
  project* p = GetCurrentProject();
  auto* list = new mvkList(2);
  mvkPassport::MarkAnonymous(list, false);
  p->InsertBefore(sequence, list);
  if (mvkPassport* root = p->GetRoot()) {
    root->SetChild(list, true);
    root->RegisterWorker(list);
  }
  return list;
}

void InitSequence(HWND dialog) {
  SequenceEdit& d = *g_seq;
  project* p = GetCurrentProject();
  if (!p) return;
  ComList* s = d.sequence;
  if (s->GetNameIndex() != -1) d.name = s->GetName();
  for (mvkPassport* c : CommandsForFilter(0))
    if (c->GetNumber() < s->GetNumber()) d.offered.push_back(c);
  FillList(dialog, kSeqAll, d.offered);
  d.openingList = s->GetParameterRaw(0);
  for (mvkCommand* m : s->Members())
    if (m) d.chosen.push_back(m);
  FillList(dialog, kSeqChosen, d.chosen);
  kvstring shown = d.name;
  if (shown.IsEmpty()) p->GenerateName(shown, p->GetRoot() ? p->GetRoot()->GetTableObject() : nullptr, 301);
  SetDlgItemText(dialog, kSeqName, shown.c_str());
}

void AddChosen(HWND dialog) {
  if (mvkPassport* c = Selected(dialog, kSeqAll, g_seq->offered)) {
    g_seq->chosen.push_back(c);
    FillList(dialog, kSeqChosen, g_seq->chosen);
  }
}

void RemoveChosen(HWND dialog) {
  const auto i = static_cast<int>(SendDlgItemMessage(dialog, kSeqChosen, LB_GETCURSEL, 0, 0));
  if (i < 0 || i >= static_cast<int>(g_seq->chosen.size())) return;
  g_seq->chosen.erase(g_seq->chosen.begin() + i);
  FillList(dialog, kSeqChosen, g_seq->chosen);
}

void ConfirmSequence(HWND dialog) {
  SequenceEdit& d = *g_seq;
  ComList* s = d.sequence;
  project* p = GetCurrentProject();
  if (!p) return;
  // A fresh list for every confirmation; the one of an earlier, refused confirmation goes.
  mvkPassport* earlier = d.madeList;
  d.madeList = NewMemberList(s);
  s->SetParameter(0, d.madeList, true);
  if (earlier) p->Remove(earlier);
  mvkPassport* list = d.madeList;
  for (std::size_t i = 0; i < d.chosen.size(); ++i)
    list->SetParameterChecked(static_cast<std::int16_t>(i), d.chosen[i], 301, false);
  if (!s->Build()) {
    GetInfoDesk()->Flush();
    return;
  }
  bool changed = false;
  if (!ReadObjectName(dialog, kSeqName, s, &changed)) return;
  if (d.openingList && d.openingList != list) p->Remove(d.openingList);
  d.openingList = nullptr;
  EndDialog(dialog, IDOK);
}

void CancelSequence(HWND dialog) {
  SequenceEdit& d = *g_seq;
  ComList* s = d.sequence;
  s->SetParameter(0, d.openingList, true);
  if (d.madeList && GetCurrentProject()) GetCurrentProject()->Remove(d.madeList);
  d.madeList = nullptr;
  if (!d.name.IsEmpty()) {
    if (mvkPassport* root = GetCurrentProject() ? GetCurrentProject()->GetRoot() : nullptr) {
      if (mvkTableName* table = root->GetTableObject()) {
        const int at = table->FindObject(s);
        if (at >= 0) table->Delete(at);
        table->Add(d.name, s, false);
      }
    }
  }
  EndDialog(dialog, 0);
}

INT_PTR CALLBACK SequenceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (!g_seq) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitSequence(dialog);
      return TRUE;
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/sequence1_p0.htm");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kSeqAll:
          if (HIWORD(wParam) == LBN_DBLCLK) AddChosen(dialog);
          return TRUE;
        case kSeqAdd:
          AddChosen(dialog);
          return TRUE;
        case kSeqRemove:
          RemoveChosen(dialog);
          return TRUE;
        case IDOK:
        case kSeqConfirm:
          ConfirmSequence(dialog);
          return TRUE;
        case IDCANCEL:
        case kSeqCancel:
          CancelSequence(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<mvkPassport*> CommandsForFilter(int filter) {
  std::vector<mvkPassport*> out;
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return out;
  mvkPassport* root = p->GetRoot();
  for (mvkPassport* c : velto::model::detail::Items(*p)) {
    if (!c || c->GetType(false) != 301 || c->IsIndirect() || c->GetOwner() != root) continue;
    const int s = c->GetSubtype();
    const bool match = filter == 0 || (filter >= 224 && filter <= 239 ? s >= 223 && s <= 240 : s == filter);
    if (match) out.push_back(c);
  }
  return out;
}

void RunCommandAllDialog(int filter) {
  if (!GetCurrentProject() || !kvShell) return;
  CommandAll dialog;
  dialog.filter = filter;
  CommandAll* outer = g_all;
  g_all = &dialog;
  DialogBoxParam(kvShell->GetResources(), "COMMANDALL", Frame(), CommandAllProc, filter);
  g_all = outer;
  // What was asked for, once the dialog is gone.
  mvkPassport* c = dialog.chosen;
  if (!c) return;
  switch (dialog.action) {
    case Action::Edit:
      if (auto* sequence = dynamic_cast<ComList*>(c)) EditSequence(sequence);
      else c->Edit();
      break;
    case Action::Run:
      if (auto* command = dynamic_cast<mvkCommand*>(c)) command->Execute(true);
      break;
    case Action::None:
      break;
  }
}

bool RunSelectMainCommandDialog(int kind) {
  if (!GetCurrentProject() || !kvShell) return false;
  SelectMain dialog;
  dialog.kind = kind;
  SelectMain* outer = g_select;
  g_select = &dialog;
  const INT_PTR result = DialogBoxParam(kvShell->GetResources(), "SELECTSYSDYN", Frame(), SelectMainProc, kind);
  g_select = outer;
  return result == IDOK;
}

bool EditSequence(ComList* sequence) {
  project* p = GetCurrentProject();
  if (!sequence || !p || !kvShell) return false;
  mvkPassport* root = p->GetRoot();
  if (!sequence->IsInProject()) {
    p->Add(sequence);
    if (root) root->SetChild(sequence, true);
  }
  p->Renumber(true);
  if (!sequence->GetParameterRaw(0)) sequence->SetParameter(0, NewMemberList(sequence), true);
  SequenceEdit edit;
  edit.sequence = sequence;
  SequenceEdit* outer = g_seq;
  g_seq = &edit;
  const INT_PTR result =
      DialogBoxParam(kvShell->GetResources(), "COMMANDLIST", Frame(), SequenceProc, reinterpret_cast<LPARAM>(sequence));
  g_seq = outer;
  if (result != IDOK) return false;
  if (root) root->RegisterWorker(sequence);
  if (!sequence->IsIndirect()) {
    if (manager* m = GetCurrentManager()) m->SetModified(true);
    kvShell->PostAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(sequence)));
  }
  return true;
}

void NewSequence() {
  if (!GetCurrentProject()) return;
  auto* sequence = new ComList();
  if (!EditSequence(sequence)) mvkPassport::DeleteObjectWithDependents(sequence, false, true);
}

}  // namespace velto::cmddialogs
