// Positional parameters, referents and users.
#include "tests/model/PassportTestSupport.h"

namespace velto::test {
namespace {

using Links = std::vector<mvkPassport*>;

Links ParameterItems(saList<mvkPassport> list) {
  Links out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

Links Positions(const mvkPassport* p) {
  Links out;
  for (int i = 0; i < p->GetParameterCount(); ++i) out.push_back(p->GetParameterRaw(i));
  return out;
}

class ParametersTest : public PassportTest {};

TEST_F(ParametersTest, StoringTheSameObjectTwiceWithKeepRecordsItOnce) {
  mvkPassport* p = Obj(113, root, "j", 2);
  mvkPassport* x = Obj(109, root, "x");
  p->SetParameter(0, x, true);
  p->SetParameter(0, x, true);
  EXPECT_EQ(ParameterItems(p->GetHistory(0)), Links{x});
  EXPECT_EQ(ParameterItems(x->GetHistoryUsers()), Links{p});
  EXPECT_EQ(ParameterItems(x->GetUsers()), Links{p});
  EXPECT_FALSE(p->HasHistory(0));  // only ever its current object

  mvkPassport* y = Obj(109, root, "y");
  p->SetParameter(0, y, true);
  EXPECT_TRUE(p->HasHistory(0));
  EXPECT_EQ(ParameterItems(p->GetHistory(0)), (Links{x, y}));
  EXPECT_TRUE(x->GetUsers().IsEmpty());                 // x left the position...
  EXPECT_EQ(ParameterItems(x->GetHistoryUsers()), Links{p});     // ...but stays in its history
  p->SetParameter(0, x, true);                          // back again: the history holds no repeats
  EXPECT_EQ(ParameterItems(p->GetHistory(0)), (Links{x, y}));
  EXPECT_FALSE(p->HasHistory(1));
  EXPECT_FALSE(p->HasHistory(7));
  EXPECT_EQ(ProgError([&] { p->GetHistory(2); }), Utf8("mvkPositionData::GetHistory()-превышение размерности"_kv));
}

TEST_F(ParametersTest, AnObjectAtTwoPositionsKeepsItsUserUntilBothAreCleared) {
  mvkPassport* p = Obj(113, root, "j", 3);
  mvkPassport* x = Obj(109, root, "x");
  p->SetParameter(0, x, false);
  p->SetParameter(2, x, false);
  EXPECT_EQ(ParameterItems(x->GetUsers()), Links{p});  // entered once
  p->SetParameter(0, nullptr, false);
  EXPECT_EQ(ParameterItems(x->GetUsers()), Links{p});
  p->SetParameter(2, nullptr, false);
  EXPECT_TRUE(x->GetUsers().IsEmpty());
  EXPECT_EQ(Positions(p), (Links{nullptr, nullptr, nullptr}));
}

TEST_F(ParametersTest, ClearingWithoutKeepDropsTheHistoryUserLink) {
  mvkPassport* p = Obj(113, root, "j", 1);
  mvkPassport* x = Obj(109, root, "x");
  p->SetParameter(0, x, true);
  p->SetParameter(0, nullptr, true);
  EXPECT_EQ(ParameterItems(x->GetHistoryUsers()), Links{p});
  p->SetParameter(0, x, true);
  p->SetParameter(0, nullptr, false);
  EXPECT_TRUE(x->GetHistoryUsers().IsEmpty());

  // A system object keeps no history.
  mvkPassport* s = Obj(113, root, nullptr, 1);
  mvkPassport::MarkSystem(s);
  s->SetParameter(0, x, true);
  EXPECT_TRUE(s->GetHistory(0).IsEmpty());
  EXPECT_TRUE(x->GetHistoryUsers().IsEmpty());
  EXPECT_EQ(ParameterItems(x->GetUsers()), Links{s});
}

TEST_F(ParametersTest, ListsGrowAtTheEndAndCloseUpOnRemoval) {
  mvkPassport* list = Obj(3, root, "l");
  mvkPassport* a = Obj(121, root, "a");
  mvkPassport* b = Obj(121, root, "b");
  mvkPassport* c = Obj(121, root, "c");
  list->SetParameter(0, a, true);
  list->SetParameter(1, b, true);
  list->SetParameter(2, c, true);
  EXPECT_EQ(Positions(list), (Links{a, b, c}));
  EXPECT_TRUE(list->GetHistory(0).IsEmpty());  // a list keeps no history
  EXPECT_EQ(ProgError([&] { list->SetParameter(4, a, false); }),
            Utf8("passport:при занесении данных в list нарушен порядок"_kv));
  mvkPassport* notList = Obj(113, root, "j", 1);
  EXPECT_EQ(ProgError([&] { notList->SetParameter(1, a, false); }),
            Utf8("passport:Ошибка при занесении данных (объект не list)"_kv));
  EXPECT_EQ(Positions(list), (Links{a, b, c}));

  list->SetParameter(1, nullptr, false);
  EXPECT_EQ(Positions(list), (Links{a, c}));
  EXPECT_TRUE(b->GetUsers().IsEmpty());

  // An element held twice keeps the list as its user while one position still holds it.
  list->SetParameter(2, a, false);
  list->SetParameter(0, nullptr, false);
  EXPECT_EQ(Positions(list), (Links{c, a}));
  EXPECT_EQ(ParameterItems(a->GetUsers()), Links{list});
  list->SetParameter(1, nullptr, false);
  EXPECT_TRUE(a->GetUsers().IsEmpty());
  list->SetParameter(0, nullptr, false);
  EXPECT_EQ(list->GetParameterCount(), 0);
  EXPECT_TRUE(c->GetUsers().IsEmpty());
  list->SetParameter(3, nullptr, false);  // nothing to remove beyond the end
  EXPECT_EQ(list->GetParameterCount(), 0);
}

TEST_F(ParametersTest, TypeFiveObjectsPassTheirUsersToTheirParameter) {
  mvkPassport* base = Obj(121, root, "base");
  mvkPassport* five = Obj(5, root, "five", 1);
  five->SetParameter(0, base, false);
  mvkPassport* p = Obj(113, root, "j", 1);
  p->SetParameter(0, five, false);
  EXPECT_EQ(ParameterItems(base->GetUsers()), (Links{five, p}));
  EXPECT_EQ(ParameterItems(base->GetHistoryUsers()), Links{p});
  EXPECT_EQ(ParameterItems(base->AllUsers()), (Links{five, p}));

  p->SetParameter(0, nullptr, false);
  EXPECT_EQ(ParameterItems(base->GetUsers()), Links{five});
  EXPECT_TRUE(base->GetHistoryUsers().IsEmpty());

  p->SetParameter(0, five, false);
  prj->RemoveItem(p);
  delete p;
  EXPECT_EQ(ParameterItems(base->GetUsers()), Links{five});
  EXPECT_TRUE(base->GetHistoryUsers().IsEmpty());
}

TEST_F(ParametersTest, PositionsResolveThroughReferentsAliasesAndObjectLists) {
  mvkPassport* actual = Obj(121, root, "act");
  mvkPassport* sub = Obj(102, root, "sub");
  mvkPassport* formal = Obj(121, sub, "f");
  formal->MarkFormal();
  auto* alias = Make<ProbeObject>(root, "al", 138, 4, 1);
  alias->standsFor = actual;
  mvkPassport* elements = Obj(3, root, nullptr);
  auto* objList = Make<ProbeObject>(root, "ol", 139, 2, 0);
  objList->castCode = 3;
  objList->castTarget = elements;

  mvkPassport* user = Obj(113, root, "u", 3);
  user->SetParameter(0, formal, false);
  user->SetParameter(1, alias, false);
  user->SetParameter(2, objList, false);
  EXPECT_EQ(user->GetParameterObject(0), formal);  // unbound: the formal object itself
  EXPECT_EQ(user->GetParam(1), actual);
  EXPECT_EQ(user->GetParamAt(2, true), elements);
  EXPECT_EQ(user->GetParamAt(2, false), objList);
  EXPECT_EQ(user->GetParameterRaw(1), alias);

  ASSERT_TRUE(formal->SetFactValue(actual, 1));
  EXPECT_EQ(user->GetParameterObject(0), actual);

  // A chain of formal objects resolves to the last actual object.
  mvkPassport* sub2 = Obj(102, root, "sub2");
  mvkPassport* outer = Obj(121, sub2, "g");
  outer->MarkFormal();
  ASSERT_TRUE(outer->SetFactValue(formal, 1));
  EXPECT_EQ(outer->GetSemantic(true), actual);
  EXPECT_EQ(outer->GetSemantic(false), formal);
  EXPECT_EQ(actual->GetSemantic(true), actual);
  EXPECT_TRUE(outer->RefersToFormal());
  mvkPassport* reference = Obj(121, root, nullptr, 1);
  reference->SetSubtype(4);
  reference->SetParameter(0, outer, false);
  EXPECT_TRUE(reference->RefersToFormal());
  EXPECT_FALSE(actual->RefersToFormal());
}

TEST_F(ParametersTest, SetFactValueRefusesBadActualObjectsAndLeavesTheFormalAsItWas) {
  mvkPassport* sub = Obj(102, root, "sub");
  mvkPassport* formal = Obj(121, sub, "f");
  formal->MarkFormal();
  saUnits length;
  length.length = 1;
  formal->SetUnits(length);

  mvkPassport* good = Obj(121, root, "good");
  good->SetUnits(length);
  ASSERT_TRUE(formal->SetFactValue(good, 1));

  mvkPassport* anonymous = Obj(121, root);
  mvkPassport::MarkAnonymous(anonymous, false);
  mvkPassport* inside = Obj(121, sub, "inside");
  inside->SetUnits(length);
  mvkPassport* noUnits = Obj(121, root, "plain");
  mvkPassport* timed = Obj(121, root, "timed");
  saUnits time;
  time.time = 1;
  timed->SetUnits(time);

  struct Case {
    mvkPassport* actual;
    DeskEntry message;
  };
  const Case cases[] = {
      {anonymous, {2800, 6, {}}},
      {inside, {2800, 11, {"sub.f"}}},
      {noUnits, {2800, 4, {"plain"}}},
      {timed, {2800, 4, {"timed"}}},
  };
  for (const Case& c : cases) {
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(formal->SetFactValue(c.actual, 1));
    EXPECT_EQ(DeskMessages(), std::vector<DeskEntry>{c.message});
    EXPECT_EQ(formal->GetSemantic(false), good);
    EXPECT_FALSE(c.actual->GetUsers().Contains(formal));
  }
  EXPECT_EQ(ParameterItems(good->GetUsers()), Links{formal});

  // An anonymous internal object may be bound.
  mvkPassport* internal = Obj(121, root);
  mvkPassport::MarkAnonymous(internal, false);
  internal->SetUnits(length);
  mvkPassport::MarkInternal(internal, true);
  EXPECT_TRUE(formal->SetFactValue(internal, 1));

  EXPECT_EQ(ProgError([&] { formal->SetFactValue(good, 2); }), "mvkPassport::SetFactValue");
}

TEST_F(ParametersTest, BindingKeepsUsersReferrersAndHistoryBalanced) {
  mvkPassport* sub = Obj(102, root, "sub");
  mvkPassport* formal = Obj(121, sub, "f");
  formal->MarkFormal();
  auto* x = Make<mvkImage>(root, "x", 121, 1, 0, -1, nullptr, false);
  mvkPassport* y = Obj(121, root, "y");
  x->primitivesBuilt = 1;

  ASSERT_TRUE(formal->SetFactValue(x, 1));
  EXPECT_EQ(x->primitivesBuilt, 0);  // an image bound as actual object rebuilds its primitives
  ASSERT_TRUE(formal->SetFactValue(x, 1));  // the same binding again
  EXPECT_EQ(ParameterItems(x->GetUsers()), Links{formal});
  EXPECT_EQ(ParameterItems(x->GetReferrerList()), Links{formal});
  ASSERT_TRUE(formal->SetFactValue(y, 1));
  EXPECT_TRUE(x->GetUsers().IsEmpty());
  EXPECT_EQ(ParameterItems(y->GetUsers()), Links{formal});
  EXPECT_EQ(ParameterItems(formal->GetReferentHistory()), (Links{x, x, y}));
  ASSERT_TRUE(formal->SetFactValue(nullptr, 1));
  EXPECT_TRUE(y->GetUsers().IsEmpty());
  EXPECT_EQ(formal->GetSemantic(false), nullptr);

  formal->UnmarkFormal();
  EXPECT_FALSE(formal->HasReferent());
  EXPECT_EQ(formal->GetType(true), 121);
}

TEST_F(ParametersTest, ABindingThatDoesNotPropagateIsUndone) {
  mvkPassport* sub = Obj(102, root, "sub");
  mvkPassport* formal = Obj(121, sub, "f");
  formal->MarkFormal();
  mvkPassport* first = Obj(121, root, "first");
  mvkPassport* second = Obj(121, root, "second");
  auto* user = Make<ProbeObject>(root, "u", 113, 1, 1);
  user->SetParameter(0, formal, false);

  ASSERT_TRUE(formal->SetFactValue(first, 0));  // propagates: the user is verified
  EXPECT_EQ(user->verifies, 1);
  EXPECT_EQ(ParameterItems(formal->GetReferentHistory()), Links{first});

  user->verifyResult = false;
  EXPECT_FALSE(formal->SetFactValue(second, 0));
  EXPECT_EQ(formal->GetSemantic(false), first);
  EXPECT_TRUE(second->GetUsers().IsEmpty());
  EXPECT_EQ(ParameterItems(first->GetUsers()), Links{formal});
  EXPECT_EQ(ParameterItems(formal->GetReferentHistory()), Links{first});
  EXPECT_TRUE(second->GetReferrerList().IsEmpty());
}

TEST_F(ParametersTest, SetParameterCheckedConvertsToTheRequiredType) {
  mvkPassport* node = Obj(109, root, "n");
  auto* point = Make<ProbeObject>(root, "p", 105, 1, 0);
  point->castCode = 109;
  point->castTarget = node;
  mvkPassport* joint = Obj(113, root, "j", 2);
  joint->SetParameterChecked(0, point, 109, false);
  EXPECT_EQ(joint->GetParameterRaw(0), node);
  EXPECT_TRUE(point->GetUsers().IsEmpty());

  // No conversion for the exempt required types and for objects that stand for others.
  struct Case {
    int objType;
    int required;
  };
  for (const Case c : {Case{105, 0}, Case{105, 121}, Case{105, 138}, Case{3, 109}, Case{5, 109}, Case{138, 109},
                       Case{139, 109}, Case{306, 109}, Case{109, 109}}) {
    auto* obj = Make<ProbeObject>(root, nullptr, c.objType, 1, 0);
    obj->castCode = c.required;
    obj->castTarget = node;
    joint->SetParameterChecked(1, obj, c.required, false);
    EXPECT_EQ(joint->GetParameterRaw(1), obj) << c.objType << " for " << c.required;
  }
}

TEST_F(ParametersTest, AllUsersCollectsEveryUserOnceDepthFirst) {
  mvkPassport* a = Obj(121, root, "a");
  mvkPassport* u1 = Obj(9, root, "u1", 1);
  mvkPassport* u2 = Obj(9, root, "u2", 2);
  mvkPassport* u3 = Obj(9, root, "u3", 1);
  u1->SetParameter(0, a, false);
  u3->SetParameter(0, a, false);
  u2->SetParameter(0, u1, false);
  u2->SetParameter(1, u3, false);
  EXPECT_EQ(ParameterItems(a->AllUsers()), (Links{u1, u2, u3}));
  EXPECT_TRUE(a->HasUserOfType(9, 0));
  EXPECT_TRUE(a->HasUserOfType(9, 1));
  EXPECT_FALSE(a->HasUserOfType(9, 2));
  EXPECT_FALSE(a->HasUserOfType(113, 0));
  EXPECT_EQ(a->HasUsers(), 2);
}

TEST_F(ParametersTest, ConstancyAndStateDependence) {
  mvkPassport* c = Obj(121, root, "c");
  mvkPassport* sensor = Obj(115, root, "s");
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* inBody = Obj(121, body, "v");
  mvkPassport* expr = Obj(9, root, "e", 2);
  expr->SetParameter(0, c, false);
  EXPECT_TRUE(c->IsConstant());
  EXPECT_TRUE(expr->IsConstant());
  EXPECT_FALSE(sensor->IsConstant());
  EXPECT_FALSE(inBody->IsConstant());
  expr->SetParameter(1, sensor, false);
  EXPECT_FALSE(expr->IsConstant());

  // Who depends on the state: constraint elements that are force elements, and measured variables.
  mvkPassport* force = Obj(114, root, "force", 1);
  mvkPassport* joint = Obj(113, root, "joint", 1);
  auto& links = velto::model::GetModelLinks();
  links.isConstraintElement = [&](const mvkPassport* p) { return p == force || p == joint; };
  links.isMeasuredVariable = [&](const mvkPassport* p) { return p == sensor; };
  EXPECT_TRUE(force->StateDepends(nullptr));
  EXPECT_FALSE(joint->StateDepends(nullptr));
  EXPECT_TRUE(sensor->StateDepends(nullptr));
  EXPECT_FALSE(c->StateDepends(nullptr));
  joint->SetParameter(0, c, false);
  EXPECT_FALSE(c->HasStateUser());
  force->SetParameter(0, c, false);
  EXPECT_TRUE(c->HasStateUser());
}

TEST_F(ParametersTest, CheckParameterOrderRefusesLaterEvaluatedValues) {
  auto* late = Make<ProbeObject>(root, "late", 121, 1, 0);
  late->dependLevel = 2;
  auto* lateAnonymous = Make<ProbeObject>(root, nullptr, 121, 1, 0);
  lateAnonymous->dependLevel = 2;
  lateAnonymous->SetNameIndex(-1);
  auto* early = Make<ProbeObject>(root, "early", 121, 1, 0);
  early->dependLevel = 0;
  auto* obj = Make<ProbeObject>(root, "obj", 113, 1, 3);
  obj->dependLevel = 0;

  obj->SetParameter(0, early, false);
  EXPECT_TRUE(mvkPassport::CheckParameterOrder(obj, 0));
  obj->SetParameter(1, late, false);
  EXPECT_FALSE(mvkPassport::CheckParameterOrder(obj, 0));
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 21, {"obj", "late"}}}));
  GetInfoDesk()->SetTop(0);
  EXPECT_TRUE(mvkPassport::CheckParameterOrder(obj, 2));  // positions before `first` are not checked
  obj->SetParameter(1, nullptr, false);
  obj->SetParameter(2, lateAnonymous, false);
  EXPECT_FALSE(mvkPassport::CheckParameterOrder(obj, 0));
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 22, {"obj", "3"}}}));

  // Kinds that are evaluated on demand, and system objects, pass at once.
  for (int t : {127, 301, 115, 121, 120, 3, 7, 122, 102}) {
    auto* x = Make<ProbeObject>(root, nullptr, t, 1, 1);
    x->dependLevel = 0;
    x->SetParameter(0, late, false);
    EXPECT_TRUE(mvkPassport::CheckParameterOrder(x, 0)) << t;
  }
  mvkPassport::MarkSystem(obj);
  EXPECT_TRUE(mvkPassport::CheckParameterOrder(obj, 0));
}

TEST_F(ParametersTest, MarkInternalOnlyWhenEveryUserIsInternal) {
  mvkPassport* x = Obj(109, root, "x");
  EXPECT_TRUE(mvkPassport::MarkInternal(x, true));
  EXPECT_EQ(x->GetFlags() & 0xE, 0xE);
  EXPECT_TRUE(mvkPassport::MarkInternal(x, false));
  EXPECT_EQ(x->GetFlags() & 0xE, 0xC);
  EXPECT_TRUE(mvkPassport::MarkInternal(nullptr, false));

  mvkPassport* y = Obj(109, root, "y");
  mvkPassport* user = Obj(113, root, "j", 1);
  user->SetParameter(0, y, false);
  EXPECT_FALSE(mvkPassport::MarkInternal(y, false));
  EXPECT_EQ(y->GetFlags(), 0x82);
  mvkPassport::MarkInternal(user, false);
  EXPECT_TRUE(mvkPassport::MarkInternal(y, false));
}

TEST_F(ParametersTest, IsCompleteWhileNoUserFixesTheObject) {
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* x = Obj(121, body, "x");
  EXPECT_TRUE(body->IsComplete());
  EXPECT_FALSE(x->IsUsedInProject());

  mvkPassport* expr = Obj(9, root, "e", 1);
  expr->AddFlags(mvkPassport::kFixesParams);
  expr->SetParameter(0, x, false);
  EXPECT_FALSE(x->IsComplete());
  EXPECT_TRUE(x->IsUsedInProject());
  EXPECT_TRUE(body->IsUsedInProject());
  EXPECT_FALSE(body->IsComplete());  // a child that is used and fixed

  mvkPassport::MarkSystem(expr);  // a system user does not count as a use in the project...
  EXPECT_FALSE(x->IsUsedInProject());
  EXPECT_TRUE(body->IsComplete());  // ...so the body may be edited, though x itself may not
  EXPECT_FALSE(x->IsComplete());

  // A list that is not complete makes its elements incomplete too.
  mvkPassport* y = Obj(121, root, "y");
  mvkPassport* list = Obj(3, root, "l");
  list->SetParameter(0, y, false);
  EXPECT_TRUE(y->IsComplete());
  expr->SetParameter(0, list, false);
  EXPECT_FALSE(y->IsComplete());
}

// ---- Deleting an object with the parameter objects that only it uses ----

class DeleteWithDependentsTest : public ParametersTest {
 public:
  void SetUp() override {
    ParametersTest::SetUp();
    removed.clear();
    velto::model::GetModelLinks().sendAll = [this](UINT msg, WPARAM, LPARAM l) {
      if (msg == 6037) removed.push_back(reinterpret_cast<mvkPassport*>(l));
    };
    joint = Obj(113, root, "j", 2);
    n1 = Node();
    n2 = Node();
    joint->SetParameter(0, n1, false);
    joint->SetParameter(1, n2, false);
    // Hiding the nodes was an edit; the tests start from an unmodified project.
    mgr->SetModified(false);
  }
  // An unnamed, hidden node that may go with its user.
  mvkImage* Node() {
    auto* n = Make<mvkImage>(root, nullptr, 109, 1, 0, -1, nullptr, false);
    n->SetVisible(false);
    mvkPassport::MarkAnonymous(n, false);
    return n;
  }
  bool Alive(mvkPassport* p) const { return mvkPassport::IsLiveObject(p); }

  mvkPassport* joint = nullptr;
  mvkImage* n1 = nullptr;
  mvkImage* n2 = nullptr;
  std::vector<mvkPassport*> removed;
};

TEST_F(DeleteWithDependentsTest, TheImplicitNodesGoWithTheJoint) {
  mvkPassport* const j = joint;
  mvkPassport* const a = n1;
  mvkPassport* const b = n2;
  // Hiding made each node its visibility flag, which only the node uses: it goes with the node.
  mvkPassport* const fa = a->GetParameterRaw(a->GetParameterCount() - 1);
  mvkPassport* const fb = b->GetParameterRaw(b->GetParameterCount() - 1);
  ASSERT_TRUE(fa && fb);
  EXPECT_TRUE(mvkPassport::DeleteObjectWithDependents(joint, true, true));
  EXPECT_FALSE(Alive(j) || Alive(a) || Alive(b) || Alive(fa) || Alive(fb));
  // One broadcast per deleted object, the joint first.
  ASSERT_EQ(removed.size(), 5u);
  EXPECT_EQ(removed[0], j);
  std::sort(removed.begin(), removed.end());
  std::vector<mvkPassport*> all{j, a, b, fa, fb};
  std::sort(all.begin(), all.end());
  EXPECT_EQ(removed, all);
  EXPECT_TRUE(mgr->IsModified());
  EXPECT_FALSE(prj->Contains(a) || prj->Contains(b));
  EXPECT_TRUE(Alive(root));
}

TEST_F(DeleteWithDependentsTest, NodesThatAreKeptSurvive) {
  struct Case {
    const char* what;
    void (*prepare)(DeleteWithDependentsTest*);
  };
  const Case cases[] = {
      {"named", [](DeleteWithDependentsTest* t) { t->Table(t->n2)->Add("named", t->n2, false); }},
      {"visible", [](DeleteWithDependentsTest* t) { t->n2->SetVisible(true); }},
      {"without bit 2", [](DeleteWithDependentsTest* t) { t->n2->SetFlags(t->n2->GetFlags() & ~0x2); }},
      {"used by a second joint",
       [](DeleteWithDependentsTest* t) { t->Obj(113, t->root, "j2", 1)->SetParameter(0, t->n2, false); }},
      {"used by a system object of the project",
       [](DeleteWithDependentsTest* t) {
         mvkPassport* s = t->Obj(113, t->root, nullptr, 1);
         mvkPassport::MarkSystem(s);
         s->SetParameter(0, t->n2, false);
       }},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.prepare(this);
    mgr->SetModified(false);  // showing a node is an edit of its own
    mvkPassport* const j = joint;
    mvkPassport* const a = n1;
    EXPECT_TRUE(mvkPassport::DeleteObjectWithDependents(joint, false, true)) << c.what;
    EXPECT_FALSE(Alive(j) || Alive(a)) << c.what;
    EXPECT_TRUE(Alive(n2)) << c.what;
    EXPECT_FALSE(n2->GetUsers().Contains(j)) << c.what;
    EXPECT_TRUE(removed.empty()) << c.what;  // not announced
    EXPECT_FALSE(mgr->IsModified()) << c.what;
  }
}

TEST_F(DeleteWithDependentsTest, ASystemUserInsideTheJointDoesNotKeepANode) {
  mvkPassport* inner = Obj(113, joint, nullptr, 1);
  mvkPassport::MarkSystem(inner);
  inner->SetParameter(0, n2, false);
  mvkPassport* const b = n2;
  EXPECT_TRUE(mvkPassport::DeleteObjectWithDependents(joint, false, true));
  EXPECT_FALSE(Alive(b));
  EXPECT_FALSE(Alive(inner));  // removed with its owner
}

TEST_F(DeleteWithDependentsTest, ARefusedRemovalDeletesNothing) {
  auto* host = Make<ProbeObject>(root, "host", 112, 1, 0);
  host->massResult = false;  // the host does not let its part go
  joint->AddFlags(mvkPassport::kHostLink);
  host->RegisterWorker(joint);
  EXPECT_FALSE(mvkPassport::DeleteObjectWithDependents(joint, true, true));
  EXPECT_TRUE(Alive(joint) && Alive(n1) && Alive(n2));
  EXPECT_EQ(joint->GetContainer(), host);
  EXPECT_TRUE(host->GetLinked().Contains(joint));
  EXPECT_TRUE(root->GetChildren().Contains(joint));
  EXPECT_FALSE(mgr->IsModified());  // the mark is taken back
  EXPECT_EQ(removed, std::vector<mvkPassport*>{joint});
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 19, {"j"}}}));
}

}  // namespace
}  // namespace velto::test
