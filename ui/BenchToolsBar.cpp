// The coordinate bar of a 3-D project view and the cursors over its picture (the grid tool's window
// side; the grid itself is in BenchTools.cpp).
#include "ui/BenchTools.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/StatusLine.h"
#include "kvcore/kvmath.h"
#include "model/AssemblyLeast.h"
#include "model/Units.h"
#include "model/geometry/Node.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Values.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "ui/BenchBar.h"
#include "ui/BenchWindow.h"
#include "ui/EditorLink.h"
#include "ui/ObjectCommands.h"
#include "ui/ViewPicker.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include <utility>
#include <vector>

namespace velto::ui {

namespace {

constexpr int kBarLocalSystemType = 109;
constexpr int kFieldIds[3] = {101, 102, 103};
constexpr int kAxisButtonIds[3] = {104, 105, 106};
constexpr int kUnitIds[3] = {108, 110, 109};
constexpr int kKindButton = 107, kPickButton = 511, kBaseList = 111;
constexpr int kNeutralText = 48;
constexpr UINT kComboAdd = 0x0143, kComboReset = 0x014B, kComboCount = 0x0146, kComboCurrent = 0x0147,
               kComboSelect = 0x014E, kComboText = 0x0148, kComboTextLength = 0x0149;
constexpr WORD kComboChanged = 1;

// The bars and their tools, in creation order.
std::vector<std::pair<HWND, BenchTools*>>& BarDialogs() {
  static std::vector<std::pair<HWND, BenchTools*>> list;
  return list;
}

// What each axis button shows: an axis, or "–" where the field does not apply.
const char* const kNotApplicable = "-";

kvstring NeutralText() {
  kvstring text;
  LoadResString(text, kNeutralText);
  return text.IsEmpty() ? kvstring("-") : text;
}

const saUnits& BarLengthRecord() {
  static const saUnits record(1.0, 0, 1, 0, 0, 0, 0, 1);
  return record;
}
const saUnits& BarAngleRecord() {
  static const saUnits record(1.0, 0, 0, 0, 1, 0, 0, 4);
  return record;
}

int BarSign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

bool EditorOpen() { return static_cast<bool>(GetEditorLink().isAwaitingPick); }

// Whether a pick is under way somewhere (the model is being edited or a view picks a base system): the
// object menus' test of their pick command without an object, or the same test where no menu is installed.
bool PickUnderWay() {
  if (ObjectMenuHooks().enabled) return IsObjectCommandEnabled(10023, nullptr);
  return IsModelBusy() || BenchTools::IsBasePickActive();
}

kvstring ItemText(HWND control) {
  char text[256] = {};
  GetWindowText(control, text, sizeof text);
  return kvstring(text);
}

// The cursors: resource id and hint string, in the order of the cursor operations.
struct CursorKind {
  int id;
  int hint;
};
constexpr CursorKind kCursorKinds[11] = {{206, 49}, {207, 51}, {213, 66},  {214, 92},  {208, 52}, {209, 56},
                                         {210, 53}, {211, 54}, {212, 55},  {215, 55},  {0, 0}};
enum CursorIndex { kPointC, kSelectC, kBodyC, kMode8C, kDragC, kForbiddenC, kRotateC, kShiftC, kZoomInC, kZoomOutC, kArrowC };

}  // namespace

// ---- the bar

INT_PTR BenchTools::BenchToolsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  BenchTools* tools = FromBarWindow(window);
  if (!tools) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return tools->OnBarCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_INITDIALOG:
      return TRUE;
    default:
      return FALSE;
  }
}

BenchTools* BenchTools::FromBarWindow(HWND window) {
  for (auto& [bar, tools] : BarDialogs()) {
    if (bar == window) return tools;
    if (tools && !bar) {
      bar = window;
      return tools;
    }
  }
  return nullptr;
}

std::function<int(HMENU)>& BenchTools::KindMenuTracker() {
  static std::function<int(HMENU)> tracker;
  return tracker;
}

void BenchTools::CreateBar() {
  if (bar_ || !kvShell) return;
  BarDialogs().emplace_back(nullptr, this);
  bar_ = CreateDialogParam(kvShell->GetResources(), "BenchTools", view_.GetWindow(), BenchToolsDialogProc, 0);
  if (!bar_) {
    auto& list = BarDialogs();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& e) { return e.second == this; }),
               list.end());
    return;
  }
  FromBarWindow(bar_);
  SendDlgItemMessage(bar_, kBaseList, kComboAdd, 0, reinterpret_cast<LPARAM>(NeutralText().c_str()));
  SendDlgItemMessage(bar_, kBaseList, kComboSelect, 0, 0);
  ShowWindow(bar_, SW_SHOW);
  UpdateFieldStates();
  UpdateUnitLabels();
}

BenchTools::~BenchTools() { ForgetBar(); }

void BenchTools::ForgetBar() {
  auto& list = BarDialogs();
  list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& e) { return e.second == this; }), list.end());
  bar_ = nullptr;
}

int BenchTools::GetBarHeight() const {
  if (!bar_ || !barShown_) return 0;
  RECT r{};
  GetWindowRect(bar_, &r);
  return r.bottom - r.top;
}

void BenchTools::PlaceBar(int width, int height) {
  if (!bar_) return;
  RECT r{};
  GetWindowRect(bar_, &r);
  const int h = r.bottom - r.top;
  MoveWindow(bar_, 0, height - h, width, h, TRUE);
}

void BenchTools::ToggleBar() {
  barShown_ = !barShown_;
  if (bar_) ShowWindow(bar_, barShown_ ? SW_SHOW : SW_HIDE);
}

void BenchTools::ShowCoordinates(const vector3& v) {
  if (!bar_) return;
  for (int i = 0; i < 3; ++i) SetDlgItemText(bar_, kFieldIds[i], FormatCoordinate(v[i]).c_str());
}

void BenchTools::UpdateReadout(int px, int py) {
  if (!bar_ || !barShown_) return;
  ViewPicker* picker = view_.GetPicker();
  if (mvkImage* object = picker ? picker->GetCurrent() : nullptr) {
    vector3 p;
    object->GetScreenPoint(p);
    p = view_.GetOrientation() * p;
    if (auto* node = dynamic_cast<mvkNode*>(base_)) {
      const trans placing = node->GetWorldTrans();
      p = transpose(placing.rotation) * (p - placing.origin);
    }
    ShowCoordinates(SnapPoint(p, kind_, true));
    return;
  }
  ShowCoordinates(PixelToGridCoords(px, py));
}

void BenchTools::UpdateFieldStates() {
  if (!bar_) return;
  // Per field: editable, and the axis text (none: not applicable).
  struct State {
    bool editable;
    const char* axis;
  };
  State states[3] = {{false, kNotApplicable}, {false, kNotApplicable}, {false, kNotApplicable}};
  const int axis = GetViewAxis();
  const bool meridian = IsMeridianView();
  if (kind_ == kCartesian) {
    if (axis == 3) states[2] = {true, "Z"};
    else if (axis == 2) states[1] = {true, "Y"};
    else if (axis == 1) states[0] = {true, "X"};
  } else if (kind_ == kCylindrical) {
    if (axis == 3) states[2] = {true, "Z"};
    else if (meridian) states[0] = {true, "Az"};
  } else if (meridian) {
    states[0] = {true, "Az"};
  }
  for (int i = 0; i < 3; ++i) {
    SendDlgItemMessage(bar_, kFieldIds[i], EM_SETREADONLY, states[i].editable ? FALSE : TRUE, 0);
    HWND button = GetDlgItem(bar_, kAxisButtonIds[i]);
    EnableWindow(button, states[i].editable ? TRUE : FALSE);
    SetWindowText(button, states[i].axis);
  }
}

void BenchTools::UpdateUnitLabels() {
  if (!bar_) return;
  UpdateUnitFactors();
  const kvstring length = BarLengthRecord().GetUnitsText(), angle = BarAngleRecord().GetUnitsText();
  SetDlgItemText(bar_, kUnitIds[0], (kind_ == kCartesian ? length : angle).c_str());
  SetDlgItemText(bar_, kUnitIds[1], (kind_ == kSpherical ? angle : length).c_str());
  SetDlgItemText(bar_, kUnitIds[2], length.c_str());
  static const char* const kKindTexts[] = {"xyz", "cyl", "sph"};
  SetDlgItemText(bar_, kKindButton, kKindTexts[kind_ == kCartesian ? 0 : kind_ == kCylindrical ? 1 : 2]);
}

void BenchTools::SelectKind(int kind) {
  SetKind(kind);
  UpdateFieldStates();
  UpdateUnitLabels();
  view_.Redraw();
  SetFocus(view_.GetWindow());
}

bool BenchTools::ApplyField(int field) {
  if (!bar_ || field < 0 || field > 2) return false;
  double number = 0.0;
  if (ItemText(GetDlgItem(bar_, kFieldIds[field])).Str_num(&number) != 1) {
    if (InfoDesk* desk = GetInfoDesk()) {
      desk->Add(5400, 45);
      desk->Show(bar_, 44, MB_OK | MB_ICONWARNING);
    }
    return false;
  }
  const matrix o = view_.GetOrientation();
  const vector3 axis = o.GetCol(2);
  if (field > 0 || kind_ == kCartesian) {
    // The depth of the view plane: the view moves along its viewing direction until the plane lies at
    // the typed coordinate.
    const double v = number / lengthFactor_;
    const vector3 origin = transpose(o) * view_.GetTarget();
    const double s = BarSign(axis[field]);
    view_.Shift(vector3(0.0, 0.0, origin.z - s * v));
  } else {
    // The azimuth: the view turns about the world Z axis.
    const double psi = std::atan2(axis.y, axis.x);
    const double v = number / angleFactor_;
    const SIZE size = view_.GetClientSize();
    const double c = PixelToGridCoords(size.cx, 0).x;
    const double delta = v - c / angleFactor_;
    view_.Rotate(REPundo(vector3(-delta * std::cos(psi), -delta * std::sin(psi), 0.0)));
  }
  SetFocus(view_.GetWindow());
  return true;
}

void BenchTools::ToggleBasePick() {
  if (basePick_) {
    basePick_ = false;
  } else if (PickUnderWay()) {
    MessageBeep(MB_OK);
  } else {
    basePick_ = true;
    SetFocus(view_.GetWindow());
  }
  if (bar_) SendDlgItemMessage(bar_, kPickButton, BM_SETCHECK, basePick_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void BenchTools::AddBaseName(const kvstring& name) {
  if (!bar_) return;
  const auto count = static_cast<int>(SendDlgItemMessage(bar_, kBaseList, kComboCount, 0, 0));
  int found = -1;
  for (int i = 0; i < count && found < 0; ++i) {
    char text[256] = {};
    SendDlgItemMessage(bar_, kBaseList, kComboText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (name == kvstring(text)) found = i;
  }
  if (found < 0)
    found = static_cast<int>(SendDlgItemMessage(bar_, kBaseList, kComboAdd, 0, reinterpret_cast<LPARAM>(name.c_str())));
  SendDlgItemMessage(bar_, kBaseList, kComboSelect, static_cast<WPARAM>(found), 0);
}

void BenchTools::SelectBaseByName(const kvstring& text) {
  if (text == NeutralText()) {
    base_ = nullptr;
  } else {
    manager* m = view_.GetManager();
    project* p = m ? m->GetProject() : nullptr;
    base_ = p && p->GetRoot() ? p->GetRoot()->FindChild(text) : nullptr;
  }
  view_.FollowObject(base_);
  view_.FitScene(true);
}

void BenchTools::SetBaseSystem(mvkPassport* object, bool fromPick) {
  if (!object || object->GetType(false) != kBarLocalSystemType) return;
  base_ = object;
  kvstring name;
  object->GetFullName(name);
  view_.FollowObject(object);
  AddBaseName(name);
  if (fromPick) view_.FitScene(true);
  SetFocus(view_.GetWindow());
}

void BenchTools::OnPicked(mvkPassport* object) {
  if (!basePick_) return;
  SetBaseSystem(object, true);
  basePick_ = false;
  if (bar_) SendDlgItemMessage(bar_, kPickButton, BM_SETCHECK, BST_UNCHECKED, 0);
}

void BenchTools::OnObjectRemoved(mvkPassport* object) {
  if (!object || object != base_) return;
  base_ = nullptr;
  view_.FollowObject(nullptr);
  if (bar_) SendDlgItemMessage(bar_, kBaseList, kComboSelect, 0, 0);
}

LRESULT BenchTools::OnBarCommand(int id, int code) {
  switch (id) {
    case 104:
    case 105:
    case 106:
      ApplyField(id - 104);
      return TRUE;
    case kKindButton: {
      HMENU menu = CreatePopupMenu();
      AppendMenu(menu, MF_STRING, kCartesian, "x, y, z");
      AppendMenu(menu, MF_STRING, kCylindrical, "az, r, z");
      AppendMenu(menu, MF_STRING, kSpherical, "az, el, r");
      int chosen = 0;
      if (const auto& track = KindMenuTracker()) {
        chosen = track(menu);
      } else {
        POINT at{};
        GetCursorPos(&at);
        chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTBUTTON, at.x, at.y, 0, bar_, nullptr);
      }
      DestroyMenu(menu);
      if (chosen) SelectKind(chosen);
      SetFocus(view_.GetWindow());
      return TRUE;
    }
    case kCartesian:
    case kCylindrical:
    case kSpherical:
      SelectKind(id);
      return TRUE;
    case kPickButton:
      ToggleBasePick();
      return TRUE;
    case kBaseList: {
      if (code != kComboChanged) return TRUE;
      const auto index = SendDlgItemMessage(bar_, kBaseList, kComboCurrent, 0, 0);
      if (index < 0) return TRUE;
      char text[256] = {};
      SendDlgItemMessage(bar_, kBaseList, kComboText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
      if (!text[0]) return TRUE;
      SelectBaseByName(kvstring(text));
      basePick_ = false;
      SendDlgItemMessage(bar_, kPickButton, BM_SETCHECK, BST_UNCHECKED, 0);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

bool BenchTools::IsBasePickActive() {
  for (BenchWindow* b : BenchWindow::All())
    if (b->GetTools().IsBasePickOn()) return true;
  return false;
}

// ---- cursors

void BenchTools::ShowHint(const kvstring& text) {
  StatusLine* status = GetStatusLineObject();
  if (!status) return;
  if (!text.IsEmpty()) {
    status->SetText(text, false);
    return;
  }
  kvstring ready;
  LoadResString(ready, 127);
  status->SetText(ready, false);
}

void BenchTools::ShowCursorOf(int index) {
  forbidden_ = index == kForbiddenC;
  HCURSOR& c = cursors_[index];
  if (!c)
    c = index == kArrowC ? LoadCursor(nullptr, IDC_ARROW)
                         : LoadCursor(kvShell ? kvShell->GetResources() : nullptr, MAKEINTRESOURCE(kCursorKinds[index].id));
  SetCursor(c);
  const bool changed = shownCursor_ != c;
  shownCursor_ = c;
  // A hint goes to the status line when the cursor changes; the arrow has none: the status line keeps
  // what it shows (a picked object's name).
  if (index == kArrowC || !changed) return;
  kvstring hint;
  const int text = index == kSelectC && basePick_ ? 50 : kCursorKinds[index].hint;
  LoadResString(hint, text);
  ShowHint(hint);
}

void BenchTools::ShowPointCursor() { ShowCursorOf(kPointC); }
void BenchTools::ShowSelectCursor() { ShowCursorOf(kSelectC); }
void BenchTools::ShowBodyCursor() { ShowCursorOf(kBodyC); }
void BenchTools::ShowMode8Cursor() { ShowCursorOf(kMode8C); }
void BenchTools::ShowDragCursor() { ShowCursorOf(kDragC); }
void BenchTools::ShowForbiddenCursor() { ShowCursorOf(kForbiddenC); }
void BenchTools::ShowRotateCursor() { ShowCursorOf(kRotateC); }
void BenchTools::ShowShiftCursor() { ShowCursorOf(kShiftC); }
void BenchTools::ShowZoomInCursor() { ShowCursorOf(kZoomInC); }
void BenchTools::ShowZoomOutCursor() { ShowCursorOf(kZoomOutC); }
void BenchTools::ShowArrowCursor() { ShowCursorOf(kArrowC); }

void BenchTools::RefreshCursor() {
  forbidden_ = false;
  UpdateCursor();
}

void BenchTools::UpdateCursor() {
  ViewPicker* panel = view_.GetPicker();
  const int mode = view_.GetMode();
  HWND picture = view_.GetWindow();
  HWND focus = GetFocus();
  const bool skip = !focus || focus == picture || (bar_ && GetParent(focus) == bar_) ||
                    (view_.GetBar() && GetParent(focus) == view_.GetBar()->GetWindow()) || focus == GetParent(picture);
  if (!skip) {
    char name[33] = {};
    GetClassName(focus, name, sizeof name);
    if (strcasecmp(name, "EDIT") == 0 || strcasecmp(name, "LISTBOX") == 0 || strcasecmp(name, "COMBOBOX") == 0 ||
        (GetClassLongPtr(focus, GCL_STYLE) & CS_PARENTDC)) {
      ShowArrowCursor();
      return;
    }
    HWND client = kvShell ? kvShell->GetClient() : nullptr;
    HWND active = client ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (active != picture || mode == 7 || (EditorOpen() && !IsAwaitingPick())) {
      ShowArrowCursor();
      return;
    }
    SetFocus(picture);
  }
  if (forbidden_) {
    ShowForbiddenCursor();
    return;
  }
  switch (mode) {
    case 4: ShowShiftCursor(); return;
    case 3: ShowRotateCursor(); return;
    case 7: ShowBodyCursor(); return;
    case 8: ShowMode8Cursor(); return;
    case 5: ShowZoomInCursor(); return;
    case 6: ShowZoomOutCursor(); return;
    default: break;
  }
  if (mode == 2 && !panel) {
    ShowSelectCursor();
    return;
  }
  if (mode == 1) {
    ShowPointCursor();
    return;
  }
  mvkImage* held = panel ? panel->GetCurrent() : nullptr;
  if (editorPick_) {
    if (held && view_.CanDragObject(held)) ShowDragCursor();
    else ShowSelectCursor();
    return;
  }
  if (held && view_.CanDragObject(held)) {
    SetFocus(picture);
    ShowDragCursor();
  } else if (panel || basePick_ || IsAwaitingPick()) {
    ShowSelectCursor();
  } else {
    ShowArrowCursor();
  }
}

}  // namespace velto::ui
