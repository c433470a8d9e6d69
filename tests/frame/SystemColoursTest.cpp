// A change of the system's colours, as the window system reports it (a new application palette): the
// system colours and their brushes follow, the frame's bars make their shared brushes again, and the
// frame's windows are painted in the new colours (the work area, the status line, the object bar's kind
// buttons with their marked corners).
#include "desk/WindowShell.h"
#include "kit/ObjectBar.h"
#include "kit/StatusLine.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <string>

namespace {

// How many pixels of the window's picture have the colour.
int CountColour(HWND window, QRgb colour) {
  QWidget* widget = platform::internal::WidgetOf(window);
  if (!widget) return -1;
  const QImage image = widget->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

int Area(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return (r.right - r.left) * (r.bottom - r.top);
}

COLORREF BrushColour(HBRUSH brush) {
  LOGBRUSH b{};
  return GetObject(brush, sizeof b, &b) == sizeof b ? b.lbColor : 0xFFFFFFFF;
}

}  // namespace

TEST(SystemColours, TheFrameAndItsWindowsTakeTheNewColours) {
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::Settle();
  HWND bar = ObjectBar::GetWindow();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(IsWindowVisible(bar));
  StatusLine* statusLine = GetStatusLineObject();
  ASSERT_NE(statusLine, nullptr);
  HWND status = statusLine->GetWindow();
  ASSERT_NE(status, nullptr);

  HWND client = kvShell->GetClient();
  ASSERT_NE(client, nullptr);
  const QRgb face = qRgb(201, 228, 202), shadow = qRgb(96, 130, 98), highlight = qRgb(222, 31, 40),
             workspace = qRgb(150, 161, 190);
  const QRgb oldHighlight = qRgb(GetRValue(GetSysColor(COLOR_HIGHLIGHT)), GetGValue(GetSysColor(COLOR_HIGHLIGHT)),
                                 GetBValue(GetSysColor(COLOR_HIGHLIGHT)));
  ASSERT_EQ(CountColour(client, workspace), 0);
  ASSERT_EQ(CountColour(status, face), 0);
  ASSERT_EQ(CountColour(bar, highlight), 0);
  ASSERT_GT(CountColour(bar, oldHighlight), 0) << "the kind buttons' marked corners";
  HBRUSH faceBrush = GetSysColorBrush(COLOR_BTNFACE);

  const QPalette before = QApplication::palette();
  QPalette colours = before;
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) colours.setColor(role, QColor(face));
  colours.setColor(QPalette::Mid, QColor(shadow));
  colours.setColor(QPalette::Dark, QColor(workspace));
  colours.setColor(QPalette::Highlight, QColor(highlight));
  QApplication::setPalette(colours);
  velto::test::Settle();

  const COLORREF newFace = RGB(qRed(face), qGreen(face), qBlue(face));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), newFace);
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(qRed(shadow), qGreen(shadow), qBlue(shadow)));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(qRed(highlight), qGreen(highlight), qBlue(highlight)));
  EXPECT_EQ(GetSysColor(COLOR_APPWORKSPACE), RGB(qRed(workspace), qGreen(workspace), qBlue(workspace)));
  // The system colour brush is the same brush, in the new colour.
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), faceBrush);
  EXPECT_EQ(BrushColour(faceBrush), newFace);
  // The bars' shared brushes: two slots of the face, one of the shadow.
  EXPECT_EQ(BrushColour(ObjectBar::GetBarBrush(0)), newFace);
  EXPECT_EQ(BrushColour(ObjectBar::GetBarBrush(1)), newFace);
  EXPECT_EQ(BrushColour(ObjectBar::GetBarBrush(2)), RGB(qRed(shadow), qGreen(shadow), qBlue(shadow)));
  // On screen: the work area in the new workspace colour, the status line in the new face, the marked
  // corners of the kind buttons in the new highlight.
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(kvShell->GetFrame(), std::string(shots) + "/system-colours.png");
  EXPECT_GT(CountColour(client, workspace), Area(client) / 2);
  EXPECT_GT(CountColour(status, face), Area(status) / 2);
  EXPECT_GT(CountColour(bar, highlight), 0);
  EXPECT_EQ(CountColour(bar, oldHighlight), 0);

  QApplication::setPalette(before);
  velto::test::Settle();
}
