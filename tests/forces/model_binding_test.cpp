// Elements that cannot be put into the computational model because a body place of theirs holds another
// object or nothing, as a damaged binary project may have it (the text form checks the kinds as it
// reads, the binary form reads references as they stand): the run is refused with a message naming a
// joint or a force element, and a condition is named as one the assembly cannot meet. A ground that is
// no body is no ground.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Condition.h"
#include "kernel/GearModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::test {
namespace {

// A 2 kg ball on a slide along x held by a spring from the origin (the ground body has a mass of its
// own), a second ball frozen to it, and a condition on the velocity of the first ball along the slide.
const std::string kBindingBlock =
    "body g=body(  );\nbody b=body(  );\nbody e=body(  );\n"
    "point a=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c=point( 0.5 [m], 0 [m], 0 [m] );\n"
    "point ce=point( 0.5 [m], 1 [m], 0 [m] );\n"
    "vector ax=vector( 1, 0, 0 );\n"
    "solid gs=sphere( a, 0.05 [m], mass = 5 [kg] );\n"
    "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
    "solid be=sphere( ce, 0.05 [m], mass = 2 [kg] );\n"
    "body g < ( gs );\nbody b < ( c, ball );\nbody e < ( ce, be );\n"
    "set ground = g;\n"
    "joint slide=translational( g, b, c, ax );\n"
    "force s=spring( g, a, b, c, 800 [N/m], s0 = 0.4 [m] );\n"
    "joint fz=translational( b, e, c, ax, freeze = freeze: );\n"
    "condition ct=transVelocity( g, ax, b, c, 2 [m/s] );\n"
    "vector ez=vector( 0, 0, 1 );\njoint hj=rotational( g, e, a, ez, work = off: );\n"
    "condition cj=jointFixation( hj, work = off: );\n";

class ModelBinding : public ForceProjectFixture {
 protected:
  // Opens the block with parameter `position` of `element` holding `value` (none: empty) through a
  // binary project, as a damaged file would hand it over. No element: the block as written.
  void OpenDamaged(const char* element, int position, const char* value) {
    m = OpenText(kBindingBlock);
    ASSERT_NE(m, nullptr);
    if (element) {
      mvkPassport* obj = m->GetRoot()->FindChild(element);
      ASSERT_NE(obj, nullptr);
      obj->SetParameter(static_cast<std::int16_t>(position), value ? m->GetRoot()->FindChild(value) : nullptr, true);
    }
    m->SetFileName(Path("damaged.vbp"));
    ASSERT_TRUE(m->Save());
    ASSERT_TRUE(m->Close(false));
    CloseManager(m);
    m = NewManager();
    ASSERT_TRUE(m->Open(Path("damaged.vbp"), false, false)) << testing::PrintToString(DeskMessages());
    m->runDuration = 0.05;
    m->runCount = 2;
    GetInfoDesk()->SetTop(0);
  }
  std::vector<std::string> ModelElements() {
    std::vector<std::string> names;
    mvkGearModel* model = m->GetProject()->GetModel();
    for (int i = 0; model && i < model->GetElementCount(); ++i)
      if (auto* obj = dynamic_cast<mvkPassport*>(model->GetElement(i))) names.push_back(obj->GetName().c_str());
    return names;
  }
};

// As written the model holds the slide, the link of the frozen pair and the spring; a joint
// or a spring whose body place holds a point or nothing refuses the run, named. A frozen joint does so
// through its rigid group.
TEST_F(ModelBinding, JointOrForceElementOffTheBodiesRefusesTheRun) {
  OpenDamaged(nullptr, 0, nullptr);
  ASSERT_TRUE(m->BeginResearch()) << testing::PrintToString(DeskMessages());
  EXPECT_EQ(ModelElements(), (std::vector<std::string>{"slide", "", "s"}));
  m->GetProject()->GearUndo();
  CloseManager(m);
  m = nullptr;

  const struct {
    const char* element;
    int position;
    const char* value;
    int group, number;
  } cases[] = {
      {"slide", 0, "a", 1000, 46}, {"slide", 1, nullptr, 1000, 46}, {"fz", 0, "a", 1000, 46},
      {"fz", 1, nullptr, 1000, 46}, {"s", 0, "a", 1100, 72},        {"s", 2, nullptr, 1100, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " " + std::to_string(c.position) + " " + (c.value ? c.value : "-"));
    OpenDamaged(c.element, c.position, c.value);
    EXPECT_FALSE(m->BeginResearch());
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{c.group, c.number, {c.element}}}));
    EXPECT_EQ(m->GetProject()->GetModel(), nullptr);
    CloseManager(m);
    m = nullptr;
  }
}

// A condition on a body place that holds nothing or a point is no target: the assembly names the condition
// instead of going on as if it were met. A velocity condition leaves the positions assembled (true); a
// fixation condition whose hinge, switched off, has a point for a body makes no model at all; either is
// switched off at the end, the fixation's rigid joint gone with it.
TEST_F(ModelBinding, ConditionOffTheBodiesIsNamed) {
  const struct {
    const char* element;
    int position;
    const char* value;
    const char* condition;
    bool assembled;
    std::vector<DeskEntry> desk;
  } cases[] = {
      {"ct", 0, nullptr, "ct", true, {{1900, 10, {"ct"}}, {5200, 7, {}}}},
      {"hj", 1, "ce", "cj", false, {{1900, 10, {"cj"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    OpenDamaged(c.element, c.position, c.value);
    ASSERT_TRUE(m->BeginResearch()) << testing::PrintToString(DeskMessages());
    auto* condition = dynamic_cast<mvkCondition*>(m->GetRoot()->FindChild(c.condition));
    ASSERT_NE(condition, nullptr);
    condition->SetOn(true);
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(m->GetProject()->AssembleInitialState(), c.assembled);
    EXPECT_EQ(DeskMessages(), c.desk);
    EXPECT_FALSE(condition->IsOn());
    EXPECT_EQ(condition->GetInstalledJoint(), nullptr);
    m->GetProject()->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// A ground that is no body (a point here) holds nothing: the run is refused as without a ground, not
// run with the heavy ground body falling free.
TEST_F(ModelBinding, GroundThatIsNoBodyIsNoGround) {
  m = OpenText(kBindingBlock);
  ASSERT_NE(m, nullptr);
  m->GetProject()->SetGround(m->GetRoot()->FindChild("a"));
  m->SetFileName(Path("damaged.vbp"));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  CloseManager(m);
  m = NewManager();
  ASSERT_TRUE(m->Open(Path("damaged.vbp"), false, false));
  ASSERT_EQ(m->GetProject()->GetGround(), m->GetRoot()->FindChild("a"));
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(m->BeginResearch());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5200, 40, {}}}));
}

}  // namespace
}  // namespace velto::test
