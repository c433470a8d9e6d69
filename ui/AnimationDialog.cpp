#include "ui/AnimationDialog.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "platform/WinColorDialog.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "plots/Easel.h"
#include "plots/PictureExport.h"
#include "render/Video.h"
#include "ui/Composition.h"
#include "ui/RealTimeDisplay.h"
#include "ui/WindowTiling.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace velto::ui {

namespace {

constexpr const char* kCompositionClass = "VideoBenchMain";
constexpr const char* kElementClass = "VideoBenchFrame";
constexpr int kModeBox = 111, kForming = 601, kRecording = 602, kCandidates = 103, kPlacePicture = 105,
              kAddText = 106, kWidthField = 302, kHeightField = 303, kStacked = 304, kSideBySide = 305,
              kBackground = 301, kFileSettings = 300;
constexpr int kFrozenControls[] = {kPlacePicture, kAddText, kCandidates, kFileSettings, kBackground,
                                   kWidthField, kHeightField, kStacked, kSideBySide};
constexpr int kAnimCaption = 44;
// "Stop the recording?" (the number the journal question holds is taken by another text).
constexpr int kStopRecordingQuestion = 89;
constexpr WORD kEditKillFocus = 0x0200;

struct AnimationState : ElementComposition {
  AnimationState() {
    candidates = kCandidates;
    elementClass = kElementClass;
  }
  COLORREF background = RGB(255, 255, 255);
  int frameCounter = -1;
  std::unique_ptr<mvkVideo> recorder;
  int leftOffset = 0;
  bool recording = false;
};
AnimationState g_anim;

// Draws one element into dc at w x h; the colour its picture leaves for the background.
COLORREF DrawAnimationElement(AnimationElement& e, HDC dc, int w, int h) {
  HBRUSH brush = CreateSolidBrush(g_anim.background);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  velto::plots::PictureOptions options;
  options.right = w;
  options.bottom = h;
  options.noBackground = 0;
  options.drawFrame = e.framed ? 1 : 0;
  options.screenCopy = 0;
  options.askRedraw = 0;
  HDC screen = GetDC(nullptr);
  options.dpiX = GetDeviceCaps(screen, LOGPIXELSX);
  options.dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (e.kind == 0) {
    DrawCompositionText(e, e.window, dc, w, h, options);
    return g_anim.background;
  }
  if (!e.source || !IsWindow(e.source) || w <= 0 || h <= 0) return g_anim.background;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Where the window's picture is smaller than the element, the element's background shows.
  HBRUSH back = CreateSolidBrush(g_anim.background);
  FillRect(memory, &all, back);
  DeleteObject(back);
  const LRESULT colour = SendMessage(e.source, velto::plots::kDrawPictureMessage, reinterpret_cast<WPARAM>(memory),
                                     reinterpret_cast<LPARAM>(&options));
  BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return static_cast<COLORREF>(colour);
}

// Every placed element drawn at its place into dc (the composition's client size), bottom first.
void DrawComposition(HDC dc) {
  const SIZE s = CompositionClientSize(g_anim.area);
  HBRUSH brush = CreateSolidBrush(g_anim.background);
  RECT all{0, 0, s.cx, s.cy};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  for (AnimationElement* e : g_anim.placed) {
    if (!e->window) continue;
    RECT r{};
    GetWindowRect(e->window, &r);
    POINT at{r.left, r.top};
    ScreenToClient(g_anim.area, &at);
    const SIZE size = CompositionClientSize(e->window);
    if (size.cx <= 0 || size.cy <= 0) continue;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const COLORREF key = DrawAnimationElement(*e, memory, size.cx, size.cy);
    if (e->transparent) TransparentBlt(dc, at.x, at.y, size.cx, size.cy, memory, 0, 0, size.cx, size.cy, key);
    else BitBlt(dc, at.x, at.y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
  }
}

int FieldInt(int id) {
  char text[32] = {};
  GetDlgItemText(g_anim.dialog, id, text, sizeof text);
  return std::atoi(text);
}

void SetFieldInt(int id, int v) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", v);
  SetDlgItemText(g_anim.dialog, id, text);
}

// The largest composition: the dialog's client area right of the left offset.
SIZE LargestComposition() {
  const SIZE d = CompositionClientSize(g_anim.dialog);
  return SIZE{d.cx - g_anim.leftOffset, d.cy};
}

void UpdateSizeControls() {
  const SIZE s = CompositionClientSize(g_anim.area);
  SetFieldInt(kWidthField, s.cx);
  SetFieldInt(kHeightField, s.cy);
}

// The typed size, each limited to what the dialog holds (a limited value is shown in its field).
void ApplySizeFields() {
  const SIZE most = LargestComposition();
  const int least[2] = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
  const int largest[2] = {static_cast<int>(most.cx), static_cast<int>(most.cy)};
  const int ids[2] = {kWidthField, kHeightField};
  int v[2];
  for (int i = 0; i < 2; ++i) {
    const int typed = FieldInt(ids[i]);
    v[i] = std::clamp(typed, least[i], std::max(least[i], largest[i]));
    if (v[i] != typed) SetFieldInt(ids[i], v[i]);
  }
  SetWindowPos(g_anim.area, nullptr, 0, 0, v[0], v[1], SWP_NOMOVE | SWP_NOZORDER);
}

void PaintComposition() {
  for (AnimationElement* e : g_anim.placed)
    if (e->window) ShowWindow(e->window, g_anim.recording ? SW_HIDE : SW_SHOW);
  InvalidateRect(g_anim.area, nullptr, TRUE);
}

void SetFrozen(bool frozen) {
  for (int id : kFrozenControls) EnableWindow(GetDlgItem(g_anim.dialog, id), frozen ? FALSE : TRUE);
  LONG_PTR style = GetWindowLongPtr(g_anim.dialog, GWL_STYLE);
  style = frozen ? (style & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX)) : (style | WS_MAXIMIZEBOX);
  SetWindowLongPtr(g_anim.dialog, GWL_STYLE, style);
  SetWindowPos(g_anim.dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void ToForming() {
  if (g_anim.recorder && g_anim.recorder->IsRecording()) g_anim.recorder->Stop();
  g_anim.recording = false;
  CheckRadioButton(g_anim.dialog, kForming, kRecording, kForming);
  SetFrozen(false);
  PaintComposition();
}

void ToRecording() {
  mvkVideo& recorder = MakeAnimationRecorder();
  if (recorder.IsRecording()) {
    // Asked again while recording: stop only with the user's yes.
    if (InfoDesk* desk = GetInfoDesk()) {
      desk->Add(5400, kStopRecordingQuestion);
      if (desk->Show(g_anim.dialog, kAnimCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        CheckRadioButton(g_anim.dialog, kForming, kRecording, kRecording);
        return;
      }
    }
    ToForming();
    return;
  }
  g_anim.frameCounter = -1;
  if (!recorder.Start()) {
    CheckRadioButton(g_anim.dialog, kForming, kRecording, kForming);
    return;
  }
  g_anim.recording = true;
  CheckRadioButton(g_anim.dialog, kForming, kRecording, kRecording);
  SetFrozen(true);
  PaintComposition();
}

void OnAnimationStep(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_anim.area) return;
  if (!g_anim.recording)
    for (AnimationElement* e : g_anim.placed) InvalidateRect(e->window, nullptr, FALSE);
  else InvalidateRect(g_anim.area, nullptr, FALSE);
  if (!g_anim.recorder) return;
  // The recording takes every step of a run.
  WishNextOutputStep();
  if (message == velto::broadcast::kStepDone && lParam == 0) {
    // A played step without a time of its own: counted from the first one.
    g_anim.frameCounter = g_anim.frameCounter == -1 ? static_cast<int>(wParam) : g_anim.frameCounter + 1;
    g_anim.recorder->OnStep(message, g_anim.frameCounter, false);
  } else {
    g_anim.recorder->OnStep(message, velto::kernel_link::GetModelTime(), true);
  }
}

void CloseAnimationDialog() {
  HWND dialog = g_anim.dialog;
  if (!dialog) return;
  g_anim.dialog = nullptr;
  while (!g_anim.placed.empty()) ReturnCompositionElement(g_anim, g_anim.placed.back());
  g_anim.recorder.reset();
  g_anim.elements.clear();
  g_anim.view.clear();
  if (g_anim.area && IsWindow(g_anim.area)) DestroyWindow(g_anim.area);
  g_anim.area = nullptr;
  g_anim.recording = false;
  DestroyWindow(dialog);
}

LRESULT CALLBACK CompositionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      if (g_anim.recording) {
        DrawComposition(dc);
      } else {
        HBRUSH brush = CreateSolidBrush(g_anim.background);
        const SIZE s = CompositionClientSize(hwnd);
        RECT all{0, 0, s.cx, s.cy};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      if (g_anim.dialog) UpdateSizeControls();
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK ElementProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  AnimationElement* e = CompositionElementOf(hwnd);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      const SIZE s = CompositionClientSize(hwnd);
      if (e) DrawAnimationElement(*e, dc, s.cx, s.cy);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return CompositionElementMessage(g_anim, hwnd, message, wParam, lParam, !g_anim.recording);
  }
}

bool RegisterAnimationClasses() {
  if (g_anim.classes) return true;
  WNDCLASSEX wc{};
  if (!RegisterCompositionClasses(g_anim, wc, CompositionProc, kCompositionClass, ElementProc)) return false;
  g_anim.classes = true;
  return true;
}

INT_PTR OnAnimationInit(HWND dialog) {
  g_anim.dialog = dialog;
  g_anim.background = RGB(255, 255, 255);
  g_anim.textCounter = 0;
  g_anim.frameCounter = -1;
  g_anim.recording = false;
  if (!RegisterAnimationClasses()) return TRUE;
  CheckRadioButton(dialog, kForming, kRecording, kForming);
  CollectCompositionCandidates(g_anim);
  RECT box{};
  GetWindowRect(GetDlgItem(dialog, kModeBox), &box);
  POINT right{box.right, box.top};
  ScreenToClient(dialog, &right);
  g_anim.leftOffset = right.x + GetSystemMetrics(SM_CXFRAME);
  const SIZE d = CompositionClientSize(dialog);
  g_anim.area = CreateWindowEx(WS_EX_CLIENTEDGE, kCompositionClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                               g_anim.leftOffset, 0, d.cx - g_anim.leftOffset, d.cy, dialog, nullptr,
                               kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!g_anim.area) {
    ReportErrorSystemModal(0, "Окно вывода иллюстраций не создано"_kv);
    return TRUE;
  }
  UpdateSizeControls();
  if (kvShell) kvShell->AddOwnWindow(dialog, kvstring());
  return TRUE;
}

INT_PTR CALLBACK AnimationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnAnimationInit(dialog);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case kPlacePicture:
          PlaceListedElements(g_anim, -1);
          return TRUE;
        case kCandidates:
          if (code == LBN_DBLCLK) PlaceListedElements(g_anim, static_cast<int>(SendDlgItemMessage(dialog, kCandidates, LB_GETCURSEL, 0, 0)));
          return TRUE;
        case kAddText:
          AddCompositionText(g_anim);
          return TRUE;
        case kWidthField:
        case kHeightField:
          if (code == kEditKillFocus) ApplySizeFields();
          return TRUE;
        case kStacked:
          TileStacked(g_anim.area);
          return TRUE;
        case kSideBySide:
          TileSideBySide(g_anim.area);
          return TRUE;
        case kBackground: {
          CHOOSECOLOR request;
          request.hwndOwner = dialog;
          request.rgbResult = g_anim.background;
          request.Flags = CC_RGBINIT;
          if (ChooseColor(&request)) {
            g_anim.background = request.rgbResult;
            PaintComposition();
          }
          return TRUE;
        }
        case kFileSettings:
          MakeAnimationRecorder().Setup();
          return TRUE;
        case kRecording:
          if (code == BN_CLICKED) ToRecording();
          return TRUE;
        case kForming:
          if (code == BN_CLICKED && g_anim.recording) ToForming();
          return TRUE;
        case IDCANCEL:
          CloseAnimationDialog();
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_CLOSE:
      CloseAnimationDialog();
      return TRUE;
    case WM_SIZE:
      // A composition wider or higher than the dialog now holds shrinks to it, its left edge in place.
      if (g_anim.area && wParam != SIZE_MINIMIZED && HIWORD(lParam) != 0) {
        const SIZE most = LargestComposition();
        const SIZE s = CompositionClientSize(g_anim.area);
        if (most.cx > 0 && most.cy > 0 && (s.cx > most.cx || s.cy > most.cy))
          SetWindowPos(g_anim.area, nullptr, 0, 0, std::min(s.cx, most.cx), std::min(s.cy, most.cy),
                       SWP_NOMOVE | SWP_NOZORDER);
      }
      return FALSE;
    case velto::broadcast::kNewState:
    case velto::broadcast::kPositionsChanged:
    case velto::broadcast::kStepDone:
      OnAnimationStep(message, wParam, lParam);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void AnimationDefaultSize(int width, int height, int sourceWidth, int sourceHeight, int& w, int& h) {
  w = static_cast<int>(0.7 * width);
  h = static_cast<int>(0.7 * height);
  if (sourceWidth <= 0 || sourceHeight <= 0 || h <= 0) return;
  const float r = static_cast<float>(sourceWidth) / static_cast<float>(sourceHeight);
  if (r == static_cast<float>(w) / static_cast<float>(h)) return;
  if (r > 1) h = static_cast<int>(w / r);
  else w = static_cast<int>(h * r);
}

AnimationTextLayout LayoutAnimationText(const std::vector<std::string>& lines, int w, int h) {
  AnimationTextLayout layout;
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // Lines that are all empty draw nothing.
  if (lines.empty() || longest == 0) return layout;
  layout.charWidth = static_cast<float>(0.8 * w / static_cast<double>(longest));
  layout.lineHeight = static_cast<float>(0.8 * h / static_cast<double>(lines.size()));
  const std::size_t n = lines.size();
  layout.x.assign(n, 0.2 * layout.charWidth);
  layout.y.resize(n);
  // The last line is drawn first, 1.2 line heights above the bottom, each earlier one 1.2 higher.
  for (std::size_t i = 0; i < n; ++i) layout.y[i] = static_cast<double>(n - i) * 1.2 * layout.lineHeight;
  return layout;
}

void OpenAnimationDialog() {
  manager* m = GetCurrentManager();
  if (!m || !m->GetProject() || !kvShell) return;
  if (g_anim.dialog && IsWindow(g_anim.dialog)) {
    SetActiveWindow(g_anim.dialog);
    return;
  }
  if (TimeMachine::Instance()) {
    if (InfoDesk* desk = GetInfoDesk()) {
      desk->Add(5300, 39);
      HWND focus = GetFocus();
      desk->Show(focus ? focus : kvShell->GetFrame(), kAnimCaption, MB_OK);
    }
    return;
  }
  HWND dialog = CreateDialogParam(kvShell->GetResources(), "VideoBench", kvShell->GetFrame(), AnimationDialogProc, 0);
  if (!dialog) return;
  ShowWindow(dialog, SW_SHOW);
  // A dialog laid out only when shown: the composition fills what it then has.
  const SIZE s = CompositionClientSize(g_anim.area);
  const SIZE most = LargestComposition();
  if (g_anim.area && (s.cx <= 0 || s.cy <= 0) && most.cx > 0 && most.cy > 0)
    SetWindowPos(g_anim.area, nullptr, 0, 0, most.cx, most.cy, SWP_NOMOVE | SWP_NOZORDER);
}

HWND GetAnimationDialog() { return g_anim.dialog; }
HWND GetAnimationComposition() { return g_anim.area; }
const std::vector<AnimationElement*>& GetAnimationElements() { return g_anim.view; }
mvkVideo* GetAnimationRecorder() { return g_anim.recorder.get(); }

mvkVideo& MakeAnimationRecorder() {
  if (!g_anim.recorder)
    g_anim.recorder = std::make_unique<mvkVideo>(g_anim.dialog, [](int& w, int& h, std::vector<std::uint8_t>& rgb) {
      std::vector<unsigned> pixels;
      if (!ComposeAnimationPicture(w, h, pixels)) return false;
      rgb.resize(pixels.size() * 3);
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
      }
      return true;
    });
  return *g_anim.recorder;
}

bool ComposeAnimationPicture(int& width, int& height, std::vector<unsigned>& pixels) {
  if (!g_anim.area) return false;
  const SIZE s = CompositionClientSize(g_anim.area);
  if (s.cx <= 0 || s.cy <= 0) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, s.cx, s.cy);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DrawComposition(dc);
  SelectObject(dc, old);
  DeleteDC(dc);
  std::vector<std::uint32_t> words;
  const bool read = platform::GetBitmapPixels(bitmap, &width, &height, &words);
  DeleteObject(bitmap);
  if (!read) return false;
  pixels.assign(words.begin(), words.end());
  return true;
}

}  // namespace velto::ui
