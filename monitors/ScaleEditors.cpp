#include "monitors/ScaleEditors.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Values.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "spectra/Scales.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace velto::monitors {

// The editors' own names (kept apart from those of the other monitor sources compiled with them).
namespace scale_editor {

constexpr int kCentres = 30, kEdges = 31, kUpperRadio = 41, kRelRadio = 42, kCountRadio = 43, kFifthRadio = 44;
constexpr int kLowerEdit = 50, kLowerTaken = 60, kUpperTaken = 61, kCountTaken = 63, kFifthTaken = 64;
constexpr int kBandList = 500, kNameEdit = 200, kMainOk = 300, kMainCancel = 301;
constexpr int kSimpleMean = 112, kBounds = 114, kScaleType = 133;
constexpr WORD kKillFocus = 0x0200;
constexpr UINT kSetReadOnly = 0x00CF;
using velto::broadcast::kObjectChanged;
constexpr UINT kCurrentKind = velto::broadcast::kKindToCreate, kCurrentObject = velto::broadcast::kPickedObject;
constexpr int kFieldGroup = 5300, kNotANumber = 54;

struct ScaleEditorState {
  OmegaSpectrum* scale = nullptr;
  HWND dialog = nullptr;
  bool pageMode = false;
  bool changed = false;
  // Set once the dialog closes: the focus leaving a field then reads nothing back.
  bool closing = false;
  mvkPassport* savedParams[5] = {};
  kvstring savedTexts[5];
  int savedFlag = kBounds;
  // Set when the dialog closed with a change recorded.
  bool editResult = false;
};
ScaleEditorState g_editors[2];

bool IsLinear(OmegaSpectrum* s) { return dynamic_cast<OmegaSpectrumT1*>(s) != nullptr; }

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

kvstring FieldText(HWND dialog, int id) {
  char buffer[512] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return kvstring(buffer);
}

kvstring Number(double x) {
  char out[64];
  FormatFloatSpec(11, 4, x, out);
  return kvstring(out);
}

void SetReadOnly(HWND dialog, int id, bool readOnly) {
  SendDlgItemMessage(dialog, id, kSetReadOnly, readOnly ? TRUE : FALSE, 0);
}

void FlushDesk() {
  if (InfoDesk* desk = GetInfoDesk()) desk->Flush();
}

mvkFLAG* LayoutFlag(OmegaSpectrum* s) { return dynamic_cast<mvkFLAG*>(s->GetParamAt(0, false)); }

// How a parameter object is shown: a named object by its full dotted name, an anonymous one by its text;
// with display units, a value of a dimension by its number in those units (which it then takes).
kvstring ScaleParamText(mvkPassport* obj, const saUnits* display) {
  kvstring text;
  if (!obj->IsIndirect()) {
    obj->GetFullName(text, '.');
    return text;
  }
  mvkBaseVariable* v = AsVariable(obj);
  if (v) text = v->GetText();
  const saUnits* own = obj->GetUnits();
  if (display && v && obj->GetType(false) == 7 && own && !own->IsSameDimension(saUnits())) {
    double x = 0;
    v->GetCachedValue(&x);
    text = Number(ToCurrentUnits(*display, x)) + display->GetUnitsText();
    if (auto* scalar = dynamic_cast<mvkScalar*>(obj)) scalar->SetUnits(*display);
  }
  return text;
}

void FillList(HWND dialog, const std::vector<double>& values, const kvstring& unitText) {
  SendDlgItemMessage(dialog, kBandList, LB_RESETCONTENT, 0, 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const kvstring item = kvstring(std::to_string(i + 1).c_str()) + kvstring(") ") + Number(values[i]) + unitText;
    SendDlgItemMessage(dialog, kBandList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
}

void ChoosePair(HWND dialog, int radio, int first) {
  CheckRadioButton(dialog, first, first + 1, radio);
  const int chosenEdit = kLowerEdit + (radio - kUpperRadio) + 1;
  const int otherEdit = kLowerEdit + (radio == first ? radio + 1 : first) - kUpperRadio + 1;
  SetReadOnly(dialog, chosenEdit, false);
  SetReadOnly(dialog, otherEdit, true);
}

// Shows the scale; in opening mode also the value fields and the saved state.
void Fill(HWND dialog, ScaleEditorState& st, bool opening) {
  OmegaSpectrum* s = st.scale;
  const bool linear = IsLinear(s);
  double lower = 1, upper = 1000, fifth = linear ? 10 : 1, count = 100;
  bool bounds = true, fifthGiven = false;
  saUnits units;
  mvkFLAG* flag = LayoutFlag(s);
  const int flagValue = flag ? flag->GetValue() : kBounds;
  if (opening) st.savedFlag = flagValue;
  if (flagValue == kSimpleMean) bounds = false;
  if (opening) CheckRadioButton(dialog, kCentres, kEdges, bounds ? kEdges : kCentres);
  saUnits displayUnits;
  const saUnits* display = nullptr;
  if (s->HasDisplayUnits()) {
    displayUnits = s->GetDisplayUnits();
    display = &displayUnits;
  }
  if (opening)
    for (int i = 0; i < 5; ++i) {
      st.savedParams[i] = nullptr;
      st.savedTexts[i] = kvstring();
    }
  const int order[5] = {1, 3, 2, linear ? 5 : 4, linear ? 4 : 5};
  for (int k : order) {
    mvkPassport* obj = s->GetParamAt(static_cast<std::int16_t>(k), false);
    if (!obj) continue;
    const kvstring text = ScaleParamText(obj, display);
    double v = 0;
    if (mvkBaseVariable* var = AsVariable(obj)) var->GetCachedValue(&v);
    if (opening) {
      st.savedParams[k - 1] = obj;
      st.savedTexts[k - 1] = text;
      SetDlgItemText(dialog, kLowerEdit + k - 1, text.c_str());
    }
    switch (k) {
      case 1:
        lower = v;
        units = obj->GetUnits() ? *obj->GetUnits() : saUnits();
        break;
      case 2:
        ChoosePair(dialog, kUpperRadio, kUpperRadio);
        upper = v;
        break;
      case 3:
        ChoosePair(dialog, kRelRadio, kUpperRadio);
        upper = lower * v;
        break;
      case 4:
        ChoosePair(dialog, kCountRadio, kCountRadio);
        count = std::trunc(v);
        break;
      default:
        ChoosePair(dialog, kFifthRadio, kCountRadio);
        fifth = v;
        fifthGiven = true;
        break;
    }
  }
  // Layouts without bands show no list.
  int n = static_cast<int>(count);
  const bool noLayout = fifthGiven ? !(fifth > 0) : (n < 1 || (n < 2 && !bounds));
  if (noLayout || (!linear && !(lower > 0 && upper >= lower)) || !(upper >= lower)) {
    SendDlgItemMessage(dialog, kBandList, LB_RESETCONTENT, 0, 0);
    return;
  }
  double centre = 0;
  if (linear) {
    OmegaSpectrumT1::LayoutBands(bounds, fifthGiven, lower, upper, fifth, n);
  } else if (!static_cast<OmegaSpectrumT2*>(s)->LayoutBands(bounds, fifthGiven, lower, upper, centre, fifth, n)) {
    FlushDesk();
    return;
  }
  const kvstring unitText = units.GetUnitsText();
  SetDlgItemText(dialog, kLowerTaken, (Number(ToCurrentUnits(units, lower)) + unitText).c_str());
  SetDlgItemText(dialog, kUpperTaken, (Number(ToCurrentUnits(units, upper)) + unitText).c_str());
  SetDlgItemText(dialog, kCountTaken, std::to_string(n).c_str());
  SetDlgItemText(dialog, kFifthTaken,
                 linear ? (Number(ToCurrentUnits(units, fifth)) + unitText).c_str() : Number(fifth).c_str());
  std::vector<double> values;
  if (linear) {
    const double l = ToCurrentUnits(units, lower), d = ToCurrentUnits(units, fifth);
    const int shown = bounds ? n + 1 : n;
    for (int i = 0; i < shown; ++i) values.push_back(l + i * d);
  } else {
    std::vector<double> edges;
    if (!s->GetBandEdges(edges)) return;
    for (double& e : edges) e = ToCurrentUnits(units, e);
    if (bounds) {
      values = edges;
    } else {
      for (std::size_t j = 0; j + 1 < edges.size(); ++j) values.push_back(std::sqrt(edges[j] * edges[j + 1]));
    }
  }
  FillList(dialog, values, unitText);
}

// A scalar read from the text: of the project when the scale is in one, else the scale's own value.
mvkPassport* MakeScaleValue(const kvstring& text, OmegaSpectrum* scale) {
  if (scale->IsInProject()) return CreateObjectFromText(121, scale->GetNumber(), text);
  double x = 0.0;
  std::optional<std::string> unit;
  if (!ReadNumberWithUnitText(text.c_str(), &x, &unit, {kFieldGroup, kNotANumber})) return nullptr;
  saUnits u;
  const bool withUnits = unit.has_value();
  if (withUnits) {
    try {
      u = saUnits(kvstring(*unit));
    } catch (const VeltoException&) {
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(kFieldGroup, kNotANumber);
      return nullptr;
    }
  }
  auto* v = new mvkValue();
  v->SetRawValue(x);
  v->SetText(text);
  if (withUnits) v->SetUnits(u);
  if (!v->Build()) {
    delete v;
    return nullptr;
  }
  scale->AdoptParameter(v);
  return v;
}

// Reads field f into position k; false after flushing the reader's messages.
bool ReadField(HWND dialog, ScaleEditorState& st, int k, bool* changed) {
  const kvstring e = FieldText(dialog, kLowerEdit + k - 1);
  if (e == st.savedTexts[k - 1]) return true;
  mvkPassport* p = st.scale->GetParamAt(static_cast<std::int16_t>(k), false);
  mvkBaseVariable* v = p ? AsVariable(p) : nullptr;
  if (!p || !v || !(v->GetText() == e)) {
    p = MakeScaleValue(e, st.scale);
    if (!p) {
      FlushDesk();
      return false;
    }
  }
  st.scale->SetParameter(static_cast<std::int16_t>(k), p, true);
  *changed = true;
  st.savedTexts[k - 1] = e;
  return true;
}

// Reads the dialog back into the scale and builds it.
bool ReadBack(HWND dialog, ScaleEditorState& st, bool* changed) {
  const int wanted = Checked(dialog, kCentres) ? kSimpleMean : kBounds;
  if (mvkFLAG* flag = LayoutFlag(st.scale); flag && (st.savedFlag != wanted || flag->GetValue() != wanted)) {
    *changed = true;
    flag->Set(wanted);
  }
  if (!ReadField(dialog, st, 1, changed)) return false;
  const bool upperChosen = Checked(dialog, kUpperRadio);
  if (!ReadField(dialog, st, upperChosen ? 2 : 3, changed)) return false;
  st.scale->SetParameter(upperChosen ? 3 : 2, nullptr, true);
  const bool countChosen = Checked(dialog, kCountRadio);
  if (!ReadField(dialog, st, countChosen ? 4 : 5, changed)) return false;
  st.scale->SetParameter(countChosen ? 5 : 4, nullptr, true);
  if (!st.scale->Build()) {
    FlushDesk();
    return false;
  }
  return true;
}

void Refresh(HWND dialog, ScaleEditorState& st) {
  bool ignored = false;
  if (!ReadBack(dialog, st, &ignored)) {
    SendDlgItemMessage(dialog, kBandList, LB_RESETCONTENT, 0, 0);
    return;
  }
  Fill(dialog, st, false);
}

void Close(HWND dialog, ScaleEditorState& st, bool accepted) {
  st.closing = true;
  if (st.pageMode)
    EndDialog(dialog, accepted ? 1 : 0);
  else
    DestroyWindow(dialog);
}

void OnOk(HWND dialog, ScaleEditorState& st) {
  bool changed = st.pageMode;
  if (!st.pageMode) {
    // Read-only mode: nothing is read back.
    if (GetWindowLongPtr(GetDlgItem(dialog, kNameEdit), GWL_STYLE) & ES_READONLY) {
      DestroyWindow(dialog);
      return;
    }
    if (!ReadObjectName(dialog, kNameEdit, st.scale, &changed)) return;
  }
  if (!ReadBack(dialog, st, &changed)) return;
  for (int i = 0; i < 5 && !changed; ++i)
    changed = st.scale->GetParamAt(static_cast<std::int16_t>(i + 1), false) != st.savedParams[i];
  if (!st.pageMode && changed) {
    if (!project::Verify(st.scale, false)) return;
    if (manager* m = GetCurrentManager()) m->SetModified(true);
  }
  st.changed = changed;
  Close(dialog, st, true);
}

void OnCancel(HWND dialog, ScaleEditorState& st) {
  st.closing = true;
  for (int i = 0; i < 5; ++i) st.scale->SetParameter(static_cast<std::int16_t>(i + 1), st.savedParams[i], true);
  st.changed = false;
  Close(dialog, st, false);
}

void OnInit(HWND dialog, ScaleEditorState& st, OmegaSpectrum* scale) {
  st.scale = scale;
  st.dialog = dialog;
  st.changed = false;
  st.closing = false;
  st.editResult = false;
  Fill(dialog, st, true);
  st.pageMode = GetDlgItem(dialog, kNameEdit) == nullptr;
  if (st.pageMode) return;
  kvstring name;
  if (scale->GetNameIndex() != -1) {
    name = scale->GetName();
  } else if (project* p = GetCurrentProject(); p && p->GetRoot()) {
    p->GenerateName(name, p->GetRoot()->GetTableObject(), kScaleType);
  }
  SetDlgItemText(dialog, kNameEdit, name.c_str());
  project* p = GetCurrentProject();
  const bool editable = p && p->GetRoot() && p->GetRoot()->Contains(scale, true) && !scale->IsFlag4();
  if (!editable)
    for (int id : {kNameEdit, 50, 51, 52, 53, 54}) SetReadOnly(dialog, id, true);
}

INT_PTR ScaleDialogProc(int kind, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ScaleEditorState& st = g_editors[kind];
  switch (message) {
    case WM_INITDIALOG:
      OnInit(dialog, st, reinterpret_cast<OmegaSpectrum*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      if (!st.scale || st.dialog != dialog || st.closing) return FALSE;
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK:
        case kMainOk:
          OnOk(dialog, st);
          return TRUE;
        case IDCANCEL:
        case kMainCancel:
          OnCancel(dialog, st);
          return TRUE;
        case kCentres:
        case kEdges:
          if (code == BN_CLICKED) Refresh(dialog, st);
          return TRUE;
        case kUpperRadio:
        case kRelRadio:
        case kCountRadio:
        case kFifthRadio:
          if (Checked(dialog, id)) {
            ChoosePair(dialog, id, id <= kRelRadio ? kUpperRadio : kCountRadio);
            Refresh(dialog, st);
          }
          return TRUE;
        default:
          if (id >= kLowerEdit && id <= kLowerEdit + 4 && code == kKillFocus) {
            Refresh(dialog, st);
            return TRUE;
          }
          return FALSE;
      }
    }
    case WM_DESTROY:
      if (st.dialog == dialog) {
        st.editResult = st.changed;
        for (int i = 0; i < 5; ++i) {
          st.savedParams[i] = nullptr;
          st.savedTexts[i] = kvstring();
        }
        st.scale = nullptr;
        st.dialog = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace scale_editor

INT_PTR LinearScaleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return scale_editor::ScaleDialogProc(0, dialog, message, wParam, lParam);
}

INT_PTR LogScaleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return scale_editor::ScaleDialogProc(1, dialog, message, wParam, lParam);
}

HWND OpenScaleEditor(int kind) { return kind == 0 || kind == 1 ? scale_editor::g_editors[kind].dialog : nullptr; }

bool RunScalePage(OmegaSpectrum* scale) {
  if (!kvShell || !scale) return false;
  const bool linear = scale_editor::IsLinear(scale);
  if (!linear && !dynamic_cast<OmegaSpectrumT2*>(scale)) return false;
  // One editor of a kind at a time.
  if (scale_editor::g_editors[linear ? 0 : 1].scale) return false;
  return kvShell->RunModalDialogParam(linear ? "SPECTR_TYPE1" : "SPECTR_TYPE2",
                                      linear ? LinearScaleDialogProc : LogScaleDialogProc,
                                      reinterpret_cast<LPARAM>(scale), true);
}

bool EditScaleObject(OmegaSpectrum* scale) {
  using namespace scale_editor;
  project* p = GetCurrentProject();
  const bool linear = IsLinear(scale);
  const int kind = linear ? 0 : 1;
  if (!kvShell || !p || g_editors[kind].scale) return false;
  const bool isNew = !scale->IsInProject();
  if (isNew) {
    if (linear)
      static_cast<OmegaSpectrumT1*>(scale)->SetRange(1.0, 1000.0, 100);
    else
      static_cast<OmegaSpectrumT2*>(scale)->SetRange(1.0, 100.0, 3.0);
  }
  HWND editor = velto::GetObjectEditorWindow();
  if (editor)
    EnableWindow(editor, FALSE);
  else if (!isNew)
    p->SetInsertionPoint(scale);
  HWND dialog = kvShell->RunDialogParam(linear ? "SPECTR_TYPE1_MAIN" : "SPECTR_TYPE2_MAIN",
                                        linear ? LinearScaleDialogProc : LogScaleDialogProc,
                                        reinterpret_cast<LPARAM>(scale));
  while (dialog && IsWindow(dialog) && !kvShell->IsQuitPending()) {
    kvShell->LocalRun();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
  const bool accepted = g_editors[kind].editResult;
  g_editors[kind].editResult = false;
  if (isNew && accepted) p->Insert(scale);
  assembly* root = p->GetRoot();
  if (root && isNew) root->RegisterWorker(scale);
  kvShell->SendAll(kCurrentKind, editor ? kScaleType : 0, static_cast<LPARAM>(-1));
  if (editor)
    EnableWindow(editor, TRUE);
  else if (!isNew)
    p->SetInsertionPoint(nullptr);
  if (accepted) {
    kvShell->SendAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(scale));
    if (isNew || !editor) kvShell->SendAll(kCurrentObject, 0, reinterpret_cast<LPARAM>(scale));
    return true;
  }
  if (isNew) p->Insert(scale);
  return false;
}

void InstallScaleEditors() { spectra::SetScaleEditor(&EditScaleObject); }

}  // namespace velto::monitors
