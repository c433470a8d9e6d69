// A chain of N links of 1 kg and 0.1 m hinged end to end about y, lying along x from the ground, under
// gravity: the kernel's model of the constrained-chain benchmarks, built directly in the kernel. The links
// are slender rods unless given their inertia (the generated chain project's links are spheres of 0.01 m
// at their middles: SphereLinkInertia). The hinges are ChainHinge: the rows of the kernel tests' hinge
// (velto::test::MakeHinge) made as the program's rotational joint makes them.
#pragma once

#include "kernel/ConstraintEquations.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "model/KernelLink.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <memory>
#include <vector>

namespace velto::bench {

// The principal moment of inertia of a link of the generated chain project (bench/support/ChainProject.h):
// a sphere of 1 kg and 0.01 m radius.
inline vector3 SphereLinkInertia() {
  const double j = 0.4 * 0.01 * 0.01;
  return vector3(j, j, j);
}

// A revolute hinge about the nodes' x axis: the points coincide and the second node does not turn about
// the first node's y and z axes. Its rows are those of velto::test::MakeHinge, and it takes the first
// node's world y and z axes once per position pass, as the program's rotational joint does (every
// other pass follows a position pass at the same positions); the test hinge takes them again in every
// pass, through calls of its callbacks, which made the benchmark's step dearer than the program's joints
// make it.
class ChainHinge : public constraint {
 public:
  ChainHinge(IAtom* a, IAtom* b, const vector3& point, const vector3& axis) {
    Allocate(2, 5);
    kvcFlags = KVC_ENABLED | KVC_REACTIONS | KVC_POSITION_ROWS | KVC_VELOCITY_ROWS;
    for (int r = 0; r < 5; ++r) RowFlags(r) = ROW_ACTIVE | ROW_CLASS_A;
    Node(0).atom = a;
    Node(1).atom = b;
    const trans placement = velto::test::Frame(point, velto::test::AxisFrame(axis));
    SetNodeTrans(0, placement);
    SetNodeTrans(1, placement);
  }

  std::int16_t GetBodyCount() override { return 2; }
  mvkPassport* GetBody(std::int16_t) override { return nullptr; }

  bool calcErrPosVirtual() override {
    y_ = FirstNodeAxis(1);
    z_ = FirstNodeAxis(2);
    RevolutePosError(*this, 0, 0, y_, z_, 1, 0);
    return true;
  }
  bool calcJacobianVirtual() override {
    RevoluteJacobian(*this, 0, 0, y_, z_, 1);
    return true;
  }
  bool calcErrVelVirtual() override {
    RevoluteVelError(*this, 0, 0, y_, z_, 1);
    return true;
  }
  bool calcAccTermsVirtual() override {
    RevoluteAccTerms(*this, 0, 0, y_, z_, 1);
    return true;
  }

 private:
  // The first node's local axis i in world axes, M·e_i.
  vector3 FirstNodeAxis(int i) const {
    const ConstraintNode& n = Node(0);
    const matrix& L = n.local.rotation;
    return n.atom->GetRotation() * vector3(L.a[0][i], L.a[1][i], L.a[2][i]);
  }

  vector3 y_, z_;
};

struct HingedChain {
  velto::test::DownGravity gravity;
  std::vector<std::unique_ptr<ChainHinge>> hinges;
  mvkGearModel model;

  explicit HingedChain(int n) : HingedChain(n, vector3(0.1 * 0.1 / 12.0, 0.1 * 0.1 / 12.0, 1e-4)) {}

  HingedChain(int n, const vector3& inertia) {
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
    model.SetGravity(&gravity);
    const double l = 0.1;
    IAtom* previous = &model.GetGround();
    for (int i = 0; i < n; ++i) {
      IAtom* link = model.AddRigidAtom(nullptr, 1.0, inertia,
                                       velto::test::Frame(vector3(l * i + l / 2, 0, 0)));
      hinges.push_back(std::make_unique<ChainHinge>(previous, link, vector3(l * i, 0, 0), vector3(0, 1, 0)));
      model.AddElement(hinges.back().get());
      previous = link;
    }
    model.InitStateAssembler();
  }
};

}  // namespace velto::bench
