// The flexible body in a project: its node children, its run (a clamped cantilever under a tip force),
// its journal record, and the same run after the project went through the program's own text, binary
// and packed saves. The beam is the 20-element steel cantilever of examples/flex (EI = 175 N·m²,
// ρA = 0.785 kg/m, L = 1 m).
#include "elements/flex/FlexAtom.h"
#include "elements/flex/FlexBody.h"
#include "elements/flex/FlexMakers.h"
#include "elements/flex/NastranTemplate.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/bodies/SolidPrimitives.h"
#include "elements/forces/ForceMakers.h"
#include "elements/joints/JointMakers.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryMakers.h"
#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/ModalNewton.h"
#include "kernel/ProjectJournal.h"
#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "model/AssemblyLeast.h"
#include "model/Gravity.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "storage/MemStream.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

namespace velto::test {
namespace {

namespace fs = std::filesystem;

const char* const kCantilever =
    "body base=body(  );\n"
    "set ground = base;\n"
    "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
    "vector down=vector( 0, 0, -1 );\n"
    "node beamNode=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
    "template fem=fM_NASTRAN( \"cantilever.bdf\", \"cantilever.pch\", dampMatrix = gammaOverall( 0 ) );\n"
    "flexModel beam=flexModel( beamNode, fem%s );\n"
    "joint clamp=rigid( list( base, beam.FEMnode1 ) );\n"
    "function tipLoad() = 1 [N];\n"
    "force load=force( beam.FEMnode2, beam.FEMnode2.center, down, tipLoad, list( ), fixing = unlock: );\n";

class FlexBodyTest : public ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::model::InstallGeometryMakers();
    velto::model::InstallBodyMakers();
    velto::joints::InstallJointMakers();
    velto::forces::InstallForceMakers();
    velto::model::InstallGravityMaker();
    makers.Use("GravityPar", velto::model::GetClassMaker("GravityPar"));
    // After the bodies: the flexible bodies answer the frame operations before them.
    velto::flex::InstallFlexMakers();
    for (const auto* list : {&velto::model::GeometryMakerClasses(), &velto::model::BodyMakerClasses(),
                             &velto::joints::JointMakerClasses(), &velto::forces::ForceMakerClasses(),
                             &velto::flex::FlexMakerClasses()})
      for (const std::string& c : *list) makers.Use(c, velto::model::GetClassMaker(c));
    for (const char* ext : {".bdf", ".pch"})
      fs::copy_file(SourceDir() / "examples" / "flex" / (std::string("cantilever") + ext),
                    dir.path() / (std::string("cantilever") + ext), fs::copy_options::overwrite_existing);
  }

  manager* OpenCantilever(const char* keys = "") {
    char text[2048];
    std::snprintf(text, sizeof text, kCantilever, keys);
    WriteFile(dir / "project.vlr", text);
    return Open("project.vlr");
  }

  KernelStateGuard guard;

  static mvkFlexBody* Beam(manager* m) { return dynamic_cast<mvkFlexBody*>(m->GetRoot()->FindChild("beam")); }
  static mvkPassport* Child(mvkFlexBody* beam, const char* name) { return beam ? beam->FindChild(name) : nullptr; }
  static body* Node(mvkFlexBody* beam, const char* name) { return AsBody(Child(beam, name)); }
};

// The boundary points become the node children "FEMnode1" (the root, x = 0) and "FEMnode2" (the tip,
// x = 1 m), with the body's modal variables beside them.
TEST_F(FlexBodyTest, NodeChildrenSitAtTheBoundaryPoints) {
  manager* m = OpenCantilever();
  ASSERT_NE(m, nullptr) << Desk();
  mvkFlexBody* beam = Beam(m);
  ASSERT_NE(beam, nullptr);
  body* root = Node(beam, "FEMnode1");
  body* tip = Node(beam, "FEMnode2");
  ASSERT_NE(root, nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_NEAR(root->GetPlacement().origin.x, 0.0, 1e-12);
  EXPECT_NEAR(tip->GetPlacement().origin.x, 1.0, 1e-12);
  EXPECT_NE(Child(beam, "q1"), nullptr);
  EXPECT_NE(Child(beam, "Eu"), nullptr);
}

// The example of the cantilever swinging a tip mass (a ball welded to its tip, under gravity), its modal
// damping set to 0.05, run for 20 ms: its table of the tip's deflection and the modal coordinates at every
// output step is the same to round-off after the project went through every file form the program saves
// (the template's damping, the ball and the welds kept).
TEST_F(FlexBodyTest, TheSameRunAfterTextBinaryAndPackedSaves) {
  // The example's model (its sensors and commands left out: they are not this suite's objects).
  std::string example = ReadFile(SourceDir() / "examples" / "flex" / "cantilever-tip-mass.vlr");
  example = example.substr(0, example.find("\nsensor ") + 1);
  const std::string undamped = "gammaOverall( 0 )";
  ASSERT_NE(example.find(undamped), std::string::npos);
  example.replace(example.find(undamped), undamped.size(), "gammaOverall( 0.05 )");
  WriteFile(dir / "tip.vlr", example);
  const auto table = [](manager* m) {
    std::vector<std::vector<double>> rows;
    project* p = m->GetProject();
    m->methodIndex = 1;
    m->initialStep = 1e-5;
    mvkFlexBody* beam = Beam(m);
    body* tip = Node(beam, "FEMnode2");
    if (!tip) return rows;
    auto& hooks = velto::kernel::GetRunHooks();
    const auto saved = hooks.writeJournalFrame;
    hooks.writeJournalFrame = [&](double t) {
      std::vector<double> row{t, -tip->GetTrans()->origin.z};
      for (double q : beam->GetModalCoords()) row.push_back(q);
      rows.push_back(row);
      return !saved || saved(t);
    };
    velto::kernel_link::SetModelTime(0.0);
    EXPECT_TRUE(p->Fixation(true, true)) << Desk();
    EXPECT_TRUE(p->RunIntegration(100, 0.02)) << Desk();
    hooks.writeJournalFrame = saved;
    p->GearUndo();
    return rows;
  };
  manager* m = Open("tip.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  const auto reference = table(m);
  ASSERT_EQ(reference.size(), 20u);
  ASSERT_GT(reference.back().size(), 10u);
  // The tip went down under the weights.
  EXPECT_GT(reference.back()[1], 1e-3);
  for (const char* file : {"copy.vlr", "copy.vbp", "copy.vpp"}) {
    SCOPED_TRACE(file);
    m->SetFileName(Path(file));
    ASSERT_TRUE(m->Save()) << Desk();
    CloseManager(m);
    m = Open(file);
    ASSERT_NE(m, nullptr) << Desk();
    const auto rows = table(m);
    ASSERT_EQ(rows.size(), reference.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].size(), reference[k].size());
      for (std::size_t j = 0; j < rows[k].size(); ++j)
        EXPECT_NEAR(rows[k][j], reference[k][j], 1e-12 * (1.0 + std::fabs(reference[k][j]))) << k << ", " << j;
    }
  }
  CloseManager(m);
}

// The journal record: 391 + 24·H bytes for an elastic body (frame, velocity, acceleration, offset, the
// rigid byte, the variant and the modal triples), read back bit for bit; 385 bytes for a rigid one.
TEST_F(FlexBodyTest, JournalRecordsOfElasticAndRigidBodies) {
  manager* m = OpenCantilever();
  ASSERT_NE(m, nullptr) << Desk();
  project* p = m->GetProject();
  m->methodIndex = 1;
  m->initialStep = 1e-5;
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(true, true)) << Desk();
  ASSERT_TRUE(p->RunIntegration(100, 0.002)) << Desk();
  mvkFlexBody* beam = Beam(m);
  ASSERT_NE(beam, nullptr);
  ModalAtom* atom = beam->GetAtom() ? beam->GetAtom()->AsModalAtom() : nullptr;
  ASSERT_NE(atom, nullptr);
  const int H = atom->ModalCount();
  EXPECT_GT(H, 8);
  // The drawing data: the deformed grid points put the tip (the last point) where its node child is,
  // the root where it is clamped, and every element's polyline through its two points.
  const std::vector<vector3> points = beam->DeformedNodes();
  ASSERT_EQ(points.size(), 21u);
  const vector3 tip = Node(beam, "FEMnode2")->GetTrans()->origin;
  EXPECT_LT(tip.z, -1e-6);
  EXPECT_NEAR(EuclidNorm(points.back() - tip), 0.0, 1e-9);
  EXPECT_NEAR(EuclidNorm(points[points.size() - 2]), 0.0, 1e-8);
  EXPECT_EQ(beam->DeformedElementLines().size(), 20u);
  // The same lines as the body's drawing primitive (world coordinates, one polyline per element).
  beam->UpdatePrimitives();
  ASSERT_EQ(beam->GetPrimitives().GetCount(), 1);
  auto* set = dynamic_cast<mvkGeomPolyLineSet*>(beam->GetPrimitives().At(0));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetLines().size(), 20u);
  double nearest = 1.0;
  for (const auto& line : set->GetLines())
    for (const vector3& x : line.points) nearest = std::min(nearest, EuclidNorm(x - tip));
  EXPECT_LT(nearest, 1e-9);
  MemStream s;
  ASSERT_TRUE(beam->Write(s));
  EXPECT_EQ(s.GetPos().Get(), 391 + 24 * H);
  const std::vector<double> q = beam->GetModalCoords();
  p->GearUndo();
  ASSERT_TRUE(s.SetPos(FilePos(0)));
  ASSERT_TRUE(beam->Read(s));
  EXPECT_EQ(beam->GetModalCoords(), q);
  EXPECT_NE(q[0], 0.0);
  CloseManager(m);

  m = OpenCantilever(", stateFEM = rigid:");
  ASSERT_NE(m, nullptr) << Desk();
  ASSERT_TRUE(Beam(m)->IsRigid());
  MemStream r;
  ASSERT_TRUE(Beam(m)->Write(r));
  EXPECT_EQ(r.GetPos().Get(), 385);
}

// The cantilevers of examples/flex in a research recorded into its journal: the journal file read back
// in another session of the project (the finite-element data there have no reduction of their own yet)
// gives the undamped beam, frame by frame in any order, the modal state the run had at that output step
// and, through the modal shapes the journal carries in front of its first frame, the tip deflection the
// run had. The journal thinned out keeps that for the frames it keeps.
TEST_F(FlexBodyTest, AJournalReadBackGivesTheModalStateOfEveryFrame) {
  std::string example = ReadFile(SourceDir() / "examples" / "flex" / "cantilever.vlr");
  example = example.substr(0, example.find("\nsensor ") + 1);
  WriteFile(dir / "flex.vlr", example);
  ResearchJournalGuard research;
  manager* m = Open("flex.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  m->methodIndex = 1;
  m->initialStep = 1e-5;
  m->runDuration = 0.03;
  m->runCount = 250;  // every 250th of the 3000 steps of 10 µs
  // The run's table: per output step the time, the beam tip's deflection and the beam's modal state.
  struct Row {
    double time, tip;
    std::vector<double> q, dq;
  };
  std::vector<Row> table;
  ASSERT_TRUE(m->BeginResearch()) << Desk();
  const auto write = velto::kernel::GetRunHooks().writeJournalFrame;
  ASSERT_TRUE(write);
  velto::kernel::GetRunHooks().writeJournalFrame = [&](double t) {
    const bool ok = write(t);
    mvkFlexBody* beam = Beam(m);
    table.push_back({t, -Node(beam, "FEMnode2")->GetTrans()->origin.z, beam->GetModalCoords(), beam->GetModalVelocities()});
    return ok;
  };
  ASSERT_TRUE(m->RunDynamics()) << Desk();
  velto::kernel::GetRunHooks().writeJournalFrame = write;
  JournalSerialize* j = m->GetResearchJournal();
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(j->GetFrameCount(), 12);
  ASSERT_EQ(table.size(), 12u);
  // One prelude, in front of the first frame, for both beams.
  EXPECT_EQ(j->GetPreludes(), std::vector<std::int64_t>{j->GetFrameStart(0).Get()});
  ASSERT_TRUE(j->CopyFileTo(Path("run.vpp")));
  EXPECT_GT(table.back().tip, 1e-4);
  m->EndResearch(false);
  CloseManager(m);

  // The journal's file opened as a project (its own copy of the project, its frames to show) in a
  // session whose data have no reduction yet; the shapes come from the journal's prelude.
  const auto expectFrames = [&](const std::vector<std::size_t>& rows, const std::vector<int>& order) {
    manager* shown = Open("run.vpp");
    ASSERT_NE(shown, nullptr) << Desk();
    mvkFlexBody* beam = Beam(shown);
    ASSERT_NE(beam, nullptr);
    JournalSerialize* journal = shown->GetJournal();
    ASSERT_NE(journal, nullptr) << Desk();
    ASSERT_TRUE(shown->IsJournalView());
    ASSERT_EQ(journal->GetFrameCount(), static_cast<std::int64_t>(rows.size()));
    for (int k : order) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const Row& row = table[rows[static_cast<std::size_t>(k)]];
      journal->SeekFrame(k, false);
      std::int32_t code = 0;
      ASSERT_TRUE(journal->ReadFrame(code)) << Desk();
      EXPECT_EQ(velto::kernel_link::GetModelTime(), row.time);
      EXPECT_EQ(beam->GetModalCoords(), row.q);
      EXPECT_EQ(beam->GetModalVelocities(), row.dq);
      // The deformed grid's tip is where the run had it.
      const std::vector<vector3> points = beam->DeformedNodes();
      ASSERT_EQ(points.size(), 21u);
      EXPECT_NEAR(-points.back().z, row.tip, 1e-9 * (1.0 + row.tip));
    }
    // The beam's data took the journal's one entry as a variant of their own.
    ASSERT_EQ(beam->GetData()->VariantCount(), 1);
    EXPECT_TRUE(beam->GetData()->variants[0]->fromJournal);
    CloseManager(shown);
  };
  std::vector<std::size_t> all(table.size());
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
  expectFrames(all, {11, 0, 5, 11, 3});

  // Thinned to about every third frame (the prelude of the first frame goes into the first kept one):
  // the kept frames read back as they were recorded, the last first.
  std::vector<std::size_t> kept;
  {
    manager* shown = Open("run.vpp");
    ASSERT_NE(shown, nullptr) << Desk();
    JournalSerialize* journal = shown->GetJournal();
    ASSERT_NE(journal, nullptr);
    ASSERT_TRUE(journal->DeletePoints(1, 1)) << Desk();
    ASSERT_TRUE(journal->ThinOut(3)) << Desk();
    EXPECT_EQ(journal->GetPreludes().size(), 1u);
    for (std::int64_t k = 0; k < journal->GetFrameCount(); ++k)
      for (std::size_t r = 0; r < table.size(); ++r)
        if (table[r].time == journal->GetTime(k)) kept.push_back(r);
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(journal->GetFrameCount()));
    CloseManager(shown);
  }
  ASSERT_GE(kept.size(), 3u);
  ASSERT_LT(kept.size(), 11u);
  std::vector<int> backwards;
  for (int k = static_cast<int>(kept.size()) - 1; k >= 0; --k) backwards.push_back(k);
  expectFrames(kept, backwards);
}

// A flexible pendulum: the beam hinged at its root by a spherical joint, released horizontal under
// gravity with damping off. Its energy (the body's "Ek" + "Eu" + "Eg") stays what it was while it falls
// and bends; the joint's rows act on the frame and the modes through the root's node atom. The same with
// the root and the tip tied by a rigid joint (two nodes of one element on the same flexible atom): the
// tip keeps its distance from the root, and the energy holds too.
TEST_F(FlexBodyTest, FlexiblePendulumKeepsItsEnergy) {
  for (const char* tie : {"", "joint tie=rigid( list( beam.FEMnode1, beam.FEMnode2 ) );\n"}) {
    SCOPED_TRACE(tie);
    WriteFile(dir / "project.vlr",
              std::string("body base=body(  );\n"
                          "set ground = base;\n"
                          "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                          "vector down=vector( 0, 0, -1 );\n"
                          "gravity g=parallel( down, g = 9.80665 );\n"
                          "node beamNode=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
                          "template fem=fM_NASTRAN( \"cantilever.bdf\", \"cantilever.pch\", dampMatrix = gammaOverall( 0 ) );\n"
                          "flexModel beam=flexModel( beamNode, fem );\n"
                          "joint hinge=spherical( base, beam.FEMnode1, origin );\n") +
                  tie);
    manager* m = Open("project.vlr");
    ASSERT_NE(m, nullptr) << Desk();
    mvkFlexBody* beam = Beam(m);
    ASSERT_NE(beam, nullptr);
    project* p = m->GetProject();
    m->methodIndex = 2;
    m->initialStep = 1e-5;
    m->minStep = 1e-12;
    m->maxStep = 1e-3;
    m->absTolerance = 1e-11;
    m->relTolerance = 1e-11;
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(true, true)) << Desk();
    const auto energy = [beam] {
      double e = 0.0, sum = 0.0;
      for (int code : {143, 144, 145}) {
        EXPECT_TRUE(beam->GetInfoValue(code, &e));
        sum += e;
      }
      return sum;
    };
    const double e0 = energy();
    ASSERT_TRUE(p->RunIntegration(100, 0.2)) << Desk();
    double strain = 0.0, kinetic = 0.0;
    beam->GetInfoValue(144, &strain);
    beam->GetInfoValue(143, &kinetic);
    // The beam swung (its centre of 0.785 kg fell some 0.15 m: about 1.1 J) and bent.
    EXPECT_GT(kinetic, 0.5);
    EXPECT_GT(strain, 1e-8);
    EXPECT_NEAR(energy(), e0, 1e-6 * kinetic);
    // The root stays at the hinge. Tied, the tip keeps its pose relative to the root (1 m along the
    // root's x axis, the same axes); free, the bent beam's tip turns against its root.
    const trans root = *Node(beam, "FEMnode1")->GetTrans();
    const trans tip = *Node(beam, "FEMnode2")->GetTrans();
    EXPECT_LT(EuclidNorm(root.origin), 1e-7);
    const trans relative = iAxA(root, tip);
    const double turn = EuclidNorm(REPdo(relative.rotation));
    if (*tie) {
      EXPECT_LT(EuclidNorm(relative.origin - vector3(1, 0, 0)), 1e-7);
      EXPECT_LT(turn, 1e-7);
    } else {
      EXPECT_GT(turn, 1e-5);
    }
    p->GearUndo();
    CloseManager(m);
  }
}

// The tip's downward deflection at the output steps of a run from rest to `end` (the project back in
// editing afterwards): method 1 RK4, 2 RKF5, 3 Newmark, 5 Park (constant steps h).
std::vector<std::pair<double, double>> TipHistory(manager* m, int method, double h, int interval, double end,
                                                  std::vector<std::vector<double>>* modal = nullptr, bool undo = true) {
  std::vector<std::pair<double, double>> rows;
  project* p = m->GetProject();
  m->methodIndex = method;
  m->initialStep = h;
  m->minStep = 1e-12;
  m->maxStep = 5e-4;
  m->absTolerance = 1e-11;
  m->relTolerance = 1e-10;
  mvkFlexBody* beam = dynamic_cast<mvkFlexBody*>(m->GetRoot()->FindChild("beam"));
  body* tip = beam ? AsBody(beam->FindChild("FEMnode2")) : nullptr;
  if (!tip) return rows;
  auto& hooks = velto::kernel::GetRunHooks();
  const auto saved = hooks.writeJournalFrame;
  hooks.writeJournalFrame = [&](double t) {
    rows.emplace_back(t, -tip->GetTrans()->origin.z);
    if (modal) modal->push_back(beam->GetModalCoords());
    return !saved || saved(t);
  };
  velto::kernel_link::SetModelTime(0.0);
  EXPECT_TRUE(p->Fixation(true, true));
  EXPECT_TRUE(p->RunIntegration(interval, end));
  hooks.writeJournalFrame = saved;
  if (undo) p->GearUndo();
  return rows;
}

// Newmark's and Park's methods run the flexible body (its frame and modal coordinates in one Newton
// system): the tip released under its 1 N load follows the explicit run's (RK4 at a tenth of the step)
// over half the first period, the swing reaching about twice the static deflection P·L³/(3EI).
TEST_F(FlexBodyTest, ImplicitMethodsFollowTheExplicitRun) {
  manager* m = OpenCantilever();
  ASSERT_NE(m, nullptr) << Desk();
  const auto explicitRun = TipHistory(m, 1, 1e-5, 500, 0.06);
  ASSERT_EQ(explicitRun.size(), 12u);
  double largest = 0.0;
  for (const auto& row : explicitRun) largest = std::max(largest, row.second);
  EXPECT_GT(largest, 1.5 * 1.90476e-3);
  for (int method : {3, 5}) {
    SCOPED_TRACE(method);
    const auto implicitRun = TipHistory(m, method, 1e-4, 50, 0.06);
    ASSERT_EQ(implicitRun.size(), explicitRun.size());
    for (std::size_t k = 0; k < implicitRun.size(); ++k) {
      EXPECT_NEAR(implicitRun[k].first, explicitRun[k].first, 1e-9);
      EXPECT_NEAR(implicitRun[k].second, explicitRun[k].second, 2e-3 * largest) << "t = " << implicitRun[k].first;
    }
  }
}

// A free beam (no joint, no gravity) with modal damping ζ = 0.02, its first mode set swinging. The frame
// moves with the modes, and q1 swings at the free–free beam's first bending frequency,
// 4.730041²·√(EI/(ρA L⁴)) = 334.05 rad/s (Euler–Bernoulli; the 20 lumped elements lie within 1 % of it).
// The damping forces −d_i·q̇_i (d_i = 2ζ√λ_i) alone take energy: "Ek" + "Eu" fall by ∫ Σ d_i·q̇_i² dt.
TEST_F(FlexBodyTest, ModalDampingOfAFreeBeam) {
  WriteFile(dir / "project.vlr",
            "body base=body(  );\n"
            "set ground = base;\n"
            "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
            "node beamNode=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
            "template fem=fM_NASTRAN( \"cantilever.bdf\", \"cantilever.pch\", dampMatrix = gammaOverall( 0.02 ) );\n"
            "flexModel beam=flexModel( beamNode, fem );\n");
  manager* m = Open("project.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  mvkFlexBody* beam = Beam(m);
  project* p = m->GetProject();
  m->methodIndex = 1;
  m->initialStep = 1e-5;
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(true, true)) << Desk();
  auto* atom = dynamic_cast<velto::flex::FlexCAtom*>(beam->GetAtom());
  ASSERT_NE(atom, nullptr);
  const std::size_t H = static_cast<std::size_t>(atom->ModalCount());
  std::vector<double> q(H, 0.0), qdot = q;
  qdot[0] = 0.01;
  atom->SetModalState(q.data(), qdot.data());
  velto::flex::FlexBodyData* data = beam->GetData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->modalDamping.Size(), H);
  EXPECT_NEAR(data->modalDamping[0], 2 * 0.02 * std::sqrt(data->eigenValues[0]), 1e-12 * data->modalDamping[0]);
  const auto energy = [beam] {
    double e = 0.0, sum = 0.0;
    for (int code : {143, 144}) {
      EXPECT_TRUE(beam->GetInfoValue(code, &e));
      sum += e;
    }
    return sum;
  };
  const auto power = [&] {
    double sum = 0.0;
    const std::vector<double>& v = beam->GetModalVelocities();
    for (std::size_t i = 0; i < H && i < v.size(); ++i) sum += data->modalDamping[static_cast<unsigned>(i)] * v[i] * v[i];
    return sum;
  };
  struct Row {
    double t, q1, energy, power;
  };
  std::vector<Row> rows{{0.0, 0.0, energy(), power()}};
  auto& hooks = velto::kernel::GetRunHooks();
  const auto saved = hooks.writeJournalFrame;
  hooks.writeJournalFrame = [&](double t) {
    rows.push_back({t, beam->GetModalCoords()[0], energy(), power()});
    return !saved || saved(t);
  };
  ASSERT_TRUE(p->RunIntegration(5, 0.2)) << Desk();
  hooks.writeJournalFrame = saved;
  p->GearUndo();
  // The maxima of q1 (the parabola through the three samples around each).
  std::vector<double> peaks;
  for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
    const double a = rows[k - 1].q1, b = rows[k].q1, c = rows[k + 1].q1;
    if (b <= a || b < c) continue;
    peaks.push_back(rows[k].t + 0.5 * (a - c) / (a - 2 * b + c) * (rows[k + 1].t - rows[k].t));
  }
  ASSERT_GE(peaks.size(), 8u);
  const double period = (peaks.back() - peaks.front()) / static_cast<double>(peaks.size() - 1);
  EXPECT_NEAR(2 * M_PI / period / (4.730041 * 4.730041 * std::sqrt(175.0 / 0.785)), 1.0, 0.01) << period;
  double dissipated = 0.0;
  for (std::size_t k = 1; k < rows.size(); ++k)
    dissipated += 0.5 * (rows[k].power + rows[k - 1].power) * (rows[k].t - rows[k - 1].t);
  const double lost = rows.front().energy - rows.back().energy;
  EXPECT_GT(lost, 0.1 * rows.front().energy);
  EXPECT_NEAR(lost / dissipated, 1.0, 1e-3) << lost << " " << dissipated;
  CloseManager(m);
}

// The monitors of a flexible body, made through the installed windows (here a recorder): the title by
// kind, the columns (time, then "q" and the mode's number from 1, in the kind's units), a row per output
// step with the model time and the modes' values as the run had them at that step; a window closed by
// the user gets no more rows but stays listed until Reset (the return to editing).
TEST_F(FlexBodyTest, MonitorsTakeARowPerOutputStep) {
  struct Window {
    kvstring title;
    Table columns;
    std::vector<std::vector<double>> rows;
    bool open = true;
  };
  static std::map<HWND, Window>* windows = nullptr;
  std::map<HWND, Window> made;
  windows = &made;
  auto& hooks = velto::flex::GetFlexMonitorWindows();
  const auto saved = hooks;
  hooks.open = [](const kvstring& title, const Table& columns) {
    const HWND w = reinterpret_cast<HWND>(static_cast<std::intptr_t>(windows->size() + 1));
    (*windows)[w] = Window{title, columns, {}, true};
    return w;
  };
  hooks.append = [](HWND w, const std::vector<double>& values) { (*windows)[w].rows.push_back(values); };
  hooks.exists = [](HWND w) { return windows->count(w) && (*windows)[w].open; };

  manager* m = OpenCantilever();
  ASSERT_NE(m, nullptr) << Desk();
  mvkFlexBody* beam = Beam(m);
  const HWND all = beam->OpenMonitor({}, 1);
  const HWND velocities = beam->OpenMonitor({0, 2}, 2);
  const HWND accelerations = beam->OpenMonitor({1}, 3);
  const HWND energies = beam->OpenMonitor({1}, 4);
  ASSERT_EQ(made.size(), 4u);
  kvstring name;
  beam->GetFullName(name);
  EXPECT_EQ(made[all].title, name + " (W)");
  EXPECT_EQ(made[velocities].title, name + " (W1)");
  EXPECT_EQ(made[accelerations].title, name + " (W2)");
  EXPECT_EQ(made[energies].title, name + " (U)");
  // Before a run "all modes" are the template's normal modes.
  const Table& v = made[velocities].columns;
  ASSERT_EQ(v.GetNColumns(), 3);
  kvstring prefix;
  LoadResString(prefix, 439);
  EXPECT_EQ(v.GetName(1), prefix + "1");
  EXPECT_EQ(v.GetName(2), prefix + "3");
  ASSERT_NE(v.GetColumnUnits(2), nullptr);
  EXPECT_EQ(v.GetColumnUnits(2)->GetUnitsText(), saUnits(1.0, 0, 0, -1, 0, 0, 0, 0).GetUnitsText());
  EXPECT_GT(made[all].columns.GetNColumns(), 2);

  // The user closes the acceleration monitor.
  made[accelerations].open = false;
  std::vector<std::vector<double>> modal;
  const auto tip = TipHistory(m, 2, 1e-5, 1, 0.05, &modal, false);
  ASSERT_GT(tip.size(), 20u);
  ASSERT_EQ(made[all].rows.size(), tip.size());
  ASSERT_EQ(made[velocities].rows.size(), tip.size());
  EXPECT_TRUE(made[accelerations].rows.empty());
  EXPECT_EQ(beam->GetMonitors().size(), 4u);
  // "All modes" were the template's normal modes when the monitor opened: the run's first ones.
  const std::size_t shown = static_cast<std::size_t>(made[all].columns.GetNColumns()) - 1;
  ASSERT_LE(shown, modal.back().size());
  double largest = 0.0;
  for (std::size_t k = 0; k < tip.size(); ++k) {
    ASSERT_EQ(made[all].rows[k].size(), shown + 1);
    EXPECT_EQ(made[all].rows[k][0], tip[k].first);
    for (std::size_t j = 0; j < shown; ++j) {
      EXPECT_EQ(made[all].rows[k][j + 1], modal[k][j]);
      largest = std::max(largest, std::fabs(modal[k][j]));
    }
    EXPECT_EQ(made[velocities].rows[k].size(), 3u);
    EXPECT_EQ(made[energies].rows[k].size(), 2u);
    EXPECT_EQ(made[energies].rows[k][1], 0.0);
  }
  EXPECT_GT(largest, 0.0);
  m->GetProject()->GearUndo();
  EXPECT_TRUE(beam->GetMonitors().empty());
  beam->Reset();
  EXPECT_TRUE(beam->GetMonitors().empty());
  EXPECT_FALSE(beam->HasMonitors());
  hooks = saved;
  windows = nullptr;
  CloseManager(m);
}

// A free beam (no joint, no gravity, damping off) set spinning about a skew axis while its modes vibrate:
// through the run its world momentum and angular momentum about the origin, as the body's generalised
// mass gives them, and its energy "Ek" + "Eu" stay what they were, under the explicit and the implicit
// methods (the frame, the modes and the gyroscopic terms in one Newton system).
TEST_F(FlexBodyTest, FreeBeamKeepsItsMomentumAndEnergy) {
  WriteFile(dir / "project.vlr",
            "body base=body(  );\n"
            "set ground = base;\n"
            "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
            "node beamNode=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
            "template fem=fM_NASTRAN( \"cantilever.bdf\", \"cantilever.pch\", dampMatrix = gammaOverall( 0 ) );\n"
            "flexModel beam=flexModel( beamNode, fem );\n");
  // Method (2 RKF5, 3 Newmark, 5 Park), first step, the order of the mass terms in the modal coordinates
  // (none, first, also second), and the relative changes allowed.
  struct Case {
    int method;
    double h;
    int order;
    double momentum, energy;
  } cases[] = {{2, 1e-5, 0, 1e-11, 1e-10}, {2, 1e-5, 1, 1e-11, 1e-10}, {2, 1e-5, 2, 1e-11, 1e-10},
               {3, 2e-5, 2, 1e-7, 1e-7}, {5, 2e-5, 2, 1e-7, 1e-7}};
  auto& settings = GetCalcSettings();
  const auto order = settings.flexDepLvl;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", order " << c.order);
    settings.flexDepLvl = c.order;
    manager* m = Open("project.vlr");
    ASSERT_NE(m, nullptr) << Desk();
    mvkFlexBody* beam = Beam(m);
    project* p = m->GetProject();
    m->methodIndex = c.method;
    m->initialStep = c.h;
    m->minStep = 1e-12;
    m->maxStep = 1e-3;
    m->absTolerance = 1e-12;
    m->relTolerance = 1e-11;
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(true, true)) << Desk();
    auto* atom = dynamic_cast<velto::flex::FlexCAtom*>(beam->GetAtom());
    ASSERT_NE(atom, nullptr);
    const int H = atom->ModalCount();
    std::vector<double> q(static_cast<std::size_t>(H), 0.0), qdot(static_cast<std::size_t>(H), 0.0);
    for (int j = 0; j < std::min(H, 4); ++j) qdot[static_cast<std::size_t>(j)] = 0.02 / (j + 1);
    atom->SetVelocity(vector3(0.1, 0.0, 0.2), vector3(0.3, 2.0, 1.0));
    atom->SetModalState(q.data(), qdot.data());
    const auto invariants = [&](vector3& P, vector3& L) {
      velto::flex::FlexModalDynamics dyn = atom->Dynamics();
      const matrix& R = atom->GetRotation();
      vector3 pv, pw;
      dyn.Momentum(R.MulTV(atom->GetVelocity()), atom->GetOmegaLocal(), atom->Q(), atom->Qdot(), pv, pw);
      P = R * pv;
      L = VvV(atom->GetOrigin(), P) + R * pw;
      double e = 0.0, sum = 0.0;
      for (int code : {143, 144}) {
        EXPECT_TRUE(beam->GetInfoValue(code, &e));
        sum += e;
      }
      return sum;
    };
    vector3 P0, L0, P, L;
    const double e0 = invariants(P0, L0);
    ASSERT_TRUE(p->RunIntegration(100, 0.1)) << Desk();
    const double e = invariants(P, L);
    EXPECT_LT(EuclidNorm(P - P0), c.momentum * EuclidNorm(P0)) << EuclidNorm(P - P0) / EuclidNorm(P0);
    EXPECT_LT(EuclidNorm(L - L0), c.momentum * EuclidNorm(L0)) << EuclidNorm(L - L0) / EuclidNorm(L0);
    EXPECT_NEAR(e / e0, 1.0, c.energy);
    // It turned (ω·t = 0.23 rad) and bent.
    EXPECT_GT(EuclidNorm(REPdo(atom->GetRotation())), 0.1);
    double strain = 0.0;
    beam->GetInfoValue(144, &strain);
    EXPECT_GT(strain, 1e-5 * e0);
    EXPECT_EQ(velto::kernel::GetMassTermsOrder(), c.order);
    p->GearUndo();
    CloseManager(m);
  }
  settings.flexDepLvl = order;
}

// A newer model file makes the node children anew at the next verification, numbered from 1 again, the
// measured variables kept; while a joint outside the body holds a child they stay, refused with (2700, 0)
// naming the body.
TEST_F(FlexBodyTest, NodeChildrenFollowTheModelFile) {
  WriteFile(dir / "project.vlr",
            "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
            "node beamNode=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
            "template fem=fM_NASTRAN( \"cantilever.bdf\", \"cantilever.pch\", dampMatrix = gammaOverall( 0 ) );\n"
            "flexModel beam=flexModel( beamNode, fem );\n");
  manager* m = Open("project.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  mvkFlexBody* beam = Beam(m);
  ASSERT_NE(beam, nullptr);
  mvkPassport* before = Child(beam, "FEMnode2");
  mvkPassport* q1 = Child(beam, "q1");
  ASSERT_NE(before, nullptr);
  ASSERT_NE(q1, nullptr);
  // (A new child may take the memory of the one it replaces: its place among the body's children tells
  // them apart, a new one coming after the measured variables.)
  const auto place = [beam](mvkPassport* child) {
    int k = 0;
    for (mvkPassport* c : velto::model::detail::Items(beam->GetChildren())) {
      if (c == child) return k;
      ++k;
    }
    return -1;
  };
  const int number = place(before);
  ASSERT_LT(number, place(q1));
  // An unchanged file leaves the children in place.
  ASSERT_TRUE(beam->Verify()) << Desk();
  EXPECT_EQ(Child(beam, "FEMnode2"), before);
  EXPECT_EQ(place(before), number);
  // A newer file (the same model): new children at the boundary points, the variables kept.
  const fs::path bulk = dir / "cantilever.bdf";
  fs::last_write_time(bulk, fs::last_write_time(bulk) + std::chrono::seconds(5));
  ASSERT_TRUE(beam->GetFlexTemplate()->Verify()) << Desk();
  ASSERT_TRUE(beam->Verify()) << Desk();
  body* tip = Node(beam, "FEMnode2");
  ASSERT_NE(tip, nullptr);
  EXPECT_GT(place(tip), place(q1));
  EXPECT_NEAR(tip->GetPlacement().origin.x, 1.0, 1e-12);
  EXPECT_NE(Child(beam, "FEMnode1"), nullptr);
  EXPECT_EQ(Child(beam, "FEMnode3"), nullptr);
  EXPECT_EQ(Child(beam, "q1"), q1);
  CloseManager(m);

  // Clamped to the ground: the children cannot go.
  m = OpenCantilever();
  ASSERT_NE(m, nullptr) << Desk();
  beam = Beam(m);
  before = Child(beam, "FEMnode1");
  fs::last_write_time(bulk, fs::last_write_time(bulk) + std::chrono::seconds(5));
  ASSERT_TRUE(beam->GetFlexTemplate()->Verify()) << Desk();
  EXPECT_FALSE(beam->Verify());
  bool found = false;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
    const auto e = GetInfoDesk()->GetPending(i);
    if (e.group == 2700 && e.number == 0) found = true;
  }
  EXPECT_TRUE(found) << Desk();
  EXPECT_EQ(Child(beam, "FEMnode1"), before);
  // Still refused at the next verification (the children still do not fit the file).
  EXPECT_FALSE(beam->Verify());
  CloseManager(m);
}

// A flexible body whose second parameter is no flexible-body template is refused with (900, 1) naming it.
TEST_F(FlexBodyTest, AnotherKindOfTemplateIsRefused) {
  WriteFile(dir / "project.vlr",
            "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
            "node n=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
            "template t=friction( 0.01 [m], 0.02 [m], 0.03 [m], 10 [N], 0.2 );\n"
            "flexModel beam=flexModel( n, t );\n");
  manager* m = NewManager();
  EXPECT_FALSE(m->Open(Path("project.vlr"), true, false));
  bool found = false;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
    const auto e = GetInfoDesk()->GetPending(i);
    if (e.group == 900 && e.number == 1) found = true;
  }
  EXPECT_TRUE(found) << Desk();
}

}  // namespace
}  // namespace velto::test
