// The integration settings of a project through the frame's commands: the method dialog with its
// steps and tolerances (1408) and the settings of the equilibrium search (1405), driven by their
// controls in the running program.
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"
#include "shell/FrameCommands.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using velto::test::BoxRecorder;
using velto::test::RunningProgram;

constexpr UINT kCbGetCurSel = 0x0147;
constexpr UINT kCbGetCount = 0x0146;
constexpr UINT kCbSetCurSel = 0x014E;

// The settings the two dialogs edit, as one comparable record.
struct IntegrationRecord {
  double initial, minimum, maximum, constant, absolute, relative;
  int method;
  double eqInitial, eqMin, eqMax, eqAbs, eqRel;
  int eqIterations, eqPoints, eqSteps;
  bool eqPrediction;
  bool operator==(const IntegrationRecord&) const = default;
};

IntegrationRecord RecordOf(const manager& m) {
  return {m.initialStep,     m.minStep,        m.maxStep,        m.constantStep,   m.absTolerance,
          m.relTolerance,    m.methodIndex,    m.eqInitialStep,  m.eqMinStep,      m.eqMaxStep,
          m.eqAbsTolerance,  m.eqRelTolerance, m.eqIterations,   m.eqPredictionPoints,
          m.eqStepsPerPoint, m.eqUsePrediction};
}

std::string TextOf(HWND dialog, int id) {
  char buffer[128] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

bool OwnVisible(HWND h) { return h && (static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & WS_VISIBLE) != 0; }

void Click(HWND dialog, int id) { velto::test::PressControl(dialog, id); }

// The equilibrium settings' sheet shows its page of parameters (its second); that page.
HWND ParametersPage(HWND sheet) {
  EXPECT_EQ(SendMessage(sheet, PSM_SETCURSEL, 1, 0), TRUE);
  return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// The message numbers n of group 5400 whose texts the boxes showed, in order (-1: no such text).
std::vector<int> BoxNumbers(const BoxRecorder& boxes) {
  std::vector<int> out;
  for (const auto& b : boxes.boxes) {
    int found = -1;
    for (int n = 0; n < 100 && found < 0; ++n) {
      kvstring text;
      InfoDesk::Compose(text, 5400, n);
      if (!text.IsEmpty() && text.Find(':') && text.RightPart(':') == b.text) found = n;
    }
    out.push_back(found);
  }
  return out;
}

class IntegrationDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
    m_ = CreateProjectManager();
    ASSERT_NE(m_, nullptr);
    ASSERT_TRUE(m_->New());
    ASSERT_EQ(GetActiveDynamicsCommand(), nullptr);
    platform::SetModalDialogHook([this](HWND dialog, const char* name) {
      names_.push_back(name ? name : "");
      if (drive_) drive_(dialog);
      if (IsWindow(dialog) && OwnVisible(dialog)) velto::test::TypeInDialog(dialog, Qt::Key_Escape);
    });
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    if (m_) {
      m_->Close(false);
      DestroyProjectManager(m_);
    }
    program_.reset();
  }
  // A frame command chosen on the frame's menu.
  void Command(UINT id) { EXPECT_EQ(velto::test::ChooseFromFrameMenus(id), velto::test::MenuChoice::kChosen) << id; }

  std::unique_ptr<RunningProgram> program_;
  manager* m_ = nullptr;
  std::vector<std::string> names_;
  std::function<void(HWND)> drive_;
};

TEST_F(IntegrationDialogs, MethodChoiceAloneChangesOnlyTheMethodAndTheSettingsStartHidden) {
  ASSERT_TRUE(velto::frame::IsCommandEnabled(1408));
  m_->methodIndex = 6;  // an automatic method: its row is chosen, the constant list hidden
  const IntegrationRecord before = RecordOf(*m_);
  int autoRow = -1, autoCount = 0, constCount = 0;
  bool autoListShown = false, constListShown = true;
  int shortHeight = 0, frameTop = 0, dialogTop = 0;
  drive_ = [&](HWND d) {
    autoRow = static_cast<int>(SendDlgItemMessage(d, 119, kCbGetCurSel, 0, 0));
    autoCount = static_cast<int>(SendDlgItemMessage(d, 119, kCbGetCount, 0, 0));
    constCount = static_cast<int>(SendDlgItemMessage(d, 120, kCbGetCount, 0, 0));
    autoListShown = OwnVisible(GetDlgItem(d, 119));
    constListShown = OwnVisible(GetDlgItem(d, 120));
    RECT r{}, f{};
    GetWindowRect(d, &r);
    GetWindowRect(GetDlgItem(d, 300), &f);
    shortHeight = r.bottom - r.top;
    frameTop = f.top;
    dialogTop = r.top;
    // The constant group, its second row (Newmark), confirmed without the settings.
    Click(d, 114);
    SendDlgItemMessage(d, 120, kCbSetCurSel, 1, 0);
    Click(d, 506);
  };
  Command(1408);
  ASSERT_EQ(names_, std::vector<std::string>{"SELMETHODDIALOG2"});
  EXPECT_EQ(autoRow, 2) << "method 6 is the third automatic row";
  EXPECT_EQ(autoCount, 3);
  EXPECT_EQ(constCount, 3);
  EXPECT_TRUE(autoListShown);
  EXPECT_FALSE(constListShown);
  EXPECT_EQ(dialogTop + shortHeight, frameTop + 2) << "the dialog ends 2 pixels below the top of its settings";
  IntegrationRecord expected = before;
  expected.method = 3;
  EXPECT_EQ(RecordOf(*m_), expected);
}

TEST_F(IntegrationDialogs, AutomaticSettingsAreCheckedInTheirOrder) {
  m_->methodIndex = 2;
  m_->initialStep = 0.01;
  m_->minStep = 1e-4;
  m_->maxStep = 0.1;
  m_->absTolerance = 1e-3;
  m_->relTolerance = 2e-3;
  struct Case {
    const char* name;
    const char* fields[5];  // 107 initial, 115 minimum, 116 maximum, 110 absolute, 111 relative
    std::vector<int> boxes;  // after the first confirmation
    bool closedAtFirst;
    bool stored;
  };
  const Case cases[] = {
      {"valid", {"0.002", "1e-5", "0.05", "1e-6", "1e-4"}, {}, true, true},
      {"initial below minimum", {"0.001", "0.01", "1", "1e-3", "1e-3"}, {90}, false, false},
      {"initial not a number", {"abc", "0.01", "1", "1e-3", "1e-3"}, {15}, false, false},
      {"negative initial, then outside", {"-1", "1e-4", "1", "1e-3", "1e-3"}, {16, 90}, false, false},
      {"minimum zero", {"0.01", "0", "1", "1e-3", "1e-3"}, {18}, false, false},
      {"maximum not a number", {"0.01", "1e-4", "x", "1e-3", "1e-3"}, {19}, false, false},
      {"relative not a number", {"0.01", "1e-4", "1", "1e-3", "1e-3 s"}, {21}, false, false},
      // Noted errors: both shown, the dialog stays, and the next confirmation closes with the method only.
      {"tolerances not above zero", {"0.01", "1e-4", "1", "0", "-1"}, {23, 24}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IntegrationRecord before = RecordOf(*m_);
    BoxRecorder boxes;
    std::vector<std::string> shown;
    bool openAfterFirst = false, openAfterSecond = false;
    drive_ = [&](HWND d) {
      SendDlgItemMessage(d, 119, kCbSetCurSel, 2, 0);  // the Park method
      Click(d, 117);
      for (int id : {107, 115, 116, 110, 111}) shown.push_back(TextOf(d, id));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 119)));
      EXPECT_FALSE(OwnVisible(GetDlgItem(d, 112))) << "the constant group stays hidden";
      RECT r{}, f{};
      GetWindowRect(d, &r);
      GetWindowRect(GetDlgItem(d, 300), &f);
      EXPECT_EQ(r.bottom, f.bottom + 15);
      const int ids[] = {107, 115, 116, 110, 111};
      for (int i = 0; i < 5; ++i) SetDlgItemText(d, ids[i], c.fields[i]);
      Click(d, 506);
      openAfterFirst = OwnVisible(d);
      if (openAfterFirst && c.boxes.size() == 2 && c.boxes[0] == 23) {
        Click(d, 506);
        openAfterSecond = OwnVisible(d);
      }
    };
    Command(1408);
    const std::vector<std::string> expectedShown = {FormatFloatSpec(13, 5, before.initial).c_str(),
                                                    FormatFloatSpec(13, 5, before.minimum).c_str(),
                                                    FormatFloatSpec(13, 5, before.maximum).c_str(),
                                                    FormatFloatSpec(13, 5, before.absolute).c_str(),
                                                    FormatFloatSpec(13, 5, before.relative).c_str()};
    EXPECT_EQ(shown, expectedShown);
    EXPECT_EQ(BoxNumbers(boxes), c.boxes);
    EXPECT_EQ(!openAfterFirst, c.closedAtFirst);
    EXPECT_FALSE(openAfterSecond);
    IntegrationRecord expected = before;
    expected.method = 6;  // the confirmation takes the chosen method before it checks the settings
    if (c.stored) {
      expected = {0.002, 1e-5, 0.05, before.constant, 1e-6, 1e-4, 6, before.eqInitial, before.eqMin, before.eqMax,
                  before.eqAbs, before.eqRel, before.eqIterations, before.eqPoints, before.eqSteps, before.eqPrediction};
    }
    EXPECT_EQ(RecordOf(*m_), expected);
    // Back to the starting values for the next case.
    m_->methodIndex = 2;
    m_->initialStep = 0.01;
    m_->minStep = 1e-4;
    m_->maxStep = 0.1;
    m_->absTolerance = 1e-3;
    m_->relTolerance = 2e-3;
  }
}

TEST_F(IntegrationDialogs, ConstantStepAcceptsZeroAndRefusesNegativeOrText) {
  m_->methodIndex = 1;
  m_->constantStep = 0.01;
  struct Case {
    const char* step;
    std::vector<int> boxes;
    bool stored;
    const char* fieldAfter;  // null: not looked at
  };
  const Case cases[] = {
      {"0", {}, true, nullptr},
      {"-1", {26}, false, nullptr},
      {"abc", {25}, false, "  1.00000e-02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    m_->constantStep = 0.01;
    m_->initialStep = 0.05;
    const IntegrationRecord before = RecordOf(*m_);
    BoxRecorder boxes;
    bool open = false;
    bool focused = false;
    std::string fieldAfter, shown;
    drive_ = [&](HWND d) {
      Click(d, 117);
      shown = TextOf(d, 112);
      EXPECT_FALSE(OwnVisible(GetDlgItem(d, 107))) << "the automatic group stays hidden";
      SetDlgItemText(d, 112, c.step);
      Click(d, 506);
      open = OwnVisible(d);
      focused = GetFocus() == GetDlgItem(d, 112);
      fieldAfter = TextOf(d, 112);
    };
    Command(1408);
    EXPECT_EQ(shown, FormatFloatSpec(13, 5, 0.01).c_str());
    EXPECT_EQ(BoxNumbers(boxes), c.boxes);
    EXPECT_EQ(open, !c.stored);
    EXPECT_EQ(focused, !c.stored) << "a refused step keeps the focus";
    if (c.fieldAfter) {
      EXPECT_EQ(fieldAfter, c.fieldAfter);
    }
    IntegrationRecord expected = before;
    if (c.stored) expected.constant = expected.initial = 0.0;
    EXPECT_EQ(RecordOf(*m_), expected);
  }
}

TEST_F(IntegrationDialogs, CancelLeavesEverySettingAsItWas) {
  const IntegrationRecord before = RecordOf(*m_);
  drive_ = [&](HWND d) {
    Click(d, 114);
    SendDlgItemMessage(d, 120, kCbSetCurSel, 2, 0);
    Click(d, 117);
    SetDlgItemText(d, 112, "0.5");
    Click(d, 507);
  };
  Command(1408);
  drive_ = [&](HWND sheet) {
    HWND d = ParametersPage(sheet);
    SetDlgItemText(d, 107, "0.5");
    SetDlgItemText(d, 203, "7");
    velto::test::PressSheetButton(sheet, PSBTN_CANCEL);
  };
  Command(1405);
  EXPECT_EQ(names_, (std::vector<std::string>{"SELMETHODDIALOG2", "ConditionEqulibrium"}));
  EXPECT_EQ(RecordOf(*m_), before);
}

TEST_F(IntegrationDialogs, EquilibriumPageShowsBasePointsPlusOneAndStoresThemMinusOne) {
  ASSERT_TRUE(velto::frame::IsCommandEnabled(1405));
  m_->eqPredictionPoints = 4;
  m_->eqIterations = 100;
  m_->eqStepsPerPoint = 5;
  m_->eqUsePrediction = false;
  struct Case {
    const char* basePoints;
    std::vector<int> boxes;
    bool stored;
  };
  const Case cases[] = {{"2", {96}, false}, {"3", {}, true}};
  // The tolerances are the project's: the stored change of one is a change to save.
  ASSERT_FALSE(m_->IsModified());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basePoints);
    const IntegrationRecord before = RecordOf(*m_);
    BoxRecorder boxes;
    std::string shownPoints, shownInitial;
    bool enabledBefore = true, enabledAfter = false, open = false;
    drive_ = [&](HWND sheet) {
      HWND d = ParametersPage(sheet);
      shownPoints = TextOf(d, 203);
      shownInitial = TextOf(d, 107);
      enabledBefore = IsWindowEnabled(GetDlgItem(d, 203));
      Click(d, 202);  // prediction on: the two counts open
      enabledAfter = IsWindowEnabled(GetDlgItem(d, 203)) && IsWindowEnabled(GetDlgItem(d, 204));
      SetDlgItemText(d, 203, c.basePoints);
      SetDlgItemText(d, 201, "250");
      SetDlgItemText(d, 110, "1e-5");
      velto::test::PressSheetButton(sheet, PSBTN_OK);
      open = OwnVisible(sheet);
    };
    Command(1405);
    EXPECT_EQ(shownPoints, "5");
    EXPECT_EQ(shownInitial, FormatFloatSpec(13, 5, before.eqInitial).c_str());
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    EXPECT_EQ(BoxNumbers(boxes), c.boxes);
    EXPECT_EQ(open, !c.stored);
    IntegrationRecord expected = before;
    if (c.stored) {
      expected.eqPoints = 2;
      expected.eqIterations = 250;
      expected.eqAbs = 1e-5;
      expected.eqPrediction = true;
    }
    EXPECT_EQ(RecordOf(*m_), expected);
    EXPECT_EQ(m_->IsModified(), c.stored);
  }
  // Shown again: the stored 2 reads as 3.
  std::string shownAgain;
  drive_ = [&](HWND sheet) { shownAgain = TextOf(ParametersPage(sheet), 203); };
  Command(1405);
  EXPECT_EQ(shownAgain, "3");
}

}  // namespace
