#include "cmddialogs/DynamicsEditors.h"

#include "cmddialogs/IntegrationDialogs.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "experiments/DynamicsCommands.h"
#include "files/TextForm.h"
#include "kvcore/kvstring.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "platform/WinControls.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace velto::cmddialogs {
namespace {

constexpr int kTitle = 222;
constexpr int kName = 100;
constexpr int kFirstValue = 101;  // duration; the steps and tolerances follow
constexpr int kMainBox = 201;
constexpr int kRemarkButton = 200;
constexpr int kCommandType = 301;
constexpr int kScalarType = 121;
constexpr UINT kCommandChanged = velto::broadcast::kObjectChanged;

struct DynamicsEdit {
  ComDynamics* command = nullptr;
  bool automatic = true;
  // What each value field showed at the start: a field left as it was keeps the command's parameter
  // (the shown text is rounded to five digits).
  std::vector<std::string> shown = std::vector<std::string>(6);
  int fields() const { return automatic ? 6 : 2; }
};
DynamicsEdit* g_edit = nullptr;

const saUnits& TimeUnits() {
  static const saUnits time(1.0, 0, 0, 1, 0, 0, 0, 3);
  return time;
}

// A value in the current units of its dimension, exponent form, with the unit text.
std::string ShowValueWithUnits(HWND dialog, int id, double si, bool isTime) {
  kvstring text = isTime ? FormatFloatSpec(12, 5, ToCurrentUnits(TimeUnits(), si)) + TimeUnits().GetUnitsText()
                         : FormatFloatSpec(12, 5, si);
  std::string trimmed = text.str();
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  SetDlgItemText(dialog, id, trimmed.c_str());
  return trimmed;
}

std::string FieldText(HWND dialog, int id) {
  char buffer[256] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

bool ParameterValue(mvkPassport* command, int i, double* out) {
  mvkPassport* p = command->GetParam(i);
  auto* v = p ? AsVariable(p) : nullptr;
  return v && v->GetCachedValue(out);
}

// A time parameter's value in seconds. A bare number is a time in the current unit system's time unit,
// and stays bare until the command is checked: it is converted here as the check would convert it.
double TimeInSeconds(mvkPassport* command, int i, double value) {
  mvkPassport* p = command->GetParam(i);
  const saUnits* u = p ? p->GetUnits() : nullptr;
  return p && (!u || u->IsDimensionless()) ? FromCurrentUnits(TimeUnits(), value) : value;
}

void WarnOver(HWND dialog) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Show(dialog, 44, MB_OK | MB_ICONWARNING);
}

void InitEditor(HWND dialog) {
  DynamicsEdit& d = *g_edit;
  ComDynamics* c = d.command;
  SetDlgItemText(dialog, kTitle, GetMethodTitle(c->GetSubtype()).c_str());
  d.shown[0] = ShowValueWithUnits(dialog, kFirstValue, TimeInSeconds(c, 0, c->GetDuration()), true);
  manager* m = GetCurrentManager();
  const double settings[5] = {d.automatic ? (m ? m->initialStep : 0.0) : (m ? m->constantStep : 0.0),
                              m ? m->minStep : 0.0, m ? m->maxStep : 0.0, m ? m->absTolerance : 0.0,
                              m ? m->relTolerance : 0.0};
  for (int i = 1; i < d.fields(); ++i) {
    double v = settings[i - 1];
    if (ParameterValue(c, i, &v) && i <= 3) v = TimeInSeconds(c, i, v);
    d.shown[static_cast<std::size_t>(i)] = ShowValueWithUnits(dialog, kFirstValue + i, v, i <= 3);
  }
  kvstring name;
  if (c->GetNameIndex() >= 0) {
    name = c->GetName();
  } else if (project* p = GetCurrentProject()) {
    mvkTableName* table = p->GetRoot() ? p->GetRoot()->GetTableObject() : nullptr;
    p->GenerateName(name, table, kCommandType);
  }
  SetDlgItemText(dialog, kName, name.c_str());
  CheckDlgButton(dialog, kMainBox, GetActiveDynamicsCommand() == c ? BST_CHECKED : BST_UNCHECKED);
}

// The field's text as a value object of the project, placed before the command; null with the desk's
// message pending.
mvkPassport* ReadValueField(HWND dialog, int id, mvkPassport* command) {
  std::string text = FieldText(dialog, id);
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  InfoDesk* desk = GetInfoDesk();
  if (text.empty()) {
    desk->AddMessage(5400, 3);
    return nullptr;
  }
  project* p = GetCurrentProject();
  mvkPassport* insertion = p->GetInsertionPoint();
  p->SetInsertionPoint(command);
  mvkPassport* value = CreateObjectFromText(kScalarType, command->GetNumber(), kvstring(text));
  p->SetInsertionPoint(insertion);
  if (!value && desk->GetCount() == 0) desk->AddMessage(5400, 7);
  return value;
}

bool ConfirmEditor(HWND dialog) {
  DynamicsEdit& d = *g_edit;
  ComDynamics* c = d.command;
  bool renamed = false;
  if (!ReadObjectName(dialog, kName, c, &renamed)) return false;
  project* p = GetCurrentProject();
  p->Renumber(true);
  for (int i = 0; i < d.fields(); ++i) {
    if (c->GetParameterRaw(i) && FieldText(dialog, kFirstValue + i) == d.shown[static_cast<std::size_t>(i)]) continue;
    mvkPassport* value = ReadValueField(dialog, kFirstValue + i, c);
    if (!value) {
      WarnOver(dialog);
      return false;
    }
    c->SetParameterChecked(static_cast<std::int16_t>(i), value, kScalarType, false);
  }
  if (!c->Build() || !c->Verify()) {
    WarnOver(dialog);
    return false;
  }
  manager* m = GetCurrentManager();
  const bool main = IsDlgButtonChecked(dialog, kMainBox) == BST_CHECKED;
  if (main && GetActiveDynamicsCommand() != c) {
    if (m) m->SetModified(true);
    SetActiveDynamicsCommand(c);
  } else if (!main && GetActiveDynamicsCommand() == c) {
    if (m) m->SetModified(true);
    SetActiveDynamicsCommand(nullptr);
  }
  if (mvkPassport* root = p->GetRoot()) root->RegisterWorker(c);
  return true;
}

INT_PTR CALLBACK DynamicsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitEditor(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (ConfirmEditor(dialog)) EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kRemarkButton:  // the remark editor is not part of this build
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

double ValueOrNaN(mvkPassport* p) {
  double v = NAN;
  if (auto* var = p ? AsVariable(p) : nullptr) var->GetCachedValue(&v);
  return v;
}

}  // namespace

bool EditDynamicsCommand(ComDynamics* command) {
  project* p = GetCurrentProject();
  if (!command || !p || !kvShell) return false;
  DynamicsEdit edit;
  edit.command = command;
  edit.automatic = dynamic_cast<ComDynamicsAuto*>(command) != nullptr;
  std::vector<mvkPassport*> before;
  for (int i = 0; i < command->GetParameterCount(); ++i) before.push_back(command->GetParameterRaw(i));
  const bool isNew = !p->Contains(command);
  const kvstring oldName = isNew ? kvstring() : command->GetName();
  const kvstring oldRemark = command->HasComment() ? command->GetComment() : kvstring();
  // In seconds, as the confirmed values are once checked: a bare time is in the project's time unit.
  const double oldDuration = TimeInSeconds(command, 0, command->GetDuration());
  std::vector<double> oldValues;
  for (int i = 0; i < static_cast<int>(before.size()); ++i) {
    const double v = ValueOrNaN(before[static_cast<std::size_t>(i)]);
    oldValues.push_back(i >= 1 && i <= 3 ? TimeInSeconds(command, i, v) : v);
  }
  if (isNew) {
    p->Add(command);
    if (mvkPassport* root = p->GetRoot()) root->SetChild(command, true);
    mvkPassport::MarkAnonymous(command, false);
  }
  manager* m = GetCurrentManager();
  const bool wasModified = m && m->IsModified();

  DynamicsEdit* outer = g_edit;
  g_edit = &edit;
  const INT_PTR result = DialogBoxParam(kvShell->GetResources(), edit.automatic ? "RKF_AUTO5" : "RK_CONST4",
                                        kvShell->GetFrame(), DynamicsProc, 0);
  g_edit = outer;

  if (result != IDOK) {
    if (!isNew)
      for (int i = 0; i < static_cast<int>(before.size()); ++i)
        if (command->GetParameterRaw(i) != before[static_cast<std::size_t>(i)])
          command->SetParameterChecked(static_cast<std::int16_t>(i), before[static_cast<std::size_t>(i)], kScalarType,
                                       false);
    return false;
  }
  bool changed = isNew || wasModified || command->GetName() != oldName ||
                 (command->HasComment() ? command->GetComment() : kvstring()) != oldRemark;
  for (int i = 0; i < static_cast<int>(before.size()) && !changed; ++i) {
    mvkPassport* now = command->GetParameterRaw(i);
    if (now == before[static_cast<std::size_t>(i)]) continue;
    const double was = i == 0 ? oldDuration : oldValues[static_cast<std::size_t>(i)];
    const double is = i == 0 ? command->GetDuration() : ValueOrNaN(now);
    changed = !before[static_cast<std::size_t>(i)] || !(std::fabs(is - was) <= 1e-12 * std::fmax(1.0, std::fabs(was)));
  }
  if (changed) {
    if (m) m->SetModified(true);
    kvShell->PostAll(kCommandChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(command)));
  }
  return true;
}

void InstallDynamicsEditors() { velto::experiments::SetDynamicsCommandEditor(&EditDynamicsCommand); }

}  // namespace velto::cmddialogs
