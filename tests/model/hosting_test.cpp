// Hosting, workers and change propagation.
#include "tests/model/PassportTestSupport.h"

#include "model/Subproject.h"
#include "model/UnitSystem.h"

namespace velto::test {
namespace {

using Links = std::vector<mvkPassport*>;
using Journal = std::vector<std::string>;

Links Items(saList<mvkPassport> list) {
  Links out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

// An assembly that records its mass updates.
class CountingAssembly : public assembly {
 public:
  CountingAssembly(Journal* journal, std::string tag) : assembly(2, 0), journal_(journal), tag_(std::move(tag)) {}
  bool UpdateMassProperties() override {
    journal_->push_back("mass " + tag_);
    return true;
  }

 private:
  Journal* journal_;
  std::string tag_;
};

class HostingTest : public PassportTest {
 public:
  ProbeObject* Probe(mvkPassport* owner, const char* name, int type, int params, const char* tag) {
    return Make<ProbeObject>(owner, name, type, 1, params, &journal, std::string(tag));
  }
  Journal journal;
};

TEST_F(HostingTest, RegisterWorkerKeepsOneEntryAndMovesWorkersAlong) {
  mvkPassport* a = Obj(112, root, "A");
  mvkPassport* b = Obj(112, root, "B");
  mvkPassport* w = Obj(105, a, "w");
  mvkPassport* p = Obj(109, root);
  w->AddWorker(p);
  EXPECT_EQ(p->GetContainer(), a);  // a worker follows its object into the object's host

  EXPECT_TRUE(a->RegisterWorker(w));
  EXPECT_EQ(Items(a->GetLinked()), (Links{w, p}));

  b->RegisterWorker(w);
  EXPECT_TRUE(a->GetLinked().IsEmpty());
  EXPECT_EQ(Items(b->GetLinked()), (Links{w, p}));
  EXPECT_EQ(w->GetContainer(), b);
  EXPECT_EQ(p->GetContainer(), b);
  // Every hosted object is in the linked list of its container and of no other object.
  for (mvkPassport* x : {a, b, static_cast<mvkPassport*>(root)})
    for (mvkPassport* h : Items(x->GetLinked())) EXPECT_EQ(h->GetContainer(), x);
}

TEST_F(HostingTest, AddWorkerIsMutualAndMarksTheWorkerInternal) {
  mvkPassport* a = Obj(112, root, "A");
  mvkPassport* p = Obj(109, root);
  a->AddWorker(p);
  a->AddWorker(p);
  EXPECT_EQ(Items(a->GetWorkers()), Links{p});
  EXPECT_EQ(Items(p->GetWorkers()), Links{a});
  EXPECT_TRUE(p->IsFlag3() && p->IsFlag4());
  EXPECT_FALSE(p->TestFlag2());

  mvkPassport* q = Obj(109, root, "q");
  Obj(113, root, "j", 1)->SetParameter(0, q, false);  // used by a user object
  a->AddWorker(q);
  EXPECT_TRUE(p->GetWorkers().Contains(a) && q->GetWorkers().Contains(a));
  EXPECT_FALSE(q->IsFlag3());
}

TEST_F(HostingTest, AnAliasMovesTheObjectItStandsFor) {
  mvkPassport* a = Obj(112, root, "A");
  mvkPassport* b = Obj(112, root, "B");
  mvkPassport* real = Obj(105, root, "r");
  mvkPassport* realWorker = Obj(109, root);
  real->AddWorker(realWorker);
  auto* alias = Make<ProbeObject>(a, "al", 138, 4, 1);
  alias->standsFor = real;
  ASSERT_EQ(alias->GetContainer(), a);
  ASSERT_EQ(real->GetContainer(), root);

  b->RegisterWorker(alias);
  EXPECT_EQ(Items(b->GetLinked()), (Links{alias, realWorker}));
  EXPECT_FALSE(root->GetLinked().Contains(real));
  EXPECT_FALSE(root->GetLinked().Contains(realWorker));
  EXPECT_EQ(real->GetContainer(), b);  // takes the host without joining its list
  EXPECT_EQ(realWorker->GetContainer(), b);
}

TEST_F(HostingTest, AGroupHandsItsMembersToTheRightHost) {
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* m1 = Obj(105, root, "m1");
  mvkPassport* m2 = Obj(105, root, "m2");
  mvkPassport* sys = Obj(105, root);
  mvkPassport::MarkSystem(sys);
  mvkPassport* members = Obj(3, root);
  for (mvkPassport* m : {m1, m2, sys}) members->SetParameter(static_cast<std::int16_t>(members->GetParameterCount()), m, false);
  mvkPassport* group = Obj(127, root, "g", 1);
  group->SetParameter(0, members, false);

  body->RegisterWorker(group);  // not an assembly: the group hosts its user members
  EXPECT_EQ(m1->GetContainer(), group);
  EXPECT_EQ(m2->GetContainer(), group);
  EXPECT_EQ(sys->GetContainer(), root);

  root->RegisterWorker(group);  // an assembly takes back the members that lie in it
  EXPECT_EQ(m1->GetContainer(), root);
  EXPECT_EQ(m2->GetContainer(), root);
  EXPECT_EQ(group->GetContainer(), root);
}

TEST_F(HostingTest, AnObjectListTakesItsElementsAlong) {
  mvkPassport* a = Obj(112, root, "A");
  mvkPassport* body = Obj(112, root, "B");
  mvkPassport* e1 = Obj(105, a, "e1");
  mvkPassport* e2 = Obj(105, a, "e2");
  mvkPassport* worker = Obj(109, root);
  e1->AddWorker(worker);
  mvkPassport* elements = Obj(3, root);
  elements->SetParameter(0, e1, false);
  elements->SetParameter(1, e2, false);
  auto* list = Make<ProbeObject>(a, "ol", 139, 2, 0);
  list->castCode = 3;
  list->castTarget = elements;

  body->RegisterWorker(list);  // moving to a host that is no assembly: the elements take it directly
  EXPECT_EQ(list->GetContainer(), body);
  for (mvkPassport* x : {e1, e2, worker}) {
    EXPECT_EQ(x->GetContainer(), body);
    EXPECT_FALSE(a->GetLinked().Contains(x));
  }

  root->RegisterWorker(list);  // an assembly: the list hosts its elements
  EXPECT_EQ(list->GetContainer(), root);
  EXPECT_EQ(e1->GetContainer(), list);
  EXPECT_EQ(e2->GetContainer(), list);
  EXPECT_EQ(worker->GetContainer(), list);
  EXPECT_EQ(Items(list->GetLinked()), (Links{e1, worker, e2}));
}

TEST_F(HostingTest, AllWorkersCollectsThroughAssembliesAndGroups) {
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* p = Obj(105, body, "p");
  auto* sub = Make<assembly>(root, "s", 2, 0);
  mvkPassport* q = Obj(105, sub, "q");
  mvkPassport* group = Obj(127, body, "g");
  mvkPassport* m = Obj(105, body, "m");
  group->RegisterWorker(m);

  saList<mvkPassport> all;
  root->AllWorkers(all, 0, nullptr);
  EXPECT_TRUE(all.Contains(body) && all.Contains(q));
  EXPECT_FALSE(all.Contains(p));    // a body's contents are its own
  EXPECT_FALSE(all.Contains(sub));  // an assembly is gone through, not collected

  saList<mvkPassport> assemblies;
  root->AllWorkers(assemblies, 102, GetObjectStruct());
  EXPECT_EQ(Items(assemblies), Links{sub});

  saList<mvkPassport> inBody;  // a group is gone through
  body->AllWorkers(inBody, 0, nullptr);
  EXPECT_EQ(Items(inBody), (Links{p, m}));

  saList<mvkPassport> groups;
  body->AllWorkers(groups, 127, nullptr);
  EXPECT_EQ(Items(groups), Links{group});

  mvkObjectStruct empty;
  EXPECT_EQ(ProgError([&] { root->AllWorkers(all, 0, &empty); }),
            Utf8("mvkPassport.AllWorkers:вызов при незаполненной семантике"_kv));
}

// ---- Propagation ----

TEST_F(HostingTest, PropagateVerifiesDependantsOnceInProjectOrder) {
  ProbeObject* o1 = Probe(root, "o1", 9, 1, "o1");
  ProbeObject* s = Probe(root, "s", 121, 0, "s");
  ProbeObject* u1 = Probe(root, "u1", 9, 1, "u1");
  ProbeObject* other = Probe(root, "x", 9, 0, "x");
  ProbeObject* u2 = Probe(root, "u2", 9, 2, "u2");
  o1->SetParameter(0, s, false);  // uses s but comes before it: not re-evaluated
  u1->SetParameter(0, s, false);
  u2->SetParameter(0, u1, false);
  u2->SetParameter(1, s, false);  // reached twice, verified once
  (void)other;

  EXPECT_TRUE(s->Propagate(false, false));
  EXPECT_EQ(journal, (Journal{"verify u1", "verify u2"}));

  journal.clear();
  EXPECT_TRUE(s->Propagate(true, false));
  EXPECT_EQ(journal, (Journal{"verify s", "verify u1", "verify u2"}));

  journal.clear();
  s->verifyResult = false;
  EXPECT_FALSE(s->Propagate(true, false));
  EXPECT_EQ(journal, (Journal{"verify s"}));

  journal.clear();
  s->verifyResult = true;
  u1->verifyResult = false;  // an expression that became invalid
  EXPECT_FALSE(s->Propagate(false, false));
  EXPECT_EQ(journal, (Journal{"verify u1"}));
}

TEST_F(HostingTest, PropagateReachesChildrenAndSkipsWhatItMust) {
  ProbeObject* s = Probe(root, "s", 112, 0, "s");
  ProbeObject* child = Probe(s, "c", 105, 0, "c");
  ProbeObject* flag = Make<ProbeObject>(root, "f", 136, 8, 1, &journal, std::string("flag"));
  ProbeObject* comment = Make<ProbeObject>(root, "n", 20, 3, 1, &journal, std::string("comment"));
  ProbeObject* lonely = Probe(root, nullptr, 9, 1, "lonely");  // anonymous and unused
  lonely->SetNameIndex(-1);
  ProbeObject* ownerless = Make<ProbeObject>(nullptr, nullptr, 9, 1, 1, &journal, std::string("ownerless"));
  ProbeObject* uses = Probe(root, "u", 9, 1, "u");
  for (ProbeObject* x : {flag, comment, lonely, ownerless, uses}) x->SetParameter(0, s, false);
  mvkPassport* grandchildUser = Probe(root, "g", 9, 1, "g");
  grandchildUser->SetParameter(0, child, false);

  EXPECT_TRUE(s->Propagate(false, false));
  EXPECT_EQ(journal, (Journal{"verify c", "verify u", "verify g"}));

  // Only objects that depend on mass data.
  journal.clear();
  child->AddFlags(mvkPassport::kMassDerived);
  EXPECT_TRUE(s->Propagate(false, true));
  EXPECT_EQ(journal, (Journal{"verify c", "verify g"}));
}

TEST_F(HostingTest, PropagateStopsAtAnEvaluationOrderFault) {
  ProbeObject* s = Probe(root, "s", 121, 0, "s");
  ProbeObject* u = Probe(root, "u", 113, 2, "u");
  u->dependLevel = 0;
  ProbeObject* late = Probe(root, "late", 121, 0, "late");
  late->dependLevel = 2;
  u->SetParameter(0, s, false);
  u->SetParameter(1, late, false);
  EXPECT_FALSE(s->Propagate(false, false));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 21, {"u", "late"}}}));
}

TEST_F(HostingTest, PropagateGoesOnWhenVerifyMakesObjects) {
  ProbeObject* s = Probe(root, "s", 121, 0, "s");
  ProbeObject* u1 = Probe(root, "u1", 9, 1, "u1");
  ProbeObject* u2 = Probe(root, "u2", 9, 1, "u2");
  u1->SetParameter(0, s, false);
  u2->SetParameter(0, u1, false);
  u1->onVerify = [&] {
    if (journal.size() == 1) Obj(105, root);  // a new object appears in the project
  };
  EXPECT_TRUE(s->Propagate(false, false));
  EXPECT_EQ(journal, (Journal{"verify u1", "verify u2"}));
}

// In a long project the walk goes from one dependant to the next by their places in the project's order:
// those before the changed object are left alone until a verification moves one ahead of the walk, and
// objects made in between (many at one place) change nothing of the order the others are met in.
TEST_F(HostingTest, PropagateInALongProjectFollowsItsOrderAsItChanges) {
  ProbeObject* before = Probe(root, "b", 9, 1, "before");
  for (int i = 0; i < 50; ++i) Obj(105, root);
  ProbeObject* s = Probe(root, "s", 121, 0, "s");
  ProbeObject* near = Probe(root, "n", 9, 1, "near");
  for (int i = 0; i < 200; ++i) Obj(105, root);
  ProbeObject* far = Probe(root, "f", 9, 1, "far");
  for (int i = 0; i < 200; ++i) Obj(105, root);
  ProbeObject* last = Probe(root, "l", 9, 1, "last");
  before->SetParameter(0, s, false);
  near->SetParameter(0, s, false);
  far->SetParameter(0, near, false);
  last->SetParameter(0, s, false);
  EXPECT_TRUE(s->Propagate(false, false));
  EXPECT_EQ(journal, (Journal{"verify near", "verify far", "verify last"}));

  journal.clear();
  near->onVerify = [&] {
    prj->InsertAfter(far, before);
    for (int i = 0; i < 100; ++i) prj->InsertBefore(far, new mvkPassport(105, 1, 0, -1, nullptr, false));
  };
  EXPECT_TRUE(s->Propagate(false, false));
  EXPECT_EQ(journal, (Journal{"verify near", "verify far", "verify before", "verify last"}));
}

TEST_F(HostingTest, AChangePassesToTheHostOnce) {
  ProbeObject* host = Probe(root, "h", 112, 0, "host");
  ProbeObject* s = Probe(host, "s", 150, 0, "s");
  ProbeObject* u = Probe(host, "u", 150, 1, "u");
  s->AddFlags(mvkPassport::kHostLink);
  u->AddFlags(mvkPassport::kHostLink);

  // Without dependants: only the host.
  EXPECT_TRUE(s->Propagate(true, false));
  EXPECT_EQ(journal, (Journal{"verify s", "mass host"}));

  // A dependant in the same host: the host is updated once, after the dependants.
  journal.clear();
  u->SetParameter(0, s, false);
  EXPECT_TRUE(s->Propagate(false, false));
  EXPECT_EQ(journal, (Journal{"verify u", "mass host"}));

  journal.clear();
  host->massResult = false;
  EXPECT_FALSE(s->Propagate(false, false));
}

TEST_F(HostingTest, UpdateHostClimbsTheContainerTreeOnce) {
  auto* sub = Make<CountingAssembly>(root, "sub", &journal, std::string("assembly"));
  ProbeObject* body = Probe(sub, "b", 112, 0, "body");
  ProbeObject* solid = Probe(body, "solid", 150, 0, "solid");
  body->AddFlags(mvkPassport::kHostLink);
  solid->AddFlags(mvkPassport::kHostLink);

  EXPECT_TRUE(solid->UpdateHost());
  EXPECT_EQ(journal, (Journal{"mass solid", "mass body", "mass assembly"}));

  // Mass-dependent objects of each level are re-evaluated before the level above.
  journal.clear();
  ProbeObject* inertia = Probe(root, "i", 9, 1, "inertia");
  inertia->AddFlags(mvkPassport::kMassDerived);
  inertia->SetParameter(0, body, false);
  EXPECT_TRUE(solid->UpdateHost());
  EXPECT_EQ(journal, (Journal{"mass solid", "mass body", "verify inertia", "mass assembly"}));

  journal.clear();
  body->massResult = false;
  EXPECT_FALSE(solid->UpdateHost());
  EXPECT_EQ(journal, (Journal{"mass solid", "mass body"}));
}

TEST_F(HostingTest, ASubprojectRootBorrowsItsPlaceInTheParentProject) {
  ProbeObject* parentHost = Probe(root, "ph", 112, 0, "parent");
  mvkPassport* parentOwner = Obj(112, root, "po");
  auto* subRoot = new CountingAssembly(&journal, "subroot");
  subRoot->SetOwner(parentOwner);
  parentHost->RegisterWorker(subRoot);
  // Editing the root as a project makes its unit names the current ones; they go again afterwards.
  const bool hadUnitNames = GetCurrentUnitNames() != nullptr;
  manager m;
  {
    project parent(&m, false);
    subProject record(subRoot, &parent, true);
    m.SetCurrentSubproject(&record);
    ASSERT_EQ(GetCurrentProject(), record.GetProject());
    ASSERT_EQ(subRoot->GetContainer(), nullptr);  // cut loose while it is edited
    journal.clear();
    EXPECT_TRUE(subRoot->UpdateHost());
    EXPECT_EQ(journal, (Journal{"mass subroot", "mass parent"}));
    EXPECT_EQ(subRoot->GetContainer(), nullptr);  // given back
    EXPECT_EQ(subRoot->GetOwner(), parentOwner);

    parentHost->massResult = false;
    EXPECT_FALSE(subRoot->UpdateHost());
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5400, 62, {}}}));
    parentHost->massResult = true;
    EXPECT_EQ(record.RestoreLinks(true), 1);
    EXPECT_EQ(subRoot->GetContainer(), parentHost);
    m.SetCurrentSubproject(nullptr);
    SetCurrentProject(prj.get());
  }
  delete subRoot;
  if (!hadUnitNames) ClearUnitSystems();
}

TEST_F(HostingTest, MassDependence) {
  mvkPassport* solidMc = Obj(105, root, "mc");
  solidMc->AddFlags(mvkPassport::kMassDerived);
  mvkPassport* expr = Obj(9, root, "e", 1);
  mvkPassport* expr2 = Obj(9, root, "e2", 1);
  expr->SetParameter(0, solidMc, false);
  expr2->SetParameter(0, expr, false);
  EXPECT_TRUE(expr->DependsOnMass());
  EXPECT_TRUE(expr2->DependsOnMass());
  for (int t : {113, 114, 117}) {
    mvkPassport* element = Obj(t, root, nullptr, 1);
    element->SetParameter(0, solidMc, false);
    EXPECT_FALSE(element->DependsOnMass()) << t;
    element->AddFlags(mvkPassport::kMassDerived);
    EXPECT_TRUE(element->DependsOnMass()) << t;
  }
  EXPECT_TRUE(expr2->UsesMassInRoot());
  mvkPassport loose(105, 1, 0, -1, nullptr, false);
  loose.AddFlags(mvkPassport::kMassDerived);
  EXPECT_TRUE(loose.UsesMassInRoot());  // no assembly above it: counts as in the root

  // A body defined by its own node: the owner and the parameter lead back to each other.
  mvkPassport* body = Obj(112, root, "b", 1);
  mvkPassport* node = Obj(109, body, "n");
  body->SetParameter(0, node, false);
  EXPECT_FALSE(node->UsesMassInRoot());
  EXPECT_FALSE(body->DependsOnMass());
}

TEST_F(HostingTest, PropagateMarksImagesForRedrawing) {
  auto* s = Make<mvkImage>(root, "s", 112, 1, 0, -1, nullptr, false);
  auto* part = Make<mvkImage>(s, "p", 105, 1, 0, -1, nullptr, false);
  s->drawsWorkers = 1;
  s->primitivesBuilt = 1;
  part->primitivesBuilt = 1;
  EXPECT_TRUE(s->Propagate(false, false));
  EXPECT_EQ(s->primitivesBuilt, 0);
  EXPECT_EQ(part->primitivesBuilt, 0);
}

// Every image of the project is marked for redrawing at each reset, also after objects joined and left
// the project; an object that draws another's image is asked for it at every reset.
TEST_F(HostingTest, ResetImagesMarksTheProjectsImagesAsTheProjectChanges) {
  struct Borrower : mvkImage {
    using mvkImage::mvkImage;
    mvkImage* GetImage() override { return drawn; }
    mvkImage* drawn = nullptr;
  };
  auto* a = Make<mvkImage>(root, "a", 112, 1, 0, -1, nullptr, false);
  auto* borrower = Make<Borrower>(root, "w", 112, 1, 0, -1, nullptr, false);
  Obj(121, root, "v");
  const auto reset = [&](std::initializer_list<mvkImage*> images) {
    for (mvkImage* i : images) i->MarkPrimitivesBuilt();
    prj->ResetImages();
  };
  reset({root, a});
  EXPECT_EQ(root->primitivesBuilt, 0);
  EXPECT_EQ(a->primitivesBuilt, 0);

  auto* b = Make<mvkImage>(root, "b", 105, 1, 0, -1, nullptr, false);
  reset({a, b});
  EXPECT_EQ(a->primitivesBuilt, 0);
  EXPECT_EQ(b->primitivesBuilt, 0) << "an image that joined";

  prj->Detach(b);
  borrower->drawn = b;
  reset({a, b});
  EXPECT_EQ(a->primitivesBuilt, 0);
  EXPECT_EQ(b->primitivesBuilt, 0) << "the image the borrower draws now";
  borrower->drawn = nullptr;
  reset({a, b});
  EXPECT_EQ(b->primitivesBuilt, 1) << "an image that left the project";
  EXPECT_TRUE(prj->Add(b));
  reset({a, b});
  EXPECT_EQ(b->primitivesBuilt, 0);
}

// The re-evaluation after an edit: an object with users takes its dependants along; one nobody uses is
// redrawn with what it holds and, as an assembly, propagated, or else submitted to its host. A failure
// shows the desk's messages at once.
TEST_F(HostingTest, ProjectVerifyFollowsWhatDependsOnTheObject) {
  ProbeObject* host = Probe(root, "h", 112, 0, "host");
  ProbeObject* s = Probe(host, "s", 150, 0, "s");
  ProbeObject* u = Probe(root, "u", 9, 1, "u");
  u->SetParameter(0, s, false);
  ProbeObject* lone = Probe(host, "lone", 150, 0, "lone");
  lone->AddFlags(mvkPassport::kHostLink);
  ProbeObject* sub = Probe(root, "sub", 102, 0, "sub");
  ProbeObject* inSub = Probe(sub, "c", 105, 0, "c");
  auto* drawn = Make<mvkImage>(lone, "d", 105, 1, 0, -1, nullptr, false);
  drawn->primitivesBuilt = 1;
  (void)inSub;

  const struct {
    const char* what;
    mvkPassport* obj;
    bool deep;
    Journal expected;
  } cases[] = {
      {"used", s, false, {"verify u"}},
      {"used, deep", s, true, {"verify s", "verify u"}},
      {"unused, host-linked", lone, false, {"mass host"}},
      {"unused assembly", sub, false, {"verify sub", "verify c"}},
  };
  for (const auto& c : cases) {
    journal.clear();
    EXPECT_TRUE(project::Verify(c.obj, c.deep)) << c.what;
    EXPECT_EQ(journal, c.expected) << c.what;
  }
  EXPECT_EQ(drawn->primitivesBuilt, 0) << "what an unused object holds is drawn anew";

  // A dependant that fails, and a host that refuses: false, and the reasons are shown, not left queued.
  std::vector<std::string> shown;
  velto::DeskServices services;
  services.resourceText = [](int id, kvstring& text) {
    text = kvstring("text ") + kvstring(id);
    return true;
  };
  services.messageText = [](int id, kvstring& text) {
    text = kvstring("message ") + kvstring(id);
    return true;
  };
  services.hasOutputWindow = [] { return true; };
  services.addOutputLine = [&shown](const kvstring& line) { shown.push_back(line.ToUtf8()); };
  velto::SetDeskServices(services);
  u->verifyResult = false;
  u->onVerify = [] { GetInfoDesk()->AddMessage(5500, 21); };
  host->massResult = false;
  for (mvkPassport* obj : {static_cast<mvkPassport*>(s), static_cast<mvkPassport*>(lone)}) {
    shown.clear();
    if (obj == lone) GetInfoDesk()->AddMessage(5400, 62);
    EXPECT_FALSE(project::Verify(obj, false));
    EXPECT_TRUE(DeskMessages().empty());
    EXPECT_EQ(shown.size(), 1u);
  }
}

}  // namespace
}  // namespace velto::test
