// What a monitor is asked to show before any window exists: the pens a request hands out, the contrast
// colour of the first curve, and the number texts of the digital board.
#include "monitors/DigitalBoard.h"
#include "monitors/MonitorPens.h"
#include "monitors/MonitorRequest.h"

#include <gtest/gtest.h>

namespace {

using velto::monitors::BoardValueFormat;
using velto::monitors::CurveColors;
using velto::monitors::DefaultCurveColors;
using velto::monitors::MonitorRequest;

// Puts the curve colours back as they were for the next test.
struct CurveColoursBack {
  ~CurveColoursBack() { CurveColors() = DefaultCurveColors(); }
};

TEST(MonitorRequest, NamesComeInTheOrderChosenOnceEachAndTheArgumentApart) {
  MonitorRequest r;
  r.AddName(kvstring("A"));
  r.AddName(kvstring("B"));
  r.AddName(kvstring("A"));
  r.xMode = true;
  r.AddName(kvstring("T"));
  r.xMode = false;
  r.AddName(kvstring("C"));
  ASSERT_EQ(r.names.size(), 3u);
  EXPECT_EQ(r.names[0], kvstring("A"));
  EXPECT_EQ(r.names[1], kvstring("B"));
  EXPECT_EQ(r.names[2], kvstring("C"));
  EXPECT_EQ(r.xName, kvstring("T"));
  // A reset keeps the argument for the next monitor.
  r.Reset();
  EXPECT_TRUE(r.names.empty());
  EXPECT_EQ(r.xName, kvstring("T"));
}

TEST(MonitorRequest, PensWithoutOwnOnesTakeTheCurveColoursInTurn) {
  CurveColoursBack back;
  MonitorRequest r;
  // Nine curves and the argument: colours 0..6, 0, 1 for the curves, colour 0 for the argument.
  const auto pens = r.GetPens(10);
  ASSERT_EQ(pens.size(), 10u);
  const int expected[10] = {0, 0, 1, 2, 3, 4, 5, 6, 0, 1};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(pens[static_cast<std::size_t>(i)].colour, CurveColors()[static_cast<std::size_t>(expected[i])]) << i;
    EXPECT_DOUBLE_EQ(pens[static_cast<std::size_t>(i)].widthMm, 0.5) << i;
  }
  // A request's own pens are handed out as they are.
  r.pens = {{RGB(1, 2, 3), 0, 0.3}, {RGB(4, 5, 6), 2, 0.7}};
  const auto own = r.GetPens(2);
  EXPECT_EQ(own[1].colour, RGB(4, 5, 6));
  EXPECT_EQ(own[1].style, 2);
  EXPECT_DOUBLE_EQ(own[1].widthMm, 0.7);
}

TEST(MonitorRequest, AFarBackgroundGivesTheFirstCurveItsInverse) {
  const struct {
    COLORREF background;
    COLORREF first;  // 0xFFFFFFFF: unchanged
  } cases[] = {
      {RGB(255, 255, 255), RGB(0, 0, 0)},
      {RGB(130, 120, 135), 0xFFFFFFFF},
      {RGB(127, 200, 60), 0xFFFFFFFF},
      {RGB(20, 200, 60), RGB(235, 55, 195)},
  };
  for (const auto& c : cases) {
    CurveColoursBack back;
    CurveColors()[0] = RGB(9, 9, 9);
    velto::monitors::ChooseFirstCurveColour(c.background);
    EXPECT_EQ(CurveColors()[0], c.first == 0xFFFFFFFF ? RGB(9, 9, 9) : c.first) << std::hex << c.background;
  }
}

TEST(DigitalBoard, ValuesAreWrittenWithTheRowsWidthAndPrecision) {
  const struct {
    bool fixed;
    short width, precision;
    double value;
    const char* text;
  } cases[] = {
      {false, 12, 4, 500.0, "  5.0000e+02"},  // the default format
      {false, 12, 4, -0.5, " -5.0000e-01"},
      {true, 8, 3, 0.5, "   0.500"},
      {true, 3, 1, 1234.56, "1234.6"},  // a field too narrow grows
  };
  for (const auto& c : cases) {
    BoardValueFormat f;
    f.fixed = c.fixed;
    f.width = c.width;
    f.precision = c.precision;
    f.value = c.value;
    EXPECT_EQ(f.Format(), c.text) << c.value;
  }
  EXPECT_EQ(BoardValueFormat{}.width, 12);
  EXPECT_EQ(BoardValueFormat{}.precision, 4);
  EXPECT_FALSE(BoardValueFormat{}.fixed);
}

}  // namespace

// The pen dialog's starting pens: with none set, curve m takes curve colour m mod 7 and the argument
// (the last entry) colour 0, solid and thinnest; pens that were set are shown as they are. Widths map to
// the six steps of 0.25 mm, anything else to none.
TEST(PenTable, StartsFromTheDefaultPensOrTheOnesSetAndKnowsTheWidthSteps) {
  using velto::monitors::PenTable;
  PenTable& t = PenTable::Get();
  t.Init(10);
  t.BeginWork();
  ASSERT_EQ(t.Work().size(), 10u);
  const COLORREF expected[] = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(51, 153, 102), RGB(0, 0, 255),   RGB(204, 51, 153),
                               RGB(0, 204, 255), RGB(204, 76, 0),  RGB(0, 0, 0),      RGB(255, 0, 0),   RGB(0, 0, 0)};
  for (int m = 0; m < 10; ++m) {
    EXPECT_EQ(t.Work()[static_cast<std::size_t>(m)].colour, expected[m]) << m;
    EXPECT_EQ(t.Work()[static_cast<std::size_t>(m)].style, 0);
    EXPECT_EQ(t.Work()[static_cast<std::size_t>(m)].widthMm, 0.0);
  }
  t.EndWork(false);
  t.Free();
  t.Init(2);
  t.SetPen(0, velto::monitors::MonitorPen{RGB(1, 2, 3), 2, 0.30});
  t.SetPen(1, velto::monitors::MonitorPen{RGB(4, 5, 6), 0, 1.0});
  t.BeginWork();
  EXPECT_EQ(t.Work()[0].colour, RGB(1, 2, 3));
  EXPECT_EQ(t.Work()[0].widthMm, 0.30);
  // Cancelled: the table keeps its pens.
  t.Work()[0].widthMm = 0.25;
  t.EndWork(false);
  EXPECT_EQ(t.GetPens()[0].widthMm, 0.30);
  t.Free();
  EXPECT_TRUE(t.GetPens().empty());
  EXPECT_TRUE(t.DefaultsPending());

  const struct {
    double mm;
    int position;
  } steps[] = {{0.25, 0}, {0.5, 1}, {0.75, 2}, {1.0, 3}, {1.25, 4}, {1.5, 5}, {0.3, -1}, {0.0, -1}, {1.75, -1}};
  for (const auto& s : steps) EXPECT_EQ(velto::monitors::PenWidthPosition(s.mm), s.position) << s.mm;
}
