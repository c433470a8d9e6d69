// Cameras read from project text: the checks of their parameters (each refusal with its desk message)
// and the view they give, the eye on the node and the axes turned by the extra angles.
#include "kvcore/kvmath.h"
#include "model/AssemblyLeast.h"
#include "render/Camera.h"
#include "tests/bodies/BodyProjectFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CameraTextTest : public velto::test::BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    velto::render::InstallCameraMaker();
    makers.Use("BaseCamera", velto::model::GetClassMaker("BaseCamera"));
  }
  // Opens a project of one node at (1, 2, 3) and the given camera line; the camera named "cam".
  BaseCamera* OpenCamera(const std::string& line) {
    manager* m = OpenText(
        "point p=point( 1 [m], 2 [m], 3 [m] );\n"
        "node n=node( p, 0 [rad], 0 [rad], 0 [rad] );\n" + line + "\n");
    if (!m || !m->GetProject() || !m->GetProject()->GetRoot()) return nullptr;
    return dynamic_cast<BaseCamera*>(m->GetProject()->GetRoot()->FindChild(kvstring("cam")));
  }
};

}  // namespace

TEST_F(CameraTextTest, ParameterChecksRefuseWithTheirMessages) {
  struct Case {
    const char* line;
    int number;  // the desk message 5500/number, 0 for none
  };
  const Case cases[] = {
      {"camera cam=camera( n, 180 [deg] );", 0},
      {"camera cam=camera( n, 181 [deg] );", 61},
      {"camera cam=camera( n, -1 [deg] );", 61},
      {"camera cam=camera( n, 1 [m] );", 1},
      {"camera cam=camera( n, 30 [deg], cameraFiY = 2 [m] );", 1},
      {"camera cam=camera( n, 30 [deg], frameAspect = 0 );", 62},
      {"camera cam=camera( n, 30 [deg], frameAspect = -1 );", 62},
      {"camera cam=camera( n, 30 [deg], frameAspect = 2 [m] );", 7},
  };
  // A camera that fails its checks fails the reading of its project, with its message on the desk.
  for (const Case& c : cases) {
    GetInfoDesk()->SetTop(0);
    velto::test::WriteFile(dir / "model.vlr",
                           std::string("point p=point( 1 [m], 2 [m], 3 [m] );\n"
                                       "node n=node( p, 0 [rad], 0 [rad], 0 [rad] );\n") + c.line + "\n");
    manager* m = NewManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Open(Path("model.vlr"), false, false), c.number == 0) << c.line << "\n" << Desk();
    for (int n : {1, 61, 62, 7}) EXPECT_EQ(Pending(5500, n), n == c.number ? 1 : 0) << c.line << "\n" << Desk();
    CloseManager(m);
  }
}

TEST_F(CameraTextTest, TheViewSitsOnTheNodeTurnedByTheExtraAngles) {
  BaseCamera* cam = OpenCamera("camera cam=camera( n, 30 [deg], cameraFiZ = 90 [deg] );");
  ASSERT_NE(cam, nullptr) << Desk();
  ASSERT_TRUE(cam->Verify());
  EXPECT_EQ(cam->GetAspect(), 1.3333333333333333);
  EXPECT_NEAR(cam->GetAngle(nullptr), kvPI / 6, 1e-12);
  const trans t = cam->GetViewTrans();
  EXPECT_NEAR(t.origin.x, 1, 1e-12);
  EXPECT_NEAR(t.origin.y, 2, 1e-12);
  EXPECT_NEAR(t.origin.z, 3, 1e-12);
  // A quarter turn about z: the camera's x axis along world y, its y axis along world -x.
  const vector3 x = t.rotation * vector3(1, 0, 0), y = t.rotation * vector3(0, 1, 0);
  EXPECT_NEAR(x.y, 1, 1e-12);
  EXPECT_NEAR(y.x, -1, 1e-12);
  EXPECT_NEAR((t.rotation * vector3(0, 0, 1)).z, 1, 1e-12);
}

// A camera whose view angle is missing passes its checks and keeps the turn it had: the extra angles
// are taken only with an angle to check.
TEST_F(CameraTextTest, AMissingAngleVerifiesAndKeepsTheTurnItHad) {
  BaseCamera* cam = OpenCamera("camera cam=camera( n, 30 [deg], cameraFiZ = 90 [deg] );");
  ASSERT_NE(cam, nullptr) << Desk();
  ASSERT_TRUE(cam->Verify());
  mvkPassport* angle = cam->GetParameterRaw(1);
  mvkPassport* turn = cam->GetParameterRaw(4);
  ASSERT_NE(angle, nullptr);
  ASSERT_NE(turn, nullptr);
  cam->SetParameter(1, nullptr, true);
  cam->SetParameter(4, nullptr, true);
  GetInfoDesk()->SetTop(0);
  EXPECT_TRUE(cam->Verify()) << Desk();
  for (int n : {1, 61, 62, 7}) EXPECT_EQ(Pending(5500, n), 0) << n;
  const trans t = cam->GetViewTrans();
  EXPECT_NEAR((t.rotation * vector3(1, 0, 0)).y, 1, 1e-12) << "still the quarter turn about z";
  EXPECT_NEAR((t.rotation * vector3(0, 1, 0)).x, -1, 1e-12);
  // With the angle back and no turn, the checks take the turn away.
  cam->SetParameter(1, angle, true);
  ASSERT_TRUE(cam->Verify());
  EXPECT_NEAR((cam->GetViewTrans().rotation * vector3(1, 0, 0)).x, 1, 1e-12);
  cam->SetParameter(4, turn, true);
}

TEST_F(CameraTextTest, FrameSequenceNamesAndTheCriterion) {
  EXPECT_EQ(std::string(camera::SequenceFrameName(kvstring("dir.x/run.bmp"), 0).c_str()), "dir.x/run_0.bmp");
  EXPECT_EQ(std::string(camera::SequenceFrameName(kvstring("dir.x/run"), 12).c_str()), "dir.x/run_12");
  manager* m = OpenText(
      "point p=point( 0 [m], 0 [m], 0 [m] );\n"
      "node n=node( p, 0 [rad], 0 [rad], 0 [rad] );\n"
      "scalar gate=-0.5;\n"
      "scalar atZero=0;\n"
      "camera cam=camera( n, 30 [deg] );\n");
  ASSERT_NE(m, nullptr);
  auto* cam = dynamic_cast<BaseCamera*>(m->GetProject()->GetRoot()->FindChild(kvstring("cam")));
  mvkPassport* gate = m->GetProject()->GetRoot()->FindChild(kvstring("gate"));
  mvkPassport* atZero = m->GetProject()->GetRoot()->FindChild(kvstring("atZero"));
  ASSERT_TRUE(cam && gate && atZero) << Desk();
  std::vector<std::string> written;
  auto writer = [&](const kvstring& name) {
    written.push_back(name.c_str());
    return true;
  };
  cam->SetSequence(true, kvstring("run.bmp"), gate);
  EXPECT_FALSE(cam->WriteSequenceFrame(writer));
  EXPECT_EQ(cam->GetFrameCounter(), -1);
  EXPECT_TRUE(written.empty());
  // A criterion at 0 lets the frames through, as no criterion does.
  cam->SetSequence(true, kvstring("run.bmp"), atZero);
  EXPECT_TRUE(cam->WriteSequenceFrame(writer));
  cam->SetSequence(true, kvstring("run.bmp"), nullptr);
  EXPECT_TRUE(cam->WriteSequenceFrame(writer));
  EXPECT_EQ(written, (std::vector<std::string>{"run_0.bmp", "run_1.bmp"}));
  cam->SwitchSequenceOff();
  EXPECT_EQ(cam->GetFrameCounter(), -1);
}
