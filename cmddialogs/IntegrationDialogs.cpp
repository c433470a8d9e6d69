#include "cmddialogs/IntegrationDialogs.h"
#include "cmddialogs/ConditionDialogs.h"

#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "kvcore/kvstring.h"
#include "model/Globals.h"
#include "model/Manager.h"
#include "model/catalogue/Registries.h"
#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace velto::cmddialogs {
namespace {

// The combo-box messages the platform's combo boxes answer.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;

// Controls of the method dialog.
constexpr int kAutoRadio = 113;
constexpr int kConstRadio = 114;
constexpr int kAutoCombo = 119;
constexpr int kConstCombo = 120;
constexpr int kSettingsButton = 117;
constexpr int kHelpButton = 118;
constexpr int kConfirm = 506;
constexpr int kCancel = 507;
constexpr int kInitialStep = 107;
constexpr int kMinStep = 115;
constexpr int kMaxStep = 116;
constexpr int kAbsTolerance = 110;
constexpr int kRelTolerance = 111;
constexpr int kConstStep = 112;
constexpr int kAutoFrame = 300;
constexpr int kAutoLast = 306;
constexpr int kConstFirst = 310;
constexpr int kConstFrame = 311;
constexpr int kConstLast = 312;
// Further controls of the equilibrium page.
constexpr int kIterations = 201;
constexpr int kPrediction = 202;
constexpr int kBasePoints = 203;
constexpr int kStepsPerPoint = 204;

// The method rows that have a title: {method index, language text}. Rows of the method tables without
// a menu command (text-form kinds only) are not offered.
struct MethodTitle {
  int methodIndex;
  int textId;
};
constexpr MethodTitle kTitles[] = {{2, 372}, {4, 373}, {6, 374}, {1, 375}, {3, 376}, {5, 377}};

int TitleIdOf(const IntegrationMethodRow& row) {
  if (row.menuCommand == 0) return 0;
  for (const MethodTitle& t : kTitles)
    if (t.methodIndex == row.methodIndex) return t.textId;
  return 0;
}

std::vector<const IntegrationMethodRow*> TitledRows(const IntegrationMethodRow* rows) {
  std::vector<const IntegrationMethodRow*> out;
  for (; rows->subtype != 0; ++rows)
    if (TitleIdOf(*rows) != 0) out.push_back(rows);
  return out;
}

kvstring Text(int id) {
  kvstring text;
  LoadResString(text, id);
  return text;
}

// A number field: the exponent form of width 13 and precision 5, remembered as the field's last text.
struct NumberFields {
  std::vector<std::pair<int, kvstring>> shown;
  void Show(HWND dialog, int id, double value) {
    const kvstring text = FormatFloatSpec(13, 5, value);
    SetDlgItemText(dialog, id, text.c_str());
    for (auto& s : shown)
      if (s.first == id) {
        s.second = text;
        return;
      }
    shown.emplace_back(id, text);
  }
  // Strict: the whole text (blanks around it aside) must be a number. An invalid field gets its last
  // shown text back.
  bool Read(HWND dialog, int id, double* value) {
    if (velto::ReadNumberField(dialog, id, value)) return true;
    for (const auto& s : shown)
      if (s.first == id) SetDlgItemText(dialog, id, s.second.c_str());
    return false;
  }
};

bool ReadUnsigned(HWND dialog, int id, std::int32_t* value) {
  char buffer[64] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  const char* begin = buffer;
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  const unsigned long v = std::strtoul(begin, &end, 10);
  if (end == begin || *begin == '-') return false;
  while (*end == ' ') ++end;
  if (*end != '\0' || v > 0x7FFFFFFFul) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

void ShowItem(HWND dialog, int id, bool show) {
  if (HWND item = GetDlgItem(dialog, id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

// The dialog's height so that its bottom lies `below` pixels under the top (or bottom) of a control.
void FitHeightTo(HWND dialog, int id, bool toBottom, int below) {
  HWND item = GetDlgItem(dialog, id);
  RECT d{}, c{};
  if (!item || !GetWindowRect(dialog, &d) || !GetWindowRect(item, &c)) return;
  const int edge = toBottom ? c.bottom : c.top;
  SetWindowPos(dialog, nullptr, 0, 0, d.right - d.left, edge + below - d.top, SWP_NOMOVE | SWP_NOZORDER);
}

// ---- "SELMETHODDIALOG2"

struct MethodDialog {
  manager* m = nullptr;
  std::vector<const IntegrationMethodRow*> autoRows;
  std::vector<const IntegrationMethodRow*> constRows;
  NumberFields fields;
  bool autoShown = false;
  bool constShown = false;
};
MethodDialog* g_method = nullptr;

int SelectedRow(HWND dialog, int combo, const std::vector<const IntegrationMethodRow*>& rows) {
  const auto i = static_cast<int>(SendDlgItemMessage(dialog, combo, CB_GETCURSEL, 0, 0));
  return i >= 0 && i < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(i)]->methodIndex : -1;
}

void ShowGroup(HWND dialog, bool automatic) {
  ShowItem(dialog, kAutoCombo, automatic);
  ShowItem(dialog, kConstCombo, !automatic);
}

void InitMethodDialog(HWND dialog) {
  MethodDialog& d = *g_method;
  d.autoRows = TitledRows(GetAutoStepMethods());
  d.constRows = TitledRows(GetConstStepMethods());
  SendDlgItemMessage(dialog, kAutoCombo, CB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(dialog, kConstCombo, CB_RESETCONTENT, 0, 0);
  for (const IntegrationMethodRow* row : d.autoRows)
    SendDlgItemMessage(dialog, kAutoCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(TitleIdOf(*row)).c_str()));
  for (const IntegrationMethodRow* row : d.constRows)
    SendDlgItemMessage(dialog, kConstCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(TitleIdOf(*row)).c_str()));
  SendDlgItemMessage(dialog, kAutoCombo, CB_SETCURSEL, 0, 0);
  SendDlgItemMessage(dialog, kConstCombo, CB_SETCURSEL, 0, 0);
  // The group of the manager's method; a method of neither list (kinds of the text form only) starts
  // in the automatic group.
  bool automatic = true;
  for (std::size_t i = 0; i < d.constRows.size(); ++i)
    if (d.constRows[i]->methodIndex == d.m->methodIndex) {
      automatic = false;
      SendDlgItemMessage(dialog, kConstCombo, CB_SETCURSEL, i, 0);
    }
  for (std::size_t i = 0; i < d.autoRows.size(); ++i)
    if (d.autoRows[i]->methodIndex == d.m->methodIndex) SendDlgItemMessage(dialog, kAutoCombo, CB_SETCURSEL, i, 0);
  CheckRadioButton(dialog, kAutoRadio, kConstRadio, automatic ? kAutoRadio : kConstRadio);
  ShowGroup(dialog, automatic);
  // The settings start hidden: the dialog ends just below the top of the automatic group's frame.
  for (int id = kAutoFrame; id <= kAutoLast; ++id) ShowItem(dialog, id, false);
  for (int id = kConstFirst; id <= kConstLast; ++id) ShowItem(dialog, id, false);
  for (int id : {kInitialStep, kMinStep, kMaxStep, kAbsTolerance, kRelTolerance, kConstStep}) ShowItem(dialog, id, false);
  FitHeightTo(dialog, kAutoFrame, false, 2);
}

void ShowSettings(HWND dialog) {
  MethodDialog& d = *g_method;
  for (int id : {kAutoRadio, kConstRadio, kSettingsButton, kAutoCombo, kConstCombo})
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, FALSE);
  if (IsDlgButtonChecked(dialog, kAutoRadio) == BST_CHECKED) {
    FitHeightTo(dialog, kAutoFrame, true, 15);
    for (int id = kAutoFrame; id <= kAutoLast; ++id) ShowItem(dialog, id, true);
    const std::pair<int, double> values[] = {{kInitialStep, d.m->initialStep},
                                             {kMinStep, d.m->minStep},
                                             {kMaxStep, d.m->maxStep},
                                             {kAbsTolerance, d.m->absTolerance},
                                             {kRelTolerance, d.m->relTolerance}};
    for (const auto& [id, value] : values) {
      ShowItem(dialog, id, true);
      d.fields.Show(dialog, id, value);
    }
    d.autoShown = true;
  } else if (IsDlgButtonChecked(dialog, kConstRadio) == BST_CHECKED) {
    FitHeightTo(dialog, kConstFrame, true, 15);
    for (int id = kConstFirst; id <= kConstLast; ++id) ShowItem(dialog, id, true);
    ShowItem(dialog, kConstStep, true);
    d.fields.Show(dialog, kConstStep, d.m->constantStep);
    d.constShown = true;
  }
}

void ConfirmConstant(HWND dialog) {
  MethodDialog& d = *g_method;
  const int method = SelectedRow(dialog, kConstCombo, d.constRows);
  if (method >= 0) d.m->methodIndex = method;
  if (!d.constShown) {
    EndDialog(dialog, IDOK);
    return;
  }
  double step = 0.0;
  if (!d.fields.Read(dialog, kConstStep, &step)) {
    velto::RefuseField(dialog, kConstStep, 25);
    return;
  }
  d.constShown = false;
  if (step < 0.0) {
    velto::RefuseField(dialog, kConstStep, 26);
    return;
  }
  d.m->SetConstantStep(step);
  EndDialog(dialog, IDOK);
}

void ConfirmAutomatic(HWND dialog) {
  MethodDialog& d = *g_method;
  const int method = SelectedRow(dialog, kAutoCombo, d.autoRows);
  if (method >= 0) d.m->methodIndex = method;
  if (!d.autoShown) {
    EndDialog(dialog, IDOK);
    return;
  }
  bool noted = false;
  double initial = 0.0, minimum = 0.0, maximum = 0.0, absolute = 0.0, relative = 0.0;
  if (!d.fields.Read(dialog, kInitialStep, &initial)) {
    velto::RefuseField(dialog, 0, 15);
    return;
  }
  if (initial < 0.0) {
    velto::RefuseField(dialog, kInitialStep, 16);
    noted = true;
  }
  if (!d.fields.Read(dialog, kMinStep, &minimum)) {
    velto::RefuseField(dialog, kMinStep, 17);
    return;
  }
  if (minimum <= 0.0 || velto::model::IsZeroValue(minimum)) {
    velto::RefuseField(dialog, kMinStep, 18);
    return;
  }
  if (!d.fields.Read(dialog, kMaxStep, &maximum)) {
    velto::RefuseField(dialog, kMaxStep, 19);
    return;
  }
  if (maximum < initial || initial < minimum) {
    velto::RefuseField(dialog, kInitialStep, 90);
    return;
  }
  if (!d.fields.Read(dialog, kAbsTolerance, &absolute)) {
    velto::RefuseField(dialog, kAbsTolerance, 20);
    return;
  }
  if (!d.fields.Read(dialog, kRelTolerance, &relative)) {
    velto::RefuseField(dialog, kRelTolerance, 21);
    return;
  }
  if (maximum < minimum) {
    velto::RefuseField(dialog, kMaxStep, 22);
    noted = true;
  }
  if (absolute <= 0.0) {
    velto::RefuseField(dialog, kAbsTolerance, 23);
    noted = true;
  }
  if (relative <= 0.0) {
    velto::RefuseField(dialog, kRelTolerance, 24);
    noted = true;
  }
  d.autoShown = false;
  if (noted) return;
  d.m->absTolerance = absolute;
  d.m->relTolerance = relative;
  d.m->maxStep = maximum;
  d.m->minStep = minimum;
  d.m->initialStep = initial;
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK MethodDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (!g_method) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitMethodDialog(dialog);
      return TRUE;
    case WM_RBUTTONUP:
      g_method->m->methodIndex = IsDlgButtonChecked(dialog, kConstRadio) == BST_CHECKED ? 1 : 2;
      return TRUE;
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/Dynamics1_p1.htm");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kAutoRadio:
          ShowGroup(dialog, true);
          return TRUE;
        case kConstRadio:
          ShowGroup(dialog, false);
          return TRUE;
        case kSettingsButton:
          ShowSettings(dialog);
          return TRUE;
        case kHelpButton:
          if (kvShell) kvShell->ShowHelpTopic("::/Dynamics1_p1.htm");
          return TRUE;
        case IDCANCEL:
        case kCancel:
          g_method->autoShown = g_method->constShown = false;
          EndDialog(dialog, 0);
          return TRUE;
        case IDOK:
        case kConfirm:
          if (IsDlgButtonChecked(dialog, kConstRadio) == BST_CHECKED) ConfirmConstant(dialog);
          else ConfirmAutomatic(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---- "PARAMETEREQULIBRIUM"

struct EquilibriumPage {
  manager* m = nullptr;
  NumberFields fields;
};
EquilibriumPage* g_equilibrium = nullptr;

void EnablePrediction(HWND dialog) {
  const bool on = IsDlgButtonChecked(dialog, kPrediction) == BST_CHECKED;
  for (int id : {kBasePoints, kStepsPerPoint})
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, on ? TRUE : FALSE);
}

void InitEquilibriumPage(HWND dialog) {
  EquilibriumPage& p = *g_equilibrium;
  manager& m = *p.m;
  p.fields.Show(dialog, kInitialStep, m.eqInitialStep);
  p.fields.Show(dialog, kMinStep, m.eqMinStep);
  p.fields.Show(dialog, kMaxStep, m.eqMaxStep);
  p.fields.Show(dialog, kAbsTolerance, m.eqAbsTolerance);
  p.fields.Show(dialog, kRelTolerance, m.eqRelTolerance);
  SetDlgItemText(dialog, kIterations, kvstring(static_cast<int>(m.eqIterations)).c_str());
  SetDlgItemText(dialog, kBasePoints, kvstring(static_cast<int>(m.eqPredictionPoints + 1)).c_str());
  SetDlgItemText(dialog, kStepsPerPoint, kvstring(static_cast<int>(m.eqStepsPerPoint)).c_str());
  CheckDlgButton(dialog, kPrediction, m.eqUsePrediction ? BST_CHECKED : BST_UNCHECKED);
  EnablePrediction(dialog);
}

// The page's acceptance: true when everything was stored.
bool ApplyEquilibriumPage(HWND dialog) {
  EquilibriumPage& p = *g_equilibrium;
  bool noted = false;
  std::int32_t iterations = 0, basePoints = 0, stepsPerPoint = 0;
  // Counts that are not unsigned numbers read as 0, as an unsigned field does.
  if (!ReadUnsigned(dialog, kIterations, &iterations)) iterations = 0;
  if (!ReadUnsigned(dialog, kBasePoints, &basePoints)) basePoints = 0;
  if (basePoints <= 2) {
    velto::RefuseField(dialog, kBasePoints, 96);
    noted = true;
  }
  if (!ReadUnsigned(dialog, kStepsPerPoint, &stepsPerPoint)) stepsPerPoint = 0;
  double initial = 0.0, minimum = 0.0, maximum = 0.0, absolute = 0.0, relative = 0.0;
  if (!p.fields.Read(dialog, kInitialStep, &initial)) {
    velto::RefuseField(dialog, 0, 15);
    return false;
  }
  if (initial < 0.0) {
    velto::RefuseField(dialog, kInitialStep, 16);
    noted = true;
  }
  if (!p.fields.Read(dialog, kMinStep, &minimum)) {
    velto::RefuseField(dialog, 0, 17);
    return false;
  }
  if (minimum <= 0.0) {
    velto::RefuseField(dialog, 0, 18);
    return false;
  }
  if (!p.fields.Read(dialog, kMaxStep, &maximum)) {
    velto::RefuseField(dialog, 0, 19);
    return false;
  }
  if (maximum < minimum) {
    velto::RefuseField(dialog, 0, 22);
    return false;
  }
  if (!p.fields.Read(dialog, kAbsTolerance, &absolute)) {
    velto::RefuseField(dialog, 0, 20);
    return false;
  }
  if (absolute <= 0.0) {
    velto::RefuseField(dialog, 0, 23);
    noted = true;
  }
  if (!p.fields.Read(dialog, kRelTolerance, &relative)) {
    velto::RefuseField(dialog, 0, 21);
    return false;
  }
  if (relative <= 0.0) {
    velto::RefuseField(dialog, 0, 24);
    noted = true;
  }
  if (noted) return false;
  manager& m = *p.m;
  // The tolerances are the project's: a change is one to save.
  if (absolute != m.eqAbsTolerance || relative != m.eqRelTolerance) m.SetModified(true);
  m.eqAbsTolerance = absolute;
  m.eqRelTolerance = relative;
  m.eqMaxStep = maximum;
  m.eqMinStep = minimum;
  m.eqInitialStep = initial;
  m.eqIterations = iterations;
  m.eqPredictionPoints = basePoints - 1;
  m.eqStepsPerPoint = stepsPerPoint;
  m.eqUsePrediction = IsDlgButtonChecked(dialog, kPrediction) == BST_CHECKED;
  return true;
}

// The second page of the equilibrium settings' sheet: the sheet's apply stores the settings, or keeps
// the sheet open.
INT_PTR CALLBACK EquilibriumPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_equilibrium) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitEquilibriumPage(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) != kPrediction) return FALSE;
      EnablePrediction(dialog);
      return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<const PSHNOTIFY*>(lParam)->hdr.code == PSN_HELP) {
        if (kvShell) kvShell->ShowHelpTopic("::/equilibrium1_p1.htm");
        return TRUE;
      }
      if (reinterpret_cast<const PSHNOTIFY*>(lParam)->hdr.code != PSN_APPLY) return FALSE;
      SetWindowLongPtr(dialog, DWLP_MSGRESULT, ApplyEquilibriumPage(dialog) ? PSNRET_NOERROR : PSNRET_INVALID);
      return TRUE;
    default:
      return FALSE;
  }
}

HINSTANCE Resources() { return kvShell ? kvShell->GetResources() : nullptr; }
HWND OwnerOr(HWND owner) { return owner ? owner : (kvShell ? kvShell->GetFrame() : nullptr); }

}  // namespace

bool RunIntegrationMethodDialog(HWND owner, manager* m) {
  if (!m) return false;
  MethodDialog dialog;
  dialog.m = m;
  MethodDialog* outer = g_method;
  g_method = &dialog;
  const INT_PTR result = DialogBoxParam(Resources(), "SELMETHODDIALOG2", OwnerOr(owner), MethodDialogProc, 0);
  g_method = outer;
  return result == IDOK;
}

bool RunEquilibriumSettingsDialog(HWND owner, manager* m) {
  if (!m) return false;
  // The conditions page starts from the manager's equilibrium conditions.
  if (!PrepareEquilibriumConditionsPage(m->stateConditions)) {
    GetInfoDesk()->Flush();
    return false;
  }
  EquilibriumPage parameters;
  parameters.m = m;
  EquilibriumPage* outer = g_equilibrium;
  g_equilibrium = &parameters;
  PROPSHEETPAGE pages[2]{};
  const char* templates[2] = {"ConditionEqulibrium", "PARAMETEREQULIBRIUM"};
  const DLGPROC procs[2] = {ConditionEquilibriumPageProc, EquilibriumPageProc};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof(PROPSHEETPAGE);
    pages[i].dwFlags = PSP_HASHELP;
    pages[i].hInstance = Resources();
    pages[i].pszTemplate = templates[i];
    pages[i].pfnDlgProc = procs[i];
  }
  const kvstring caption = Text(104);
  PROPSHEETHEADER header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = OwnerOr(owner);
  header.hInstance = Resources();
  header.pszCaption = caption.c_str();
  header.nPages = 2;
  header.nStartPage = 0;
  header.ppsp = pages;
  const INT_PTR result = PropertySheet(&header);
  g_equilibrium = outer;
  CloseEquilibriumConditionsPage();
  return result > 0;
}

kvstring GetMethodTitle(int subKind) {
  for (const IntegrationMethodRow* rows : {GetConstStepMethods(), GetAutoStepMethods()})
    for (; rows->subtype != 0; ++rows)
      if (rows->subtype == subKind) {
        const int id = TitleIdOf(*rows);
        return id ? Text(id) : kvstring();
      }
  return kvstring();
}

}  // namespace velto::cmddialogs
