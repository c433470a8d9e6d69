// The equilibrium search's window as a user meets it: the frame's Equilibrium command opens it, it records
// the search's measure at each state it is shown, and the state found is the closed-form one; its table
// and plot open from its buttons; it closes with its button, and the end of the research closes it.
#include "Interface/EquilibriumWindow.h"
#include "expressions/Table.h"
#include "model/Variables.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtWidgets/QPushButton>

namespace {

using velto::iface::dlgEquilibrium;

class EquilibriumWindow : public velto::test::StudyWindowsFixture {};

// A block of 2 kg on a spring of 800 N/m (free length 0.4 m) under a holder held at z = 1 m comes to
// rest m·g/k below the spring's free length, and the measure the window shows falls on the way.
TEST_F(EquilibriumWindow, FollowsTheSearch) {
  const std::string text =
      velto::test::ReadFile(velto::test::SourceDir() / "tests/data/experiments/equilibrium_held.vlr");
  ASSERT_NE(Open(text, "equilibrium.vlr"), nullptr);
  ShowWindow(kvShell->GetFrame(), SW_SHOW);
  Command(1201);
  Command(1202);
  dlgEquilibrium* window = dlgEquilibrium::Current();
  ASSERT_NE(window, nullptr) << OutputText();
  EXPECT_EQ(window->objectName().toStdString(), "EQULIBRIUM");
  Table* records = window->Records();
  ASSERT_GT(records->GetRowCount(), 0);
  for (int r = 0; r < records->GetRowCount(); ++r) EXPECT_EQ(*(*records)(0, r), r + 1.0) << "the state numbers";
  const double first = *(*records)(1, 0);
  const double last = *(*records)(1, records->GetRowCount() - 1);
  EXPECT_LT(last, first) << "the measure falls as the search goes";
  EXPECT_LT(last, 1e-2);
  double zb = 0.0;
  mvkBaseVariable* sensor = AsVariable(Object("zb"));
  ASSERT_NE(sensor, nullptr);
  sensor->Invalidate();
  ASSERT_TRUE(sensor->Update() && sensor->GetCachedValue(&zb));
  EXPECT_NEAR(zb, 1.0 - 0.4 - 2.0 * 9.80665 / 800.0, 7.02e-5) << "within the search's tolerance";

  velto::test::ClickButton(window->TableButton());
  void* plot = window->OpenPlot();
  EXPECT_NE(plot, nullptr) << "a monitor of the records";
  velto::test::ClickButton(window->CloseButton());
  velto::test::PumpMessages();
  EXPECT_EQ(dlgEquilibrium::Current(), nullptr);

  // Opened again by a second search, it closes when the research ends.
  Command(1202);
  ASSERT_NE(dlgEquilibrium::Current(), nullptr);
  GetCurrentManager()->EndResearch(false);
  velto::test::PumpMessages();
  EXPECT_EQ(dlgEquilibrium::Current(), nullptr);
}

}  // namespace
