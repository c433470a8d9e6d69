// Parameter templates: tire geometry, user-joint friction and limits, contact data, tensors, the units
// scale and the damping kinds.
#include "model/catalogue/ParameterObjects.h"
#include "tests/lines/LineTestSupport.h"

#include <cmath>
#include <sstream>

namespace velto::test {
namespace {

using TemplateTest = LineTest;

template <class T>
T* Made(TemplateTest& t, const char* name) {
  return dynamic_cast<T*>(t.root->FindChild(name));
}

TEST_F(TemplateTest, TireGeometrySlicesChordsAndArea) {
  ASSERT_EQ(Read("template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.1 [m] );\n"), 0);
  auto* tg = dynamic_cast<MvkTireGeomT*>(Find("tg"));
  ASSERT_NE(tg, nullptr);
  EXPECT_EQ(tg->sliceCount, 5);
  EXPECT_EQ(tg->resolution, 500);
  double step = 0;
  std::vector<double> x, r, chords, arcs;
  tg->SliceProfile(step, x, r);
  EXPECT_DOUBLE_EQ(step, 0.04);
  const double wantX[] = {-0.08, -0.04, 0, 0.04, 0.08};
  const double wantR[] = {0.26, 0.291652, 0.3, 0.291652, 0.26};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(x[i], wantX[i], 1e-15);
    EXPECT_NEAR(r[i], wantR[i], 1e-6);
  }
  tg->ChordLengths(0.0, r, chords);
  EXPECT_TRUE(chords.empty());
  tg->ChordLengths(0.01, r, chords);
  ASSERT_EQ(chords.size(), 3u);
  EXPECT_NEAR(chords[0], 0.061987, 1e-6);
  EXPECT_NEAR(chords[1], 0.153623, 1e-6);
  EXPECT_NEAR(chords[2], 0.061987, 1e-6);
  EXPECT_NEAR(tg->ContactArea(0.01, step, r, chords), 0.0111039, 1e-7);
  tg->ChordsAndArcs(0.01, r, chords, arcs);
  ASSERT_EQ(arcs.size(), 3u);
  EXPECT_NEAR(arcs[1], 2 * 0.3 * std::acos(0.29 / 0.3), 1e-12);
  EXPECT_NEAR(chords[1], 0.153623, 1e-6);

  // Re-verified unchanged: nothing changed; a new resolution only: changed.
  ASSERT_TRUE(tg->Verify());
  EXPECT_EQ(tg->changed, 0);
  ASSERT_EQ(Read("template t2=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.1 [m], tireCyl = 2.9, tireSect = 100 );\n"), 0);
  auto* t2 = dynamic_cast<MvkTireGeomT*>(Find("t2"));
  EXPECT_EQ(t2->sliceCount, 2);
  EXPECT_EQ(t2->resolution, 100);
  ASSERT_TRUE(t2->Verify());
  EXPECT_EQ(t2->changed, 0);
  SetNumber(t2, 5, 200);
  ASSERT_TRUE(t2->Verify());
  EXPECT_EQ(t2->changed, 1);
  EXPECT_TRUE(MvkTireGeomT(*t2).SameValues(*t2));
}

TEST_F(TemplateTest, TireGeometryRefusals) {
  const struct {
    const char* params;
    int group, number;
  } cases[] = {
      {"0.2 [m], 0.3 [m], 0.2 [m], 0.09 [m]", 2600, 4},
      {"0.2 [m], 0 [m], 0.2 [m], 0.1 [m]", 2600, 1},
      {"0 [m], 0.3 [m], 0.2 [m], 0.1 [m]", 2600, 0},
      {"0.2 [m], 0.3 [m], -0.2 [m], 0.1 [m]", 2600, 2},
      {"0.2 [m], 0.3 [m], 0.2 [m], -0.1 [m]", 2600, 3},
      {"0.2 [kg], 0.3 [m], 0.2 [m], 0.1 [m]", 5500, 7},
      {"0.2 [m], 0.3 [m], 0.2 [m], 0.1 [m], tireCyl = 0.5", 2600, 19},
      {"0.2 [m], 0.3 [m], 0.2 [m], 0.1 [m], tireCyl = 3 [m]", 2600, 7},
      {"0.2 [m], 0.3 [m], 0.2 [m], 0.1 [m], tireSect = 0", 2600, 20},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const std::string name = "t" + std::to_string(k++);
    ClearDesk();
    Read("template " + name + "=tireGeom( " + c.params + " );\n");
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{c.group, c.number, {name}}}));
  }
  ASSERT_EQ(Read("template ok=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.1 [m] );\n"), 0);
}

TEST_F(TemplateTest, ReferencesEndAtATemplate) {
  ASSERT_EQ(Read("template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.1 [m] );\n"), 0);
  ReferenceTemplate inner, outer;
  inner.SetParameter(0, Find("tg"), false);
  outer.SetParameter(0, &inner, false);
  EXPECT_EQ(outer.GetTemplate(), Find("tg"));
  ReferenceTemplate loop;
  loop.SetParameter(0, &loop, false);
  EXPECT_EQ(loop.GetTemplate(), nullptr);
  EXPECT_EQ(ProgError([] { Template::MakeTemplate(7); }), "Template::MakeTemplate:error method");
}

TEST_F(TemplateTest, FrictionTemplateAndItsMaths) {
  ASSERT_EQ(Read("template f=friction( 0.2 [m], 0.4 [m], 0.6 [m], 5 [N], 0.3 );\n"
                 "template g=friction( 0.2 [m], 0.4 [m], 0.6 [m], 5 [N], 0.3, k_r = 0 );\n"),
            0);
  auto* f = dynamic_cast<mvkUserJointFriction*>(Find("f"));
  ASSERT_NE(f, nullptr);
  EXPECT_DOUBLE_EQ(f->FrictionFactor(), 1.3);
  EXPECT_DOUBLE_EQ(dynamic_cast<mvkUserJointFriction*>(Find("g"))->FrictionFactor(), 0.0);
  EXPECT_DOUBLE_EQ(f->FrictionForce(), 5.0);
  EXPECT_DOUBLE_EQ(f->FrictionCoefficient(), 0.3);

  // One rotational row about y: arms (0.2, 0.2, 0.2).
  UserJointQuantities j;
  j.n = 3;
  j.k = 1;
  j.axis[0] = 0;
  j.axis[1] = 2;
  j.axis[2] = 1;
  ExpectVec(f->FrictionArms(j), vector3(0.2, 0.2, 0.2), 1e-15);
  // R = (3, 4, 2), |u| = 2: p = 5, s = |2·2/0.2| = 20; (p + s)·0.3 + 5 = 12.5.
  j.R[0] = 3;
  j.R[1] = 4;
  j.R[2] = 2;
  j.u = vector3(0, 2, 0);
  EXPECT_NEAR(f->FrictionLimit(j), 12.5, 1e-12);
  // Two rotational rows (about x, z): arms (0.1, 0.2, 0.3); s = √((4/0.1)² + (2/0.3)²).
  j.k = 2;
  j.axis[1] = 0;
  j.axis[2] = 2;
  EXPECT_NEAR(f->FrictionLimit(j), (3 + std::hypot(40.0, 2 / 0.3)) * 0.3 + 5, 1e-12);

  // Below the threshold: no wrench; otherwise opposite to the motion with magnitude F.
  j.F = 7;
  j.threshold = 1e-3;
  j.v = vector3(1e-4, 0, 0);
  j.w = vector3(0, 0, 0);
  EXPECT_EQ(EuclidNorm(f->FrictionWrench(j).force), 0.0);
  j.n = 0;
  j.k = 0;
  j.v = vector3(0.3, 0.4, 0);
  const strength s = f->FrictionWrench(j);
  ExpectVec(s.force, vector3(-0.3, -0.4, 0) * (7 / 0.5), 1e-12);
  EXPECT_EQ(EuclidNorm(s.moment), 0.0);

  const struct {
    const char* params;
    int number;
  } cases[] = {{"0 [m], 0.4 [m], 0.6 [m], 5 [N], 0.3", 4},      {"0.2 [m], -0.4 [m], 0.6 [m], 5 [N], 0.3", 4},
               {"0.2 [s], 0.4 [m], 0.6 [m], 5 [N], 0.3", 3},     {"0.2 [m], 0.4 [m], 0.6 [m], 5 [m], 0.3", 5},
               {"0.2 [m], 0.4 [m], 0.6 [m], 5 [N], 0.3 [m]", 1}, {"0.2 [m], 0.4 [m], 0.6 [m], -5 [N], 0.3", 37},
               {"0.2 [m], 0.4 [m], 0.6 [m], 5 [N], -0.3", 2},    {"0.2 [m], 0.4 [m], 0.6 [m], 5 [N], 0.3, k_r = -1", 49},
               {"0.2 [m], 0.4 [m], 0.6 [m], 5 [N], 0.3, k_r = 1 [m]", 48}};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const std::string name = "f" + std::to_string(k++);
    ClearDesk();
    Read("template " + name + "=friction( " + c.params + " );\n");
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{3100, c.number, {name}}}));
  }
}

TEST_F(TemplateTest, LimitTemplateStopsAndArcs) {
  ASSERT_EQ(Read("template l=limit( limitX1 = -0.1 [m], limitX2 = 0.2 [m], limitFiZ1 = -1.5707963267948966 [rad], "
                 "limitFiZ2 = 1.5707963267948966 [rad], e_V = 0.5 );\n"),
            0);
  auto* l = dynamic_cast<mvkUserJointLimit*>(Find("l"));
  ASSERT_NE(l, nullptr);
  double v = 0;
  EXPECT_TRUE(l->GetStop(0, true, true, v));
  EXPECT_DOUBLE_EQ(v, -0.1);
  EXPECT_FALSE(l->GetStop(1, true, true, v));
  EXPECT_TRUE(l->GetStop(2, false, false, v));
  EXPECT_NEAR(v, kPi / 2, 1e-15);
  EXPECT_DOUBLE_EQ(l->limitCoefficient, 0.5);
  int side = -1;
  EXPECT_TRUE(l->CheckAxis(vector3(0.3, 0, 0), vector3(), vector3(), 0, true, side));
  EXPECT_EQ(side, 0);
  EXPECT_TRUE(l->CheckAxis(vector3(-0.3, 0, 0), vector3(), vector3(), 0, true, side));
  EXPECT_EQ(side, 1);
  EXPECT_FALSE(l->CheckAxis(vector3(0.1, 0, 0), vector3(), vector3(), 0, true, side));

  // The angular gap is the shorter way round.
  EXPECT_NEAR(mvkUserJointLimit::AngleGap(0, 1.5 * kPi), 0.5 * kPi, 1e-15);
  EXPECT_NEAR(mvkUserJointLimit::AngleGap(0, 1.25 * kPi), 0.75 * kPi, 1e-15);
  EXPECT_NEAR(mvkUserJointLimit::AngleGap(0, kPi), kPi, 1e-15);

  // The arc from 3 to −3 runs through ±π.
  mvkUserJointLimit::RotationStop seam{true, 3.0, -3.0};
  bool nearerLower = false;
  EXPECT_FALSE(mvkUserJointLimit::IsOutsideArc(seam, kPi, nearerLower));
  EXPECT_TRUE(mvkUserJointLimit::IsOutsideArc(seam, 0.0, nearerLower));
  EXPECT_TRUE(mvkUserJointLimit::IsOutsideArc(seam, 2.5, nearerLower));
  EXPECT_TRUE(nearerLower);

  mvkUserJointLimit::RotationStop arc{true, -1.0, 1.0};
  const struct {
    double a, b;
    bool crossed;
    int side;
  } sweeps[] = {{0.9, 1.1, false, -1}, {1.05, 1.1, true, 0}, {-1.05, -1.1, true, 1}, {1.1, 1.1, true, 0}};
  for (const auto& s : sweeps) {
    SCOPED_TRACE(s.a);
    side = -1;
    EXPECT_EQ(mvkUserJointLimit::StopCrossed(arc, s.a, s.b, side), s.crossed);
    if (s.crossed) { EXPECT_EQ(side, s.side); }
  }

  const struct {
    const char* params;
    int number;
  } cases[] = {{"limitX1 = 0.1 [m], limitX2 = 0.05 [m]", 42},
               {"limitY1 = 0.1 [m], limitY2 = 0.05 [m]", 43},
               {"limitX1 = 0.1 [rad]", 38},
               {"limitFiZ1 = 0 [rad], limitFiZ2 = 6.283185307179586 [rad]", 47},
               {"limitFiX1 = 0 [rad], limitFiX2 = 6.283185307179586 [rad]", 45},
               {"limitFiZ1 = 0 [m], limitFiZ2 = 1 [rad]", 39},
               {"limitFiY1 = 0 [rad]", 56},
               {"limitFiY2 = 1 [rad]", 56},
               {"e_V = 1.5", 41},
               {"e_V = 1 [m]", 40}};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const std::string name = "l" + std::to_string(k++);
    ClearDesk();
    Read("template " + name + "=limit( " + c.params + " );\n");
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{3100, c.number, {name}}}));
  }
}

TEST_F(TemplateTest, ContactTemplateChecks) {
  mvkContactTemplate builtIn;
  mvkPassport::MarkAnonymous(&builtIn, true);
  EXPECT_TRUE(builtIn.Verify());

  auto* contact = new mvkContactTemplate();
  root->SetChild(contact, false);
  prj->Add(contact);
  root->GetTableObject()->Add("c", contact, false);
  const double good[7] = {1, 0, 0.1, 0.2, 10, 0.3, 0};
  const char* units[7] = {"", "m/N", "m", "m", "N", "", ""};
  for (int i = 0; i < 6; ++i) ASSERT_NE(units[i], nullptr);
  int made = 0;
  auto set = [&](int i, double x, const char* u) {
    const std::string name = "v" + std::to_string(made++);
    std::ostringstream text;
    text.precision(17);
    text << "scalar " << name << "=" << x << (*u ? std::string(" [") + u + "]" : std::string()) << ";\n";
    ASSERT_EQ(Read(text.str()), 0) << text.str();
    contact->SetParameter(static_cast<std::int16_t>(i), Find(name.c_str()), false);
  };
  for (int i = 0; i < 6; ++i) set(i, good[i], units[i]);
  ASSERT_TRUE(contact->Verify());
  EXPECT_DOUBLE_EQ(contact->values[6], 1.3);

  const struct {
    int position;
    double value;
    const char* unit;
    int number;
  } cases[] = {{0, 1.0001, "", 41}, {0, 0.5, "m", 40},  {1, -1, "m/N", 50}, {1, 1, "m", 52},  {2, -1, "m", 51},
               {3, 1, "s", 51},     {4, -1, "N", 55},   {4, 1, "m", 54},    {5, -1, "", 2},   {5, 1, "kg", 1},
               {6, -1, "", 49},     {6, 1, "m", 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    for (int i = 0; i < 6; ++i) set(i, good[i], units[i]);
    contact->SetParameter(6, nullptr, false);
    set(c.position, c.value, c.unit);
    ClearDesk();
    EXPECT_FALSE(contact->Verify());
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{3100, c.number, {"c"}}}));
  }
}

TEST_F(TemplateTest, TensorsScaleAndDamping) {
  ASSERT_EQ(Read("tensor j=tensor( 1 [kg m2], 0.1 [kg m2], 0 [kg m2], 2 [kg m2], 0 [kg m2], 3 [kg m2] );\n"
                 "tensor m=mainTensor( 1 [kg m2], 2 [kg m2], 3 [kg m2] );\n"),
            0);
  auto* j = dynamic_cast<mvkTensor*>(Find("j"));
  ASSERT_TRUE(j->Verify());
  const smatrix t = j->GetTensor();
  EXPECT_DOUBLE_EQ(t(0, 1), -0.1);
  EXPECT_DOUBLE_EQ(t(1, 1), 2.0);
  ClearDesk();
  Read("tensor bad=mainTensor( 1 [kg m], 2 [kg m2], 3 [kg m2] );\n");
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{2300, 0, {"bad"}}}));

  ASSERT_EQ(Read("scalar s0=1 [mm];\nscalar s1=1 [deg];\nscalar s2=1 [g];\nscalar s3=1 [ms];\nscalar s4=1 [kN];\n"), 0);
  auto* scale = new mvkUnitsScale();
  root->SetChild(scale, false);
  prj->Add(scale);
  for (int i = 0; i < 5; ++i) scale->SetParameter(static_cast<std::int16_t>(i), Find(("s" + std::to_string(i)).c_str()), false);
  ASSERT_TRUE(scale->Verify());
  // Length, mass, time, force, angle in SI.
  EXPECT_NEAR(scale->scales[0], 0.001, 1e-15);
  EXPECT_NEAR(scale->scales[1], 0.001, 1e-15);
  EXPECT_NEAR(scale->scales[2], 0.001, 1e-15);
  EXPECT_NEAR(scale->scales[3], 1000.0, 1e-9);
  EXPECT_NEAR(scale->scales[4], kPi / 180, 1e-12);
  ASSERT_EQ(Read("scalar wrong=1 [m];\n"), 0);
  scale->SetParameter(3, Find("wrong"), false);
  ClearDesk();
  EXPECT_FALSE(scale->Verify());
  EXPECT_TRUE(DeskMessages().empty());

  ASSERT_EQ(Read("scalar alpha=0.01 [s];\nscalar beta=2 [1/s];\nscalar ratio=0.1;\nscalar late=0.2 [s];\n"), 0);
  mvkDampMatrixType3 rayleigh;
  EXPECT_EQ(rayleigh.GetKind(), 2);
  rayleigh.SetParameter(0, Find("alpha"), false);
  rayleigh.SetParameter(1, Find("beta"), false);
  EXPECT_TRUE(rayleigh.Verify());
  rayleigh.SetParameter(1, Find("ratio"), false);
  ClearDesk();
  EXPECT_FALSE(rayleigh.Verify());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 7, {"Rayleigh"}}}));
  mvkDampMatrixType2 individual;
  EXPECT_EQ(individual.GetKind(), 1);
  individual.SetParameter(0, Find("late"), false);
  ClearDesk();
  EXPECT_FALSE(individual.Verify());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 7, {"gammaIndivid"}}}));
  mvkDampMatrixType1 overall;
  overall.SetParameter(0, Find("ratio"), false);
  EXPECT_TRUE(overall.Verify());
  overall.SetParameter(0, Find("late"), false);
  ClearDesk();
  EXPECT_FALSE(overall.Verify());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 7, {"gammaOverall"}}}));
}

}  // namespace
}  // namespace velto::test
