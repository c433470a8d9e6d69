// Name tables, the name and value fields of dialogs, and the display type filter.
#include "tests/model/PassportTestSupport.h"

#include "platform/win32.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include <cstdint>

namespace velto::test {
namespace {

class NameTableTest : public PassportTest {
 public:
  mvkPassport* Loose(int type = 105) {
    owned.push_back(std::make_unique<mvkPassport>(type, 1, 0, -1, nullptr, false));
    return owned.back().get();
  }
  std::vector<std::unique_ptr<mvkPassport>> owned;
};

TEST_F(NameTableTest, IndicesFollowTheOrderOfNames) {
  mvkTableName table;
  mvkPassport* b = Loose();
  mvkPassport* a = Loose();
  mvkPassport* c = Loose();
  EXPECT_EQ(table.Add("b", b, true), 0);
  EXPECT_EQ(b->GetNameIndex(), 0);
  EXPECT_EQ(table.Add("a", a, true), 0);
  EXPECT_EQ(b->GetNameIndex(), 1);  // moved when a came in
  EXPECT_EQ(table.Add("c", c, true), 0);
  EXPECT_EQ(a->GetNameIndex(), 0);
  EXPECT_EQ(b->GetNameIndex(), 1);
  EXPECT_EQ(c->GetNameIndex(), 2);
  EXPECT_FALSE(a->IsIndirect());
  EXPECT_EQ(table.Find("b"), 1);
  EXPECT_EQ(table.Find("B"), -1);
  EXPECT_EQ(table.Find("bb"), -1);
  EXPECT_EQ(Utf8(table.GetName(2)), "c");
  EXPECT_EQ(table.GetObject(0), a);
  EXPECT_EQ(Utf8(table.GetName(3)), "");
  EXPECT_EQ(Utf8(table.GetName(-1)), "");
  EXPECT_EQ(table.GetObject(3), nullptr);
  EXPECT_EQ(table.word1, 0);
  EXPECT_EQ(table.word2, 0);

  // Cyrillic names sort after Latin ones, byte by byte in the code page.
  mvkPassport* cyr = Loose();
  EXPECT_EQ(table.Add("узел"_kv, cyr, true), 0);
  EXPECT_EQ(cyr->GetNameIndex(), 3);

  EXPECT_TRUE(table.Contains("c"));
  EXPECT_FALSE(table.Contains("bz"));
  EXPECT_TRUE(table.RemoveName("b"));
  EXPECT_FALSE(table.RemoveName("b"));
  EXPECT_EQ(b->GetNameIndex(), -1);
  EXPECT_EQ(c->GetNameIndex(), 1);
}

// While a whole file is read, positions are told once at the end; names are found by the object
// meanwhile, and lookups by name stay exact.
TEST_F(NameTableTest, DeferredNumberingTellsThePositionsWhenTheReadEnds) {
  mvkTableName table;
  mvkPassport* c = Loose();
  mvkPassport* a = Loose();
  mvkPassport* b = Loose();
  {
    mvkTableName::DeferredNumbering deferred;
    EXPECT_EQ(table.Add("c", c, true), 0);
    EXPECT_EQ(table.Add("a", a, true), 0);
    EXPECT_EQ(table.Add("b", b, true), 0);
    EXPECT_GE(c->GetNameIndex(), 0);
    EXPECT_EQ(Utf8(table.NameOf(c, c->GetNameIndex())), "c");
    EXPECT_EQ(Utf8(table.NameOf(b, b->GetNameIndex())), "b");
    EXPECT_EQ(table.Find("c"), 2);
    EXPECT_EQ(table.GetObject(table.Find("a")), a);
    EXPECT_EQ(table.FindObject(c), 2);
    EXPECT_EQ(table.Delete(table.FindObject(a)), 0);
    EXPECT_EQ(a->GetNameIndex(), -1);
  }
  EXPECT_EQ(b->GetNameIndex(), 0);
  EXPECT_EQ(c->GetNameIndex(), 1);
  // A table that goes before the read ends is forgotten.
  {
    mvkTableName::DeferredNumbering deferred;
    auto gone = std::make_unique<mvkTableName>();
    EXPECT_EQ(gone->Add("x", Loose(), true), 0);
    EXPECT_EQ(gone->Add("w", Loose(), true), 0);
  }
}

// Thousands of names in a random order, then half of them removed: every position, lookup and object's
// index agrees with the names sorted, across the table's blocks.
TEST_F(NameTableTest, LargeTablesKeepTheOrderOfNames) {
  mvkTableName table;
  std::vector<std::pair<std::string, mvkPassport*>> named;
  std::mt19937 random(11);
  std::vector<int> numbers(3000);
  for (int i = 0; i < 3000; ++i) numbers[static_cast<std::size_t>(i)] = i;
  std::shuffle(numbers.begin(), numbers.end(), random);
  for (int n : numbers) {
    named.emplace_back("n" + std::to_string(n), Loose());
    ASSERT_EQ(table.Add(kvstring(named.back().first), named.back().second, false), 0);
  }
  for (std::size_t i = 0; i < named.size(); i += 2) ASSERT_TRUE(table.RemoveName(kvstring(named[i].first)));
  std::vector<std::pair<std::string, mvkPassport*>> kept;
  for (std::size_t i = 1; i < named.size(); i += 2) kept.push_back(named[i]);
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(table.GetCount(), static_cast<int>(kept.size()));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const int at = static_cast<int>(i);
    EXPECT_EQ(Utf8(table.GetName(at)), kept[i].first);
    EXPECT_EQ(table.GetObject(at), kept[i].second);
    EXPECT_EQ(table.Find(kvstring(kept[i].first)), at);
    EXPECT_EQ(kept[i].second->GetNameIndex(), at);
    EXPECT_EQ(table.FindObject(kept[i].second), at);
  }
  EXPECT_EQ(named[0].second->GetNameIndex(), -1);
  EXPECT_EQ(table.Find("n"), -1);
}

TEST_F(NameTableTest, DeleteRenumbersAndChecksItsIndex) {
  mvkTableName table;
  mvkPassport* a = Loose();
  mvkPassport* b = Loose();
  mvkPassport* c = Loose();
  table.Add("a", a, false);
  table.Add("b", b, false);
  table.Add("c", c, false);
  EXPECT_EQ(table.Delete(0), 0);
  EXPECT_EQ(a->GetNameIndex(), -1);
  EXPECT_TRUE(a->IsIndirect());
  EXPECT_EQ(b->GetNameIndex(), 0);
  EXPECT_EQ(c->GetNameIndex(), 1);
  EXPECT_EQ(table.Delete(-1), 10);
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_EQ(ProgError([&] { table.Delete(2); }), "mvkTableName::Delete - error index");
  EXPECT_EQ(table.GetCount(), 2);
}

TEST_F(NameTableTest, DuplicateAndReservedNamesAreRefusedAndChangeNothing) {
  mvkTableName table;
  mvkPassport* first = Loose();
  mvkPassport* second = Loose(121);
  table.Add("y", first, true);

  EXPECT_EQ(table.Add("y", second, true), 8);
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5400, 5, {"y"}}}));
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(table.Add("y", second, false), 8);
  EXPECT_TRUE(DeskMessages().empty());
  EXPECT_EQ(second->GetNameIndex(), -1);
  EXPECT_EQ(table.GetCount(), 1);

  // Method keywords of functions, sensors and scalars are no names for objects of those kinds.
  EXPECT_EQ(table.Add("x", second, true), 9);  // a sensor's method keyword refused for a scalar
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 50, {"scalar", "x"}}}));
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(table.Add("abs", second, true), 9);
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 50, {"scalar", "abs"}}}));
  GetInfoDesk()->SetTop(0);
  mvkPassport* function = Loose(120);
  EXPECT_EQ(table.Add("x1", function, true), 0);
  EXPECT_EQ(table.Add("x", Loose(115), true), 9);  // a method keyword of sensors
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 50, {"sensor", "x"}}}));
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(table.Add("abs", Loose(105), true), 0);  // a point may be called so
  mvkPassport* systemScalar = Loose(121);
  mvkPassport::MarkSystem(systemScalar);
  EXPECT_EQ(table.Add("abs2", systemScalar, true), 0);
  EXPECT_EQ(table.GetCount(), 4);
}

TEST_F(NameTableTest, OnlyAcceptedSystemNamesEnterTheFullNameMap) {
  mvkPassport* body = Obj(112, root, "b");
  body->SetTableEntries(new mvkTableName);
  mvkPassport* userObject = Obj(105, root, "s");  // not a system object: never in the map
  EXPECT_EQ(prj->FindFullName("s"), nullptr);

  mvkPassport* clash = Obj(105, root);
  mvkPassport::MarkSystem(clash);
  EXPECT_EQ(root->GetTableObject()->Add("s", clash, false), 8);
  EXPECT_EQ(prj->FindFullName("s"), nullptr);  // a refused name registers nothing

  struct Case {
    mvkPassport* owner;
    const char* name;
    const char* full;
  };
  mvkPassport* unnamedOwner = Obj(112, root);
  unnamedOwner->SetTableEntries(new mvkTableName);
  for (const Case& c : {Case{root, "sys", "sys"}, Case{body, "mc", "b.mc"}, Case{body, "[1]", "b[1]"},
                        Case{unnamedOwner, "t", "t"}}) {
    mvkPassport* s = Obj(105, c.owner);
    mvkPassport::MarkSystem(s);
    ASSERT_EQ(c.owner->GetTableObject()->Add(c.name, s, false), 0);
    EXPECT_EQ(prj->FindFullName(c.full), s) << c.full;
  }
  (void)userObject;
}

TEST_F(NameTableTest, MergeFreesNamesTheTableAlreadyHas) {
  mvkTableName kept, merged;
  mvkPassport* a = Loose();
  mvkPassport* b = Loose();
  mvkPassport* otherA = Loose();
  mvkPassport* c = Loose();
  kept.Add("b", b, false);
  merged.Add("a", a, false);
  merged.Add("b", otherA, false);
  merged.Add("c", c, false);
  kept.Merge(merged);
  EXPECT_EQ(merged.GetCount(), 0);
  EXPECT_EQ(kept.GetCount(), 3);
  EXPECT_EQ(a->GetNameIndex(), 0);
  EXPECT_EQ(b->GetNameIndex(), 1);
  EXPECT_EQ(c->GetNameIndex(), 2);
  EXPECT_EQ(otherA->GetNameIndex(), -1);  // its name went: it no longer claims an index
}

TEST_F(NameTableTest, IdentifiersStartWithALetterOrUnderscore) {
  const std::pair<kvstring, bool> cases[] = {
      {"a", true},       {"_x1", true},        {"Body_2", true},    {"узел_1"_kv, true}, {"Ёлка"_kv, true},
      {"1x", false},     {"", false},          {"a-b", false},      {"a b", false},      {"a.b", false},
      {"[1]", false},    {"x$", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(IsIdentifier(name), ok) << name.ToUtf8();
}

class ReadDialogValueTest : public NameTableTest {
 public:
  void SetUp() override {
    NameTableTest::SetUp();
    length.length = 1;
    length.kind = 1;
    time.time = 1;
    time.kind = 3;
    InstallUnits();
  }
  // Millimetres and seconds, with the millimetre as the current length unit.
  static void InstallUnits() {
    velto::model::UnitTextService units;
    units.unitsText = [](const saUnits& u) { return u.length == 1 ? kvstring(" [ mm ]") : kvstring(); };
    units.textToUnits = [](const kvstring& text, saUnits* out) {
      const kvstring inner = text.RightPart('[').LeftPart(']').Trim();
      saUnits u;
      if (inner == "mm") {
        u.length = 1;
        u.factor = 0.001;
      } else if (inner == "s") {
        u.time = 1;
      } else {
        return false;
      }
      *out = u;
      return true;
    };
    units.convertFromUnitText = [](const kvstring& text, double x) {
      const kvstring inner = text.RightPart('[').LeftPart(']').Trim();
      return inner == "mm" ? x * 0.001 : x;
    };
    velto::model::SetUnitTextService(units);
  }
  saUnits length, time, none;
};

// ---- The name field of a dialog ----

class ReadObjectNameTest : public NameTableTest {
 public:
  void SetUp() override {
    NameTableTest::SetUp();
    obj = Obj(121, root, "old");
    Obj(105, root, "taken");
  }
  std::string Name() { return Utf8(obj->GetName()); }
  mvkPassport* obj = nullptr;
};

TEST_F(ReadObjectNameTest, AcceptedNames) {
  const struct {
    const char* typed;
    std::string name;
    bool changed;
  } cases[] = {
      {"  ab cd", "ab", true},
      {"ab", "ab", false},  // its own name again
      {"\tnew_name  ", "new_name", true},
  };
  for (const auto& c : cases) {
    bool changed = false;
    EXPECT_TRUE(ReadObjectNameText(c.typed, obj, &changed)) << c.typed;
    EXPECT_EQ(Name(), c.name) << c.typed;
    EXPECT_EQ(changed, c.changed) << c.typed;
    EXPECT_FALSE(obj->IsIndirect());
  }
  bool changed = false;
  EXPECT_TRUE(ReadObjectNameText("узел"_kv, obj, &changed));
  EXPECT_EQ(Name(), "узел");
  EXPECT_TRUE(DeskMessages().empty());
}

TEST_F(ReadObjectNameTest, ARefusedNameLeavesTheOldOne) {
  const struct {
    const char* typed;
    DeskEntry message;
  } cases[] = {
      {"1x", {5400, 52, {"1x"}}},
      {"a-b", {5400, 52, {"a-b"}}},
      {"taken", {5400, 5, {"taken"}}},
      {"abs", {5500, 50, {"scalar", "abs"}}},
      {"", {5400, 4, {}}},
  };
  const int index = obj->GetNameIndex();
  for (const auto& c : cases) {
    GetInfoDesk()->SetTop(0);
    bool changed = false;
    EXPECT_FALSE(ReadObjectNameText(c.typed, obj, &changed)) << c.typed;
    EXPECT_EQ(DeskMessages(), std::vector<DeskEntry>{c.message}) << c.typed;
    EXPECT_EQ(Name(), "old") << c.typed;
    EXPECT_EQ(obj->GetNameIndex(), index) << c.typed;
    EXPECT_FALSE(obj->IsIndirect()) << c.typed;
  }
  EXPECT_EQ(root->GetTableObject()->Find("old"), index);
}

TEST_F(ReadObjectNameTest, AnEmptyNameIsAllowedInTheObjectEditor) {
  velto::SetObjectEditorWindowProbe([] { return reinterpret_cast<HWND>(0x20); });
  bool changed = false;
  EXPECT_TRUE(ReadObjectNameText("   ", obj, &changed));
  EXPECT_EQ(obj->GetNameIndex(), -1);
  EXPECT_TRUE(obj->IsIndirect());
  EXPECT_EQ(root->GetTableObject()->Find("old"), -1);
  EXPECT_TRUE(DeskMessages().empty());
}

// A window with one edit field (id 1001) standing for a dialog.
class DialogWithField {
 public:
  explicit DialogWithField(const char* text) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "PassportTestDialog";
    RegisterClass(&wc);
    dialog = CreateWindowEx(0, "PassportTestDialog", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                            nullptr, nullptr);
    field = CreateWindowEx(0, "Edit", text, WS_CHILD | WS_VISIBLE, 0, 0, 150, 20, dialog,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(1001)), nullptr, nullptr);
  }
  ~DialogWithField() {
    DestroyWindow(dialog);
    UnregisterClass("PassportTestDialog", nullptr);
  }
  HWND dialog = nullptr;
  HWND field = nullptr;
};

TEST_F(ReadObjectNameTest, TheDialogFieldIsReadThroughTheDialog) {
  DialogWithField window(" typed more");
  ASSERT_NE(window.field, nullptr);
  bool changed = false;
  EXPECT_TRUE(ReadObjectName(window.dialog, 1001, obj, &changed));
  EXPECT_EQ(Name(), "typed");
  EXPECT_TRUE(changed);

  SetWindowText(window.field, "line1\r\nline2");  // only the first line counts
  EXPECT_TRUE(ReadObjectName(window.dialog, 1001, obj, &changed));
  EXPECT_EQ(Name(), "line1");

  SetWindowText(window.field, "3 [mm]");
  ReadDialogValueTest::InstallUnits();
  saUnits length;
  length.length = 1;
  double value = 0;
  EXPECT_TRUE(ReadDialogValue(window.dialog, 1001, length, &value));
  EXPECT_NEAR(value, 0.003, 1e-15);

  mvkPassport loose(105, 1, 0, -1, nullptr, false);
  EXPECT_EQ(ProgError([&] { ReadObjectName(window.dialog, 1001, &loose, &changed); }), "ReadObjectName");
}

TEST_F(ReadObjectNameTest, TwoChildrenClaimingOneIndexIsAProgrammingError) {
  mvkPassport* impostor = Obj(105, root);
  impostor->SetNameIndex(1);  // after the rename the table holds "taken" (0) and "zz" (1)
  bool changed = false;
  EXPECT_EQ(ProgError([&] { ReadObjectNameText("zz", obj, &changed); }),
            Utf8("ReadObjectName:объект zz использует повторный индекс"_kv));
  mvkPassport* type14 = Obj(14, root);
  impostor->SetNameIndex(-1);
  type14->SetNameIndex(obj->GetNameIndex());
  EXPECT_TRUE(ReadObjectNameText("zz", obj, &changed));
  type14->SetNameIndex(-1);
}

// ---- The value field of a dialog ----

TEST_F(ReadDialogValueTest, NumbersWithAndWithoutUnits) {
  const struct {
    const char* text;
    const saUnits* dimension;
    double expected;
  } accepted[] = {
      {"2.5 [mm]", &length, 0.0025},
      {"2.5", &length, 0.0025},  // typed in the current unit of the dimension
      {" 4 [ s ]", &time, 4.0},
      {"7", &none, 7.0},
      {"-1e3 [mm]", &length, -1.0},
  };
  for (const auto& c : accepted) {
    double value = 0;
    EXPECT_TRUE(ReadDialogValueText(c.text, *c.dimension, &value)) << c.text;
    EXPECT_NEAR(value, c.expected, 1e-15) << c.text;
  }
  EXPECT_TRUE(DeskMessages().empty());

  const struct {
    const char* text;
    DeskEntry message;
  } refused[] = {
      {"2.5 [s]", {5300, 53, {}}},
      {"2.5 [furlong]", {5300, 53, {}}},
      {"[mm]", {5300, 54, {}}},
      {"abc", {5300, 54, {}}},
      {"2,5", {5300, 54, {}}},
  };
  for (const auto& c : refused) {
    GetInfoDesk()->SetTop(0);
    double value = 123.0;
    EXPECT_FALSE(ReadDialogValueText(c.text, length, &value)) << c.text;
    EXPECT_EQ(value, 123.0) << c.text;
    EXPECT_EQ(DeskMessages(), std::vector<DeskEntry>{c.message}) << c.text;
  }
}

// ---- The display type filter ----

TEST_F(NameTableTest, TypeFilterDecidesWhatAViewDraws) {
  mvkPassport* body = Obj(112, root, "b");
  mvkPassport* inBody = Obj(105, body, "p");
  mvkPassport* force = Obj(114, root, "f");
  mvkPassport* inForce = Obj(105, force, "fp");
  mvkPassport* joint = Obj(113, root, "j");
  mvkPassport* free = Obj(105, root, "q");
  mvkPassport* sub = Obj(102, root, "s");

  TypeFilter filter;
  EXPECT_EQ(filter.mode, 0);
  for (mvkPassport* x : {body, inBody, force, joint, free}) {
    EXPECT_TRUE(filter.ShowsObject(x));
    EXPECT_TRUE(filter.ShowsLabel(x));
  }

  filter.SetViewDefaults();
  EXPECT_FALSE(filter.ShowsObject(joint));
  EXPECT_FALSE(filter.ShowsObject(force));
  EXPECT_TRUE(filter.ShowsObject(inBody));
  EXPECT_TRUE(filter.ShowsObject(body));
  EXPECT_TRUE(filter.ShowsObject(free));
  EXPECT_FALSE(filter.ShowsObject(inForce));  // inside a hidden force element
  for (mvkPassport* x : {body, inBody, free}) EXPECT_FALSE(filter.ShowsLabel(x));
  EXPECT_EQ(filter.switchA, 1);
  EXPECT_EQ(filter.switchB, 1);

  // Free objects hidden: only the composite kinds stay.
  filter.hidden[0] = 1;
  EXPECT_FALSE(filter.ShowsObject(free));
  EXPECT_TRUE(filter.ShowsObject(inBody));
  EXPECT_TRUE(filter.ShowsObject(body));
  EXPECT_TRUE(filter.ShowsObject(sub));
  filter.hidden[112] = 1;
  EXPECT_FALSE(filter.ShowsObject(inBody));

  // Labels in mode 1.
  filter.labelsOff = 0;
  filter.hidden[105] = 0;
  filter.hidden[0] = 0;
  EXPECT_TRUE(filter.ShowsLabel(free));
  filter.labelled[105] = 0;
  EXPECT_FALSE(filter.ShowsLabel(free));
  EXPECT_FALSE(filter.ShowsLabel(joint));  // hidden kind

  TypeFilter copy;
  EXPECT_FALSE(copy.Equals(filter));
  copy.Assign(filter);
  EXPECT_TRUE(copy.Equals(filter));
  copy.labelled[7] = 0;
  EXPECT_FALSE(copy.Equals(filter));

  filter.mode = 2;
  EXPECT_FALSE(filter.ShowsObject(body));
  EXPECT_TRUE(filter.ShowsLabel(body));
  filter.mode = 5;  // any other mode draws
  EXPECT_TRUE(filter.ShowsObject(joint));
}

}  // namespace
}  // namespace velto::test
