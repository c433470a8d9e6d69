#include "plots/Easel.h"

#include "desk/VeltoError.h"
#include "kvcore/kvtolerance.h"
#include "platform/WinGdi.h"

#include <algorithm>
#include <cmath>

namespace velto::plots {

namespace {

std::string& FaceName() {
  static std::string face = "Arial";
  return face;
}

// Nearest whole number, an exact half upward.
double RoundHalfUp(double v) {
  const double f = std::floor(v);
  return v - f >= 0.5 ? f + 1 : f;
}

}  // namespace

COLORREF PlotColour(int index) {
  switch (index) {
    case 1: return RGB(0, 0, 0);
    case 2: return RGB(212, 208, 200);
    case 3: return RGB(128, 128, 128);
    case 4: return RGB(192, 192, 192);
    default: return RGB(255, 255, 255);
  }
}

const std::string& GetFontFaceName() { return FaceName(); }
void SetFontFaceName(const char* face) {
  if (face) FaceName() = face;
}

Easel::Easel(HWND window, int backIndex) : window_(window), backColour_(backIndex) {
  if (backIndex >= 100) ReportError("Easel:error index of color");
}

Easel::~Easel() = default;

int Easel::SetBackColor(int colour) {
  const int old = backColour_;
  backColour_ = colour;
  backIsRgb_ = true;
  return old;
}

void Easel::GetBackRGB(int& r, int& g, int& b) const {
  COLORREF c = backIsRgb_ ? static_cast<COLORREF>(backColour_) : PlotColour(backColour_);
  if (whiteBackground_) c = RGB(255, 255, 255);
  r = GetRValue(c);
  g = GetGValue(c);
  b = GetBValue(c);
}

COLORREF Easel::Filter(COLORREF c) const {
  return whiteBackground_ && (c & 0xFFFFFF) == 0xFFFFFF ? RGB(0, 0, 0) : c;
}

bool Easel::BeginDraw(HDC dc) {
  if (!dc) return false;
  // A pass begun over one not ended gives the older one's painter back first.
  if (drawing_ && dc_) platform::EndHeldPainting(dc_);
  dc_ = dc;
  SetBkMode(dc_, TRANSPARENT);
  // The pass's texts, lines and rectangles are painted with one painter.
  platform::BeginHeldPainting(dc_);
  drawing_ = true;
  return true;
}

void Easel::EndDraw() {
  if (!drawing_) return;
  mapped_ = false;
  if (clipWindow_) ResetClipWindow();
  SelectClipRgn(dc_, nullptr);
  if (drawFrame_) {
    const RECT r = GetDrawingRect();
    HPEN pen = CreatePen(PS_SOLID, 1, Filter(RGB(0, 0, 0)));
    HGDIOBJ old = SelectObject(dc_, pen);
    const POINT p[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, {r.left, r.top}};
    Polyline(dc_, p, 5);
    SelectObject(dc_, old);
    DeleteObject(pen);
  }
  platform::EndHeldPainting(dc_);
  drawing_ = false;
  dc_ = nullptr;
}

void Easel::SetOutputOptions(const PictureOptions& o) {
  optionsRect_ = RECT{o.left, o.top, o.right, o.bottom};
  mapping_ = o.mapping;
  noBackground_ = o.noBackground != 0;
  drawFrame_ = o.drawFrame != 0;
  whiteBackground_ = o.whiteBackground != 0;
  optionsSet_ = true;
}

void Easel::ResetOutputOptions() {
  optionsRect_ = RECT{0, 0, 0, 0};
  mapping_ = 0;
  noBackground_ = drawFrame_ = whiteBackground_ = optionsSet_ = false;
}

RECT Easel::GetDrawingRect() {
  RECT r{0, 0, 0, 0};
  if (optionsSet_) r = optionsRect_;
  else if (window_) GetClientRect(window_, &r);
  return r;
}

void Easel::ResetMapping(double W, double H, double L, double T, double sx, double sy) {
  baseScaleX_ = scaleX_ = sx;
  baseScaleY_ = scaleY_ = -sy;  // y up
  baseDeviceX_ = deviceX_ = L;
  baseDeviceY_ = deviceY_ = T + H;
  (void)W;
}

bool Easel::SetLogicalRect(double x1, double y1, double x2, double y2) {
  if (!drawing_) return false;
  if (clipWindow_) ResetClipWindow();
  const double w = x2 - x1, h = y2 - y1;
  if (std::fabs(w) < GetZERO() || std::fabs(h) < GetZERO()) return false;
  baseWidth_ = width_ = w;
  baseHeight_ = height_ = h;
  baseOriginX_ = originX_ = x1;
  baseOriginY_ = originY_ = y1;
  const RECT r = GetDrawingRect();
  const double W = r.right - r.left, H = r.bottom - r.top;
  ResetMapping(W, H, r.left, r.top, W / w, H / h);
  SelectClip();
  mapped_ = true;
  return true;
}

double Easel::SetIsotropicWidth(double x1, double y1, double x2) {
  if (!drawing_) return 0;
  if (clipWindow_) ResetClipWindow();
  const RECT r = GetDrawingRect();
  const double W = r.right - r.left, H = r.bottom - r.top;
  const double w = x2 - x1;
  const double h = W != 0 ? H * w / W : 0;
  if (std::fabs(w) < GetZERO() || std::fabs(h) < GetZERO()) return 0;
  baseWidth_ = width_ = w;
  baseHeight_ = height_ = h;
  baseOriginX_ = originX_ = x1;
  baseOriginY_ = originY_ = y1;
  ResetMapping(W, H, r.left, r.top, W / w, W / w);
  SelectClip();
  mapped_ = true;
  return h;
}

bool Easel::SetLogicalSquare(double half, double cx, double cy) {
  if (!drawing_ || std::fabs(half) < GetZERO()) return false;
  if (clipWindow_) ResetClipWindow();
  const RECT r = GetDrawingRect();
  const double W = r.right - r.left, H = r.bottom - r.top;
  double w = 0, h = 0, s = 0;
  if (W != 0 && H != 0) {
    if (H >= W) {
      w = 2 * half;
      h = 2 * half * H / W;
      s = W / (2 * half);
    } else {
      h = 2 * half;
      w = 2 * half * W / H;
      s = H / (2 * half);
    }
  }
  baseWidth_ = width_ = w;
  baseHeight_ = height_ = h;
  baseOriginX_ = originX_ = cx - w / 2;
  baseOriginY_ = originY_ = cy - h / 2;
  ResetMapping(W, H, r.left, r.top, s, s);
  SelectClip();
  mapped_ = true;
  return true;
}

bool Easel::BeginPixelMode() {
  if (!drawing_) return false;
  if (clipWindow_) ResetClipWindow();
  const RECT r = GetDrawingRect();
  width_ = baseWidth_ = r.right - r.left;
  height_ = baseHeight_ = r.bottom - r.top;
  baseScaleX_ = scaleX_ = baseScaleY_ = scaleY_ = 1;
  baseOriginX_ = originX_ = baseOriginY_ = originY_ = 0;
  baseDeviceX_ = deviceX_ = r.left;
  baseDeviceY_ = deviceY_ = r.top;
  SelectClip();
  mapped_ = true;
  return true;
}

void Easel::SelectClip() {
  RECT r;
  if (clipWindow_) {
    double x1 = clipX1_, y1 = clipY1_, x2 = clipX2_, y2 = clipY2_;
    ToDevice(x1, y1);
    ToDevice(x2, y2);
    r = RECT{static_cast<LONG>(std::min(x1, x2)), static_cast<LONG>(std::min(y1, y2)),
             static_cast<LONG>(std::max(x1, x2)) + 1, static_cast<LONG>(std::max(y1, y2)) + 1};
  } else {
    r = GetDrawingRect();
  }
  HRGN region = CreateRectRgn(r.left, r.top, r.right, r.bottom);
  SelectClipRgn(dc_, region);
  DeleteObject(region);
}

bool Easel::SetClipWindow(double x1, double y1, double x2, double y2) {
  if (!mapped_) return false;
  if (clipWindow_) ResetClipWindow();
  clipX1_ = x1;
  clipY1_ = y1;
  clipX2_ = x2;
  clipY2_ = y2;
  clipWindow_ = true;
  SelectClip();
  clipPending_ = true;
  return true;
}

bool Easel::SetInnerWindow(double x1, double y1, double x2, double y2) {
  if (!mapped_) return false;
  innerWindow_ = true;
  if (std::fabs(x2 - x1) < GetZERO() || std::fabs(y2 - y1) < GetZERO()) return false;
  double p1x, p1y, p2x, p2y;
  if (clipWindow_) {
    // The clip window's corners in the base system.
    p1x = (clipX1_ - baseOriginX_) * baseScaleX_ + baseDeviceX_;
    p1y = (clipY1_ - baseOriginY_) * baseScaleY_ + baseDeviceY_;
    p2x = (clipX2_ - baseOriginX_) * baseScaleX_ + baseDeviceX_;
    p2y = (clipY2_ - baseOriginY_) * baseScaleY_ + baseDeviceY_;
    clipPending_ = false;
  } else {
    clipWindow_ = true;
    p1x = deviceX_;
    p1y = deviceY_;
    p2x = p1x + width_ * scaleX_;
    p2y = p1y + height_ * scaleY_;
  }
  width_ = x2 - x1;
  height_ = y2 - y1;
  originX_ = x1;
  originY_ = y1;
  deviceX_ = p1x;
  deviceY_ = p1y;
  scaleX_ = (p2x - p1x) / width_;
  scaleY_ = (p2y - p1y) / height_;
  return true;
}

void Easel::ResetClipWindow() {
  if (!clipWindow_) return;
  originX_ = baseOriginX_;
  originY_ = baseOriginY_;
  scaleX_ = baseScaleX_;
  scaleY_ = baseScaleY_;
  deviceX_ = baseDeviceX_;
  deviceY_ = baseDeviceY_;
  width_ = baseWidth_;
  height_ = baseHeight_;
  innerWindow_ = clipWindow_ = clipPending_ = false;
  if (drawing_) {
    const RECT r = GetDrawingRect();
    HRGN region = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    SelectClipRgn(dc_, region);
    DeleteObject(region);
  }
}

bool Easel::ToDevice(double& x, double& y) const {
  double X = (x - originX_) * scaleX_ + deviceX_;
  double Y = (y - originY_) * scaleY_ + deviceY_;
  constexpr double kMax = 32767;
  bool ok = true;
  if (std::fabs(X) < 0.5) {
    X = 0;
    if (std::fabs(Y) <= kMax) Y = RoundHalfUp(Y);
    else {
      Y = std::copysign(kMax, Y);
      ok = false;
    }
  } else if (std::fabs(Y) < 0.5) {
    Y = 0;
    if (std::fabs(X) <= kMax) X = RoundHalfUp(X);
    else {
      X = std::copysign(kMax, X);
      ok = false;
    }
  } else if (std::fabs(X) <= kMax && std::fabs(Y) <= kMax) {
    X = RoundHalfUp(X);
    Y = RoundHalfUp(Y);
  } else {
    ok = false;
    if (std::fabs(X) < GetGeomZERO()) {
      X = 0;
      Y = std::copysign(kMax, Y);
    } else {
      const double a = std::atan(Y / X);
      const double nx = std::fabs(std::cos(a)) * kMax, ny = std::fabs(std::sin(a)) * kMax;
      X = std::copysign(nx, X);
      Y = std::copysign(ny, Y);
    }
  }
  x = X;
  y = Y;
  return ok;
}

double Easel::LogicalToDeviceWidth(double w) const {
  double v = std::min(std::fabs(scaleX_ * w), 2147483647.0);
  const double i = std::floor(v);
  return v - i > 0.5 ? i + 1 : i;
}

double Easel::LogicalToDeviceHeight(double h) const {
  double v = std::min(std::fabs(scaleY_ * h), 2147483647.0);
  const double i = std::floor(v);
  return v - i > 0.5 ? i + 1 : i;
}

int Easel::PenWidthToDevice(const PenStyle& pen) const {
  if (pen.width == 0) return 0;
  return static_cast<int>(LogicalToDeviceHeight(pen.width));
}

void Easel::MovePenTo(double x, double y) {
  ToDevice(x, y);
  MoveToEx(dc_, static_cast<int>(x), static_cast<int>(y), nullptr);
}

void Easel::DrawLineTo(const PenStyle& pen, double x, double y) {
  ToDevice(x, y);
  HPEN p = CreatePen(pen.style, PenWidthToDevice(pen), Filter(pen.colour));
  HGDIOBJ old = SelectObject(dc_, p);
  LineTo(dc_, static_cast<int>(x), static_cast<int>(y));
  SelectObject(dc_, old);
  DeleteObject(p);
}

void Easel::DrawPolyline(const PenStyle& pen, const double* xs, const double* ys, int n) {
  std::vector<POINT> pts(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    double x = xs[i], y = ys[i];
    ToDevice(x, y);
    pts[static_cast<std::size_t>(i)] = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
  }
  DrawDevicePolyline(pen, pts.data(), n);
}

void Easel::DrawDevicePolyline(const PenStyle& pen, const POINT* points, int n) {
  if (n < 2) return;
  HPEN p = CreatePen(pen.style, PenWidthToDevice(pen), Filter(pen.colour));
  HGDIOBJ old = SelectObject(dc_, p);
  Polyline(dc_, points, n);
  SelectObject(dc_, old);
  DeleteObject(p);
}

bool Easel::FillRect(COLORREF colour, double x1, double y1, double x2, double y2) {
  if (!mapped_) return false;
  double ax = x1, ay = y2, bx = x2, by = y1;
  ToDevice(ax, ay);
  ToDevice(bx, by);
  const RECT r{static_cast<LONG>(ax), static_cast<LONG>(ay), static_cast<LONG>(bx), static_cast<LONG>(by)};
  HBRUSH brush = CreateSolidBrush(Filter(colour));
  const int ok = ::FillRect(dc_, &r, brush);
  DeleteObject(brush);
  return ok != 0;
}

namespace {

void CrossPixels(HDC dc, int X, int Y, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  const auto put = [&](int px, int py) {
    const RECT r{px, py, px + 1, py + 1};
    FillRect(dc, &r, brush);
  };
  for (int i = -3; i <= 3; ++i) put(X + i, Y + i);
  for (int i = 1; i <= 3; ++i) {
    put(X - i, Y + i);
    put(X + i, Y - i);
  }
  DeleteObject(brush);
}

}  // namespace

void Easel::DrawCross(COLORREF colour, double x, double y) {
  ToDevice(x, y);
  CrossPixels(dc_, static_cast<int>(x), static_cast<int>(y), Filter(colour));
}

void Easel::EraseCross(double x, double y) {
  int r, g, b;
  GetBackRGB(r, g, b);
  ToDevice(x, y);
  CrossPixels(dc_, static_cast<int>(x), static_cast<int>(y), RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
}

namespace {

HFONT MakeFont(const Easel& e, double height, double width, const std::string& face, double angle) {
  const bool upright = std::fabs(angle) >= 450;
  const int h = static_cast<int>(upright ? e.LogicalToDeviceWidth(height) : e.LogicalToDeviceHeight(height));
  const int w = static_cast<int>(upright ? e.LogicalToDeviceHeight(width) : e.LogicalToDeviceWidth(width));
  return CreateFont(-std::max(h, 1), w, static_cast<int>(angle), 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                    face.c_str());
}

}  // namespace

void Easel::OutText(const std::string& text, COLORREF colour, double height, double width, double x, double y,
                    const std::string& face, double angle) {
  if (!drawing_ || text.empty()) return;
  ToDevice(x, y);
  HFONT font = MakeFont(*this, height, width, face, angle);
  HGDIOBJ old = SelectObject(dc_, font);
  SetTextColor(dc_, Filter(colour));
  SetBkMode(dc_, TRANSPARENT);
  TextOut(dc_, static_cast<int>(x), static_cast<int>(y), text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc_, old);
  DeleteObject(font);
}

double Easel::GetTextWidth(const std::string& text, double height, double width, const std::string& face,
                           double angle) {
  if (!drawing_ || text.empty()) return 0;
  HFONT font = MakeFont(*this, height, width, face, angle);
  HGDIOBJ old = SelectObject(dc_, font);
  SIZE size{0, 0};
  GetTextExtentPoint32(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc_, old);
  DeleteObject(font);
  return std::fabs(std::fabs(angle) < 450 ? DeviceToLogicalWidth(size.cx) : DeviceToLogicalHeight(size.cx));
}

void Easel::EraseTextArea(const std::string& text, double height, double width, double x, double y,
                          const std::string& face, double angle) {
  if (!drawing_ || text.empty()) return;
  HFONT font = MakeFont(*this, height, width, face, angle);
  HGDIOBJ old = SelectObject(dc_, font);
  SIZE size{0, 0};
  GetTextExtentPoint32(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc_, old);
  DeleteObject(font);
  ToDevice(x, y);
  int r, g, b;
  GetBackRGB(r, g, b);
  const RECT rect{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + size.cx, static_cast<LONG>(y) + size.cy};
  HBRUSH brush = CreateSolidBrush(RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
  ::FillRect(dc_, &rect, brush);
  DeleteObject(brush);
}

Hls ColorRGBToHLS(COLORREF c) {
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hls out{168, ((mx + mn) * 252 + 255) / 510, 0};
  if (mx == mn) return out;
  const int d = mx - mn;
  out.s = out.l <= 126 ? (d * 252 + (mx + mn) / 2) / (mx + mn) : (d * 252 + (510 - mx - mn) / 2) / (510 - mx - mn);
  const int rd = ((mx - r) * 42 + d / 2) / d, gd = ((mx - g) * 42 + d / 2) / d, bd = ((mx - b) * 42 + d / 2) / d;
  if (r == mx) out.h = bd - gd;
  else if (g == mx) out.h = 84 + rd - bd;
  else out.h = 168 + gd - rd;
  if (out.h < 0) out.h += 252;
  if (out.h > 252) out.h -= 252;
  return out;
}

int HueToRGB(int m1, int m2, int h) {
  while (h < 0) h += 252;
  while (h > 252) h -= 252;
  if (h < 42) return m1 + ((m2 - m1) * h + 21) / 42;
  if (h < 126) return m2;
  if (h < 168) return m1 + ((m2 - m1) * (168 - h) + 21) / 42;
  return m1;
}

COLORREF ColorHLSToRGB(int h, int l, int s) {
  if (s == 0) {
    const int v = l * 255 / 252;
    return RGB(static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v));
  }
  const int m2 = l <= 126 ? (l * (252 + s) + 126) / 252 : l + s - (l * s + 126) / 252;
  const int m1 = 2 * l - m2;
  const auto scale = [](int v) { return static_cast<BYTE>(std::clamp((v * 255 + 126) / 252, 0, 255)); };
  return RGB(scale(HueToRGB(m1, m2, h + 84)), scale(HueToRGB(m1, m2, h)), scale(HueToRGB(m1, m2, h - 84)));
}

void Easel::EraseBackground(int level) {
  if (!drawing_ || noBackground_ || level == 0 || mapping_ != 0) return;
  if (level < 0 || level > 256) level = 256;
  const RECT area = GetDrawingRect();
  int r, g, b;
  GetBackRGB(r, g, b);
  const COLORREF back = RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
  if (level < 256) {
    // Fading towards a colour derived from the background; its own pixels stay.
    const double f = level / 255.0;
    const Hls hls = ColorRGBToHLS(back);
    const int lp = std::clamp(hls.l, 21, 231);
    const int lightness = hls.l > 126 ? static_cast<int>(f * (lp - 21) + 21) : static_cast<int>(231 - (231 - lp) * f);
    platform::FadeArea(dc_, area, back, ColorHLSToRGB(hls.h, lightness, hls.s), hls.l > 126);
    return;
  }
  SelectClipRgn(dc_, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
  ::FillRect(dc_, &area, brush);
  DeleteObject(brush);
  if (mapped_) SelectClip();
}

Line2D::Line2D(Easel* easel, int capacity) : easel_(easel) {
  if (capacity < 0 || !easel) ReportError(" Error Line2D:\r\n number point < 0 or pEasel == NULL");
  points_.resize(static_cast<std::size_t>(capacity));
}

void Line2D::SetX(int n, double x, double y) {
  if (!(n == 0 || n == count_) || n >= static_cast<int>(points_.size()))
    ReportError("Некорректное значение для n (Line2D::SetX)"_kv);
  if (!easel_->IsMapped()) ReportError("Некорректное использование Line2D::SetX"_kv);
  easel_->ToDevice(x, y);
  points_[static_cast<std::size_t>(n)] = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
  count_ = n + 1;
}

void Line2D::Draw() {
  if (!easel_->IsMapped()) ReportError("Некорректное использование Line2D::Draw"_kv);
  easel_->DrawDevicePolyline(pen_, points_.data(), count_);
}

}  // namespace velto::plots
