// Child dialogs and the monitor bar.
#include "desk/ChildDialog.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using velto::test::RunningProgram;

const MessageWorker kEmpty[] = {{0, nullptr}};

// A monitor's window object as the bar sees it.
class FakeMonitor : public kvWindow, public MonitorBarHost {
 public:
  void SetMonitorBar(MonitorBar* b) override { bar = b; }
  void SetDisplayMode(int m) override { mode = m; }
  int GetStep() const override { return step; }
  void SetStep(int s) override { step = s; }
  int GetThreeState() const override { return three; }
  void SetThreeState(int s) override { three = s; }
  bool ToggleFirstOption() override { return first = !first; }
  bool ToggleSecondOption() override { return second = !second; }
  void RedrawDiagram() override { ++redraws; }
  void RebuildDiagram() override { ++rebuilds; }
  void RunRangeAndUnits(HWND) override { ++ranges; }
  void ShowCurveInNewMonitor() override { ++curves; }
  void RedrawFull() override { ++full; }
  LRESULT OnBarNotify(HWND, const NMHDR*) override { return 0; }
  MonitorBar* bar = nullptr;
  int mode = 0, step = 0, three = 0, redraws = 0, rebuilds = 0, ranges = 0, curves = 0, full = 0;
  bool first = false, second = false;
};

std::vector<std::pair<HWND, WPARAM>> g_ncActivate;
LRESULT NcActivate(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  g_ncActivate.push_back({hwnd, wParam});
  return TRUE;
}
const MessageWorker kNcKind[] = {{WM_NCACTIVATE, NcActivate}, {0, nullptr}};

class ChildDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
  }
  void TearDown() override { program_.reset(); }
  HWND NewChild(const char* kind) {
    MDICREATESTRUCT mcs{kind, kind, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, WS_VISIBLE, 0};
    return reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  }
  std::unique_ptr<RunningProgram> program_;
};

TEST_F(ChildDialogs, UnboundDialogsBindInListOrder) {
  // Without a template nothing is made: the objects wait for their windows.
  ChildDialog first(kvShell->GetResources(), "NOSUCHTEMPLATE", kvShell->GetFrame(), kEmpty, 0);
  ChildDialog second(kvShell->GetResources(), "NOSUCHTEMPLATE", kvShell->GetFrame(), kEmpty, 0);
  const HWND a = reinterpret_cast<HWND>(0x1010), b = reinterpret_cast<HWND>(0x2020);
  EXPECT_EQ(FindChildDialog(a), &first);
  EXPECT_EQ(FindChildDialog(b), &second);
  EXPECT_EQ(FindChildDialog(a), &first);
  EXPECT_EQ(FindChildDialog(reinterpret_cast<HWND>(0x3030)), nullptr);
  // A message for a window of no child dialog gets the default answer.
  EXPECT_EQ(ChildDialogProc(reinterpret_cast<HWND>(0x3030), WM_COMMAND, 201, 0), FALSE);
}

TEST_F(ChildDialogs, MonitorBarCommandsDriveTheMonitor) {
  HWND monitor = NewChild("Monitor");
  auto* object = new FakeMonitor;
  SetWindowLongPtr(monitor, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  MonitorBar bar(monitor);
  ASSERT_NE(bar.GetWindow(), nullptr);
  ASSERT_NE(bar.GetToolbar(), nullptr);
  EXPECT_EQ(object->bar, &bar);
  EXPECT_EQ(SendMessage(bar.GetToolbar(), TB_BUTTONCOUNT, 0, 0), 22);
  EXPECT_TRUE(SendMessage(bar.GetToolbar(), TB_GETSTATE, 200, 0) & TBSTATE_HIDDEN);
  // The dialog procedure's own answer: TRUE for the bar's commands. The procedure is given them over a
  // stand-in monitor; the real monitor's bar is clicked button by button in
  // BarsMonitorWalk.EveryButtonOfAMonitorsBarActsInEveryState.
  auto command = [&](UINT id) { return ChildDialogProc(bar.GetWindow(), WM_COMMAND, id, 0); };
  auto checked = [&](UINT id) { return SendMessage(bar.GetToolbar(), TB_ISBUTTONCHECKED, id, 0) != 0; };

  command(203);
  EXPECT_EQ(object->mode, 3);
  object->step = 4;
  command(205);
  EXPECT_EQ(object->step, 1);
  command(206);
  EXPECT_EQ(object->step, 2);
  command(207);
  command(207);
  command(207);
  EXPECT_EQ(object->step, 0);  // not below 0
  EXPECT_EQ(object->redraws, 5);

  struct {
    UINT id;
    int state;
    bool check208, check209;
  } three[] = {{208, 1, true, false}, {208, 0, false, false}, {209, 2, false, true},
               {208, 1, true, false}, {209, 2, false, true},  {209, 0, false, false}};
  for (const auto& t : three) {
    SCOPED_TRACE(t.id);
    command(t.id);
    EXPECT_EQ(object->three, t.state);
    EXPECT_EQ(checked(208), t.check208);
    EXPECT_EQ(checked(209), t.check209);
  }

  const int redraws = object->redraws;
  command(211);
  EXPECT_TRUE(object->first);
  EXPECT_TRUE(checked(211));
  EXPECT_EQ(object->redraws, redraws);  // without a redraw
  command(212);
  EXPECT_EQ(object->rebuilds, 1);
  EXPECT_TRUE(checked(212));
  command(212);
  EXPECT_EQ(object->rebuilds, 1);
  EXPECT_FALSE(checked(212));
  command(210);
  command(213);
  command(214);
  EXPECT_EQ(object->ranges + object->curves + object->full, 3);
  // Ids outside 201..214 are not the bar's.
  EXPECT_EQ(command(200), FALSE);
  EXPECT_EQ(command(215), FALSE);
  EXPECT_EQ(command(214), TRUE);
}

TEST_F(ChildDialogs, AFocusedBarMakesItsWindowLookActive) {
  kvShell->AddChild(new WindowChild("NcKind", kNcKind, 1001, 5, 0, 0, CS_HREDRAW | CS_VREDRAW));
  HWND holder = NewChild("NcKind");
  HWND other = NewChild("NcKind");
  ChildDialog bar(kvShell->GetResources(), "HIDEDIALOG", holder, kEmpty, 0);
  ASSERT_NE(bar.GetWindow(), nullptr);
  SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(other), 0);
  HWND field = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 2, 2, 60, 20, bar.GetWindow(),
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1101)), nullptr, nullptr);
  ASSERT_NE(field, nullptr);
  SetFocus(field);
  g_ncActivate.clear();
  ChildDialogProc(bar.GetWindow(), WM_USER + 9, 0, 0);
  ASSERT_EQ(g_ncActivate.size(), 2u);
  EXPECT_EQ(g_ncActivate[0], (std::pair<HWND, WPARAM>{holder, TRUE}));
  EXPECT_EQ(g_ncActivate[1], (std::pair<HWND, WPARAM>{other, FALSE}));
}

}  // namespace
