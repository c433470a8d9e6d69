// The finite-element page of the display settings: the legend factors step by their leading power of
// ten, the scale by tens, one colouring at a time, stress colouring refused without stresses in the view,
// and Apply that writes changed values only (no redraw without a change).
#include "Interface/DisplaySettingsDialog.h"
#include "Interface/FEMSettingsPage.h"
#include "platform/WinControls.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/FEDisplay.h"
#include "render/offscreen/OSMesaSurface.h"
#include "desk/InfoDesk.h"
#include "model/ProjectLeast.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velto::render;
using velto::iface::FEMSettingsPage;

namespace {

class FEMSettingsPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override {
    Easel3D::ResetProgramStateForTests();
    BoundaryOnlyFlag() = false;
    view = std::make_unique<Display3D>(std::make_unique<OSMesaSurface>(100, 100), 4);
  }
  void TearDown() override { BoundaryOnlyFlag() = false; }
  std::unique_ptr<Display3D> view;
};

TEST_F(FEMSettingsPageTest, FactorsStepAndTheScaleGoesByTens) {
  view->GetFEMSettings().enabled = true;
  view->GetFEMSettings().deformationFactor = 0.1;
  FEMSettingsPage page(*view);
  page.Spin(0, false);
  EXPECT_DOUBLE_EQ(page.Copy().deformationFactor, 0.09);
  page.Spin(0, false);
  EXPECT_DOUBLE_EQ(page.Copy().deformationFactor, 0.08);
  page.DeformationFactorEdit()->setText("0.9");
  page.Spin(0, true);
  EXPECT_DOUBLE_EQ(page.Copy().deformationFactor, 1.0);
  page.Spin(0, true);
  EXPECT_DOUBLE_EQ(page.Copy().deformationFactor, 2.0);
  EXPECT_EQ(page.DeformationFactorEdit()->text(), "2");
  // A factor that is no positive number keeps the last good one.
  page.DeformationFactorEdit()->setText("-3");
  page.Spin(0, true);
  EXPECT_DOUBLE_EQ(page.Copy().deformationFactor, 3.0);
  page.Spin(2, true);
  EXPECT_DOUBLE_EQ(page.Copy().deformationScale, 10.0);
  page.Spin(2, false);
  page.Spin(2, false);
  EXPECT_NEAR(page.Copy().deformationScale, 0.1, 1e-15);
  EXPECT_FALSE(page.ParametersButton()->isEnabled());
}

TEST_F(FEMSettingsPageTest, OneColouringAtATimeAndStressesNeedStressOutput) {
  FEMDisplaySettings& s = view->GetFEMSettings();
  s.enabled = true;
  s.deformationMode = false;  // stress colouring on
  FEMSettingsPage page(*view);
  EXPECT_TRUE(page.StressBox()->isChecked());
  EXPECT_FALSE(page.DeformationBox()->isChecked());
  page.DeformationSwitch();
  EXPECT_TRUE(page.DeformationBox()->isChecked());
  EXPECT_FALSE(page.StressBox()->isChecked());
  page.DeformationSwitch();
  EXPECT_FALSE(page.DeformationBox()->isChecked());
  EXPECT_FALSE(page.StressBox()->isChecked());
  // No flexible body with stresses in the view: the switch is refused with its message, shown in a box
  // under the page's own caption.
  const velto::DeskServices saved = velto::GetDeskServices();
  velto::DeskServices services = saved;
  services.messageText = [](int id, kvstring& text) {
    text = kvstring(("E" + std::to_string(id) + ": text " + std::to_string(id)).c_str());
    return true;
  };
  services.resourceText = [](int id, kvstring& text) {
    text = kvstring(("#" + std::to_string(id)).c_str());
    return true;
  };
  std::vector<std::string> boxes;
  services.messageBox = [&boxes](HWND, const kvstring& text, const kvstring& caption, UINT) {
    boxes.push_back(std::string(caption.c_str()) + " |" + text.c_str());
    return IDOK;
  };
  velto::SetDeskServices(services);
  page.StressSwitch();
  velto::SetDeskServices(saved);
  EXPECT_FALSE(page.StressBox()->isChecked());
  EXPECT_FALSE(page.Copy().enabled);
  EXPECT_EQ(boxes, std::vector<std::string>{"#467 | text 3450"});
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
}

// The magnification of the deformations belongs to a run: its controls are open only while the project
// is researched.
TEST_F(FEMSettingsPageTest, TheScaleIsOpenOnlyWhileTheProjectIsResearched) {
  project editing(nullptr, true);
  {
    FEMSettingsPage page(*view);
    EXPECT_FALSE(page.ScaleBox()->isEnabledTo(&page));
    EXPECT_FALSE(page.ScaleEdit()->isEnabledTo(&page));
  }
  editing.SetFixed(true);
  {
    FEMSettingsPage page(*view);
    EXPECT_TRUE(page.ScaleBox()->isEnabledTo(&page));
    EXPECT_TRUE(page.ScaleEdit()->isEnabledTo(&page));
    EXPECT_FALSE(page.ParametersButton()->isEnabled()) << "never";
  }
  SetCurrentProject(nullptr);
}

TEST_F(FEMSettingsPageTest, ApplyWritesOnlyAChange) {
  velto::iface::DisplaySettingsDialog dialog(*view);
  FEMSettingsPage* page = dialog.FEMPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(dialog.Tabs()->tabText(dialog.TabOfPage(velto::render::kFEMPage)), QString::fromUtf8("МКЭ"));
  const int builds = view->GetFullBuildCount();
  EXPECT_FALSE(page->Apply());
  EXPECT_EQ(view->GetFullBuildCount(), builds);
  page->BoundaryButton()->setChecked(true);
  page->DeformationSwitch();
  page->ByFacesButton()->setChecked(true);
  EXPECT_TRUE(dialog.HasChanges());
  dialog.Apply();
  EXPECT_TRUE(BoundaryOnlyFlag());
  EXPECT_TRUE(view->GetFEMSettings().enabled);
  EXPECT_TRUE(view->GetFEMSettings().deformationMode);
  EXPECT_TRUE(view->GetFEMSettings().deformationByFaces);
  EXPECT_GT(view->GetFullBuildCount(), builds);
  EXPECT_FALSE(dialog.HasChanges());
}

}  // namespace
