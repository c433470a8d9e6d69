// The implicit integrators (Newmark, Park, backward Euler) on the computational model against analytic
// answers: free fall, the order of convergence, Newmark's energy and period elongation, backward
// Euler's amplitude decay, a stiff spring that explicit RK4 cannot carry, the force derivative matrices
// by differences, the reuse of the matrices and the failure of iterations that cannot converge.
#include "kernel/Equilibrium.h"
#include "kernel/ForceElement.h"
#include "kernel/NewtonSystem.h"
#include "model/IntegralTime.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/Matrix6.h"
#include "tests/kernel/ConstrainedTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace velto::test;

namespace {

// A spring between two nodes: the force on node 1 is −force(d)·(unit d), d = p₁ − p₀ with the given
// law of the length; on node 0 its opposite. A zero free length linear law pulls with k·d.
class LawSpring : public ForceElement {
 public:
  explicit LawSpring(std::function<vector3(const vector3&)> law) : ForceElement(2, 99, true), law_(std::move(law)) {}
  bool compute() override {
    matrix R0, R1;
    vector3 a0, a1;
    if (!NodeFrame(0, R0, a0) || !NodeFrame(1, R1, a1)) return false;
    const vector3 d = (Node(1).atom->GetOrigin() + a1) - (Node(0).atom->GetOrigin() + a0);
    const vector3 f = law_(d);  // on node 0, world
    PointForce(0) = strength(VxM(f, R0), vector3());
    PointForce(1) = strength(VxM(f * -1.0, R1), vector3());
    return true;
  }

 private:
  std::function<vector3(const vector3&)> law_;
};

std::unique_ptr<LawSpring> LinearSpring(double k) {
  return std::make_unique<LawSpring>([k](const vector3& d) { return d * k; });
}

// A spring and damper between two points with constant world matrices: the force on node 0 is
// K·d + C·u (d = p₁ − p₀, u = ṗ₁ − ṗ₀), on node 1 its opposite. It gives both derivative matrices in
// closed form, in the first node's axes: ∂f₀/∂p₁ = K, ∂f₀/∂p₀ = −K, and the same with C by velocities.
class ClosedFormSpring : public ForceElement {
 public:
  ClosedFormSpring(const matrix& K, const matrix& C) : ForceElement(2, 99, true), K_(K), C_(C) {}
  bool compute() override {
    matrix R0, R1;
    vector3 a0, a1;
    if (!NodeFrame(0, R0, a0) || !NodeFrame(1, R1, a1)) return false;
    const vector3 d = Node(1).atom->PointPosition(Node(1).local.origin) - Node(0).atom->PointPosition(Node(0).local.origin);
    const vector3 u = Node(1).atom->PointVelocity(Node(1).local.origin) - Node(0).atom->PointVelocity(Node(0).local.origin);
    const vector3 f = K_ * d + C_ * u;
    PointForce(0) = strength(VxM(f, R0), vector3());
    PointForce(1) = strength(VxM(f * -1.0, R1), vector3());
    return true;
  }
  bool HasDiffMatrix() override { return true; }
  bool CalcForceDiff(int) override {
    const matrix N = Node(0).atom->GetRotation() * Node(0).local.rotation;
    const std::pair<ForceDiffMatrix*, const matrix*> parts[2] = {{GetPositionDiff(), &K_}, {GetVelocityDiff(), &C_}};
    for (const auto& [m, W] : parts) {
      const matrix local = transpose(N) * *W * N;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          auto* block = dynamic_cast<matrix6*>(m->Entry(i, j));
          if (!block) return false;
          for (int c = 0; c < 3; ++c) block->SetColumn(true, c, local.GetCol(c) * (i == j ? -1.0 : 1.0), vector3());
        }
    }
    return true;
  }

 private:
  matrix K_, C_;
};

// Binds node i of an element to an atom at a world point (node axes = atom axes).
void Bind(ForceElement& e, int i, IAtom* atom, const vector3& point) {
  e.Node(i).atom = atom;
  e.SetNodeTrans(i, trans(point, atom->GetRotation()));
}

// A mass m on a spring k to a ground anchor at the origin, no gravity, started at x0 along x at rest.
struct Oscillator {
  std::unique_ptr<LawSpring> spring;
  mvkGearModel model;
  IAtom* mass = nullptr;
  double k;

  Oscillator(double k, double x0, double m = 1.0, std::unique_ptr<LawSpring> law = nullptr) : k(k) {
    mass = model.AddRigidAtom(nullptr, m, vector3(0.1, 0.1, 0.1), Frame(vector3(x0, 0, 0)));
    spring = law ? std::move(law) : LinearSpring(k);
    Bind(*spring, 0, &model.GetGround(), vector3());
    Bind(*spring, 1, mass, vector3(x0, 0, 0));
    model.AddElement(spring.get());
    model.InitStateAssembler();
  }
  double X() const { return mass->GetOrigin().x; }
  double Energy() const {
    const double x = X(), v = mass->GetVelocity().x;
    return 0.5 * mass->GetMass() * v * v + 0.5 * k * x * x;
  }
};

Integrator ImplicitMethod(int method, double step, double tol = 1e-8, double minStep = 1e-8, double maxStep = 0.05) {
  Integrator in;
  EXPECT_TRUE(in.SetParameters(method, 0.0, step, minStep, maxStep, tol, tol));
  return in;
}

int CountImplicitMessages(int group, int number) {
  int n = 0;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
    const InfoDesk::Pending p = GetInfoDesk()->GetPending(i);
    n += p.group == group && p.number == number;
  }
  return n;
}

class ImplicitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
    mvkObjectStruct* cat = GetObjectStruct();
    cat->Clear();
    auto* methods = new mvkMethodType[1];
    methods[0].typeCode = 114, methods[0].subtype = 99, methods[0].paramCount = 4, methods[0].keyword = "spring";
    cat->SetMethodTable(1, methods);
    settings_ = GetCalcSettings();
  }
  void TearDown() override {
    GetCalcSettings() = settings_;
    velto::model::GetModelLinks() = {};
    GetObjectStruct()->Clear();
  }
  KernelStateGuard guard_;
  CalcSettings settings_;
};

// Constrained models of the Newton system's tests: a chain of twelve hinged links; a tree (a link hinged
// to the ground carrying two ball-jointed arms) with springs between the arms and from an arm to the
// ground, so that bodies are coupled outside the joints; the slider–crank loop (a driven crank, a rod, a
// slider on a guide), and the same loop with a redundant row. The elements outlive the model.
struct ConstrainedModel {
  DownGravity gravity;
  std::vector<std::unique_ptr<PairElement>> joints;
  std::vector<std::unique_ptr<LawSpring>> springs;
  mvkGearModel model;
  void Add(std::unique_ptr<PairElement> e) {
    model.AddElement(e.get());
    joints.push_back(std::move(e));
  }
  void Spring(double k, IAtom* a, const vector3& pa, IAtom* b, const vector3& pb) {
    springs.push_back(LinearSpring(k));
    Bind(*springs.back(), 0, a, pa);
    Bind(*springs.back(), 1, b, pb);
    model.AddElement(springs.back().get());
  }
};

void BuildChain(ConstrainedModel& m) {
  m.model.SetGravity(&m.gravity);
  IAtom* previous = &m.model.GetGround();
  for (int i = 0; i < 12; ++i) {
    IAtom* link = m.model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-4), Frame(vector3(0.1 * i + 0.05, 0, 0)));
    m.Add(MakeHinge(previous, link, vector3(0.1 * i, 0, 0), vector3(0, 1, 0)));
    previous = link;
  }
}

// The chain's state at rest (y) and its derivatives there (dy) at t = 0, with the step h in use.
void ChainAtRest(ConstrainedModel& m, std::vector<double>& y, std::vector<double>& dy, double h) {
  m.model.InitStateAssembler();
  m.model.GetStateAssembler()->GetState(y);
  dy.resize(y.size());
  m.model.StepInUse(h);
  ASSERT_EQ(m.model.Derivatives(0.0, y.data(), dy.data()), 0);
}

void BuildTree(ConstrainedModel& m) {
  m.model.SetGravity(&m.gravity);
  IAtom* trunk = m.model.AddRigidAtom(nullptr, 2.0, vector3(0.02, 0.02, 0.01), Frame(vector3(0, 0, -0.2)));
  IAtom* left = m.model.AddRigidAtom(nullptr, 1.0, vector3(0.01, 0.02, 0.01), Frame(vector3(-0.15, 0, -0.4)));
  IAtom* right = m.model.AddRigidAtom(nullptr, 0.5, vector3(0.01, 0.01, 0.02), Frame(vector3(0.15, 0.05, -0.4)));
  m.Add(MakeHinge(&m.model.GetGround(), trunk, vector3(), vector3(1, 0, 0)));
  m.Add(MakeBall(trunk, left, vector3(0, 0, -0.4)));
  m.Add(MakeBall(trunk, right, vector3(0, 0, -0.4)));
  m.Spring(400.0, left, vector3(-0.3, 0, -0.4), right, vector3(0.3, 0.1, -0.4));
  m.Spring(100.0, &m.model.GetGround(), vector3(0.5, 0, -0.5), right, vector3(0.3, 0.1, -0.4));
}

void BuildSliderCrank(ConstrainedModel& m, bool redundant) {
  const double r = 0.1, l = 0.4, rate = 10.0;
  IAtom* crank = m.model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-3), Frame(vector3(r / 2, 0, 0)),
                                      vector3(0, rate * r / 2, 0), vector3(0, 0, rate));
  IAtom* rod = m.model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-2, 1e-2), Frame(vector3(r + l / 2, 0, 0)),
                                    vector3(0, rate * r / 2, 0), vector3(0, 0, -rate * r / l));
  IAtom* slider = m.model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-3), Frame(vector3(r + l, 0, 0)));
  const vector3 z(0, 0, 1);
  m.Add(MakeHinge(&m.model.GetGround(), crank, vector3(), z));
  m.Add(MakeDrive(&m.model.GetGround(), crank, vector3(), z, rate));
  m.Add(MakeHinge(crank, rod, vector3(r, 0, 0), z));
  auto ball = MakeBall(rod, slider, vector3(r + l, 0, 0));
  if (!redundant) ball->DisableRow(2);
  m.Add(std::move(ball));
  m.Add(MakeSlider(&m.model.GetGround(), slider, vector3(r + l, 0, 0), vector3(1, 0, 0)));
}

struct ConstrainedCase {
  const char* what;
  std::function<void(ConstrainedModel&)> build;
  bool regular;  // no redundant row: the block factorisation serves, and the passes carry multipliers
};

const ConstrainedCase kConstrainedCases[] = {
    {"chain", BuildChain, true},
    {"tree with springs", BuildTree, true},
    {"slider-crank", [](ConstrainedModel& m) { BuildSliderCrank(m, false); }, true},
    {"slider-crank, redundant row", [](ConstrainedModel& m) { BuildSliderCrank(m, true); }, false},
};

}  // namespace

// Free fall from rest at 10 m for 1 s: Newmark is exact on the quadratic; backward Euler errs by
// g·h·t/2 in position (first order: halving the step halves it).
TEST_F(ImplicitTest, FreeFall) {
  DownGravity gravity;
  auto fall = [&](int method, double h) {
    velto::kernel_link::SetModelTime(0.0);
    mvkGearModel model;
    model.SetGravity(&gravity);
    IAtom* body = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Frame(vector3(0, 0, 10)));
    model.InitStateAssembler();
    Integrator in = ImplicitMethod(method, h);
    EXPECT_EQ(StepModel(model, in, 1.0), 0);
    EXPECT_NEAR(body->GetVelocity().z, -kGravity, method == 3 ? 1e-9 : 1e-6);
    return body->GetOrigin().z - 5.096675;
  };
  EXPECT_NEAR(fall(3, 0.01), 0.0, 1e-9);
  EXPECT_NEAR(fall(7, 0.01), -kGravity * 0.01 / 2, 1e-9);
  EXPECT_NEAR(fall(7, 0.005), -kGravity * 0.005 / 2, 1e-9);
}

// Spring–mass k = 100, m = 1, x0 = 0.1: x(t) = 0.1 cos 10t, x(1) = −0.0839072. Halving the step divides
// the error at t = 1 by 4 (Newmark, Park) or 2 (backward Euler).
TEST_F(ImplicitTest, OrderOfConvergence) {
  struct Case {
    int method;
    double ratio, spread;
  };
  const double exact = 0.1 * std::cos(10.0);
  for (const Case& c : {Case{3, 4.0, 0.8}, Case{5, 4.0, 0.8}, Case{7, 2.0, 0.3}}) {
    SCOPED_TRACE(c.method);
    double errors[2];
    for (int k = 0; k < 2; ++k) {
      velto::kernel_link::SetModelTime(0.0);
      Oscillator o(100.0, 0.1);
      Integrator in = ImplicitMethod(c.method, k == 0 ? 0.01 : 0.005);
      ASSERT_EQ(StepModel(o.model, in, 1.0), 0);
      errors[k] = std::fabs(o.X() - exact);
    }
    EXPECT_NEAR(errors[0] / errors[1], c.ratio, c.spread);
  }
}

// Newmark over 100 periods (h = 0.01): the energy ½kx₀² = 0.5 J stays to 1e-9, and the period grows by
// (ωh)²/12 = 8.33e-4 (relative). Backward Euler (h = 0.01) loses amplitude by (1 + (ωh)²)^(−T/2h) =
// 0.73154 per period.
TEST_F(ImplicitTest, NewmarkEnergyAndBackwardEulerDecay) {
  const double T = 2.0 * kvPI / 10.0;
  {
    Oscillator o(100.0, 1.0);
    Integrator in = ImplicitMethod(3, 0.01);
    const double e0 = o.Energy();
    double drift = 0.0;
    std::vector<double> crossings;
    double lastT = 0.0, lastX = o.X();
    ASSERT_EQ(StepModel(o.model, in, 100.0 * T,
                        [&](double t) {
                          drift = std::max(drift, std::fabs(o.Energy() - e0) / e0);
                          const double x = o.X();
                          if (lastX > 0.0 && x <= 0.0) crossings.push_back(lastT + (t - lastT) * lastX / (lastX - x));
                          lastT = t, lastX = x;
                        }),
              0);
    EXPECT_LE(drift, 1e-9);
    ASSERT_GE(crossings.size(), 90u);
    const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    EXPECT_NEAR(period / T - 1.0, 8.33e-4, 2e-4);
  }
  velto::kernel_link::SetModelTime(0.0);
  Oscillator o(100.0, 0.1);
  Integrator in = ImplicitMethod(7, 0.01);
  // Successive maxima of x (the discrete period is longer than T by (ωh)²/3, which moves the ratio by
  // 0.1 %; sampling the peaks at the steps by less).
  std::vector<double> peaks;
  double x1 = o.X(), x2 = o.X();
  ASSERT_EQ(StepModel(o.model, in, 4.0 * T,
                      [&](double) {
                        const double x = o.X();
                        if (x1 > x2 && x1 >= x && x1 > 0.0) peaks.push_back(x1);
                        x2 = x1, x1 = x;
                      }),
            0);
  ASSERT_GE(peaks.size(), 3u);
  for (std::size_t i = 1; i < peaks.size(); ++i) EXPECT_NEAR(peaks[i] / peaks[i - 1] / 0.73154 - 1.0, 0.0, 0.01);
}

// A stiff spring k = 1e6 on 1 kg (ω = 1000 rad/s) with h = 0.01: RK4 (ωh = 10 beyond its bound 2.785)
// ends with the velocity-limit message; the implicit methods finish 1 s with |x| ≤ x₀.
TEST_F(ImplicitTest, StiffSpring) {
  for (int method : {1, 3, 5, 7}) {
    SCOPED_TRACE(method);
    velto::kernel_link::SetModelTime(0.0);
    GetInfoDesk()->SetTop(0);
    Oscillator o(1e6, 0.1);
    Integrator in = ImplicitMethod(method, 0.01);
    double worst = 0.0;
    const int code = StepModel(o.model, in, 1.0, [&](double) { worst = std::max(worst, std::fabs(o.X())); });
    if (method == 1) {
      EXPECT_TRUE(code == Integrator::kVelocityLimit || code == Integrator::kAccelerationLimit);
      EXPECT_EQ(CountImplicitMessages(5200, 71) + CountImplicitMessages(5200, 72), 1);
      continue;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(velto::kernel_link::GetModelTime(), 1.0);
    EXPECT_LE(worst, 0.1 * (1.0 + 1e-9));
    EXPECT_EQ(in.GetStepCount(), 100);
  }
}

// The difference matrices of a chain of five masses joined by linear springs (and the first to the
// ground): K = −∂f/∂x has −k·I on the neighbours' blocks and 2k·I (k·I at the free end) on the
// diagonal, nothing further apart, and no rotational terms (the springs act at the mass centres). Each
// element's differences belong to the one perturbed atom it touches, so two colours serve the chain:
// one computation costs 2 + 2·12 force evaluations.
TEST_F(ImplicitTest, DerivativeMatricesByColouredDifferences) {
  const double k = 250.0;
  std::vector<std::unique_ptr<LawSpring>> springs;  // the elements outlive the model
  mvkGearModel model;
  std::vector<IAtom*> atoms;
  for (int i = 0; i < 5; ++i) atoms.push_back(model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Frame(vector3(i + 1.0, 0, 0))));
  for (int i = 0; i < 5; ++i) {
    springs.push_back(LinearSpring(k));
    Bind(*springs.back(), 0, i == 0 ? static_cast<IAtom*>(&model.GetGround()) : atoms[i - 1], vector3(i, 0, 0));
    Bind(*springs.back(), 1, atoms[i], vector3(i + 1.0, 0, 0));
    model.AddElement(springs.back().get());
  }
  model.InitStateAssembler();
  std::vector<double> y;
  model.GetStateAssembler()->GetState(y);
  ASSERT_EQ(model.Evaluate(0.0, y.data()), 0);
  auto* newton = static_cast<ModelNewtonSystem*>(model.GetImplicitSystem());
  ASSERT_NE(newton, nullptr);
  ASSERT_TRUE(newton->PrepareNewton(0.0, y.data(), 0.01, 1e-4, true));
  EXPECT_EQ(newton->GetColourCount(), 2);
  EXPECT_EQ(newton->GetForceEvaluations(), 2 + 2 * 12);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      SCOPED_TRACE(testing::Message() << i << "," << j);
      const double* K = newton->StiffnessBlock(i, j);
      const double* C = newton->DampingBlock(i, j);
      if (std::abs(i - j) > 1) {
        EXPECT_EQ(K, nullptr);
        continue;
      }
      ASSERT_NE(K, nullptr);
      const double diagonal = i == j ? (i == 4 ? k : 2.0 * k) : -k;
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
          EXPECT_NEAR(K[6 * r + c], r == c && r < 3 ? diagonal : 0.0, 1e-5 * k);
          EXPECT_NEAR(C[6 * r + c], 0.0, 1e-5 * k);
        }
    }
}

// The Newton matrix reads the elements' closed-form derivative matrices. Two turned, spinning bodies
// joined to each other and to the ground by spring-dampers with unsymmetric stiffness and damping between
// points off their mass centres, the first node's axes turned against its body: every cell of K and C
// equals the one taken by differences (1e-6 of the largest), the differences spend no force evaluation
// beyond the state's own, and Park runs with either matrix give the same motion.
TEST_F(ImplicitTest, ClosedFormDerivativeMatrices) {
  matrix K, C;
  const double k[9] = {300, 40, -20, 10, 250, 30, -5, 60, 400}, c[9] = {3, 1, 0, 0.5, 2, -0.4, 0.2, 0, 5};
  for (int r = 0; r < 3; ++r)
    for (int q = 0; q < 3; ++q) K(r, q) = k[3 * r + q], C(r, q) = c[3 * r + q];
  struct Model {
    std::vector<std::unique_ptr<ClosedFormSpring>> springs;  // the elements outlive the model
    mvkGearModel model;
    IAtom* atoms[2];
    Model(const matrix& K, const matrix& C) {
      atoms[0] = model.AddRigidAtom(nullptr, 2.0, vector3(0.1, 0.2, 0.3), Frame(vector3(0.1, 0.2, -0.1), AxisFrame(vector3(1, 2, 3))),
                                    vector3(0.3, -0.2, 0.1), vector3(1, -2, 0.5));
      atoms[1] = model.AddRigidAtom(nullptr, 1.5, vector3(0.2, 0.1, 0.15), Frame(vector3(1.2, -0.1, 0.3), AxisFrame(vector3(-1, 1, 0.5))),
                                    vector3(-0.1, 0.4, 0.2), vector3(-0.5, 0.3, 2));
      IAtom* ground = &model.GetGround();
      const struct {
        IAtom *a, *b;
        vector3 p, q;
      } joins[2] = {{ground, atoms[0], {0, 0, 0}, {0.2, 0.3, -0.2}}, {atoms[0], atoms[1], {0.3, 0.1, 0.1}, {1.0, 0.1, 0.2}}};
      for (const auto& j : joins) {
        springs.push_back(std::make_unique<ClosedFormSpring>(K, C));
        springs.back()->Node(0).atom = j.a;
        springs.back()->SetNodeTrans(0, trans(j.p, AxisFrame(vector3(0.3, -1, 0.4))));
        Bind(*springs.back(), 1, j.b, j.q);
        model.AddElement(springs.back().get());
      }
      model.InitStateAssembler();
    }
    ModelNewtonSystem* Prepare() {
      std::vector<double> y;
      model.GetStateAssembler()->GetState(y);
      EXPECT_EQ(model.Evaluate(0.0, y.data()), 0);
      auto* newton = static_cast<ModelNewtonSystem*>(model.GetImplicitSystem());
      EXPECT_TRUE(newton->PrepareNewton(0.0, y.data(), 0.01, 1e-4, true));
      return newton;
    }
  };
  Model closed(K, C), differences(K, C);
  static_cast<ModelNewtonSystem*>(differences.model.GetImplicitSystem())->UseClosedForms(false);
  ModelNewtonSystem* a = closed.Prepare();
  ModelNewtonSystem* b = differences.Prepare();
  EXPECT_EQ(a->GetForceEvaluations(), 1);
  EXPECT_EQ(b->GetForceEvaluations(), 2 + 2 * 12);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (bool stiffness : {true, false}) {
        SCOPED_TRACE(testing::Message() << i << "," << j << (stiffness ? " K" : " C"));
        const double* x = stiffness ? a->StiffnessBlock(i, j) : a->DampingBlock(i, j);
        const double* y = stiffness ? b->StiffnessBlock(i, j) : b->DampingBlock(i, j);
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        double largest = 0.0;
        for (int q = 0; q < 36; ++q) largest = std::max(largest, std::fabs(y[q]));
        ASSERT_GT(largest, stiffness ? 100.0 : 1.0);
        for (int q = 0; q < 36; ++q) EXPECT_NEAR(x[q], y[q], 1e-6 * largest) << "cell " << q / 6 << "," << q % 6;
      }
  for (Model* m : {&closed, &differences}) {
    velto::kernel_link::SetModelTime(0.0);
    Integrator in = ImplicitMethod(5, 0.005);
    ASSERT_EQ(StepModel(m->model, in, 0.5), 0);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_LT(EuclidNorm(closed.atoms[i]->GetOrigin() - differences.atoms[i]->GetOrigin()), 1e-8);
    EXPECT_LT(EuclidNorm(closed.atoms[i]->GetVelocity() - differences.atoms[i]->GetVelocity()), 1e-7);
  }
}

// The matrices serve as long as their settings allow. A linear spring over 0.5 s (h = 0.01): the force
// derivatives are computed once (lifetime 1 s) and each factorised matrix serves NLT_NIterNoA passes;
// with a lifetime of 0.1 s they are computed again every 0.1 s. Under backward Euler a hardening spring whose stiffness grows
// several hundredfold over the swing still runs with derivatives that live for the whole run: the
// iterations that stall on the old matrix recompute it.
TEST_F(ImplicitTest, MatrixReuse) {
  struct Case {
    double life;
    long derivatives;
  };
  for (const Case& c : {Case{1.0, 1}, Case{0.1, 5}}) {
    // (0.1 s ends after the steps at 0.1, 0.2, ... give or take one by rounding.)
    SCOPED_TRACE(c.life);
    velto::kernel_link::SetModelTime(0.0);
    GetCalcSettings().LMMatrLife_time = c.life;
    Oscillator o(100.0, 0.1);
    Integrator in = ImplicitMethod(3, 0.01);
    ASSERT_EQ(StepModel(o.model, in, 0.5), 0);
    EXPECT_NEAR(in.GetDerivativeCount(), c.derivatives, c.derivatives > 1 ? 1 : 0);
    EXPECT_LE(in.GetFactorizationCount(), in.GetNewtonPassCount() / 3 + c.derivatives + 1);
    EXPECT_LE(in.GetNewtonPassCount(), 3 * 50);
  }
  GetCalcSettings().LMMatrLife_time = 1e6;
  velto::kernel_link::SetModelTime(0.0);
  // f = k·d·(1 + 300·|d|²/x₀²): the stiffness falls from about 900k at x₀ to k at the middle.
  const double k = 1000.0, x0 = 0.1;
  Oscillator hard(k, x0, 1.0, std::make_unique<LawSpring>([=](const vector3& d) {
                    return d * (k * (1.0 + 300.0 * VxV(d, d) / (x0 * x0)));
                  }));
  Integrator in = ImplicitMethod(7, 0.01);
  double worst = 0.0;
  ASSERT_EQ(StepModel(hard.model, in, 0.5, [&](double) { worst = std::max(worst, std::fabs(hard.X())); }), 0);
  EXPECT_GT(in.GetDerivativeCount(), 1);
  EXPECT_LE(worst, x0 * 1.01);
}

// A force that jumps with the sign of the position (±1e7 N) has no Newton solution near x = 0: the trial
// fails after a fresh derivative matrix, the step is halved down to its floor and the run ends with
// code 5 and message (5200, 77). With a constant step (whose tiny halves would converge, every step
// crawling on) the trial is retried down to a sixteenth of the step and the run ends at the start.
TEST_F(ImplicitTest, IterationsThatCannotConverge) {
  for (int method : {4, 3, 5}) {
    SCOPED_TRACE(method);
    velto::kernel_link::SetModelTime(0.0);
    GetInfoDesk()->SetTop(0);
    Oscillator o(0.0, 1e-3, 1.0, std::make_unique<LawSpring>([](const vector3& d) {
                   return vector3(d.x >= 0.0 ? 1e7 : -1e7, 0, 0);
                 }));
    Integrator in = ImplicitMethod(method, 0.01, 1e-6, 1e-3, 0.05);
    const int code = StepModel(o.model, in, 1.0);
    EXPECT_EQ(code, Integrator::kNewton);
    EXPECT_EQ(CountImplicitMessages(5200, 77), 1);
    if (!in.IsAutomatic()) {
      EXPECT_EQ(in.GetStepCount(), 0);
    }
  }
}

// The static equilibrium of a 2 kg mass hanging on a spring k = 1000 N/m (zero free length) from the
// ground, started at the unstretched length: x = −mg/k = −0.0196133 m, within 1e-6 m once the largest
// acceleration is within 1e-4 m/s², in fewer steps than allowed. A pendulum released at 0.5 rad comes
// to hang (θ within 1e-6 rad). With and without prediction; too few steps end with (5200, 78).
TEST_F(ImplicitTest, EquilibriumSearch) {
  DownGravity gravity;
  for (bool prediction : {true, false}) {
    SCOPED_TRACE(prediction);
    velto::kernel_link::SetModelTime(0.0);
    auto spring = LinearSpring(1000.0);  // outlives the model that holds it
    mvkGearModel model;
    model.SetGravity(&gravity);
    IAtom* mass = model.AddRigidAtom(nullptr, 2.0, vector3(0.1, 0.1, 0.1), Frame(vector3(0, 0, 1)));
    Bind(*spring, 0, &model.GetGround(), vector3(0, 0, 1));
    Bind(*spring, 1, mass, vector3(0, 0, 1));
    model.AddElement(spring.get());
    model.InitStateAssembler();
    Integrator in;
    EquilibriumSettings settings;
    settings.absTolerance = 1e-4;
    settings.relTolerance = 0.0;
    settings.usePrediction = prediction;
    EquilibriumSearch search(model, in, settings);
    long outputs = 0;
    search.output = [&](long) { return ++outputs, true; };
    ASSERT_TRUE(search.Run(0.0));
    EXPECT_TRUE(search.Converged());
    EXPECT_NEAR(mass->GetOrigin().z - 1.0, -2.0 * kGravity / 1000.0, 1e-6);
    EXPECT_LE(search.GetMaxAcceleration(), 1e-4);
    EXPECT_LT(search.GetStepCount(), settings.iterations);
    EXPECT_EQ(outputs, search.GetStepCount());
    EXPECT_EQ(mass->GetVelocity().z, 0.0);
  }
  {
    velto::kernel_link::SetModelTime(0.0);
    std::unique_ptr<PairElement> hinge;
    mvkGearModel model;
    model.SetGravity(&gravity);
    IAtom* bob = model.AddRigidAtom(nullptr, 1.0, vector3(1e-6, 1e-6, 1e-6),
                                    Frame(vector3(std::sin(0.5), 0.0, -std::cos(0.5))));
    hinge = MakeHinge(&model.GetGround(), bob, vector3(), vector3(0, 1, 0));
    model.AddElement(hinge.get());
    model.InitStateAssembler();
    Integrator in;
    EquilibriumSettings settings;
    settings.absTolerance = 1e-6;
    settings.relTolerance = 0.0;
    EquilibriumSearch search(model, in, settings);
    ASSERT_TRUE(search.Run(0.0));
    EXPECT_NEAR(std::atan2(bob->GetOrigin().x, -bob->GetOrigin().z), 0.0, 1e-6);
    EXPECT_NEAR(EuclidNorm(bob->GetOrigin()), 1.0, 1e-6);
  }
  velto::kernel_link::SetModelTime(0.0);
  GetInfoDesk()->SetTop(0);
  auto spring = LinearSpring(1000.0);
  mvkGearModel model;
  model.SetGravity(&gravity);
  IAtom* mass = model.AddRigidAtom(nullptr, 2.0, vector3(0.1, 0.1, 0.1), Frame(vector3(0, 0, 1)));
  Bind(*spring, 0, &model.GetGround(), vector3(0, 0, 1));
  Bind(*spring, 1, mass, vector3(0, 0, 1));
  model.AddElement(spring.get());
  model.InitStateAssembler();
  Integrator in;
  EquilibriumSettings settings;
  settings.iterations = 3;
  EquilibriumSearch search(model, in, settings);
  EXPECT_FALSE(search.Run(0.0));
  EXPECT_EQ(search.GetStepCount(), 3);
  EXPECT_EQ(CountImplicitMessages(5200, 78), 1);
}

namespace {
// Two values integrated with the model: ż₀ = −λ z₀ + z₁, ż₁ = −z₁ (a stiff decay fed by a slow one).
class StiffIntegral : public mvkPassport, public IntegralTime {
 public:
  StiffIntegral(double lambda, bool coupled)
      : mvkPassport(121, 7, 0, -1, nullptr, false), IntegralTime(2, this, coupled), lambda(lambda) {}
  bool GetIntegrand(std::int16_t i, double* out) override {
    *out = i == 0 ? -lambda * GetStateValue(0) + GetStateValue(1) : -GetStateValue(1);
    return true;
  }
  bool IsIntegrating() override { return true; }
  double lambda;
};
}  // namespace

// Backward Euler (h = 0.01) on coupled integral values with λ = 1e4 (λh = 100): the Newton matrix holds
// I − h·∂g/∂z, so each step solves the linear implicit equations exactly: after 10 steps
// z₁ = (1 + h)^−10 and z₀ follows z₀' = (z₀ + h z₁')/(1 + λh), in ten steps. A part that is not
// coupled keeps the identity block: its iterations converge only on steps below 1/λ, which a
// constant-step method does not take (it retries down to a sixteenth of its step): the run ends at
// the first step with code 5 and message (5200, 77).
TEST_F(ImplicitTest, CoupledIntegralValues) {
  const double lambda = 1e4, h = 0.01;
  StiffIntegral part(lambda, true);
  part.SetStateValue(0, 1.0);
  part.SetStateValue(1, 1.0);
  {
    mvkGearModel model;
    model.AddIntegral(&part);
    model.InitStateAssembler();
    ASSERT_NE(model.GetStateAssembler(), nullptr);
    Integrator in = ImplicitMethod(7, h);
    ASSERT_EQ(StepModel(model, in, 10 * h), 0);
    double z0 = 1.0, z1 = 1.0;
    for (int n = 0; n < 10; ++n) {
      z1 = z1 / (1.0 + h);
      z0 = (z0 + h * z1) / (1.0 + lambda * h);
    }
    EXPECT_NEAR(part.GetStateValue(1), z1, 1e-12);
    EXPECT_NEAR(part.GetStateValue(0) / z0, 1.0, 1e-6);
    EXPECT_LE(in.GetNewtonPassCount(), 3 * 10);
    EXPECT_EQ(in.GetStepCount(), 10);
  }
  velto::kernel_link::SetModelTime(0.0);
  StiffIntegral plain(lambda, false);
  plain.SetStateValue(0, 1.0);
  mvkGearModel model;
  model.AddIntegral(&plain);
  model.InitStateAssembler();
  Integrator in = ImplicitMethod(7, h);
  EXPECT_EQ(StepModel(model, in, 10 * h), Integrator::kNewton);
  EXPECT_EQ(CountImplicitMessages(5200, 77), 1);
  EXPECT_EQ(in.GetStepCount(), 0);
}

namespace {
// z' = x of an atom (no owner: the kernel takes it to depend on every atom).
class PositionIntegral : public IntegralTime {
 public:
  explicit PositionIntegral(const IAtom*& atom) : IntegralTime(1, nullptr, true), atom_(atom) {}
  bool GetIntegrand(std::int16_t, double* out) override {
    *out = atom_->GetOrigin().x;
    return true;
  }
  bool IsIntegrating() override { return true; }

 private:
  const IAtom*& atom_;
};

// The force −ki·z along x on node 1 (and its opposite on node 0), z an integral value.
class IntegralForce : public ForceElement {
 public:
  IntegralForce(const IntegralTime& z, double ki) : ForceElement(2, 99, true), z_(z), ki_(ki) {}
  bool compute() override {
    matrix R0, R1;
    vector3 a0, a1;
    if (!NodeFrame(0, R0, a0) || !NodeFrame(1, R1, a1)) return false;
    const vector3 f(-ki_ * z_.GetStateValue(0), 0, 0);
    PointForce(0) = strength(VxM(f * -1.0, R0), vector3());
    PointForce(1) = strength(VxM(f, R1), vector3());
    return true;
  }

 private:
  const IntegralTime& z_;
  double ki_;
};
}  // namespace

// An integral value coupled with a body both ways: a unit mass pushed by −ki·z with z' = x (integral
// control, ki = 1e7, so that λh = 2.15 at h = 0.01). The Newton matrix holds ∂z'/∂x = 1 and ∂f/∂z = −ki
// (nothing else), the iterations solve each backward-Euler step of the linear system at once, and ten
// steps give (x, v, z)ₙ = (I − hA)⁻ⁿ(x₀, 0, 0), A = [[0, 1, 0], [0, 0, −ki], [1, 0, 0]].
TEST_F(ImplicitTest, IntegralValueCoupledWithABody) {
  const double ki = 1e7, h = 0.01, x0 = 0.01;
  const IAtom* body = nullptr;
  PositionIntegral z(body);
  IntegralForce force(z, ki);
  mvkGearModel model;
  IAtom* atom = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Frame(vector3(x0, 0, 0)));
  body = atom;
  Bind(force, 0, &model.GetGround(), vector3());
  Bind(force, 1, atom, vector3(x0, 0, 0));
  model.AddElement(&force);
  model.AddIntegral(&z);
  model.InitStateAssembler();

  std::vector<double> y;
  model.GetStateAssembler()->GetState(y);
  ASSERT_EQ(model.Evaluate(0.0, y.data()), 0);
  auto* newton = static_cast<ModelNewtonSystem*>(model.GetImplicitSystem());
  ASSERT_TRUE(newton->PrepareNewton(0.0, y.data(), h, h * h, true));
  for (bool position : {true, false})
    for (int c = 0; c < 6; ++c)
      EXPECT_NEAR(newton->IntegrandByAtom(0, 0, c, position), position && c == 0 ? 1.0 : 0.0, 1e-6) << position << c;
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(newton->ForceByIntegral(0, c, 0), c == 0 ? -ki : 0.0, 1e-6 * ki) << c;

  Integrator in = ImplicitMethod(7, h);
  ASSERT_EQ(StepModel(model, in, 10 * h), 0);
  matrix step = matrix::Identity();
  step(0, 1) = -h, step(1, 2) = h * ki, step(2, 0) = -h;
  const matrix next = inverse(step);
  vector3 s(x0, 0, 0);
  for (int n = 0; n < 10; ++n) s = next * s;
  EXPECT_EQ(in.GetStepCount(), 10);
  EXPECT_LE(in.GetNewtonPassCount(), 2 * 10);
  EXPECT_NEAR(atom->GetOrigin().x, s.x, 1e-9 * x0);
  EXPECT_NEAR(atom->GetVelocity().x, s.y, 1e-9 * EuclidNorm(s) / h);
  EXPECT_NEAR(z.GetStateValue(0), s.z, 1e-9 * x0 * h);
}

// The forces' derivatives by an integral value come through the elements' dependent links: on two turned
// bodies pulled by −ki·z at points off their mass centres, every ∂f/∂z of the Newton matrix (force in world
// axes, moment in atom axes) equals the change of the node forces when z is moved and every force
// computed again.
TEST_F(ImplicitTest, IntegralLinksMatchForceDifferences) {
  const double ki = 3.0, z0 = 0.7, delta = 1e-6;
  const IAtom* body = nullptr;
  PositionIntegral z(body);
  IntegralForce force(z, ki);
  mvkGearModel model;
  IAtom* a = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), Frame(vector3(), AxisFrame(vector3(0.6, 0, 0.8))));
  IAtom* b = model.AddRigidAtom(nullptr, 2.0, vector3(1, 2, 3), Frame(vector3(1, 0.5, 0), AxisFrame(vector3(0, 0.8, 0.6))));
  body = b;
  Bind(force, 0, a, vector3(0.2, 0.1, -0.3));
  Bind(force, 1, b, vector3(1.3, 0.2, 0.4));
  model.AddElement(&force);
  model.AddIntegral(&z);
  z.SetStateValue(0, z0);
  model.InitStateAssembler();

  std::vector<double> y;
  model.GetStateAssembler()->GetState(y);
  ASSERT_EQ(model.Evaluate(0.0, y.data()), 0);
  auto* newton = static_cast<ModelNewtonSystem*>(model.GetImplicitSystem());
  ASSERT_TRUE(newton->PrepareNewton(0.0, y.data(), 0.01, 1e-4, true));

  auto nodeForces = [&force]() {
    std::vector<double> out;
    for (int i = 0; i < 2; ++i) {
      const ConstraintNode& node = force.Node(i);
      const vector3 local = VxM(node.appliedForce.moment, node.atom->GetRotation());
      for (double v : {node.appliedForce.force.x, node.appliedForce.force.y, node.appliedForce.force.z, local.x, local.y, local.z})
        out.push_back(v);
    }
    return out;
  };
  ASSERT_EQ(model.ComputeElementForces(), 0);
  const std::vector<double> base = nodeForces();
  z.SetStateValue(0, z0 + delta);
  ASSERT_EQ(model.ComputeElementForces(), 0);
  const std::vector<double> moved = nodeForces();
  z.SetStateValue(0, z0);
  double largest = 0.0;
  for (int atom = 0; atom < 2; ++atom)
    for (int c = 0; c < 6; ++c) {
      const double expected = (moved[6 * atom + c] - base[6 * atom + c]) / delta;
      largest = std::max(largest, std::fabs(expected));
      EXPECT_NEAR(newton->ForceByIntegral(atom, c, 0), expected, 1e-6 * ki) << atom << " " << c;
    }
  EXPECT_GT(largest, 0.5 * ki);
  // Every derivative by differences (every element computed at each move) gives the same matrix.
  newton->UseClosedForms(false);
  ASSERT_TRUE(newton->PrepareNewton(0.0, y.data(), 0.01, 1e-4, true));
  for (int atom = 0; atom < 2; ++atom)
    for (int c = 0; c < 6; ++c)
      EXPECT_NEAR(newton->ForceByIntegral(atom, c, 0), (moved[6 * atom + c] - base[6 * atom + c]) / delta, 1e-6 * ki);
}

// The Newton matrix keeps its sparse pattern while the structure stays and makes it again when it
// changes. A chain of three hinged links with a spring from the ground to the last: after another
// factorisation of the same structure (new cu, cq), a hinge switched off, one of its rows switched off,
// everything on again and the spring switched off and on, each solve equals that of a system made
// afresh on the same model, and a pattern is made only when the rows or the couplings changed.
TEST_F(ImplicitTest, NewtonPatternFollowsTheStructure) {
  DownGravity gravity;
  std::vector<std::unique_ptr<PairElement>> hinges;  // the elements outlive the model
  auto spring = LinearSpring(50.0);
  mvkGearModel model;
  model.SetGravity(&gravity);
  IAtom* previous = &model.GetGround();
  for (int i = 0; i < 3; ++i) {
    IAtom* link = model.AddRigidAtom(nullptr, 1.0, vector3(0.01, 0.01, 1e-3), Frame(vector3(0.2 * i + 0.1, 0, 0)));
    hinges.push_back(MakeHinge(previous, link, vector3(0.2 * i, 0, 0), vector3(0, 1, 0)));
    model.AddElement(hinges.back().get());
    previous = link;
  }
  Bind(*spring, 0, &model.GetGround(), vector3(0.5, 0, 0.3));
  Bind(*spring, 1, previous, vector3(0.5, 0, 0));
  model.AddElement(spring.get());
  model.InitStateAssembler();
  std::vector<double> y;
  model.GetStateAssembler()->GetState(y);
  ASSERT_EQ(model.Evaluate(0.0, y.data()), 0);
  auto* kept = static_cast<ModelNewtonSystem*>(model.GetImplicitSystem());
  std::vector<double> r(y.size()), a(y.size()), b(y.size());
  for (std::size_t k = 0; k < r.size(); ++k) r[k] = std::sin(1.0 + static_cast<double>(k));
  struct Step {
    const char* what;
    std::function<void()> change;
    int patterns;  // made by the kept system so far
  };
  const Step steps[] = {
      {"first", [] {}, 1},
      {"same structure", [] {}, 1},
      {"hinge off", [&] { hinges[1]->kvcFlags &= ~KVC_ENABLED; }, 2},
      {"hinge on, a row off", [&] { hinges[1]->kvcFlags |= KVC_ENABLED, hinges[2]->DisableRow(0); }, 3},
      {"all on", [&] { hinges[2]->EnableRow(0); }, 4},
      {"spring off", [&] { spring->kvcFlags &= ~KVC_ENABLED; }, 5},
      {"spring on", [&] { spring->kvcFlags |= KVC_ENABLED; }, 6},
  };
  double h = 0.01;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    h *= 0.7;
    ASSERT_TRUE(kept->PrepareNewton(0.0, y.data(), h, h * h, true));
    ModelNewtonSystem fresh(model);
    ASSERT_TRUE(fresh.PrepareNewton(0.0, y.data(), h, h * h, true));
    EXPECT_EQ(kept->GetRowCount(), fresh.GetRowCount());
    EXPECT_EQ(kept->GetPatternBuilds(), s.patterns);
    ASSERT_TRUE(kept->SolveNewton(r.data(), a.data()));
    ASSERT_TRUE(fresh.SolveNewton(r.data(), b.data()));
    for (int k = 0; k < 6 * model.GetAtomCount(); ++k) EXPECT_DOUBLE_EQ(a[k], b[k]) << k;
  }
}

// The block factorisation of the Newton matrix against UMFPACK's on the constrained models (the
// redundant row's pivots refuse the blocks and leave the matrix to UMFPACK). For each: one Newton solve
// of each kind at the start (equal to 1e-10 of the largest correction), and a Park run with automatic
// step of each kind that ends with the same positions to 1e-8 m.
TEST_F(ImplicitTest, BlockFactorisationMatchesUmfpack) {
  for (const ConstrainedCase& c : kConstrainedCases) {
    SCOPED_TRACE(c.what);
    std::vector<double> end[2];
    for (int blocks = 0; blocks < 2; ++blocks) {
      velto::kernel_link::SetModelTime(0.0);
      ConstrainedModel m;
      c.build(m);
      m.model.InitStateAssembler();
      auto* newton = static_cast<ModelNewtonSystem*>(m.model.GetImplicitSystem());
      newton->UseBlockFactorisation(blocks == 1);
      if (blocks == 1) {
        // One solve each way on the same state.
        std::vector<double> y;
        m.model.GetStateAssembler()->GetState(y);
        ASSERT_EQ(m.model.Evaluate(0.0, y.data()), 0);
        ModelNewtonSystem reference(m.model);
        reference.UseBlockFactorisation(false);
        const double h = 1e-3;
        ASSERT_TRUE(newton->PrepareNewton(0.0, y.data(), 0.6 * h, 0.36 * h * h, true));
        ASSERT_TRUE(reference.PrepareNewton(0.0, y.data(), 0.6 * h, 0.36 * h * h, true));
        EXPECT_EQ(newton->FactorisedInBlocks(), c.regular);
        EXPECT_FALSE(reference.FactorisedInBlocks());
        const std::size_t n = 6 * static_cast<std::size_t>(m.model.GetAtomCount());
        std::vector<double> r(n), a(n), b(n);
        for (std::size_t k = 0; k < n; ++k) r[k] = std::sin(1.0 + static_cast<double>(k));
        ASSERT_TRUE(newton->SolveNewton(r.data(), a.data()));
        ASSERT_TRUE(reference.SolveNewton(r.data(), b.data()));
        double largest = 0.0;
        for (double x : b) largest = std::max(largest, std::fabs(x));
        for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(a[k], b[k], 1e-10 * largest) << k;
      }
      Integrator in = ImplicitMethod(6, 1e-3, 1e-6, 1e-8, 0.01);
      ASSERT_EQ(StepModel(m.model, in, 0.1), 0);
      EXPECT_EQ(newton->FactorisedInBlocks(), blocks == 1 && c.regular);
      for (int a = 0; a < m.model.GetAtomCount(); ++a) {
        const vector3 p = m.model.GetAtom(a)->GetOrigin();
        end[blocks].insert(end[blocks].end(), {p.x, p.y, p.z});
      }
    }
    ASSERT_EQ(end[0].size(), end[1].size());
    for (std::size_t k = 0; k < end[0].size(); ++k) EXPECT_NEAR(end[1][k], end[0][k], 1e-8) << k;
  }
}

// The residual of the passes that carry the multipliers, at a state away from the constraints (each
// link moved and turned, so that the stabilisation of the position errors reaches its bound), against
// the reaction solve of a full evaluation there: with its accelerations A and reactions λ the residual
// vanishes; with A + δ it is δ, and the correction with the rows' residual equals that of SolveNewton
// for δ (J·δ being the rows' residual). The redundant loop's rows refuse such passes, and a row
// switched after the passes started ends them.
TEST_F(ImplicitTest, MultiplierResidualAgreesWithTheReactionSolve) {
  for (const ConstrainedCase& c : kConstrainedCases) {
    SCOPED_TRACE(c.what);
    velto::kernel_link::SetModelTime(0.0);
    ConstrainedModel m;
    c.build(m);
    m.model.InitStateAssembler();
    const int atoms = m.model.GetAtomCount();
    const std::size_t n = 6 * static_cast<std::size_t>(atoms);
    std::vector<double> y, dy;
    m.model.GetStateAssembler()->GetState(y);
    // (The redundant loop's rows are consistent only on the constraints.)
    for (int a = 0; a < atoms && c.regular; ++a) {
      y[7 * a + 1] += 2e-3 * (a + 1);
      y[7 * a + 5] += 1e-3;
      y[7 * atoms + 6 * a + 2] += 0.05;
    }
    const double t = 0.0, h = 1e-3, cu = 0.6 * h, cq = cu * cu;
    m.model.StepInUse(h);
    dy.resize(y.size());
    ASSERT_EQ(m.model.Derivatives(t, y.data(), dy.data()), 0);
    ModelNewtonSystem system(m.model);
    ASSERT_EQ(system.StartMultiplierPasses(t, h), c.regular);
    if (!c.regular) continue;
    system.TakeMultipliers(false);
    const std::vector<double> A(dy.begin() + 7 * atoms, dy.end());
    double scale = 1.0;
    for (double x : A) scale = std::max(scale, std::fabs(x));
    std::vector<double> r(n), delta(n), d(n), reference(n);
    ASSERT_EQ(system.MultiplierResidual(t, y.data(), A.data(), r.data(), false), 0);
    // The reaction solve holds its rows to 1e-10 (scaled): so much of A is rounding.
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(r[k], 0.0, 1e-8 * scale) << k;
    ASSERT_TRUE(system.PrepareNewton(t, y.data(), cu, cq, true));
    const std::vector<double> lambda = system.GetMultipliers();
    ASSERT_TRUE(system.SolveWithMultipliers(r.data(), delta.data()));
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(delta[k], 0.0, 1e-8 * scale) << k;
    for (std::size_t i = 0; i < lambda.size(); ++i)
      EXPECT_NEAR(system.GetMultipliers()[i], lambda[i], 1e-10 * (1.0 + std::fabs(lambda[i]))) << i;

    system.TakeMultipliers(false);
    for (std::size_t k = 0; k < n; ++k) d[k] = A[k] + 0.1 * std::sin(1.0 + static_cast<double>(k));
    ASSERT_EQ(system.MultiplierResidual(t, y.data(), d.data(), r.data(), false), 0);
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(r[k], d[k] - A[k], 1e-8 * scale) << k;
    ASSERT_TRUE(system.SolveWithMultipliers(r.data(), delta.data()));
    const std::vector<double> moved = system.GetMultipliers();
    ASSERT_TRUE(system.SolveNewton(r.data(), reference.data()));
    double largest = 0.0;
    for (double x : reference) largest = std::max(largest, std::fabs(x));
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(delta[k], reference[k], 1e-7 * largest) << k;
    // The multipliers take the same correction from the block factors as from UMFPACK.
    ModelNewtonSystem umfpack(m.model);
    umfpack.UseBlockFactorisation(false);
    ASSERT_TRUE(umfpack.StartMultiplierPasses(t, h));
    umfpack.TakeMultipliers(false);
    ASSERT_EQ(umfpack.MultiplierResidual(t, y.data(), d.data(), r.data(), false), 0);
    ASSERT_TRUE(umfpack.PrepareNewton(t, y.data(), cu, cq, true));
    ASSERT_TRUE(umfpack.SolveWithMultipliers(r.data(), reference.data()));
    EXPECT_TRUE(system.FactorisedInBlocks());
    EXPECT_FALSE(umfpack.FactorisedInBlocks());
    ASSERT_EQ(umfpack.GetMultipliers().size(), moved.size());
    double most = 0.0;
    for (double x : moved) most = std::max(most, std::fabs(x));
    for (std::size_t i = 0; i < moved.size(); ++i) EXPECT_NEAR(moved[i], umfpack.GetMultipliers()[i], 1e-9 * most) << i;

    m.joints.front()->DisableRow(0);
    EXPECT_EQ(system.MultiplierResidual(t, y.data(), d.data(), r.data(), false), ImplicitSystem::kNoMultiplierPass);
  }
}

// A pass that carries the multipliers fails as a full evaluation of the same state does: a refused
// Compute first, then the velocity limit, then a refused pass, whatever their order in the elements.
TEST_F(ImplicitTest, MultiplierPassFailsAsAFullEvaluation) {
  struct Case {
    const char* what;
    std::vector<int> fast;  // links moved beyond the velocity limit
    int refusedPass, refusedCompute;  // hinges (−1: none)
    int code;
  };
  const Case cases[] = {
      {"velocity limit", {8, 4}, -1, -1, Integrator::kVelocityLimit},
      {"refused pass", {}, 6, -1, Integrator::kObjectFailed},
      {"velocity limit before a refused pass", {9}, 2, -1, Integrator::kVelocityLimit},
      {"refused Compute before the velocity limit", {1}, -1, 10, Integrator::kObjectFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int codes[2] = {0, 0}, messages[2] = {0, 0};
    for (int own = 0; own < 2; ++own) {
      velto::kernel_link::SetModelTime(0.0);
      GetInfoDesk()->SetTop(0);
      ConstrainedModel m;
      BuildChain(m);
      std::vector<double> y, dy;
      const double t = 0.0, h = 1e-3;
      ASSERT_NO_FATAL_FAILURE(ChainAtRest(m, y, dy, h));
      const int atoms = m.model.GetAtomCount();
      ModelNewtonSystem system(m.model);
      ASSERT_TRUE(system.StartMultiplierPasses(t, h));
      system.TakeMultipliers(false);
      m.model.velLimit = 100.0;
      for (int a = 0; a < atoms; ++a) y[7 * a + 1] += 1e-4;  // a new state: every pass is made afresh
      for (int a : c.fast) y[7 * atoms + 6 * a + 2] = 150.0;
      if (c.refusedPass >= 0) m.joints[static_cast<std::size_t>(c.refusedPass)]->jacobianAnswer = false;
      if (c.refusedCompute >= 0) m.joints[static_cast<std::size_t>(c.refusedCompute)]->computeAnswer = false;
      const std::vector<double> d(dy.begin() + 7 * atoms, dy.end());
      std::vector<double> r(d.size());
      codes[own] = own ? system.MultiplierResidual(t, y.data(), d.data(), r.data(), false) : m.model.Evaluate(t, y.data());
      messages[own] = CountImplicitMessages(5200, 71);
    }
    EXPECT_EQ(codes[1], c.code);
    EXPECT_EQ(codes[0], c.code);
    EXPECT_EQ(messages[1], c.code == Integrator::kVelocityLimit ? 1 : 0);
    EXPECT_EQ(messages[0], messages[1]);
  }
}

// A pass that carries the multipliers leaves the nodes' reactions of the last full evaluation as they
// are (it solves none) and the elements' own rows and errors too (its passes are made into lent arrays:
// they are made again when next asked), and derivatives beyond the acceleration limit fail it with
// one desk message, wherever the atoms lie in the chain; an own residual within the limit is that of a
// pass that finds nothing beyond it.
TEST_F(ImplicitTest, MultiplierPassKeepsReactionsAndChecksTheAccelerationLimit) {
  for (const std::vector<int>& beyond : std::vector<std::vector<int>>{{}, {0}, {9, 3}}) {
    SCOPED_TRACE(::testing::Message() << beyond.size() << " beyond the limit");
    velto::kernel_link::SetModelTime(0.0);
    GetInfoDesk()->SetTop(0);
    ConstrainedModel m;
    BuildChain(m);
    m.model.lendFrom = 0;  // (a chain this short keeps its passes in its own arrays otherwise)
    std::vector<double> y, dy;
    const double t = 0.0, h = 1e-3;
    ASSERT_NO_FATAL_FAILURE(ChainAtRest(m, y, dy, h));
    const int atoms = m.model.GetAtomCount();
    std::vector<strength> reactions;
    std::vector<std::vector<strength>> rows;
    std::vector<double> errors;
    for (const auto& j : m.joints) {
      for (int row = 0; row < j->RowCount(); ++row) errors.insert(errors.end(), {j->posErrors.v[row], j->velErrors.v[row]});
      for (int k = 0; k < j->NodeCount(); ++k) {
        reactions.push_back(j->NodeReaction(k));
        rows.emplace_back(j->Node(k).worldRow.begin(), j->Node(k).worldRow.end());
        rows.emplace_back(j->Node(k).referenceRow.begin(), j->Node(k).referenceRow.end());
      }
    }
    ModelNewtonSystem system(m.model);
    ASSERT_TRUE(system.StartMultiplierPasses(t, h));
    system.TakeMultipliers(false);
    for (int a = 0; a < atoms; ++a) y[7 * a + 1] += 1e-4;
    std::vector<double> d(dy.begin() + 7 * atoms, dy.end()), r(d.size(), 0.0), again(d.size(), 0.0);
    m.model.accLimit = 1e3;
    for (int a : beyond) d[6 * static_cast<std::size_t>(a) + 4] = 2e3;
    const int code = system.MultiplierResidual(t, y.data(), d.data(), r.data(), true);
    EXPECT_EQ(code, beyond.empty() ? 0 : Integrator::kAccelerationLimit);
    EXPECT_EQ(CountImplicitMessages(5200, 72), beyond.empty() ? 0 : 1);
    const auto same = [](const strength& a, const strength& b) {
      return a.force.x == b.force.x && a.force.y == b.force.y && a.force.z == b.force.z && a.moment.x == b.moment.x &&
             a.moment.y == b.moment.y && a.moment.z == b.moment.z;
    };
    std::size_t i = 0, e = 0;
    for (const auto& j : m.joints) {
      EXPECT_FALSE(j->JacobianValid() || j->PositionErrorsValid());
      for (int row = 0; row < j->RowCount(); ++row, e += 2)
        EXPECT_TRUE(j->posErrors.v[row] == errors[e] && j->velErrors.v[row] == errors[e + 1]) << e;
      for (int k = 0; k < j->NodeCount(); ++k, ++i) {
        for (int row = 0; row < j->RowCount(); ++row)
          EXPECT_TRUE(same(j->Node(k).worldRow[row], rows[2 * i][row]) && same(j->Node(k).referenceRow[row], rows[2 * i + 1][row]))
              << i << " " << row;
        const strength& now = j->NodeReaction(k);
        const strength& before = reactions[i];
        EXPECT_TRUE(same(now, before)) << i;
      }
    }
    if (!beyond.empty()) continue;
    m.model.accLimit = 1e300;
    ASSERT_EQ(system.MultiplierResidual(t, y.data(), d.data(), again.data(), false), 0);
    for (std::size_t k = 0; k < r.size(); ++k) EXPECT_EQ(again[k], r[k]) << k;
  }
}

// Passes that carry the multipliers (their elements' passes made in their own arrays and in lent ones)
// against passes that take full evaluations, for Newmark and Park with automatic step and backward Euler
// with a constant step on the constrained models: the same steps and the same positions within the
// Newton tolerance's reach, and the same bit for bit with either arrays; the redundant loop makes every
// pass a full evaluation.
TEST_F(ImplicitTest, MultiplierPassesAgreeWithFullEvaluations) {
  for (const ConstrainedCase& c : kConstrainedCases) {
    for (const int method : {4, 6, 7}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", method " << method);
      std::vector<double> end[3];
      long steps[3] = {0, 0, 0};
      for (int own = 0; own < 3; ++own) {
        velto::kernel_link::SetModelTime(0.0);
        ConstrainedModel m;
        c.build(m);
        m.model.InitStateAssembler();
        if (own == 2) m.model.lendFrom = 0;
        auto* newton = static_cast<ModelNewtonSystem*>(m.model.GetImplicitSystem());
        newton->UseMultiplierPasses(own >= 1);
        Integrator in = ImplicitMethod(method, 1e-3, 1e-6, 1e-8, 0.01);
        ASSERT_EQ(StepModel(m.model, in, 0.1), 0);
        steps[own] = in.GetStepCount();
        EXPECT_EQ(newton->GetMultiplierResiduals() > 0, own >= 1 && c.regular);
        for (int a = 0; a < m.model.GetAtomCount(); ++a) {
          const vector3 p = m.model.GetAtom(a)->GetOrigin();
          end[own].insert(end[own].end(), {p.x, p.y, p.z});
        }
      }
      EXPECT_EQ(steps[1], steps[0]);
      EXPECT_EQ(steps[2], steps[1]);
      ASSERT_EQ(end[0].size(), end[1].size());
      for (std::size_t k = 0; k < end[0].size(); ++k) EXPECT_NEAR(end[1][k], end[0][k], 1e-9) << k;
      EXPECT_TRUE(end[2] == end[1]);
    }
  }
}

// A chain of five bars hinged end to end (about y) swinging from the horizontal, each bar of 50 kg and
// 1 m with an inertia of 1e-8 kg·m² about its own axis (x): the angular acceleration about that axis
// carries the round-off of the moments divided by 1e-8. Newmark and Park, with constant and automatic
// step, run 1 s: a constant-step run takes its 1e-3 s in every step, and the energy holds within 2e-4
// of the energy released (Park's method damps a little).
TEST_F(ImplicitTest, SmallInertiaAboutABarsAxis) {
  DownGravity gravity;
  for (int method : {3, 4, 5, 6}) {
    SCOPED_TRACE(method);
    velto::kernel_link::SetModelTime(0.0);
    GetInfoDesk()->SetTop(0);
    const int n = 5;
    const double l = 1.0, m = 50.0;
    std::vector<std::unique_ptr<PairElement>> hinges;
    mvkGearModel model;
    model.SetGravity(&gravity);
    IAtom* previous = &model.GetGround();
    for (int i = 0; i < n; ++i) {
      IAtom* bar = model.AddRigidAtom(nullptr, m, vector3(1e-8, m * l * l / 12, m * l * l / 12),
                                      Frame(vector3(l * i + l / 2, 0, 0)));
      hinges.push_back(MakeHinge(previous, bar, vector3(l * i, 0, 0), i % 2 ? vector3(0, 0.6, 0.8) : vector3(0, 1, 0)));
      model.AddElement(hinges.back().get());
      previous = bar;
    }
    model.InitStateAssembler();
    const auto energy = [&] {
      double e = 0.0;
      for (int i = 0; i < model.GetAtomCount(); ++i) {
        const IAtom& a = *model.GetAtom(i);
        const vector3& v = a.GetVelocity();
        const vector3& w = a.GetOmegaLocal();
        const vector3& I = a.GetInertia();
        e += 0.5 * a.GetMass() * VxV(v, v) + 0.5 * (I.x * w.x * w.x + I.y * w.y * w.y + I.z * w.z * w.z) +
             a.GetMass() * kGravity * a.GetOrigin().z;
      }
      return e;
    };
    const double e0 = energy();
    Integrator in = ImplicitMethod(method, 1e-3, 1e-6, 1e-8, 0.01);
    double drift = 0.0;
    ASSERT_EQ(StepModel(model, in, 1.0, [&](double) { drift = std::max(drift, std::fabs(energy() - e0)); }), 0);
    if (!in.IsAutomatic()) {
      EXPECT_EQ(in.GetStepCount(), 1000);
    }
    EXPECT_LE(drift, 2e-4 * m * n * kGravity * n * l / 2);
  }
}

// A looser tolerance never costs more: a chain of 100 links (1 kg, 0.1 m) hinged end to end, released
// from the horizontal, 0.2 s with Park's and Newmark's methods at automatic step: from 1e-5 to 1e-2,
// neither the accepted steps, the Newton passes, the factorisations nor the computations of the force
// and the rows' derivatives grow as the tolerance loosens. The step grows no further than the passes
// keep converging briskly and halves when they crawl, so the longer steps of the looser tolerances do
// not run into diverging passes, fresh derivatives and halvings; nor do the trials rejected grow from
// 1e-4 on. Where passes diverge, the rows' derivatives they bring in (two dozen sweeps of the rows) are
// computed no more often than the force derivatives are refreshed, not at every matrix.
TEST_F(ImplicitTest, LooserToleranceCostsNoMore) {
  DownGravity gravity;
  for (int method : {6, 4}) {
    SCOPED_TRACE(method);
    // Per tolerance: steps, passes, factorisations, force derivatives, rows' derivatives, rejections.
    std::vector<std::array<long, 6>> costs;
    for (double tol : {1e-5, 1e-4, 1e-3, 1e-2}) {
      SCOPED_TRACE(tol);
      velto::kernel_link::SetModelTime(0.0);
      GetInfoDesk()->SetTop(0);
      const double l = 0.1;
      std::vector<std::unique_ptr<PairElement>> hinges;
      mvkGearModel model;
      model.SetGravity(&gravity);
      IAtom* previous = &model.GetGround();
      for (int i = 0; i < 100; ++i) {
        IAtom* link = model.AddRigidAtom(nullptr, 1.0, vector3(l * l / 12, l * l / 12, 1e-4), Frame(vector3(l * i + l / 2, 0, 0)));
        hinges.push_back(MakeHinge(previous, link, vector3(l * i, 0, 0), vector3(0, 1, 0)));
        model.AddElement(hinges.back().get());
        previous = link;
      }
      model.InitStateAssembler();
      Integrator in = ImplicitMethod(method, 1e-3, tol, 1e-8, 0.1);
      ASSERT_EQ(StepModel(model, in, 0.2), 0);
      const long rows = static_cast<ModelNewtonSystem*>(model.GetImplicitSystem())->GetRowDerivativeCount();
      EXPECT_LE(rows, in.GetDerivativeCount());
      costs.push_back({in.GetStepCount(), in.GetNewtonPassCount(), in.GetFactorizationCount(),
                       in.GetDerivativeCount(), rows, in.GetRejectionCount()});
      if (costs.size() < 2) continue;
      const std::array<long, 6>& tighter = costs[costs.size() - 2];
      const char* names[6] = {"steps", "passes", "factorisations", "force derivatives", "rows' derivatives", "rejections"};
      for (int k = 0; k < 6; ++k) {
        if (k < 5 || costs.size() > 2) {
          EXPECT_LE(costs.back()[k], tighter[k]) << names[k];
        }
      }
    }
  }
}
