#include "ui/BenchBar.h"

#include "desk/VeltoError.h"
#include "kit/StatusLine.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/geometry/GeometryCommon.h"
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "render/Camera.h"
#include "render/Display3D.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"
#include "ui/EditorLink.h"

#include <cmath>
#include <string>

namespace velto::ui {

namespace {

constexpr int kBarPointType = 111;
constexpr int kFirstModeButton = 160, kLastModeButton = 168;
constexpr int kPlaceButton = 164, kBodyButton = 166, kMode8Button = 167, kNoModeButton = 168;
constexpr int kToolbarImages = 18, kToolbarBitmap = 121;
bool g_pickFlag = false;
constexpr double kBarPi = 3.141592653589793;
constexpr int kAngleFieldWidth = 120, kAngleUpDownWidth = 20, kMaxAngleDegrees = 180;

const saUnits& BarAngleUnits() {
  static const saUnits angle(1.0, 0, 0, 0, 1, 0, 0, 4);
  return angle;
}

// Whole degrees of an angle in radians; a value halfway between two goes down.
int RoundedDegrees(double radians) { return static_cast<int>(std::ceil(radians * 180.0 / kBarPi - 0.5)); }

bool HeldKey(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

BenchBar* BarOf(HWND dialog) { return dynamic_cast<BenchBar*>(FindChildDialog(dialog)); }

LRESULT BarCommand(HWND dialog, UINT, WPARAM wParam, LPARAM) {
  BenchBar* bar = BarOf(dialog);
  return bar ? bar->OnCommand(LOWORD(wParam)) : FALSE;
}

LRESULT BarNotify(HWND dialog, UINT, WPARAM, LPARAM lParam) {
  BenchBar* bar = BarOf(dialog);
  return bar ? bar->OnNotify(reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
}

const MessageWorker kBenchBarTable[] = {
    {WM_COMMAND, BarCommand},
    {WM_NOTIFY, BarNotify},
    {0, nullptr},
};

TBBUTTON Button(int image, int command, BYTE state, BYTE style, int tip) {
  TBBUTTON b{};
  b.iBitmap = image;
  b.idCommand = command;
  b.fsState = state;
  b.fsStyle = style;
  b.dwData = static_cast<DWORD_PTR>(tip);
  return b;
}

}  // namespace

BenchBar::BenchBar(BenchWindow& view)
    : ChildDialog(kvShell ? kvShell->GetResources() : nullptr, "BENCHBARDLG", view.GetWindow(), kBenchBarTable, 0),
      view_(view) {
  Update();
}

BenchBar::~BenchBar() = default;

bool BenchBar::PickFlag() { return g_pickFlag; }

void BenchBar::Build() {
  if (toolbar_ || !GetWindow()) return;
  toolbar_ = CreateWindowEx(WS_EX_WINDOWEDGE, "ToolbarWindow32", "",
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT |
                                TBSTYLE_TOOLTIPS | CCS_TOP,
                            0, 0, 0, 0, GetWindow(), reinterpret_cast<HMENU>(1),
                            kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!toolbar_) return;
  SendMessage(toolbar_, TB_BUTTONSTRUCTSIZE, 20, 0);
  SendMessage(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(24, 24));
  TBADDBITMAP images{kvShell ? kvShell->GetResources() : nullptr, kToolbarBitmap};
  SendMessage(toolbar_, TB_ADDBITMAP, kToolbarImages, reinterpret_cast<LPARAM>(&images));
  const BYTE on = TBSTATE_ENABLED;
  const TBBUTTON sep = Button(0, 0, 0, TBSTYLE_SEP, 0);
  cameraLayout_ = view_.GetDisplay().GetCamera() != nullptr;
  if (cameraLayout_) {
    const TBBUTTON cameraButtons[] = {
        sep,
        Button(16, kAssembly, on, TBSTYLE_BUTTON, 234),
        Button(8, kSettings, on, TBSTYLE_BUTTON, 235),
        Button(0, kFilters, on, TBSTYLE_CHECK, 237),
        Button(6, kRealImage, on, TBSTYLE_CHECK, 238),
        Button(1, kDepthShading, on, TBSTYLE_CHECK, 239),
        Button(12, kTrace, on, TBSTYLE_CHECK, 240),
        sep,
    };
    SendMessage(toolbar_, TB_ADDBUTTONS, sizeof cameraButtons / sizeof cameraButtons[0],
                reinterpret_cast<LPARAM>(cameraButtons));
    SendMessage(toolbar_, TB_AUTOSIZE, 0, 0);
    BuildAngleField();
    return;
  }
  const TBBUTTON buttons[] = {
      Button(-1, kNoModeButton, TBSTATE_HIDDEN, TBSTYLE_CHECK, 0),
      sep,
      Button(4, 165, on, TBSTYLE_CHECK, 228),
      Button(5, kPlaceButton, on, TBSTYLE_CHECK, 229),
      sep,
      Button(9, 161, on, TBSTYLE_CHECK, 230),
      Button(7, 160, on, TBSTYLE_CHECK, 231),
      Button(15, 162, on, TBSTYLE_CHECK, 232),
      Button(14, 163, on, TBSTYLE_CHECK, 233),
      Button(17, kFit, on, TBSTYLE_BUTTON, 226),
      sep,
      Button(16, kAssembly, on, TBSTYLE_BUTTON, 234),
      Button(8, kSettings, on, TBSTYLE_BUTTON, 235),
      Button(3, kGrid, on, TBSTYLE_BUTTON, 236),
      Button(0, kFilters, on, TBSTYLE_CHECK, 237),
      Button(6, kRealImage, on, TBSTYLE_CHECK, 238),
      Button(1, kDepthShading, on, TBSTYLE_CHECK, 239),
      Button(12, kTrace, on, TBSTYLE_CHECK, 240),
      sep,
      Button(13, kMode8Button, on, TBSTYLE_CHECK, 241),
      sep,
      Button(11, kForceDisplay, on, TBSTYLE_CHECK, 242),
      Button(10, kAllBodies, on, TBSTYLE_BUTTON, 243),
      Button(2, kBodyButton, on, TBSTYLE_CHECK, 244),
      sep,
  };
  SendMessage(toolbar_, TB_ADDBUTTONS, sizeof buttons / sizeof buttons[0], reinterpret_cast<LPARAM>(buttons));
  SendMessage(toolbar_, TB_AUTOSIZE, 0, 0);
}

void BenchBar::BuildAngleField() {
  camera* c = view_.GetDisplay().GetCamera();
  const int count = static_cast<int>(SendMessage(toolbar_, TB_BUTTONCOUNT, 0, 0));
  RECT last{};
  if (!c || count <= 0 || !SendMessage(toolbar_, TB_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&last)))
    return;
  const int x = last.left + 7, y = last.top, height = last.bottom - last.top;
  HINSTANCE instance = kvShell ? kvShell->GetInstance() : nullptr;
  angleField_ = CreateWindowEx(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
                               x, y, kAngleFieldWidth, height, GetWindow(), reinterpret_cast<HMENU>(kAngleField), instance, nullptr);
  angleUpDown_ = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, x + kAngleFieldWidth, y, kAngleUpDownWidth,
                                height, GetWindow(), reinterpret_cast<HMENU>(kAngleUpDown), instance, nullptr);
  if (angleField_) SetParent(angleField_, toolbar_);
  if (angleUpDown_) {
    // It goes on telling the bar of its steps.
    SetParent(angleUpDown_, toolbar_);
    SendMessage(angleUpDown_, UDM_SETRANGE32, 0, kMaxAngleDegrees);
    UDACCEL step{1, 1};
    SendMessage(angleUpDown_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
  }
  SetAngleDegrees(RoundedDegrees(c->GetAngle(nullptr)));
}

void BenchBar::SetAngleDegrees(int degrees) {
  angleDegrees_ = degrees;
  if (angleUpDown_) SendMessage(angleUpDown_, UDM_SETPOS32, 0, degrees);
  std::string text =
      (FormatFixedSpec(12, 5, ToCurrentUnits(BarAngleUnits(), degrees * kBarPi / 180.0)) + BarAngleUnits().GetUnitsText()).str();
  text.erase(0, text.find_first_not_of(' '));
  if (angleField_) SetWindowText(angleField_, text.c_str());
}

double BenchBar::GetAngle() const {
  // The field is read-only and set only here: its number is kept with its text.
  if (angleDegrees_ >= 0) return angleDegrees_ * kBarPi / 180.0;
  camera* c = view_.GetDisplay().GetCamera();
  return c ? c->GetAngle(nullptr) : 0.0;
}

void BenchBar::Rebuild() {
  if (toolbar_) DestroyWindow(toolbar_);
  toolbar_ = nullptr;
  angleField_ = angleUpDown_ = nullptr;
  angleDegrees_ = -1;
  current_ = previous_ = 0;
  Update();
}

void BenchBar::Resize(int width, int) {
  if (!GetWindow()) return;
  RECT r{};
  if (toolbar_) GetWindowRect(toolbar_, &r);
  MoveWindow(GetWindow(), 0, 0, width, (r.bottom - r.top) + 2 * GetSystemMetrics(SM_CYBORDER), TRUE);
  if (toolbar_) SendMessage(toolbar_, TB_AUTOSIZE, 0, 0);
}

int BenchBar::GetHeight() const {
  if (hidden_ || !GetWindow()) return 0;
  RECT r{};
  GetWindowRect(GetWindow(), &r);
  return r.bottom - r.top;
}

void BenchBar::Show(bool shown) {
  hidden_ = !shown;
  if (GetWindow()) ShowWindow(GetWindow(), shown ? SW_SHOW : SW_HIDE);
}

bool BenchBar::IsButtonChecked(int id) const {
  return toolbar_ && SendMessage(toolbar_, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0) != 0;
}

bool BenchBar::IsButtonEnabled(int id) const {
  return toolbar_ && SendMessage(toolbar_, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
}

void BenchBar::SetCheck(int id, bool state) {
  if (toolbar_ && IsButtonChecked(id) != state)
    SendMessage(toolbar_, TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELPARAM(state ? TRUE : FALSE, 0));
}

void BenchBar::SetEnabled(int id, bool state) {
  if (toolbar_ && IsButtonEnabled(id) != state)
    SendMessage(toolbar_, TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELPARAM(state ? TRUE : FALSE, 0));
}

void BenchBar::RadioCheck(int first, int last, int id) {
  for (int b = first; b <= last; ++b)
    if (b != id && IsButtonChecked(b)) SetCheck(b, false);
  SetCheck(id, true);
}

void BenchBar::CheckMode(int mode) {
  const int button = mode >= 0 && mode <= 8 ? kModeButtons[mode] : kNoModeButton;
  RadioCheck(kFirstModeButton, kLastModeButton, button);
}

int BenchBar::GetMode() const {
  if (cameraLayout_ || view_.GetDisplay().GetCamera()) return 0;
  if (!toolbar_) return current_;
  static constexpr int order[][2] = {{160, 3}, {161, 4}, {162, 5}, {163, 6}, {164, 1},
                                     {165, 2}, {166, 7}, {167, 8}};
  for (const auto& [button, mode] : order)
    if (IsButtonChecked(button)) return mode;
  return 0;
}

void BenchBar::ResetMode() {
  CheckMode(0);
  previous_ = current_;
  current_ = 0;
}

void BenchBar::RestoreMode() { current_ = previous_; }

void BenchBar::SelectMode(int mode) {
  if (mode < 0 || mode > 8) mode = 0;
  if (mode != current_) previous_ = current_;
  current_ = mode;
  CheckMode(mode);
  if (mode == 1) view_.ShowPoints();
}

bool BenchBar::FocusInView() const {
  HWND focus = GetFocus();
  return focus && (focus == view_.GetWindow() || focus == GetParent(view_.GetWindow()));
}

bool BenchBar::PointPlacementAllowed() const {
  manager* m = view_.GetManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!p || m->IsProjectBusy() || IsModelBusy()) return false;
  return view_.GetShownAssembly() == p->GetRoot() && !view_.GetFlexBody();
}

void BenchBar::Update() {
  Build();
  if (!toolbar_) return;
  manager* m = view_.GetManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!p) return;
  BenchTools& tools = view_.GetTools();
  velto::render::DisplaySettings& settings = view_.GetDisplay().GetSettings();

  if (cameraLayout_) {
    SetCheck(kFilters, settings.filter.mode != 0);
    SetCheck(kRealImage, (settings.flags & 1) != 0);
    SetCheck(kDepthShading, settings.depthShading != 0);
    SetCheck(kTrace, (settings.flags & 2) != 0);
    return;
  }
  // The grid: pressed while it is on.
  SetCheck(kGrid, tools.IsGridOn());
  SetEnabled(kGrid, true);
  SetCheck(kFilters, settings.filter.mode != 0);
  SetCheck(kRealImage, (settings.flags & 1) != 0);

  // Point placement.
  const bool placing = PointPlacementAllowed();
  if (!placing && IsButtonEnabled(kPlaceButton)) {
    SetEnabled(kPlaceButton, false);
    if (current_ == 1) current_ = previous_ == 1 ? 0 : previous_;
  } else if (placing) {
    SetEnabled(kPlaceButton, true);
  }

  // Mode 8.
  if (StatusLine::GetState() != 0 || m->IsJournalOpenForReading()) {
    SetCheck(kMode8Button, false);
    SetEnabled(kMode8Button, false);
    if (current_ == 8) current_ = 0;
  } else {
    SetEnabled(kMode8Button, true);
  }

  // The body-force display: only with the results of a run.
  const bool results = velto::geometry::InResearch() && p->GetRunState() > 3;
  if (!results) {
    SetCheck(kForceDisplay, false);
    SetCheck(kBodyButton, false);
    if (current_ == 7) current_ = 0;
    SetEnabled(kForceDisplay, false);
    SetEnabled(kBodyButton, false);
    SetEnabled(kAllBodies, false);
  } else {
    SetEnabled(kForceDisplay, true);
    const bool shown = view_.IsForceDisplayOn() && IsButtonChecked(kForceDisplay);
    SetEnabled(kBodyButton, shown);
    SetEnabled(kAllBodies, shown);
    if (!shown) {
      SetCheck(kBodyButton, false);
      if (current_ == 7) current_ = 0;
    }
    SetCheck(kForceDisplay, view_.IsForceDisplayOn());
  }

  // The mode buttons: a held key shows its quasi-mode.
  const bool quasi = FocusInView() && !view_.HasRubberBand() && !view_.GetPicker();
  if (quasi && HeldKey(VK_CONTROL)) {
    RadioCheck(kFirstModeButton, kLastModeButton, 160);
  } else if (quasi && HeldKey(VK_SHIFT)) {
    RadioCheck(kFirstModeButton, kLastModeButton, 161);
  } else if (quasi && HeldKey(VK_F2) && placing) {
    view_.ShowPoints();
    RadioCheck(kFirstModeButton, kLastModeButton, kPlaceButton);
  } else if (tools.IsBasePickOn()) {
    RadioCheck(kFirstModeButton, kLastModeButton, 165);
    if (current_ != 2) previous_ = current_;
    current_ = 2;
  } else if (current_ == 7) {
    RadioCheck(kFirstModeButton, kLastModeButton, kBodyButton);
  } else if (current_ == 8) {
    RadioCheck(kFirstModeButton, kLastModeButton, kMode8Button);
  } else if (current_ == 1 && GetNextParameterKind() == kBarPointType && g_pickFlag) {
    view_.ShowPoints();
    RadioCheck(kFirstModeButton, kLastModeButton, kPlaceButton);
  } else if (view_.GetPicker() || ((IsAwaitingPick() || tools.IsBasePickOn()) && (current_ == 0 || !g_pickFlag))) {
    RadioCheck(kFirstModeButton, kLastModeButton, 165);
    if (current_ != 2) previous_ = current_;
    current_ = 2;
  } else {
    if (current_ == 1) view_.ShowPoints();
    CheckMode(current_);
  }

  SetCheck(kDepthShading, settings.depthShading != 0);
  SetCheck(kTrace, (settings.flags & 2) != 0);
}

void BenchBar::ToggleMode(int mode) {
  previous_ = current_;
  if (current_ == mode) {
    CheckMode(0);
    current_ = 0;
    return;
  }
  // Between the two zoom modes the mode to fall back on is none.
  if ((mode == 5 && current_ == 6) || (mode == 6 && current_ == 5)) previous_ = 0;
  current_ = mode;
  CheckMode(mode);
}

LRESULT BenchBar::OnCommand(int id) {
  velto::render::DisplaySettings& settings = view_.GetDisplay().GetSettings();
  switch (id) {
    case kFilters:
      settings.filter.mode = settings.filter.mode == 0 ? 1 : 0;
      view_.Rebuild(false);
      break;
    case kRealImage:
      if (IsButtonChecked(kRealImage)) settings.flags |= 1;
      else settings.flags &= ~1;
      view_.Redraw();
      break;
    case kTrace:
      if (IsButtonChecked(kTrace)) {
        settings.flags |= 2;
      } else {
        settings.flags &= ~2;
        if (velto::geometry::InResearch()) view_.Redraw();
      }
      break;
    case kDepthShading:
      if (IsButtonChecked(kDepthShading)) {
        settings.depthShading = savedDepthShading_;
      } else {
        savedDepthShading_ = settings.depthShading;
        settings.depthShading = 0;
      }
      view_.Redraw();
      break;
    case 160: ToggleMode(3); break;
    case 161: ToggleMode(4); break;
    case 162: ToggleMode(5); break;
    case 163: ToggleMode(6); break;
    case kPlaceButton:
      ToggleMode(1);
      if (current_ == 1) view_.ShowPoints();
      break;
    case 165: ToggleMode(2); break;
    case kBodyButton: ToggleMode(7); break;
    case kMode8Button: ToggleMode(8); break;
    case kNoModeButton:
      CheckMode(0);
      previous_ = current_;
      current_ = 0;
      break;
    case kForceDisplay:
      view_.SwitchForceDisplay(IsButtonChecked(kForceDisplay));
      break;
    case kAllBodies:
      view_.ShowAllBodyForces();
      break;
    case kSettings:
      view_.EditSettings();
      break;
    case kAssembly:
      view_.ChooseAssembly();
      break;
    case kFit:
      view_.FitScene(true);
      break;
    case kGrid:
      view_.GetTools().ToggleGrid();
      Update();
      view_.Redraw();
      break;
    default:
      return FALSE;
  }
  SetFocus(view_.GetWindow());
  g_pickFlag = IsAwaitingPick() || view_.GetTools().IsBasePickOn();
  return TRUE;
}

LRESULT BenchBar::OnNotify(const NMHDR* header) {
  if (!header) return TRUE;
  if (header->code == UDN_DELTAPOS && angleUpDown_ && header->hwndFrom == angleUpDown_) {
    const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
    int degrees = step->iPos + step->iDelta;
    if (degrees < 0) degrees = kMaxAngleDegrees;
    else if (degrees > kMaxAngleDegrees) degrees = 0;
    SetAngleDegrees(degrees);
    view_.Redraw();
    // The control stands where the field says (a wrap included): its own step is refused.
    SetWindowLongPtr(GetWindow(), DWLP_MSGRESULT, 1);
    return TRUE;
  }
  if (header->code == TTN_NEEDTEXT) {
    auto* info = const_cast<NMTTDISPINFO*>(reinterpret_cast<const NMTTDISPINFO*>(header));
    const LRESULT index = SendMessage(toolbar_, TB_COMMANDTOINDEX, header->idFrom, 0);
    TBBUTTON b{};
    if (index >= 0 && SendMessage(toolbar_, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b)) &&
        b.dwData != 0) {
      info->hinst = kvShell ? kvShell->GetResources() : nullptr;
      info->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(static_cast<int>(b.dwData)));
    }
  }
  return TRUE;
}

}  // namespace velto::ui
