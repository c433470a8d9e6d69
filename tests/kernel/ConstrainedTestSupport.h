// Constrained models of the kernel tests: hinges, sliders and a driven crank written with the row
// library on test elements, and a stepping loop that records each accepted state.
#pragma once

#include "kernel/ConstraintEquations.h"
#include "kernel/GearModel.h"
#include "model/Gravity.h"
#include "model/KernelLink.h"
#include "tests/kernel/ConstraintTestSupport.h"

#include <functional>
#include <memory>
#include <vector>

namespace velto::test {

constexpr double kGravity = 9.80665;

struct DownGravity : GravityBase {
  vector3 g{0.0, 0.0, -kGravity};
  vector3& GetAcceleration(const vector3&, vector3& out) override { return out = g; }
};

inline trans Frame(const vector3& origin, const matrix& rotation = matrix::Identity()) { return trans(origin, rotation); }

// A rotation that takes x to the unit vector d (any one of them).
inline matrix AxisFrame(const vector3& d) {
  const vector3 x = UnitVector(d);
  const vector3 helper = std::fabs(x.z) < 0.9 ? vector3(0, 0, 1) : vector3(1, 0, 0);
  const vector3 y = UnitVector(VvV(helper, x));
  const vector3 z = VvV(x, y);
  matrix R;
  R.SetCol(0, x);
  R.SetCol(1, y);
  R.SetCol(2, z);
  return R;
}

// A two-node element placed at a world point with its node x axes along a world direction; the rows
// are set by Make* below. Nodes are bound to the atoms as they stand now.
inline std::unique_ptr<PairElement> PlacedElement(int rows, IAtom* a, IAtom* b, const vector3& point,
                                                  const vector3& axis) {
  auto e = std::make_unique<PairElement>(rows, a, b);
  const trans placement = Frame(point, AxisFrame(axis));
  e->SetNodeTrans(0, placement);
  e->SetNodeTrans(1, placement);
  return e;
}

// A revolute hinge: point coincidence, no rotation about the node's y and z axes.
inline std::unique_ptr<PairElement> MakeHinge(IAtom* a, IAtom* b, const vector3& point, const vector3& axis) {
  auto e = PlacedElement(5, a, b, point, axis);
  PairElement* p = e.get();
  p->pos = [](PairElement& c) {
    PointPosError(c, 0, 0, 1);
    AxisPosErrorAngle(c, 3, 0, c.NodeAxis(0, 1), 1, 0);
    AxisPosErrorAngle(c, 4, 0, c.NodeAxis(0, 2), 1, 0);
  };
  p->jacobian = [](PairElement& c) {
    PointJacobian(c, 0, 0, 1);
    AxisJacobian(c, 3, 0, c.NodeAxis(0, 1), 1);
    AxisJacobian(c, 4, 0, c.NodeAxis(0, 2), 1);
  };
  p->vel = [](PairElement& c) {
    PointVelError(c, 0, 0, 1);
    AxisVelError(c, 3, 0, c.NodeAxis(0, 1), 1);
    AxisVelError(c, 4, 0, c.NodeAxis(0, 2), 1);
  };
  p->acc = [](PairElement& c) {
    PointAccTerms(c, 0, 0, 1);
    AxisAccTerms(c, 3, 0, c.NodeAxis(0, 1), 1);
    AxisAccTerms(c, 4, 0, c.NodeAxis(0, 2), 1);
  };
  return e;
}

// A slider along the node's x axis: no relative rotation, node 1 on the lines along y0 and z0.
inline std::unique_ptr<PairElement> MakeSlider(IAtom* a, IAtom* b, const vector3& point, const vector3& axis) {
  auto e = PlacedElement(5, a, b, point, axis);
  PairElement* p = e.get();
  p->pos = [](PairElement& c) {
    LockPosError(c, 0, 0, 1);
    LinePosError(c, 3, 0, c.NodeAxis(0, 1), 1);
    LinePosError(c, 4, 0, c.NodeAxis(0, 2), 1);
  };
  p->jacobian = [](PairElement& c) {
    LockJacobian(c, 0, 0, 1);
    LineJacobian(c, 3, 0, c.NodeAxis(0, 1), 1);
    LineJacobian(c, 4, 0, c.NodeAxis(0, 2), 1);
  };
  p->vel = [](PairElement& c) {
    LockVelError(c, 0, 0, 1);
    LineVelError(c, 3, 0, c.NodeAxis(0, 1), 1);
    LineVelError(c, 4, 0, c.NodeAxis(0, 2), 1);
  };
  p->acc = [](PairElement& c) {
    LockAccTerms(c, 0, 0, 1);
    LineAccTerms(c, 3, 0, c.NodeAxis(0, 1), 1);
    LineAccTerms(c, 4, 0, c.NodeAxis(0, 2), 1);
  };
  return e;
}

// Point coincidence (a spherical joint): rows 0-2.
inline std::unique_ptr<PairElement> MakeBall(IAtom* a, IAtom* b, const vector3& point) {
  auto e = PlacedElement(3, a, b, point, vector3(1, 0, 0));
  PairElement* p = e.get();
  p->pos = [](PairElement& c) { PointPosError(c, 0, 0, 1); };
  p->jacobian = [](PairElement& c) { PointJacobian(c, 0, 0, 1); };
  p->vel = [](PairElement& c) { PointVelError(c, 0, 0, 1); };
  p->acc = [](PairElement& c) { PointAccTerms(c, 0, 0, 1); };
  return e;
}

// No relative motion at all (a rigid link): point coincidence and rotation lock.
inline std::unique_ptr<PairElement> MakeWeld(IAtom* a, IAtom* b, const vector3& point) {
  auto e = PlacedElement(6, a, b, point, vector3(1, 0, 0));
  PairElement* p = e.get();
  p->pos = [](PairElement& c) {
    PointPosError(c, 0, 0, 1);
    LockPosError(c, 3, 0, 1);
  };
  p->jacobian = [](PairElement& c) {
    PointJacobian(c, 0, 0, 1);
    LockJacobian(c, 3, 0, 1);
  };
  p->vel = [](PairElement& c) {
    PointVelError(c, 0, 0, 1);
    LockVelError(c, 3, 0, 1);
  };
  p->acc = [](PairElement& c) {
    PointAccTerms(c, 0, 0, 1);
    LockAccTerms(c, 3, 0, 1);
  };
  return e;
}

// The turn of node 1 about node 0's x axis follows angle(t) = rate·t (an ideal rotational drive).
inline std::unique_ptr<PairElement> MakeDrive(IAtom* a, IAtom* b, const vector3& point, const vector3& axis,
                                              double rate) {
  auto e = PlacedElement(1, a, b, point, axis);
  PairElement* p = e.get();
  p->pos = [rate](PairElement& c) {
    AxisPosErrorAngle(c, 0, 0, c.NodeAxis(0, 0), 1, 1);
    c.posErrors.v[0] -= rate * velto::kernel_link::GetModelTime();
    c.posErrors.v[0] = std::remainder(c.posErrors.v[0], 2.0 * kvPI);
  };
  p->jacobian = [](PairElement& c) { AxisJacobian(c, 0, 0, c.NodeAxis(0, 0), 1); };
  p->vel = [rate](PairElement& c) {
    AxisVelError(c, 0, 0, c.NodeAxis(0, 0), 1);
    c.velErrors.v[0] -= rate;
  };
  p->acc = [](PairElement& c) { AxisAccTerms(c, 0, 0, c.NodeAxis(0, 0), 1); };
  return e;
}

// Steps a model from its current state to `end`, calling `record` after every accepted step (after the
// evaluation of the accepted state, as a run does). The first failure code ends it.
inline int StepModel(mvkGearModel& model, Integrator& in, double end,
                     const std::function<void(double)>& record = nullptr) {
  double t = velto::kernel_link::GetModelTime();
  std::vector<double> y;
  model.GetStateAssembler()->GetState(y);
  in.Reset();
  model.BeginRun();
  int code = model.Evaluate(t, y.data());
  while (code == 0 && t < end) {
    code = in.step1(model, t, y, end);
    if (code == 0) code = model.Evaluate(t, y.data());
    if (code != 0) break;
    velto::kernel_link::SetModelTime(t);
    model.AcceptStep();
    if (record) record(t);
  }
  return code;
}

}  // namespace velto::test
