// The passport: status bits, names, the owner tree, the base virtual operations and destruction.
#include "tests/model/PassportTestSupport.h"

#include <cstdint>
#include <cstring>

namespace velto::test {
namespace {

using Passport = mvkPassport;

TEST_F(PassportTest, NewObjectHasItsDefaults) {
  mvkPassport plain(113, 2, 2, -1, root, false);
  mvkPassport locked(113, 2, 0, -1, nullptr, true);
  EXPECT_EQ(plain.GetFlags(), 0x82);
  EXPECT_EQ(locked.GetFlags(), 0x83);
  EXPECT_EQ(plain.GetNumber(), -1);
  EXPECT_EQ(plain.GetNestingLevel(), -1);
  EXPECT_FALSE(plain.IsInProject());
  EXPECT_EQ(plain.GetParameterCount(), 2);
  EXPECT_EQ(plain.GetOwner(), root);
  EXPECT_EQ(plain.GetContainer(), root);           // the constructor hosts the object with its owner...
  EXPECT_FALSE(root->GetChildren().Contains(&plain));  // ...but does not enter it in the owner's lists
  EXPECT_EQ(FullName(&plain), "[*]");
  EXPECT_EQ(FullName(&locked), "[*]");
  EXPECT_TRUE(plain.IsDefined());
  EXPECT_EQ(plain.GetUnits(), nullptr);

  // Without a parameter count the catalogue gives it; a reference (sub-kind 4) has one position.
  mvkPassport hinge(113, 1), reference(113, 4), unknown(113, 9);
  EXPECT_EQ(hinge.GetParameterCount(), 3);
  EXPECT_EQ(hinge.GetCatalogueParamCount(), 2);
  EXPECT_EQ(reference.GetParameterCount(), 1);
  EXPECT_EQ(unknown.GetParameterCount(), 0);
}

TEST_F(PassportTest, StatusBitsKeepTheirValues) {
  struct Case {
    const char* what;
    void (*op)(mvkPassport*);
    int set;
    int cleared;
  };
  const Case cases[] = {
      {"SetFlag1", [](mvkPassport* p) { p->SetFlag1(); }, 0x1, 0},
      {"ClearFlag1", [](mvkPassport* p) { p->SetFlag1()->ClearFlag1(); }, 0, 0x1},
      {"MarkSystem", [](mvkPassport* p) { mvkPassport::MarkSystem(p); }, 0x4, 0x2},
      {"ClearPassportFlag4", [](mvkPassport* p) { mvkPassport::MarkSystem(p)->ClearPassportFlag4(); }, 0, 0x4},
      {"MarkAnonymous", [](mvkPassport* p) { mvkPassport::MarkAnonymous(p, false); }, 0x12, 0x4},
      {"MarkAnonymous system", [](mvkPassport* p) { mvkPassport::MarkAnonymous(p, true); }, 0x14, 0x2},
      {"SetNameIndex(-1)", [](mvkPassport* p) { p->SetNameIndex(-1); }, 0x10, 0},
      {"SetNameIndex(0)", [](mvkPassport* p) { p->SetNameIndex(-1)->SetNameIndex(0); }, 0, 0x10},
      {"ClearPassportFlag80", [](mvkPassport* p) { p->ClearPassportFlag80(); }, 0, 0x80},
      {"SetPassportFlag80", [](mvkPassport* p) { p->ClearPassportFlag80()->SetPassportFlag80(); }, 0x80, 0},
      // "Formal" is 0x200 and has nothing to do with the indirect (anonymous) bit 0x10.
      {"MarkFormal", [](mvkPassport* p) { p->MarkFormal(); }, 0x200, 0x10},
      {"UnmarkFormal", [](mvkPassport* p) { p->MarkFormal()->UnmarkFormal(); }, 0, 0x200},
      {"AddFlags(0x400)", [](mvkPassport* p) { p->AddFlags(0x400); }, 0x482, 0},
      {"SetFlags(0x20)", [](mvkPassport* p) { p->SetFlags(0x20); }, 0x20, 0x82},
  };
  for (const Case& c : cases) {
    mvkPassport p(121, 1, 0, 5, nullptr, false);
    c.op(&p);
    EXPECT_EQ(p.GetFlags() & c.set, c.set) << c.what;
    EXPECT_EQ(p.GetFlags() & c.cleared, 0) << c.what;
  }

  mvkPassport p(121, 1, 0, 5, nullptr, false);
  p.MarkFormal();
  EXPECT_TRUE(p.HasReferent());
  EXPECT_FALSE(p.IsIndirect());
  EXPECT_EQ(p.GetNameIndex(), 5);
  mvkPassport::MarkAnonymous(&p, true);
  EXPECT_TRUE(p.IsAnonymousSystem() && p.IsFlag4() && p.IsIndirect());
  EXPECT_FALSE(p.TestFlag2());
}

TEST_F(PassportTest, BaseVirtualOperations) {
  mvkPassport p(113, 2, 1, -1, nullptr, false);
  EXPECT_EQ(p.GetType(false), 113);
  EXPECT_EQ(p.GetType(true), 113);
  p.MarkFormal();
  EXPECT_EQ(p.GetType(true), 101);
  EXPECT_EQ(p.GetType(false), 113);
  EXPECT_EQ(p.CastTo(0), &p);
  EXPECT_EQ(p.CastTo(113), &p);
  EXPECT_EQ(p.CastTo(112), nullptr);
  EXPECT_EQ(p.Dereference(), &p);
  EXPECT_EQ(p.GetTemplate(), &p);
  EXPECT_TRUE(p.IsSame(&p));
  EXPECT_TRUE(p.IsKindOf(0));
  EXPECT_FALSE(p.IsKindOf(1));
  EXPECT_EQ(p.GetImage(), nullptr);
  EXPECT_EQ(p.GetTableObject(), nullptr);
  EXPECT_EQ(p.FindReferrer("x"), nullptr);
  EXPECT_FALSE(p.HasReferrers());
  EXPECT_TRUE(p.GetReferrers().IsEmpty());
  EXPECT_TRUE(p.CheckReferrers() && p.Build() && p.Fixation() && p.Verify() && p.UpdatePosition() &&
              p.UpdateMassProperties() && p.UpdateMonitors());
  EXPECT_FALSE(p.HasMonitors() || p.IsImported() || p.IsVariable() || p.IsDirectSensor());
  EXPECT_EQ(p.GetKindCode(3), 0);
  EXPECT_EQ(p.GetDependLevel(true), 0);
  alignas(16) unsigned char streamBytes[64] = {};
  MemStream& stream = *reinterpret_cast<MemStream*>(streamBytes);  // never touched by the base class
  EXPECT_TRUE(p.Write(stream));
  EXPECT_EQ(ProgError([&] { p.Read(stream); }), "mvkPassport::Read");
  EXPECT_EQ(ProgError([&] { p.SetTableObject(nullptr); }),
            Utf8("mvkPassport.SetTableObject::Объект не может запускать трансляцию файла"_kv));
  // Units: none means no dimension can be taken; with units only the same dimension.
  saUnits length;
  length.length = 1;
  EXPECT_FALSE(p.ChangeUnits(length));
  p.SetUnits(length);
  EXPECT_TRUE(p.ChangeUnits(length));
  saUnits time;
  time.time = 1;
  EXPECT_FALSE(p.ChangeUnits(time));

  mvkPassport a(1, 1, 0, -1, nullptr, false), b(1, 1, 0, -1, nullptr, false);
  a.SetObjectNumber(1);
  b.SetObjectNumber(2);
  EXPECT_TRUE(a.IsLess(&b));
  EXPECT_FALSE(b.IsLess(&a));
}

// The 54 virtual operations stand in their fixed slot order (Itanium ABI: a pointer to a virtual member
// holds 1 + its byte offset in the table; the destructor takes the first two slots).
template <class M>
std::uintptr_t SlotOffset(M m) {
  std::uintptr_t raw;
  std::memcpy(&raw, &m, sizeof raw);
  return raw - 1;
}

TEST_F(PassportTest, VirtualOperationsStandInSlotOrder) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "slot offsets are read the x86-64 way";
#else
  const std::uintptr_t offsets[] = {
      SlotOffset(&Passport::IsSame), SlotOffset(&Passport::IsLess), SlotOffset(&Passport::GetTemplate),
      SlotOffset(&Passport::CastTo), SlotOffset(&Passport::Dereference), SlotOffset(&Passport::SetFactValue),
      SlotOffset(&Passport::FindReferrer), SlotOffset(&Passport::HasReferrers),
      SlotOffset(&Passport::GetReferrers), SlotOffset(&Passport::CheckReferrers),
      SlotOffset(&Passport::SetTableObject), SlotOffset(&Passport::GetTableObject),
      SlotOffset(&Passport::SetOwner), SlotOffset(&Passport::SetContainer), SlotOffset(&Passport::SetChild),
      SlotOffset(&Passport::RegisterWorker), SlotOffset(&Passport::AddWorker),
      SlotOffset(&Passport::SetNameIndex), SlotOffset(&Passport::GetName), SlotOffset(&Passport::GetType),
      SlotOffset(&Passport::IsStandalone), SlotOffset(&Passport::IsDefined), SlotOffset(&Passport::Build),
      SlotOffset(&Passport::Fixation), SlotOffset(&Passport::UpdatePosition), SlotOffset(&Passport::Reset),
      SlotOffset(&Passport::FindChild), SlotOffset(&Passport::IsKindOf), SlotOffset(&Passport::Verify),
      SlotOffset(&Passport::UpdateMassProperties), SlotOffset(&Passport::HasOwnerOfType),
      SlotOffset(&Passport::HasContainerOfType), SlotOffset(&Passport::ChangeUnits),
      SlotOffset(&Passport::MakeKeyObject), SlotOffset(&Passport::IsDirectSensor),
      SlotOffset(&Passport::GetDependLevel), SlotOffset(&Passport::IsConstant),
      SlotOffset(&Passport::IsVariable), SlotOffset(&Passport::HasStateUser),
      SlotOffset(&Passport::StateDepends), SlotOffset(&Passport::HasHistory), SlotOffset(&Passport::GetHistory),
      SlotOffset(&Passport::Edit), SlotOffset(&Passport::IsImported), SlotOffset(&Passport::GetKindCode),
      SlotOffset(&Passport::Write), SlotOffset(&Passport::Read), SlotOffset(&Passport::WritePassport),
      SlotOffset(&Passport::ReadPassport), SlotOffset(&Passport::HasMonitors),
      SlotOffset(&Passport::UpdateMonitors), SlotOffset(&Passport::GetImage), SlotOffset(&Passport::AcceptStep),
  };
  ASSERT_EQ(std::size(offsets), 53u);  // with the destructor: 54 operations
  for (std::size_t i = 0; i < std::size(offsets); ++i)
    EXPECT_EQ(offsets[i], (i + 2) * sizeof(void*)) << "operation " << i + 2 << " of the slot order";
#endif
}

TEST_F(PassportTest, IsStandaloneFollowsTheContainerChain) {
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* list = Obj(139, root, "ol");
  struct Case {
    const char* what;
    mvkPassport* host;
    int type;
    bool system;
    bool keepBit2;
    bool expected;
  };
  const Case cases[] = {
      {"no container", nullptr, 105, false, true, true},
      {"in the root assembly", root, 105, false, true, true},
      {"in an object list", list, 105, false, true, true},
      {"inside a body", body, 105, false, true, false},
      {"system without bit 2", nullptr, 105, true, false, false},
      {"system alias without bit 2", nullptr, 138, true, false, true},
      {"system with bit 2", root, 105, true, true, true},
  };
  for (const Case& c : cases) {
    mvkPassport p(c.type, 1, 0, -1, nullptr, false);
    if (c.system) mvkPassport::MarkSystem(&p);
    if (c.keepBit2) p.AddFlags(mvkPassport::kDeletable);
    p.SetContainer(c.host);
    EXPECT_EQ(p.IsStandalone(), c.expected) << c.what;
  }
}

TEST_F(PassportTest, IsDefinedOfAReferenceFollowsItsParameter) {
  mvkPassport target(121, 1, 0, -1, nullptr, false);
  mvkPassport reference(121, 4, 1, -1, nullptr, false);
  EXPECT_FALSE(reference.IsDefined());  // parameter 0 empty
  reference.SetParameter(0, &target, false);
  EXPECT_TRUE(reference.IsDefined());
  target.ClearPassportFlag80();
  EXPECT_FALSE(target.IsDefined());
  EXPECT_FALSE(reference.IsDefined());
  reference.ClearPassportFlag80();
  target.SetPassportFlag80();
  EXPECT_FALSE(reference.IsDefined());
}

TEST_F(PassportTest, NamesComeFromTheNearestTable) {
  mvkPassport* b = Obj(112, root, "b");
  b->SetTableEntries(new mvkTableName);
  mvkPassport* x = Obj(105, b, "x");
  mvkPassport* inner = Obj(5, b);  // no table of its own
  mvkPassport* y = Obj(105, inner, "y");
  EXPECT_EQ(Utf8(b->GetName()), "b");
  EXPECT_EQ(Utf8(x->GetName()), "x");
  EXPECT_EQ(Utf8(y->GetName()), "y");  // from b's table, two levels up
  EXPECT_EQ(b->GetTableObject()->Find("y"), y->GetNameIndex());
  EXPECT_EQ(Utf8(inner->GetName()), "");
  mvkPassport orphan(105, 1, 0, 0, nullptr, false);
  EXPECT_EQ(Utf8(orphan.GetName()), "");  // no owner, no name
}

TEST_F(PassportTest, FullNamesThroughNestedOwners) {
  mvkPassport* b = Obj(112, root, "b");
  b->SetTableEntries(new mvkTableName);
  mvkPassport* x = Obj(105, b, "x");
  mvkPassport* l = Obj(3, root, "l");
  l->SetTableEntries(new mvkTableName);
  mvkPassport* element = Obj(138, l, "[2]");
  mvkPassport* elementPart = Obj(105, element, "p");
  mvkPassport* a = Obj(112, root, "a");
  a->SetTableEntries(new mvkTableName);
  mvkPassport* unnamed = Obj(112, a);
  mvkPassport* deep = Obj(105, unnamed, "x");
  mvkPassport* free = Obj(105, root);
  mvkPassport* n = Obj(105, root, "n");

  const std::pair<mvkPassport*, const char*> cases[] = {
      {b, "b"},         {x, "b.x"},       {element, "l[2]"}, {elementPart, "l[2].p"},
      {deep, "a.[*].x"}, {unnamed, "a.[*]"}, {free, "[*]"},    {n, "n"},
  };
  for (const auto& [obj, expected] : cases) EXPECT_EQ(FullName(obj), expected);

  // From another stop.
  kvstring out;
  EXPECT_EQ(Utf8(x->GetFullName(out, '.', b)), "x");
  EXPECT_EQ(Utf8(deep->GetFullName(out, '/', a)), "[*]/x");
}

TEST_F(PassportTest, ObjectsUnderAnotherRootGetTheSuffixWhileASubprojectIsEdited) {
  // A project that does not own its objects (a subproject being edited) marks names of objects that lie
  // under a root other than its own with resource text 201.
  manager m;
  project sub(&m, false);
  assembly subRoot(2, 3);
  sub.SetRoot(&subRoot);
  SetCurrentProject(&sub);

  mvkPassport foreign(102, 2, 0, -1, nullptr, false);
  foreign.SetTableEntries(new mvkTableName);
  mvkPassport y(105, 1, 0, -1, nullptr, false), z(105, 1, 0, -1, nullptr, false);
  foreign.SetChild(&y, false);
  y.SetTableEntries(new mvkTableName);
  foreign.GetTableObject()->Add("y", &y, false);
  y.SetChild(&z, false);
  y.GetTableObject()->Add("z", &z, false);
  EXPECT_EQ(FullName(&y), "y(other)");
  EXPECT_EQ(FullName(&z), "y.z(other)");

  mvkPassport w(105, 1, 0, -1, nullptr, false);
  subRoot.SetTableObject(new mvkTableName);
  subRoot.SetChild(&w, false);
  subRoot.GetTableObject()->Add("w", &w, false);
  EXPECT_EQ(FullName(&w), "w");

  SetCurrentProject(prj.get());
  // The owning project never adds the suffix.
  EXPECT_EQ(FullName(&z), "y.z");
}

TEST_F(PassportTest, FindChildResolvesNamesAndPaths) {
  mvkPassport* b = Obj(112, root, "b");
  b->SetTableEntries(new mvkTableName);
  mvkPassport* x = Obj(105, b, "x");
  mvkPassport* l = Obj(3, root, "l");
  l->SetTableEntries(new mvkTableName);
  mvkPassport* second = Obj(138, l, "[2]");
  mvkPassport* part = Obj(105, second, "p");

  const std::pair<const char*, mvkPassport*> cases[] = {
      {"b", b},        {"b.x", x},          {"l[2]", second}, {"l.[2]", second}, {"l[2].p", part},
      {"", nullptr},   {"zz", nullptr},     {"b.zz", nullptr}, {"q[2]", nullptr}, {"l[3]", nullptr},
      {"x", nullptr},  // not a child of the root
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(root->FindChild(name), expected) << name;
  EXPECT_EQ(l->FindChild("[2]"), second);
}

TEST_F(PassportTest, SetChildRefusesAnObjectOwnedElsewhereUnlessAdopting) {
  mvkPassport* a = Obj(112, root, "a");
  mvkPassport* b = Obj(112, root, "b");
  mvkPassport* c = Obj(105, a);
  // A system worker of c owned by a third object comes along when c moves.
  mvkPassport* worker = Obj(109, root);
  mvkPassport::MarkSystem(worker);
  c->AddWorker(worker);
  mvkPassport* userWorker = Obj(109, root);
  c->AddWorker(userWorker);
  userWorker->ClearPassportFlag4();  // AddWorker made it internal and system

  EXPECT_EQ(ProgError([&] { b->SetChild(c, false); }),
            Utf8("mvkPassport::SetChild()-незаконное усыновление объекта"_kv));
  EXPECT_EQ(c->GetOwner(), a);
  EXPECT_TRUE(a->GetChildren().Contains(c));
  EXPECT_FALSE(b->GetChildren().Contains(c));
  EXPECT_EQ(worker->GetOwner(), root);

  b->SetChild(c, true);
  EXPECT_EQ(c->GetOwner(), b);
  EXPECT_FALSE(a->GetChildren().Contains(c));
  EXPECT_EQ(b->GetChildren().GetCount(), 2);  // c and its system worker
  EXPECT_EQ(worker->GetOwner(), b);
  EXPECT_FALSE(root->GetChildren().Contains(worker));
  EXPECT_EQ(userWorker->GetOwner(), root);  // not a system object: stays

  b->SetChild(c, false);  // already a child: nothing changes
  EXPECT_EQ(b->GetChildren().GetCount(), 2);
}

TEST_F(PassportTest, AllChildrenOfAnAssemblyReachesEveryDepth) {
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* point = Obj(105, body, "p");
  mvkPassport* node = Obj(109, point);
  mvkPassport* other = Obj(105, root, "q");
  mvkPassport* worker = Obj(109, root);
  body->AddWorker(worker);

  saList<mvkPassport> all;
  root->AllChildren(all, 0, GetObjectStruct(), false);
  EXPECT_TRUE(all.Contains(body) && all.Contains(point) && all.Contains(node) && all.Contains(other));
  EXPECT_FALSE(all.Contains(root));

  saList<mvkPassport> direct;
  body->AllChildren(direct, 0, GetObjectStruct(), false);
  EXPECT_EQ(direct.GetCount(), 1);
  EXPECT_TRUE(direct.Contains(point));

  saList<mvkPassport> whole;  // a body asked for the whole project still only takes what lies below it
  body->AllChildren(whole, 0, nullptr, true);
  EXPECT_EQ(whole.GetCount(), 2);

  saList<mvkPassport> nodes;  // by type, and through the catalogue: a point may stand for a node
  root->AllChildren(nodes, 109, GetObjectStruct(), false);
  EXPECT_TRUE(nodes.Contains(node) && nodes.Contains(point) && nodes.Contains(other));
  EXPECT_FALSE(nodes.Contains(body));

  saList<mvkPassport> withWorkers;
  body->AllChildren(withWorkers, 100, nullptr, false);
  EXPECT_TRUE(withWorkers.Contains(worker));

  saList<mvkPassport> formal;
  point->MarkFormal();
  root->AllChildren(formal, 101, nullptr, false);
  EXPECT_EQ(formal.GetCount(), 1);
  EXPECT_TRUE(formal.Contains(point));

  mvkObjectStruct empty;
  EXPECT_EQ(ProgError([&] { root->AllChildren(all, 0, &empty, false); }),
            Utf8("mvkPassport.AllChildren:вызов при незаполненной семантике"_kv));
}

TEST_F(PassportTest, AssignNewNameNamesOnlyUnnamedUserObjects) {
  for (int t : {7, 9, 122, 136}) {
    mvkPassport* v = Obj(t, root);
    mvkPassport::AssignNewName(v, false, false);
    EXPECT_EQ(v->GetNameIndex(), -1) << t;
  }
  mvkPassport* system = Obj(105, root);
  mvkPassport::MarkSystem(system);
  mvkPassport::AssignNewName(system, false, false);
  EXPECT_EQ(system->GetNameIndex(), -1);

  mvkPassport* p1 = Obj(105, root);
  mvkPassport* p2 = Obj(105, root);
  Obj(105, root, "point3");  // taken: the counter skips it
  mvkPassport* p3 = Obj(105, root);
  for (mvkPassport* p : {p1, p2, p3}) mvkPassport::AssignNewName(p, false, false);
  EXPECT_EQ(Utf8(p1->GetName()), "point1");
  EXPECT_EQ(Utf8(p2->GetName()), "point2");
  EXPECT_EQ(Utf8(p3->GetName()), "point4");
  EXPECT_FALSE(p1->IsIndirect());

  // Only when used (or a visible image).
  mvkPassport* unused = Obj(105, root);
  mvkPassport::AssignNewName(unused, false, true);
  EXPECT_EQ(unused->GetNameIndex(), -1);
  mvkPassport* user = Obj(113, root, "j", 1);
  user->SetParameter(0, unused, false);
  mvkPassport::AssignNewName(unused, false, true);
  EXPECT_EQ(Utf8(unused->GetName()), "point5");
  auto* hidden = Make<mvkImage>(root, nullptr, 105, 1, 0, -1, nullptr, false);
  hidden->SetVisible(false);
  mvkPassport::AssignNewName(hidden, false, true);
  EXPECT_EQ(hidden->GetNameIndex(), -1);
  hidden->SetVisible(true);
  mvkPassport::AssignNewName(hidden, false, true);
  EXPECT_EQ(Utf8(hidden->GetName()), "point6");

  // A body without a table receives one; the announcement is shown at once as a warning.
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* inBody = Obj(105, body);
  mvkPassport::AssignNewName(inBody, true, false);
  ASSERT_NE(body->GetTableObject(), nullptr);
  EXPECT_EQ(Utf8(inBody->GetName()), "point7");
  EXPECT_EQ(boxes, std::vector<UINT>{0x30});
  EXPECT_TRUE(DeskMessages().empty());  // shown, so no longer pending

  // Outside the current root nothing is named.
  mvkPassport loose(105, 1, 0, -1, nullptr, false);
  mvkPassport::AssignNewName(&loose, false, false);
  EXPECT_EQ(loose.GetNameIndex(), -1);
}

TEST_F(PassportTest, SetTableEntriesMergesThePreviousTable) {
  mvkPassport* body = Obj(112, root, "b");
  body->SetTableEntries(new mvkTableName);
  mvkPassport* x = Obj(105, body, "x");
  mvkPassport* y = Obj(105, body, "y");
  auto* fresh = new mvkTableName;
  mvkPassport other(105, 1, 0, -1, nullptr, false);
  fresh->Add("a", &other, false);
  body->SetTableEntries(fresh);
  EXPECT_EQ(body->GetTableObject(), fresh);
  EXPECT_EQ(fresh->GetCount(), 3);
  EXPECT_EQ(Utf8(x->GetName()), "x");
  EXPECT_EQ(Utf8(y->GetName()), "y");
  EXPECT_EQ(x->GetNameIndex(), 1);
  fresh->Delete(fresh->FindObject(&other));
}

TEST_F(PassportTest, SetSubtypeRecordsPartnersInTheCatalogue) {
  mvkPassport j(113, 1, 0, -1, nullptr, false);
  j.SetSubtype(2);
  EXPECT_EQ(j.GetSubtype(), 2);
  EXPECT_EQ(GetObjectStruct()->GetPartnerSubtype(113, 1), 2);
  EXPECT_EQ(GetObjectStruct()->GetPartnerSubtype(113, 2), 1);
}

TEST_F(PassportTest, CountProperObjectsCountsFromTheCursor) {
  mvkPassport a(105, 1, 0, -1, nullptr, false), b(105, 1, 0, 0, nullptr, false), c(105, 1, 0, 0, nullptr, false),
      d(105, 1, 0, 0, nullptr, false);
  a.SetNameIndex(-1);  // indirect
  mvkPassport::MarkSystem(&c);
  saList<mvkPassport> list;
  for (mvkPassport* p : {&a, &b, &c, &d}) {
    list.Rewind(-1);
    list.Add(p);
  }
  saList<mvkPassport> fresh(list);
  EXPECT_EQ(mvkPassport::CountProperObjects(fresh), 2);
  fresh.Rewind(1);
  fresh.Next();
  fresh.Next();  // cursor on c
  EXPECT_EQ(mvkPassport::CountProperObjects(fresh), 1);
  EXPECT_EQ(fresh.Current(), &c);
}

TEST_F(PassportTest, EditRunsTheLoopWhileTheEditorIsOpen) {
  mvkPassport* p = Obj(105, root, "p");
  int steps = 0;
  bool editingSeen = false;
  std::vector<std::pair<UINT, LPARAM>> sent;
  HWND editor = nullptr;
  auto& links = velto::model::GetModelLinks();
  links.openObjectEditor = [&](mvkPassport* obj) {
    EXPECT_EQ(obj, p);
    editor = reinterpret_cast<HWND>(0x10);
  };
  velto::SetObjectEditorWindowProbe([&] { return editor; });
  links.localRun = [&] {
    editingSeen = mvkPassport::IsEditing();
    if (++steps == 3) editor = nullptr;  // the user closes the editor
    return true;
  };
  links.sendAll = [&](UINT msg, WPARAM, LPARAM l) { sent.emplace_back(msg, l); };
  EXPECT_TRUE(p->Edit());
  EXPECT_EQ(steps, 3);
  EXPECT_TRUE(editingSeen);
  EXPECT_FALSE(mvkPassport::IsEditing());
  EXPECT_EQ(sent, (std::vector<std::pair<UINT, LPARAM>>{{6039, -1}}));
}

// ---- Destruction ----

TEST_F(PassportTest, DestructorTakesTheObjectOutOfEveryList) {
  mvkPassport* host = Obj(112, root, "h");
  host->SetTableEntries(new mvkTableName);
  mvkPassport* param = Obj(121, root, "s");
  mvkPassport* historic = Obj(121, root, "t");
  mvkPassport* worker = Obj(109, host);
  mvkPassport* formalOwner = Obj(112, root, "fb");
  mvkPassport* formal = Obj(121, formalOwner, "f");
  formal->MarkFormal();

  auto* victim = new mvkPassport(113, 1, 2, -1, nullptr, false);
  Place(victim, host, "v");
  victim->SetParameter(0, historic, true);
  victim->SetParameter(0, param, true);  // historic stays in the history of position 0
  victim->AddWorker(worker);
  mvkPassport* child = Obj(105, victim);
  ASSERT_TRUE(formal->SetFactValue(victim, 1));
  const int hIndex = host->GetTableObject()->Find("v");
  ASSERT_EQ(hIndex, victim->GetNameIndex());

  prj->RemoveItem(victim);
  delete victim;

  EXPECT_FALSE(param->GetUsers().Contains(victim));
  EXPECT_FALSE(historic->GetHistoryUsers().Contains(victim));
  EXPECT_FALSE(param->GetHistoryUsers().Contains(victim));
  EXPECT_FALSE(host->GetChildren().Contains(victim));
  EXPECT_FALSE(host->GetLinked().Contains(victim));
  EXPECT_FALSE(worker->GetWorkers().Contains(victim));
  EXPECT_EQ(host->GetTableObject()->Find("v"), -1);
  EXPECT_TRUE(formal->GetReferentHistory().IsEmpty());
  EXPECT_EQ(formal->GetSemantic(false), nullptr);  // no referent left pointing at the deleted object
  EXPECT_EQ(child->GetOwner(), nullptr);           // children survive without an owner
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5600, 1, {}}}));  // it had a non-system child
  EXPECT_FALSE(mvkPassport::IsLiveObject(victim));
}

TEST_F(PassportTest, DeletingAUsedObjectLeavesNoDanglingParameter) {
  mvkPassport* node = Obj(109, root, "n");
  mvkPassport* joint = Obj(113, root, "j", 2);
  mvkPassport* list = Obj(3, root, "l");
  joint->SetParameter(0, node, false);
  joint->SetParameter(1, node, false);
  list->SetParameter(0, node, false);
  list->SetParameter(1, joint, false);
  prj->RemoveItem(node);
  delete node;
  EXPECT_EQ(joint->GetParameterRaw(0), nullptr);
  EXPECT_EQ(joint->GetParameterRaw(1), nullptr);
  EXPECT_EQ(list->GetParameterCount(), 1);  // a list drops the element
  EXPECT_EQ(list->GetParameterRaw(0), joint);
}

TEST_F(PassportTest, DestructorRehostsLinkedObjectsWithTheirOwners) {
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* group = Obj(127, root, "g");
  mvkPassport* member = Obj(105, body, "m");
  group->RegisterWorker(member);
  mvkPassport* orphan = Obj(105, nullptr);
  group->RegisterWorker(orphan);
  ASSERT_EQ(member->GetContainer(), group);
  prj->RemoveItem(group);
  delete group;
  EXPECT_EQ(member->GetContainer(), body);
  EXPECT_TRUE(body->GetLinked().Contains(member));
  EXPECT_EQ(orphan->GetContainer(), nullptr);
}

TEST_F(PassportTest, DeletingANamedIndirectObjectIsReportedAndItsEntryGoes) {
  std::vector<kvstring> reported;
  velto::SetErrorBoxHandler([&](const velto::ErrorBoxRequest& r) { reported.push_back(r.text); });
  auto* p = new mvkPassport(105, 1, 0, -1, nullptr, false);
  Place(p, root, "p");
  p->AddFlags(mvkPassport::kIndirect);  // inconsistent: named and indirect
  prj->RemoveItem(p);
  delete p;  // the error does not leave the destructor
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(Utf8(reported[0]), Utf8("~mvkPassport:Удаление имени для indirect-объекта"_kv));
  EXPECT_EQ(root->GetTableObject()->Find("p"), -1);
}

TEST_F(PassportTest, DestructorOfAnOwnerDeletesTheNamesOfItsChildren) {
  auto* body = new mvkPassport(112, 1, 0, -1, nullptr, false);
  Place(body, root, "b");
  body->SetTableEntries(new mvkTableName);
  mvkPassport* x = Obj(105, body, "x");
  mvkPassport::MarkSystem(x);
  prj->RemoveItem(body);
  delete body;
  EXPECT_EQ(x->GetNameIndex(), -1);
  EXPECT_TRUE(x->IsIndirect());
  EXPECT_EQ(x->GetOwner(), nullptr);
  EXPECT_TRUE(DeskMessages().empty());  // only system children
}

}  // namespace
}  // namespace velto::test
