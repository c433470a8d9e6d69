// A chain of N links of 1 kg and 0.1 m hinged end to end about y, lying along x from the ground, under
// gravity: the kernel's model of the constrained-chain benchmarks, built directly in the kernel.
#pragma once

#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "model/KernelLink.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <memory>
#include <vector>

namespace velto::bench {

struct HingedChain {
  velto::test::DownGravity gravity;
  std::vector<std::unique_ptr<velto::test::PairElement>> hinges;
  mvkGearModel model;

  explicit HingedChain(int n) {
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
    model.SetGravity(&gravity);
    const double l = 0.1;
    IAtom* previous = &model.GetGround();
    for (int i = 0; i < n; ++i) {
      IAtom* link = model.AddRigidAtom(nullptr, 1.0, vector3(l * l / 12.0, l * l / 12.0, 1e-4),
                                       velto::test::Frame(vector3(l * i + l / 2, 0, 0)));
      hinges.push_back(velto::test::MakeHinge(previous, link, vector3(l * i, 0, 0), vector3(0, 1, 0)));
      model.AddElement(hinges.back().get());
      previous = link;
    }
    model.InitStateAssembler();
  }
};

}  // namespace velto::bench
