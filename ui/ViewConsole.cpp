#include "ui/ViewConsole.h"

#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "kvcore/kvmath.h"
#include "kvcore/kvstring.h"
#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"
#include "platform/WinUser.h"
#include "ui/BenchWindow.h"
#include "ui/CoordWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace velto::ui {

namespace {

constexpr double kConsolePi = 3.141592653589793;
constexpr int kCaptionText = 44;
constexpr int kRangeMenuTexts[2] = {60, 61};
constexpr UINT kRangeCommand = 70, kNoRangeCommand = 71;
constexpr int kRangeTitles[3] = {62, 63, 64};
constexpr int kRangeMin = 301, kRangeMax = 302, kRangeStep = 303;

// The range records: rotation in radians and degrees, shift in percent, metres, centimetres and
// millimetres, the zoom factor.
enum RecordIndex { kRadRecord, kDegRecord, kPercentRecord, kMetreRecord, kCentimetreRecord, kMillimetreRecord, kScaleRecord };
constexpr ViewConsole::Range kDefaultRanges[7] = {
    {0, 1.5708f, 0.05f, 7, 4}, {0, 90, 1, 5, 2},      {0, 100, 1, 5, 2}, {0, 100, 1, 5, 2},
    {0, 10000, 1, 6, 1},       {0, 100000, 1, 7, 1}, {1, 2, 0.05f, 3, 2}};

// Messages of a refused text: (not a number, out of range) per value.
constexpr int kNotNumber[3] = {27, 29, 31};
constexpr int kOutOfRange[3] = {28, 30, 32};

// The panels alive, for their dialog procedure before WM_INITDIALOG has stored them.
std::vector<std::pair<HWND, ViewConsole*>>& Panels() {
  static std::vector<std::pair<HWND, ViewConsole*>> list;
  return list;
}
ViewConsole* g_opening = nullptr;

ViewConsole* PanelOf(HWND dialog) {
  for (auto& [w, p] : Panels())
    if (w == dialog) return p;
  return nullptr;
}

bool IsRotationButton(int id) { return id >= 101 && id <= 110; }
bool IsShiftButton(int id) { return id >= 111 && id <= 120; }

// The buttons that repeat while held.
bool Repeats(int id) {
  if (id < 101 || id > 134) return false;
  switch (id) {
    case ViewConsole::kFit:
    case ViewConsole::kScaleField:
    case ViewConsole::kDegreesButton:
    case ViewConsole::kRotationField:
    case ViewConsole::kPercentButton:
    case ViewConsole::kShiftField:
      return false;
    default:
      return true;
  }
}


// The last valid text of each of the range dialog's fields (minimum, maximum, step), kept for the
// program's run.
std::string& LastRangeText(int id) {
  static std::string texts[3];
  return texts[std::clamp(id - kRangeMin, 0, 2)];
}

// A field's text while it is typed: empty, a number, or the beginning of one ("-", "1e", "2.").
bool MayBecomeNumber(const std::string& text) {
  double v = 0;
  return text.empty() || velto::ReadNumberText(text.c_str(), &v) || velto::ReadNumberText((text + "0").c_str(), &v);
}

// A typed text that cannot become a number is undone with a beep: the field shows its last valid text.
void CheckTypedRange(HWND dialog, int id) {
  char text[128] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  if (MayBecomeNumber(text)) {
    LastRangeText(id) = text;
    return;
  }
  SetDlgItemText(dialog, id, LastRangeText(id).c_str());
  const int end = static_cast<int>(LastRangeText(id).size());
  SendDlgItemMessage(dialog, id, EM_SETSEL, static_cast<WPARAM>(end), end);
  MessageBeep(MB_OK);
}

// The range dialog: minimum, maximum and step of the chosen value of a panel.
INT_PTR CALLBACK RangeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static ViewConsole* panel = nullptr;
  switch (message) {
    case WM_INITDIALOG: {
      panel = reinterpret_cast<ViewConsole*>(lParam);
      if (!panel) return TRUE;
      kvstring title;
      LoadResString(title, kRangeTitles[panel->GetRangeChoice()]);
      SetWindowText(dialog, title.c_str());
      float min = 0, max = 0, step = 0;
      int width = 0, precision = 0;
      panel->GetRange(min, max, step);
      panel->GetFormat(width, precision);
      char text[64];
      FormatFixedSpec(static_cast<short>(width), static_cast<short>(precision), min, text);
      SetDlgItemText(dialog, kRangeMin, text);
      FormatFixedSpec(static_cast<short>(width), static_cast<short>(precision), max, text);
      SetDlgItemText(dialog, kRangeMax, text);
      FormatFloatSpec(12, 4, step, text);
      SetDlgItemText(dialog, kRangeStep, text);
      for (int id : {kRangeMin, kRangeMax, kRangeStep}) {
        GetDlgItemText(dialog, id, text, sizeof text);
        LastRangeText(id) = text;
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) {
        if (LOWORD(wParam) >= kRangeMin && LOWORD(wParam) <= kRangeStep) CheckTypedRange(dialog, LOWORD(wParam));
        return TRUE;
      }
      switch (LOWORD(wParam)) {
        case IDOK: {
          // Each field a number, none negative; the three are not compared with each other.
          double v[3] = {};
          const int ids[3] = {kRangeMin, kRangeMax, kRangeStep};
          const int refusals[3] = {42, 43, 25};
          for (int i = 0; i < 3; ++i)
            if (!velto::ReadNumberField(dialog, ids[i], &v[i]) || v[i] < 0) {
              velto::RefuseField(dialog, ids[i], refusals[i], kCaptionText);
              return TRUE;
            }
          if (panel) panel->SetRange(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
          EndDialog(dialog, IDOK);
          return TRUE;
        }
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

}  // namespace

ViewConsole::ViewConsole(HWND owner, BenchWindow& view, int form) : form_(form), view_(view) {
  for (int i = 0; i < 7; ++i) ranges_[i] = kDefaultRanges[i];
  // The pads take the units and steps of the view's console when it has one.
  if (form_ != kConsole)
    if (ViewConsole* console = view_.GetConsole()) {
      rotationUnit_ = console->rotationUnit_;
      shiftUnit_ = console->shiftUnit_;
      shiftStep_ = console->shiftStep_;
      rotationStep_ = console->rotationStep_;
      scaleFactor_ = console->scaleFactor_;
    }
  if (!kvShell) return;
  static const char* const kTemplates[3] = {"BENCHBOXDLG", "BENCHROTDLG", "BENCHSHIFTDLG"};
  Panels().emplace_back(nullptr, this);
  g_opening = this;
  window_ = CreateDialogParam(kvShell->GetResources(), kTemplates[form_], owner, DialogProc,
                              reinterpret_cast<LPARAM>(this));
  g_opening = nullptr;
  for (auto& entry : Panels())
    if (entry.second == this) entry.first = window_;
  if (!window_) return;
  if (form_ == kConsole) {
    for (int id : {kRadiansButton, kMetresButton, kMillimetresButton, kCentimetresButton})
      ShowWindow(GetDlgItem(window_, id), SW_HIDE);
    WriteText(kShiftValue);
    WriteText(kRotationValue);
    WriteText(kScaleValue);
  } else {
    ShowWindow(GetDlgItem(window_, rotationUnit_ == kDegrees ? kRadiansButton : kDegreesButton), SW_HIDE);
    WriteText(kRotationValue);
    for (int id : {kPercentButton, kMetresButton, kCentimetresButton, kMillimetresButton}) {
      const int shown = shiftUnit_ == kPercent ? kPercentButton : shiftUnit_ == kMetres ? kMetresButton
                        : shiftUnit_ == kCentimetres ? kCentimetresButton : kMillimetresButton;
      if (id != shown) ShowWindow(GetDlgItem(window_, id), SW_HIDE);
    }
    WriteText(kShiftValue);
    WriteText(kScaleValue);
    hidden_ = false;
  }
  Place();
}

ViewConsole::~ViewConsole() {
  EndRepeat();
  auto& list = Panels();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->second == this) {
      list.erase(it);
      break;
    }
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  if (form_ != kConsole)
    if (CoordWindow* coord = view_.GetCoordinateWindow()) {
      InvalidateRect(coord->GetWindow(), nullptr, TRUE);
      UpdateWindow(coord->GetWindow());
    }
}

void ViewConsole::Place() {
  if (!window_) return;
  RECT own{};
  GetWindowRect(window_, &own);
  const int w = own.right - own.left, h = own.bottom - own.top;
  if (form_ == kConsole) {
    // Bottom right corner on the picture's bottom right corner (its top not above the screen's).
    const RECT picture = view_.GetPictureRect();
    POINT corner{picture.right, picture.bottom};
    ClientToScreen(view_.GetWindow(), &corner);
    int top = corner.y - h;
    if (top < 0) top = 0;
    SetWindowPos(window_, nullptr, corner.x - w, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  CoordWindow* coord = view_.GetCoordinateWindow();
  if (!coord) return;
  RECT r{};
  GetWindowRect(coord->GetWindow(), &r);
  SetWindowPos(window_, nullptr, r.right - w, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ViewConsole::SetHidden(bool hidden) {
  hidden_ = hidden;
  if (!window_) return;
  if (!hidden) Place();
  ShowWindow(window_, hidden ? SW_HIDE : SW_SHOW);
  if (!hidden) SetFocus(GetDlgItem(window_, kRotationField));
}

ViewConsole::Range& ViewConsole::RecordOf(int value) {
  return const_cast<Range&>(std::as_const(*this).RecordOf(value));
}

const ViewConsole::Range& ViewConsole::RecordOf(int value) const {
  switch (value) {
    case kRotationValue:
      return ranges_[rotationUnit_ == kDegrees ? kDegRecord : kRadRecord];
    case kShiftValue:
      return ranges_[shiftUnit_ == kPercent ? kPercentRecord : shiftUnit_ == kMetres ? kMetreRecord
                     : shiftUnit_ == kCentimetres ? kCentimetreRecord : kMillimetreRecord];
    default:
      return ranges_[kScaleRecord];
  }
}

int ViewConsole::FieldOf(int value) const {
  return value == kRotationValue ? kRotationField : value == kShiftValue ? kShiftField : kScaleField;
}

float& ViewConsole::ValueOf(int value) {
  return value == kRotationValue ? rotationStep_ : value == kShiftValue ? shiftStep_ : scaleFactor_;
}

void ViewConsole::GetRange(float& min, float& max, float& step) const {
  const Range& r = RecordOf(rangeChoice_);
  min = r.min;
  max = r.max;
  step = r.step;
}

void ViewConsole::GetFormat(int& width, int& precision) const {
  const Range& r = RecordOf(rangeChoice_);
  width = static_cast<int>(r.width);
  precision = static_cast<int>(r.precision);
}

void ViewConsole::SetRange(float min, float max, float step) {
  Range& r = RecordOf(rangeChoice_);
  r.min = min;
  r.max = max;
  r.step = step;
}

double ViewConsole::RotationRadians() const {
  return rotationUnit_ == kDegrees ? rotationStep_ * kConsolePi / 180 : rotationStep_;
}

double ViewConsole::ShiftMetres() const {
  switch (shiftUnit_) {
    case kPercent:
      return shiftStep_ * view_.GetScale() / 100;
    case kMillimetres:
      return shiftStep_ / 1000.0;
    case kCentimetres:
      return shiftStep_ / 100.0;
    default:
      return shiftStep_;
  }
}

void ViewConsole::WriteText(int value) {
  if (!window_) return;
  const Range& r = RecordOf(value);
  char text[64];
  FormatFixedSpec(static_cast<short>(r.width), static_cast<short>(r.precision), ValueOf(value), text);
  SetDlgItemText(window_, FieldOf(value), text);
  edited_[value] = false;
}

bool ViewConsole::CheckText(int value) {
  if (!edited_[value] || !window_) return true;
  double v = 0;
  const Range& r = RecordOf(value);
  int refusal = 0;
  if (!velto::ReadNumberField(window_, FieldOf(value), &v)) refusal = kNotNumber[value];
  else if (v < r.min || v > r.max) refusal = kOutOfRange[value];
  if (refusal) {
    velto::RefuseField(window_, 0, refusal, kCaptionText);
    return false;
  }
  ValueOf(value) = static_cast<float>(v);
  edited_[value] = false;
  return true;
}

void ViewConsole::StepValue(int value, bool up) {
  const Range& r = RecordOf(value);
  float& v = ValueOf(value);
  v = up ? v + r.step : v - r.step;
  if (v > r.max) v = r.max;
  if (v < r.min) v = r.min;
  WriteText(value);
}

BenchWindow* ViewConsole::TargetView(bool repeating) const {
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  HWND active = client ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  if (active)
    for (BenchWindow* b : BenchWindow::All())
      if (b->GetWindow() == active) return b;
  return repeating ? &view_ : nullptr;
}

void ViewConsole::Act(int id) {
  BenchWindow* v = TargetView(repeat_ != 0);
  if (!v) return;
  const double a = RotationRadians(), d = ShiftMetres(), r = 1 / std::sqrt(2.0);
  auto turn = [v](double x, double y, double z) { v->Rotate(REPundo(vector3(x, y, z))); };
  auto shift = [v](double x, double y, double z) { v->Shift(vector3(x, y, z)); };
  switch (id) {
    case kTurnZMinus: turn(0, 0, a); break;
    case kTurnUpLeft: turn(a * r, a * r, 0); break;
    case kTurnUp: turn(a, 0, 0); break;
    case kTurnUpRight: turn(a * r, -a * r, 0); break;
    case kTurnLeft: turn(0, a, 0); break;
    case kTurnRight: turn(0, -a, 0); break;
    case kTurnDownLeft: turn(-a * r, a * r, 0); break;
    case kTurnDown: turn(-a, 0, 0); break;
    case kTurnDownRight: turn(-a * r, -a * r, 0); break;
    case kTurnZPlus: turn(0, 0, -a); break;
    case kShiftUpLeft: shift(-d * r, d * r, 0); break;
    case kShiftUp: shift(0, d, 0); break;
    case kShiftUpRight: shift(d * r, d * r, 0); break;
    case kShiftLeft: shift(-d, 0, 0); break;
    case kShiftRight: shift(d, 0, 0); break;
    case kShiftDownLeft: shift(-d * r, -d * r, 0); break;
    case kShiftDown: shift(0, -d, 0); break;
    case kShiftDownRight: shift(d * r, -d * r, 0); break;
    case kShiftNear: shift(0, 0, d); break;
    case kShiftFar: shift(0, 0, -d); break;
    case kZoomIn: v->Zoom(false); break;
    case kZoomOut: v->Zoom(true); break;
    case kResetShift: v->ResetShift(); break;
    case kResetTurn: v->ResetRotation(); break;
    case kFit: v->FitScene(true); break;
    default: break;
  }
}

void ViewConsole::StartRepeat(int id) {
  EndRepeat();
  repeat_ = id;
  SetTimer(window_, static_cast<UINT_PTR>(id), kRepeatPeriod, nullptr);
}

void ViewConsole::EndRepeat() {
  if (!repeat_) return;
  if (window_ && IsWindow(window_)) KillTimer(window_, static_cast<UINT_PTR>(repeat_));
  repeat_ = 0;
}

void ViewConsole::Tick() {
  const int id = repeat_;
  HWND button = window_ ? GetDlgItem(window_, id) : nullptr;
  if (!button) return;
  // A step only while the cursor stays on the button; off it the repeat waits.
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT r{};
  GetWindowRect(button, &r);
  if (cursor.x < r.left || cursor.x >= r.right || cursor.y < r.top || cursor.y >= r.bottom) return;
  BenchWindow* v = TargetView(true);
  if (!v) return;
  int checked = -1;
  if (IsRotationButton(id)) checked = kRotationValue;
  else if (IsShiftButton(id)) checked = kShiftValue;
  else if (id == kZoomIn || id == kZoomOut) checked = kScaleValue;
  if (checked >= 0) {
    if (!CheckText(checked)) {
      EndRepeat();
      return;
    }
    if (checked == kRotationValue) v->SetRotationStep(rotationStep_);
    else if (checked == kShiftValue) v->SetShiftStep(shiftStep_);
    else v->SetZoomFactor(scaleFactor_);
    Act(id);
    return;
  }
  switch (id) {
    case kScaleUp:
    case kScaleDown:
      StepValue(kScaleValue, id == kScaleUp);
      v->SetZoomFactor(scaleFactor_);
      break;
    case kRotationUp:
    case kRotationDown:
      StepValue(kRotationValue, id == kRotationUp);
      v->SetRotationStep(rotationStep_);
      break;
    case kShiftStepUp:
    case kShiftStepDown:
      StepValue(kShiftValue, id == kShiftStepUp);
      v->SetShiftStep(shiftStep_);
      break;
    default:
      break;
  }
}

void ViewConsole::SwitchRotationUnit() {
  if (!CheckText(kRotationValue)) return;
  const bool toRadians = rotationUnit_ == kDegrees;
  ShowWindow(GetDlgItem(window_, toRadians ? kDegreesButton : kRadiansButton), SW_HIDE);
  ShowWindow(GetDlgItem(window_, toRadians ? kRadiansButton : kDegreesButton), SW_SHOW);
  rotationStep_ = static_cast<float>(toRadians ? rotationStep_ * kConsolePi / 180 : rotationStep_ * 180 / kConsolePi);
  rotationUnit_ = toRadians ? kRadians : kDegrees;
  WriteText(kRotationValue);
  if (BenchWindow* v = TargetView(false)) v->SetRotationStep(rotationStep_);
}

void ViewConsole::SwitchShiftUnit(int clicked) {
  if (!CheckText(kShiftValue)) return;
  const double scale = view_.GetScale();
  int next = kPercentButton;
  switch (clicked) {
    case kPercentButton:
      shiftStep_ = static_cast<float>(scale * shiftStep_ / 100);
      shiftUnit_ = kMetres;
      next = kMetresButton;
      break;
    case kMetresButton:
      shiftStep_ = shiftStep_ * 100;
      shiftUnit_ = kCentimetres;
      next = kCentimetresButton;
      break;
    case kCentimetresButton:
      shiftStep_ = shiftStep_ * 10;
      shiftUnit_ = kMillimetres;
      next = kMillimetresButton;
      break;
    default:
      shiftStep_ = static_cast<float>(shiftStep_ * 0.1 / scale);
      shiftUnit_ = kPercent;
      next = kPercentButton;
      break;
  }
  ShowWindow(GetDlgItem(window_, clicked), SW_HIDE);
  ShowWindow(GetDlgItem(window_, next), SW_SHOW);
  WriteText(kShiftValue);
  if (BenchWindow* v = TargetView(false)) v->SetShiftStep(shiftStep_);
}

void ViewConsole::OnRightPress(int x, int y) {
  // Which control lies under the point (dialog client coordinates).
  POINT screen{x, y};
  ClientToScreen(window_, &screen);
  int field = 0;
  for (int id : {kScaleField, kRotationField, kShiftField}) {
    HWND control = GetDlgItem(window_, id);
    RECT r{};
    if (!control || !IsWindowVisible(control) || !GetWindowRect(control, &r)) continue;
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom) field = id;
  }
  if (!field) return;
  rangeChoice_ = field == kScaleField ? kScaleValue : field == kRotationField ? kRotationValue : kShiftValue;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  kvstring texts[2];
  for (int i = 0; i < 2; ++i) LoadResString(texts[i], kRangeMenuTexts[i]);
  AppendMenu(menu, MF_STRING, kNoRangeCommand, texts[0].c_str());
  AppendMenu(menu, MF_STRING, kRangeCommand, texts[1].c_str());
  menuShown_ = true;
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD, screen.x, screen.y, 0, window_, nullptr);
  DestroyMenu(menu);
  if (chosen == static_cast<int>(kRangeCommand) && kvShell)
    kvShell->RunModalDialogParam("RangeDialog", RangeDialogProc, reinterpret_cast<LPARAM>(this), false);
}

void ViewConsole::OnCommand(int id, int code) {
  if (code == EN_CHANGE) {
    if (id == kRotationField) edited_[kRotationValue] = true;
    else if (id == kShiftField) edited_[kShiftValue] = true;
    else if (id == kScaleField) edited_[kScaleValue] = true;
    return;
  }
  if (id == static_cast<int>(kCommand) && code == 0) {
    // The frame's menu command while the console is the active window: it belongs to the view.
    SendMessage(view_.GetWindow(), WM_COMMAND, MAKEWPARAM(kCommand, 0), 0);
    return;
  }
  if (id == IDCANCEL) {
    // The console's close box: the view's command hides it again.
    if (form_ == kConsole) PostMessage(view_.GetWindow(), WM_COMMAND, MAKEWPARAM(kCommand, 0), 0);
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == repeat_) {
    EndRepeat();
    return;
  }
  if (!IsWindowVisible(window_)) return;
  switch (id) {
    case kFit:
    case kResetShift:
    case kResetTurn:
      Act(id);
      break;
    case kDegreesButton:
    case kRadiansButton:
      SwitchRotationUnit();
      break;
    case kPercentButton:
    case kMetresButton:
    case kCentimetresButton:
    case kMillimetresButton:
      SwitchShiftUnit(id);
      break;
    default:
      break;
  }
}

INT_PTR CALLBACK ViewConsole::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ViewConsole* panel = PanelOf(dialog);
  if (!panel && message == WM_INITDIALOG) panel = reinterpret_cast<ViewConsole*>(lParam);
  if (!panel && g_opening) panel = g_opening;
  if (!panel) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      panel->window_ = dialog;
      // Presses on the buttons reach the dialog (the repeats begin there).
      EnumChildWindows(
          dialog,
          [](HWND child, LPARAM) -> BOOL {
            const LONG_PTR style = GetWindowLongPtr(child, GWL_EXSTYLE);
            SetWindowLongPtr(child, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_NOPARENTNOTIFY));
            return TRUE;
          },
          0);
      return TRUE;
    case WM_PARENTNOTIFY: {
      const int event = LOWORD(wParam);
      const int id = HIWORD(wParam);
      if (event == WM_LBUTTONDOWN && Repeats(id)) panel->StartRepeat(id);
      else if (event == WM_RBUTTONDOWN) panel->OnRightPress(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return TRUE;
    }
    case WM_LBUTTONUP:
      panel->EndRepeat();
      return TRUE;
    case WM_TIMER:
      if (static_cast<int>(wParam) == panel->repeat_) panel->Tick();
      return TRUE;
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/ViewProject1_p2.htm");
      return TRUE;
    case WM_COMMAND:
      panel->OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace velto::ui
