// Mirror images of mass objects and solids across the plane x = 0, a plane object of the project.
#include "tests/bodies/BodyTestSupport.h"

namespace velto::test {
namespace {

class MirrorTest : public BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    ASSERT_EQ(Read("vector mirrorNormal=vector( 1 [m], 0 [m], 0 [m] );\n"
                   "plane mirrorPlane=plane( mirrorNormal, 0 [m] );\n"),
              0);
    mirrorPlane = Find("mirrorPlane");
    ASSERT_NE(mirrorPlane, nullptr);
  }
  template <class T>
  T* Mirror(mvkPassport* source) {
    T* m = new T();
    prj->Insert(m);
    root->SetChild(m, false);
    m->SetParameter(0, source, false);
    m->SetParameter(1, mirrorPlane, false);
    return m;
  }
  mvkPassport* mirrorPlane = nullptr;
};

TEST_F(MirrorTest, MassObjectsAreMirroredWithTheirProductsOfInertia) {
  ASSERT_EQ(Read("point c=point( 1 [m], 2 [m], 3 [m] );\nMIC mp=massPoint( c, 2 [kg] );\n"
                 "point o=point( 0.5 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
                 "tensor j=tensor( 1 [kg m2], 0.1 [kg m2], 0 [kg m2], 2 [kg m2], 0 [kg m2], 3 [kg m2] );\n"
                 "MIC mn=massNode( n, 4 [kg], j );\n"),
            0);
  MIC r;
  MICmirror* point = Mirror<MICmirror>(Find("mp"));
  ASSERT_TRUE(point->Build());
  ASSERT_TRUE(point->GetMIC(r, false));
  ExpectMIC(r, MIC(2, {-1, 2, 3}, smatrix()), 1e-15);
  ExpectVec(point->Vector3(), {-1, 2, 3}, 1e-15);
  EXPECT_TRUE(point->IsMassVariable());

  // The given product 0.1 is stored as -0.1 (tensor form); its mirror image as +0.1.
  ASSERT_TRUE(M("mn")->GetMIC(r, false));
  EXPECT_DOUBLE_EQ(r.tensor(0, 1), -0.1);
  MICmirror* node = Mirror<MICmirror>(Find("mn"));
  ASSERT_TRUE(node->GetMIC(r, false));
  ExpectMIC(r, MIC(4, {-0.5, 0, 0}, smatrix(1, 0.1, 0, 2, 0, 3)), 1e-15);
  EXPECT_FALSE(node->IsMassVariable());
}

TEST_F(MirrorTest, MirrorSolidsStandInTheReflectedFrame) {
  ASSERT_EQ(Read("point o=point( 0.1 [m], 0 [m], 0 [m] );\n"
                 "node n=node( o, 0 [rad], 0 [rad], 0.5235987755982988 [rad] );\n"
                 "solid bx=box( n, 0.4 [m], 0.2 [m], 0.1 [m], mass = 6 [kg] );\n"),
            0);
  MirrorSolid* once = Mirror<MirrorSolid>(Find("bx"));
  ASSERT_TRUE(once->Build());
  EXPECT_EQ(once->GetMirrorCount(), 1);
  EXPECT_TRUE(once->IsMirrored());
  const trans frame = once->GetWorldFrame();
  ExpectVec(frame.origin, {-0.1, 0, 0}, 1e-15);
  const matrix& R = frame.rotation;
  EXPECT_NEAR(VxV(R.GetCol(0), VvV(R.GetCol(1), R.GetCol(2))), -1.0, 1e-15);

  // In world axes: the box's record reflected (x → −x), so the xy product changes sign.
  const MIC source = S("bx")->GetMIC().Moved(S("bx")->GetWorldFrame());
  const MIC image = once->GetMIC().Moved(frame);
  EXPECT_NEAR(image.tensor(0, 1), -source.tensor(0, 1), 1e-15);
  EXPECT_GT(std::fabs(source.tensor(0, 1)), 0.005);
  const matrix reflect = matrix::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, 1);
  ExpectMIC(image, MIC(6, reflect * source.centre, TxAxIT(reflect, source.tensor)), 1e-14);

  MirrorSolid* twice = Mirror<MirrorSolid>(once);
  ASSERT_TRUE(twice->Build());
  EXPECT_EQ(twice->GetMirrorCount(), 2);
  EXPECT_FALSE(twice->IsMirrored());
  ExpectMIC(twice->GetMIC().Moved(twice->GetWorldFrame()), source, 1e-14);
}

}  // namespace
}  // namespace velto::test
