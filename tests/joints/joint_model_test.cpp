// Joints in the computational model: a real hinge under the reaction solver (pendulum period), and the
// rigid groups of frozen and rigid joints made into rigid links by the model build.
#include "elements/joints/AxisJoints.h"
#include "elements/joints/JointMakers.h"
#include "elements/joints/RigidLink.h"

#include "kernel/ProjectRun.h"
#include "elements/bodies/Body.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/kernel/ConstrainedTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"

#include <memory>

namespace velto::test {
namespace {

class JointModel : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
  }
  void TearDown() override {
    if (prj) prj->DeleteModel();
    velto::kernel::GetModelBuilders().addBody = nullptr;
    GeometryTest::TearDown();
  }
  joint* J(const char* name) { return dynamic_cast<joint*>(Find(name)); }
  KernelStateGuard guard_;
};

// The rotational joint's own rows hold a bob of 1 kg on a 1 m rod released horizontally: the period is
// 4√(L/g)·K(sin π/4) = 2.3682463 s and the rod force at the bottom 3mg.
TEST_F(JointModel, HingedPendulum) {
  ASSERT_EQ(Read("body g=body(  );\n"
                 "body bob=body(  );\n"
                 "point p=point( 0 [m], 0 [m], 0 [m] );\n"
                 "vector ay=vector( 0 [m], 1 [m], 0 [m] );\n"
                 "joint rot=rotational( g, bob, p, ay );\n"),
            0);
  joint* rot = J("rot");
  ASSERT_TRUE(rot->Build());
  ASSERT_TRUE(rot->Fixation());
  DownGravity gravity;
  mvkGearModel model;
  model.SetGravity(&gravity);
  model.SetGroundBody(Find("g"), trans());
  IAtom* bob = model.AddRigidAtom(Find("bob"), 1.0, vector3(1e-6, 1e-6, 1e-6), Frame(vector3(1, 0, 0)));
  ASSERT_TRUE(model.BindNodes(rot));
  model.AddElement(rot);
  model.InitStateAssembler();
  Integrator in;
  ASSERT_TRUE(in.SetParameters(2, 0.0, 1e-3, 1e-8, 0.05, 1e-10, 1e-10));
  std::vector<double> crossings;
  double lastT = 0.0, lastX = 1.0, force = 0.0, best = 1.0;
  ASSERT_EQ(StepModel(model, in, 2.5,
                      [&](double t) {
                        const double x = bob->GetOrigin().x;
                        if (lastX * x < 0.0) crossings.push_back(lastT + (t - lastT) * lastX / (lastX - x));
                        lastT = t;
                        lastX = x;
                        if (std::fabs(x) < best) {
                          best = std::fabs(x);
                          force = EuclidNorm(rot->NodeReaction(1).force);
                        }
                      }),
            0);
  ASSERT_GE(crossings.size(), 2u);
  EXPECT_NEAR(2.0 * (crossings[1] - crossings[0]), 2.3682463, 1e-4);
  EXPECT_NEAR(force, 3.0 * kGravity, 1e-3);
  model.RemoveElement(rot);
}

// A rigid joint over b1, b2, b3 and a frozen hinge between b3 and b4 make one group of four bodies: the
// model gets three rigid links from b1 and none of the joints' own rows; the group then falls and tumbles
// with the bodies' relative poses kept to 1e-9.
TEST_F(JointModel, RigidGroupsBecomeRigidLinks) {
  ASSERT_EQ(Read("body b1=body(  );\n"
                 "body b2=body(  );\n"
                 "body b3=body(  );\n"
                 "body b4=body(  );\n"
                 "point p=point( 0 [m], 0 [m], 0 [m] );\n"
                 "vector ay=vector( 0 [m], 1 [m], 0 [m] );\n"
                 "joint rg=rigid( list( b1, b2, b3 ) );\n"
                 "joint rot=rotational( b3, b4, p, ay );\n"),
            0);
  const char* names[] = {"b1", "b2", "b3", "b4"};
  const trans placed[] = {trans(vector3(0, 0, 0), REPundo(0.1, 0.2, 0.3)), trans(vector3(1, 0, 0)),
                          trans(vector3(0, 1, 0.5), REPundo(0, 0.4, 0)), trans(vector3(0.3, 0.2, -1))};
  for (int i = 0; i < 4; ++i) *AsBody(Find(names[i]))->GetTrans() = placed[i];
  ASSERT_TRUE(J("rg")->Build());
  ASSERT_TRUE(J("rot")->Build());
  ASSERT_TRUE(J("rg")->Fixation());
  ASSERT_TRUE(J("rot")->Fixation());
  J("rot")->SetActive(false);  // frozen
  velto::kernel::GetModelBuilders().addBody = [](mvkGearModel& model, mvkPassport* b, bool) {
    const trans T = *AsBody(b)->GetTrans();
    return model.AddRigidAtom(b, 1.0, vector3(0.1, 0.2, 0.3), T, vector3(0.5, 0, 0), vector3(0.3, -0.2, 1.0)) !=
           nullptr;
  };
  prj->RebuildTypeIndex();
  prj->RebuildJointIndex();
  ASSERT_TRUE(prj->MakeModel());
  mvkGearModel& model = *prj->GetModel();
  ASSERT_EQ(prj->GetJointCount(), 2) << prj->GetBodyCount();
  ASSERT_EQ(model.GetElementCount(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* link = dynamic_cast<mvkRigidLink*>(model.GetElement(i));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetBody(0), Find("b1"));
    EXPECT_EQ(link->GetBody(1), Find(names[i + 1]));
  }
  // Velocities of one rigid motion: b1's, carried to the others' centres.
  IAtom* a1 = GetIAtom(model.FindAtom(Find("b1")));
  const vector3 w = a1->GetOmega();
  for (int i = 1; i < 4; ++i) {
    IAtom* a = GetIAtom(model.FindAtom(Find(names[i])));
    a->SetVelocity(a1->GetVelocity() + VvV(w, a->GetOrigin() - a1->GetOrigin()), VxM(w, a->GetRotation()));
  }
  DownGravity gravity;
  model.SetGravity(&gravity);
  model.InitStateAssembler();
  Integrator in;
  ASSERT_TRUE(in.SetParameters(2, 0.0, 1e-3, 1e-8, 0.05, 1e-10, 1e-10));
  prj->SetFixed(true);  // the research state, in which the joints' coordinate variables evaluate
  ASSERT_EQ(StepModel(model, in, 1.0), 0);
  prj->SetFixed(false);
  EXPECT_GT(EuclidNorm(a1->GetOrigin() - placed[0].origin), 1.0);  // it fell
  for (int i = 1; i < 4; ++i) {
    IAtom* a = GetIAtom(model.FindAtom(Find(names[i])));
    const trans before = iAxA(placed[0], placed[i]);
    const trans now = iAxA(a1->GetTrans(), a->GetTrans());
    EXPECT_LE(EuclidNorm(now.origin - before.origin), 1e-9) << names[i];
    EXPECT_LE(EuclidNorm(REPdo(iAxA(now.rotation, before.rotation))), 1e-9) << names[i];
  }
}

}  // namespace
}  // namespace velto::test
