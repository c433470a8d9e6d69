// The number format dialog and formatter, and the standard-function menu of formula fields.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "kit/NumberFormatDialog.h"
#include "kit/StdFunctionMenu.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"
#include "texted/FormulaEdit.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/ShownWidgetWatch.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text a box shows (what follows the prefix) for message 5400/number with an integer argument (or none).
std::string ShownMessage(int number, const int* argument) {
  kvstring text;
  InfoDesk::Compose(text, 5400, number, argument ? kvstring(std::to_string(*argument).c_str()) : kvstring());
  const std::string all = text.c_str();
  const std::size_t colon = all.find(':');
  return colon == std::string::npos ? all : all.substr(colon + 1);
}

TEST(NumberFormatDialog, AcceptsWhatFitsTheWidthAndNamesTheLimitOtherwise) {
  velto::test::RunningProgram program;
  struct Case {
    int radio;              // 101 floating point, 102 fixed point
    const char* width;
    const char* precision;
    int message;            // 0: accepted
    int argument;           // the message's number argument (-1000: none)
  };
  const int none = -1000;
  const Case cases[] = {
      {101, "20", "5", 0, none},    // width = the maximum
      {101, "21", "5", 33, 20},     // one more: the maximum named
      {101, "13", "5", 0, none},    // floating: width - 8
      {101, "13", "6", 38, 5},
      {102, "13", "11", 0, none},   // fixed: width - 2
      {102, "13", "12", 39, 11},
      {101, "0", "0", 38, -8},      // width 0 floating never fits
      {101, "", "5", 35, none},
      {101, "-3", "5", 35, none},
      {101, "13", "x", 36, none},
      {102, "13", "", 36, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " / " + c.precision);
    NumberFormat format;  // {1, 13, 5, 20}
    format.mode = 0;
    format.width = 10;
    format.digits = 2;
    bool closedByOk = false;
    bool initialShown = false;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) != "mvkDigitalFormat") return;
      char width[16] = {}, precision[16] = {};
      GetDlgItemText(dialog, 103, width, sizeof width);
      GetDlgItemText(dialog, 104, precision, sizeof precision);
      initialShown = std::string(width) == "10" && std::string(precision) == "2" &&
                     IsDlgButtonChecked(dialog, 102) == BST_CHECKED && IsDlgButtonChecked(dialog, 101) != BST_CHECKED;
      velto::test::PressControl(dialog, c.radio);
      SetDlgItemText(dialog, 103, c.width);
      SetDlgItemText(dialog, 104, c.precision);
      velto::test::PressControl(dialog, 506);
      closedByOk = !IsWindowVisible(dialog);
      if (!closedByOk) velto::test::PressControl(dialog, 507);
    });
    velto::test::BoxRecorder boxes;
    const bool changed = EditNumberFormat(&format);
    platform::SetModalDialogHook(nullptr);
    EXPECT_TRUE(initialShown);
    if (c.message == 0) {
      EXPECT_TRUE(changed);
      EXPECT_TRUE(closedByOk);
      EXPECT_TRUE(boxes.boxes.empty());
      EXPECT_EQ(format.mode, c.radio == 101 ? 1 : 0);
      EXPECT_EQ(format.width, std::stoi(c.width));
      EXPECT_EQ(format.digits, std::stoi(c.precision));
    } else {
      EXPECT_FALSE(changed);
      EXPECT_FALSE(closedByOk);
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(std::string(boxes.boxes[0].text.c_str()),
                ShownMessage(c.message, c.argument == none ? nullptr : &c.argument));
      if (c.argument != none) {
        EXPECT_NE(std::string(boxes.boxes[0].text.c_str()).find(std::to_string(c.argument)), std::string::npos);
      }
      EXPECT_TRUE((boxes.boxes[0].type & MB_ICONWARNING) == MB_ICONWARNING);
      // The record is as it was.
      EXPECT_EQ(format.mode, 0);
      EXPECT_EQ(format.width, 10);
      EXPECT_EQ(format.digits, 2);
    }
  }
}

TEST(NumberFormatDialog, TheFormatterPrintsWithTheRecordsConversion) {
  NumberFormat fixed;
  fixed.mode = 0;
  fixed.width = 10;
  fixed.digits = 2;
  EXPECT_EQ(DigitalFormat::Format(fixed, 1234.5), "   1234.50"_kv);
  const NumberFormat floating;  // {1, 13, 5, 20}
  for (double x : {1234.5, -0.000123456, 0.0, 6.02e23}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%13.5e", x);
    EXPECT_EQ(DigitalFormat::Format(floating, x), kvstring(expected)) << x;
  }
}

class StdFunctionMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    if (platform::IsHeadless()) GTEST_SKIP() << "the menu needs a display";
    // The program, for the catalogue's prompt texts the hints show (the test does not lean on an
    // earlier test having loaded them).
    program_ = std::make_unique<velto::test::RunningProgram>();
    InitCommonControls();
    platform::RegisterRichEditClass();
    top_ = CreateWindowEx(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr, nullptr, nullptr, nullptr);
    edit_ = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 400, 200, top_, nullptr,
                           nullptr, nullptr);
    ShowWindow(top_, SW_SHOW);
  }
  void TearDown() override {
    popup_.Destroy();
    if (top_) DestroyWindow(top_);
    program_.reset();
  }

  // Shows the menu at (x, y); while it is open the cell `name` is pointed at and, with `choose`, clicked
  // (otherwise the menu is closed). Returns the menu's columns as the texts of their cells.
  std::vector<std::vector<std::string>> Pick(int x, int y, const char* name, bool choose) {
    std::vector<std::vector<std::string>> columns;
    const auto watch = velto::test::WhenMenuShown([&](QMenu* menu) {
      auto* grid = menu->findChild<QGridLayout*>();
      if (grid) {
        columns.resize(static_cast<std::size_t>(grid->columnCount()));
        for (int c = 0; c < grid->columnCount(); ++c)
          for (int r = 0; r < grid->rowCount(); ++r)
            if (QLayoutItem* item = grid->itemAtPosition(r, c))
              if (auto* cell = qobject_cast<QPushButton*>(item->widget()))
                columns[static_cast<std::size_t>(c)].push_back(cell->text().toStdString());
      }
      for (QPushButton* cell : menu->findChildren<QPushButton*>()) {
        if (cell->text() != QString::fromUtf8(name)) continue;
        // The pointer moved onto the cell as a hand moves it; the hint comes up, and the menu stays.
        const QPoint at = cell->mapTo(menu, cell->rect().center());
        velto::test::PointerTo(menu->mapToGlobal(at));
        QTest::mouseMove(menu->windowHandle(), at);
        char hint[256] = {};
        QElapsedTimer wait;
        wait.start();
        while (menu->isVisible() && !hint[0] && wait.elapsed() < 10000) {
          QApplication::processEvents();
          if (popup_.hint) GetWindowText(popup_.hint, hint, sizeof hint);
        }
        hintShown_ = hint;
        GetWindowRect(popup_.owner, &hintRect_);
        // The hint on the screen (its window exposed), and the display's answers to its showing taken in:
        // a menu that the hint closes goes within them.
        QWidget* shown = platform::internal::WidgetOf(popup_.owner);
        (void)QTest::qWaitFor([&] { return shown && shown->windowHandle() && shown->windowHandle()->isExposed(); }, 10000);
        (void)QTest::qWaitFor([&] { return !menu->isVisible(); }, 500);
        menuKeptWithHint_ = menu->isVisible() && shown && shown->isVisible();
        if (choose && menu->isVisible()) QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
      }
      if (menu->isVisible()) QTest::keyClick(menu, Qt::Key_Escape);
    });
    popup_.Show(x, y);
    return columns;
  }

  std::unique_ptr<velto::test::RunningProgram> program_;
  StdFunctionPopup popup_{nullptr, nullptr, nullptr};
  HWND top_ = nullptr;
  HWND edit_ = nullptr;
  std::string hintShown_;
  RECT hintRect_{0, 0, 0, 0};
  bool menuKeptWithHint_ = false;
};

TEST_F(StdFunctionMenu, ChoosingPowReplacesTheSelectionWithTheCaretBetweenTheParentheses) {
  popup_.target = edit_;
  SendMessage(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a+xy*2"));
  SendMessage(edit_, EM_SETSEL, 2, 4);  // "xy"
  const auto columns = Pick(100, 300, "pow", true);
  EXPECT_EQ(std::string(GetEditText(edit_).c_str()), "a+pow()*2");
  CHARRANGE r{0, 0};
  SendMessage(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.cpMin, 6);
  EXPECT_EQ(r.cpMax, 6);
  // 26 functions in columns of 5, 5, 5, 5, 5 and 1, in code order.
  ASSERT_EQ(columns.size(), 6u);
  const std::vector<std::vector<std::string>> expected = {
      {"sin", "cos", "tg", "arcsin", "arccos"},        {"arctg", "exp", "lg", "ln", "sqrt"},
      {"sign", "pow", "int", "frac", "abs"},           {"normAngle", "_D", "_Di", "worldX", "worldY"},
      {"worldZ", "localX", "localY", "localZ", "distancePP"}, {"isAvailable"}};
  EXPECT_EQ(columns, expected);
  // The item pointed at shows its hint, above the menu's point, and the menu stays up under it.
  EXPECT_TRUE(menuKeptWithHint_) << "the menu stays open while the hint is shown";
  EXPECT_NE(hintShown_.find("pow"), std::string::npos) << hintShown_;
  EXPECT_EQ(hintRect_.bottom, 300);
  EXPECT_EQ(hintRect_.left, 100);
}

TEST_F(StdFunctionMenu, AHintNearTheRightEdgeEndsAtTheEdgeAndCancelChangesNothing) {
  popup_.target = edit_;
  SendMessage(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a+xy"));
  SendMessage(edit_, EM_SETSEL, 2, 4);
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  Pick(screen - 10, 300, "normAngle", false);
  EXPECT_TRUE(menuKeptWithHint_);
  EXPECT_EQ(hintRect_.right, screen);
  EXPECT_GT(hintRect_.right - hintRect_.left, 10);
  EXPECT_EQ(std::string(GetEditText(edit_).c_str()), "a+xy");
  // Without a field nothing is shown.
  StdFunctionPopup idle{nullptr, nullptr, nullptr};
  idle.Show(10, 10);
  EXPECT_EQ(idle.owner, nullptr);
}

}  // namespace
