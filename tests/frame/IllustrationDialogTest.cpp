// The illustration dialog on a real window (a virtual X display with Mesa's software renderer; skipped
// where the view gets no OpenGL context): the page area laid out in the proportions of the printer's
// page, a view's picture placed on it, the preview, and the page printed into a PDF file once for each
// copy, each printed page checked at the place the page scale gives.
#include "platform/WinControls.h"
#include "platform/WinPrint.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "ui/IllustrationDialog.h"

#include <QtCore/QPointF>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtPrintSupport/QPrinter>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

using velto::test::BenchProgram;
using velto::test::BenchPumpUntil;

bool IllRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }

// A window's rectangle in the client coordinates of `relative` (its parent or another window).
RECT IllRectIn(HWND w, HWND relative) {
  RECT r{};
  GetWindowRect(w, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(relative, &a);
  ScreenToClient(relative, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// The bounding box of the dark pixels of a picture (a frame of two pixels at its edge left out).
QRect IllInk(const QImage& image) {
  QRect box;
  for (int y = 2; y < image.height() - 2; ++y)
    for (int x = 2; x < image.width() - 2; ++x) {
      const QRgb c = image.pixel(x, y);
      if (qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100) box |= QRect(x, y, 1, 1);
    }
  return box;
}

int IllListCount(HWND dialog) { return static_cast<int>(SendDlgItemMessage(dialog, 103, LB_GETCOUNT, 0, 0)); }

int IllListIndex(HWND dialog, const std::string& name) {
  for (int i = 0; i < IllListCount(dialog); ++i) {
    char text[256] = {};
    SendDlgItemMessage(dialog, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (name == text) return i;
  }
  return -1;
}

// The print dialog and the printed pages while a test lives: the printer a PDF file with the page and
// copies set here, or cancelled.
struct PrinterScript {
  PrinterScript() {
    previousDialog_ = platform::PrintDialogHook();
    previousObserver_ = platform::PrintedPageObserver();
    platform::PrintDialogHook() = [this](QPrinter& printer, int& n) {
      ++asked;
      if (cancel) return false;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(file.string()));
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
      n = copies;
      return true;
    };
    platform::PrintedPageObserver() = [this](const QImage& page) { pages.push_back(page); };
  }
  ~PrinterScript() {
    platform::PrintDialogHook() = previousDialog_;
    platform::PrintedPageObserver() = previousObserver_;
  }
  std::filesystem::path file;
  bool cancel = false, landscape = false;
  int copies = 1, asked = 0;
  std::vector<QImage> pages;

 private:
  std::function<bool(QPrinter&, int&)> previousDialog_;
  std::function<void(const QImage&)> previousObserver_;
};

// The program's modal dialogs handed to `drive` while the object lives (closed after it when still open).
struct ModalScript {
  explicit ModalScript(std::function<void(HWND, const std::string&)> drive) {
    previous_ = platform::SetModalDialogHook([drive](HWND dialog, const char* name) {
      drive(dialog, name ? name : "");
      if (IsWindow(dialog)) SendMessage(dialog, WM_CLOSE, 0, 0);
    });
  }
  ~ModalScript() { platform::SetModalDialogHook(previous_); }

 private:
  platform::ModalDialogHook previous_;
};

// The page area's size and place in its frame (frame 104 of the dialog), from the page's proportions:
// portrait A4 in 351 x 351 is 222 x 315 at (64, 15); landscape 315 x 222 at (15, 64).
TEST(ViewTools, TheIllustrationPageTakesThePrintersProportionsInItsFrame) {
  struct Case {
    int frameW, frameH, pageW, pageH;
    velto::ui::PageArea expected;
  };
  const Case cases[] = {
      {351, 351, 210, 297, {64, 15, 222, 315}},
      {351, 351, 297, 210, {15, 64, 315, 222}},
      {500, 300, 210, 297, {155, 13, 190, 270}},
  };
  for (const Case& c : cases) {
    const velto::ui::PageArea a = velto::ui::IllustrationPageArea(c.frameW, c.frameH, c.pageW, c.pageH);
    EXPECT_EQ(a.x, c.expected.x) << c.frameW << "x" << c.frameH << " page " << c.pageW << "x" << c.pageH;
    EXPECT_EQ(a.y, c.expected.y);
    EXPECT_EQ(a.width, c.expected.width);
    EXPECT_EQ(a.height, c.expected.height);
  }
}

// The whole way of an illustration through the program: the print dialog first (cancelled there, the
// dialog closes at once); the page area in the chosen page's proportions; "Printer set-up" with another
// orientation lays the area out anew and returns the placed picture to the list (cancelled, it changes
// nothing); the view's picture
// placed at 0.7 of the area with the view's proportions; the preview keeps it in its place; printing
// three copies gives a PDF of three A4 pages, each page the whole layout at the printer's resolution:
// the view's red ball where the page scale puts it, white paper outside the element.
TEST(ViewTools, AnIllustrationOfTheViewIsPrintedOnceForEachCopyAtThePageScale) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  PrinterScript printer;
  printer.file = p.dir / "page.pdf";

  // Cancelled at opening: the dialog is gone at once.
  printer.cancel = true;
  int shown = 0;
  {
    ModalScript script([&](HWND, const std::string& name) {
      if (name == "Illustrate") ++shown;
      EXPECT_EQ(velto::ui::GetIllustrationDialog(), nullptr);
    });
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1209), velto::test::MenuChoice::kChosen);
  }
  EXPECT_EQ(printer.asked, 1);
  EXPECT_EQ(shown, 1);

  printer.cancel = false;
  printer.copies = 3;
  char title[256] = {};
  GetWindowText(p.bench->GetWindow(), title, sizeof title);
  const std::string viewName = title;
  RECT placedRect{}, textRect{};
  SIZE area{};
  QPointF ballInElement;
  HWND textElement = nullptr;
  QImage textOnScreen;
  {
    ModalScript script([&](HWND dialog, const std::string& name) {
      if (name == "MVKEDITTEXT") {  // the lines of a new text
        SetDlgItemText(dialog, 110, "ABCD\r\nAB");
        velto::test::PressControl(dialog, 506);  // OK
        return;
      }
      if (name != "Illustrate") return;
      ++shown;
      ASSERT_EQ(velto::ui::GetIllustrationDialog(), dialog);
      HWND frame = GetDlgItem(dialog, 104);
      ASSERT_NE(frame, nullptr);
      const RECT f = IllRectIn(frame, dialog);
      MoveWindow(frame, f.left, f.top, 351, 351, TRUE);
      const auto areaIn = [&] { return IllRectIn(velto::ui::GetIllustrationArea(), frame); };
      // Landscape: the area across the frame, 5 % from its left.
      printer.landscape = true;
      velto::test::PressControl(dialog, 300);
      RECT a = areaIn();
      EXPECT_EQ(a.left, 15);
      EXPECT_EQ(a.top, 64);
      EXPECT_EQ(a.right - a.left, 315);
      EXPECT_EQ(a.bottom - a.top, 222);
      // The view's picture placed, then the printer set up again: the picture is back in the list.
      const int index = IllListIndex(dialog, viewName);
      ASSERT_GE(index, 0) << viewName;
      const int listed = IllListCount(dialog);
      SendDlgItemMessage(dialog, 103, LB_SETSEL, TRUE, index);
      velto::test::PressControl(dialog, 105);
      EXPECT_EQ(IllListCount(dialog), listed - 1);
      printer.landscape = false;
      velto::test::PressControl(dialog, 300);
      EXPECT_EQ(IllListCount(dialog), listed);
      EXPECT_EQ(IllListIndex(dialog, viewName) >= 0, true);
      // Portrait: down the frame, 5 % below its top.
      a = areaIn();
      EXPECT_EQ(a.left, 64);
      EXPECT_EQ(a.top, 15);
      EXPECT_EQ(a.right - a.left, 222);
      EXPECT_EQ(a.bottom - a.top, 315);
      HWND pageArea = velto::ui::GetIllustrationArea();
      RECT client{};
      GetClientRect(pageArea, &client);
      area = SIZE{client.right, client.bottom};

      // Placed again: 0.7 of the area's width, the view's proportions.
      SendDlgItemMessage(dialog, 103, LB_SETSEL, TRUE, IllListIndex(dialog, viewName));
      velto::test::PressControl(dialog, 105);
      HWND element = nullptr;
      for (const velto::ui::AnimationElement* e : velto::ui::GetIllustrationElements())
        if (e->source == p.bench->GetWindow()) element = e->window;
      ASSERT_NE(element, nullptr);
      RECT view{};
      GetClientRect(p.bench->GetWindow(), &view);
      RECT ec{};
      GetClientRect(element, &ec);
      EXPECT_EQ(ec.right, static_cast<int>(0.7 * area.cx));
      EXPECT_NEAR(static_cast<double>(ec.bottom), ec.right * static_cast<double>(view.bottom) / view.right, 1.0);
      // The ball lies at the centre of the view's picture, which starts at the window's top left
      // corner; the window's picture is scaled onto the element.
      const QSize picture = p.surface->GetWidget()->size();
      ballInElement = QPointF(picture.width() / 2.0 * ec.right / view.right, picture.height() / 2.0 * ec.bottom / view.bottom);
      // The printer's set-up cancelled: the page and what lies on it stay.
      printer.cancel = true;
      velto::test::PressControl(dialog, 300);
      printer.cancel = false;
      EXPECT_EQ(velto::ui::GetIllustrationArea(), pageArea);
      EXPECT_TRUE(IsWindow(element));
      EXPECT_EQ(IllListIndex(dialog, viewName), -1);
      // A text along the bottom quarter of the page.
      velto::test::PressControl(dialog, 106);
      for (const velto::ui::AnimationElement* e : velto::ui::GetIllustrationElements())
        if (e->kind == 0) textElement = e->window;
      ASSERT_NE(textElement, nullptr);
      textRect = IllRectIn(textElement, pageArea);
      EXPECT_EQ(textRect.bottom - textRect.top, area.cy / 4);
      // Moved into the page as a user drags it; the preview keeps its client area where it was.
      SetWindowPos(element, nullptr, 20, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      velto::test::PumpMessages();
      POINT before{0, 0};
      ClientToScreen(element, &before);
      velto::test::PressControl(dialog, 602);
      velto::test::PumpMessages();
      POINT after{0, 0};
      ClientToScreen(element, &after);
      EXPECT_EQ(after.x, before.x);
      EXPECT_EQ(after.y, before.y);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 105)));
      if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
        velto::test::SaveWindowPicture(dialog, std::string(shots) + "/illustration-dialog.png");
      GetClientRect(element, &ec);
      placedRect = RECT{after.x, after.y, after.x + ec.right, after.y + ec.bottom};
      POINT origin{0, 0};
      ClientToScreen(pageArea, &origin);
      placedRect = RECT{placedRect.left - origin.x, placedRect.top - origin.y, placedRect.right - origin.x,
                        placedRect.bottom - origin.y};

      // The text as the preview shows it, and its place.
      const std::string shot = (p.dir / "text.png").string();
      ASSERT_TRUE(velto::test::SaveWindowPicture(textElement, shot));
      textOnScreen = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
      RECT tc{};
      GetClientRect(textElement, &tc);
      POINT t{0, 0};
      ClientToScreen(textElement, &t);
      textRect = RECT{t.x - origin.x, t.y - origin.y, t.x - origin.x + tc.right, t.y - origin.y + tc.bottom};

      velto::test::PressControl(dialog, 505);
      // Back in the preview after printing.
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 105)));
    });
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1209), velto::test::MenuChoice::kChosen);
  }
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(velto::ui::GetIllustrationDialog(), nullptr);

  // Three pages of A4 at the printer's resolution, each the whole layout.
  ASSERT_EQ(printer.pages.size(), 3u);
  const int dpi = platform::kPrintResolution;
  const QSize a4(static_cast<int>(std::lround(210 / 25.4 * dpi)), static_cast<int>(std::lround(297 / 25.4 * dpi)));
  ASSERT_GT(area.cx, 0);
  const double sx = static_cast<double>(a4.width()) / area.cx, sy = static_cast<double>(a4.height()) / area.cy;
  for (const QImage& page : printer.pages) {
    EXPECT_NEAR(page.width(), a4.width(), 1);
    EXPECT_NEAR(page.height(), a4.height(), 1);
    // The ball where the page scale puts it; below the element the paper stays white.
    const int cx = static_cast<int>((placedRect.left + ballInElement.x()) * sx);
    const int cy = static_cast<int>((placedRect.top + ballInElement.y()) * sy);
    EXPECT_TRUE(IllRed(page.pixel(cx, cy))) << std::hex << page.pixel(cx, cy);
    const int below = static_cast<int>((placedRect.bottom + 10) * sy);
    EXPECT_EQ(page.pixel(cx, below) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(page, printer.pages.front());
  }
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    printer.pages.front().scaled(a4 / 4).save(QString(shots) + "/illustration-page.png");
  // The text on paper is the text on the screen at the page scale: its ink spans the same share of its
  // element across and down.
  const QImage page = printer.pages.front();
  const QRect paperText(static_cast<int>(textRect.left * sx), static_cast<int>(textRect.top * sy),
                        static_cast<int>((textRect.right - textRect.left) * sx), static_cast<int>((textRect.bottom - textRect.top) * sy));
  const QRect inkOnPaper = IllInk(page.copy(paperText)), inkOnScreen = IllInk(textOnScreen);
  ASSERT_FALSE(inkOnScreen.isEmpty());
  ASSERT_FALSE(inkOnPaper.isEmpty());
  const double across = static_cast<double>(inkOnPaper.width()) / paperText.width() / (static_cast<double>(inkOnScreen.width()) / textOnScreen.width());
  const double down = static_cast<double>(inkOnPaper.height()) / paperText.height() / (static_cast<double>(inkOnScreen.height()) / textOnScreen.height());
  EXPECT_NEAR(across, 1.0, 0.12) << "paper " << inkOnPaper.width() << " of " << paperText.width() << ", screen "
                                 << inkOnScreen.width() << " of " << textOnScreen.width();
  EXPECT_NEAR(down, 1.0, 0.12) << "paper " << inkOnPaper.height() << " of " << paperText.height() << ", screen "
                               << inkOnScreen.height() << " of " << textOnScreen.height();
  // The PDF holds three A4 pages (595 x 842 points).
  const std::string pdf = velto::test::ReadFile(printer.file);
  ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
  const std::regex pageObject("/Type\\s*/Page[^s]");
  const auto n = std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), pageObject), std::sregex_iterator());
  EXPECT_EQ(n, 3);
  std::smatch box;
  ASSERT_TRUE(std::regex_search(pdf, box, std::regex("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)")));
  EXPECT_NEAR(std::stod(box[1]), 595.3, 0.5);
  EXPECT_NEAR(std::stod(box[2]), 841.9, 0.5);
}

}  // namespace
