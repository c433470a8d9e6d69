// Object lists, list-element references and aliases, generated lists and the cycle variable: what the
// elements stand for as the source changes, index rules, lists that contain themselves, removals, the
// list records, and round trips of every kind through the program's own save and open.
#include "expressions/ExpressionCompiler.h"
#include "expressions/Variable.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "storage/BinaryEncoding.h"
#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Groups.h"
#include "model/geometry/GeometryMakers.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ObjectLists.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/saFile.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using velto::model::detail::Items;
using velto::test::ReadFile;
using velto::test::TempDir;

namespace {

namespace fs = std::filesystem;

class ObjectListsTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    auto& links = velto::model::GetModelLinks();
    savedLinks = links;
    InstallTextObjectReader();
    links.sendAll = [this](UINT msg, WPARAM, LPARAM) { broadcasts.push_back(static_cast<int>(msg)); };
    m = NewManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->New());
  }
  void TearDown() override {
    ManagerTestFixture::TearDown();
    velto::model::GetModelLinks() = savedLinks;
  }

  project* Prj() { return m->GetProject(); }
  assembly* Root() { return m->GetRoot(); }

  // Reads a text into the root; the text-form error code (0 when read).
  int Read(const std::string& text) {
    saSFile file(kvstring(text), "rt");
    try {
      mvkTF reader;
      reader.Read(&file, Root());
    } catch (mvkErrorTF& e) {
      return e.code;
    }
    return 0;
  }
  mvkPassport* Find(const char* name) { return Root()->FindChild(name); }
  template <class T>
  T* FindAs(const char* name) {
    return dynamic_cast<T*>(Find(name));
  }

  std::string PendingArgument(int group, int number, int k) {
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto p = GetInfoDesk()->GetPending(i);
      if (p.group == group && p.number == number) return p.args[k].str();
    }
    return "(none)";
  }

  // A new object of the factory placed in the root (named when a name is given).
  mvkPassport* Add(int t, int s, const char* name = nullptr) {
    mvkPassport* obj = project::MakeObject(t, s);
    EXPECT_NE(obj, nullptr) << t << "/" << s;
    Prj()->Insert(obj);
    Root()->SetChild(obj, false);
    Root()->RegisterWorker(obj);
    if (name) {
      EXPECT_EQ(Root()->GetTableObject()->Add(name, obj, false), 0);
    }
    return obj;
  }
  mvkValue* Number(double v, const saUnits& u = saUnits()) {
    auto* value = dynamic_cast<mvkValue*>(Add(7, 7));
    value->SetUnits(u);
    value->SetRawValue(v);
    EXPECT_TRUE(value->Build());
    return value;
  }

  static std::string Text(mvkPassport* obj) {
    mvkPassport* d = obj ? obj->Dereference() : nullptr;
    auto* s = dynamic_cast<mvkString*>(d);
    return s ? s->GetString().str() : std::string("(none)");
  }
  static double Value(mvkPassport* obj) {
    mvkPassport* d = obj ? obj->Dereference() : nullptr;
    mvkBaseVariable* v = AsVariable(d);
    double x = -12345;
    if (!v || !v->GetCachedValue(&x)) return -12345;
    return x;
  }
  static std::vector<std::string> Texts(mvkObjList* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->GetSize(); ++i) out.push_back(Text(l->GetElement(i, false)));
    return out;
  }
  static std::vector<double> Values(mvkObjList* l) {
    std::vector<double> out;
    for (int i = 0; i < l->GetSize(); ++i) out.push_back(Value(l->GetElement(i, false)));
    return out;
  }
  static std::vector<mvkPassport*> Elements(mvkObjList* l) {
    std::vector<mvkPassport*> out;
    for (int i = 0; i < l->GetSize(); ++i) out.push_back(l->GetElement(i, true));
    return out;
  }

  manager* m = nullptr;
  velto::model::ModelLinks savedLinks;
  std::vector<int> broadcasts;
};

const char* kStrings = "string a=\"A\", b=\"B\", c=\"C\", d=\"D\";\n";

}  // namespace

// ===================== Enumeration lists =====================

TEST_F(ObjectListsTest, EnumerationListFlattensNestedListsAndKeepsItsAliasesWhileTheCountStays) {
  ASSERT_EQ(Read(std::string(kStrings) + "list m=list( b, c );\nlist l=list( a, m, d );"), 0);
  auto* l = FindAs<mvkEnumList>("l");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"A", "B", "C", "D"}));
  // The aliases bear the element names and stand for the source's objects.
  for (int i = 0; i < 4; ++i) {
    mvkPassport* e = l->GetElement(i, true);
    EXPECT_EQ(e->GetType(false), 138);
    EXPECT_EQ(e->GetName(), mvkObjList::ElementName(i));
    EXPECT_TRUE(e->IsFlag4());
  }
  EXPECT_EQ(Find("l[3]"), l->GetElement(2, true));
  // l.size: 4 and dimensionless; the embedded list holds the elements in order.
  mvkPassport* size = Find("l.size");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(Value(size), 4);
  ASSERT_NE(size->GetUnits(), nullptr);
  EXPECT_TRUE(size->GetUnits()->IsSameDimension(saUnits()));
  mvkPassport* embedded = l->CastTo(3);
  ASSERT_NE(embedded, nullptr);
  ASSERT_EQ(embedded->GetParameterCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(embedded->GetParameterRaw(i), l->GetElement(i, true));
  EXPECT_EQ(l->CastTo(139), l);
  EXPECT_EQ(l->CastTo(0), l);
  EXPECT_EQ(l->CastTo(122), nullptr);
  EXPECT_EQ(l->GetDependLevel(false), 5);

  // The same leaf count: the same aliases, re-pointed.
  const std::vector<mvkPassport*> before = Elements(l);
  for (mvkPassport* e : before) e->SetComment("first");
  mvkPassport* source = l->GetParameterRaw(0);
  source->SetParameter(0, Find("d"), false);
  ASSERT_TRUE(l->Verify());
  EXPECT_EQ(Elements(l), before);
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"D", "B", "C", "D"}));

  // Another count: the aliases are made anew.
  source->SetParameter(2, nullptr, false);
  ASSERT_TRUE(l->Verify());
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"D", "B", "C"}));
  EXPECT_EQ(Value(Find("l.size")), 3);
  for (mvkPassport* e : Elements(l)) EXPECT_FALSE(e->HasComment()) << "made anew";

  // An element another object uses blocks a rebuild, and nothing changes.
  const std::vector<mvkPassport*> kept = Elements(l);
  mvkPassport* user = Add(138, 4, "user");
  user->SetParameter(0, kept[1], false);
  source->SetParameter(0, Find("a"), false);
  source->SetParameter(static_cast<std::int16_t>(source->GetParameterCount()), Find("a"), false);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(l->Verify());
  EXPECT_EQ(Pending(5500, 58), 1);
  EXPECT_EQ(PendingArgument(5500, 58, 0), "l");
  EXPECT_EQ(Elements(l), kept);
}

TEST_F(ObjectListsTest, ListsThatContainThemselvesAreRefusedWithoutRunningAway) {
  ASSERT_EQ(Read(std::string(kStrings) + "list l1=list( a );\nlist l2=list( b, l1 );"), 0);
  auto* l1 = FindAs<mvkEnumList>("l1");
  auto* l2 = FindAs<mvkEnumList>("l2");
  ASSERT_TRUE(l1 && l2);
  EXPECT_EQ(Texts(l2), (std::vector<std::string>{"B", "A"}));

  // Directly: l1's source holds l1.
  GetInfoDesk()->SetTop(0);
  mvkPassport* s1 = l1->GetParameterRaw(0);
  s1->SetParameter(1, l1, false);
  EXPECT_FALSE(l1->Verify());
  EXPECT_EQ(Pending(5500, 80), 1);
  // Through an alias that stands for the list.
  mvkPassport* alias = Add(138, 4, "al");
  alias->SetParameter(0, l1, false);
  s1->SetParameter(1, alias, false);
  EXPECT_FALSE(l1->Verify());
  EXPECT_EQ(Pending(5500, 80), 2);
  EXPECT_EQ(Texts(l1), (std::vector<std::string>{"A"})) << "a refused rebuild changes nothing";
  // Through another list, which holds l1: l2 stands for its elements as they are, so each list is
  // walked once.
  s1->SetParameter(1, l2, false);
  EXPECT_TRUE(l1->Verify());
  EXPECT_EQ(Texts(l1), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_TRUE(l2->Verify());
  EXPECT_EQ(Texts(l2), (std::vector<std::string>{"B", "A", "B", "A"}));

  // Aliases of each other: every walk stops.
  mvkPassport* x = Add(138, 4, "x");
  mvkPassport* y = Add(138, 4, "y");
  x->SetParameter(0, y, false);
  y->SetParameter(0, x, false);
  EXPECT_EQ(x->Dereference(), nullptr);
  EXPECT_EQ(x->CastTo(122), nullptr);
  EXPECT_EQ(x->FindChild("size"), nullptr);
  EXPECT_EQ(x->GetParam(0), nullptr);
  // A list whose only element stands for the list: walked once.
  mvkPassport* self = Add(138, 4, "self");
  s1->SetParameter(1, self, false);
  self->SetParameter(0, l1->GetElement(0, true), false);
  EXPECT_EQ(self->Dereference(), Find("a"));
}

TEST_F(ObjectListsTest, RemovingAnObjectLeavesNoListOrAliasPointingAtIt) {
  ASSERT_EQ(Read(std::string(kStrings) + "list l=list( a, b, c );\nstring sb=l[2];\nalias ab=b;"), 0);
  auto* l = FindAs<mvkEnumList>("l");
  ASSERT_NE(l, nullptr);
  mvkPassport* element2 = l->GetElement(1, true);
  mvkPassport* alias = Find("ab");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->Dereference(), Find("b"));

  // b goes: the alias and the list's alias stand for nothing, the source list closes up.
  ASSERT_TRUE(Prj()->Remove(Find("b")));
  EXPECT_EQ(alias->GetParameterRaw(0), nullptr);
  EXPECT_EQ(alias->Dereference(), nullptr);
  EXPECT_EQ(element2->GetParameterRaw(0), nullptr);
  EXPECT_EQ(l->GetParameterRaw(0)->GetParameterCount(), 2);
  ASSERT_TRUE(l->Verify());
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"A", "C"}));

  // An element that goes leaves its list, the embedded list and the size.
  mvkPassport* first = l->GetElement(0, true);
  ASSERT_TRUE(Prj()->Remove(first));
  EXPECT_EQ(l->GetSize(), 1);
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"C"}));
  EXPECT_EQ(l->CastTo(3)->GetParameterCount(), 1);
  EXPECT_EQ(Value(Find("l.size")), 1);

  // The whole list goes with its elements; references to it are left empty.
  auto* ref = dynamic_cast<mvkRefToListElem*>(Find("l[2]"));
  ASSERT_TRUE(Prj()->Remove(l));
  if (ref && mvkPassport::IsLiveObject(ref)) {
    EXPECT_EQ(ref->GetParameterRaw(0), nullptr);
    EXPECT_EQ(ref->GetElement(), nullptr);
    EXPECT_EQ(ref->Dereference(), nullptr);
  }
  for (mvkPassport* obj : Items(*Prj())) {
    for (int i = 0; i < obj->GetParameterCount(); ++i)
      if (mvkPassport* p = obj->GetParameterRaw(i)) {
        EXPECT_TRUE(mvkPassport::IsLiveObject(p));
      }
  }
}

// ===================== List-element references =====================

TEST_F(ObjectListsTest, ListElementIndicesRoundHalfUpAndAreChecked) {
  ASSERT_EQ(Read(std::string(kStrings) + "list l=list( a, b, c );"), 0);
  auto* l = FindAs<mvkEnumList>("l");
  ASSERT_NE(l, nullptr);
  saUnits length;
  length.length = 1;
  struct Case {
    double index;
    bool dimensioned;
    int expected;  // 0-based, -1 refused
    int message;   // 5500/message when refused
  };
  const Case cases[] = {
      {1, false, 0, 0},   {2.5, false, 2, 0},  {2.49, false, 1, 0}, {3, false, 2, 0},
      {0.4, false, -1, 70}, {4, false, -1, 70}, {-1, false, -1, 70}, {2, true, -1, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    GetInfoDesk()->SetTop(0);
    auto* ref = dynamic_cast<mvkRefToListElem*>(Add(306, 316));
    ASSERT_NE(ref, nullptr);
    ref->SetParameter(0, l, false);
    ref->SetParameter(1, Number(c.index, c.dimensioned ? length : saUnits()), false);
    EXPECT_EQ(ref->Verify(), c.expected >= 0);
    EXPECT_EQ(ref->GetIndex(), c.expected);
    if (c.expected >= 0) {
      EXPECT_EQ(ref->GetParameterRaw(2), l->GetElement(c.expected, true));
      EXPECT_EQ(ref->Dereference(), l->GetElement(c.expected, false)->Dereference());
    } else {
      EXPECT_EQ(Pending(5500, c.message), 1);
      EXPECT_EQ(ref->GetElement(), nullptr);
    }
    Prj()->Remove(ref);
  }
  // A changing index and a parameter that is no list.
  GetInfoDesk()->SetTop(0);
  auto* ref = dynamic_cast<mvkRefToListElem*>(Add(306, 316));
  ref->SetParameter(0, l, false);
  ref->SetParameter(1, Add(7, 316), false);
  EXPECT_FALSE(ref->Verify());
  EXPECT_EQ(Pending(5500, 68), 1);
  ref->SetParameter(0, Find("a"), false);
  ref->SetParameter(1, Number(1), false);
  EXPECT_FALSE(ref->Verify());
  EXPECT_EQ(Pending(5500, 71), 1);
}

TEST_F(ObjectListsTest, ListElementNamesInTheTextFormFollowTheList) {
  ASSERT_EQ(Read(std::string(kStrings) +
                 "scalar k=2;\nlist l=list( a, b, c );\nstring s2=l[2], sk=l[k], again=l[2];\n"
                 "scalar n=l.size*10;"),
            0);
  auto* byNumber = dynamic_cast<mvkRefToListElem*>(Find("l[2]"));
  auto* byName = dynamic_cast<mvkRefToListElem*>(Find("l[k]"));
  // The root's table holds the references; an element of the same name is read once.
  const int i2 = Root()->GetTableObject()->Find("l[2]");
  const int ik = Root()->GetTableObject()->Find("l[k]");
  ASSERT_GE(i2, 0);
  ASSERT_GE(ik, 0);
  byNumber = dynamic_cast<mvkRefToListElem*>(Root()->GetTableObject()->GetObject(i2));
  byName = dynamic_cast<mvkRefToListElem*>(Root()->GetTableObject()->GetObject(ik));
  ASSERT_TRUE(byNumber && byName);
  EXPECT_EQ(Find("s2")->GetParameterRaw(0), byNumber);
  EXPECT_EQ(Find("again")->GetParameterRaw(0), byNumber);
  EXPECT_EQ(Text(Find("s2")->GetParam(0)), "B");
  EXPECT_EQ(Text(Find("sk")->GetParam(0)), "B");
  EXPECT_EQ(Value(Find("n")), 30);

  // Written and read again, the names stay.
  const std::string text = WriteProjectTextToString();
  EXPECT_NE(text.find("string s2=l[2];"), std::string::npos) << text;
  EXPECT_NE(text.find("string sk=l[k];"), std::string::npos) << text;
  EXPECT_NE(text.find("list l=list( a, b, c );"), std::string::npos) << text;

  // The element follows the list: after a removal at the front the same index selects the next one.
  mvkPassport* source = Find("l")->GetParameterRaw(0);
  source->SetParameter(0, nullptr, false);
  ASSERT_TRUE(Find("l")->Verify());
  ASSERT_TRUE(byNumber->Verify());
  EXPECT_EQ(Text(byNumber), "C");
  // And after an insertion at the front, the one before.
  source->SetParameter(static_cast<std::int16_t>(source->GetParameterCount()), Find("d"), false);
  ASSERT_TRUE(Find("l")->Verify());
  ASSERT_TRUE(byNumber->Verify());
  EXPECT_EQ(Text(byNumber), "C");
  EXPECT_EQ(Text(byName), "C");
}

TEST_F(ObjectListsTest, ElementNameErrorsInTheTextForm) {
  ASSERT_EQ(Read(std::string(kStrings) + "list l=list( a, b );"), 0);
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"string e1=l[3];", 17},      // out of range
      {"string e2=nolist[1];", 17}, // no such list
      {"string e3=a[1];", 21},      // a is no list
      {"string e4=l[x y];", 17},    // the index does not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int before = Prj()->GetCount();
    EXPECT_EQ(Read(c.text), c.code);
    EXPECT_EQ(Prj()->GetCount(), before) << "a failed read leaves nothing behind";
  }
}

// ===================== Aliases =====================

TEST_F(ObjectListsTest, AliasesRenameWithoutCopyingAndKeepTheirKindOnceUsed) {
  ASSERT_EQ(Read(std::string(kStrings) + "scalar k=3;\nalias x=a;\nstring sx=x;"), 0);
  mvkPassport* x = Find("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->GetType(false), 138);
  EXPECT_EQ(x->Dereference(), Find("a")) << "the alias is no copy";
  dynamic_cast<mvkString*>(Find("a"))->SetString("A2");
  EXPECT_EQ(Text(Find("sx")->GetParam(0)), "A2");
  // An alias of an alias reaches the last object.
  mvkPassport* y = Add(138, 4, "y");
  y->SetParameter(0, x, false);
  ASSERT_TRUE(y->Verify());
  EXPECT_EQ(y->Dereference(), Find("a"));
  EXPECT_EQ(y->CastTo(122), Find("a"));
  EXPECT_EQ(y->CastTo(121), nullptr);

  // Without users any kind; with users only a fitting one.
  ASSERT_TRUE(y->Verify());
  y->SetParameter(0, Find("k"), false);
  EXPECT_TRUE(y->Verify()) << "y has no users";
  GetInfoDesk()->SetTop(0);
  x->SetParameter(0, Find("k"), false);
  EXPECT_FALSE(x->Verify());
  EXPECT_EQ(Pending(5500, 67), 1);
  EXPECT_EQ(PendingArgument(5500, 67, 0), "x");
  x->SetParameter(0, Find("b"), false);
  EXPECT_TRUE(x->Verify());
}

// ===================== Generated lists and the cycle variable =====================

TEST_F(ObjectListsTest, GeneratedListsExpandForEveryElementKind) {
  ASSERT_EQ(Read(std::string(kStrings) +
                 "list g=listT( scalar:, \"~*10\", 3 );\n"
                 "list gs=listT( string:, \"a\", 2 );\n"
                 "list gf=listT( flag:, \"show:\", 2 );\n"
                 "list gl=listT( list:, \"list( a, b )\", 2 );\n"
                 "list gc=listT( scalar:, \"~\", 5, criterion = \"(~ != 2) & (~ != 4)\" );\n"
                 "list gt=listT( scalar:, \"~\", 2.9 );\n"
                 "list g0=listT( scalar:, \"~\", 0 );"),
            0)
      << LastTextFormError().code;
  auto* g = FindAs<mvkTypeList>("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Values(g), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(g->GetBuiltElementType(), 121);
  EXPECT_EQ(g->GetCycleCount(), 3);
  EXPECT_EQ(Value(Find("g.size")), 3);
  for (int i = 0; i < 3; ++i) {
    mvkPassport* e = g->GetElement(i, true);
    EXPECT_EQ(e->GetName(), mvkObjList::ElementName(i));
    EXPECT_TRUE(e->IsFlag4());
    EXPECT_TRUE(e->TestFlag2()) << "an element may go with the list";
    EXPECT_EQ(e->GetOwner(), g);
  }
  EXPECT_EQ(Value(Find("g[2]")), 20);

  auto* gs = FindAs<mvkTypeList>("gs");
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(Texts(gs), (std::vector<std::string>{"A", "A"}));

  // Flags (and values) are held by aliases.
  auto* gf = FindAs<mvkTypeList>("gf");
  ASSERT_NE(gf, nullptr);
  ASSERT_EQ(gf->GetSize(), 2);
  for (mvkPassport* e : Elements(gf)) {
    EXPECT_EQ(e->GetType(false), 138);
    auto* flag = dynamic_cast<mvkFLAG*>(e->Dereference());
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->GetValue(), 22);
  }

  // A description that reads into a list contributes its leaves.
  auto* gl = FindAs<mvkTypeList>("gl");
  ASSERT_NE(gl, nullptr);
  EXPECT_EQ(Texts(gl), (std::vector<std::string>{"A", "B", "A", "B"}));

  // The condition skips cycles 2 and 4; positions count the elements made.
  auto* gc = FindAs<mvkTypeList>("gc");
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(Values(gc), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(Value(Find("gc[3]")), 5);

  EXPECT_EQ(FindAs<mvkTypeList>("gt")->GetSize(), 2);
  auto* g0 = FindAs<mvkTypeList>("g0");
  EXPECT_EQ(g0->GetSize(), 0);
  EXPECT_EQ(Value(Find("g0.size")), 0);

  // Outside a build the cycle number is -1 and no list is being built.
  EXPECT_EQ(velto::model::GetListCycleNumber(), -1);
  EXPECT_EQ(velto::model::GetCurrentTypeList(), nullptr);

  // Verifying again with nothing changed keeps the elements and tells nobody.
  const std::vector<mvkPassport*> before = Elements(g);
  broadcasts.clear();
  ASSERT_TRUE(g->Verify());
  EXPECT_EQ(Elements(g), before);
  EXPECT_TRUE(broadcasts.empty());

  // Option 173 names force elements.
  auto* flag = dynamic_cast<mvkFLAG*>(g->GetParam(0));
  ASSERT_NE(flag, nullptr);
  flag->Set(173);
  EXPECT_EQ(g->GetElementType(), 114);
  flag->Set(179);
  EXPECT_EQ(g->GetElementType(), 121);
}

TEST_F(ObjectListsTest, GeneratedListCountsAndDescriptionsThatFail) {
  saUnits length;
  length.length = 1;
  struct Case {
    const char* name;
    double count;
    bool dimensioned;
    const char* description;
    int message;
  };
  const Case cases[] = {
      {"negative", -0.5, false, "~", 76},
      {"huge", 1e12, false, "~", 76},
      {"metres", 2, true, "~", 72},
      {"unreadable", 2, false, "nosuch+", 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetInfoDesk()->SetTop(0);
    auto* list = dynamic_cast<mvkTypeList*>(Add(139, 10, c.name));
    ASSERT_NE(list, nullptr);
    auto* kind = dynamic_cast<mvkFLAG*>(Add(136, 8));
    kind->Set(179);
    auto* text = dynamic_cast<mvkString*>(Add(122, 2));
    text->SetString(c.description);
    list->SetParameter(0, kind, false);
    list->SetParameter(1, text, false);
    list->SetParameter(2, Number(c.count, c.dimensioned ? length : saUnits()), false);
    EXPECT_FALSE(list->Verify());
    EXPECT_EQ(Pending(5500, c.message), 1);
    if (c.message == 74) {
      EXPECT_EQ(PendingArgument(5500, 74, 0), "1");
      EXPECT_EQ(PendingArgument(5500, 74, 1), c.name);
      EXPECT_GE(GetInfoDesk()->GetCount(), 2) << "the reader's own error comes first";
      EXPECT_EQ(velto::model::GetListCycleNumber(), -1);
    }
    EXPECT_EQ(list->GetSize(), 0);
    EXPECT_EQ(velto::model::GetCurrentTypeList(), nullptr);
  }
}

TEST_F(ObjectListsTest, TheCycleVariableStepsThroughTheCyclesAndNestedBuildsRestoreTheOuterNumber) {
  ASSERT_EQ(Read("string inner=\"~*100\";\n"
                 "list outer=listT( list:, \"listT( scalar:, inner, 2 )\", 3 );\n"
                 "list plain=listT( scalar:, \"~\", 4 );"),
            0)
      << LastTextFormError().code;
  auto* outer = FindAs<mvkTypeList>("outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(Values(outer), (std::vector<double>{100, 200, 100, 200, 100, 200}));
  // Each element holds the cycle variable of its own cycle, which keeps its number after the build.
  auto* plain = FindAs<mvkTypeList>("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Values(plain), (std::vector<double>{1, 2, 3, 4}));
  int cycles = 0;
  for (mvkPassport* obj : Items(*Prj())) {
    if (auto* cycle = dynamic_cast<mvkCycleVar*>(obj)) {
      ++cycles;
      EXPECT_GE(cycle->GetCounter(), 1);
    }
  }
  EXPECT_GE(cycles, 4);
  // A new cycle variable has -1 and no cached value; verified outside a build it keeps it.
  mvkCycleVar fresh;
  double x = 0;
  EXPECT_FALSE(fresh.GetCachedValue(&x));
  EXPECT_TRUE(fresh.Verify());
  EXPECT_EQ(fresh.GetCounter(), -1);
}

TEST_F(ObjectListsTest, ListRecordsEndWithTheEndMarkAndTheGeneratedFields) {
  ASSERT_EQ(Read("list g=listT( scalar:, \"desc\", 0 );"), 0);
  auto* g = FindAs<mvkTypeList>("g");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->GetSize(), 0);
  const std::string file = (dir.path() / "record.bin").string();
  {
    ProjectBinFile f;
    ASSERT_TRUE(f.Open(kvstring(file), BinaryFile::kWrite, false));
    ASSERT_TRUE(g->WritePassport(f));
    f.FlushStream();
    f.Close();
  }
  const std::string bytes = ReadFile(file);
  std::string tail;
  for (std::int32_t v : {140, 121, 0}) {
    std::string le(4, '\0');
    velto::files::EncodeLE(static_cast<std::uint32_t>(v), reinterpret_cast<unsigned char*>(le.data()), 4);
    tail += le;
  }
  tail += std::string("desc\0", 5) + std::string("\0", 1);
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

// ===================== Round trips =====================

namespace {

// What a round trip must keep: every named object of the root with the value it stands for.
std::map<std::string, std::string> ValuesOf(project* p) {
  std::map<std::string, std::string> out;
  for (mvkPassport* obj : Items(*p)) {
    if (obj->GetNameIndex() < 0 || obj->GetType(false) == 102) continue;
    kvstring name;
    obj->GetFullName(name);
    mvkPassport* d = obj->Dereference();
    std::string value = "(nothing)";
    if (auto* s = dynamic_cast<mvkString*>(d)) value = "\"" + s->GetString().str() + "\"";
    double x = 0;
    if (mvkBaseVariable* v = AsVariable(d); v && v->GetCachedValue(&x)) value = std::to_string(x);
    if (auto* l = dynamic_cast<mvkObjList*>(d)) value = "list of " + std::to_string(l->GetSize());
    out[name.str()] = value + " /" + std::to_string(obj->GetType(false));
  }
  return out;
}

}  // namespace

TEST_F(ObjectListsTest, EveryKindRoundTripsThroughSaveAndOpen) {
  const std::string text = std::string(kStrings) +
                           "scalar k=2;\n"
                           "list m=list( b, c );\n"
                           "list l=list( a, m, d );\n"
                           "alias x=c;\n"
                           "string s2=l[2], sk=l[k], sx=x;\n"
                           "list g=listT( scalar:, \"~\", 3 );\n"
                           "list gc=listT( scalar:, \"~\", 5, criterion = \"~ != 3\" );\n"
                           "list gs=listT( string:, \"a\", 2 );\n"
                           "list gl=listT( list:, \"list( b, c )\", 2 );\n"
                           "scalar y=g[2], y3=gc[3];\n"
                           "scalar sz=l.size;";
  ASSERT_EQ(Read(text), 0) << LastTextFormError().code;
  const std::map<std::string, std::string> before = ValuesOf(Prj());
  EXPECT_EQ(before.at("y"), std::to_string(2.0) + " /121");
  EXPECT_EQ(before.at("y3"), std::to_string(4.0) + " /121");
  EXPECT_EQ(before.at("s2"), "\"B\" /122");
  EXPECT_EQ(before.at("sz"), std::to_string(4.0) + " /121");

  for (const char* name : {"lists.vlr", "lists.vbp", "lists.vpp"}) {
    SCOPED_TRACE(name);
    GetInfoDesk()->SetTop(0);
    m->SetFileName(kvstring((dir.path() / name).string()));
    ASSERT_TRUE(m->Save());
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(kvstring((dir.path() / name).string()), true, false));
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto p = GetInfoDesk()->GetPending(i);
      ADD_FAILURE() << "message " << p.group << "/" << p.number << " " << p.args[0].str();
    }
    EXPECT_EQ(ValuesOf(Prj()), before);
    auto* l = FindAs<mvkObjList>("l");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Texts(l), (std::vector<std::string>{"A", "B", "C", "D"}));
    auto* g = FindAs<mvkTypeList>("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Values(g), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(g->GetDescriptionText(), "~");
    EXPECT_EQ(Texts(FindAs<mvkObjList>("gs")), (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(Texts(FindAs<mvkObjList>("gl")), (std::vector<std::string>{"B", "C", "B", "C"}));
    EXPECT_EQ(FindAs<mvkTypeList>("gc")->GetConditionText(), "~ != 3");
    EXPECT_EQ(Values(FindAs<mvkTypeList>("gc")), (std::vector<double>{1, 2, 4, 5}));
  }
}

// ===================== Groups and visibility =====================

TEST_F(ObjectListsTest, GroupsAndVisibilityRoundTripThroughSaveAndOpen) {
  for (const std::string& c : velto::model::GeometryMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  velto::model::InstallGeometryMakers();
  ASSERT_EQ(Read("point p1=point( 1 [m], 0 [m], 0 [m] ), p2=point( 0 [m], 1 [m], 0 [m] ), p3=point( 0 [m], 0 [m], 1 [m] );\n"
                 "group inner=group( list( p3 ) );\n"
                 "group gr=group( list( p1, p2, inner ) );"),
            0)
      << LastTextFormError().code;
  auto* gr = FindAs<group>("gr");
  ASSERT_NE(gr, nullptr);
  auto* p2 = FindAs<mvkImage>("p2");
  ASSERT_NE(p2, nullptr);
  p2->SetVisible(false);
  ASSERT_TRUE(p2->IsHidden());

  auto members = [](group* g) {
    saList<mvkPassport> all;
    g->AllMembers(all);
    std::vector<std::string> names;
    for (mvkPassport* m : Items(all)) names.push_back(m->GetName().str());
    return names;
  };
  const std::vector<std::string> expected{"p1", "p2", "p3"};
  EXPECT_EQ(members(gr), expected);

  for (const char* name : {"groups.vlr", "groups.vbp", "groups.vpp"}) {
    SCOPED_TRACE(name);
    GetInfoDesk()->SetTop(0);
    m->SetFileName(kvstring((dir.path() / name).string()));
    ASSERT_TRUE(m->Save());
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(kvstring((dir.path() / name).string()), true, false));
    auto* again = FindAs<group>("gr");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(members(again), expected);
    EXPECT_TRUE(again->Build());
    EXPECT_TRUE(FindAs<mvkImage>("p2")->IsHidden());
    EXPECT_FALSE(FindAs<mvkImage>("p1")->IsHidden());
  }
}
