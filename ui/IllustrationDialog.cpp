#include "ui/IllustrationDialog.h"

#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "model/Manager.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinPrint.h"
#include "platform/WinUser.h"
#include "plots/Easel.h"
#include "plots/PictureExport.h"
#include "ui/Composition.h"

#include <algorithm>

namespace velto::ui {

namespace {

constexpr const char* kAreaClass = "MainIllustrate";
constexpr const char* kPieceClass = "Illustrate";
constexpr const char* kShadowClass = "IllustrateShadow";
constexpr int kPageFrame = 104, kIllForming = 601, kPreview = 602, kIllCandidates = 103, kIllPlacePicture = 105,
              kIllAddText = 106, kPrinterSetup = 300, kPrint = 505, kShadow = 200, kCloseCommand = 503;
constexpr int kLockedControls[] = {kIllPlacePicture, kIllAddText, kIllCandidates};
constexpr int kShadowOffset = 6;
// The print job's document name.
constexpr const char* kDocumentName = "Velto Picture";

enum class PageState { kForming = 0, kPreview = 1, kPrinting = 2 };

struct IllustrationState : ElementComposition {
  IllustrationState() {
    candidates = kIllCandidates;
    elementClass = kPieceClass;
    picturesOnly = true;
    offersTransparency = false;
  }
  HWND shadow = nullptr;
  HDC printer = nullptr;
  int copies = 1;
  double scaleX = 1, scaleY = 1;  // printer pixels per area pixel
  PageState state = PageState::kForming;
};
IllustrationState g_ill;

// The picture of a window as it draws it (message 6046) at its own client size, scaled onto dc's
// rectangle (x, y, w, h).
void DrawWindowPicture(HWND source, HDC dc, int x, int y, int w, int h, const velto::plots::PictureOptions& base) {
  const SIZE own = CompositionClientSize(source);
  if (own.cx <= 0 || own.cy <= 0 || w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, own.cx, own.cy);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, own.cx, own.cy};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(memory, &all, white);
  DeleteObject(white);
  velto::plots::PictureOptions options = base;
  options.left = options.top = 0;
  options.right = own.cx;
  options.bottom = own.cy;
  SendMessage(source, velto::plots::kDrawPictureMessage, reinterpret_cast<WPARAM>(memory), reinterpret_cast<LPARAM>(&options));
  StretchBlt(dc, x, y, w, h, memory, 0, 0, own.cx, own.cy, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// A text element laid out in w x h as in the animation dialog, in black, drawn at (x, y) of dc.
void DrawTextPiece(AnimationElement& e, HDC dc, int x, int y, int w, int h, const velto::plots::PictureOptions& base) {
  if (w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, w, h};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(memory, &all, white);
  DeleteObject(white);
  velto::plots::PictureOptions options = base;
  options.left = options.top = 0;
  options.right = w;
  options.bottom = h;
  DrawCompositionText(e, e.window ? e.window : g_ill.area, memory, w, h, options);
  BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// One element into dc: on the screen into its own window (w x h), texts and lines at the size they
// will have on paper; when printing into the printer's page at its place times the page scale.
void DrawIllustrationElement(AnimationElement& e, HDC dc) {
  velto::plots::PictureOptions options;
  options.noBackground = e.transparent ? 1 : 0;
  options.drawFrame = e.framed ? 1 : 0;
  if (g_ill.state != PageState::kPrinting) {
    const SIZE s = CompositionClientSize(e.window);
    RECT all{0, 0, s.cx, s.cy};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    options.printer = 0;
    const int vertres = std::max(1, GetDeviceCaps(g_ill.printer, VERTRES));
    HDC screen = GetDC(nullptr);
    options.dpiX = options.dpiY = GetDeviceCaps(screen, LOGPIXELSY) * CompositionClientSize(g_ill.area).cy / vertres;
    ReleaseDC(nullptr, screen);
    if (e.kind == 0) DrawTextPiece(e, dc, 0, 0, s.cx, s.cy, options);
    else if (e.source && IsWindow(e.source)) DrawWindowPicture(e.source, dc, 0, 0, s.cx, s.cy, options);
    return;
  }
  RECT r{};
  GetWindowRect(e.window, &r);
  POINT at{r.left, r.top};
  ScreenToClient(g_ill.area, &at);
  const SIZE s = CompositionClientSize(e.window);
  const int x = static_cast<int>(at.x * g_ill.scaleX), y = static_cast<int>(at.y * g_ill.scaleY);
  const int w = static_cast<int>(s.cx * g_ill.scaleX), h = static_cast<int>(s.cy * g_ill.scaleY);
  options.printer = 1;
  options.dpiX = GetDeviceCaps(dc, LOGPIXELSX);
  options.dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  if (e.kind == 0) DrawTextPiece(e, dc, x, y, w, h, options);
  else if (e.source && IsWindow(e.source)) DrawWindowPicture(e.source, dc, x, y, w, h, options);
}

// The placed elements, bottom of the z-order first.
std::vector<AnimationElement*> PlacedBottomFirst() {
  std::vector<AnimationElement*> placed;
  if (!g_ill.area) return placed;
  for (HWND w = GetWindow(g_ill.area, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (AnimationElement* e = CompositionElementOf(w)) placed.push_back(e);
  std::reverse(placed.begin(), placed.end());
  return placed;
}

// Gives an element window its sizing border (forming) or takes it away (preview), its client area
// staying where it is.
void SetSizingBorder(HWND w, bool border) {
  const SIZE client = CompositionClientSize(w);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  LONG_PTR style = GetWindowLongPtr(w, GWL_STYLE);
  style = border ? (style | WS_THICKFRAME) : (style & ~static_cast<LONG_PTR>(WS_THICKFRAME));
  SetWindowLongPtr(w, GWL_STYLE, style);
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  RECT window{};
  GetWindowRect(w, &window);
  POINT now{0, 0};
  ClientToScreen(w, &now);
  const SIZE inner = CompositionClientSize(w);
  const int fw = (window.right - window.left) - inner.cx, fh = (window.bottom - window.top) - inner.cy;
  POINT corner{origin.x - (now.x - window.left), origin.y - (now.y - window.top)};
  ScreenToClient(GetParent(w), &corner);
  SetWindowPos(w, nullptr, corner.x, corner.y, client.cx + fw, client.cy + fh, SWP_NOZORDER);
}

// Mode 601 forming, 602 preview: the borders as the mode wants them and every element drawn again;
// 505 printing: every element drawn into the printer's page.
void RedrawIllustration(int mode) {
  for (AnimationElement* e : PlacedBottomFirst()) {
    if (mode == kPrint) {
      DrawIllustrationElement(*e, g_ill.printer);
      continue;
    }
    SetSizingBorder(e->window, mode == kIllForming);
    InvalidateRect(e->window, nullptr, TRUE);
  }
}

// The print dialog, then the page area of the chosen printer's proportions in frame 104 (the placed
// elements go back to the list first); the printer's page context, or null when the dialog was
// cancelled (nothing changed then).
HDC CreatePageArea(HWND dialog) {
  PRINTDLG request;
  request.hwndOwner = dialog;
  request.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
  if (!PrintDlg(&request) || !request.hDC) return nullptr;
  if (g_ill.area)
    for (AnimationElement* e : PlacedBottomFirst()) ReturnCompositionElement(g_ill, e);
  g_ill.copies = request.nCopies;
  RECT frame{};
  GetWindowRect(GetDlgItem(dialog, kPageFrame), &frame);
  const PageArea a = IllustrationPageArea(frame.right - frame.left, frame.bottom - frame.top,
                                          GetDeviceCaps(request.hDC, HORZSIZE), GetDeviceCaps(request.hDC, VERTSIZE));
  g_ill.scaleX = a.width > 0 ? static_cast<double>(GetDeviceCaps(request.hDC, HORZRES)) / a.width : 1.0;
  g_ill.scaleY = a.height > 0 ? static_cast<double>(GetDeviceCaps(request.hDC, VERTRES)) / a.height : 1.0;
  POINT corner{frame.left + a.x, frame.top + a.y};
  ScreenToClient(dialog, &corner);
  HINSTANCE instance = kvShell ? kvShell->GetInstance() : nullptr;
  if (g_ill.shadow) DestroyWindow(g_ill.shadow);
  g_ill.shadow = CreateWindowEx(0, kShadowClass, "", WS_CHILD | WS_VISIBLE, corner.x + kShadowOffset, corner.y + kShadowOffset,
                                a.width, a.height, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kShadow)), instance,
                                nullptr);
  if (g_ill.area) DestroyWindow(g_ill.area);
  g_ill.area = CreateWindowEx(0, kAreaClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, corner.x, corner.y, a.width,
                              a.height, dialog, nullptr, instance, nullptr);
  if (!g_ill.area) ReportErrorSystemModal(0, "Окно вывода иллюстраций не создано"_kv);
  return request.hDC;
}

void LockPlacing(bool locked) {
  for (int id : kLockedControls) EnableWindow(GetDlgItem(g_ill.dialog, id), locked ? FALSE : TRUE);
}

void ToPagePreview() {
  if (g_ill.state == PageState::kPreview) return;
  g_ill.state = PageState::kPreview;
  CheckRadioButton(g_ill.dialog, kIllForming, kPreview, kPreview);
  RedrawIllustration(kPreview);
  LockPlacing(true);
}

void ToPageForming() {
  if (g_ill.state == PageState::kForming) return;
  g_ill.state = PageState::kForming;
  CheckRadioButton(g_ill.dialog, kIllForming, kPreview, kIllForming);
  RedrawIllustration(kIllForming);
  LockPlacing(false);
}

// One page for each copy, each holding the whole layout.
void PrintIllustration() {
  if (!g_ill.printer) return;
  const PageState previous = g_ill.state;
  g_ill.state = PageState::kPrinting;
  LockPlacing(true);
  DOCINFO info;
  info.lpszDocName = kDocumentName;
  if (StartDoc(g_ill.printer, &info) > 0) {
    const int w = GetDeviceCaps(g_ill.printer, HORZRES), h = GetDeviceCaps(g_ill.printer, VERTRES);
    for (int copy = 0; copy < g_ill.copies; ++copy) {
      if (StartPage(g_ill.printer) <= 0) continue;
      SelectClipRgn(g_ill.printer, nullptr);
      RECT all{-10, -10, w + 10, h + 10};
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      FillRect(g_ill.printer, &all, white);
      DeleteObject(white);
      HRGN page = CreateRectRgn(0, 0, w, h);
      SelectClipRgn(g_ill.printer, page);
      DeleteObject(page);
      RedrawIllustration(kPrint);
      SelectClipRgn(g_ill.printer, nullptr);
      EndPage(g_ill.printer);
    }
    EndDoc(g_ill.printer);
  }
  g_ill.state = previous;
  LockPlacing(previous == PageState::kPreview);
}

void CloseIllustration(HWND dialog) {
  if (g_ill.printer) DeleteDC(g_ill.printer);
  g_ill.printer = nullptr;
  if (g_ill.area)
    for (AnimationElement* e : PlacedBottomFirst()) ReturnCompositionElement(g_ill, e);
  g_ill.elements.clear();
  g_ill.view.clear();
  g_ill.area = g_ill.shadow = nullptr;
  g_ill.dialog = nullptr;
  g_ill.dragged = nullptr;
  EndDialog(dialog, 0);
}

LRESULT CALLBACK PageAreaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK PieceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  AnimationElement* e = CompositionElementOf(hwnd);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      if (e && g_ill.state != PageState::kPrinting) DrawIllustrationElement(*e, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      // Moved only while the page is being formed.
      return CompositionElementMessage(g_ill, hwnd, message, wParam, lParam, g_ill.state == PageState::kForming);
  }
}

bool RegisterIllustrationClasses() {
  if (g_ill.classes) return true;
  WNDCLASSEX wc{};
  wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
  if (!RegisterCompositionClasses(g_ill, wc, PageAreaProc, kAreaClass, PieceProc)) return false;
  wc.lpfnWndProc = PageAreaProc;
  wc.lpszClassName = kShadowClass;
  wc.cbWndExtra = 0;
  wc.hbrBackground = CreateSolidBrush(RGB(128, 128, 128));
  if (!RegisterClassEx(&wc)) return false;
  g_ill.classes = true;
  return true;
}

INT_PTR OnIllustrationInit(HWND dialog) {
  g_ill.dialog = dialog;
  g_ill.state = PageState::kForming;
  g_ill.textCounter = 0;
  g_ill.area = g_ill.shadow = nullptr;
  if (!RegisterIllustrationClasses()) return TRUE;
  g_ill.printer = CreatePageArea(dialog);
  if (!g_ill.printer) {
    CloseIllustration(dialog);
    return TRUE;
  }
  CheckRadioButton(dialog, kIllForming, kPreview, kIllForming);
  CollectCompositionCandidates(g_ill);
  return TRUE;
}

INT_PTR CALLBACK IllustrationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnIllustrationInit(dialog);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case kIllPlacePicture:
          PlaceListedElements(g_ill, -1);
          return TRUE;
        case kIllCandidates:
          if (code == LBN_DBLCLK)
            PlaceListedElements(g_ill, static_cast<int>(SendDlgItemMessage(dialog, kIllCandidates, LB_GETCURSEL, 0, 0)));
          return TRUE;
        case kIllAddText:
          AddCompositionText(g_ill);
          return TRUE;
        case kPrinterSetup:
          if (HDC printer = CreatePageArea(dialog)) {
            if (g_ill.printer) DeleteDC(g_ill.printer);
            g_ill.printer = printer;
            if (g_ill.state == PageState::kPreview) ToPageForming();
          }
          return TRUE;
        case kPreview:
          if (code == BN_CLICKED) ToPagePreview();
          return TRUE;
        case kIllForming:
          if (code == BN_CLICKED) ToPageForming();
          return TRUE;
        case kPrint:
          PrintIllustration();
          return TRUE;
        case kCloseCommand:
        case IDCANCEL:
          if (g_ill.state != PageState::kPrinting) CloseIllustration(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_CLOSE:
      if (g_ill.state != PageState::kPrinting) CloseIllustration(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

PageArea IllustrationPageArea(int frameWidth, int frameHeight, int pageWidthMm, int pageHeightMm) {
  PageArea a;
  a.width = static_cast<int>(0.9 * frameWidth);
  a.height = static_cast<int>(0.9 * frameHeight);
  if (pageWidthMm <= 0 || pageHeightMm <= 0) return a;
  const float r = static_cast<float>(pageHeightMm) / static_cast<float>(pageWidthMm);
  if (r > 1) {
    a.width = static_cast<int>(a.height / r);
    a.y = static_cast<int>(0.05 * a.height);
    a.x = static_cast<int>((frameWidth - a.width) / 2.0);
  } else {
    a.height = static_cast<int>(a.width * r);
    a.x = static_cast<int>(0.05 * a.width);
    a.y = static_cast<int>((frameHeight - a.height) / 2.0);
  }
  return a;
}

void OpenIllustrationDialog() {
  manager* m = GetCurrentManager();
  if (!m || !m->GetProject() || !kvShell || g_ill.dialog) return;
  kvShell->RunModalDialog("Illustrate", IllustrationDialogProc);
}

HWND GetIllustrationDialog() { return g_ill.dialog; }
HWND GetIllustrationArea() { return g_ill.area; }
const std::vector<AnimationElement*>& GetIllustrationElements() { return g_ill.view; }
HDC GetIllustrationPrinter() { return g_ill.printer; }
int GetIllustrationCopies() { return g_ill.copies; }

}  // namespace velto::ui
