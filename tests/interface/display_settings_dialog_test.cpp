// The display-settings dialog of a 3-D view: pages that show the view's values, a page that returns to
// them counts as unchanged, Apply writes the values and rebuilds the view once, a page without changes
// rebuilds nothing, and a font chosen and then cancelled is given back.
#include "Interface/DisplaySettingsDialog.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "platform/internal/Gdi.h"
#include "render/Display3D.h"
#include "render/DisplaySettingsSheet.h"
#include "render/Easel3D.h"
#include "render/offscreen/OSMesaSurface.h"

#include <QtCore/QDir>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

using namespace velto::render;
using velto::iface::DisplaySettingsDialog;

namespace {

class DisplaySettingsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override {
    Easel3D::ResetProgramStateForTests();
    view = std::make_unique<Display3D>(std::make_unique<OSMesaSurface>(100, 100), 4);
  }
  std::unique_ptr<Display3D> view;
};

TEST_F(DisplaySettingsDialogTest, PagesShowTheViewAndApplyRebuildsOnce) {
  DisplaySettings& s = view->GetSettings();
  DisplaySettingsDialog dialog(*view);
  EXPECT_EQ(dialog.ArrowSlider()->value(), 20);  // arrow size 0.2
  EXPECT_EQ(dialog.DepthSlider()->value(), 7);
  EXPECT_EQ(dialog.MaterialSlider()->value(), 30);
  EXPECT_TRUE(dialog.ShadedButton()->isChecked());
  EXPECT_FALSE(dialog.HasChanges());
  EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    dialog.adjustSize();
    QDir().mkpath(shots);
    dialog.grab().save(QString(shots) + "/display-settings-image.png");
    dialog.Tabs()->setCurrentIndex(dialog.TabOfPage(kQualityPage));
    dialog.grab().save(QString(shots) + "/display-settings-quality.png");
    dialog.Tabs()->setCurrentIndex(dialog.TabOfPage(kImagePage));
  }

  // A trackbar moved away and back: the page is unchanged again.
  dialog.ArrowSlider()->setValue(40);
  EXPECT_TRUE(dialog.HasChanges());
  EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
  dialog.ArrowSlider()->setValue(20);
  EXPECT_FALSE(dialog.HasChanges());

  // Apply without changes rebuilds nothing.
  const int before = view->GetFullBuildCount();
  dialog.Apply();
  EXPECT_EQ(view->GetFullBuildCount(), before);

  // Wire frame, a shinier material, a larger arrow and the motion trail: written, one rebuild.
  dialog.WireFrameButton()->setChecked(true);
  dialog.MaterialSlider()->setValue(80);
  dialog.ArrowSlider()->setValue(35);
  dialog.TrailBox()->setChecked(true);
  dialog.ProjectionSlider()->setValue(5);
  dialog.Apply();
  EXPECT_FALSE(s.IsShaded());
  EXPECT_TRUE(s.KeepsTrail());
  EXPECT_DOUBLE_EQ(s.material, 0.8);
  EXPECT_FLOAT_EQ(s.arrowSize, 0.35f);
  EXPECT_DOUBLE_EQ(s.projection, 0.5);
  EXPECT_EQ(view->GetFullBuildCount(), before + 1);
  EXPECT_EQ(view->GetDrawMode(), 2);
  EXPECT_FALSE(dialog.HasChanges());
}

TEST_F(DisplaySettingsDialogTest, TheQualityPageSetsTheProgramsLevel) {
  const int level = GetQualityLevel();
  const int other = level == 9 ? 8 : level + 1;
  {
    DisplaySettingsDialog dialog(*view);
    dialog.QualitySlider()->setValue(other);
    EXPECT_TRUE(dialog.HasChanges());
    EXPECT_EQ(GetQualityLevel(), level);  // nothing before Apply
    const int before = view->GetFullBuildCount();
    dialog.Apply();
    EXPECT_EQ(GetQualityLevel(), other);
    EXPECT_EQ(view->GetFullBuildCount(), before + 1);
  }
  EXPECT_EQ(ApplyQualityLevel(level, *view), kQualityChanged);
  EXPECT_EQ(ApplyQualityLevel(level, *view), 0);
  // Levels outside 4..9 are taken at the nearer end.
  for (const auto& [asked, taken] : {std::pair{3, 4}, std::pair{10, 9}, std::pair{-1, 4}}) {
    ApplyQualityLevel(asked, *view);
    EXPECT_EQ(GetQualityLevel(), taken) << asked;
  }
  ApplyQualityLevel(level, *view);
}

// The image page's controls in their units, and the one flag each change reports alone.
TEST_F(DisplaySettingsDialogTest, EachImageChangeReportsItsOwnFlag) {
  DisplaySettings& s = view->GetSettings();
  s.projection = 0.7;
  const ImagePageValues shown = ReadImagePage(s);
  EXPECT_EQ(shown.arrowSize, 20);   // 0.2
  EXPECT_EQ(shown.projection, 7);   // 0.7
  EXPECT_EQ(shown.material, 30);    // 0.3
  EXPECT_TRUE(ImagePageMatches(shown, s));
  EXPECT_EQ(ApplyImagePage(shown, s), 0);
  HFONT chosen = CreateFont(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, "Arial");
  struct Case {
    const char* what;
    std::function<void(ImagePageValues&)> change;
    int flags;
  };
  const Case cases[] = {
      {"font", [&](ImagePageValues& v) { v.font = chosen; }, kFontChanged},
      {"arrow size", [](ImagePageValues& v) { v.arrowSize = 35; }, kArrowSizeChanged},
      {"wire frame", [](ImagePageValues& v) { v.shaded = false; }, kDrawModeChanged},
      {"trail", [](ImagePageValues& v) { v.trail = true; }, kTrailChanged},
      {"depth shading", [](ImagePageValues& v) { v.depthShading = 12; }, kDepthShadingChanged},
      {"trail shading", [](ImagePageValues& v) { v.trailShading = 3; }, kTrailShadingChanged},
      {"material", [](ImagePageValues& v) { v.material = 55; }, kMaterialChanged},
      {"projection", [](ImagePageValues& v) { v.projection = 11; }, kProjectionChanged},
  };
  for (const Case& c : cases) {
    ImagePageValues v = ReadImagePage(s);
    c.change(v);
    EXPECT_EQ(ApplyImagePage(v, s), c.flags) << c.what;
    EXPECT_TRUE(ImagePageMatches(v, s)) << c.what;
    EXPECT_EQ(ApplyImagePage(v, s), 0) << c.what << " written once";
  }
  EXPECT_EQ(s.font, chosen);
  // Every position the page stores is shown again as that position (nothing lost to rounding).
  for (int position = 5; position <= 55; ++position) {
    ImagePageValues v = ReadImagePage(s);
    v.arrowSize = position;
    v.material = position;
    ApplyImagePage(v, s);
    EXPECT_EQ(ReadImagePage(s).arrowSize, position);
    EXPECT_EQ(ReadImagePage(s).material, position);
  }
}

// The sheet opens again on the page it was left on.
TEST_F(DisplaySettingsDialogTest, TheSheetOpensOnThePageLastShown) {
  for (const int page : {kQualityPage, kFilterPage, kImagePage}) {
    {
      DisplaySettingsDialog dialog(*view);
      dialog.Tabs()->setCurrentIndex(dialog.TabOfPage(page));
    }
    DisplaySettingsDialog again(*view);
    EXPECT_EQ(again.Tabs()->currentIndex(), again.TabOfPage(page)) << page;
  }
}

TEST_F(DisplaySettingsDialogTest, ChosenFontsAreGivenBackUnlessApplied) {
  HFONT own = view->GetSettings().font;
  HFONT first = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, "Arial");
  HFONT second = CreateFont(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, "Arial");
  {
    DisplaySettingsDialog dialog(*view);
    dialog.ChooseFont(first);
    EXPECT_TRUE(dialog.HasChanges());
    dialog.ChooseFont(second);  // the first choice goes
    QFont f;
    EXPECT_FALSE(platform::internal::FontOf(first, &f));
    EXPECT_TRUE(platform::internal::FontOf(second, &f));
  }  // closed without Apply: the view keeps its font, the chosen one goes
  QFont f;
  EXPECT_EQ(view->GetSettings().font, own);
  EXPECT_FALSE(platform::internal::FontOf(second, &f));
  HFONT third = CreateFont(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, "Arial");
  {
    DisplaySettingsDialog dialog(*view);
    dialog.ChooseFont(third);
    dialog.Apply();
  }
  EXPECT_EQ(view->GetSettings().font, third);
  EXPECT_TRUE(platform::internal::FontOf(third, &f));
  EXPECT_FALSE(platform::internal::FontOf(own, &f));
}

TEST(DisplaySettingsSheetState, TheViewIsRebuiltWhenTheLastChangedPageHasApplied) {
  sheet::Begin(nullptr);
  sheet::PageChanged(kImagePage);
  sheet::PageChanged(kQualityPage);
  sheet::PageChanged(kImagePage);  // once in the list
  sheet::PageApplied(kArrowSizeChanged, kImagePage);
  EXPECT_EQ(sheet::AccumulatedFlags(), kArrowSizeChanged);  // the quality page is still to apply
  sheet::PageApplied(kQualityChanged, kQualityPage);
  EXPECT_EQ(sheet::AccumulatedFlags(), 0);  // applied to the view and cleared
  EXPECT_FALSE(sheet::IsChanged(kImagePage));
  EXPECT_GE(sheet::RememberedPage(), 0);
}

}  // namespace
