#include "kit/StatusLine.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "experiments/Command.h"
#include "files/JournalSerialize.h"
#include "kit/CurveDrag.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Units.h"
#include "platform/WinGdi.h"
#include "platform/WinStatusBar.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

StatusLine* g_status = nullptr;
std::atomic<int> g_playbackStep{0};

kvstring Res(int id) {
  kvstring text;
  if (kvShell && kvShell->GetResources()) LoadResString(text, id);
  return text;
}

void SetPart(HWND window, int part, const kvstring& text, UINT flags = 0) {
  SendMessage(window, SB_SETTEXT, static_cast<WPARAM>(part) | flags, reinterpret_cast<LPARAM>(text.c_str()));
}

RECT PartRect(HWND window, int part) {
  RECT r{};
  SendMessage(window, SB_GETRECT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(&r));
  return r;
}

// Project kind 0 none, 1 main, 2 subproject.
int ProjectKind() {
  if (const auto& f = GetStatusLineSources().projectKind) return f();
  manager* m = GetCurrentManager();
  if (!m || !m->GetProject()) return 0;
  return m->GetCurrentSubproject() ? 2 : 1;
}

bool JournalViewed() {
  if (const auto& f = GetStatusLineSources().journalViewed) return f();
  manager* m = GetCurrentManager();
  return m && m->IsJournalView();
}

double ModelTime() {
  if (const auto& f = GetStatusLineSources().modelTime) return f();
  return velto::kernel_link::GetModelTime();
}

double StepCounter() {
  if (const auto& f = GetStatusLineSources().stepCounter) return f();
  return velto::kernel_link::GetStateNumber();
}

kvstring RunningTaskName() {
  if (const auto& f = GetStatusLineSources().runningTaskName) return f();
  kvstring name;
  if (mvkCommand* task = GetRunningTask()) task->GetFullName(name, '.');
  return name;
}

bool TaskRuns() {
  if (const auto& f = GetStatusLineSources().runningTaskName) return !f().IsEmpty();
  return GetRunningTask() != nullptr;
}

double RunDuration() {
  if (const auto& f = GetStatusLineSources().runDuration) return f();
  manager* m = GetCurrentManager();
  return m ? m->runDuration : 0.0;
}

int EquilibriumIterations() {
  if (const auto& f = GetStatusLineSources().equilibriumIterations) return f();
  return 100;
}

// A share in percent, 0 where the whole is not positive (a run of no duration, a search of no steps).
int Percent(double done, double whole) {
  if (!(whole > 0.0) || !std::isfinite(done)) return 0;
  const double p = std::floor(done * 100.0 / whole);
  return static_cast<int>(std::clamp(p, -1e9, 1e9));
}

kvstring TaskSuffix() {
  return TaskRuns() ? " ( " + RunningTaskName() + " )" : kvstring(" ( system )");
}

bool OnUiThread() { return !kvShell || kvShell->IsShellThread(); }

}  // namespace

StatusLineSources& GetStatusLineSources() {
  static StatusLineSources sources;
  return sources;
}

int GetPlaybackStep() { return g_playbackStep.load(); }
void SetPlaybackStep(int step) { g_playbackStep.store(step); }

StatusLine* GetStatusLineObject() { return g_status; }

kvstring FormatStatusTime(double seconds) {
  const saUnits time(1.0, 0, 0, 1, 0, 0, 0, 0);
  const double t = ToCurrentUnits(time, seconds);
  const bool exponential = t > 99.0 || (t > 0.0 && t < 1e-10);
  // The fixed form of a time far below zero takes more room than the field; it is not cut.
  kvstring text = exponential ? FormatFloatSpec(15, 7, t) : FormatFixedSpec(14, 10, t);
  return text + time.GetUnitsText();
}

namespace {

int TextWidthInStatusFont(const kvstring& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cx;
}

kvstring WithoutLeadingBlanks(const kvstring& text) {
  std::string s = text.str();
  s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
  return kvstring(s.c_str());
}

}  // namespace

kvstring FitStatusTime(double seconds, int width) {
  kvstring text = WithoutLeadingBlanks(FormatStatusTime(seconds));
  if (width <= 0 || TextWidthInStatusFont(text) <= width) return text;
  // Fewer digits until the number and its unit fit the part.
  const saUnits time(1.0, 0, 0, 1, 0, 0, 0, 0);
  const double t = ToCurrentUnits(time, seconds);
  const bool exponential = t > 99.0 || (t > 0.0 && t < 1e-10);
  for (short digits = exponential ? 6 : 9; digits >= (exponential ? 1 : 0); --digits) {
    text = WithoutLeadingBlanks(exponential ? FormatFloatSpec(digits + 8, digits, t) : FormatFixedSpec(digits + 4, digits, t)) +
           time.GetUnitsText();
    if (TextWidthInStatusFont(text) <= width) break;
  }
  return text;
}

StatusLine::StatusLine(HWND frame) {
  g_status = this;
  if (!frame || !IsWindow(frame)) return;
  window_ = CreateStatusWindow(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_SIZEGRIP | CCS_BOTTOM, "", frame, 0);
  if (window_ && kvShell) {
    kvShell->SetBarWindow(FrameBar::StatusLine, window_);
    kvShell->Relayout();
  }
}

StatusLine::~StatusLine() {
  if (g_status == this) g_status = nullptr;
  if (kvShell && kvShell->GetBarWindow(FrameBar::StatusLine) == window_) kvShell->SetBarWindow(FrameBar::StatusLine, nullptr);
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

int StatusLine::GetState() { return velto::kernel_link::GetProgramState(); }

int StatusLine::SetState(int state) {
  if (state < 0 || state > 9) return velto::kernel_link::GetProgramState();
  if (state != 0 && state != 1 && kvShell) kvShell->EnableCommand(1212);
  if (!g_status) {
    velto::kernel_link::SetProgramState(state);
    return state;
  }
  if (state == 0 && velto::kernel_link::GetProgramState() == 8 && TaskRuns()) return velto::kernel_link::GetProgramState();
  g_status->ApplyState(state);
  return velto::kernel_link::GetProgramState();
}

void StatusLine::ApplyState(int state) {
  const int previous = velto::kernel_link::GetProgramState();
  if (state == 0) {
    velto::kernel_link::SetProgramState(0);
    IdleView();
    return;
  }
  if (state == 1) {
    velto::kernel_link::SetProgramState(1);
    EditingView();
    return;
  }
  persistent_ = false;
  persistentText_ = kvstring();
  velto::kernel_link::SetProgramState(state);
  switch (state) {
    case 2:
      if (previous != 2) runStartTime_ = ModelTime();
      ProgressView();
      break;
    case 3:
      IdleView();
      SetText(Res(105), false);
      break;
    case 4:
      if (previous != 4) searchStartStep_ = StepCounter();
      ProgressView();
      SetText(Res(103), false);
      break;
    case 5:
      IdleView();
      SetText(Res(125), false);
      break;
    case 6:
      if (previous != 6) playbackStartStep_ = GetPlaybackStep();
      ProgressView();
      break;
    case 7:
      ProgressView();
      break;
    case 8:
      IdleView();
      SetText(Res(416), false);
      break;
    case 9:
      IdleView();
      SetText(Res(205), false);
      break;
    default:
      break;
  }
}

void StatusLine::DestroyProgressBar() {
  if (progress_ && IsWindow(progress_)) DestroyWindow(progress_);
  progress_ = nullptr;
}

void StatusLine::EditingView() {
  DestroyProgressBar();
  if (!window_ || !IsWindow(window_)) return;
  RECT client{};
  GetClientRect(window_, &client);
  const int parts[] = {client.right - 150, -1};
  SendMessage(window_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
  SendMessage(window_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_VAR_FONT)), 0);
  const int kind = ProjectKind();
  SetPart(window_, 1, kind == 0 ? kvstring() : Res(kind == 2 ? 198 : 120));
  ShowFirstPartText(Res(127));
}

void StatusLine::IdleView() {
  DestroyProgressBar();
  if (!window_ || !IsWindow(window_)) return;
  RECT client{};
  GetClientRect(window_, &client);
  const int parts[] = {client.right - 280, client.right - 150, -1};
  SendMessage(window_, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  SendMessage(window_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_VAR_FONT)), 0);
  const int kind = ProjectKind();
  kvstring project;
  if (kind != 0 && JournalViewed()) project = Res(135);
  else if (kind != 0) project = Res(kind == 2 ? 194 : 121);
  SetPart(window_, 2, project);
  SetPart(window_, 1, kvstring());
  ShowFirstPartText(Res(127));
  UpdateProgressText();
}

void StatusLine::PlaceProgressBar(const RECT& part) {
  const int x = part.left + 4, y = part.top + 2, h = (part.bottom - part.top) * 8 / 10;
  if (!progress_ || !IsWindow(progress_)) {
    InvalidateRect(window_, nullptr, TRUE);
    progress_ = CreateWindowEx(0, "msctls_progress32", "Progress", WS_CHILD | WS_VISIBLE, x, y, 200, h, window_, nullptr,
                               kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  } else {
    MoveWindow(progress_, x, y, 200, h, TRUE);
  }
}

void StatusLine::ProgressView() {
  if (!window_ || !IsWindow(window_)) return;
  const RECT part = PartRect(window_, 0);
  SetPart(window_, 0, kvstring());
  PlaceProgressBar(part);
  UpdateProgressText();
}

void StatusLine::Resize(int width, int bottom) {
  if (!window_ || !IsWindow(window_)) return;
  RECT r{};
  GetWindowRect(window_, &r);
  const int h = r.bottom - r.top;
  SetWindowPos(window_, nullptr, 0, bottom - h, width, h, SWP_NOZORDER | SWP_NOACTIVATE);
  SetState(GetState());
}

void StatusLine::Clear() {
  persistent_ = false;
  persistentText_ = kvstring();
  SetState(GetState());
}

void StatusLine::ShowFirstPartText(const kvstring& text) {
  if (persistent_ || !window_ || !IsWindow(window_)) return;
  SetPart(window_, 0, text);
  UpdateWindow(window_);
}

void StatusLine::SetText(const kvstring& text, bool force) {
  if (!window_ || !IsWindow(window_)) return;
  const int state = GetState();
  if (state == 2 || state == 6 || state == 7 || state == 8 || text.IsEmpty()) return;
  if (persistent_) {
    if (!force) return;
    persistent_ = false;
    persistentText_ = kvstring();
  }
  ShowFirstPartText(text);
}

void StatusLine::SetErrorText(const kvstring& text) {
  const int state = GetState();
  if (state == 2 || state == 6 || state == 7 || state == 8 || text.IsEmpty()) return;
  persistent_ = true;
  persistentText_ = text;
  if (!window_ || !IsWindow(window_)) return;
  const kvstring copy = text;
  SendMessage(window_, SB_SETTEXT, static_cast<WPARAM>(0) | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(copy.c_str()));
  InvalidateRect(window_, nullptr, TRUE);
}

LRESULT StatusLine::DrawPersistentText(const DRAWITEMSTRUCT* item) {
  if (!persistent_ || !item || !item->hDC) return 0;
  HDC dc = item->hDC;
  FillRect(dc, &item->rcItem, GetSysColorBrush(COLOR_ACTIVECAPTION));
  const COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_ACTIVECAPTION));
  const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  if (window_) SendMessage(window_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_VAR_FONT)), 0);
  TextOut(dc, item->rcItem.left, item->rcItem.top, persistentText_.c_str(), static_cast<int>(persistentText_.size()));
  if (oldFont) SelectObject(dc, oldFont);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  return 0;
}

kvstring StatusLine::GetPartText(int part) const {
  if (!window_ || !IsWindow(window_)) return kvstring();
  const LRESULT info = SendMessage(window_, SB_GETTEXTLENGTH, static_cast<WPARAM>(part), 0);
  std::string buffer(static_cast<std::size_t>(LOWORD(static_cast<DWORD_PTR>(info))) + 1, '\0');
  SendMessage(window_, SB_GETTEXT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer.data()));
  return kvstring(buffer.c_str());
}

void StatusLine::UpdateProgressText() {
  // The status window belongs to the interface thread: a run thread's call leaves the display to the
  // interface thread's own update (it follows every frame's broadcast).
  if (!OnUiThread()) return;
  const kvstring time = FormatStatusTime(ModelTime());
  if (!window_ || !IsWindow(window_)) return;
  timeText_ = time;
  const int state = GetState();
  if (!progress_ || !IsWindow(progress_)) {
    RECT part{};
    SendMessage(window_, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
    SetPart(window_, 1, FitStatusTime(ModelTime(), part.right - part.left - 6));
    if (state == 8) {
      kvstring text = Res(416) + " ";
      if (TaskRuns()) text += "<" + RunningTaskName() + ">";
      SetPart(window_, 0, text);
    }
    return;
  }
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  if (frame && IsWindow(frame) && IsIconic(frame)) {
    kvstring title;
    if (const auto& f = GetStatusLineSources().windowTitle) title = f();
    else if (manager* m = GetCurrentManager()) title = m->GetTitle();
    SetWindowText(frame, (time + " :" + title).c_str());
    return;
  }
  kvstring text;
  int percent = -1;
  switch (state) {
    case 2:
      percent = Percent(ModelTime() - runStartTime_, RunDuration());
      text = Res(101) + " " + kvstring(percent) + "%" + TaskSuffix();
      break;
    case 6: {
      percent = GetStatusLineSources().playbackPercent ? GetStatusLineSources().playbackPercent() : 0;
      const auto delta = static_cast<std::int16_t>(GetPlaybackStep() - playbackStartStep_);
      text = Res(delta < 0 ? 98 : 99) + " " + kvstring(percent) + "%" + TaskSuffix();
      break;
    }
    case 4: {
      const auto n = static_cast<long long>(StepCounter() - searchStartStep_);
      text = Res(103) + " (" + kvstring(std::to_string(n).c_str()) + " " + Res(209) + ")";
      if (TaskRuns()) text += "( " + RunningTaskName() + " )";
      percent = Percent(static_cast<double>(n), static_cast<std::int16_t>(EquilibriumIterations()));
      break;
    }
    case 7: {
      long long current = 0, count = 0;
      bool have = false;
      if (const auto& f = GetStatusLineSources().journalFrames) {
        have = f(&current, &count);
      } else if (manager* m = GetCurrentManager()) {
        if (JournalSerialize* j = m->GetJournal()) {
          have = true;
          current = j->GetCurrentFrame();
          count = j->GetFrameCount();
        }
      }
      if (have) {
        if (count == 0) return;
        percent = static_cast<int>(static_cast<std::int64_t>(current) * 100 / count);
        text = Res(135) + " " + kvstring(percent) + "%";
      }
      break;
    }
    default:
      break;
  }
  if (percent >= 0 || state == 2 || state == 4 || state == 6) {
    SendMessage(progress_, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
    lastPercent_ = percent;
  }
  progressText_ = text;
  RECT part0 = PartRect(window_, 0);
  part0.left += 204;
  platform::DrawStatusWindowText(window_, &part0, text.c_str(), SBT_NOBORDERS);
  const RECT part1 = PartRect(window_, 1);
  platform::DrawStatusWindowText(window_, &part1, time.c_str(), 0);
}

void StatusLine::ShowProgress(int percent, const kvstring& text) {
  if (percent < 0) return;
  if (percent >= 100) {
    DestroyProgressBar();
    return;
  }
  if (!window_ || !IsWindow(window_) || !OnUiThread()) return;
  RECT part0 = PartRect(window_, 0);
  PlaceProgressBar(part0);
  SendMessage(progress_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  lastPercent_ = percent;
  progressText_ = text;
  part0.left += 204;
  platform::DrawStatusWindowText(window_, &part0, text.c_str(), SBT_NOBORDERS);
}

LRESULT ReadyTextDefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int state = StatusLine::GetState();
  if ((state == 0 || state == 1) && g_status) g_status->SetText(Res(127), false);
  if (CurveDrag::TrackCursor()) return 1;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void CreateStatusLine(HWND frame) {
  if (g_status) return;
  new StatusLine(frame);
  StatusLine::SetState(1);
}

void DeleteStatusLine() { delete g_status; }
