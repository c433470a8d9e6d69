// Deformable soil in projects: the checks of the soil parameter sets and of the soil ground object, the
// soil's columns through checks, runs and resets, the placement checks of a tire on soil, and the sectors
// it lets act for a position of the wheel.
#include "tests/forces/ForceProjectFixture.h"

#include "elements/roads/RoadMakers.h"
#include "elements/soil/Soil.h"
#include "elements/soil/SoilMover.h"
#include "elements/soil/SoilObject.h"
#include "elements/soil/SoilParams.h"
#include "elements/soil/SoilSurface.h"
#include "elements/tires/SoilTire.h"
#include "elements/tires/TireMakers.h"
#include "files/JournalSerialize.h"
#include "kernel/ProjectRun.h"
#include "model/Manager.h"
#include "model/geometry/Plane.h"
#include "storage/MemStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace velto::test {
namespace {

constexpr double kDegP = std::numbers::pi / 180.0;

const char* const kCoeff =
    "template loam=soilCoeffParams( 1500 [kg/m3], 1000 [Pa], 30 [deg], 500000 [N/m2], 0.5, 0.02 [m], 0.06 [m], "
    "0 [N/m2], 1e9 [N/m3], 1e6 [N/m3], 0.6, 0.5, 1 );\n";

// A soil strip 2 m × 1 m on the ground and a wheel body; `wheel` places the wheel centre and its axis.
std::string SoilScene(const std::string& extra, const std::string& axis = "0, 1, 0", double y = 0.0,
                      double z = 0.3) {
  char buf[4096];
  std::snprintf(buf, sizeof buf,
                "vector down=vector( 0, 0, -1 );\ngravity gr=parallel( down );\n"
                "body base=body(  );\nbody wheel=body(  );\n"
                "point o=point( 0 [m], 0 [m], 0 [m] );\nnode sn=nodePoint( o );\nbody base < ( o, sn );\n"
                "set ground = base;\n"
                "point c=point( 1 [m], %.17g [m], %.17g [m] );\nvector ax=vector( %s );\n"
                "solid hub=sphere( c, 0.3 [m], mass = 300 [kg] );\nbody wheel < ( c, hub );\n"
                "template strip=soilSurf( 2 [m], 1 [m], 0.01 [m] );\n%s"
                "road bed=soil( sn, strip, loam );\n"
                "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n"
                "template ts=tireSoilParams( tg, 3000 [N], 0.001 [m], 0 );\n%s",
                y, z, axis.c_str(), kCoeff, extra.c_str());
  return buf;
}

class SoilProjectTest : public ForceProjectFixture {
 protected:
  void SetUp() override {
    ForceProjectFixture::SetUp();
    velto::roads::InstallRoadMakers();
    for (const std::string& c : velto::roads::RoadMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::soil::InstallSoilMakers();
    for (const std::string& c : velto::soil::SoilMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::tires::InstallTireMakers();
    for (const std::string& c : velto::tires::TireMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  }
  mvkSoil* SoilObj() { return dynamic_cast<mvkSoil*>(Find("bed")); }
  mvkSoilTire* T(const char* name = "t") { return dynamic_cast<mvkSoilTire*>(Find(name)); }
  // Fixes the project; the desk's messages when it fails.
  bool Fix(project* p) {
    GetInfoDesk()->SetTop(0);
    velto::kernel_link::SetModelTime(0.0);
    return p->Fixation(false, true);
  }
  void Close() {
    if (m && m->GetProject()) m->GetProject()->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
  bool DeskHas(int group, int number) {
    for (const DeskEntry& d : DeskMessages())
      if (d.group == group && d.number == number) return true;
    return false;
  }
};

TEST_F(SoilProjectTest, ParameterSetChecks) {
  const std::string surf = "template s=soilSurf( 2 [m], 1 [m], 0.01 [m] );\n";
  auto coeff = [](const std::string& args) { return "template k=soilCoeffParams( " + args + " );\n"; };
  const std::string ok = "1500 [kg/m3], 1000 [Pa], 30 [deg], 500000 [N/m2], 0.5, 0.02 [m], 0.06 [m], 0 [N/m2], "
                         "1e9 [N/m3], 1e6 [N/m3], 0.6, 0.5, 1";
  auto with = [&](int position, const std::string& value) {
    std::string args = ok;
    std::size_t start = 0;
    for (int i = 0; i < position; ++i) start = args.find(", ", start) + 2;
    std::size_t end = args.find(", ", start);
    return args.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
  };
  struct Case {
    std::string text;
    const char* object;
    int number;
  };
  const Case cases[] = {
      {coeff(with(0, "1500 [m]")), "k", 45},       {coeff(with(0, "0 [kg/m3]")), "k", 46},
      {coeff(with(1, "-1 [Pa]")), "k", 32},        {coeff(with(2, "181 [deg]")), "k", 34},
      {coeff(with(2, "90 [deg]")), "k", 34},       {coeff(with(2, "30 [m]")), "k", 33},
      {coeff(with(3, "0 [N/m2]")), "k", 36},       {coeff(with(5, "0 [m]")), "k", 40},
      {coeff(with(6, "0.02 [m]")), "k", 42},       {coeff(with(8, "1e9 [N/m2]")), "k", 23},
      {coeff(with(9, "0 [N/m3]")), "k", 26},       {coeff(with(10, "-0.1")), "k", 27},
      {coeff(with(12, "-0.1")), "k", 30},          {coeff(with(12, "1.5")), "k", 30},
      {"template s=soilSurf( -2 [m], 1 [m], 0.01 [m] );\n", "s", 12},
      {"template s=soilSurf( 2 [m], 1 [N], 0.01 [m] );\n", "s", 11},
      {"template s=soilSurf( 2 [m], 1 [m], 0 [m] );\n", "s", 12},
      {"template s=soilSurf( 2000000 [m], 1 [m], 0.001 [m] );\n", "s", 103},
      {"template s=soilSurf( 2 [m], 1 [m], 0.01 [m], surfDim = surf2D: );\n", "s", 100},
      {"template s=soilSurf( 2 [m], 1 [m], 0.01 [m], soilBaseSurf = 0.1 [m] );\n", "s", 101},
  };
  for (const Case& c : cases) ExpectOpenReports(c.text, 3500, c.number, c.object, {});
  // Accepted: the angle arrives in radians, the density as a weight; a friction angle of 0 passes.
  ASSERT_NE(OpenProject(surf + coeff(ok) + "template z=soilCoeffParams( " + with(2, "0 [deg]") + " );\n"), nullptr);
  auto* k = dynamic_cast<mvkSoilCoeffParamsT*>(Find("k"));
  ASSERT_NE(k, nullptr);
  EXPECT_NEAR(k->frictionAngle, 30 * kDegP, 1e-12);
  EXPECT_NEAR(k->specificWeight, 14715.0, 1e-9);
  EXPECT_NEAR(k->frictionTangent, std::tan(30 * kDegP), 1e-12);
  Close();
}

TEST_F(SoilProjectTest, SoilObjectChecksAndColumnsThroughRuns) {
  // The soil's second and third positions must be a surface and a coefficient set.
  ExpectOpenReports(SoilScene("") + "road bad=soil( sn, loam, loam );\n", 3500, 18, "bad", {});
  ExpectOpenReports(SoilScene("") + "road bad=soil( sn, strip, strip );\n", 3500, 19, "bad", {});
  // The default dimension written out keeps the soil's surface.
  project* p = OpenProject(SoilScene("template flat=soilSurf( 2 [m], 1 [m], 0.01 [m], surfDim = surf1D: );\n"
                                     "road bed2=soil( sn, flat, loam );\n"));
  ASSERT_NE(p, nullptr);
  auto* bed2 = dynamic_cast<mvkSoil*>(Find("bed2"));
  ASSERT_NE(bed2, nullptr);
  ASSERT_NE(bed2->GetSoil(), nullptr);
  EXPECT_NE(bed2->GetSoil()->surface, nullptr);
  mvkSoil* s = SoilObj();
  Soil* soil = s->GetSoil();
  ASSERT_NE(soil, nullptr);
  ASSERT_EQ(soil->GetNodeCountX(), 201);
  soil->surface->Column(7).plasticSinkage = 0.03;
  // Checked again with the same sets: the same container and its columns.
  ASSERT_TRUE(s->Verify());
  EXPECT_EQ(s->GetSoil(), soil);
  // The first fixation clears the columns; a second one without a reset keeps them; after a reset the next
  // fixation clears them again.
  ASSERT_TRUE(Fix(p)) << testing::PrintToString(DeskMessages());
  EXPECT_EQ(soil->surface->Column(7).plasticSinkage, 0.0);
  ASSERT_TRUE(soil->HasLaws());
  soil->surface->Column(7).plasticSinkage = 0.03;
  // An accepted step in which nothing was written leaves the columns.
  s->AcceptStep();
  EXPECT_EQ(soil->surface->Column(7).plasticSinkage, 0.03);
  ASSERT_TRUE(s->Fixation());
  EXPECT_EQ(soil->surface->Column(7).plasticSinkage, 0.03);
  s->Reset();
  EXPECT_FALSE(soil->HasLaws());
  EXPECT_EQ(soil->surface->Column(7).plasticSinkage, 0.03);
  ASSERT_TRUE(s->Fixation());
  EXPECT_EQ(soil->surface->Column(7).plasticSinkage, 0.0);
  Close();
}

TEST_F(SoilProjectTest, TirePlacementChecks) {
  const std::string tire = "force t=tireSoil( bed, wheel, c, ax, ts );\n";
  // A plane road is no soil.
  ExpectOpenReports(SoilScene("road r=plane( sn, 10 [m], 4 [m] );\nforce t=tireSoil( r, wheel, c, ax, ts );\n"), 2600,
                    40, "t", {});
  struct Case {
    std::string text;
    int number;
  };
  const double c4 = std::cos(4 * kDegP), s4 = std::sin(4 * kDegP);
  char tilted[128], turned[128];
  std::snprintf(tilted, sizeof tilted, "0, %.17g, %.17g", c4, s4);
  std::snprintf(turned, sizeof turned, "%.17g, %.17g, 0", s4, c4);
  const Case cases[] = {
      {SoilScene(tire, tilted), 47},               // the axle tilted by 4° against the soil plane
      {SoilScene(tire, turned), 48},               // the heading turned by 4°
      {SoilScene(tire, "0, 1, 0", 0.4 - 1e-9), 21},  // the band reaching the strip's edge
      {SoilScene(tire + "point c2=point( 1.5 [m], 0.2 [m], 0.3 [m] );\nbody w2=body(  );\n"
                 "solid hub2=sphere( c2, 0.3 [m], mass = 300 [kg] );\nbody w2 < ( c2, hub2 );\n"
                 "force t2=tireSoil( bed, w2, c2, ax, ts );\n"),
       22},  // a second tire in another band
  };
  for (const Case& c : cases) {
    project* p = OpenProject(c.text);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(Fix(p));
    EXPECT_TRUE(DeskHas(3500, c.number)) << c.number << " " << testing::PrintToString(DeskMessages());
    Close();
  }
  // Upright and inside: placed, the track registered (six points per picture row), n sectors.
  project* p = OpenProject(SoilScene(tire));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Fix(p)) << testing::PrintToString(DeskMessages());
  EXPECT_EQ(SoilObj()->GetSoil()->GetNodeCountY(), 6);
  EXPECT_EQ(T()->SectorCount(), 500);
  // The picture: a row per node, from the strip's edge at +W/2 over the track band to the edge at −W/2;
  // the band (0.1 m either side of the wheel and 2 mm more) shows the sunk surface.
  SoilObj()->GetSoil()->surface->Column(3).plasticSinkage = 0.02;
  SoilObj()->UpdatePrimitives();
  mvkGeomRectMesh* mesh = SoilObj()->Mesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetRows(), 201);
  ASSERT_EQ(mesh->GetPointsPerRow(), 6);
  EXPECT_NEAR(mesh->GetPoint(3, 0).y, 0.5, 1e-12);
  EXPECT_NEAR(mesh->GetPoint(3, 0).x, 0.03, 1e-12);
  EXPECT_NEAR(mesh->GetPoint(3, 1).y, 0.102, 1e-12);
  EXPECT_NEAR(mesh->GetPoint(3, 4).y, -0.102, 1e-12);
  EXPECT_NEAR(mesh->GetPoint(3, 5).y, -0.5, 1e-12);
  EXPECT_EQ(mesh->GetPoint(3, 1).z, 0.0);
  EXPECT_NEAR(T()->ShearLength(), std::numbers::pi * 0.3 / 10, 1e-15);
  Close();
}

TEST_F(SoilProjectTest, ActiveSectorsForTheWheelsPosition) {
  project* p = OpenProject(SoilScene("force t=tireSoil( bed, wheel, c, ax, ts );\n"));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Fix(p)) << testing::PrintToString(DeskMessages());
  mvkSoilTire* t = T();
  const int n = t->SectorCount();
  auto at = [](double z) {
    trans T;
    T.origin = vector3(-1.0, 0.0, -z);  // the soil origin seen from a wheel centre at (1, 0, z)
    return T;
  };
  // Above the soil by more than R: no sector.
  t->SetSoilInWheel(at(0.31));
  EXPECT_FALSE(t->FindContactSectors());
  // Buried deeper than R: all of them.
  t->SetSoilInWheel(at(-0.31));
  ASSERT_TRUE(t->FindContactSectors());
  EXPECT_EQ(static_cast<int>(t->ActiveSectors().size()), n);
  // 1 cm in: the arc ±acos(0.29/0.3) about the bottom crosses sector 0.
  t->SetSoilInWheel(at(0.29));
  ASSERT_TRUE(t->FindContactSectors());
  const double half = std::acos(0.29 / 0.3);
  const std::vector<int>& a = t->ActiveSectors();
  const int hi = static_cast<int>(std::floor(half * n / (2 * std::numbers::pi))) + 1;
  const int lo = static_cast<int>(std::floor((2 * std::numbers::pi - half) * n / (2 * std::numbers::pi))) + 1;
  ASSERT_EQ(static_cast<int>(a.size()), n - lo + hi);
  EXPECT_EQ(a.front(), lo);
  EXPECT_EQ(a.back(), hi - 1);
  // An arc narrower than one sector, the wheel turned so that the lowest point lies inside sector 7:
  // that sector alone, never the list of the position before.
  trans r = at(0.3 - 1e-7);
  const double th = (7.0 + 0.5) * 2 * std::numbers::pi / n;
  r.rotation = matrix(vector3(std::cos(th), 0, std::sin(th)), vector3(0, 1, 0), vector3(-std::sin(th), 0, std::cos(th)));
  r.origin = r.rotation * vector3(-1.0, 0.0, -(0.3 - 1e-7));
  t->SetSoilInWheel(r);
  ASSERT_TRUE(t->FindContactSectors());
  ASSERT_EQ(t->ActiveSectors().size(), 1u);
  EXPECT_TRUE(t->ActiveSectors()[0] == 7 || t->ActiveSectors()[0] == 8) << t->ActiveSectors()[0];
  Close();
}

// The load a rigid cylinder (R 0.3 m, B 0.2 m) carries when pressed into fresh soil of p = q·z^n
// (q 5·10⁵ N/m², n 0.5) to the sinkage z0: W = B·∫ q·z(x)^n·cos θ(x) dx over the contact arc, with
// z(x) = z0 − R + √(R² − x²) and cos θ = √(R² − x²)/R, computed by scipy.integrate.quad (relative
// tolerance 1e-12). The wheel is lowered in steps of 0.1 mm; after each the tire's and the soil's step
// acceptance make what was pressed permanent.
TEST_F(SoilProjectTest, WheelPressedIntoSoilCarriesTheIntegralOfTheLaw) {
  std::string text = SoilScene("force t=tireSoil( bed, wheel, c, ax, ts );\n");
  text.replace(text.find("1 [m], 0.01 [m] )") + 7, 4, "0.001");
  project* p = OpenProject(text);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Fix(p)) << testing::PrintToString(DeskMessages());
  IAtom* wa = B("wheel")->GetAtom();
  struct Point {
    int steps;
    double load;
  };
  const Point points[] = {{100, 1199.0902696379342}, {200, 2363.2995936813827}, {256, 3000.249794127924}};
  int done = 0;
  for (const Point& pt : points) {
    double rz = 0;
    for (; done < pt.steps; ++done) {
      wa->SetPosition(vector3(1, 0, 0.3 - 0.0001 * (done + 1)), quaternion(1, 0, 0, 0));
      wa->SetVelocity(vector3(0, 0, -0.01), vector3());
      velto::kernel_link::SetModelTime(0.001 * (done + 1));
      ASSERT_TRUE(T()->Compute());
      rz = T()->load.force.z;
      T()->AcceptStep();
      SoilObj()->AcceptStep();
    }
    EXPECT_NEAR(rz, pt.load, 0.01 * pt.load) << pt.steps;
  }
  // The rut: the columns under the wheel keep the sinkage less the elastic part; beside it nothing.
  const Soil* soil = SoilObj()->GetSoil();
  EXPECT_NEAR(soil->surface->Column(1000).plasticSinkage, 0.0256, 0.0002);
  EXPECT_EQ(soil->surface->Column(1200).plasticSinkage, 0.0);
  EXPECT_GT(T()->hz, 0.0);
  Close();
}

// Two wheels rolling one behind the other over the soil (the rut example), recorded in the research journal:
// every frame shown again from the journal, in any order, gives every column of the soil the surface height
// it had when the frame was written; a tire record without the soil's state (as journals held before the
// soil was recorded) reads and leaves the columns as they are.
TEST_F(SoilProjectTest, JournalFramesCarryTheRuts) {
  std::ifstream in(SourceDir() / "examples/soil-wheel-rut.vlr");
  // The scene without its commands (this suite has no command kinds): the run is the manager's.
  std::string text, line;
  while (std::getline(in, line))
    if (line.rfind("command ", 0) != 0 && line.rfind("set dynamics", 0) != 0) text += line + "\n";
  project* p = OpenProject(text);
  ASSERT_NE(p, nullptr);
  Soil* soil = SoilObj()->GetSoil();
  ASSERT_NE(soil, nullptr);
  auto heights = [soil] {
    std::vector<double> h;
    for (const SoilColumn& c : soil->surface->columns) h.push_back(c.SurfaceHeight());
    return h;
  };
  ResearchJournalGuard research;
  UseRKF(1e-7);
  m->runDuration = 0.4;
  m->runCount = 4;
  ASSERT_TRUE(m->BeginResearch()) << testing::PrintToString(DeskMessages());
  std::vector<std::vector<double>> live;
  auto write = velto::kernel::GetRunHooks().writeJournalFrame;
  ASSERT_TRUE(write);
  velto::kernel::GetRunHooks().writeJournalFrame = [&](double t) {
    const bool ok = write(t);
    live.push_back(heights());
    return ok;
  };
  ASSERT_TRUE(m->RunDynamics()) << testing::PrintToString(DeskMessages());
  JournalSerialize* j = m->GetResearchJournal();
  ASSERT_NE(j, nullptr);
  const int n = static_cast<int>(j->GetFrameCount());
  ASSERT_GE(n, 4);
  ASSERT_EQ(live.size(), static_cast<std::size_t>(n));
  // The wheels have left a rut that grows from frame to frame.
  const double deepest = *std::min_element(live.back().begin(), live.back().end());
  EXPECT_LT(deepest, -0.005);
  EXPECT_NE(live[0], live.back());

  ASSERT_TRUE(m->EnterJournalView());
  EXPECT_EQ(heights(), live[0]);
  for (int k : {n - 1, 1, 0, n / 2, n - 1}) {
    j->SeekFrame(k, false);
    std::int32_t code = 0;
    ASSERT_TRUE(j->ReadFrame(code)) << k;
    EXPECT_EQ(heights(), live[static_cast<std::size_t>(k)]) << "frame " << k;
  }

  // The record of a journal without the soil's state: the force element's part alone.
  mvkSoilTire* tire = T("tire_A");
  ASSERT_NE(tire, nullptr);
  MemStream older;
  ASSERT_TRUE(tire->PairForce::Write(older));
  j->SeekFrame(0, false);
  std::int32_t code = 0;
  ASSERT_TRUE(j->ReadFrame(code));
  ASSERT_TRUE(older.SetPos(FilePos(0)));
  ASSERT_TRUE(tire->Read(older));
  EXPECT_EQ(heights(), live[0]);
  // A record whose soil state does not fit the strip is refused.
  MemStream full;
  ASSERT_TRUE(tire->Write(full));
  const std::int32_t wrongCount = 7;
  ASSERT_EQ(full.WriteAt(older.GetPos(), &wrongCount, sizeof wrongCount, 1), static_cast<int>(sizeof wrongCount));
  ASSERT_TRUE(full.SetPos(FilePos(0)));
  EXPECT_FALSE(tire->Read(full));

  m->EndResearch(false);
  Close();
}

}  // namespace
}  // namespace velto::test
