#include "ui/RealTimeDisplay.h"

#include "kernel/KernelState.h"
#include "kernel/Run.h"
#include "kit/StatusLine.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "platform/WinControls.h"
#include "platform/WinStatusBar.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/WindowShell.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace velto::ui {

namespace {

constexpr int kTmScaleField = 100, kTmFoldButton = 101, kTmSeparator = 102, kLagGauge = 200, kWorkGauge = 300,
              kSkipGauge = 500;
constexpr UINT kTmResearchEnds = 6035, kTmKeepAlive = 6060, kTmAskFrame = 6061;
constexpr int kToggleCommand = 1322;
// Values within this of zero count as zero (the program's general tolerance).
constexpr double kTmZero = 1e-12;
// The longest sleep of a real-time wait between two looks at the clock and the stop request (seconds).
constexpr double kTmWaitSlice = 0.005;
// A live run behind real time by more than this (seconds) is paced anew from where it is; a shorter lag
// (a busy machine, a slow step now and then) is made up by the steps after it.
constexpr double kMaxCatchUp = 5.0;

std::function<double()>& ClockOverride() {
  static std::function<double()> clock;
  return clock;
}

TimeMachine* g_instance = nullptr;
double g_scale = 1.0;
std::string g_scaleText;
int g_left = 0, g_top = 0;
bool g_closedAtResearchEnd = false;

bool TmIsZero(double x) { return std::fabs(x) <= kTmZero; }

void SetTmGauge(int id, int value) {
  TimeMachine* tm = g_instance;
  if (!tm) return;
  if (HWND gauge = GetDlgItem(tm->GetWindow(), id)) SendMessage(gauge, PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

void CheckToolbarButton(bool on) {
  if (const auto& bar = GetManagerServices().projectBar)
    if (HWND tb = bar(); tb && IsWindow(tb)) SendMessage(tb, TB_CHECKBUTTON, kToggleCommand, on ? TRUE : FALSE);
}

void SetClosable(HWND window, bool on) {
  if (HMENU sys = GetSystemMenu(window, FALSE))
    EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  if (HWND field = GetDlgItem(window, kTmScaleField)) EnableWindow(field, on ? TRUE : FALSE);
}

}  // namespace

double RealTimeClock() {
  if (const auto& clock = ClockOverride()) return clock();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SetRealTimeClock(std::function<double()> clock) { ClockOverride() = std::move(clock); }

PaceStep ComputePace(double real, double model) {
  PaceStep step;
  const double ahead = model - real;
  if (ahead < 0.0) {
    step.lag = TmIsZero(real) || TmIsZero(model) ? 0 : static_cast<int>((1.0 - model / real) * 100.0);
    step.work = 100;
    return step;
  }
  step.work = TmIsZero(model) ? 0 : static_cast<int>(100.0 - ahead / (real + ahead) * 100.0);
  step.wait = ahead;
  return step;
}

TimeMachine::TimeMachine(HWND window) : window_(window) {}

TimeMachine* TimeMachine::Instance() { return g_instance; }

double TimeMachine::GetScale() { return g_scale; }

bool TimeMachine::ReadScale(double* out) {
  TimeMachine* tm = g_instance;
  if (!tm) {
    if (out) *out = g_scale;
    return true;
  }
  char text[256] = {};
  GetDlgItemText(tm->window_, kTmScaleField, text, sizeof text);
  std::string s(text);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  if (s.find_first_not_of(" \t") == std::string::npos) return false;
  double value = 0.0;
  if (!velto::ReadNumberText(s.c_str(), &value) || value < 0.0 || TmIsZero(value)) {
    GetInfoDesk()->Add(5300, 36, kvstring(s.c_str()));
    GetInfoDesk()->Show(tm->window_, 44, MB_ICONWARNING);
    SetFocus(GetDlgItem(tm->window_, kTmScaleField));
    return false;
  }
  g_scale = value;
  if (out) *out = value;
  return true;
}

void TimeMachine::BeginRun() {
  if (TimeMachine* tm = g_instance) {
    SetClosable(tm->window_, false);
    for (int id : {kLagGauge, kWorkGauge, kSkipGauge}) SetTmGauge(id, 0);
    tm->startClock = RealTimeClock();
    tm->startModelTime = velto::kernel_link::GetModelTime();
  }
}

void TimeMachine::EndRun() {
  if (TimeMachine* tm = g_instance) {
    SetClosable(tm->window_, true);
    for (int id : {kLagGauge, kWorkGauge, kSkipGauge}) SetTmGauge(id, 0);
  }
}

bool TimeMachine::IsFolded() const {
  RECT r{};
  GetWindowRect(window_, &r);
  return r.bottom - r.top != fullHeight_;
}

void TimeMachine::Fold() {
  RECT r{};
  GetWindowRect(window_, &r);
  const int width = r.right - r.left;
  if (r.bottom - r.top == fullHeight_) {
    RECT sep{};
    HWND separator = GetDlgItem(window_, kTmSeparator);
    GetWindowRect(separator, &sep);
    POINT bottom{sep.left, sep.bottom};
    ScreenToClient(window_, &bottom);
    const int height = bottom.y + 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYSMCAPTION);
    SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    SetDlgItemText(window_, kTmFoldButton, ">>");
  } else {
    SetWindowPos(window_, nullptr, 0, 0, width, fullHeight_, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SetDlgItemText(window_, kTmFoldButton, "<<");
  }
}

INT_PTR TimeMachineProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      RECT r{};
      GetWindowRect(dialog, &r);
      delete g_instance;
      g_instance = new TimeMachine(dialog);
      g_instance->fullHeight_ = r.bottom - r.top;
      if (!g_scaleText.empty()) {
        SetDlgItemText(dialog, kTmScaleField, g_scaleText.c_str());
        SetWindowPos(dialog, nullptr, g_left, g_top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      } else {
        SetDlgItemText(dialog, kTmScaleField, "1.0");
      }
      if (kvShell) kvShell->AddOwnWindow(dialog, kvstring("TimeMachine"));
      CheckToolbarButton(true);
      g_closedAtResearchEnd = false;
      g_instance->Fold();
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kTmFoldButton && g_instance) g_instance->Fold();
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    case kTmResearchEnds:
      g_closedAtResearchEnd = true;
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY: {
      char text[256] = {};
      GetDlgItemText(dialog, kTmScaleField, text, sizeof text);
      if (text[0]) g_scaleText = text;
      RECT r{};
      GetWindowRect(dialog, &r);
      g_left = r.left;
      g_top = r.top;
      if (g_instance && g_instance->window_ == dialog) {
        delete g_instance;
        g_instance = nullptr;
      }
      CheckToolbarButton(false);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void ToggleTimeMachine(bool reopen) {
  if (TimeMachine* tm = g_instance) {
    if (!reopen) DestroyWindow(tm->GetWindow());
    return;
  }
  if (reopen && !g_closedAtResearchEnd) return;
  if (!kvShell) return;
  manager* m = GetCurrentManager();
  const bool journal = m && m->IsJournalView();
  kvShell->RunDialog(journal ? "TIMEMACHINE_J" : "TIMEMACHINE", TimeMachineProc);
}

void WaitRealTime(double seconds) {
  if (!g_instance) return;
  const double target = RealTimeClock() + seconds;
  for (;;) {
    if (IsStopRequested(false)) return;
    ShellSendAll(kTmKeepAlive, 0, 0);
    const double now = RealTimeClock();
    if (now >= target || TmIsZero(target - now)) return;
    // The rest of the wait sleeps in short slices (a stop is seen within one) instead of keeping a
    // processor busy and the windows flooded with the keep-alive.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(target - now, kTmWaitSlice)));
  }
}

bool ConfirmLongWait(double seconds) {
  if (!g_instance || seconds <= 3.0) return true;
  GetInfoDesk()->Add(5300, 37, kvstring(static_cast<int>(seconds)));
  int answer = IDYES;
  if (HWND frame = ShellFrame())
    SendMessage(frame, kTmAskFrame, MB_YESNO | MB_ICONQUESTION, reinterpret_cast<LPARAM>(&answer));
  return answer != IDNO;
}

void PaceOutputStep() {
  TimeMachine* tm = g_instance;
  if (!tm) return;
  const double now = RealTimeClock();
  const double modelTime = velto::kernel_link::GetModelTime();
  const double real = now - tm->startClock;
  const double model = (modelTime - tm->startModelTime) * g_scale;
  const PaceStep step = ComputePace(real, model);
  SetTmGauge(kWorkGauge, step.work);
  SetTmGauge(kLagGauge, step.lag);
  if (step.wait > 0.0) {
    WaitRealTime(step.wait);
  } else if (real - model > kMaxCatchUp) {
    // Far behind real time (the model computes slower than shown): the pace starts again from here, and
    // the time lost is not made up by rushing later steps.
    tm->startClock = now;
    tm->startModelTime = modelTime;
  }
  // Otherwise the interval goes on from where the run began (or was last behind by that much): a single
  // output step that took longer than its model time, or a wait that ran over, is made up by the next
  // waits instead of adding up over thousands of short steps.
}

void BroadcastJournalFrame(int kind, int index, bool distinctTimes) {
  if (kind == 1) {
    static thread_local double frameTime = 0.0;
    frameTime = velto::kernel_link::GetModelTime();
    ShellSendAll(6033, static_cast<WPARAM>(index + 1), distinctTimes ? reinterpret_cast<LPARAM>(&frameTime) : 0);
  } else {
    ShellSendAll(6031, static_cast<WPARAM>(index), 0);
  }
  if (kvShell && kvShell->IsShellThread()) kvShell->LocalRun(0);
}

void InstallRealTimeDisplay() {
  auto& hooks = velto::kernel::GetRunHooks();
  hooks.beginRun = [] { TimeMachine::BeginRun(); };
  hooks.endRun = [] { TimeMachine::EndRun(); };
  hooks.paceOutputStep = [] { PaceOutputStep(); };
  hooks.pacing = [] { return TimeMachine::Instance() != nullptr; };
  // A live run reads the scale before it starts: a refused scale keeps it from starting.
  ManagerServices& s = GetManagerServices();
  auto previous = s.prepareRunPanel;
  s.prepareRunPanel = [previous] {
    if (previous && !previous()) return false;
    return TimeMachine::ReadScale(nullptr);
  };
}

}  // namespace velto::ui
