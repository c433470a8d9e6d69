// The painters of owner-drawn buttons, transparent bitmaps and colour samples, checked pixel by pixel on
// memory device contexts.
#include "kit/BitmapButtons.h"

#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "platform/WinGdi.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A memory context with a bitmap of its own, filled with one colour.
class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill) : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(dc_, w, h)) {
    old_ = SelectObject(dc_, bitmap_);
    Fill(RECT{0, 0, w, h}, fill);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  void Fill(const RECT& r, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
  // Hands the bitmap over (deselected).
  HBITMAP Release() {
    SelectObject(dc_, old_);
    HBITMAP b = bitmap_;
    bitmap_ = nullptr;
    return b;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// A 10 x 10 bitmap: the left half light grey (transparent), the right half red.
HBITMAP HalfGreyBitmap() {
  Canvas c(10, 10, 0x0000FF);
  c.Fill(RECT{0, 0, 5, 10}, kButtonTransparentColor);
  return c.Release();
}

constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kRed = 0x0000FF;

TEST(BitmapPainters, TransparentPixelsShowTheBackgroundAndTheFrameIsRaisedOrSunken) {
  HBITMAP bitmap = HalfGreyBitmap();
  HBRUSH blue = CreateSolidBrush(kBlue);
  struct Case {
    short frame;
    COLORREF leftTop;
    COLORREF rightBottom;
  };
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW);
  for (const Case& c : {Case{kFrameRaised, light, dark}, Case{kFrameSunken, dark, light}}) {
    Canvas canvas(30, 30, kGreen);
    DrawButtonBitmap(canvas.dc(), bitmap, 0, 0, RECT{0, 0, 20, 20}, blue, c.frame);
    // The bitmap centred: at (5, 5)..(15, 15).
    EXPECT_EQ(canvas.at(6, 10), kBlue) << "a transparent pixel shows the brush";
    EXPECT_EQ(canvas.at(12, 10), kRed);
    EXPECT_EQ(canvas.at(3, 10), kBlue) << "the rectangle is filled with the brush";
    EXPECT_EQ(canvas.at(25, 25), kGreen) << "nothing outside the rectangle";
    // A 1-pixel frame (the bitmap is below 70 pixels) inside the rectangle.
    EXPECT_EQ(canvas.at(1, 10), c.leftTop);
    EXPECT_EQ(canvas.at(10, 1), c.leftTop);
    EXPECT_EQ(canvas.at(19, 10), c.rightBottom);
    EXPECT_EQ(canvas.at(10, 19), c.rightBottom);
  }
  // A brush of exactly the transparent colour copies the bitmap as it is and fills nothing.
  HBRUSH grey = CreateSolidBrush(kButtonTransparentColor);
  Canvas plain(30, 30, kGreen);
  DrawButtonBitmap(plain.dc(), bitmap, 0, 0, RECT{0, 0, 20, 20}, grey, kFrameNone);
  EXPECT_EQ(plain.at(6, 10), kButtonTransparentColor);
  EXPECT_EQ(plain.at(12, 10), kRed);
  EXPECT_EQ(plain.at(3, 10), kGreen);
  DeleteObject(grey);
  DeleteObject(blue);
  DeleteObject(bitmap);
}

TEST(BitmapPainters, FrameWidthsAndLargeBitmaps) {
  struct Case {
    int w, h, width;
  };
  for (const Case& c : {Case{64, 64, 1}, Case{70, 70, 2}, Case{69, 80, 1}, Case{80, 69, 1}, Case{24, 24, 1}})
    EXPECT_EQ(FrameLineWidth(c.w, c.h), c.width) << c.w << "x" << c.h;

  // A 70 x 70 bitmap gets 2-pixel lines.
  Canvas big(70, 70, kRed);
  HBITMAP bitmap = big.Release();
  Canvas canvas(80, 80, kGreen);
  DrawTransparentBitmap(canvas.dc(), bitmap, 5, 5, 0, 0, 0, 0, nullptr, kFrameRaised, kButtonTransparentColor);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  EXPECT_EQ(canvas.at(5 + 2, 40), light);
  EXPECT_EQ(canvas.at(5 + 3, 40), light) << "two pixels wide";
  EXPECT_EQ(canvas.at(40, 40), kRed);

  // A bitmap larger than the button is drawn from the rectangle's corner, not centred.
  HBRUSH blue = CreateSolidBrush(kBlue);
  Canvas button(80, 80, kGreen);
  DrawButtonBitmap(button.dc(), bitmap, 10, 10, RECT{10, 10, 40, 40}, blue, kFrameNone);
  EXPECT_EQ(button.at(10, 10), kRed);
  EXPECT_EQ(button.at(79, 79), kRed) << "the whole bitmap from (10, 10)";
  EXPECT_EQ(button.at(9, 9), kGreen);
  DeleteObject(blue);
  DeleteObject(bitmap);
}

TEST(BitmapPainters, PartsOfABitmap) {
  HBITMAP bitmap = HalfGreyBitmap();
  Canvas canvas(30, 30, kGreen);
  // The right half only, at (20, 0).
  DrawTransparentBitmap(canvas.dc(), bitmap, 20, 0, 5, 0, 10, 0, nullptr, kFrameNone, kButtonTransparentColor);
  EXPECT_EQ(canvas.at(20, 5), kRed);
  EXPECT_EQ(canvas.at(24, 5), kRed);
  EXPECT_EQ(canvas.at(25, 5), kGreen) << "five columns only";
  // The left (transparent) half shows what was there.
  DrawTransparentBitmap(canvas.dc(), bitmap, 0, 0, 0, 0, 5, 10, nullptr, kFrameNone, kButtonTransparentColor);
  EXPECT_EQ(canvas.at(2, 5), kGreen);
  // No bitmap: nothing.
  DrawTransparentBitmap(canvas.dc(), nullptr, 0, 0, 0, 0, 0, 0, nullptr, kFrameRaised, kButtonTransparentColor);
  EXPECT_EQ(canvas.at(1, 5), kGreen);
  DeleteObject(bitmap);
}

class ButtonBitmaps : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<velto::test::RunningProgram>();
    velto::SetErrorBoxHandler([this](const velto::ErrorBoxRequest&) { ++boxes_; });
  }
  void TearDown() override {
    velto::SetErrorBoxHandler(nullptr);
    program_.reset();
  }
  // The program error a drawing raised ("" when none).
  std::string Draw(HDC dc, int id, UINT state, HBRUSH brush) {
    DRAWITEMSTRUCT item{ODT_BUTTON, static_cast<UINT>(id), 0, ODA_DRAWENTIRE, state, nullptr, dc, RECT{0, 0, 40, 40}, 0};
    try {
      DrawBitmapButton(kvShell->GetResources(), &item, brush);
    } catch (const VeltoProgException& e) {
      return e.Text().ToUtf8();
    }
    return {};
  }
  std::unique_ptr<velto::test::RunningProgram> program_;
  int boxes_ = 0;
};

TEST_F(ButtonBitmaps, StatesChooseTheirBitmapsWithFallbacks) {
  // Button 204 has bitmap 1204 (N + 1000, the picture of the run command) and no other form.
  HINSTANCE module = kvShell->GetResources();
  HBITMAP normal = LoadBitmap(module, MAKEINTRESOURCE(1204));
  ASSERT_NE(normal, nullptr);
  for (int missing : {2204, 3204, 5204}) ASSERT_EQ(LoadBitmap(module, MAKEINTRESOURCE(missing)), nullptr) << missing;
  HBRUSH brush = CreateSolidBrush(0x808080);
  Canvas expected(40, 40, 0);
  DrawButtonBitmap(expected.dc(), normal, 0, 0, RECT{0, 0, 40, 40}, brush, kFrameRaised);
  for (UINT state : {0u, static_cast<UINT>(ODS_DISABLED), static_cast<UINT>(ODS_FOCUS)}) {
    Canvas shown(40, 40, 0);
    EXPECT_EQ(Draw(shown.dc(), 204, state, brush), "") << state;
    int differ = 0;
    for (int x = 0; x < 40; ++x)
      for (int y = 0; y < 40; ++y) differ += shown.at(x, y) != expected.at(x, y);
    EXPECT_EQ(differ, 0) << "state " << state << " is drawn from N + 1000";
  }
  // Pressed has no fallback; a button without any bitmap names the normal series.
  Canvas shown(40, 40, 0);
  EXPECT_EQ(Draw(shown.dc(), 204, ODS_SELECTED, brush), "Не найден BITMAP для кнопки 204");
  EXPECT_EQ(Draw(shown.dc(), 999, ODS_DISABLED, brush), "Не найден BITMAP_1000 для кнопки 999");
  EXPECT_EQ(Draw(shown.dc(), 999, 0, brush), "Не найден BITMAP для кнопки 999");
  // Other owner-drawn items are left alone.
  DRAWITEMSTRUCT menu{ODT_MENU, 999, 0, ODA_DRAWENTIRE, 0, nullptr, shown.dc(), RECT{0, 0, 40, 40}, 0};
  EXPECT_NO_THROW(DrawBitmapButton(module, &menu, brush));
  DeleteObject(brush);
  DeleteObject(normal);
}

TEST_F(ButtonBitmaps, ColourSwatchAndEllipse) {
  HWND control = CreateWindowEx(0, "Static", "", WS_CHILD, 0, 0, 14, 14, kvShell->GetFrame(), nullptr, nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  Canvas canvas(20, 20, kGreen);
  PaintColorSwatch(kRed, true, control, canvas.dc());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(canvas.at(i, 7), 0u) << "ring " << i;
    EXPECT_EQ(canvas.at(13 - i, 7), 0u) << "ring " << i;
  }
  EXPECT_EQ(canvas.at(3, 3), kRed);
  EXPECT_EQ(canvas.at(10, 10), kRed) << "an 8 x 8 field";
  EXPECT_EQ(canvas.at(11, 11), 0u);
  EXPECT_EQ(canvas.at(15, 15), kGreen);
  PaintColorSwatch(kBlue, false, control, canvas.dc());
  EXPECT_EQ(canvas.at(0, 0), kBlue);
  EXPECT_EQ(canvas.at(13, 13), kBlue);
  DestroyWindow(control);

  // Palette colour 15 (red) in the box (6, 6)-(51, 53) from the item's corner (10, 10).
  Canvas item(80, 80, kGreen);
  DRAWITEMSTRUCT di{ODT_STATIC, 1, 0, ODA_DRAWENTIRE, 0, nullptr, item.dc(), RECT{10, 10, 70, 70}, 0};
  DrawColorEllipse(15, &di);
  EXPECT_EQ(item.at(10 + 28, 10 + 29), kRed) << "the centre";
  EXPECT_EQ(item.at(10 + 6, 10 + 6), kGreen) << "the box's corner lies outside the ellipse";
  EXPECT_EQ(item.at(10 + 5, 10 + 29), kGreen) << "left of the box";
  EXPECT_EQ(item.at(10 + 52, 10 + 29), kGreen) << "right of the box";
  EXPECT_NE(item.at(10 + 8, 10 + 29), kGreen) << "inside the box on its left edge";
}

}  // namespace
