// Visible objects and groups: the visibility flag, the hidden answer, the colour chain, segment counts,
// the pick list and picking, and the member checks and visibility of groups; the flags-word test.
#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "model/Groups.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using velto::model::detail::Items;
using velto::test::ProgError;

namespace {

// A primitive at a fixed pick distance.
class FixedPrimitive : public mvkGeomPrimitive {
 public:
  FixedPrimitive(double distance, int kind = 0) : mvkGeomPrimitive(0, 0, 0), distance_(distance), kind_(kind) {}
  int GetKind() const override { return kind_; }
  double PickDistance(double, double, vector3& out) const override {
    out = vector3(distance_, 0, 0);
    return distance_;
  }
  void Render(void*) override { ++renders; }
  int renders = 0;

 private:
  double distance_;
  int kind_;
};

// A visible object of a kind a body accepts (a point), with one parameter of its own.
class TestImage : public mvkImage {
 public:
  explicit TestImage(int typeCode = 111, int subtype = 2, int params = 1)
      : mvkImage(typeCode, subtype, params, -1, nullptr, false) {}
  using mvkImage::BuildFlexDisplay;
  FixedPrimitive* AddFixed(double d, int kind = 0) {
    auto p = std::make_unique<FixedPrimitive>(d, kind);
    FixedPrimitive* raw = p.get();
    GetPrimitives().Add(std::move(p));
    return raw;
  }
};

class ImagesGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
    velto::model::GetModelLinks() = {};
    GetInfoDesk()->SetTop(0);
    GetObjectStruct()->Clear();
    BuildTypeCatalogue();
    prj = std::make_unique<project>(&mgr, true);
    root = new assembly(2, 3);
    root->SetTableObject(new mvkTableName);
    prj->SetRoot(root);
    prj->Add(root);
    mvkImage::SetSegmentExponent(5);
    mvkImage::SetPickTolerance(0.0);
  }
  void TearDown() override {
    prj.reset();
    SetCurrentProject(nullptr);
    GetInfoDesk()->SetTop(0);
    mvkImage::SetSegmentExponent(5);
    mvkImage::SetPickTolerance(0.0);
    velto::SetErrorBoxHandler(nullptr);
    velto::SetErrorLineSink(nullptr);
  }

  template <class T>
  T* Place(T* obj, const char* name = nullptr, mvkPassport* owner = nullptr) {
    if (!owner) owner = root;
    prj->Add(obj);
    owner->SetChild(obj, false);
    owner->RegisterWorker(obj);
    if (name) {
      mvkPassport* holder = owner;
      while (!holder->GetTableObject()) holder = holder->GetOwner();
      EXPECT_EQ(holder->GetTableObject()->Add(name, obj, false), 0);
    }
    return obj;
  }
  TestImage* Image(const char* name, mvkPassport* owner = nullptr) { return Place(new TestImage, name, owner); }
  mvkFLAG* FlagOf(mvkPassport* obj) { return dynamic_cast<mvkFLAG*>(obj->GetParameterRaw(obj->GetParameterCount() - 1)); }
  int Pending(int group, int number) {
    int n = 0;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i)
      if (GetInfoDesk()->GetPending(i).group == group && GetInfoDesk()->GetPending(i).number == number) ++n;
    return n;
  }
  group* Group(const char* name, const std::vector<mvkPassport*>& members) {
    auto* g = Place(new group, name);
    auto* list = Place(new mvkList(2));
    mvkPassport::MarkAnonymous(list, false);
    for (mvkPassport* m : members) list->SetParameter(static_cast<std::int16_t>(list->GetParameterCount()), m, false);
    g->SetParameter(0, list, true);
    return g;
  }

  manager mgr;
  std::unique_ptr<project> prj;
  assembly* root = nullptr;
};

}  // namespace

// ===================== Visibility =====================

TEST_F(ImagesGroupsTest, VisibilityLivesInALazilyMadeFlagBeforeTheObject) {
  TestImage* p = Image("p");
  EXPECT_EQ(p->GetParameterCount(), 2) << "one position more than the class asks for";
  EXPECT_FALSE(p->IsHidden());

  // Showing a visible object without a flag makes nothing.
  const int before = prj->GetCount();
  p->SetVisible(true);
  EXPECT_EQ(prj->GetCount(), before);
  EXPECT_EQ(FlagOf(p), nullptr);
  EXPECT_FALSE(mgr.IsModified());

  // Hiding makes an anonymous flag of value 23 just before the object.
  p->SetVisible(false);
  mvkFLAG* flag = FlagOf(p);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->GetValue(), 23);
  EXPECT_TRUE(flag->IsIndirect());
  EXPECT_FALSE(flag->IsFlag4());
  EXPECT_EQ(flag->GetOwner(), root);
  const std::vector<mvkPassport*> order = Items(*prj);
  const auto at = std::find(order.begin(), order.end(), p);
  ASSERT_NE(at, order.begin());
  EXPECT_EQ(*(at - 1), flag);
  EXPECT_TRUE(p->IsHidden());
  EXPECT_TRUE(mgr.IsModified());

  // Showing again sets the same flag to 22.
  p->SetVisible(true);
  EXPECT_EQ(FlagOf(p), flag);
  EXPECT_EQ(flag->GetValue(), 22);
  EXPECT_FALSE(p->IsHidden());

  // During research only the cached answer changes.
  mgr.SetModified(false);
  prj->SetFixed(true);
  p->SetVisible(false);
  EXPECT_EQ(flag->GetValue(), 22);
  EXPECT_FALSE(mgr.IsModified());
  EXPECT_TRUE(p->IsHidden());
  prj->SetFixed(false);
}

TEST_F(ImagesGroupsTest, HiddenAnswers) {
  struct Case {
    const char* what;
    void (*prepare)(TestImage*);
    bool hidden;
  };
  const Case cases[] = {
      {"defined, no flag", [](TestImage*) {}, false},
      {"internal, no flag", [](TestImage* i) { i->AddFlags(mvkPassport::kInternal); }, true},
      {"anonymous, no flag", [](TestImage* i) { mvkPassport::MarkAnonymous(i, false); }, true},
      {"incomplete", [](TestImage* i) { i->ClearPassportFlag80(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage* image = Image(nullptr);
    c.prepare(image);
    EXPECT_EQ(image->IsHidden(), c.hidden);
  }
  // With no current project everything is hidden.
  TestImage* p = Image("p");
  SetCurrentProject(nullptr);
  EXPECT_TRUE(p->IsHidden());
  SetCurrentProject(prj.get());
}

// ===================== Colours, segments, movement =====================

TEST_F(ImagesGroupsTest, ColourChain) {
  // The type's colour.
  TestImage* plain = Image("plain");
  EXPECT_EQ(plain->GetColor(), GetTypeColor(111));
  // A composite object that draws its workers gives them its colour (its own colour parameter).
  auto* body = Place(new TestImage(112, 2, 1), "body");
  body->drawsWorkers = 1;
  TestImage* worker = Image("worker");
  body->RegisterWorker(worker);
  EXPECT_EQ(worker->GetColor(), GetTypeColor(112));
  // The own colour parameter comes first: a colour object (type 126) before the flag position.
  auto* coloured = Place(new TestImage(111, 2, 2), "coloured");
  velto::model::InstallFactoryProductMakers();
  auto* colour = dynamic_cast<mvkColor*>(project::MakeObject(126, 209));
  ASSERT_NE(colour, nullptr);
  Place(colour);
  coloured->SetParameter(1, colour, false);
  body->RegisterWorker(coloured);
  EXPECT_EQ(coloured->GetColor(), colour->GetColorValue());
  // An assembly is never asked.
  EXPECT_EQ(ProgError([&] { root->GetColor(); }), "assembly::GetColor(image)");
}

TEST_F(ImagesGroupsTest, SegmentCountsAndChordFactor) {
  TestImage* p = Image("p");
  EXPECT_EQ(p->GetSegmentCount(), 32);
  EXPECT_NEAR(p->GetChordFactor(), std::pow(std::numbers::pi / 32, 2) / 2, 1e-15);
  const struct {
    int exponent, stored, count;
  } cases[] = {{3, 4, 16}, {4, 4, 16}, {6, 6, 64}, {7, 7, 128}, {9, 9, 128}, {12, 9, 128}};
  for (const auto& c : cases) {
    mvkImage::SetSegmentExponent(c.exponent);
    EXPECT_EQ(mvkImage::GetSegmentExponent(), c.stored) << c.exponent;
    EXPECT_EQ(p->GetSegmentCount(), c.count) << c.exponent;
  }
  // An object that cannot move refuses to travel.
  saList<mvkPassport> values;
  EXPECT_EQ(ProgError([&] { p->Travel(values); }), "Image(Travel)::перемещение не перемещаемого объекта");
}

// ===================== The pick list and picking =====================

TEST_F(ImagesGroupsTest, PickListCursorAndSortedInsertion) {
  PtrList list;
  int a = 1, b = 2, c = 3;
  list.Add(&a);
  list.Add(&b);
  list.Rewind();
  list.Add(&c);  // after the cursor node (a)
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.ItemAt(0), &a);
  EXPECT_EQ(list.ItemAt(1), &c);
  EXPECT_EQ(list.ItemAt(2), &b);
  EXPECT_EQ(list.ItemAt(3), nullptr);
  list.Rewind();
  EXPECT_EQ(list.Next(), &a);
  EXPECT_EQ(list.Next(), &c);
  EXPECT_EQ(list.Next(), &b);
  EXPECT_EQ(list.Next(), nullptr);
  void* item = &a;
  list.PopFront(&item);  // the cursor is at the end: nothing is removed
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(list.GetCount(), 3);
  list.Rewind();
  list.PopFront(&item);
  EXPECT_EQ(item, &a);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.ItemAt(0), &c);
}

TEST_F(ImagesGroupsTest, PickingListsHitsNearestFirstWithinTheTolerance) {
  mvkDisplay display;
  mvkImage::SetPickTolerance(5.0);
  TestImage* near1 = Image("near1");
  near1->AddFixed(2.0);
  TestImage* near2 = Image("near2");
  near2->AddFixed(2.0);
  TestImage* nearest = Image("nearest");
  nearest->AddFixed(10.0);
  nearest->AddFixed(1.0);
  TestImage* far = Image("far");
  far->AddFixed(7.0);
  TestImage* locked = Image("locked");
  locked->AddFixed(0.5);
  locked->SetFlag1();

  PtrList hits;
  for (TestImage* i : {near1, near2, nearest, far, locked}) i->Pick(display, &hits, 0, 0);
  ASSERT_EQ(hits.GetCount(), 3);
  EXPECT_EQ(hits.ItemAt(0), nearest);
  EXPECT_EQ(hits.ItemAt(1), near1) << "equal distances keep their order";
  EXPECT_EQ(hits.ItemAt(2), near2);
  EXPECT_EQ(far->pickDistance, 7.0) << "a hit beyond the tolerance keeps its distance";
  EXPECT_EQ(far->pickPoint.x, 7.0);
  EXPECT_EQ(locked->pickDistance, mvkImage::kNoHit);
  EXPECT_EQ(nearest->NearestDistance(0, 0), 1.0);
  vector3 point;
  EXPECT_EQ(nearest->FindNearest(point, 0, 0).x, 1.0);

  // An internal composite lists the images it hosts, not itself, and takes over their best distance.
  auto* composite = Image("composite");
  composite->AddFlags(mvkPassport::kInternal);
  composite->AddFlags(0);
  TestImage* part = Image("part");
  part->AddFixed(3.0);
  composite->RegisterWorker(part);
  // An internal object without a flag is hidden: give it one that shows it.
  composite->SetVisible(true);
  auto* flag = new mvkFLAG(8, 0);
  flag->Set(22);
  Place(flag);
  composite->SetParameter(static_cast<std::int16_t>(composite->GetParameterCount() - 1), flag, false);
  PtrList compositeHits;
  composite->Pick(display, &compositeHits, 0, 0);
  ASSERT_EQ(compositeHits.GetCount(), 1);
  EXPECT_EQ(compositeHits.ItemAt(0), part);
  EXPECT_EQ(composite->pickDistance, 3.0);
}

TEST_F(ImagesGroupsTest, DrawAndCollectHonourLabelsAndForceImages) {
  struct CountingDisplay : mvkDisplay {
    void Collect(mvkGeomPrimitive*, bool temporary, mvkGeomPrimitive* owned) override {
      ++collected;
      delete owned;
      (void)temporary;
    }
    int collected = 0;
  } display;
  TestImage* host = Image("host");
  FixedPrimitive* own = host->AddFixed(1.0);
  TestImage* forceImage = Place(new TestImage(13, 2, 0), "fi", host);
  FixedPrimitive* forcePrimitive = forceImage->AddFixed(1.0);
  host->Draw(display);
  EXPECT_EQ(own->renders, 1);
  EXPECT_EQ(forcePrimitive->renders, 0) << "force images are not drawn by their parent";
  host->CollectPrimitives(display);
  EXPECT_EQ(display.collected, 2) << "but they are collected";
  // Building places the primitives and grows the scene box once they are built.
  host->BuildDisplay(display);
  EXPECT_TRUE(host->primitivesBuilt);
  EXPECT_TRUE(display.HasSceneBox());
}

// A reset that follows no build since the last one passes the images over; each way of building them
// (the display, the full display, a flexible body's display) counts, so the reset after it marks the
// image again.
TEST_F(ImagesGroupsTest, AResetAfterAnyBuildMarksTheBuiltImageAgain) {
  mvkDisplay display;
  TestImage* image = Image("built");
  image->AddFixed(1.0);
  const std::pair<const char*, void (mvkImage::*)(mvkDisplay&)> builds[] = {
      {"display", &mvkImage::BuildDisplay}, {"full display", &mvkImage::BuildDisplayFull}};
  for (const auto& [what, build] : builds) {
    prj->ResetImages();
    prj->ResetImages();
    EXPECT_FALSE(image->primitivesBuilt) << what;
    (image->*build)(display);
    ASSERT_TRUE(image->primitivesBuilt) << what;
    prj->ResetImages();
    EXPECT_FALSE(image->primitivesBuilt) << "reset after a build of the " << what;
  }
  image->BuildFlexDisplay(display, false);
  ASSERT_TRUE(image->primitivesBuilt);
  prj->ResetImages();
  EXPECT_FALSE(image->primitivesBuilt) << "reset after a build of a flexible body's display";
}

// ===================== Groups =====================

TEST_F(ImagesGroupsTest, GroupMemberChecks) {
  TestImage* a = Image("a");
  TestImage* b = Image("b");
  TestImage* unnamed = Image(nullptr);
  mvkPassport::MarkAnonymous(unnamed, false);
  auto* sub = new assembly(2, 3);
  Place(sub, "sub");

  group* inner = Group("inner", {b});
  struct Case {
    const char* what;
    std::vector<mvkPassport*> members;
    int message;  // 5500/message, 0 when the build succeeds
  };
  const Case cases[] = {
      {"members", {a, inner}, 0},
      {"empty", {}, 35},
      {"twice", {a, a}, 34},
      {"twice through a member group", {b, inner}, 34},
      {"anonymous", {unnamed}, 32},
      {"assembly", {sub}, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetInfoDesk()->SetTop(0);
    group* g = Group(nullptr, c.members);
    EXPECT_EQ(g->Build(), c.message == 0);
    if (c.message) {
      EXPECT_EQ(Pending(5500, c.message), 1);
    }
  }

  // Member sets: a member group brings its members, not itself.
  group* g = Group("g", {a, inner});
  saList<mvkPassport> all;
  g->AllMembers(all);
  EXPECT_EQ(Items(all), (std::vector<mvkPassport*>{a, b}));
  saList<mvkImage> images;
  g->AllImages(images);
  EXPECT_EQ(images.GetCount(), 2);
  EXPECT_TRUE(g->CheckMembers(true));

  // A kind that cannot stand for a body is refused.
  mvkPassport* text = Place(new mvkStringDef(-1, nullptr), "text");
  group* bad = Group("bad", {text});
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(bad->CheckMembers(true));
  EXPECT_EQ(Pending(5100, 40), 1);

  // Groups that hold each other are walked once.
  inner->GetParameterRaw(0)->SetParameter(1, g, false);
  saList<mvkPassport> looped;
  g->AllMembers(looped);
  EXPECT_EQ(looped.GetCount(), 2);
}

TEST_F(ImagesGroupsTest, HidingAGroupHidesItsMembersButNotSystemObjects) {
  TestImage* a = Image("a");
  TestImage* b = Image("b");
  TestImage* system = Image("sys");
  system->AddFlags(mvkPassport::kSystem);
  group* g = Group("g", {a, b, system});
  g->SetVisible(false);
  EXPECT_TRUE(g->IsHidden());
  EXPECT_TRUE(a->IsHidden());
  EXPECT_TRUE(b->IsHidden());
  EXPECT_EQ(FlagOf(system), nullptr);
  g->SetVisible(true);
  EXPECT_FALSE(g->IsHidden());
  EXPECT_FALSE(a->IsHidden());
  EXPECT_EQ(FlagOf(a)->GetValue(), 22);
}

// ===================== Shared accessors =====================

TEST_F(ImagesGroupsTest, FlagsWordTests) {
  const struct {
    std::int32_t word, mask;
    bool set;
  } cases[] = {{0, 0, true}, {5, 0, true}, {2, 3, false}, {3, 3, true}, {7, 1, true}, {6, 1, false}};
  for (const auto& c : cases) EXPECT_EQ(velto::model::TestBits(c.word, c.mask), c.set) << c.word << "/" << c.mask;
  std::int32_t word = 2;
  velto::model::SetBits(word, 1, true);
  EXPECT_EQ(word, 3);
  velto::model::SetBits(word, 2, false);
  EXPECT_EQ(word, 1);
  // The byte accessors answer their members.
  mgr.SetModified(true);
  EXPECT_TRUE(mgr.IsModified());
  // Every project reaches the one catalogue.
  project other(&mgr, false);
  EXPECT_EQ(prj->GetObjectStruct(), other.GetObjectStruct());
  EXPECT_EQ(prj->GetObjectStruct(), GetObjectStruct());
}
