// Project membership: insertion keeping the list cursor, the full-name map, default names, detaching,
// self-containment, the type index and the chosen run commands.
#include "PassportTestSupport.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velto::test {
namespace {

// An object whose constancy is set by the test.
class KindProbe : public mvkPassport {
 public:
  KindProbe(int typeCode, int subtype) : mvkPassport(typeCode, subtype, 0, -1, nullptr, false) {}
  bool IsConstant() override { return constant; }
  bool constant = false;
};

// An object whose monitors the test opens; it counts the output steps it was asked to record, and can
// refuse one.
class MonitorProbe : public mvkPassport {
 public:
  MonitorProbe() : mvkPassport(137, 1, 0, -1, nullptr, false) {}
  bool HasMonitors() override { return monitors; }
  bool UpdateMonitors() override {
    ++rows;
    return !refuse;
  }
  bool monitors = false;
  bool refuse = false;
  int rows = 0;
};

std::vector<mvkPassport*> Items(const CommonList<mvkPassport>& list) {
  std::vector<mvkPassport*> out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

class ProjectMembershipTest : public PassportTest {
 public:
  void SetUp() override {
    PassportTest::SetUp();
    // Sensors also accept expressions (type code 9).
    mvkObjectStruct* cat = GetObjectStruct();
    const std::pair<int, const char*> typeRows[] = {
        {3, "list"},    {9, "expression"}, {102, "assembly"}, {103, "condition"}, {105, "point"},
        {109, "node"},  {112, "body"},     {113, "joint"},    {114, "force"},     {115, "sensor"},
        {117, "motion"}, {121, "scalar"},  {137, "flexbody"}, {139, "objlist"},   {301, "command"},
    };
    auto* types = new mvkObjectType[std::size(typeRows)];
    for (std::size_t i = 0; i < std::size(typeRows); ++i) {
      types[i].typeCode = typeRows[i].first;
      types[i].keyword = typeRows[i].second;
      if (typeRows[i].first == 115) SignatureMark(types[i].compatibleTypes, 9);
    }
    cat->SetTypeTable(static_cast<int>(std::size(typeRows)), types);
  }
  void TearDown() override {
    velto::model::GetModelLinks() = {};
    PassportTest::TearDown();
  }

  // The object list as the tags given to objects (others as "?").
  std::vector<std::string> Order(const std::map<mvkPassport*, std::string>& tags) {
    std::vector<std::string> out;
    for (ListNode* n = prj->GetHeadNode(); n; n = n->next) {
      auto it = tags.find(static_cast<mvkPassport*>(n->item));
      out.push_back(it == tags.end() ? "?" : it->second);
    }
    return out;
  }
};

// Each case starts from root, a, b, c with the cursor on b, applies one operation with a new object x,
// and must leave the cursor on b.
TEST_F(ProjectMembershipTest, InsertionsPlaceObjectsAndKeepTheCursor) {
  struct Case {
    const char* what;
    std::function<void(project&, mvkPassport* a, mvkPassport* b, mvkPassport* c, mvkPassport* x)> op;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"Insert without insertion point appends", [](project& p, auto, auto, auto, auto x) { p.Insert(x); },
       {"root", "a", "b", "c", "x"}},
      {"Insert before the insertion point",
       [](project& p, auto, auto, auto c, auto x) {
         p.SetInsertionPoint(c);
         p.Insert(x);
       },
       {"root", "a", "b", "x", "c"}},
      {"an insertion point no longer listed is forgotten",
       [](project& p, auto a, auto, auto, auto x) {
         p.SetInsertionPoint(a);
         p.RemoveItem(a);
         p.Insert(x);
         EXPECT_EQ(p.GetInsertionPoint(), nullptr);
       },
       {"root", "b", "c", "x"}},
      {"InsertBefore a listed object", [](project& p, auto a, auto, auto, auto x) { p.InsertBefore(a, x); },
       {"root", "x", "a", "b", "c"}},
      {"InsertBefore an unlisted object appends",
       [](project& p, auto, auto, auto, auto x) {
         KindProbe stranger(121, 1);
         p.InsertBefore(&stranger, x);
       },
       {"root", "a", "b", "c", "x"}},
      {"InsertAfter the last object appends", [](project& p, auto, auto, auto c, auto x) { p.InsertAfter(c, x); },
       {"root", "a", "b", "c", "x"}},
      {"InsertAfter in the middle", [](project& p, auto a, auto, auto, auto x) { p.InsertAfter(a, x); },
       {"root", "a", "x", "b", "c"}},
      {"InsertBefore moves a listed object, once",
       [](project& p, auto a, auto, auto c, auto x) {
         p.Add(x);
         p.InsertBefore(a, c);
         p.InsertBefore(a, x);
       },
       {"root", "c", "x", "a", "b"}},
      {"InsertAfter moves a listed object, once",
       [](project& p, auto a, auto, auto c, auto x) {
         p.Add(x);
         p.InsertAfter(c, a);
         p.InsertAfter(a, x);
       },
       {"root", "b", "c", "a", "x"}},
      {"MoveBefore a listed object",
       [](project& p, auto a, auto, auto c, auto x) {
         p.Add(x);
         p.MoveBefore(a, c);
       },
       {"root", "c", "a", "b", "x"}},
      {"MoveBefore an unlisted object moves to the end",
       [](project& p, auto a, auto, auto, auto x) {
         p.Add(x);
         KindProbe stranger(121, 1);
         p.MoveBefore(&stranger, a);
       },
       {"root", "b", "c", "x", "a"}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    // A fresh list each time: the root stays, the rest is rebuilt.
    mvkPassport* a = Obj(121, root);
    mvkPassport* b = Obj(121, root);
    mvkPassport* c = Obj(121, root);
    auto* x = new mvkPassport(121, 1, 0, -1, nullptr, false);
    root->SetChild(x, false);
    ASSERT_TRUE(prj->Find(b));
    tc.op(*prj, a, b, c, x);
    EXPECT_EQ(Order({{root, "root"}, {a, "a"}, {b, "b"}, {c, "c"}, {x, "x"}}), tc.order);
    EXPECT_EQ(prj->Current(), b);
    EXPECT_TRUE(x->IsInProject());
    for (mvkPassport* o : {a, b, c, x}) prj->Remove(o);
    ASSERT_EQ(prj->GetCount(), 1);
  }
}

TEST_F(ProjectMembershipTest, CursorOnTheLastNodeStaysOnTheLastNode) {
  mvkPassport* a = Obj(121, root);
  prj->Rewind(-1);
  ASSERT_EQ(prj->Current(), a);
  auto* x = new mvkPassport(121, 1, 0, -1, nullptr, false);
  prj->Insert(x);
  EXPECT_EQ(prj->Current(), x);
}

TEST_F(ProjectMembershipTest, FullNameMapRegistration) {
  auto named = [&](const char* name, bool system) {
    auto* obj = new mvkPassport(121, 1, 0, -1, nullptr, false);
    root->SetChild(obj, false);
    root->GetTableObject()->Add(name, obj, true);
    if (system) mvkPassport::MarkSystem(obj);
    return obj;
  };
  mvkPassport* s1 = named("s1", true);
  prj->Add(s1);
  EXPECT_EQ(prj->FindFullName("s1"), s1);

  // Adding never replaces an entry.
  mvkPassport* s2 = named("s2", true);
  mvkPassport* other = Obj(121, root);
  prj->RegisterFullName("s2", other);
  prj->Add(s2);
  EXPECT_EQ(prj->FindFullName("s2"), other);
  // Inserting before or after replaces it.
  prj->InsertBefore(s1, s2);
  EXPECT_EQ(prj->FindFullName("s2"), s2);
  prj->RegisterFullName("s2", other);  // no effect: present
  prj->ReplaceFullName("s2", other);
  prj->InsertAfter(s1, s2);
  EXPECT_EQ(prj->FindFullName("s2"), s2);

  // Inserting enters nothing new; non-system objects are never entered.
  mvkPassport* s3 = named("s3", true);
  prj->InsertBefore(s1, s3);
  EXPECT_EQ(prj->FindFullName("s3"), nullptr);
  mvkPassport* plain = named("plain", false);
  prj->Add(plain);
  EXPECT_EQ(prj->FindFullName("plain"), nullptr);
}

TEST_F(ProjectMembershipTest, DefaultNamesCountPerTypeAndSkipTakenNames) {
  mvkTableName* table = root->GetTableObject();
  kvstring name;
  prj->GenerateName(name, table, 112);
  EXPECT_EQ(Utf8(name), "body1");
  Obj(112, root, "body1");
  prj->GenerateName(name, table, 113);
  EXPECT_EQ(Utf8(name), "joint1");
  Obj(112, root, "body3");
  prj->GenerateName(name, table, 112);
  EXPECT_EQ(Utf8(name), "body2");
  mvkPassport* b2 = Obj(112, root, "body2");
  // body3 is taken: the counter moves on to 4 and keeps it.
  prj->GenerateName(name, table, 112);
  EXPECT_EQ(Utf8(name), "body4");
  // A deleted name is not given back.
  prj->Remove(b2);
  prj->GenerateName(name, table, 112);
  EXPECT_EQ(Utf8(name), "body5");
  // Without a table nothing is skipped.
  prj->GenerateName(name, nullptr, 113);
  EXPECT_EQ(Utf8(name), "joint2");

  prj->ClearNameCounters();
  prj->GenerateName(name, nullptr, 112);
  EXPECT_EQ(Utf8(name), "body1");
}

TEST_F(ProjectMembershipTest, DetachReleasesWithoutDeleting) {
  mvkPassport* body = Obj(112, root);
  mvkPassport* point = Obj(105, body);
  mvkPassport* node = Obj(109, point);
  mvkPassport* sysBody = Obj(112, root);
  mvkPassport::MarkSystem(sysBody);
  body->SetObjectNumber(7);

  prj->Detach(body);
  for (mvkPassport* o : {body, point, node}) {
    EXPECT_FALSE(prj->Contains(o));
    EXPECT_FALSE(o->IsInProject());
  }
  EXPECT_EQ(body->GetNumber(), -1);
  EXPECT_EQ(body->GetContainer(), nullptr);
  EXPECT_FALSE(root->GetLinked().Contains(body));
  EXPECT_EQ(body->GetOwner(), root);  // not a system object: keeps its owner
  EXPECT_EQ(point->GetOwner(), body);

  prj->Detach(sysBody);
  EXPECT_EQ(sysBody->GetOwner(), nullptr);
  EXPECT_FALSE(root->GetChildren().Contains(sysBody));

  // Another project (here the same one) can take them again.
  for (mvkPassport* o : {body, point, node, sysBody}) EXPECT_TRUE(prj->Add(o));
  EXPECT_TRUE(prj->Contains(node));
}

// The objects with monitors are listed once for the output steps; an opened monitor, an object added with
// monitors and a removed object must all be seen at the next step.
TEST_F(ProjectMembershipTest, OutputStepsAskTheObjectsThatHaveMonitors) {
  auto* quiet = new MonitorProbe;
  auto* watched = new MonitorProbe;
  Place(quiet, root, nullptr);
  Place(watched, root, nullptr);
  EXPECT_TRUE(prj->UpdateAllMonitors());
  EXPECT_EQ(watched->rows, 0);

  // A monitor opened on an object already listed (the list itself unchanged).
  watched->monitors = true;
  project::NoteMonitorOpened();
  EXPECT_TRUE(prj->UpdateAllMonitors());
  EXPECT_TRUE(prj->UpdateAllMonitors());
  EXPECT_EQ(watched->rows, 2);
  EXPECT_EQ(quiet->rows, 0);

  // An object that comes with monitors, from a file or another project.
  auto* arrived = new MonitorProbe;
  arrived->monitors = true;
  Place(arrived, root, nullptr);
  EXPECT_TRUE(prj->UpdateAllMonitors());
  EXPECT_EQ(arrived->rows, 1);
  EXPECT_EQ(watched->rows, 3);

  // Monitors closed by a reset are no longer asked; a refusal stops the step.
  watched->monitors = false;
  arrived->refuse = true;
  EXPECT_FALSE(prj->UpdateAllMonitors());
  EXPECT_EQ(watched->rows, 3);

  // A removed object is not asked (nor touched) again.
  prj->Remove(arrived);
  watched->monitors = true;
  EXPECT_TRUE(prj->UpdateAllMonitors());
  EXPECT_EQ(watched->rows, 4);
}

TEST_F(ProjectMembershipTest, SelfContainment) {
  mvkPassport* body = Obj(112, root);
  mvkPassport* point = Obj(105, body);
  EXPECT_TRUE(prj->IsSelfContained(body));
  EXPECT_TRUE(prj->IsSelfContained(root));

  // A system object under the body that uses the point keeps it self-contained; under the root it does
  // not.
  mvkPassport* inner = Obj(121, point, nullptr, 1);
  mvkPassport::MarkSystem(inner);
  inner->SetParameter(0, point, false);
  EXPECT_TRUE(prj->IsSelfContained(body));
  mvkPassport* outerSystem = Obj(121, root, nullptr, 1);
  mvkPassport::MarkSystem(outerSystem);
  outerSystem->SetParameter(0, point, false);
  EXPECT_FALSE(prj->IsSelfContained(body));
  prj->Remove(outerSystem);
  EXPECT_TRUE(prj->IsSelfContained(body));

  // A joint outside the body that uses its point.
  mvkPassport* joint = Obj(113, root, nullptr, 2);
  joint->SetParameter(0, point, false);
  EXPECT_FALSE(prj->IsSelfContained(body));
  prj->Remove(joint);

  // A non-system user of the body itself.
  mvkPassport* user = Obj(121, root, nullptr, 1);
  user->SetParameter(0, body, false);
  EXPECT_FALSE(prj->IsSelfContained(body));
  prj->Remove(user);
  EXPECT_TRUE(prj->IsSelfContained(body));

  // A body in a sub-assembly.
  auto* sub = new assembly(2, 3);
  Place(sub, root, nullptr);
  mvkPassport* inSub = Obj(112, sub);
  EXPECT_FALSE(prj->IsSelfContained(inSub));
}

TEST_F(ProjectMembershipTest, TypeIndexCountsAndSensorFilter) {
  Obj(112, root);
  mvkPassport* b2 = Obj(112, root);
  Obj(113, root);
  Obj(114, root);
  Obj(117, root);
  Obj(137, root);
  Obj(103, root);

  // Sensors: a plain one; an anonymous unused non-system one (out) and the same kind with a user (in);
  // expressions by value kind; a constant (out).
  mvkPassport* sensor = Obj(115, root);
  mvkPassport* unused = Obj(115, root);
  mvkPassport::MarkAnonymous(unused, false);
  mvkPassport* used = Obj(115, root);
  mvkPassport::MarkAnonymous(used, false);
  mvkPassport* user = Obj(121, root, nullptr, 1);
  user->SetParameter(0, used, false);
  auto* numberExpr = Make<KindProbe>(root, nullptr, 9, 1);
  auto* textExpr = Make<KindProbe>(root, nullptr, 9, 2);
  auto* constantExpr = Make<KindProbe>(root, nullptr, 9, 1);
  constantExpr->constant = true;
  velto::model::GetModelLinks().expressionValueKind = [](mvkPassport* e) { return e->GetSubtype() == 2 ? 1 : 0; };

  // A body held by an object list of sub-kind 10 with a referent is skipped; of another sub-kind it is not.
  auto* actual = new mvkPassport(139, 10, 0, -1, nullptr, false);
  prj->Add(actual);
  mvkPassport* list10 = Obj(139, root);
  list10->SetSubtype(10);
  ASSERT_TRUE(list10->SetFactValue(actual, 1));
  Obj(112, list10);
  mvkPassport* list2 = Obj(139, root);
  mvkPassport* inList2 = Obj(112, list2);

  prj->RebuildTypeIndex();
  prj->RebuildJointIndex();
  EXPECT_EQ(prj->GetBodyCount(), 3);
  EXPECT_EQ(prj->GetBodyAt(1), b2);
  EXPECT_EQ(prj->GetBodyAt(2), inList2);
  EXPECT_EQ(prj->GetJointCount(), 1);
  EXPECT_EQ(prj->GetForceCount(), 1);
  EXPECT_EQ(prj->GetMotionCount(), 1);
  EXPECT_EQ(prj->GetFlexBodyCount(), 1);
  EXPECT_EQ(prj->GetConditionCount(), 1);
  EXPECT_EQ(prj->GetEventCount(), 0);
  std::vector<mvkPassport*> sensors;
  for (int i = 0; i < prj->GetSensorCount(); ++i) sensors.push_back(prj->GetSensorAt(i));
  EXPECT_EQ(sensors, (std::vector<mvkPassport*>{sensor, used, numberExpr}));
  (void)textExpr;

  // A scope other than the root takes only its direct members, exactly once.
  saList<mvkPassport> inList;
  prj->CollectByType(inList, list2, 112, false, true);
  prj->CollectByType(inList, list2, 112, false, true);
  EXPECT_EQ(Items(inList), (std::vector<mvkPassport*>{inList2}));

  prj->FreeTypeIndex();
  EXPECT_EQ(prj->GetBodyCount(), 0);
  EXPECT_EQ(prj->GetSensorCount(), 0);
}

TEST_F(ProjectMembershipTest, ChosenCommands) {
  auto make = [&](int subtype) {
    auto* c = new mvkPassport(301, subtype, 0, -1, nullptr, false);
    Place(c, root, nullptr);
    return c;
  };
  mvkPassport* dyn1 = make(224);
  mvkPassport* dyn2 = make(230);
  mvkPassport* trace = make(242);
  mvkPassport* cond = make(245);
  mvkPassport* other = make(240);

  prj->AddCommand(dyn1);
  prj->AddCommand(trace);
  prj->AddCommand(cond);
  prj->AddCommand(other);
  prj->RescanCommands();
  EXPECT_EQ(GetActiveDynamicsCommand(), dyn1);
  EXPECT_EQ(GetActivePosTraceCommand(), trace);
  EXPECT_EQ(GetActiveCondChangeCommand(), cond);
  saList<mvkPassport> current;
  prj->CollectCurrentCommands(current);
  EXPECT_EQ(Items(current), (std::vector<mvkPassport*>{dyn1, trace, cond}));

  // Two dynamics commands of different sub-kinds: the first listed is current.
  prj->AddCommand(dyn2);
  prj->RescanCommands();
  EXPECT_EQ(GetActiveDynamicsCommand(), dyn1);
  // One command per sub-kind: a second 242 replaces the first.
  mvkPassport* trace2 = make(242);
  prj->AddCommand(trace2);
  prj->AddCommand(trace2);
  EXPECT_EQ(std::count(prj->GetCommands().begin(), prj->GetCommands().end(), trace2), 1);
  EXPECT_EQ(std::count(prj->GetCommands().begin(), prj->GetCommands().end(), trace), 0);

  // Removed commands leave the list; a rescan with none set collects nothing.
  prj->RemoveCommand(dyn1);
  prj->RemoveCommand(dyn2);
  prj->RemoveCommand(cond);
  prj->RemoveCommand(trace2);
  prj->RescanCommands();
  saList<mvkPassport> none;
  prj->CollectCurrentCommands(none);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(GetActiveDynamicsCommand(), nullptr);
}

// An object that notes its deletion and may act from its destructor.
class DeletionProbe : public mvkPassport {
 public:
  DeletionProbe(std::vector<std::string>* journal, std::string tag, int typeCode = 121)
      : mvkPassport(typeCode, 1, 0, -1, nullptr, false), journal_(journal), tag_(std::move(tag)) {}
  ~DeletionProbe() override {
    journal_->push_back(tag_);
    if (onDelete) onDelete();
  }
  std::function<void()> onDelete;

 private:
  std::vector<std::string>* journal_;
  std::string tag_;
};

TEST_F(ProjectMembershipTest, RemovalDeletesWhatHangsUnderFirstAndClearingDeletesOnce) {
  std::vector<std::string> deleted;
  // A body's members go first, the last in project order first, each with what hangs under it.
  auto* body = Make<DeletionProbe>(root, "b", &deleted, "b", 112);
  auto* p1 = Make<DeletionProbe>(body, "p1", &deleted, "p1", 105);
  Make<DeletionProbe>(p1, "g", &deleted, "g", 105);
  Make<DeletionProbe>(body, "p2", &deleted, "p2", 105);
  auto* keep = Make<DeletionProbe>(root, "keep", &deleted, "keep");
  EXPECT_TRUE(prj->Remove(body));
  EXPECT_EQ(deleted, (std::vector<std::string>{"p2", "g", "p1", "b"}));
  EXPECT_EQ(Items(*prj), (std::vector<mvkPassport*>{root, keep}));

  // Nothing keeps a deleted object: the filter lists and ground bodies of the assemblies above it drop it.
  auto* sub = Make<assembly>(root, "sub", 2, 3);
  auto* chosen = Make<DeletionProbe>(sub, "chosen", &deleted, "chosen", 112);
  root->GetFilter().objects = {keep, chosen};
  sub->GetFilter().objects = {chosen};
  sub->SetGroundBody(chosen);
  EXPECT_TRUE(prj->Remove(chosen));
  EXPECT_EQ(root->GetFilter().objects, std::vector<mvkPassport*>{keep});
  EXPECT_TRUE(sub->GetFilter().objects.empty());
  EXPECT_EQ(sub->GetGroundBody(), nullptr);
  EXPECT_TRUE(prj->Remove(sub));

  // Clearing: an object listed twice is deleted once, and a removal asked for meanwhile (here by a
  // destructor) is ignored rather than deleting its object a second time.
  deleted.clear();
  auto* twice = Make<DeletionProbe>(root, "twice", &deleted, "twice");
  prj->saList<mvkPassport>::Add(twice);
  keep->onDelete = [this, twice] { EXPECT_TRUE(prj->Remove(twice)); };
  prj->Clear();
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"keep", "twice"}));
  EXPECT_TRUE(prj->IsEmpty());
  prj.reset();

  // A project that does not own its objects deletes none of them.
  deleted.clear();
  {
    project borrowed(mgr.get(), false);
    auto* x = new DeletionProbe(&deleted, "x");
    borrowed.Add(x);
    borrowed.Clear();
    EXPECT_TRUE(deleted.empty());
    delete x;
  }
  EXPECT_EQ(deleted, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace velto::test
