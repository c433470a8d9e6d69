// The symbols of joints and force elements in a 3-D view: the cache of kind icons cut from the strip
// bitmaps of the resources, and the symbols drawn on Mesa's off-screen renderer, checked pixel by pixel
// against the strips' cells (read here with Qt).
#include "kernel/ForceElement.h"
#include "model/NameTable.h"
#include "model/geometry/Node.h"
#include "model/geometry/KindSymbol.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/offscreen/OSMesaSurface.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace velto::render;
using namespace velto::model;

namespace {

QImage Strip(int id) {
  const char* source = std::getenv("VELTO_SOURCE_DIR");
  if (!source) return {};
  return QImage(QString(source) + "/resources/bitmaps/" + QString::number(id) + ".png");
}

// An object that shows one kind symbol joining its points.
class SymbolHolder : public mvkImage {
 public:
  SymbolHolder(int kind, int subKind, std::vector<vector3> points, COLORREF colour)
      : mvkImage(111, 2, 1, -1, nullptr, false), kind_(kind), subKind_(subKind), points_(std::move(points)), colour_(colour) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override { UpdateKindSymbol(GetPrimitives(), kind_, subKind_, points_, colour_); }

 private:
  int kind_, subKind_;
  std::vector<vector3> points_;
  COLORREF colour_;
};

class Dot : public mvkImage {
 public:
  explicit Dot(COLORREF colour) : mvkImage(111, 2, 1, -1, nullptr, false), colour_(colour) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    GetPrimitives().Clear();
    GetPrimitives().Add(std::make_unique<mvkGeomMarker>(colour_, 2));
  }

 private:
  COLORREF colour_;
};

// A force element of sub-kind 123 between two fixed nodes, with the name the test gives it.
class NamedForce : public ForceElement {
 public:
  NamedForce(const char* name, const vector3& a, const vector3& b) : ForceElement(2, 123, false), name_(name) {
    for (int i = 0; i < 2; ++i) {
      nodes_[i] = std::make_unique<mvkNodeConst>(false, true);
      nodes_[i]->SetConstPlacement(trans(i == 0 ? a : b, matrix::Identity()));
      SetNode(static_cast<std::uint16_t>(i), nodes_[i].get());
    }
  }
  bool IsHidden() override { return false; }
  kvstring GetName() override { return kvstring(name_); }
  COLORREF GetColor() override { return RGB(0, 0, 220); }
  bool compute() override { return true; }

 private:
  const char* name_;
  std::unique_ptr<mvkNodeConst> nodes_[2];
};

bool MatchesCell(COLORREF a, QRgb b) {
  return std::abs(GetRValue(a) - qRed(b)) <= 2 && std::abs(GetGValue(a) - qGreen(b)) <= 2 &&
         std::abs(GetBValue(a) - qBlue(b)) <= 2;
}
bool IsWhite(COLORREF c) { return GetRValue(c) > 240 && GetGValue(c) > 240 && GetBValue(c) > 240; }
bool IsBlue(COLORREF c) { return GetBValue(c) > 150 && GetRValue(c) < 80 && GetGValue(c) < 80; }

class KindSymbolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_render";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override { Easel3D::ResetProgramStateForTests(); }
  std::unique_ptr<Display3D> MakeDisplay(int projectionKind = 0) {
    auto s = std::make_unique<OSMesaSurface>(200, 200);
    surface = s.get();
    auto d = std::make_unique<Display3D>(std::move(s), 4, projectionKind, 4.0f, 4.0f);
    d->SetZoom(2.0);  // 50 px per unit: the origin at the window's centre (100, 100)
    return d;
  }
  // Whether every pixel of the 40 × 40 block whose top left is (left, top) shows the strip's cell:
  // the cell's colour where it is not black, the background where it is (rows 0..2 of the cell are
  // left out: the spokes run along the block's top row).
  void ExpectCellAt(const QImage& strip, int cell, int left, int top) {
    int inked = 0;
    for (int y = 3; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const QRgb want = strip.pixel(40 * cell + x, y);
        const COLORREF got = surface->PixelAt(left + x, top + y);
        if ((want & 0xFFFFFFu) == 0) {
          ASSERT_TRUE(IsWhite(got)) << "key pixel " << x << ", " << y;
        } else {
          ++inked;
          ASSERT_TRUE(MatchesCell(got, want)) << "cell pixel " << x << ", " << y;
        }
      }
    EXPECT_GT(inked, 200);
  }
  OSMesaSurface* surface = nullptr;
};

}  // namespace

TEST_F(KindSymbolTest, SubKindsMapToTheirStripCells) {
  struct Case {
    int kind, subKind, cell;
  } cases[] = {{113, 72, 0},   {113, 85, 13},  {113, 0, 14},  {113, 87, 15},  {113, 88, 16}, {113, 86, 17},
               {113, 89, 18},  {113, 96, 25},  {113, 274, 26}, {113, 276, 28}, {113, 999, 0}, {113, 97, 0},
               {114, 97, 0},   {114, 121, 24}, {114, 122, 0},  {114, 123, 25}, {114, 128, 30}, {114, 72, 0},
               {112, 72, 0}};
  for (const Case& c : cases) EXPECT_EQ(KindIconIndex(c.kind, c.subKind), c.cell) << c.kind << "/" << c.subKind;
  EXPECT_EQ(Strip(104).width(), 29 * 40) << "one cell per joint sub-kind of the table";
  EXPECT_EQ(Strip(105).width(), 31 * 40) << "one cell per force sub-kind of the table";
  EXPECT_EQ(Strip(107).size(), Strip(104).size());
  EXPECT_EQ(Strip(108).size(), Strip(105).size());
}

// Symbols of one kind and sub-kind share one cache entry, freed with the last of them; the icon is the
// strip's cell turned bottom row first, with the key colour black transparent (alpha 255) and every
// other pixel opaque.
TEST_F(KindSymbolTest, SymbolsShareTheirIconUntilTheLastGoes) {
  const int before = GetKindIconEntryCount();
  auto a = std::make_unique<mvkBitmap>(113, 0, 2, RGB(0, 0, 200), 0);
  auto b = std::make_unique<mvkBitmap>(113, 0, 1, RGB(0, 0, 200), 0);
  auto other = std::make_unique<mvkBitmap>(114, 123, 2, RGB(0, 0, 200), 0);
  EXPECT_EQ(GetKindIconEntryCount(), before + 2);
  EXPECT_EQ(GetKindIconUses(113, 0, 0), 2);
  ASSERT_NE(a->GetIcon(), nullptr);
  EXPECT_EQ(a->GetIcon(), b->GetIcon());
  EXPECT_NE(a->GetIcon(), other->GetIcon());

  const QImage strip = Strip(104);
  ASSERT_FALSE(strip.isNull());
  int key = 0;
  for (int row = 0; row < 40; ++row)
    for (int x = 0; x < 40; ++x) {
      const QRgb want = strip.pixel(40 * 14 + x, 39 - row);
      const std::uint8_t* p = a->GetIcon() + 4 * (row * 40 + x);
      ASSERT_EQ(p[0], qRed(want));
      ASSERT_EQ(p[1], qGreen(want));
      ASSERT_EQ(p[2], qBlue(want));
      const bool black = (want & 0xFFFFFFu) == 0;
      key += black;
      ASSERT_EQ(p[3], black ? 255 : 0) << x << ", " << row;
    }
  EXPECT_GT(key, 100);

  a.reset();
  EXPECT_EQ(GetKindIconUses(113, 0, 0), 1) << "the other joint still uses it";
  b.reset();
  EXPECT_EQ(GetKindIconUses(113, 0, 0), 0);
  EXPECT_EQ(GetKindIconEntryCount(), before + 1);
  other.reset();
  EXPECT_EQ(GetKindIconEntryCount(), before);
  // Kinds without a strip get no icon and no entry.
  mvkBitmap none(112, 5, 1, 0, 0);
  EXPECT_EQ(none.GetIcon(), nullptr);
  EXPECT_EQ(GetKindIconEntryCount(), before);
}

TEST_F(KindSymbolTest, CornersCentreBoxAndPicking) {
  mvkBitmap s(113, 72, 2, 0, 0);
  s.SetCorner(0, {-1, 0, 0});
  s.SetCorner(1, {1, 2, 0});
  const vector3 c = s.GetCentre();
  EXPECT_DOUBLE_EQ(c.x, 0.0);
  EXPECT_DOUBLE_EQ(c.y, 1.0);
  s.Transform(matrix::Identity());
  EXPECT_DOUBLE_EQ(s.GetViewCentre().y, 1.0);
  EXPECT_DOUBLE_EQ(s.GetBoxMin().x, -1.0);
  EXPECT_DOUBLE_EQ(s.GetBoxMax().y, 2.0);
  vector3 nearest;
  EXPECT_EQ(s.PickDistance(0.5, 1.5, nearest), 0.0) << "on the spoke to the second corner";
  // Distances go by the larger coordinate difference: the first spoke's nearest point (-0.75, 0.25).
  EXPECT_NEAR(s.PickDistance(-0.5, 0.0, nearest), 0.25, 1e-12);
  EXPECT_NEAR(nearest.x, -0.75, 1e-12);
  s.SetCornerCount(0);
  EXPECT_EQ(s.GetCornerCount(), 0);
  EXPECT_GT(s.GetBoxMin().x, s.GetBoxMax().x) << "the box is empty again";
}

// A joint's symbol: its icon with its upper left corner at the centre of the attachment points
// (placement −1), a force element's with its upper right corner there (placement 1); markers at the
// points and dotted spokes in the object's colour. With the filters on and the kind's pictogram word
// set only the markers and spokes remain; a display of fixed width draws no symbol at all.
TEST_F(KindSymbolTest, SymbolsShowTheirCellBesideTheCentre) {
  struct Case {
    int kind, subKind, strip, cell, left;
  } cases[] = {{113, 0, 104, 14, 100}, {113, 274, 104, 26, 100}, {114, 123, 105, 25, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subKind);
    auto d = MakeDisplay();
    SymbolHolder symbol(c.kind, c.subKind, {{-1, 0, 0}, {1, 0, 0}}, RGB(0, 0, 220));
    d->AddObject(&symbol);
    d->BuildScene(true, false);
    ExpectCellAt(Strip(c.strip), c.cell, c.left, 100);
  }

  auto d = MakeDisplay();
  SymbolHolder joint(113, 0, {{-1, 0, 0}, {1, 0, 0}}, RGB(0, 0, 220));
  d->AddObject(&joint);
  d->GetSettings().filter.mode = 1;
  d->GetSettings().filter.switchA = 1;
  d->BuildScene(true, false);
  int icon = 0, spoke = 0, marker = 0;
  for (int y = 103; y < 140; ++y)
    for (int x = 100; x < 140; ++x) icon += !IsWhite(surface->PixelAt(x, y));
  for (int x = 55; x < 95; ++x) spoke += IsBlue(surface->PixelAt(x, 100));
  for (int y = 85; y < 100; ++y)
    for (int x = 150; x < 165; ++x) marker += IsBlue(surface->PixelAt(x, y));
  EXPECT_EQ(icon, 0) << "no icon while the joint pictogram is off";
  EXPECT_GE(spoke, 10) << "a dotted spoke";
  EXPECT_GT(marker, 5) << "a marker at the corner";
  // The force pictogram word does not hide joints' icons.
  d->GetSettings().filter.switchA = 0;
  d->GetSettings().filter.switchB = 1;
  d->BuildScene(true, false);
  ExpectCellAt(Strip(104), 14, 100, 100);

  auto fixed = MakeDisplay(1);
  Dot dot(RGB(220, 0, 0));
  fixed->AddObject(&joint);
  fixed->AddObject(&dot);
  fixed->BuildScene(true, false);
  EXPECT_GT(surface->CountPixels([](COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 80; }), 0)
      << "the scene is drawn";
  EXPECT_EQ(surface->CountPixels([](COLORREF c) { return !IsWhite(c) && !(GetRValue(c) > 150 && GetGValue(c) < 80); }), 0)
      << "but no symbol";
}

// A force element's name is drawn beside its symbol: above and right of the centre, by the label's
// offsets (−20, 20), clear of the icon (below the centre) and of the spokes; a nameless one draws nothing
// there.
TEST_F(KindSymbolTest, ForceElementsShowTheirNameBesideTheSymbol) {
  auto inked = [&] {
    int n = 0;
    for (int y = 55; y < 84; ++y)
      for (int x = 78; x < 145; ++x) n += IsBlue(surface->PixelAt(x, y));
    return n;
  };
  for (const char* name : {"", "spring"}) {
    SCOPED_TRACE(name);
    auto d = MakeDisplay();
    NamedForce force(name, {-1, 0, 0}, {1, 0, 0});
    d->AddObject(&force);
    d->BuildScene(true, false);
    ExpectCellAt(Strip(105), 25, 60, 100);
    if (*name)
      EXPECT_GT(inked(), 20);
    else
      EXPECT_EQ(inked(), 0);
  }
}
