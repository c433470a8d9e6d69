// Cost of one state of a constraint element: ResetState and the four passes of a revolute-like element
// (point coincidence, three rows, and two perpendicularity rows between two rigid atoms).
#include "kernel/Atoms.h"
#include "kernel/Constraint.h"
#include "kernel/ConstraintEquations.h"

#include <benchmark/benchmark.h>

namespace {

class Revolute : public constraint {
 public:
  Revolute(IAtom* a, IAtom* b) {
    Allocate(2, 5);
    kvcFlags = KVC_ENABLED | KVC_REACTIONS | KVC_POSITION_ROWS | KVC_VELOCITY_ROWS | KVC_JOINT;
    for (int r = 0; r < 5; ++r) RowFlags(r) = ROW_ACTIVE | ROW_CLASS_A | ROW_REPORT_POS | ROW_REPORT_VEL | ROW_JOINT;
    Node(0).atom = a;
    Node(1).atom = b;
    Node(0).local = trans(vector3(0.1, 0.2, 0.3), REPundo(0.1, 0.2, 0.3));
    Node(1).local = trans(vector3(-0.2, 0.0, 0.4), REPundo(-0.3, 0.1, 0.2));
  }
  std::int16_t GetBodyCount() override { return 2; }
  mvkPassport* GetBody(std::int16_t) override { return nullptr; }

  bool calcJacobianVirtual() override {
    Axes();
    PointJacobian(*this, 0, 0, 1);
    CrossJacobian(*this, 3, 0, 1, VvV(ua_, wx_));
    CrossJacobian(*this, 4, 0, 1, VvV(ua_, wy_));
    return true;
  }
  bool calcErrPosVirtual() override {
    Axes();
    PointPosError(*this, 0, 0, 1);
    CrossPosError(*this, 3, 0, ua_, 1, wx_);
    CrossPosError(*this, 4, 0, ua_, 1, wy_);
    return true;
  }
  bool calcErrVelVirtual() override {
    PointVelError(*this, 0, 0, 1);
    CrossVelError(*this, 3, 0, 1, VvV(ua_, wx_));
    CrossVelError(*this, 4, 0, 1, VvV(ua_, wy_));
    return true;
  }
  bool calcAccTermsVirtual() override {
    PointAccTerms(*this, 0, 0, 1);
    CrossAccTerms(*this, 3, 0, ua_, 1, wx_);
    CrossAccTerms(*this, 4, 0, ua_, 1, wy_);
    return true;
  }

 private:
  void Axes() {
    const matrix Ma = Node(0).atom->GetRotation() * Node(0).local.rotation;
    const matrix Mb = Node(1).atom->GetRotation() * Node(1).local.rotation;
    ua_ = Ma.GetCol(2);
    wx_ = Mb.GetCol(0);
    wy_ = Mb.GetCol(1);
  }
  vector3 ua_, wx_, wy_;
};

void BM_RevoluteState(benchmark::State& state) {
  IAtom a(2.0, {0.5, 0.7, 1.1}), b(3.0, {0.9, 0.4, 1.3});
  a.SetPosition(trans({0.1, 0.2, 0.3}, REPundo(0.4, -0.2, 0.9)));
  a.SetVelocity({0.3, -0.1, 0.2}, {1.0, 0.5, -0.7});
  b.SetPosition(trans({0.5, 0.1, -0.3}, REPundo(-0.1, 0.6, 0.2)));
  b.SetVelocity({-0.2, 0.4, 0.1}, {0.2, -1.1, 0.3});
  Revolute joint(&a, &b);
  for (auto _ : state) {
    joint.ResetState();
    joint.UpdatePositionErrors();
    joint.UpdateJacobian();
    joint.UpdateVelocityErrors();
    joint.UpdateAccTerms();
    benchmark::DoNotOptimize(joint.atomAccTerms.v[4]);
  }
}
BENCHMARK(BM_RevoluteState);

}  // namespace
