// System objects: the root of a new project, the objects an assembly makes when it gets its name table,
// the work assembly, system objects made on request, the object editor's hand-over of insertions, the
// computation's lists and the busy tests.
#include "PassportTestSupport.h"

#include "model/FlagString.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velto::test {
namespace {

using velto::model::ObjectMaker;

std::vector<mvkPassport*> ProjectItems(const CommonList<mvkPassport>& list) {
  std::vector<mvkPassport*> out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

// Stand-ins for the classes that live above the object model: commands, the fixed node, the centre of
// mass (an image: one position more) and the vector of three values.
// The system commands mark themselves as system objects.
mvkPassport* MakeCommandProbe(int t, int s, int) {
  return mvkPassport::MarkSystem(new mvkPassport(t, s, 0, -1, nullptr, false));
}
mvkPassport* MakeNodeProbe(int, int, int) { return new mvkPassport(1, 0, 0, -1, nullptr, false); }
mvkPassport* MakeCentreProbe(int t, int s, int) { return new mvkImage(t, s, 3, -1, nullptr, false); }
mvkPassport* MakeVectorProbe(int t, int s, int) { return new mvkPassport(t, s, 3, -1, nullptr, false); }
mvkPassport* MakeValueObject(int, int, int) { return new mvkValue(); }
mvkPassport* MakeFlagObject(int, int s, int c) { return new mvkFLAG(s, c < 0 ? 0 : c); }

class SystemObjectsTest : public PassportTest {
 public:
  void SetUp() override {
    PassportTest::SetUp();
    if (const saUnitSystem* current = GetCurrentUnitNames()) savedUnits = *current;
    Install("mvkFLAG", &MakeFlagObject);
    // The text of a string object, as the string classes give it (the root's file name).
    velto::model::SetStringTextAccessor([](mvkPassport* obj) {
      auto* s = dynamic_cast<mvkString*>(obj);
      return s ? s->GetString() : kvstring();
    });
    Install("mvkValue", &MakeValueObject);
    Install("mvkNodeConst", &MakeNodeProbe);
    Install("mvkPointMassAll", &MakeCentreProbe);
    Install("mvkVectorVoid", &MakeVectorProbe);
    for (const char* c : {"ComStartingLine", "ComDynamicsSys", "ComForceAndAcc", "ComCondChange"})
      Install(c, &MakeCommandProbe);
  }
  void TearDown() override {
    prj.reset();
    for (auto& [name, maker] : saved) velto::model::SetClassMaker(name, maker);
    velto::model::GetProjectServices() = {};
    velto::model::GetModelBusyProbes() = {};
    ClearModelBusy();
    // The work assembly makes its unit names the program's: they are put back.
    if (savedUnits)
      SetCurrentUnitsNames(*savedUnits);
    else if (GetUnitSystems().IsEmpty())
      ClearUnitSystems();
    PassportTest::TearDown();
  }

  void Install(const std::string& className, ObjectMaker maker) {
    if (!saved.count(className)) saved[className] = velto::model::GetClassMaker(className);
    velto::model::SetClassMaker(className, maker);
  }

  // A new current project whose root was made by CreateRoot.
  void NewProject(const char* text) {
    prj.reset();
    prj = std::make_unique<project>(mgr.get(), true);
    ASSERT_TRUE(prj->CreateRoot(text));
    root = prj->GetRoot();
  }

  // A label per object: the name, or what the object is.
  static std::string Label(mvkPassport* x) {
    const std::string name = Utf8(x->GetName());
    if (!name.empty()) return name;
    switch (x->GetType(false)) {
      case 1: return "node";
      case 102: return "root";
      case 122: return "string";
      case 136: return "flag" + std::to_string(static_cast<mvkFLAG*>(x)->GetValue());
      case 7: {
        double v = 0;
        static_cast<mvkValue*>(x)->calc_value(&v);
        return "value " + std::to_string(v);
      }
      default: return "?";
    }
  }
  std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (mvkPassport* x : ProjectItems(*prj)) out.push_back(Label(x));
    return out;
  }

  std::map<std::string, ObjectMaker> saved;
  std::optional<saUnitSystem> savedUnits;
};

const std::vector<std::string> kAssemblyObjects = {
    "comConditionChange", "comForceAndAccelerate", "comDynamics", "comStartingLine",
    "value 3.141593", "PI", "time", "stateNumber", "IntegratorStep", "constraint_pos_error_max",
    "constraint_vel_error_max", "flag25", "flag23", "assemblyMC",
    "value 1.000000", "value 0.000000", "value 0.000000", "projectX",
    "value 0.000000", "value 1.000000", "value 0.000000", "projectY",
    "value 0.000000", "value 0.000000", "value 1.000000", "projectZ"};

TEST_F(SystemObjectsTest, NewProjectRootAndTheObjectsOfItsNameTable) {
  NewProject("C:\\models\\car.vpp");
  EXPECT_EQ(Labels(), (std::vector<std::string>{"string", "node", "flag22", "root"}));
  for (mvkPassport* x : ProjectItems(*prj)) {
    EXPECT_TRUE(x->IsFlag3() && x->IsFlag4()) << Label(x) << " is internal";
    EXPECT_EQ(x->IsIndirect(), x != root) << Label(x) << " is anonymous";
  }
  ASSERT_EQ(root->GetParameterCount(), 4);
  EXPECT_EQ(Label(root->GetParameterRaw(0)), "string");
  EXPECT_EQ(Label(root->GetParameterRaw(1)), "node");
  EXPECT_EQ(Label(root->GetParameterRaw(3)), "flag22");
  kvstring folder;
  prj->GetFolder(folder);
  EXPECT_EQ(folder, "C:\\models");

  root->SetTableObject(new mvkTableName);
  std::vector<std::string> expected = {"string", "node", "flag22", "root"};
  expected.insert(expected.end(), kAssemblyObjects.begin(), kAssemblyObjects.end());
  EXPECT_EQ(Labels(), expected);

  auto* pi = dynamic_cast<mvkScalarDef*>(root->FindChild("PI"));
  ASSERT_NE(pi, nullptr);
  double v = 0;
  ASSERT_TRUE(pi->calc_value(&v));
  EXPECT_EQ(v, 3.141592653589793);
  // Named system objects are in the full-name map; the variables are shown in the root.
  EXPECT_EQ(prj->FindFullName("time"), root->FindChild("time"));
  EXPECT_EQ(prj->FindFullName("projectZ"), root->FindChild("projectZ"));
  EXPECT_FALSE(root->FindChild("time")->IsFlag3());
  // The centre of mass: mode flag at its third-last position, hidden by its last.
  mvkPassport* centre = root->FindChild("assemblyMC");
  EXPECT_EQ(Label(centre->GetParameterRaw(1)), "flag25");
  EXPECT_EQ(Label(centre->GetParameterRaw(3)), "flag23");
  EXPECT_EQ(Label(root->FindChild("projectY")->GetParameterRaw(1)), "value 1.000000");
  // Commands are the assembly's members; system objects are hosted, the flags only owned.
  for (const char* name : {"comDynamics", "PI", "projectX"}) EXPECT_EQ(root->FindChild(name)->GetContainer(), root);
  const std::vector<mvkPassport*> all = ProjectItems(*prj);
  for (mvkPassport* x : all) {
    if (Label(x) == "flag25" || Label(x) == "flag23") {
      EXPECT_NE(x->GetContainer(), root);
    }
  }

  // A second table finds "PI" and makes nothing.
  root->SetTableObject(new mvkTableName);
  root->MakeSystemObjects();
  EXPECT_EQ(prj->GetCount(), static_cast<int>(expected.size()));
  // The system objects are never written into project images.
  prj->Renumber(false);
  for (mvkPassport* x : ProjectItems(*prj)) EXPECT_EQ(x->GetNumber(), -1) << Label(x);
}

TEST_F(SystemObjectsTest, ClassesNotInTheProgramAreLeftOut) {
  // Without the value class nothing is made; without the point and vector classes their flags and values
  // are not made either.
  velto::model::SetClassMaker("mvkValue", nullptr);
  auto* bare = new assembly(3, 3);
  Place(bare, root, "bare");
  const int before = prj->GetCount();
  bare->SetTableObject(new mvkTableName);
  EXPECT_EQ(prj->GetCount(), before);

  velto::model::SetClassMaker("mvkValue", &MakeValueObject);
  for (const char* c : {"mvkPointMassAll", "mvkVectorVoid", "ComStartingLine", "ComDynamicsSys", "ComForceAndAcc",
                        "ComCondChange"})
    velto::model::SetClassMaker(c, nullptr);
  NewProject("p");
  root->SetTableObject(new mvkTableName);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"string", "node", "flag22", "root", "value 3.141593", "PI", "time",
                                                "stateNumber", "IntegratorStep", "constraint_pos_error_max",
                                                "constraint_vel_error_max"}));
}

TEST_F(SystemObjectsTest, SubAssemblyVariablesAndTheWorkAssembly) {
  NewProject("p");
  root->SetTableObject(new mvkTableName);
  auto* sub = new assembly(3, 3);
  Place(sub, root, "sub");
  mvkPassport* after = Obj(121, root, "after");
  sub->SetTableObject(new mvkTableName);

  // The sub-assembly's objects come right after it, before the object that followed it.
  const std::vector<mvkPassport*> items = ProjectItems(*prj);
  auto at = [&](mvkPassport* x) { return std::find(items.begin(), items.end(), x) - items.begin(); };
  EXPECT_EQ(at(sub->FindChild("comConditionChange")), at(sub) + 1);
  EXPECT_EQ(at(sub->FindChild("projectZ")), at(after) - 1);
  EXPECT_EQ(FullName(sub->FindChild("PI")), "sub.PI");
  EXPECT_EQ(prj->FindFullName("sub.time"), sub->FindChild("time"));

  const char* variables[] = {"PI", "time", "stateNumber", "IntegratorStep", "constraint_pos_error_max",
                             "constraint_vel_error_max"};
  auto internal = [&](bool expected) {
    for (const char* n : variables) EXPECT_EQ(sub->FindChild(n)->IsFlag3(), expected) << n;
  };
  internal(true);

  // The work assembly: its ground and unit names become the project's, the variables are shown, the
  // filter flag is cleared.
  mvkPassport* ground = Obj(112, sub, "ground");
  sub->SetGroundBody(ground);
  saUnitSystem cgs;
  cgs[0] = "CGS";
  sub->SetUnits(cgs);
  EXPECT_TRUE(sub->IsRead());
  sub->SetFilterFlag();
  EXPECT_TRUE(sub->EnterWorkAssembly());
  EXPECT_EQ(prj->GetGround(), ground);
  ASSERT_NE(GetCurrentUnitNames(), nullptr);
  EXPECT_EQ(GetCurrentUnitNames()->GetName(), "CGS");
  EXPECT_EQ(sub->GetFilter().lastFlag, 0);
  internal(false);

  // Leaving: hidden again; the filter flag follows parameter 2.
  struct Case {
    int option;  // -1: no flag; -2: an anonymous system flag
    std::uint8_t filterFlag;
  };
  for (const Case& c : {Case{-1, 1}, Case{-2, 1}, Case{89, 1}, Case{22, 0}}) {
    SCOPED_TRACE(c.option);
    mvkFLAG* flag = nullptr;
    if (c.option != -1) {
      flag = new mvkFLAG(8, 0);
      flag->Set(c.option == -2 ? 25 : c.option);
      if (c.option == -2) mvkPassport::MarkAnonymous(flag, true);
      prj->Add(flag);
    }
    sub->SetParameter(2, flag, false);
    sub->LeaveWorkAssembly();
    EXPECT_EQ(sub->GetFilter().lastFlag, c.filterFlag);
    internal(true);
    sub->SetParameter(2, nullptr, false);
    if (flag) prj->Remove(flag);
  }
}

TEST_F(SystemObjectsTest, MakeSysObject) {
  // Named in a parent without a table: the table is made; the parent adopts and hosts it.
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* x = prj->MakeSysObject(136, 8, false, body, "mode");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->IsFlag4());
  EXPECT_FALSE(x->IsFlag3());
  EXPECT_EQ(x->GetOwner(), body);
  EXPECT_EQ(x->GetContainer(), body);
  EXPECT_EQ(FullName(x), "b.mode");
  EXPECT_TRUE(prj->Contains(x));

  mvkPassport* y = prj->MakeSysObject(136, 8, true, root, "");
  ASSERT_NE(y, nullptr);
  EXPECT_TRUE(y->IsFlag3() && y->IsFlag4() && y->IsIndirect());
  EXPECT_EQ(y->GetOwner(), root);

  mvkPassport* z = prj->MakeSysObject(136, 8, false, nullptr, "");
  ASSERT_NE(z, nullptr);
  EXPECT_TRUE(z->IsIndirect());
  EXPECT_EQ(z->GetOwner(), nullptr);

  EXPECT_EQ(prj->MakeSysObject(9999, 1, false, root, "none"), nullptr);
  EXPECT_EQ(ProgError([&] { prj->MakeSysObject(136, 8, false, nullptr, "lost"); }),
            "project:MakeSysObject-есть имя,но нет родителя");
}

TEST_F(SystemObjectsTest, OpenObjectEditorTakesInsertions) {
  static std::vector<mvkPassport*> handed;
  handed.clear();
  velto::model::GetProjectServices().editorInsert = [](mvkPassport* obj) { handed.push_back(obj); };
  velto::SetObjectEditorWindowProbe([] { return reinterpret_cast<HWND>(1); });

  auto* x = new mvkPassport(121, 1, 0, -1, nullptr, false);
  prj->Insert(x);
  EXPECT_EQ(handed, std::vector<mvkPassport*>{x});
  EXPECT_FALSE(prj->Contains(x));
  mvkPassport stranger(121, 1, 0, -1, nullptr, false);
  prj->InsertBefore(&stranger, x);
  EXPECT_EQ(handed.size(), 2u);
  // While an assembly file is read the project places objects itself; so it does before a listed object.
  prj->SetLoadingFlag();
  prj->Insert(x);
  prj->ClearLoadingFlag();
  EXPECT_TRUE(prj->Contains(x));
  auto* y = new mvkPassport(121, 1, 0, -1, nullptr, false);
  prj->InsertBefore(x, y);
  EXPECT_EQ(handed.size(), 2u);
  EXPECT_EQ(ProjectItems(*prj), (std::vector<mvkPassport*>{root, y, x}));
  velto::SetObjectEditorWindowProbe({});
}

// A variable whose variability the test sets.
class VariableProbe : public mvkPassport {
 public:
  VariableProbe() : mvkPassport(115, 1, 0, -1, nullptr, false) {}
  bool IsVariable() override { return true; }
};

TEST_F(SystemObjectsTest, ModelMembershipAndTakingStates) {
  static std::vector<std::pair<mvkPassport*, bool>> told;
  static std::vector<std::string> taken;
  told.clear();
  taken.clear();
  auto& services = velto::model::GetProjectServices();
  services.modelMembership = [](mvkPassport* obj, bool joins) { told.emplace_back(obj, joins); };
  services.takePosition = [](mvkPassport* b) { taken.push_back("p" + Utf8(b->GetName())); };
  services.takeVelocity = [](mvkPassport* b) { taken.push_back("v" + Utf8(b->GetName())); };

  auto* v = Make<VariableProbe>(root, "v");
  mvkPassport* plain = Obj(121, root, "s");
  prj->AttachToModel(v);
  prj->AttachToModel(v);
  prj->AttachToModel(plain);
  EXPECT_EQ(prj->GetVariableObjects(), std::vector<mvkPassport*>{v});
  EXPECT_EQ(told.size(), 3u);
  prj->DetachFromModel(v);
  EXPECT_TRUE(prj->GetVariableObjects().empty());
  EXPECT_EQ(told.back(), std::make_pair(static_cast<mvkPassport*>(v), false));
  // A removed variable leaves the list.
  prj->AttachToModel(v);
  prj->Remove(v);
  EXPECT_TRUE(prj->GetVariableObjects().empty());

  // Bodies of the index, then flexible bodies.
  mvkPassport* flex = Obj(137, root, "f");
  Obj(112, root, "b1");
  Obj(112, root, "b2");
  (void)flex;
  prj->RebuildTypeIndex();
  prj->TakeModelPositions();
  prj->TakeModelVelocities();
  prj->TakeModelAccelerations();  // nothing installed: nothing done
  EXPECT_EQ(taken, (std::vector<std::string>{"pb1", "pb2", "pf", "vb1", "vb2", "vf"}));
}

// The users of an assembly's bound formal objects are verified in project order; a list among them is
// passed over with its children, and a host-linked user needs its container's mass data.
TEST_F(SystemObjectsTest, CheckReferrersVerifiesTheUsersOfBoundFormalObjects) {
  std::vector<std::string> journal;
  auto* sub = new assembly(3, 3);
  Place(sub, root, "sub");
  mvkPassport* actual = Obj(121, root, "actual");
  auto* formal = Make<ProbeObject>(sub, "f", 121, 1, 0, &journal, "f");
  auto* unbound = Make<ProbeObject>(sub, "g", 121, 1, 0, &journal, "g");
  formal->MarkFormal();
  ASSERT_TRUE(formal->SetFactValue(actual, 1));
  ASSERT_EQ(formal->GetSemantic(false), actual);
  sub->AddIndirectObject(formal);
  sub->AddIndirectObject(unbound);
  EXPECT_EQ(sub->GetReferrers().GetCount(), 1);

  auto* box = Make<ProbeObject>(sub, "box", 112, 1, 0, &journal, "box");
  auto* hosted = Make<ProbeObject>(sub, "h", 121, 1, 1, &journal, "h");
  hosted->AddFlags(mvkPassport::kHostLink);
  box->RegisterWorker(hosted);
  auto* user = Make<ProbeObject>(sub, "u", 121, 1, 1, &journal, "u");
  auto* child = Make<ProbeObject>(user, "c", 121, 1, 0, &journal, "c");
  auto* list = Make<ProbeObject>(sub, "l", 3, 1, 1, &journal, "l");
  Make<ProbeObject>(list, "e", 121, 1, 0, &journal, "e");
  Make<ProbeObject>(sub, "v", 121, 1, 1, &journal, "v")->SetParameter(0, unbound, false);
  for (mvkPassport* x : std::vector<mvkPassport*>{hosted, user, list}) x->SetParameter(0, formal, false);
  (void)child;

  EXPECT_TRUE(sub->CheckReferrers());
  EXPECT_EQ(journal, (std::vector<std::string>{"verify h", "mass box", "verify u", "verify c"}));
  journal.clear();
  box->massResult = false;
  EXPECT_FALSE(sub->CheckReferrers());
  box->massResult = true;
  hosted->verifyResult = false;
  journal.clear();
  EXPECT_FALSE(sub->CheckReferrers());
  EXPECT_EQ(journal, std::vector<std::string>{"verify h"});
}

TEST_F(SystemObjectsTest, NestingLevelsAndBusyTests) {
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* point = Obj(105, body, "p");
  prj->SetNestingLevels();
  EXPECT_EQ(root->GetNestingLevel(), -1);
  EXPECT_EQ(body->GetNestingLevel(), 0);
  EXPECT_EQ(point->GetNestingLevel(), 1);

  EXPECT_FALSE(IsModelBusy());
  EXPECT_TRUE(IsModelEditable());
  SetModelBusy();
  EXPECT_TRUE(IsModelBusy());
  EXPECT_FALSE(IsModelEditable());
  ClearModelBusy();
  // Unsaved text: not editable, yet not busy.
  velto::model::GetModelBusyProbes().textEditorModified = [] { return true; };
  EXPECT_FALSE(IsModelBusy());
  EXPECT_FALSE(IsModelEditable());
  velto::model::GetModelBusyProbes() = {};
  velto::model::GetModelBusyProbes().editingDialogOpen = [] { return true; };
  EXPECT_TRUE(IsModelBusy());
}

}  // namespace
// A removed object leaves nothing of the project leading to it: its full names (a new object of the same
// name is found instead), the index arrays and the current commands.
TEST_F(SystemObjectsTest, RemovedObjectsLeaveNoPointerBehind) {
  NewProject("p");
  root->SetTableObject(new mvkTableName);
  auto* sub = new assembly(3, 3);
  Place(sub, root, "sub");
  sub->SetTableObject(new mvkTableName);
  ASSERT_NE(prj->FindFullName("sub.time"), nullptr);
  ASSERT_TRUE(prj->Remove(sub));
  EXPECT_EQ(prj->FindFullName("sub.time"), nullptr);
  auto* again = new assembly(3, 3);
  Place(again, root, "sub");
  again->SetTableObject(new mvkTableName);
  EXPECT_EQ(prj->FindFullName("sub.time"), again->FindChild("time"));

  mvkPassport* body = Obj(112, root, "b");
  prj->RebuildTypeIndex();
  ASSERT_EQ(prj->GetBodyCount(), 1);
  ASSERT_TRUE(prj->Remove(body));
  EXPECT_EQ(prj->GetBodyCount(), 0);

  auto* first = new mvkPassport(301, 224, 0, -1, nullptr, false);
  Place(first, root, "first");
  auto* second = new mvkPassport(301, 225, 0, -1, nullptr, false);
  Place(second, root, "second");
  prj->AddCommand(first);
  prj->AddCommand(second);
  prj->RescanCommands();
  ASSERT_EQ(GetActiveDynamicsCommand(), first);
  ASSERT_TRUE(prj->Remove(first));
  EXPECT_EQ(GetActiveDynamicsCommand(), second);
  ASSERT_TRUE(prj->Remove(second));
  EXPECT_EQ(GetActiveDynamicsCommand(), nullptr);
  saList<mvkPassport> current;
  prj->CollectCurrentCommands(current);
  EXPECT_TRUE(current.IsEmpty());
}

}  // namespace velto::test
