// A chain of N links of 1 kg and 0.1 m hinged end to end about y, lying along x from the ground, under
// gravity: the kernel's model of the constrained-chain benchmarks, built directly in the kernel. The links
// are slender rods unless given their inertia (the generated chain project's links are spheres of 0.01 m
// at their middles: SphereLinkInertia).
#pragma once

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

struct HingedChain {
  velto::test::DownGravity gravity;
  std::vector<std::unique_ptr<velto::test::PairElement>> hinges;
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
      hinges.push_back(velto::test::MakeHinge(previous, link, vector3(l * i, 0, 0), vector3(0, 1, 0)));
      model.AddElement(hinges.back().get());
      previous = link;
    }
    model.InitStateAssembler();
  }
};

}  // namespace velto::bench
