// The filter page of the display-settings dialog: what its buttons set, what Apply writes into the
// view's filter (force elements as two type codes), and that the filter and image pages changed together
// rebuild the view once while an untouched page rebuilds nothing.
#include "Interface/DisplaySettingsDialog.h"
#include "Interface/DisplaySettingsPages.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/DisplaySettingsSheet.h"
#include "render/Easel3D.h"
#include "render/offscreen/OSMesaSurface.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace velto::render;
using velto::iface::DisplayFilterPage;
using velto::iface::DisplaySettingsDialog;

namespace {

class DisplayFilterPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override {
    Easel3D::ResetProgramStateForTests();
    view = std::make_unique<Display3D>(std::make_unique<OSMesaSurface>(64, 64), 4);
  }
  // Clicks a box or button of the page as the user does.
  static void Click(DisplayFilterPage& page, int id) { static_cast<QAbstractButton*>(page.Control(id))->click(); }
  std::unique_ptr<Display3D> view;
};

TEST_F(DisplayFilterPageTest, TheStandardFilterIsTheViewDefaultsAndKeepsTheNameBoxes) {
  DisplaySettingsDialog dialog(*view);
  DisplayFilterPage& page = *dialog.FilterPage();
  // The view draws everything with names hidden: all boxes checked, the switch off.
  for (const auto& row : DisplayFilterPage::Rows()) {
    EXPECT_TRUE(page.Box(row.visibilityId)->isChecked()) << row.visibilityId;
    EXPECT_TRUE(page.Box(row.nameId)->isChecked()) << row.nameId;
  }
  EXPECT_FALSE(page.Box(1070)->isChecked());  // pictogram words 1
  EXPECT_TRUE(page.Box(545)->isChecked());
  EXPECT_FALSE(page.Box(131)->isChecked());

  Click(page, 519);  // the nodes' names off: the standard filter leaves it so
  Click(page, 1070);
  Click(page, 516);
  EXPECT_FALSE(page.Box(519)->isChecked());
  EXPECT_TRUE(page.Box(517)->isChecked());
  EXPECT_FALSE(page.Box(1070)->isChecked());
  EXPECT_FALSE(page.Box(1071)->isChecked());
  EXPECT_TRUE(page.Box(131)->isChecked());
  EXPECT_TRUE(page.Control(508)->isVisibleTo(&page));
  EXPECT_TRUE(dialog.ApplyButton()->isEnabled());

  const int builds = view->GetFullBuildCount();
  dialog.Apply();
  EXPECT_EQ(view->GetFullBuildCount(), builds + 1);
  TypeFilter expected;
  expected.SetViewDefaults();
  expected.labelled[109] = 0;
  expected.hidden[116] = 1;  // the force box stands for both kinds of force elements
  EXPECT_TRUE(view->GetSettings().filter.Equals(expected));
  for (int t : {0, 1, 105, 106, 107, 112}) EXPECT_EQ(view->GetSettings().filter.hidden[t], 0) << t;
  for (int t : {108, 109, 110, 111, 113, 114, 125}) EXPECT_EQ(view->GetSettings().filter.hidden[t], 1) << t;
  // The standard filter does not draw bodies' joints and forces.
  EXPECT_EQ(view->GetSettings().filter.switchA, 1);
  EXPECT_EQ(view->GetSettings().filter.switchB, 1);

  // Applying again without an edit rebuilds nothing.
  dialog.Apply();
  EXPECT_EQ(view->GetFullBuildCount(), builds + 1);
}

TEST_F(DisplayFilterPageTest, ShowAllAndTheForceBoxWriteTheirTypesEvenWithTheFiltersOff) {
  DisplaySettingsDialog dialog(*view);
  DisplayFilterPage& page = *dialog.FilterPage();
  Click(page, 516);  // standard: filters on, several kinds hidden
  dialog.Apply();
  ASSERT_EQ(view->GetSettings().filter.mode, 1);
  Click(page, 1094);  // show all
  for (const auto& row : DisplayFilterPage::Rows()) EXPECT_TRUE(page.Box(row.visibilityId)->isChecked());
  EXPECT_TRUE(page.Box(1070)->isChecked());
  EXPECT_FALSE(page.Box(545)->isChecked());
  Click(page, 561);  // force elements hidden once more
  Click(page, 131);  // filters off: the boxes keep their values and are written all the same
  EXPECT_FALSE(page.Control(508)->isVisibleTo(&page));
  dialog.Apply();
  const TypeFilter& f = view->GetSettings().filter;
  EXPECT_EQ(f.mode, 0);
  EXPECT_EQ(f.hidden[114], 1);
  EXPECT_EQ(f.hidden[116], 1);
  EXPECT_EQ(f.hidden[113], 0);
  EXPECT_EQ(f.hidden[111], 0);
  EXPECT_EQ(f.switchA, 0);
  EXPECT_EQ(f.labelsOff, 0);
}

TEST_F(DisplayFilterPageTest, TwoChangedPagesRebuildTheViewOnce) {
  DisplaySettingsDialog dialog(*view);
  DisplayFilterPage& page = *dialog.FilterPage();
  Click(page, 555);  // lines hidden
  dialog.ArrowSlider()->setValue(30);
  const int builds = view->GetFullBuildCount();
  dialog.Apply();
  EXPECT_EQ(view->GetFullBuildCount(), builds + 1);
  EXPECT_EQ(view->GetSettings().filter.hidden[107], 1);
  EXPECT_FLOAT_EQ(view->GetSettings().arrowSize, 0.3f);
  EXPECT_FALSE(dialog.HasChanges());
  // The sheet opens again at the page that was active last.
  dialog.Tabs()->setCurrentIndex(dialog.TabOfPage(kQualityPage));
  DisplaySettingsDialog again(*view);
  EXPECT_EQ(again.Tabs()->currentIndex(), again.TabOfPage(kQualityPage));
}

}  // namespace
