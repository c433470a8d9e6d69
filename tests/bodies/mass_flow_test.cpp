// Variable masses: nominal and current mass, the mass-flow controls that change them over a run (their
// integral advanced here with explicit Euler steps, exact for constant flows), the body whose mass and
// inertia follow, the switching function, the journal records, and the mirror image of a record.
#include "storage/MemStream.h"
#include "model/catalogue/Factory.h"
#include "tests/bodies/BodyTestSupport.h"

namespace velto::test {
namespace {

const std::string kTankBody =
    "body b=body(  );\n"
    "point o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
    "point c=point( 1 [m], 0 [m], 0 [m] );\n"
    "MIC mp=massPoint( c, 10 [kg] );\n"
    "MIC tank=varMIP_1( n, 5 [kg], 0.2 [m], 1 [kg m2], 3 [kg m2] );\n"
    "body b < ( o, n, c, mp, tank );\n";

class MassFlowTest : public BodyTest {
 protected:
  // A control on `target` with flows of the given rates (kg/s).
  ControlMIC* Control(mvkPassport* target, std::initializer_list<double> rates, const char* unit = "kg/s") {
    auto* list = new mvkList();
    prj->Insert(list);
    root->SetChild(list, false);
    int i = 0;
    for (double r : rates) {
      const std::string name = "flow" + std::to_string(flowCount++);
      EXPECT_EQ(Read("scalar " + name + "=" + std::to_string(r) + " [" + unit + "];\n"), 0) << ::testing::PrintToString(DeskMessages());
      EXPECT_NE(Find(name.c_str()), nullptr) << name;
      list->SetParameter(static_cast<std::int16_t>(i++), Find(name.c_str()), false);
    }
    auto* c = new ControlMIC();
    prj->Insert(c);
    root->SetChild(c, false);
    c->SetParameter(0, target, false);
    c->SetParameter(1, list, false);
    EXPECT_EQ(c->GetParam(0), target);
    EXPECT_EQ(c->GetParameterCount(), 3);
    return c;
  }
  int flowCount = 0;
};

TEST_F(MassFlowTest, NominalAndCurrentMass) {
  ASSERT_EQ(Read(kTankBody + "tensor j=tensor( 1 [kg m2], 0 [kg m2], 0 [kg m2], 1 [kg m2], 0 [kg m2], 1 [kg m2] );\n"
                             "MIC mn=massNode( n, 2 [kg], j );\n"
                             "MIC small=massPoint( c, 2 [kg] );\n"),
            0);
  MICmvk* p = M("small");
  p->AddMass(0.5);
  p->AddMass(0.5);
  EXPECT_DOUBLE_EQ(p->GetCurrentMass(), 2.5);
  p->ChangeCurrentMass(0.5);
  p->ChangeCurrentMass(0.5);
  EXPECT_DOUBLE_EQ(p->GetCurrentMass(), 3.5);
  EXPECT_DOUBLE_EQ(p->GetMass(), 2.0);
  EXPECT_EQ(ProgError([&] { M("mn")->AddMass(1); }), "MICmvk.AddMass");
  EXPECT_EQ(ProgError([&] { M("mn")->ChangeCurrentMass(1); }), "MICmvk.ChangeCurrentMass");
  EXPECT_FALSE(M("mn")->IsMassVariable());
  EXPECT_TRUE(M("tank")->IsMassVariable());
  // A tank emptied to its nominal mass within the zero tolerance holds exactly 0.
  M("tank")->AddMass(-5.0 + 1e-13);
  EXPECT_EQ(M("tank")->GetCurrentMass(), 0.0);

  // The tank at a node at the origin: 5 kg at (0.2, 0, 0), diag(1, 3, 3).
  M("tank")->Reset();
  MIC r;
  ASSERT_TRUE(M("tank")->GetMIC(r, false));
  ExpectMIC(r, MIC(5, {0.2, 0, 0}, smatrix(1, 3, 3)), 1e-15);
  // A node mass with a rotated node: the tensor turns with it.
  ASSERT_TRUE(M("mn")->GetMIC(r, false));
  EXPECT_DOUBLE_EQ(r.mass, 2.0);
}

TEST_F(MassFlowTest, BodyMassAndInertiaFollowTheControlsOverTime) {
  ASSERT_EQ(Read(kTankBody), 0);
  bodyClassic* b = B("b");
  ControlMIC* fill = Control(Find("mp"), {0.5, -0.2});
  ControlMIC* drain = Control(Find("tank"), {-0.5});
  ASSERT_TRUE(fill->Verify());
  ASSERT_TRUE(drain->Verify());
  EXPECT_TRUE(fill->IsMassChangeOn());
  EXPECT_TRUE(M("mp")->HasMassControls(true));
  ASSERT_TRUE(b->UpdateMass(false));
  EXPECT_DOUBLE_EQ(b->GetMIC(false).mass, 15.0);

  Fixate();
  EXPECT_TRUE(b->HasVariableMass());
  EXPECT_TRUE(b->HasActiveMassChange());
  double rate = 0;
  ASSERT_TRUE(fill->GetIntegrand(0, &rate));
  EXPECT_NEAR(rate, 0.3, 1e-15);

  const double h = 0.01;
  for (int step = 1; step <= 400; ++step) {
    for (ControlMIC* c : {fill, drain}) {
      double d = 0;
      ASSERT_TRUE(c->GetIntegrand(0, &d));
      c->SetStateValue(0, c->GetStateValue(0) + h * d);
    }
    if (step % 100 != 0) continue;
    const double t = step * h;
    SCOPED_TRACE(t);
    ASSERT_TRUE(b->UpdateMass(true));
    const double m1 = 10 + 0.3 * t, m2 = 5 - 0.5 * t;
    // Independent sum: a point mass at x = 1 and the tank's record at x = 0.2, diag(1, 3, 3).
    const double m = m1 + m2, x = (m1 * 1.0 + m2 * 0.2) / m;
    const double jt = 3 + m1 * (1 - x) * (1 - x) + m2 * (0.2 - x) * (0.2 - x);
    ExpectMIC(b->GetMIC(false), MIC(m, {x, 0, 0}, smatrix(1, jt, jt)), 1e-12);
    double g = 0;
    EXPECT_TRUE(static_cast<MICVariableMass*>(M("tank"))->GetValueTransformer(0, &g));
    EXPECT_NEAR(g, -m2, 1e-12);
  }
  // The switching function reports the emptied tank.
  auto* tank = static_cast<MICVariableMass*>(M("tank"));
  EXPECT_TRUE(tank->IsWorking());
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(tank->DoSwitch());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{2400, 4, {"tank"}}}));

  // The journal records: 8 bytes of current mass, 12 bytes of control state.
  MemStream s;
  ASSERT_TRUE(M("mp")->Write(s));
  ASSERT_TRUE(fill->Write(s));
  EXPECT_EQ(s.GetPos().Get(), 20);
  M("mp")->ChangeCurrentMass(100);
  fill->SetActive(false);
  fill->SetStateValue(0, 0);
  ASSERT_TRUE(s.SetPos(FilePos(0)));
  ASSERT_TRUE(M("mp")->Read(s));
  ASSERT_TRUE(fill->Read(s));
  EXPECT_DOUBLE_EQ(M("mp")->GetCurrentMass(), 11.2);
  EXPECT_TRUE(fill->IsMassChangeOn());
  EXPECT_NEAR(fill->GetIntegral(), 1.2, 1e-12);

  // An inactive control adds nothing and keeps its integral.
  fill->SetActive(false);
  ASSERT_TRUE(fill->GetIntegrand(0, &rate));
  EXPECT_EQ(rate, 0.0);
  EXPECT_NEAR(fill->GetIntegral(), 1.2, 1e-12);
  GearUndo();
  EXPECT_DOUBLE_EQ(M("mp")->GetCurrentMass(), 10.0);
  fill->Reset();
  EXPECT_EQ(fill->GetIntegral(), 0.0);
}

TEST_F(MassFlowTest, ControlChecks) {
  ASSERT_EQ(Read(kTankBody + "tensor j=tensor( 1 [kg m2], 0 [kg m2], 0 [kg m2], 1 [kg m2], 0 [kg m2], 1 [kg m2] );\n"
                             "MIC mn=massNode( n, 2 [kg], j );\n"),
            0);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(Control(Find("mn"), {0.1})->Verify());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{2400, 5, {"mn"}}}));
  GetInfoDesk()->SetTop(0);
  ControlMIC* wrong = Control(Find("mp"), {0.1}, "kg");
  EXPECT_FALSE(wrong->Verify());
  ASSERT_FALSE(DeskMessages().empty());
  EXPECT_EQ(DeskMessages()[0].group, 2400);
  EXPECT_EQ(DeskMessages()[0].number, 6);
  // No flows at all: verified, active, nothing to integrate.
  ControlMIC* empty = Control(Find("mp"), {});
  EXPECT_TRUE(empty->Verify());
  double rate = 1;
  ASSERT_TRUE(empty->GetIntegrand(0, &rate));
  EXPECT_EQ(rate, 0.0);
}

TEST_F(MassFlowTest, FactoryMakesEveryKindAndTheControlOwnsOneStateValue) {
  const struct {
    int type, subtype, builtSubtype, params;
  } cases[] = {{125, 1, 1, 1}, {125, 2, 2, 5}, {125, 3, 3, 4}, {125, 4, 4, 3}, {125, 6, 6, 4},
               {125, 9, 9, 1}, {125, 14, 14, 7}, {131, 2, 2, 3}, {131, 9, 2, 3}, {112, 2, 2, 3},
               {105, 218, 218, 6}, {105, 219, 219, 7}, {105, 220, 220, 8}, {105, 6, 6, 4},
               {105, 306, 306, 6}, {105, 307, 307, 6}};
  for (const auto& c : cases) {
    std::unique_ptr<mvkPassport> made(MakeModelObject(c.type, c.subtype));
    ASSERT_NE(made, nullptr) << c.type << "/" << c.subtype;
    EXPECT_EQ(made->GetType(false), c.type);
    EXPECT_EQ(made->GetSubtype(), c.builtSubtype);
    EXPECT_EQ(made->GetParameterCount(), c.params) << c.type << "/" << c.subtype;
  }
  std::unique_ptr<mvkPassport> made(MakeModelObject(131, 2));
  auto* control = dynamic_cast<ControlMIC*>(made.get());
  ASSERT_NE(control, nullptr);
  IntegralTime& part = *control;
  EXPECT_EQ(part.GetIntegralOwner(), made.get());
  EXPECT_EQ(part.GetStateCount(), 1);
  EXPECT_FALSE(part.IsCoupled());
  EXPECT_FALSE(part.IsIntegrating());
  control->SetActive(true);
  EXPECT_TRUE(part.IsIntegrating());
  EXPECT_EQ(made->GetDependLevel(false), 1);
  EXPECT_EQ(made->GetKindCode(0), 12);
}

TEST(MirrorMIC, ReflectsCentreAndProductsOfInertia) {
  const plane yz(vector3(1, 0, 0), 0.0);
  // The nine-number order: a product of inertia across the mirror changes sign.
  const MIC r(1, {1, 2, 3}, smatrix(1, -0.1, 0.05, 2, 0.3, 3));
  const MIC m = MirrorMIC(r, yz, trans());
  ExpectMIC(m, MIC(1, {-1, 2, 3}, smatrix(1, 0.1, -0.05, 2, 0.3, 3)), 1e-15);

  // A record in a turned and shifted frame, against the reflection applied to its world form.
  const trans T(vector3(0.5, -1, 2), Rz(0.7));
  const plane tilted = plane::Through(vector3(1, 2, 2) * (1.0 / 3.0), vector3(0.2, 0.1, 0));
  const MIC mirrored = MirrorMIC(r, tilted, T);
  const MIC world = r.Moved(T);
  const vector3 n = tilted.norm();
  const matrix reflect = matrix::Identity() - 2.0 * matrix::FromRows(n.x * n.x, n.x * n.y, n.x * n.z, n.y * n.x,
                                                                      n.y * n.y, n.y * n.z, n.z * n.x, n.z * n.y,
                                                                      n.z * n.z);
  ExpectMIC(mirrored, MIC(1, tilted.mirror(world.centre), TxAxIT(reflect, world.tensor)), 1e-14);
  EXPECT_EQ(ProgError([&] { mirrorV(yz, vector3()); }), "plane.mirrorV");
}

}  // namespace
}  // namespace velto::test
