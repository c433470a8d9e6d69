// Group display attributes: how the rows distribute a view's images into the display groups of its
// canvas, what typed numbers store, and a group's transparency in the picture (Mesa's off-screen
// renderer).
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/offscreen/OSMesaSurface.h"
#include "elements/bodies/SolidPrimitives.h"
#include "platform/WinUser.h"
#include "ui/GroupAttributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

using velto::render::Display3D;
using velto::render::Easel3D;
using velto::render::OSMesaSurface;
using velto::ui::GroupAttribute;
using velto::ui::GroupAttributeSet;

namespace {

class Ball : public mvkImage {
 public:
  Ball(const vector3& centre, double radius, COLORREF colour)
      : mvkImage(111, 2, 1, -1, nullptr, false), centre_(centre), radius_(radius), colour_(colour) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    GetPrimitives().Clear();
    auto s = std::make_unique<mvkGeomSphere>(colour_, false);
    s->Set(trans(centre_), radius_, 3);
    GetPrimitives().Add(std::move(s));
  }

 private:
  vector3 centre_;
  double radius_;
  COLORREF colour_;
};

class GroupAttributesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override {
    Easel3D::ResetProgramStateForTests();
    auto s = std::make_unique<OSMesaSurface>(200, 200);
    surface = s.get();
    display = std::make_unique<Display3D>(std::move(s), 4);
    display->SetZoom(2.0);
  }
  void Show(std::initializer_list<mvkImage*> images) {
    display->ClearScene();
    for (mvkImage* i : images) display->AddObject(i);
  }
  static void AddRow(GroupAttributeSet& set, mvkPassport* object, int level, int transparency, int order) {
    auto row = std::make_unique<GroupAttribute>();
    row->object = object;
    row->level = static_cast<std::uint16_t>(level);
    row->transparency = static_cast<std::int16_t>(transparency);
    row->order = static_cast<std::int16_t>(order);
    set.rows.push_back(std::move(row));
  }
  // Each record as {level, transparency, number of objects}, in the order made.
  std::vector<std::array<int, 3>> Records() const {
    std::vector<std::array<int, 3>> out;
    for (int r = 0; r < display->GetViewRecordCount(); ++r) {
      const auto info = display->GetViewRecord(r);
      out.push_back({info.level, info.transparency, static_cast<int>(info.objects->size())});
    }
    return out;
  }
  bool InRecord(int record, mvkImage* image) const {
    const auto* objects = display->GetViewRecord(record).objects;
    return std::find(objects->begin(), objects->end(), image) != objects->end();
  }
  OSMesaSurface* surface = nullptr;
  std::unique_ptr<Display3D> display;
};

using RecordList = std::vector<std::array<int, 3>>;

}  // namespace

TEST_F(GroupAttributesTest, RowsClaimImagesFromTheHighestLevelDown) {
  Ball body({0, 0, 0}, 0.5, RGB(200, 0, 0)), other({1, 0, 0}, 0.5, RGB(0, 200, 0)), third({-1, 0, 0}, 0.5, RGB(0, 0, 200));
  GroupAttributeSet set;

  // Out of effect: the images stay the view's own, without groups.
  Show({&body, &other});
  set.allTransparency = 50;
  set.Apply(*display);
  EXPECT_EQ(display->GetViewRecordCount(), 0);
  EXPECT_EQ(display->GetObjects().size(), 2u);

  // Only the all-objects row: one group at level 0 with its transparency, holding everything.
  set.inEffect = true;
  set.Apply(*display);
  EXPECT_EQ(Records(), (RecordList{{0, 50, 2}}));
  EXPECT_TRUE(display->GetObjects().empty());

  // A body above the all-objects row at its level takes itself; the all-objects group the rest.
  set.allTransparency = 0;
  set.allPosition = 0;
  AddRow(set, &body, 0, 80, 1);
  Show({&body, &other, &third});
  set.Apply(*display);
  EXPECT_EQ(Records(), (RecordList{{0, 80, 1}, {0, 0, 2}}));
  EXPECT_TRUE(InRecord(0, &body));

  // Moved below the all-objects row: the all-objects group takes everything, the body's group is empty.
  set.rows[0]->order = 0;
  set.allPosition = 1;
  Show({&body, &other, &third});
  set.Apply(*display);
  EXPECT_EQ(Records(), (RecordList{{0, 0, 3}, {0, 80, 0}}));

  // A higher level wins over a later place; levels in use are drawn one over the other in their order
  // (65535 is the second pass, not the 65536th).
  set.rows[0]->level = 65535;
  AddRow(set, &other, 7, 30, 5);
  Show({&body, &other, &third});
  set.Apply(*display);
  EXPECT_EQ(Records(), (RecordList{{2, 80, 1}, {1, 30, 1}, {0, 0, 1}}));
  EXPECT_TRUE(InRecord(2, &third));

  // Without the all-objects row what no row claims is not drawn; removing an object drops its rows.
  set.noAllRow = true;
  EXPECT_EQ(set.RemoveObject(&other), 1);
  Show({&body, &other, &third});
  set.Apply(*display);
  EXPECT_EQ(Records(), (RecordList{{1, 80, 1}}));
  EXPECT_EQ(set.RemoveObject(&body), 0);
  set.Reset();
  EXPECT_FALSE(set.inEffect);
  EXPECT_FALSE(set.noAllRow);
  EXPECT_EQ(set.allIntensity, 100);
}

TEST_F(GroupAttributesTest, TypedNumbersAreClamped) {
  struct Case {
    const char* text;
    int level, percent;
  } cases[] = {{"150", 150, 100}, {"70000", 65535, 100}, {"-5", 0, 0}, {"abc", 0, 0}, {"42", 42, 42}, {"", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GroupAttributeSet::ReadLevel(kvstring(c.text)), c.level) << c.text;
    EXPECT_EQ(GroupAttributeSet::ReadPercent(kvstring(c.text)), c.percent) << c.text;
  }
}

// The all-objects row at 50 % transparency makes the whole picture half transparent: the ball's
// pixel lies half-way between its opaque colour and the background; intensity 0 fades it to the
// background.
TEST_F(GroupAttributesTest, AGroupsTransparencyAndIntensityShowInThePicture) {
  Ball ball({0, 0, 0}, 1.0, RGB(200, 0, 0));
  GroupAttributeSet set;
  set.inEffect = true;
  auto draw = [&](int transparency, int intensity) {
    set.allTransparency = static_cast<std::int16_t>(transparency);
    set.allIntensity = static_cast<std::int16_t>(intensity);
    Show({&ball});
    set.Apply(*display);
    display->BuildScene(true, false);
    return surface->PixelAt(100, 100);
  };
  const COLORREF opaque = draw(0, 100), half = draw(50, 100), background = surface->PixelAt(5, 5);
  ASSERT_GT(GetRValue(opaque), GetGValue(opaque) + 100) << "a red ball";
  for (auto channel : {GetRValue, GetGValue, GetBValue}) {
    const int want = (channel(opaque) + channel(background)) / 2;
    EXPECT_NEAR(channel(half), want, 3);
  }
  const COLORREF faded = draw(0, 0);
  EXPECT_NEAR(GetGValue(faded), GetGValue(background), 3);
  EXPECT_NEAR(GetRValue(faded), GetRValue(background), 3);
}
