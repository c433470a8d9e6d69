// Flag, string, list and comment objects: histories, joined and referred texts, the flag check through
// reference flags, list counting and element types, object/value list comparison, project-image records
// and the factory.
#include "PassportTestSupport.h"

#include "storage/ProjectBinFile.h"
#include "model/FlagString.h"
#include "model/PassportInternal.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace {

using velto::test::DeskEntry;
using velto::test::DeskMessages;
using velto::test::ProbeObject;
using velto::test::ProgError;
using velto::test::Utf8;

class FlagStringTest : public velto::test::PassportTest {
 public:
  void SetUp() override {
    PassportTest::SetUp();
    velto::model::InstallFlagStringMakers();
    // A user kind (113, 5) with a flag at position 0 that admits option 22 only, and a list of nodes (109)
    // at position 1; then the key parameters "work" (7, a flag of words 16 and 17) at position 2 and
    // "gauge" (61, a list of sensors) at position 3.
    mvkObjectStruct* cat = GetObjectStruct();
    auto* methods = new mvkMethodType[1];
    methods[0].typeCode = 113;
    methods[0].subtype = 5;
    methods[0].paramCount = 2;
    methods[0].keyword = "user";
    SignatureSet(methods[0].positions, 0, 136);
    SignatureSet(methods[0].positions, 1, 3);
    SignatureSet(methods[0].positions, 2 + 1, 109);
    SignatureSet(methods[0].keyParams, 2, 7);
    SignatureSet(methods[0].keyParams, 3, 61);
    mvkSignature allowed;
    SignatureMark(allowed, 22);
    RegionMake(methods[0].flagRegion, 0, allowed);
    cat->SetMethodTable(1, methods);
    auto* keys = new mvkKeyParamType[2];
    keys[0].code = 7;
    keys[0].keyword = "work";
    keys[0].valueType = 136;
    mvkSignature words;
    SignatureMark(SignatureMark(words, 16), 17);
    RegionMake(keys[0].flagRegion, 0, words);
    keys[1].code = 61;
    keys[1].keyword = "gauge";
    keys[1].valueType = 3;
    keys[1].elemType = 115;
    cat->SetKeyParamTable(2, keys);
  }

  template <class T, class... Args>
  T* New(Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    Place(obj, nullptr, nullptr);
    return obj;
  }

  mvkStringDef* Text(const char* s) {
    auto* str = New<mvkStringDef>(-1, nullptr);
    str->SetString(kvstring(s));
    return str;
  }

  std::string Path(const char* name) { return (dir / name).string(); }

  velto::test::TempDir dir;
};

// ----- strings -----

TEST_F(FlagStringTest, StringHistoryKeepsEveryTextAndIsDeletedWithTheString) {
  auto* once = Text("a");
  EXPECT_FALSE(once->HasHistory(0));
  EXPECT_EQ(once->GetHistory(0).GetCount(), 1);

  auto* s = new mvkStringDef(-1, nullptr);
  for (const char* t : {"one", "two", "three"}) s->SetString(kvstring(t));
  EXPECT_EQ(Utf8(s->GetString()), "three");
  EXPECT_TRUE(s->HasHistory(0));
  std::vector<mvkPassport*> entries;
  std::vector<std::string> texts;
  for (mvkPassport* e : velto::model::detail::Items(s->GetHistory(0))) {
    entries.push_back(e);
    texts.push_back(Utf8(dynamic_cast<mvkString*>(e)->GetString()));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(Utf8(s->GetQuotedText()), "\"three\"");

  delete s;
  for (mvkPassport* e : entries) EXPECT_FALSE(mvkPassport::IsLiveObject(e));
}

TEST_F(FlagStringTest, JoinedAndReferredStrings) {
  auto* list = New<mvkList>();
  list->SetParameter(0, Text("ab"), false);
  list->SetParameter(1, Text("cd"), false);
  auto* cat = New<mvkStringCat>();
  cat->SetParameter(0, list, false);
  EXPECT_TRUE(cat->Verify());
  EXPECT_EQ(Utf8(cat->GetString()), "abcd");

  auto* ref = New<mvkStringRef>(-1, nullptr);
  EXPECT_FALSE(ref->Build());
  ref->SetParameter(0, cat, false);
  EXPECT_TRUE(ref->Build());
  EXPECT_EQ(Utf8(ref->GetString()), "abcd");
  EXPECT_EQ(Utf8(velto::model::GetStringText(ref)), "abcd");

  ref->SetParameter(0, list, false);  // not a string
  EXPECT_FALSE(ref->Build());
  EXPECT_EQ(Utf8(ref->GetString()), "");

  // A string referring to itself neither builds nor loops.
  auto* self = New<mvkStringRef>(-1, nullptr);
  self->SetParameter(0, self, false);
  EXPECT_FALSE(self->Build());
  EXPECT_EQ(Utf8(self->GetString()), "");

  EXPECT_EQ(ProgError([&] { ref->SetString(kvstring("x")); }), "StringRef:ошибка программирования");
  EXPECT_EQ(ProgError([&] { cat->SetString(kvstring("x")); }), "StringRef:ошибка программирования");
}

// ----- flags -----

TEST_F(FlagStringTest, FlagCheckedWhereItIsUsedThroughAReferenceFlag) {
  // Position 0 is a positional flag; position 2 holds the key parameter "work".
  struct Case {
    int option;
    std::int16_t position;
    bool throughReference;
    bool ok;
  };
  for (const Case c : {Case{22, 0, true, true}, Case{23, 0, true, false}, Case{23, 0, false, true},
                       Case{16, 2, true, true}, Case{17, 2, true, true}, Case{22, 2, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.option << " at " << c.position
                                    << (c.throughReference ? " through a reference" : " directly"));
    GetInfoDesk()->SetTop(0);
    auto* flag = New<mvkFLAG>(8, 0);
    flag->Set(c.option);
    auto* user = Make<ProbeObject>(root, nullptr, 113, 5, 4);
    if (c.throughReference) {
      auto* refFlag = New<mvkRefFLAG>(3);
      refFlag->SetParameter(0, flag, false);
      user->SetParameter(c.position, refFlag, false);
      EXPECT_TRUE(refFlag->Verify());
      EXPECT_EQ(refFlag->GetValue(), c.option);
    } else {
      user->SetParameter(c.position, flag, false);
    }
    EXPECT_EQ(flag->Verify(), c.ok);
    EXPECT_EQ(flag->Build(), c.ok);
    if (c.ok)
      EXPECT_TRUE(DeskMessages().empty());
    else
      EXPECT_EQ(DeskMessages().front(), (DeskEntry{5100, 20, {"0", "0"}}));
  }
  // An unused flag has nothing to check.
  EXPECT_TRUE(New<mvkFLAG>(8, 0)->Set(99)->Verify());
}

TEST_F(FlagStringTest, FormalFlagAnswersItsReferentsOption) {
  auto* actual = New<mvkFLAG>(8, 0);
  actual->Set(23);
  auto* formal = New<mvkFLAG>(8, 0);
  formal->Set(22);
  EXPECT_EQ(formal->GetValue(), 22);
  ASSERT_TRUE(formal->SetFactValue(actual, 0));
  EXPECT_EQ(formal->GetValue(), 23);
}

// ----- lists -----

TEST_F(FlagStringTest, CountLeavesCountsNestedElements) {
  auto* inner = New<mvkList>();
  for (int i = 0; i < 3; ++i) inner->SetParameter(static_cast<std::int16_t>(i), Obj(109), false);
  auto* outer = New<mvkList>();
  outer->SetParameter(0, Obj(109), false);
  outer->SetParameter(1, inner, false);
  outer->SetParameter(2, Obj(109), false);
  EXPECT_EQ(outer->CountLeaves(), 5);
  EXPECT_EQ(New<mvkList>()->CountLeaves(), 0);
  // A list that holds itself counts each of its other elements once and ends.
  inner->SetParameter(3, outer, false);
  EXPECT_EQ(outer->CountLeaves(), 5);
}

TEST_F(FlagStringTest, ElementTypeComesFromTheUsersPosition) {
  auto* list = New<mvkList>();
  EXPECT_EQ(ProgError([&] { list->GetElemType(); }), "mvkList.GetElemType:не найден объект владелец списка");

  auto* user = Make<ProbeObject>(root, nullptr, 113, 5, 4);
  user->SetParameter(1, list, false);
  EXPECT_EQ(list->GetElemType(), 109);
  // The list of a key parameter has the key parameter's element type.
  auto* gauges = New<mvkList>();
  user->SetParameter(3, gauges, false);
  EXPECT_EQ(gauges->GetElemType(), 115);
  // Cached: a later change of the catalogue is not seen.
  GetObjectStruct()->SetMethodTable(0, nullptr);
  EXPECT_EQ(list->GetElemType(), 109);
}

TEST_F(FlagStringTest, DependLevelOfAList) {
  auto* list = New<mvkList>();
  EXPECT_EQ(list->GetDependLevel(false), 0);
  EXPECT_EQ(list->GetDependLevel(true), 6);
  auto* a = Make<ProbeObject>(root, nullptr, 121, 1, 0);
  a->dependLevel = 2;
  auto* b = Make<ProbeObject>(root, nullptr, 121, 1, 0);
  b->dependLevel = 4;
  list->SetParameter(0, a, false);
  list->SetParameter(1, b, false);
  EXPECT_EQ(list->GetDependLevel(false), 4);
}

TEST_F(FlagStringTest, WholeParameterListOperations) {
  auto* x = Obj(109);
  auto* y = Obj(109);
  auto* src = New<mvkList>();
  src->SetParameter(0, x, false);
  src->SetParameter(1, y, false);

  auto* dst = New<mvkList>();
  dst->SetParameter(0, Obj(109), false);
  velto::model::CopyParametersTo(src, dst);
  ASSERT_EQ(dst->GetParameterCount(), 2);
  EXPECT_EQ(dst->GetParameterRaw(0), x);
  EXPECT_EQ(dst->GetParameterRaw(1), y);

  // An object with fixed positions has every position emptied, not only the first.
  auto* fixed = Make<ProbeObject>(root, nullptr, 113, 5, 3);
  for (int i = 0; i < 3; ++i) velto::model::SetParameterKeep(fixed, i, Obj(109));
  velto::model::ClearParameters(fixed);
  ASSERT_EQ(fixed->GetParameterCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fixed->GetParameterRaw(i), nullptr) << i;

  velto::model::ClearParameters(dst);
  EXPECT_EQ(dst->GetParameterCount(), 0);
  EXPECT_EQ(x->HasUsers(), 1);  // only src still uses x
}

// ----- comparison of object and value lists -----

TEST_F(FlagStringTest, SameObjectsAndValues) {
  auto* x = Obj(109);
  auto* y = Obj(109);
  auto value = [&](double v) {
    auto* val = New<mvkValue>();
    val->SetRawValue(v);
    return static_cast<mvkPassport*>(val);
  };
  auto list = [](std::initializer_list<mvkPassport*> items) {
    saList<mvkPassport> l;
    for (mvkPassport* p : items) l.Add(p);
    return l;
  };
  mvkPassport* one = value(1.0);
  mvkPassport* two = value(2.0);
  mvkPassport* oneAgain = value(1.0);

  using velto::model::SameObjectsAndValues;
  EXPECT_TRUE(SameObjectsAndValues(list({x, y}), list({y, x}), nullptr, nullptr));
  EXPECT_FALSE(SameObjectsAndValues(list({x, y}), list({x}), nullptr, nullptr));
  EXPECT_FALSE(SameObjectsAndValues(list({x, y}), list({x, x}), nullptr, nullptr));

  const saList<mvkPassport> c = list({one, two});
  // Same value objects, and equal values of other objects for the same parameter.
  auto dSame = list({two, one});
  EXPECT_TRUE(SameObjectsAndValues(list({x, y}), list({y, x}), &c, &dSame));
  auto dEqual = list({two, oneAgain});
  EXPECT_TRUE(SameObjectsAndValues(list({x, y}), list({y, x}), &c, &dEqual));
  // The value for x differs.
  auto dOther = list({two, two});
  EXPECT_FALSE(SameObjectsAndValues(list({x, y}), list({y, x}), &c, &dOther));
  // Equal values given to different parameters do not match.
  auto dSwapped = list({two, oneAgain});
  EXPECT_FALSE(SameObjectsAndValues(list({x, y}), list({x, y}), &c, &dSwapped));
  auto dShort = list({two});
  EXPECT_FALSE(SameObjectsAndValues(list({x, y}), list({y, x}), &c, &dShort));
}

// ----- project-image records -----

TEST_F(FlagStringTest, RecordsRoundTrip) {
  auto* flag = New<mvkFLAG>(8, 0);
  flag->Set(23)->SetObjectNumber(7);
  auto* comment = New<mvkComment>();
  comment->SetText("заметка"_kv);
  comment->SetObjectNumber(9);
  auto* a = Obj(109);
  auto* b = Obj(109);
  a->SetObjectNumber(3);
  b->SetObjectNumber(4);
  auto* list = New<mvkList>();
  list->SetObjectNumber(8);
  list->SetParameter(0, a, false);
  list->SetParameter(1, b, false);
  {
    ProjectBinFile f;
    ASSERT_TRUE(f.Open(kvstring::FromUtf8(Path("r.vbp")), BinaryFile::kWrite, false));
    ASSERT_TRUE(flag->WritePassport(f));
    ASSERT_TRUE(comment->WritePassport(f));
    ASSERT_TRUE(list->WritePassport(f));
    ASSERT_TRUE(f.FlushStream());
  }
  ProjectBinFile r;
  ASSERT_TRUE(r.Open(kvstring::FromUtf8(Path("r.vbp")), BinaryFile::kRead, false));
  r.MapNumber(3, a);
  r.MapNumber(4, b);

  auto* flag2 = New<mvkFLAG>(8, 0);
  ASSERT_TRUE(flag2->ReadPassport(r));
  EXPECT_EQ(flag2->GetValue(), 23);
  EXPECT_EQ(flag2->GetNumber(), 7);
  EXPECT_EQ(r.FindNumber(7), flag2);

  auto* comment2 = New<mvkComment>();
  ASSERT_TRUE(comment2->ReadPassport(r));
  EXPECT_EQ(Utf8(comment2->GetText()), "заметка");
  EXPECT_EQ(comment2->GetNumber(), -1);  // the record holds the text only
  EXPECT_EQ(comment2->GetNameIndex(), -1);

  auto* list2 = New<mvkList>();
  ASSERT_TRUE(list2->ReadPassport(r));
  EXPECT_EQ(list2->GetNumber(), 8);
  ASSERT_EQ(list2->GetParameterCount(), 2);
  EXPECT_EQ(list2->GetParameterRaw(0), a);
  EXPECT_EQ(list2->GetParameterRaw(1), b);
  EXPECT_EQ(r.FindNumber(8), list2);
}

TEST_F(FlagStringTest, ListRecordWithAnImpossibleCountFails) {
  {
    ProjectBinFile f;
    ASSERT_TRUE(f.Open(kvstring::FromUtf8(Path("bad.vbp")), BinaryFile::kWrite, false));
    f.WriteInt32(8);
    f.WriteInt32(1000000000);  // element count far beyond the file
    f.WriteInt32(0);
    ASSERT_TRUE(f.FlushStream());
  }
  ProjectBinFile r;
  ASSERT_TRUE(r.Open(kvstring::FromUtf8(Path("bad.vbp")), BinaryFile::kRead, false));
  auto* list = New<mvkList>();
  EXPECT_FALSE(list->ReadPassport(r));
  EXPECT_EQ(list->GetParameterCount(), 0);
  ASSERT_FALSE(DeskMessages().empty());
  EXPECT_EQ(DeskMessages().back().group, 5300);
  EXPECT_EQ(DeskMessages().back().number, 71);
}

// ----- factory -----

TEST_F(FlagStringTest, FactoryMakesEachClass) {
  struct Case {
    int type, subtype, builtSubtype, params;
    bool anonymous;
  };
  const Case cases[] = {
      {136, 8, 8, 0, true}, {136, 3, 3, 1, false}, {136, 4, 4, 1, false}, {122, 2, 2, 0, false},
      {122, 4, 4, 1, false}, {122, 263, 263, 1, false}, {3, 2, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    std::unique_ptr<mvkPassport> obj(MakeModelObject(c.type, c.subtype));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetType(false), c.type);
    EXPECT_EQ(obj->GetSubtype(), c.builtSubtype);
    EXPECT_EQ(obj->GetParameterCount(), c.params);
    if (c.anonymous) {
      EXPECT_TRUE(obj->IsIndirect());
    }
    EXPECT_FALSE(obj->IsFlag4());
  }
  EXPECT_NE(dynamic_cast<mvkRefFLAG*>(std::unique_ptr<mvkPassport>(MakeModelObject(136, 3)).get()), nullptr);
  EXPECT_NE(dynamic_cast<mvkStringCat*>(std::unique_ptr<mvkPassport>(MakeModelObject(122, 263)).get()), nullptr);

  // A flag made by the factory, written and read into another one made by the factory.
  std::unique_ptr<mvkPassport> made(MakeModelObject(136, 8));
  static_cast<mvkFLAG*>(made.get())->Set(22);
  made->SetObjectNumber(12);
  {
    ProjectBinFile f;
    ASSERT_TRUE(f.Open(kvstring::FromUtf8(Path("f.vbp")), BinaryFile::kWrite, false));
    ASSERT_TRUE(made->WritePassport(f));
    ASSERT_TRUE(f.FlushStream());
  }
  ProjectBinFile r;
  ASSERT_TRUE(r.Open(kvstring::FromUtf8(Path("f.vbp")), BinaryFile::kRead, false));
  std::unique_ptr<mvkPassport> read(MakeModelObject(136, 8));
  ASSERT_TRUE(read->ReadPassport(r));
  EXPECT_EQ(static_cast<mvkFLAG*>(read.get())->GetValue(), 22);
  EXPECT_EQ(read->GetNumber(), 12);
}

}  // namespace
