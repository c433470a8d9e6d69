// The equations of motion of a free flexible body: a steel beam reduced to its bending modes, set
// spinning and vibrating with no load, keeps its linear and angular momentum and its energy; under its
// weight the momenta change by the impulses of the weight and the energy counts its potential.
#include "elements/flex/FlexBodyData.h"
#include "elements/flex/FlexDynamics.h"
#include "kernel/KernelState.h"
#include "tests/flex/BeamModelFiles.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace velto::test {
namespace {

using velto::flex::FlexBodyData;
using velto::flex::FlexModalDynamics;

// The state: origin x (world), unit quaternion (w, x, y, z) of R, v and ω (frame axes), q, q̇.
struct State {
  vector3 x;
  std::array<double, 4> p{1, 0, 0, 0};
  vector3 v, w;
  std::vector<double> q, qdot;
};

matrix Rotation(const std::array<double, 4>& p) {
  const double a = p[0], b = p[1], c = p[2], d = p[3];
  return matrix::FromRows(a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c),  //
                          2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b),  //
                          2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d);
}

struct Rate {
  vector3 x, v, w;
  std::array<double, 4> p{};
  std::vector<double> q, qdot;
};

// Uniform gravity in world axes (none by default).
vector3 gWorld;

Rate Derivative(FlexModalDynamics& dyn, const State& s) {
  Rate r;
  const matrix R = Rotation(s.p);
  vector3 F, N;
  std::vector<double> Q(s.q.size(), 0.0);
  dyn.GravityForces(R.MulTV(gWorld), s.q.data(), F, N, Q.data());
  r.x = R * s.v;
  const auto& p = s.p;
  const vector3& w = s.w;
  r.p = {0.5 * (-p[1] * w.x - p[2] * w.y - p[3] * w.z), 0.5 * (p[0] * w.x + p[2] * w.z - p[3] * w.y),
         0.5 * (p[0] * w.y + p[3] * w.x - p[1] * w.z), 0.5 * (p[0] * w.z + p[1] * w.y - p[2] * w.x)};
  r.q = s.qdot;
  r.qdot.assign(s.q.size(), 0.0);
  dyn.Accelerations(s.v, s.w, s.q.data(), s.qdot.data(), F, N, Q.data(), r.v, r.w, r.qdot.data());
  return r;
}

State Advance(const State& s, const Rate& r, double h) {
  State t = s;
  t.x = s.x + h * r.x;
  t.v = s.v + h * r.v;
  t.w = s.w + h * r.w;
  for (int i = 0; i < 4; ++i) t.p[i] += h * r.p[i];
  for (std::size_t i = 0; i < s.q.size(); ++i) t.q[i] += h * r.q[i], t.qdot[i] += h * r.qdot[i];
  return t;
}

State Rk4(FlexModalDynamics& dyn, const State& s, double h) {
  const Rate k1 = Derivative(dyn, s);
  const Rate k2 = Derivative(dyn, Advance(s, k1, h / 2));
  const Rate k3 = Derivative(dyn, Advance(s, k2, h / 2));
  const Rate k4 = Derivative(dyn, Advance(s, k3, h));
  State t = s;
  auto comb = [&](auto get) { return (get(k1) + 2.0 * get(k2) + 2.0 * get(k3) + get(k4)) * (h / 6.0); };
  t.x = s.x + comb([](const Rate& r) { return r.x; });
  t.v = s.v + comb([](const Rate& r) { return r.v; });
  t.w = s.w + comb([](const Rate& r) { return r.w; });
  double norm = 0;
  for (int i = 0; i < 4; ++i) {
    t.p[i] += (k1.p[i] + 2 * k2.p[i] + 2 * k3.p[i] + k4.p[i]) * h / 6;
    norm += t.p[i] * t.p[i];
  }
  for (double& x : t.p) x /= std::sqrt(norm);
  for (std::size_t i = 0; i < s.q.size(); ++i) {
    t.q[i] += (k1.q[i] + 2 * k2.q[i] + 2 * k3.q[i] + k4.q[i]) * h / 6;
    t.qdot[i] += (k1.qdot[i] + 2 * k2.qdot[i] + 2 * k3.qdot[i] + k4.qdot[i]) * h / 6;
  }
  return t;
}

// World momentum, angular momentum about the world origin, energy.
void Invariants(FlexModalDynamics& dyn, const State& s, vector3& P, vector3& L, double& E) {
  vector3 pv, pw;
  dyn.Momentum(s.v, s.w, s.q.data(), s.qdot.data(), pv, pw);
  const matrix R = Rotation(s.p);
  P = R * pv;
  L = VvV(s.x, P) + R * pw;
  E = dyn.KineticEnergy(s.v, s.w, s.q.data(), s.qdot.data()) + dyn.StrainEnergy(s.q.data()) -
      VxV(gWorld, dyn.Mass().B11()(0, 0) * s.x + R * dyn.FirstMoment(s.q.data()));
}

TEST(FlexDynamics, FreeBodyKeepsMomentumAndEnergyInEveryOrderWithAndWithoutGravity) {
  GetInfoDesk()->SetTop(0);
  BeamModelFiles beam;
  beam.elements = 12;
  beam.modes = 4;
  beam.tipInBoundary = false;
  ASSERT_TRUE(beam.Build());
  TempDir dir;
  WriteFile(dir / "beam.bdf", beam.Bulk());
  WriteFile(dir / "beam.pch", beam.Punch());
  FlexBodyData data(kvstring((dir / "beam.bdf").c_str()), kvstring((dir / "beam.pch").c_str()));
  ASSERT_TRUE(data.Load(true, true));
  ASSERT_TRUE(data.SetSelectedModes({0, 1, 2, 3}));
  velto::flex::LinkStructure links;
  FlexBodyData::BuildLinkStructure({{}}, {}, links);

  const int saved = velto::kernel::GetMassTermsOrder();
  for (const double gz : {0.0, -9.81})
  for (int order : {0, 1, 2}) {
    gWorld = {0.0, 0.0, gz};
    velto::kernel::SetMassTermsOrder(order);
    int index = -1;
    bool changed = false;
    data.ClearVariants();
    FlexModalDynamics dyn;
    ASSERT_TRUE(data.PrepareAtom(links, &dyn, nullptr, index, changed, false));
    ASSERT_EQ(dyn.H(), 4);
    ASSERT_EQ(dyn.Basis().size(), 4u);
    ASSERT_EQ(dyn.Links(), links);

    State s;
    s.x = {0.2, -0.1, 0.3};
    s.v = {0.1, 0.0, 0.2};
    s.w = {0.3, 2.0, 1.0};
    s.q = {0.0, 0.0, 0.0, 0.0};
    s.qdot = {0.05, -0.03, 0.02, 0.01};
    vector3 P0, L0, P, L;
    double E0 = 0, E = 0;
    Invariants(dyn, s, P0, L0, E0);
    // RK4; 0.2 s is about two periods of the lowest mode (the integrator's own energy error falls as h⁵
    // and stays below 1e-8 here, in order 0 under gravity too).
    const double h = 1.25e-5;
    const int steps = 16000;
    // Under gravity the momentum grows by m g t and the angular momentum about the world origin by
    // ∫ X_c × m g dt; the energy counts the potential of the weight.
    vector3 dL;
    const double m = dyn.Mass().B11()(0, 0);
    auto torque = [&](const State& x) {
      return VvV(m * x.x + Rotation(x.p) * dyn.FirstMoment(x.q.data()), gWorld);
    };
    for (int k = 0; k < steps; ++k) {
      const State next = Rk4(dyn, s, h);
      dL = dL + (h / 2) * (torque(s) + torque(next));  // trapezoid, checked to its own error below
      s = next;
    }
    Invariants(dyn, s, P, L, E);
    const vector3 gain = (m * h * steps) * gWorld;
    EXPECT_LT(EuclidNorm(P - P0 - gain), 1e-8 * EuclidNorm(P0)) << "order " << order << ", g " << gz;
    EXPECT_LT(EuclidNorm(L - L0 - dL), (gz == 0.0 ? 1e-8 : 1e-6) * EuclidNorm(L0)) << "order " << order << ", g " << gz;
    EXPECT_NEAR(E / E0, 1.0, 1e-8) << "order " << order << ", g " << gz;
    // The body did deform and turn.
    EXPECT_GT(std::fabs(s.q[0]) + std::fabs(s.q[1]), 1e-5);
  }
  velto::kernel::SetMassTermsOrder(saved);
}

}  // namespace
}  // namespace velto::test
