// Force images of a 2 kg ball hung on a spring under gravity: the weight, the spring's load at the ball
// with and without a reduction point, the inertia force (which balances the other two: d'Alembert), an
// element switched off, the names in the body's table and when images are hidden.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Atoms.h"
#include "model/NameTable.h"
#include "elements/forces/ForceImage.h"
#include "elements/forces/Springs.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/GeometryCommon.h"

#include <gtest/gtest.h>

namespace velto::test {
namespace {

struct Scales : ForceImageView {
  double GetForceScale() const override { return 0.01; }
  double GetMomentScale() const override { return 0.1; }
};

// The ball's centre at the origin; the spring (free length 0.5 m) pulls it towards a, 1 m along y, with
// 100·(1 − 0.5) = 50 N.
const char* const kProject =
    "body g=body(  );\n"
    "body b=body(  );\n"
    "point a=point( 0 [m], 1 [m], 0 [m] );\n"
    "point c=point( 0 [m], 0 [m], 0 [m] );\n"
    "point r=point( 0.3 [m], 0 [m], 0 [m] );\n"
    "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
    "body g < ( a );\n"
    "body b < ( c, ball );\n"
    "set ground = g;\n"
    "vector down=vector( 0, 0, -1 );\n"
    "gravity gr=parallel( down );\n"
    "force spring1=spring( g, a, b, c, 100 [N/m], s0 = 0.5 [m] );\n";

void ExpectVector(const vector3& got, const vector3& want, double tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

class ForceImages : public ForceProjectFixture {
 protected:
  mvkGeomArrow* Arrow(mvkImageForce* image, int i) {
    return dynamic_cast<mvkGeomArrow*>(image->GetPrimitives().At(i));
  }
  Scales scales;
};

TEST_F(ForceImages, LoadsOfABallOnASpring) {
  project* p = OpenProject(kProject);
  ASSERT_NE(p, nullptr);
  body* b = B("b");
  auto* spring = dynamic_cast<ForceElement*>(Find("spring1"));
  auto* weight = new mvkImageForce(&scales, b);
  auto* inertia = new mvkImageForce(b, &scales);
  auto* load = new mvkImageForce(&scales, b, spring, 1);
  auto* ground = new mvkImageForce(&scales, B("g"), spring, 0);
  for (const char* name : {"gravity", "inertia", "spring1_2"}) EXPECT_GE(b->GetTableObject()->Find(name), 0) << name;
  EXPECT_GE(B("g")->GetTableObject()->Find("spring1_1"), 0);
  EXPECT_EQ(load->GetKind(), 114);
  EXPECT_TRUE(load->IsSame(*load));
  EXPECT_FALSE(load->IsSame(*ground));
  EXPECT_FALSE(weight->IsSame(*inertia));

  // Editing: hidden whatever the display code.
  load->Show();
  EXPECT_TRUE(load->IsHidden());

  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  ASSERT_TRUE(spring->Compute());
  // The weight: 2 kg × g from the mass centre.
  vector3 f, mo;
  weight->GetForce(f, mo);
  ExpectVector(f, vector3(0, 0, -19.6133), 1e-12, "weight");
  weight->UpdatePrimitives();
  ExpectVector(Arrow(weight, 0)->GetAxis(), vector3(0, 0, -0.196133), 1e-12, "weight arrow");
  ExpectVector(Arrow(weight, 0)->GetPoint(), vector3(), 1e-12, "weight arrow start");
  // The spring's load on the ball at its node: 50 N along y, no moment; on the ground the opposite.
  load->GetForce(f, mo);
  ExpectVector(f, vector3(0, 50, 0), 1e-9, "spring load");
  ExpectVector(mo, vector3(), 1e-9, "spring moment");
  ground->GetForce(f, mo);
  ExpectVector(f, vector3(0, -50, 0), 1e-9, "reaction on the ground");
  // Taken about the reduction point 0.3 m along x: the moment (A − P) × F = −0.3·50 about z.
  load->SetParameter(1, Find("r"), false);
  load->GetForce(f, mo);
  ExpectVector(mo, vector3(0, 0, -15), 1e-9, "moment about the reduction point");
  ExpectVector(load->GetPosition(), vector3(0.3, 0, 0), 1e-12, "drawn from the reduction point");
  load->UpdatePrimitives();
  ExpectVector(Arrow(load, 1)->GetAxis(), vector3(0, 0, -1.5), 1e-9, "moment arrow");

  // Shown only once accelerations exist, as the display code says.
  p->SetRunState(4);
  EXPECT_FALSE(load->IsHidden());
  load->Hide();
  EXPECT_TRUE(load->IsHidden());
  p->SetRunState(0);

  // After a short run the inertia force balances the weight and the spring's load.
  ASSERT_TRUE(p->RunIntegration(2, 0.05));
  ASSERT_TRUE(spring->Compute());
  vector3 w, s, in;
  weight->GetForce(w, mo);
  load->SetParameter(1, nullptr, false);
  load->GetForce(s, mo);
  inertia->GetForce(in, mo);
  ExpectVector(in, b->GetAtom()->GetAcceleration() * -2.0, 1e-9, "inertia");
  EXPECT_GT(EuclidNorm(in), 10.0);
  ExpectVector(w + s + in, vector3(), 1e-6, "d'Alembert");

  // Switched off: no load, zero-length arrows.
  spring->SetActive(false);
  load->GetForce(f, mo);
  EXPECT_EQ(EuclidNorm(f) + EuclidNorm(mo), 0.0);
  load->UpdatePrimitives();
  EXPECT_EQ(EuclidNorm(Arrow(load, 0)->GetAxis()) + EuclidNorm(Arrow(load, 1)->GetAxis()), 0.0);
  spring->SetActive(true);
  p->GearUndo();
  EXPECT_TRUE(weight->IsHidden());
}

// Without a gravity object the weight is zero.
TEST_F(ForceImages, NoGravityNoWeight) {
  std::string text = kProject;
  text.replace(text.find("gravity gr="), std::string("gravity gr=parallel( down );\n").size(), "");
  ASSERT_NE(OpenProject(text), nullptr);
  auto* weight = new mvkImageForce(&scales, B("b"));
  vector3 f, mo;
  weight->GetForce(f, mo);
  EXPECT_EQ(EuclidNorm(f), 0.0);
}

}  // namespace
}  // namespace velto::test
