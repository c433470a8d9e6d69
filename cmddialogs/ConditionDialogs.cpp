#include "cmddialogs/ConditionDialogs.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "experiments/ConditionCommands.h"
#include "experiments/FileCommands.h"
#include "files/TextForm.h"
#include "kernel/Condition.h"
#include "kvcore/kvstring.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Globals.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saList.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"
#include "platform/internal/QtBridge.h"
#include "texted/ObjectChoiceDialogs.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAction>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velto::cmddialogs {
namespace {

// Controls of "ConditionEdit" and "ConditionTrace".
constexpr int kCondName = 200;
constexpr int kCondList = 201;
constexpr int kCondMain = 202;
constexpr int kCondPoints = 204;
constexpr int kCondStepTime = 205;
constexpr int kCondChoosePoints = 301;
constexpr int kCondChooseStepTime = 302;
constexpr int kCondAllPoints = 303;
constexpr int kCondLastPoint = 304;
constexpr int kCondAccept = 416;
constexpr int kCondCancel = 417;

constexpr int kCondCommandType = 301;
constexpr int kCondScalarType = 121;
constexpr int kCondFunctionKind = 120;
constexpr int kCondPlainValue = 7;
constexpr int kCondConditionType = 103;
constexpr int kCondReferenceScalar = 4;
constexpr int kCondFinalWord = 129;
constexpr int kCondIncrementWord = 128;
constexpr int kCondAllWord = 130;
constexpr int kCondLastWord = 131;
// Row modes: an increment, a final value, a value only shown.
constexpr int kRowIncrement = 0;
constexpr int kRowFinal = 1;
constexpr int kRowShown = 2;
// Language texts: column titles, the mode menu, the list's tooltips.
constexpr int kTextConditions = 93, kTextMode = 414, kTextValue = 415, kTextShownValue = 82;
constexpr int kTextMenuFinal = 1590, kTextMenuIncrement = 1591;
constexpr int kTextTick = 94, kTextUntick = 95, kTextEditValue = 96;
constexpr UINT kCondCommandChanged = velto::broadcast::kObjectChanged;

struct ConditionRow {
  mvkCondition* condition = nullptr;
  std::string text;  // the value as shown (program text)
  bool ticked = false;
  bool changed = false;
  int mode = kRowShown;
};

struct ConditionEdit {
  mvkCommand* command = nullptr;  // null on the equilibrium sheet's page
  bool trace = false;
  bool equilibrium = false;  // the page of the conditions an equilibrium search holds
  std::vector<mvkCondition*> selected;  // ticked when the dialog opened
  std::vector<ConditionRow> rows;
  QTreeWidget* tree = nullptr;
  bool filling = false;
  bool changed = false;          // a row or a setting was changed by the confirmation
  mvkPassport* madeList = nullptr;
  std::vector<mvkPassport*> madeValues;  // field values read by refused confirmations
  int ValueColumn() const { return equilibrium ? 1 : 2; }
  int ColumnCount() const { return equilibrium ? 2 : 3; }
};
ConditionEdit* g_cond = nullptr;
// The equilibrium sheet's page, prepared before the sheet opens.
ConditionEdit g_equilibriumPage;
ConditionEdit* g_beforeEquilibriumPage = nullptr;

QString CondQt(const kvstring& text) { return QString::fromUtf8(text.ToUtf8().c_str()); }
kvstring CondText(const QString& text) { return kvstring::FromUtf8(text.toUtf8().toStdString()); }

kvstring CondRes(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

kvstring ModeWord(int rowMode) {
  const int code = rowMode == kRowIncrement ? kCondIncrementWord : kCondFinalWord;
  if (const mvkObjectStruct* catalogue = GetObjectStruct()) {
    kvstring word = catalogue->GetWord(code);
    if (!word.IsEmpty()) return word;
  }
  return kvstring(rowMode == kRowIncrement ? "totalIncrement:" : "finalValue:");
}

std::string CondFieldText(HWND dialog, int id) {
  char buffer[512] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  std::string text = buffer;
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}

// What a scalar shows: its text when it has no name of its own, else its full dotted name.
std::string ShownScalar(mvkPassport* obj) {
  if (!obj) return std::string();
  if (obj->IsIndirect() || obj->GetNameIndex() < 0)
    if (auto* v = AsVariable(obj)) return v->GetText().Trim().str();
  return FullNameOf(obj).str();
}

// The text as a scalar of the project, placed before the command (seen from the whole project without
// one); null with the desk's message.
mvkPassport* ScalarFromText(const std::string& text, mvkCommand* command) {
  project* p = GetCurrentProject();
  if (!p || text.empty()) return nullptr;
  mvkPassport* insertion = p->GetInsertionPoint();
  if (command) p->SetInsertionPoint(command);
  mvkPassport* value = CreateObjectFromText(kCondScalarType, command ? command->GetNumber() : -1, kvstring(text));
  p->SetInsertionPoint(insertion);
  if (!value && GetInfoDesk()->GetCount() == 0) GetInfoDesk()->AddMessage(5400, 7);
  return value;
}

// A scalar made for a reading only goes again.
void DropMadeScalar(mvkPassport* value) {
  project* p = GetCurrentProject();
  if (p && value && mvkPassport::IsLiveObject(value) && value->IsIndirect() && value->HasUsers() == 0) p->Remove(value);
}

bool FitsCondition(mvkPassport* value, mvkCondition* c) {
  const saUnits* units = c->GetValueUnits(0);
  return value->ChangeUnits(units ? *units : saUnits());
}

// The conditions the command's list offers, in project order; without a command (the equilibrium's
// page) all but the reforms' conditions.
std::vector<mvkCondition*> OfferedConditions(mvkCommand* command) {
  std::vector<mvkCondition*> out;
  project* p = GetCurrentProject();
  if (!p) return out;
  const bool research = p->IsFixed();
  saList<mvkPassport> all;
  if (assembly* root = p->GetRoot()) root->AllChildren(all, kCondConditionType, p->GetObjectStruct(), false);
  for (ListNode* n = all.GetHeadNode(); n; n = n->next) {
    auto* c = dynamic_cast<mvkCondition*>(static_cast<mvkPassport*>(n->item));
    if (!c || std::find(out.begin(), out.end(), c) != out.end()) continue;
    if (command && !command->IsFlag4() && c->GetNumber() > command->GetNumber()) continue;
    if (!command && (c->GetSubtype() == mvkCondition::kBefore || c->GetSubtype() == mvkCondition::kAfter)) continue;
    if (!c->IsDefined()) continue;
    if (research) {
      bool readable = true;
      for (int k = 0; k < c->GetValueCount() && readable; ++k) {
        double v = 0.0;
        readable = c->GetValue(k, v);
      }
      if (!readable) {
        GetInfoDesk()->Flush();
        continue;
      }
    }
    out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](mvkCondition* a, mvkCondition* b) { return a->GetNumber() < b->GetNumber(); });
  return out;
}

ConditionRow RowOf(mvkCondition* c, const std::vector<mvkCondition*>& selected, bool equilibrium) {
  ConditionRow row;
  row.condition = c;
  row.ticked = std::find(selected.begin(), selected.end(), c) != selected.end();
  if (c->GetValueCount() != 1) return row;
  double value = c->GetTarget();
  row.mode = c->GetTargetMode();
  if (row.mode != kRowFinal && row.mode != kRowIncrement) {
    row.mode = kRowShown;
    value = 0.0;
  }
  mvkPassport* source = c->GetTargetSource();
  if (equilibrium) {
    // The page shows the value the condition has in the project's research state (0 when unreadable).
    row.mode = kRowShown;
    source = nullptr;
    project* p = GetCurrentProject();
    if (!p || !p->IsFixed() || !c->GetValue(0, value)) value = 0.0;
  }
  if (source && mvkPassport::IsLiveObject(source)) {
    row.text = ShownScalar(source);
  } else {
    const saUnits* units = c->GetValueUnits(0);
    std::string text = FormatFloatSpec(13, 5, units ? ToCurrentUnits(*units, value) : value).str();
    text.erase(0, text.find_first_not_of(' '));
    if (units && !units->GetUnitsText().Trim().IsEmpty()) text += " " + units->GetUnitsText().Trim().str();
    row.text = text;
  }
  return row;
}

void ShowRow(QTreeWidgetItem* item, const ConditionRow& row) {
  item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
  item->setToolTip(0, CondQt(CondRes(row.ticked ? kTextUntick : kTextTick)));
  if (row.condition->GetValueCount() == 1) {
    const int valueColumn = g_cond->ValueColumn();
    if (!g_cond->equilibrium) item->setText(1, CondQt(ModeWord(row.mode)));
    item->setText(valueColumn, CondQt(kvstring(row.text)));
    if (!g_cond->equilibrium) item->setToolTip(valueColumn, CondQt(CondRes(kTextEditValue)));
  }
}

void FillConditionList() {
  ConditionEdit& d = *g_cond;
  d.filling = true;
  d.tree->clear();
  d.rows.clear();
  for (mvkCondition* c : OfferedConditions(d.command)) d.rows.push_back(RowOf(c, d.selected, d.equilibrium));
  for (const ConditionRow& row : d.rows) {
    auto* item = new QTreeWidgetItem(d.tree);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setText(0, CondQt(FullNameOf(row.condition)));
    ShowRow(item, row);
  }
  d.filling = false;
}

int RowIndex(QTreeWidgetItem* item) { return item ? g_cond->tree->indexOfTopLevelItem(item) : -1; }

void PickMode(QTreeWidgetItem* item) {
  ConditionEdit& d = *g_cond;
  const int i = RowIndex(item);
  if (i < 0 || d.rows[static_cast<std::size_t>(i)].condition->GetValueCount() != 1) return;
  QMenu menu(d.tree);
  QAction* final = menu.addAction(CondQt(CondRes(kTextMenuFinal)));
  QAction* increment = menu.addAction(CondQt(CondRes(kTextMenuIncrement)));
  QAction* chosen = menu.exec(QCursor::pos());
  if (!chosen) return;
  ConditionRow& row = d.rows[static_cast<std::size_t>(i)];
  row.mode = chosen == increment ? kRowIncrement : kRowFinal;
  (void)final;
  row.changed = true;
  d.filling = true;
  ShowRow(item, row);
  d.filling = false;
}

// A value typed into a cell: it must read as a scalar of the condition's units.
void ValueEdited(QTreeWidgetItem* item) {
  ConditionEdit& d = *g_cond;
  const int i = RowIndex(item);
  if (i < 0) return;
  ConditionRow& row = d.rows[static_cast<std::size_t>(i)];
  const std::string text = CondText(item->text(d.ValueColumn())).Trim().str();
  bool accepted = false;
  if (mvkPassport* value = ScalarFromText(text, d.command)) {
    if (FitsCondition(value, row.condition)) {
      accepted = true;
    } else {
      GetInfoDesk()->Add(1900, 1, FullNameOf(row.condition));
    }
    DropMadeScalar(value);
  }
  if (accepted && text != row.text) {
    row.text = text;
    row.changed = true;
    row.ticked = true;
  }
  if (!accepted) GetInfoDesk()->Flush();
  d.filling = true;
  ShowRow(item, row);
  d.filling = false;
}

void ListClicked(QTreeWidgetItem* item, int column) {
  ConditionEdit& d = *g_cond;
  const int i = RowIndex(item);
  if (i < 0 || d.filling) return;
  ConditionRow& row = d.rows[static_cast<std::size_t>(i)];
  if (column == 0) {
    row.ticked = !row.ticked;
    d.filling = true;
    ShowRow(item, row);
    d.filling = false;
  } else if (column == 1 && !d.equilibrium) {
    PickMode(item);
  } else if (column == d.ValueColumn() && row.condition->GetValueCount() == 1) {
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    d.tree->editItem(item, column);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  }
}

// The list of the conditions: its columns (the conditions, the change and the value; the conditions and
// the value on the equilibrium's page), its clicks and its rows.
void SetUpConditionList(HWND dialog) {
  ConditionEdit& d = *g_cond;
  d.tree = qobject_cast<QTreeWidget*>(platform::internal::WidgetOf(GetDlgItem(dialog, kCondList)));
  if (!d.tree) return;
  const int columns = d.ColumnCount();
  d.tree->setColumnCount(columns);
  d.tree->setRootIsDecorated(false);
  d.tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  if (d.equilibrium)
    d.tree->setHeaderLabels({CondQt(CondRes(kTextConditions)), CondQt(CondRes(kTextShownValue))});
  else
    d.tree->setHeaderLabels({CondQt(CondRes(kTextConditions)), CondQt(CondRes(kTextMode)), CondQt(CondRes(kTextValue))});
  // (The viewport is laid out only when the dialog shows: the list's own client width.)
  const int width = d.tree->contentsRect().width() / columns;
  for (int k = 0; k < columns; ++k) d.tree->setColumnWidth(k, width);
  QObject::connect(d.tree, &QTreeWidget::itemClicked, d.tree, [](QTreeWidgetItem* item, int column) {
    if (g_cond && g_cond->tree) ListClicked(item, column);
  });
  QObject::connect(d.tree, &QTreeWidget::itemChanged, d.tree, [](QTreeWidgetItem* item, int column) {
    if (g_cond && g_cond->tree && !g_cond->filling && column == g_cond->ValueColumn()) ValueEdited(item);
  });
  FillConditionList();
  d.tree->setFocus();
}

void InitConditionDialog(HWND dialog) {
  ConditionEdit& d = *g_cond;
  mvkCommand* c = d.command;
  kvstring name;
  if (c->GetNameIndex() >= 0) {
    name = c->GetName();
  } else if (project* p = GetCurrentProject()) {
    p->GenerateName(name, p->GetRoot() ? p->GetRoot()->GetTableObject() : nullptr, kCondCommandType);
  }
  SetDlgItemText(dialog, kCondName, name.c_str());
  SetUpConditionList(dialog);
  if (d.trace) {
    SetDlgItemText(dialog, kCondPoints, ShownScalar(c->GetParameterRaw(0)).c_str());
    mvkPassport* step = c->GetParameterRaw(2);
    SetDlgItemText(dialog, kCondStepTime, step ? ShownScalar(step).c_str() : "0.0[s]");
    auto* flag = dynamic_cast<mvkFLAG*>(c->GetParam(3));
    const bool last = flag && flag->GetValue() == kCondLastWord;
    CheckDlgButton(dialog, kCondAllPoints, last ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(dialog, kCondLastPoint, last ? BST_CHECKED : BST_UNCHECKED);
  }
  mvkPassport* main = d.trace ? GetActivePosTraceCommand() : GetActiveCondChangeCommand();
  CheckDlgButton(dialog, kCondMain, main == c ? BST_CHECKED : BST_UNCHECKED);
}

void WarnDesk(HWND dialog) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Show(dialog, 44, MB_OK | MB_ICONWARNING);
}

// The rows' values into their conditions' changes; the ticked conditions in row order. False (the rows
// kept) when a changed value does not read or does not fit.
bool ApplyRows(std::vector<mvkCondition*>* ticked) {
  ConditionEdit& d = *g_cond;
  for (ConditionRow& row : d.rows) {
    if (row.ticked) ticked->push_back(row.condition);
    if (row.condition->GetValueCount() != 1) continue;
    if (!row.changed) {
      // A ticked value shown without a change of its own is what it shows: that final value.
      if (!d.equilibrium && row.ticked && row.mode == kRowShown) row.condition->SetTarget(0.0, kRowFinal, nullptr);
      continue;
    }
    mvkPassport* value = ScalarFromText(row.text, d.command);
    if (!value) return false;
    if (!FitsCondition(value, row.condition)) {
      GetInfoDesk()->Add(1900, 1, FullNameOf(row.condition));
      DropMadeScalar(value);
      return false;
    }
    double x = 0.0;
    auto* v = AsVariable(value);
    if (!v || !v->GetCachedValue(&x)) {
      DropMadeScalar(value);
      return false;
    }
    const bool plain = value->GetType(false) == kCondPlainValue;
    if (d.equilibrium) row.condition->SetValue(0, x);  // the page's value holds at once
    else row.condition->SetTarget(x, row.mode == kRowIncrement ? kRowIncrement : kRowFinal, plain ? nullptr : value);
    if (plain) DropMadeScalar(value);
    d.changed = true;
  }
  if (ticked->size() != d.selected.size()) d.changed = true;
  for (mvkCondition* c : *ticked)
    if (std::find(d.selected.begin(), d.selected.end(), c) == d.selected.end()) d.changed = true;
  return true;
}

// A field of the trace as a scalar: the parameter it shows when left as it was.
mvkPassport* TraceField(HWND dialog, int id, mvkPassport* current, bool* ok) {
  ConditionEdit& d = *g_cond;
  *ok = true;
  const std::string text = CondFieldText(dialog, id);
  if (text.empty()) return nullptr;
  if (current && text == ShownScalar(current)) return current;
  mvkPassport* value = ScalarFromText(text, d.command);
  if (!value) {
    *ok = false;
    return nullptr;
  }
  auto* v = AsVariable(value);
  if (value->GetSubtype() == kCondReferenceScalar && v) {
    if (mvkPassport* target = value->GetParam(0)) {
      DropMadeScalar(value);
      value = target;
    }
  }
  d.madeValues.push_back(value);
  d.changed = true;
  return value;
}

// The main command of the kind: the one command of its sub-kind among the project's chosen commands.
void SetMainOfKind(int kind, mvkPassport* command) {
  project* p = GetCurrentProject();
  if (!p) return;
  for (mvkPassport* c : std::vector<mvkPassport*>(p->GetCommands()))
    if (c->GetSubtype() == kind) p->RemoveCommand(c);
  if (command) p->AddCommand(command);
  p->RescanCommands();
}

bool ApplyTraceSettings(HWND dialog) {
  ConditionEdit& d = *g_cond;
  mvkCommand* c = d.command;
  project* p = GetCurrentProject();
  bool ok = true;
  if (CondFieldText(dialog, kCondPoints).empty()) return false;
  mvkPassport* points = TraceField(dialog, kCondPoints, c->GetParameterRaw(0), &ok);
  if (!ok || !points) {
    WarnDesk(dialog);
    return false;
  }
  mvkPassport* step = TraceField(dialog, kCondStepTime, c->GetParameterRaw(2), &ok);
  double dt = 0.0;
  auto* stepValue = step ? AsVariable(step) : nullptr;
  if (!ok || (step && (!stepValue || !stepValue->GetCachedValue(&dt)))) {
    WarnDesk(dialog);
    return false;
  }
  if (step && velto::model::IsZeroValue(dt)) step = nullptr;
  if (points != c->GetParameterRaw(0)) c->SetParameterChecked(0, points, kCondScalarType, false);
  if (step != c->GetParameterRaw(2)) {
    c->SetParameter(2, nullptr, false);
    if (step) c->SetParameterChecked(2, step, kCondScalarType, false);
  }
  auto* flag = dynamic_cast<mvkFLAG*>(c->GetParameterRaw(3));
  const int before = flag ? flag->GetValue() : kCondAllWord;
  if (IsDlgButtonChecked(dialog, kCondLastPoint) == BST_CHECKED) {
    if (!flag) {
      flag = new mvkFLAG(8, 0);
      mvkPassport::MarkAnonymous(flag, false);
      p->InsertBefore(c, flag);
      if (assembly* root = p->GetRoot()) root->SetChild(flag, true);
      c->SetParameter(3, flag, false);
    }
    flag->Set(kCondLastWord);
  } else if (flag) {
    c->SetParameter(3, nullptr, false);  // (the flag goes once the edit is confirmed)
  }
  if (before != (IsDlgButtonChecked(dialog, kCondLastPoint) == BST_CHECKED ? kCondLastWord : kCondAllWord)) d.changed = true;
  return true;
}

void AcceptConditionDialog(HWND dialog) {
  ConditionEdit& d = *g_cond;
  mvkCommand* c = d.command;
  project* p = GetCurrentProject();
  if (!p) return;
  bool renamed = false;
  if (!ReadObjectName(dialog, kCondName, c, &renamed)) {
    WarnDesk(dialog);
    return;
  }
  if (renamed) d.changed = true;
  std::vector<mvkCondition*> ticked;
  if (!ApplyRows(&ticked)) {
    WarnDesk(dialog);
    return;
  }
  // A fresh element list for every confirmation; that of an earlier, refused one goes.
  const int listAt = d.trace ? 1 : 0;
  mvkPassport* opening = c->GetParameterRaw(listAt);
  if (d.madeList) {
    c->SetParameter(static_cast<std::int16_t>(listAt), opening, false);
    mvkPassport* earlier = d.madeList;
    d.madeList = nullptr;
    DropConditionList(earlier);
  }
  if (auto* change = dynamic_cast<ComCondChange*>(c)) change->BuildElementList(ticked);
  else if (auto* trace = dynamic_cast<ComPosTrace*>(c)) trace->BuildElementList(ticked);
  d.madeList = c->GetParameterRaw(listAt);
  if (d.trace && !ApplyTraceSettings(dialog)) return;
  if (!c->Build()) {
    WarnDesk(dialog);
    return;
  }
  if (!mvkPassport::CheckParameterOrder(c, 0)) {
    WarnDesk(dialog);
    return;
  }
  const bool main = IsDlgButtonChecked(dialog, kCondMain) == BST_CHECKED;
  const int kind = d.trace ? 242 : 245;
  mvkPassport* current = d.trace ? GetActivePosTraceCommand() : GetActiveCondChangeCommand();
  if (main && current != c) {
    SetMainOfKind(kind, c);
    d.changed = true;
  } else if (!main && current == c) {
    SetMainOfKind(kind, nullptr);
    d.changed = true;
  }
  // The list the command had goes with the elements only it used.
  if (opening && opening != d.madeList) DropConditionList(opening);
  d.madeList = nullptr;
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ConditionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (!g_cond) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitConditionDialog(dialog);
      return TRUE;
    case WM_HELP:
      // The page of the dialog's mode: the condition change, the position trace or the equilibrium.
      if (kvShell)
        kvShell->ShowHelpTopic(g_cond->equilibrium ? "::/Equilibrium1_p0.htm"
                               : g_cond->trace     ? "::/Position1_p0.htm"
                                                   : "::/changeconditions1_p0.htm");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case kCondAccept:
          AcceptConditionDialog(dialog);
          return TRUE;
        case IDCANCEL:
        case kCondCancel:
          EndDialog(dialog, 0);
          return TRUE;
        case kCondChoosePoints:
        case kCondChooseStepTime:
          // A function of the project, seen from the command, written into the field beside the button.
          if (HWND field = GetDlgItem(dialog, LOWORD(wParam) == kCondChoosePoints ? kCondPoints : kCondStepTime)) {
            if (project* p = GetCurrentProject()) p->Renumber(true);
            SelectObjectDialog::Open(field, kCondFunctionKind, 1, g_cond->command ? g_cond->command->GetNumber() : -1,
                                     true);
          }
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- the equilibrium sheet's page of conditions

void AnswerPage(HWND page, LRESULT answer) { SetWindowLongPtr(page, DWLP_MSGRESULT, answer); }

// The sheet's apply: the ticked conditions become the manager's equilibrium conditions; a value that
// does not read or fit keeps the sheet open on this page.
LRESULT ApplyEquilibriumConditions(HWND page) {
  ConditionEdit& d = *g_cond;
  std::vector<mvkCondition*> ticked;
  if (!d.tree || !ApplyRows(&ticked)) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Show(page, 44, MB_OK | MB_ICONWARNING);
    return PSNRET_INVALID_NOCHANGEPAGE;
  }
  if (manager* m = GetCurrentManager()) m->SetStateConditions(std::vector<mvkPassport*>(ticked.begin(), ticked.end()));
  d.selected = ticked;
  d.rows.clear();
  return PSNRET_NOERROR;
}

}  // namespace

bool PrepareEquilibriumConditionsPage(const std::vector<mvkPassport*>& conditions) {
  if (!GetCurrentProject() || g_cond == &g_equilibriumPage) return false;
  g_equilibriumPage = ConditionEdit{};
  g_equilibriumPage.equilibrium = true;
  for (mvkPassport* obj : conditions)
    if (auto* c = dynamic_cast<mvkCondition*>(obj); c && mvkPassport::IsLiveObject(c)) g_equilibriumPage.selected.push_back(c);
  g_beforeEquilibriumPage = g_cond;
  g_cond = &g_equilibriumPage;
  return true;
}

INT_PTR ConditionEquilibriumPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (g_cond != &g_equilibriumPage) return FALSE;  // not prepared
  INT_PTR taken = FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      // The sheet is centred on the screen.
      if (QWidget* sheet = platform::internal::WidgetOf(GetParent(page))) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
          sheet->move(screen->availableGeometry().center() - QPoint(sheet->width() / 2, sheet->height() / 2));
      }
      SetUpConditionList(page);
      taken = TRUE;
      break;
    }
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<const PSHNOTIFY*>(lParam);
      if (note->hdr.code == PSN_APPLY) {
        AnswerPage(page, ApplyEquilibriumConditions(page));
        taken = TRUE;
      } else if (note->hdr.code == PSN_HELP) {
        if (kvShell) kvShell->ShowHelpTopic("::/equilibrium1_p1.htm");
        taken = TRUE;
      } else if (note->hdr.code == PSN_RESET) {
        g_equilibriumPage.rows.clear();
        AnswerPage(page, 0);
        taken = TRUE;
      }
      break;
    }
    case WM_DESTROY:
      g_equilibriumPage.tree = nullptr;
      break;
    default:
      break;
  }
  return taken;
}

void CloseEquilibriumConditionsPage() {
  if (g_cond != &g_equilibriumPage) return;
  g_equilibriumPage = ConditionEdit{};
  g_cond = g_beforeEquilibriumPage;
  g_beforeEquilibriumPage = nullptr;
}

bool EditConditionCommand(mvkCommand* command) {
  project* p = GetCurrentProject();
  if (!command || !p || !kvShell) return false;
  const bool trace = dynamic_cast<ComPosTrace*>(command) != nullptr;
  if (!trace && !dynamic_cast<ComCondChange*>(command)) return false;
  const int listAt = trace ? 1 : 0;
  const bool isNew = !p->Contains(command);
  const kvstring oldName = command->GetNameIndex() >= 0 ? command->GetName() : kvstring();
  std::vector<mvkPassport*> before;
  for (int i = 0; i < command->GetParameterCount(); ++i) before.push_back(command->GetParameterRaw(i));
  auto* oldFlag = dynamic_cast<mvkFLAG*>(command->GetParameterRaw(3));
  const int oldFlagValue = trace && oldFlag ? oldFlag->GetValue() : kCondAllWord;
  if (isNew) {
    p->Add(command);
    if (assembly* root = p->GetRoot()) root->SetChild(command, true);
    mvkPassport::MarkAnonymous(command, false);
  }
  p->Renumber(true);
  if (trace && !command->GetParameterRaw(0)) {
    mvkPassport* insertion = p->GetInsertionPoint();
    p->SetInsertionPoint(command);
    mvkPassport* points = CreateObjectFromText(kCondScalarType, command->GetNumber(), kvstring("20"));
    p->SetInsertionPoint(insertion);
    if (points) command->SetParameterChecked(0, points, kCondScalarType, false);
  }
  if (!PrepareListedChanges(command->GetParameterRaw(listAt))) return false;
  manager* m = GetCurrentManager();

  ConditionEdit edit;
  edit.command = command;
  edit.trace = trace;
  edit.selected = ListedConditions(command->GetParameterRaw(listAt));
  ConditionEdit* outer = g_cond;
  g_cond = &edit;
  const INT_PTR result = DialogBoxParam(kvShell->GetResources(), trace ? "ConditionTrace" : "ConditionEdit",
                                        kvShell->GetFrame(), ConditionProc, 0);
  g_cond = outer;

  if (result != IDOK) {
    // The command gets back what it had; what the dialog made goes.
    for (int i = 0; i < static_cast<int>(before.size()); ++i)
      if (command->GetParameterRaw(i) != before[static_cast<std::size_t>(i)])
        command->SetParameter(static_cast<std::int16_t>(i), before[static_cast<std::size_t>(i)], false);
    if (oldFlag && trace) oldFlag->Set(oldFlagValue);
    if (edit.madeList && edit.madeList != before[static_cast<std::size_t>(listAt)]) DropConditionList(edit.madeList);
    for (mvkPassport* v : edit.madeValues) DropMadeScalar(v);
    if (!isNew) {
      if (mvkTableName* table = p->GetRoot() ? p->GetRoot()->GetTableObject() : nullptr) {
        const int at = table->FindObject(command);
        if (at >= 0 && table->GetName(at) != oldName) table->Delete(at);
        if (!oldName.IsEmpty() && table->FindObject(command) < 0) table->Add(oldName, command, false);
      }
    }
    return false;
  }
  // Values that the command no longer uses, and those read by refused confirmations, go.
  for (int i = 0; i < static_cast<int>(before.size()); ++i)
    if (i != listAt && command->GetParameterRaw(i) != before[static_cast<std::size_t>(i)])
      DropMadeScalar(before[static_cast<std::size_t>(i)]);
  for (mvkPassport* v : edit.madeValues) DropMadeScalar(v);
  if (assembly* root = p->GetRoot()) root->RegisterWorker(command);
  if ((isNew || edit.changed) && m && !m->IsProjectBusy()) {
    m->SetModified(true);
    kvShell->PostAll(kCondCommandChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(command)));
  }
  return true;
}

void InstallConditionEditors() { SetConditionCommandEditor(&EditConditionCommand); }

}  // namespace velto::cmddialogs
