// The force element base: distribution of point forces into the node records (world axes, moments about
// the mass centre), Newton's third law of a two-body kind, switching on and off, held forces, journal
// records, and a two-body oscillator moved by the element through the model.
#include "storage/MemStream.h"
#include "kernel/ForceElement.h"
#include "kernel/GearModel.h"
#include "kernel/SolverBlock.h"
#include "kernel/Run.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/catalogue/ObjectStruct.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/Matrix6.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using velto::test::KernelStateGuard;

namespace {

// One node with a given point force (body axes).
class GivenForce : public ForceElement {
 public:
  GivenForce() : ForceElement(1, 109, true) {}
  bool compute() override {
    ++computes;
    PointForce(0) = given;
    return true;
  }
  strength given;
  int computes = 0;
};

// A linear spring between two nodes: free length l0, stiffness k. Node 0 is pulled towards node 1; the
// point forces are written in each node's body axes.
class TestSpring : public ForceElement {
 public:
  TestSpring(double k, double l0) : ForceElement(2, 99, true), k_(k), l0_(l0) {}
  bool compute() override {
    matrix R0, R1;
    vector3 a0, a1;
    if (!NodeFrame(0, R0, a0) || !NodeFrame(1, R1, a1)) return false;
    const vector3 p0 = Node(0).atom->GetOrigin() + a0;
    const vector3 p1 = Node(1).atom->GetOrigin() + a1;
    const vector3 d = p1 - p0;
    const double len = EuclidNorm(d);
    const vector3 f = d * (k_ * (len - l0_) / len);  // on node 0, world
    PointForce(0) = strength(VxM(f, R0), vector3());
    PointForce(1) = strength(VxM(f * -1.0, R1), vector3());
    return true;
  }

 private:
  double k_, l0_;
};

trans Pose(double x, double y, double z, const quaternion& q = quaternion(1, 0, 0, 0)) {
  trans T;
  T.origin = vector3(x, y, z);
  T.rotation = q.GetMatrix();
  return T;
}

void Bind(ForceElement& e, int i, IAtom* atom, const vector3& localOrigin, const quaternion& localAxes) {
  e.Node(i).atom = atom;
  trans L;
  L.origin = localOrigin;
  L.rotation = localAxes.GetMatrix();
  e.SetNodeTrans(i, AxA(atom->GetTrans(), L));
}

class ForceElementTest : public ::testing::Test {
 protected:
  // The catalogue gives the test kinds their positions: own ones, then work, colour and visibility.
  void SetUp() override {
    velto::kernel::InstallNullKernelShell();
    mvkObjectStruct* cat = GetObjectStruct();
    cat->Clear();
    auto* methods = new mvkMethodType[2];
    methods[0].typeCode = 114, methods[0].subtype = 109, methods[0].paramCount = 5, methods[0].keyword = "force";
    methods[1].typeCode = 114, methods[1].subtype = 99, methods[1].paramCount = 7, methods[1].keyword = "spring";
    cat->SetMethodTable(2, methods);
  }
  void TearDown() override {
    velto::model::GetModelLinks() = {};
    GetObjectStruct()->Clear();
  }
  KernelStateGuard guard_;
};

}  // namespace

// A pure force at a node gives the same force and the moment arm × F about the mass centre, both in
// world axes; a couple passes through turned into world axes.
TEST_F(ForceElementTest, DistributionToTheMassCentre) {
  mvkGearModel model;
  const quaternion turn(std::cos(M_PI / 4), 0, 0, std::sin(M_PI / 4));  // 90° about z
  IAtom* atom = model.AddRigidAtom(nullptr, 2.0, vector3(1, 1, 1), Pose(1, 2, 3, turn));
  GivenForce e;
  Bind(e, 0, atom, vector3(0.2, 0, 0), quaternion(1, 0, 0, 0));
  e.given = strength(vector3(0, 5, 0), vector3(0, 0, 1));
  ASSERT_TRUE(e.Compute());
  const strength& a = e.Node(0).appliedForce;
  EXPECT_NEAR(a.force.x, -5.0, 1e-12);  // body y turned into world −x
  EXPECT_NEAR(a.force.y, 0.0, 1e-12);
  const vector3 arm(0.0, 0.2, 0.0);  // body x turned into world y
  const vector3 expected = VvV(arm, vector3(-5, 0, 0)) + vector3(0, 0, 1);
  EXPECT_NEAR(EuclidNorm(a.moment - expected), 0.0, 1e-12);
}

// A two-body kind obeys Newton's third law: the node forces sum to zero and their moments about the
// world origin too, at random poses.
TEST_F(ForceElementTest, NewtonsThirdLaw) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 10; ++trial) {
    mvkGearModel model;
    auto q = [&] { return quaternion(u(rng), u(rng), u(rng), u(rng) + 2.0); };
    IAtom* a = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(u(rng), u(rng), u(rng), q()));
    IAtom* b = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(u(rng) + 3, u(rng), u(rng), q()));
    TestSpring s(100.0, 1.0);
    Bind(s, 0, a, vector3(u(rng), u(rng), u(rng)), q());
    Bind(s, 1, b, vector3(u(rng), u(rng), u(rng)), q());
    ASSERT_TRUE(s.Compute());
    const strength& fa = s.Node(0).appliedForce;
    const strength& fb = s.Node(1).appliedForce;
    EXPECT_LE(EuclidNorm(fa.force + fb.force), 1e-10);
    const vector3 total = VvV(a->GetOrigin(), fa.force) + fa.moment + VvV(b->GetOrigin(), fb.force) + fb.moment;
    EXPECT_LE(EuclidNorm(total), 1e-10);
    EXPECT_GT(EuclidNorm(fa.force), 1e-3);
  }
}

// Switching: "work" = 17 makes the element off at fixation (any other value or none: on); an element
// that is off applies nothing and does not compute; SetActive with the state it has broadcasts nothing.
TEST_F(ForceElementTest, SwitchingOnAndOff) {
  int broadcasts = 0;
  velto::model::GetModelLinks().sendAll = [&](UINT m, WPARAM, LPARAM) { broadcasts += m == 6036; };
  mvkGearModel model;
  IAtom* atom = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(0, 0, 0));
  GivenForce e;
  Bind(e, 0, atom, vector3(), quaternion(1, 0, 0, 0));
  e.given = strength(vector3(1, 0, 0), vector3());
  const int c = e.GetParameterCount();
  ASSERT_EQ(c, 5);
  for (int value : {17, 16, 0}) {
    mvkFLAG flag(1, 0);
    flag.Set(value);
    e.SetParameter(static_cast<std::int16_t>(c - 3), &flag, false);
    ASSERT_TRUE(e.Fixation());
    EXPECT_EQ(e.IsSwitchedOn(), value != 17);
    EXPECT_EQ(e.IsEnabled(), value != 17);
    e.SetParameter(static_cast<std::int16_t>(c - 3), nullptr, false);
  }
  ASSERT_TRUE(e.Fixation());
  EXPECT_TRUE(e.IsSwitchedOn());

  EXPECT_TRUE(e.SetActive(true));
  EXPECT_EQ(broadcasts, 0);
  EXPECT_TRUE(e.SetActive(false));
  EXPECT_EQ(broadcasts, 1);
  e.Node(0).appliedForce = strength(vector3(9, 9, 9), vector3());
  const int computes = e.computes;
  EXPECT_TRUE(e.Compute());
  EXPECT_EQ(e.computes, computes);
  EXPECT_EQ(EuclidNorm(e.Node(0).appliedForce.force), 0.0);
  EXPECT_TRUE(e.SetActive(true));
  EXPECT_EQ(broadcasts, 2);
}

// Held forces: HoldForces(true) copies without computing; ReleaseForces after HoldForces alone restores
// nothing; after TakeForceDifference it restores the held forces.
TEST_F(ForceElementTest, HeldForces) {
  mvkGearModel model;
  IAtom* atom = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(0, 0, 0));
  GivenForce e;
  Bind(e, 0, atom, vector3(), quaternion(1, 0, 0, 0));
  e.given = strength(vector3(1, 2, 3), vector3());
  ASSERT_TRUE(e.Compute());
  const int computes = e.computes;
  e.HoldForces(true);
  EXPECT_EQ(e.computes, computes);
  EXPECT_TRUE(e.IsHeld());
  e.Node(0).appliedForce = strength(vector3(7, 7, 7), vector3());
  e.ReleaseForces();
  EXPECT_FALSE(e.IsHeld());
  EXPECT_EQ(e.Node(0).appliedForce.force.x, 7.0);
  e.HoldForces(false);
  EXPECT_EQ(e.computes, computes + 1);
  e.TakeForceDifference();
  e.Node(0).appliedForce = strength(vector3(7, 7, 7), vector3());
  e.ReleaseForces();
  EXPECT_EQ(e.Node(0).appliedForce.force.x, 1.0);
}

// A journal record read back rebuilds the point forces exactly from the applied forces; an element
// switched off writes its flag alone and reading it switches the element off.
TEST_F(ForceElementTest, JournalRecord) {
  mvkGearModel model;
  const quaternion q(0.9, 0.1, -0.3, 0.2);
  IAtom* atom = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(1, -1, 2, q));
  GivenForce e;
  Bind(e, 0, atom, vector3(0.3, -0.1, 0.2), quaternion(0.7, 0.0, 0.7, 0.1));
  e.given = strength(vector3(1, -2, 3), vector3(0.5, 0.25, -1));
  ASSERT_TRUE(e.Compute());
  MemStream stream;
  ASSERT_TRUE(e.Write(stream));
  e.PointForce(0).SetZero();
  ASSERT_TRUE(stream.SetPos(FilePos(0)));
  ASSERT_TRUE(e.Read(stream));
  EXPECT_LE(EuclidNorm(e.PointForce(0).force - e.given.force), 1e-12);
  EXPECT_LE(EuclidNorm(e.PointForce(0).moment - e.given.moment), 1e-12);

  MemStream off;
  e.SetActive(false);
  ASSERT_TRUE(e.Write(off));
  e.SetActive(true);
  ASSERT_TRUE(off.SetPos(FilePos(0)));
  ASSERT_TRUE(e.Read(off));
  EXPECT_FALSE(e.IsSwitchedOn());
}

// A force element that refuses its mode before the first step stops the run before it starts.
TEST_F(ForceElementTest, UpdateModeBeforeTheRun) {
  struct Refusing : GivenForce {
    bool UpdateMode() override {
      ++asked;
      return false;
    }
    int asked = 0;
  } e;
  mvkGearModel model;
  IAtom* atom = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(0, 0, 0));
  Bind(e, 0, atom, vector3(), quaternion(1, 0, 0, 0));
  model.AddElement(&e);
  model.InitStateAssembler();
  Integrator in;
  ASSERT_TRUE(in.SetParameters(1, 0.0, 0.01, 1e-8, 0.1, 1e-6, 1e-6));
  velto::kernel_link::SetModelTime(0.0);
  velto::kernel::RunContext ctx;
  ctx.model = &model;
  ctx.integrator = &in;
  ctx.endTime = 1.0;
  EXPECT_FALSE(velto::kernel::DynamicsRunProc(&ctx));
  EXPECT_EQ(e.asked, 1);
  EXPECT_EQ(e.computes, 0);
  EXPECT_EQ(ctx.acceptedSteps, 0);
}

// Two free bodies (1 kg and 2 kg) joined by the spring (k = 100 N/m, free length 1 m) started 1.1 m
// apart: their distance is 1 + 0.1 cos(ωt) with ω² = k (m₁ + m₂)/(m₁ m₂); the mass centre stays.
TEST_F(ForceElementTest, TwoBodyOscillator) {
  mvkGearModel model;
  IAtom* a = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(0, 0, 0));
  IAtom* b = model.AddRigidAtom(nullptr, 2.0, vector3(1, 1, 1), Pose(1.1, 0, 0));
  TestSpring s(100.0, 1.0);
  Bind(s, 0, a, vector3(), quaternion(1, 0, 0, 0));
  Bind(s, 1, b, vector3(), quaternion(1, 0, 0, 0));
  model.AddElement(&s);
  model.InitStateAssembler();
  Integrator in;
  ASSERT_TRUE(in.SetParameters(2, 0.0, 1e-3, 1e-8, 0.01, 1e-11, 1e-11));
  velto::kernel_link::SetModelTime(0.0);
  velto::kernel::RunContext ctx;
  ctx.model = &model;
  ctx.integrator = &in;
  ctx.endTime = 1.0;
  ASSERT_TRUE(velto::kernel::DynamicsRunProc(&ctx));
  const double w = std::sqrt(100.0 * 3.0 / 2.0);
  EXPECT_NEAR(b->GetOrigin().x - a->GetOrigin().x, 1.0 + 0.1 * std::cos(w), 1e-7);
  EXPECT_NEAR((a->GetOrigin().x + 2.0 * b->GetOrigin().x) / 3.0, 2.2 / 3.0, 1e-10);
}

// Finite-difference derivatives of a linear spring (k = 100 N/m, free length 0) whose second node sits
// off its body's mass centre at arm r: moving body 1 by δ along world axis d changes the force on node 1
// by −kδ·e_d (moment r × (−k e_d) about the mass centre) and on node 0 by +kδ·e_d. DiffToMatrix writes
// these columns into blocks (1, 1) and (0, 1); ReleaseForces then restores the held forces.
TEST_F(ForceElementTest, ForceDifferencesFillTheDerivativeMatrix) {
  mvkGearModel model;
  IAtom* a = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(0, 0, 0));
  IAtom* b = model.AddRigidAtom(nullptr, 2.0, vector3(1, 1, 1), Pose(1.5, 0.2, -0.3, quaternion(0.8, 0.6, 0, 0)));
  TestSpring s(100.0, 0.0);
  const vector3 local(0.1, -0.2, 0.3);
  Bind(s, 0, a, vector3(), quaternion(1, 0, 0, 0));
  Bind(s, 1, b, local, quaternion(1, 0, 0, 0));
  const vector3 r = MxV(b->GetRotation(), local);
  ASSERT_TRUE(s.MakeDiffMatrix());
  ASSERT_EQ(s.GetPositionDiff()->Rows(), 2);
  ASSERT_EQ(s.GetPositionDiff()->Cols(), 2);
  const double k = 100.0, delta = 1e-6;
  for (int d = 0; d < 3; ++d) {
    s.HoldForces(false);
    const vector3 start = b->GetOrigin();
    vector3 moved = start;
    moved[d] += delta;
    b->SetPosition(moved, b->GetQuaternion());
    s.DiffToMatrix(1, true, true, d, 1.0 / delta);
    b->SetPosition(start, b->GetQuaternion());
    s.ReleaseForces();
  }
  const strength held = s.Node(1).appliedForce;
  ASSERT_TRUE(s.Compute());
  EXPECT_EQ(s.Node(1).appliedForce.force.x, held.force.x) << "held forces restored";
  for (int d = 0; d < 3; ++d) {
    double unit[6] = {0, 0, 0, 0, 0, 0};
    unit[d] = 1.0;
    // MulVector adds the product into its output.
    auto column_of = [&](int i, int j, double* column) {
      for (int c = 0; c < 6; ++c) column[c] = 0.0;
      s.GetPositionDiff()->Entry(i, j)->MulVector(unit, column);
    };
    double column[6];
    vector3 e;
    e[d] = 1.0;
    column_of(1, 1, column);
    const vector3 moment = VvV(r, e * -k);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(column[c], -k * e[c], 1e-5) << d << " force " << c;
      EXPECT_NEAR(column[3 + c], moment[c], 1e-5) << d << " moment " << c;
    }
    column_of(0, 1, column);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(column[c], k * e[c], 1e-5) << d << " reaction " << c;
    column_of(1, 0, column);
    EXPECT_EQ(column[d], 0.0) << "participant 0 was not perturbed";
  }
  // Without the velocity matrix's column the velocity derivatives stay zero.
  EXPECT_EQ(s.GetVelocityDiff()->MaxAbs(), 0.0);
}

// Participants, frames and the structure step of the implicit solvers: an extra atom joins after the
// attachments (an attachment's atom keeps its index); an element that is off makes no matrices, one
// whose atoms lie in no block is refused, one with a block index gets its frames; the frames follow
// the atoms' rotations (R_jᵀ); FreeWork drops everything.
TEST_F(ForceElementTest, ParticipantsFramesAndStructure) {
  mvkGearModel model;
  IAtom* a = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(0, 0, 0, quaternion(0.6, 0, 0.8, 0)));
  IAtom* b = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(1, 0, 0));
  IAtom* extra = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Pose(2, 0, 0, quaternion(0.8, 0, 0, 0.6)));
  TestSpring s(10.0, 0.5);
  Bind(s, 0, a, vector3(), quaternion(1, 0, 0, 0));
  Bind(s, 1, b, vector3(), quaternion(1, 0, 0, 0));
  int index = -1;
  EXPECT_TRUE(s.AddParticipant(b, index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(s.AddParticipant(extra, index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(s.GetParticipantCount(), 3);
  EXPECT_EQ(s.GetParticipantAtom(2), extra);

  s.SwitchOff();
  EXPECT_TRUE(s.AssembleJacobian(nullptr));
  EXPECT_EQ(s.GetPositionDiff(), nullptr);
  s.SwitchOn();
  EXPECT_FALSE(s.AssembleJacobian(nullptr)) << "no atom lies in a block";
  SolverBlock block;
  b->SetBlock(&block, 0, false);
  ASSERT_TRUE(s.AssembleJacobian(&block));
  ASSERT_NE(s.GetPositionDiff(), nullptr);
  EXPECT_EQ(s.GetPositionDiff()->Cols(), 3);
  // Only b lies in the block: its cell with itself (attachment 1, participant 1) is the one pair.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(s.GetPositionDiff()->Route(k).whole, k == 1 * 3 + 1) << k;
  ASSERT_EQ(block.PositionMap().Entries().size(), 1u);
  EXPECT_EQ(block.PositionMap().Entries().begin()->first, SolverBlock::PairIndex(0, 0));
  ASSERT_EQ(s.GetFrames().size(), 3u);
  EXPECT_FALSE(s.FramesKeepFirstOrientation());
  s.FillDiffMatrix();
  for (int j = 0; j < 3; ++j) {
    const matrix want = transpose(s.GetParticipantAtom(j)->GetRotation());
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(s.GetFrames()[j].rotation(r, c), want(r, c), 1e-15) << j;
  }
  EXPECT_TRUE(s.CalcDerivatives(0, 1, 1));
  EXPECT_NE(block.PositionMap().Entries().begin()->second, nullptr) << "the product reached the block";
  s.FreeWork();
  EXPECT_EQ(s.GetParticipantCount(), 2);
  EXPECT_EQ(s.GetPositionDiff(), nullptr);
  EXPECT_TRUE(s.GetFrames().empty());
  EXPECT_TRUE(s.CalcDerivatives(0, 1, 1)) << "nothing to do without matrices";
}
