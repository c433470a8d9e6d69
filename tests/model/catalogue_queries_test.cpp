// Queries of the catalogue: reserved codes, defaults of codes without a record, compatibility, captions
// and prompt texts; and the signature and region value types the records are built from.
#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/ProgramState.h"
#include "tests/model/CatalogueTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using velto::test::CatalogueTest;
using velto::test::ProgErrorText;

// ---------------------------------------------------------------------------------------------------
// Signature and region

TEST(CatalogueSignature, MarksMovesAndMergesSets) {
  velto::test::QuietErrors quiet;
  mvkSignature s;
  EXPECT_TRUE(s.IsEmpty());
  SignatureMark(SignatureMark(s, 22), 799);
  EXPECT_TRUE(s.Has(22));
  EXPECT_TRUE(s.Has(799));
  EXPECT_FALSE(s.Has(23));
  EXPECT_EQ(ProgErrorText([&] { SignatureMark(s, 800); }), "field:превышена размерность (800)");
  EXPECT_EQ(ProgErrorText([&] { SignatureSet(s, 800, 1); }), "field:превышена размерность (800)");
  EXPECT_EQ(ProgErrorText([&] { (void)s(1000); }), "field:превышена размерность (1000)");

  mvkSignature dst;
  SignatureMove(dst, s);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(dst.Has(22) && dst.Has(799));
  SignatureMark(s, 5);  // a new set starts after the move
  EXPECT_EQ(s.CountNonZero(), 1);

  mvkSignature a, b;
  SignatureSet(a, 0, 111);
  SignatureSet(a, 1, 3);
  SignatureSet(b, 1, 120);
  SignatureSet(b, 4, 7);
  const mvkSignature m = SignatureMerge(a, b);
  EXPECT_TRUE(m == a);
  EXPECT_EQ(a(0), 111);
  EXPECT_EQ(a(1), 120);
  EXPECT_EQ(a(4), 7);
  EXPECT_EQ(b(1), 120);  // b unchanged
}

TEST(CatalogueRegion, MakesAssignsAndMergesEntries) {
  velto::test::QuietErrors quiet;
  mvkSignature s;
  SignatureMark(SignatureMark(s, 22), 23);
  mvkRegion r;
  RegionMake(r, 3, s);
  for (int i = 0; i < kRegionSize; ++i) EXPECT_EQ(r(i) != nullptr, i == 3) << i;
  EXPECT_TRUE(r(3)->Has(22));
  EXPECT_EQ(ProgErrorText([&] { (void)r(20); }), "region:превышена размерность (20)");
  EXPECT_EQ(ProgErrorText([&] { RegionMake(r, 20, s); }), "region:превышена размерность (20)");

  // Entry 0 in both: the union; a's array receives it.
  mvkRegion a, b;
  RegionMake(a, 0, s);
  mvkSignature t;
  SignatureMark(t, 24);
  RegionMake(b, 0, t);
  mvkRegion m = RegionMerge(a, b);
  ASSERT_NE(m(0), nullptr);
  for (int w : {22, 23, 24}) EXPECT_TRUE(m(0)->Has(w)) << w;
  EXPECT_TRUE(a(0)->Has(24));

  // Only one operand has the entry: its array moves and the operand's entry is left all zero.
  mvkRegion c, empty;
  RegionMake(c, 2, s);
  mvkRegion n = RegionMerge(c, empty);
  ASSERT_NE(n(2), nullptr);
  EXPECT_TRUE(*n(2) == s);
  ASSERT_NE(c(2), nullptr);
  EXPECT_TRUE(c(2)->IsEmpty());
  EXPECT_EQ(n(0), nullptr);

  // Assignment copies deeply; freeing leaves every entry absent.
  mvkRegion copy;
  RegionAssign(copy, r);
  RegionFree(r);
  EXPECT_EQ(r(3), nullptr);
  ASSERT_NE(copy(3), nullptr);
  EXPECT_TRUE(copy(3)->Has(23));
}

TEST(CatalogueRecords, CopiedMethodOwnsItsRegion) {
  auto* source = new mvkMethodType;
  mvkSignature s;
  SignatureMark(s, 40);
  RegionMake(source->flagRegion, 3, s);
  source->keyword = "user";
  mvkMethodType copy = *source;
  delete source;
  ASSERT_NE(copy.flagRegion(3), nullptr);
  EXPECT_TRUE(copy.flagRegion(3)->Has(40));
  EXPECT_EQ(copy.keyword, "user");

  const mvkMethodType fresh;
  EXPECT_EQ(fresh.promptId, -1);
  EXPECT_EQ(fresh.partner, 0);
  EXPECT_TRUE(fresh.flagRegion.IsEmpty());
  const mvkKeyParamType key;
  EXPECT_EQ(key.promptId, 4199);
  const mvkObjectType type;
  EXPECT_EQ(type.inlineDefinable, 1);
  EXPECT_EQ(type.valueShown, 0);
}

TEST(CatalogueUnitsText, ReadsTheCatalogueUnitTexts) {
  struct Case {
    const char* text;
    bool ok;
    int mass, length, time, angle, current;
  };
  const Case cases[] = {
      {"[m]", true, 0, 1, 0, 0, 0},        {"[ m ]", true, 0, 1, 0, 0, 0},     {"[kg m2]", true, 1, 2, 0, 0, 0},
      {"[N/m]", true, 1, 0, -2, 0, 0},     {"[N m/rad]", true, 1, 2, -2, -1, 0}, {"[1/s]", true, 0, 0, -1, 0, 0},
      {"[m/s2]", true, 0, 1, -2, 0, 0},    {"[kg/m3]", true, 1, -3, 0, 0, 0},   {"[s A]", true, 0, 0, 1, 0, 1},
      {"[N s/m]", true, 1, 0, -1, 0, 0},   {"[Pa]", true, 1, -1, -2, 0, 0},     {"[ ]", true, 0, 0, 0, 0, 0},
      {"[]", true, 0, 0, 0, 0, 0},         {"[s-1]", true, 0, 0, -1, 0, 0},     {"[furlong]", false, 0, 0, 0, 0, 0},
      {"m", false, 0, 0, 0, 0, 0},         {"[m/s/s]", false, 0, 0, 0, 0, 0},  {"[m;]", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    saUnits u;
    ASSERT_EQ(ParseCatalogueUnits(c.text, u), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(u.mass, c.mass);
    EXPECT_EQ(u.length, c.length);
    EXPECT_EQ(u.time, c.time);
    EXPECT_EQ(u.angle, c.angle);
    EXPECT_EQ(u.current, c.current);
  }
  saUnits m;
  ASSERT_TRUE(ParseCatalogueUnits("[m]", m));
  EXPECT_EQ(m.kind, 1);
  EXPECT_EQ(m.unitIndex, 0);
  ASSERT_TRUE(ParseCatalogueUnits("[N/m]", m));
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(m.unitIndex, -1);

  velto::test::QuietErrors quiet;
  EXPECT_EQ(ProgErrorText([] { mvkObjectStruct::GetUnits("[furlong]"); }), "mvkObjectStruct.GetUnits");
  EXPECT_EQ(mvkObjectStruct::GetUnitsField(";;[ m ];", 2), "[ m ]");
  EXPECT_EQ(mvkObjectStruct::GetUnitsField(";;[ m ];", 0), "");
  EXPECT_EQ(mvkObjectStruct::GetUnitsField("[m];[m];[m];[N];[ ]", 4), "[ ]");
  EXPECT_EQ(mvkObjectStruct::GetUnitsField("[m];[m]", 7), "");
}

// ---------------------------------------------------------------------------------------------------
// Method queries with reserved codes and missing records

TEST_F(CatalogueTest, ReferencesCountAsOnePositionOfTheirOwnType) {
  EXPECT_EQ(cat().GetParamCount(111, 4), 1);
  EXPECT_EQ(cat().GetTotalParamCount(111, 4), 1);
  EXPECT_EQ(cat().GetPosObject(111, 4, 0), 111);
  EXPECT_EQ(cat().GetPromptId(111, 4), 9385);
  EXPECT_EQ(cat().GetMethodPromptId(111, 4), 1000);
  EXPECT_EQ(cat().GetListElemType(111, 4, 0), 0);
  EXPECT_FALSE(cat().PosHasUnits(111, 4, 0));
  EXPECT_EQ(cat().GetKeyParamAt(111, 4, 1), 0);
  EXPECT_EQ(cat().FindKeyParamPos(111, 4, 26), -1);
  // The sensor family's (115, 4) record answers the prompt-id query only; scalars have a record too.
  EXPECT_EQ(cat().GetPromptId(115, 4), 9340);
  EXPECT_EQ(cat().GetPromptId(121, 4), 9013);
  EXPECT_EQ(cat().GetParamCount(115, 4), 1);
  EXPECT_FALSE(cat().EditOnCreate(115, 4));
}

TEST_F(CatalogueTest, PairsWithoutARecordAnswerTheirDefaults) {
  EXPECT_EQ(cat().GetSubtypeKeyword(111, 999), "");
  EXPECT_EQ(cat().GetParamCount(111, 999), 0);
  EXPECT_EQ(cat().GetTotalParamCount(111, 999), 0);
  EXPECT_EQ(cat().GetPosObject(111, 999, 5), 0);
  EXPECT_EQ(cat().GetListElemType(111, 999, 0), 0);
  EXPECT_FALSE(cat().PosHasUnits(111, 999, 0));
  EXPECT_FALSE(cat().IsVisaFlagPos(111, 999, 0, 22));
  EXPECT_EQ(cat().GetKeyParamAt(111, 999, 0), 0);
  EXPECT_EQ(cat().FindKeyParamPos(111, 999, 26), -1);
  EXPECT_FALSE(cat().IsKeyFlagAllowedFor(111, 999, 26, 22));
  EXPECT_EQ(cat().GetKeyFlagDefault(111, 999, 26), 0);
  EXPECT_EQ(cat().GetPromptId(111, 999), 5005);
  EXPECT_EQ(cat().GetMethodPromptId(111, 999), -1);
  EXPECT_FALSE(cat().EditOnCreate(111, 999));
  EXPECT_EQ(cat().FindMethod("point", 999), 0);
  EXPECT_EQ(cat().GetDisplayFlag(999, 2), 0);
  EXPECT_FALSE(cat().HasIcon(999));
  EXPECT_FALSE(cat().IsInlineDefinable(999));
}

TEST_F(CatalogueTest, KeyParameterPositionsAndDefaults) {
  EXPECT_EQ(cat().GetTotalParamCount(112, 2), 3);
  EXPECT_EQ(cat().FindKeyParamPos(112, 2, 26), 2);
  EXPECT_EQ(cat().FindKeyParamPos(112, 2, 7), -1);
  EXPECT_EQ(cat().GetKeyParamAt(112, 2, 0), 166);
  EXPECT_EQ(cat().GetKeyFlagDefault(112, 2, 26), 22);
  EXPECT_EQ(cat().GetKeyFlagDefault(112, 2, 166), 0);  // not a flag
  EXPECT_TRUE(cat().IsKeyFlagAllowedFor(112, 2, 26, 23));
  EXPECT_FALSE(cat().IsKeyFlagAllowedFor(112, 2, 26, 16));
  EXPECT_EQ(cat().GetKeyFlagDefault(113, 86, 45), 71);
}

TEST_F(CatalogueTest, OutOfRangePositionsAreProgrammingErrors) {
  EXPECT_EQ(ProgErrorText([&] { cat().GetPosObject(107, 204, 3); }),
            "ObjectStruct.GetPosObject:некорректный номер позиционного параметра");
  EXPECT_EQ(ProgErrorText([&] { cat().PosHasUnits(107, 204, 3); }),
            "ObjectStruct.GetPosUnits:некорректный номер позиционного параметра");
  EXPECT_EQ(ProgErrorText([&] { cat().GetPosUnits(107, 203, 3); }),
            "ObjectStruct.GetPosUnits:некорректный номер позиционного параметра");
  // A flag position found beyond the count cannot occur in the tables; an index past the signature is
  // the signature's error.
  EXPECT_EQ(ProgErrorText([&] { cat().GetListElemType(114, 128, 790); }), "field:превышена размерность (806)");
  EXPECT_EQ(cat().GetPosObject(107, 204, 2), 111);
}

TEST_F(CatalogueTest, FlagQueriesKnowTheUniversalFlag) {
  for (int i : {0, 5, 19})
    for (int w : {1, 22, 205}) EXPECT_TRUE(cat().IsVisaFlagPos(136, 3, i, w)) << i << " " << w;
  EXPECT_FALSE(cat().IsVisaFlagPos(136, 2, 0, 22));
  EXPECT_FALSE(cat().IsVisaFlagPos(113, 86, 2, 40));  // position 2 is a node
}

TEST_F(CatalogueTest, DisplayFlagAndEditOnCreate) {
  EXPECT_EQ(cat().GetDisplayFlag(120, 0), 1);
  EXPECT_EQ(cat().GetDisplayFlag(120, 2), 1);
  EXPECT_EQ(cat().GetDisplayFlag(120, 20), 0);
  EXPECT_EQ(cat().GetDisplayFlag(120, 999), 0);
  EXPECT_EQ(cat().GetDisplayFlag(121, 2), 0);

  EXPECT_TRUE(cat().EditOnCreate(126, 2));
  EXPECT_FALSE(cat().EditOnCreate(126, 4));
  EXPECT_FALSE(cat().EditOnCreate(112, 2));
  // No record asks to wait for a closed editor: an open editor changes nothing.
  // A record that edits only without an editor.
  mvkObjectStruct own;
  auto* methods = new mvkMethodType[1];
  methods[0].typeCode = 126;
  methods[0].subtype = 2;
  methods[0].editOnCreate = 1;
  methods[0].editOnlyWithoutEditor = 1;
  own.SetMethodTable(1, methods);
  EXPECT_TRUE(own.EditOnCreate(126, 2));

  velto::SetObjectEditorWindowProbe([] { return reinterpret_cast<HWND>(1); });
  EXPECT_TRUE(cat().EditOnCreate(126, 2));  // the tables' records edit with the editor open, too
  EXPECT_FALSE(own.EditOnCreate(126, 2));
  velto::SetObjectEditorWindowProbe({});
}

// Method lookups answer from the table in place at the time: after a table is replaced or cleared, with two
// catalogues searched in turn, and on another thread; a pair listed twice answers its first record, and the
// parameter count takes the key parameters marked anywhere in the signature.
TEST_F(CatalogueTest, MethodLookupsFollowTheirTable) {
  auto table = [](int partnerOfFirst) {
    auto* methods = new mvkMethodType[3];
    methods[0].typeCode = 500;
    methods[0].subtype = 2;
    methods[0].paramCount = 2;
    methods[0].keyParams(5) = 7;
    methods[0].keyParams(kSignatureSize - 1) = 9;
    methods[0].partner = partnerOfFirst;
    methods[1].typeCode = 500;
    methods[1].subtype = 3;
    methods[1].paramCount = 1;
    methods[2] = methods[0];  // the same pair again: never found
    methods[2].paramCount = 6;
    methods[2].partner = 99;
    return methods;
  };
  mvkObjectStruct own;
  EXPECT_EQ(own.GetTotalParamCount(500, 2), 0);
  own.SetMethodTable(3, table(11));
  mvkObjectStruct other;
  other.SetMethodTable(1, table(12));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(own.GetTotalParamCount(500, 2), 4);
    EXPECT_EQ(own.GetParamCount(500, 2), 2);
    EXPECT_EQ(own.GetPartnerSubtype(500, 2), 11);
    EXPECT_EQ(own.GetTotalParamCount(500, 3), 1);
    EXPECT_EQ(other.GetPartnerSubtype(500, 2), 12);
    EXPECT_EQ(other.GetTotalParamCount(500, 3), 0);
    EXPECT_EQ(cat().GetParamCount(500, 2), 0);
  }
  int onThread = -1;
  std::thread([&] { onThread = own.GetPartnerSubtype(500, 2); }).join();
  EXPECT_EQ(onThread, 11);

  auto* replaced = table(13);
  replaced[0].paramCount = 3;
  replaced[0].keyParams(5) = 0;
  own.SetMethodTable(2, replaced);
  EXPECT_EQ(own.GetPartnerSubtype(500, 2), 13);
  EXPECT_EQ(own.GetTotalParamCount(500, 2), 4);
  own.Clear();
  EXPECT_EQ(own.GetTotalParamCount(500, 2), 0);
  EXPECT_EQ(own.GetPartnerSubtype(500, 3), 0);
  EXPECT_EQ(other.GetTotalParamCount(500, 2), 4);
}

TEST_F(CatalogueTest, PartnersAreKeptBothWays) {
  EXPECT_TRUE(cat().ArePartners(118, 3, 212));
  EXPECT_TRUE(cat().ArePartners(118, 212, 3));
  EXPECT_FALSE(cat().ArePartners(118, 3, 216));
  EXPECT_TRUE(cat().ArePartners(119, 148, 146));
  EXPECT_FALSE(cat().ArePartners(113, 72, 73));
  cat().SetPartners(113, 72, 73);
  EXPECT_TRUE(cat().ArePartners(113, 73, 72));
  EXPECT_EQ(cat().GetPartnerSubtype(113, 72), 73);
  EXPECT_EQ(cat().GetPartnerSubtype(113, 73), 72);
  cat().SetPartners(113, 72, 0);
  cat().SetPartners(113, 73, 0);
  EXPECT_FALSE(cat().ArePartners(113, 72, 73));
}

// ---------------------------------------------------------------------------------------------------
// Compatibility

TEST_F(CatalogueTest, CompatibilityOfKinds) {
  struct Case {
    int required, actual;
    bool ok;
  };
  const Case cases[] = {
      {111, 109, true},  {109, 111, false}, {101, 112, false}, {101, 111, true},  {101, 999, false},
      {138, 112, true},  {0, 112, true},    {121, 115, true},  {121, 7, true},    {121, 9, true},
      {121, 120, false}, {120, 121, true},  {106, 105, true},  {106, 108, true},  {105, 106, false},
      {112, 112, true},  {999, 998, false}, {115, 121, true},  {115, 120, false}, {14, 103, true},
  };
  for (const Case& c : cases) EXPECT_EQ(cat().IsCompatible(c.required, c.actual), c.ok) << c.required << " " << c.actual;

  // Outside compatibility mode only equal kinds pass (kind 0 requires nothing, 101 asks whether a kind
  // may be referred to); switching it gives the mode it replaced.
  const Case strict[] = {
      {111, 109, false}, {121, 115, false}, {120, 121, false}, {138, 112, false}, {112, 112, true},
      {0, 112, true},    {101, 111, true},  {101, 112, false},
  };
  EXPECT_EQ(mvkObjectStruct::SetCompatibleMode(0), 1);
  for (const Case& c : strict) EXPECT_EQ(cat().IsCompatible(c.required, c.actual), c.ok) << c.required << " " << c.actual;
  EXPECT_EQ(mvkObjectStruct::SetCompatibleMode(1), 0);
  EXPECT_TRUE(cat().IsCompatible(111, 109));

  int t = 111;
  EXPECT_EQ(cat().FindMethodCompatible("pointN", t), 33);
  EXPECT_EQ(t, 111);
  t = 111;  // a node stands where a point is required: node methods are found too
  EXPECT_EQ(cat().FindMethodCompatible("nodeXY", t), 49);
  EXPECT_EQ(t, 109);
  t = 121;
  EXPECT_EQ(cat().FindMethodCompatible("integral", t), 184);
  EXPECT_EQ(t, 115);
  t = 109;
  EXPECT_EQ(cat().FindMethodCompatible("pointN", t), 0);
  EXPECT_EQ(t, 109);
}

// A bare object of a given type for the object-taking queries.
class Probe : public mvkPassport {
 public:
  Probe(int type, int castTo = 0) : mvkPassport(type, 2, 0, -1, nullptr, 0), castTo_(castTo) {}
  mvkPassport* CastTo(int typeCode) override { return typeCode == castTo_ ? this : nullptr; }

 private:
  int castTo_;
};

TEST_F(CatalogueTest, AcceptedTypesWithObjectsAndObjectLists) {
  EXPECT_TRUE(cat().AcceptsType(112, 111));
  EXPECT_FALSE(cat().AcceptsType(112, 113));
  EXPECT_TRUE(cat().AcceptsType(139, 105));
  EXPECT_FALSE(cat().AcceptsType(102, 111));

  Probe point(111), joint(113), list(139), emptyList(139);
  EXPECT_TRUE(cat().AcceptsType(112, 0, &point));  // the object's own type decides
  EXPECT_FALSE(cat().AcceptsType(112, 111, &joint));

  velto::CatalogueServices services;
  services.objectListElements = [&](mvkPassport* o, std::vector<mvkPassport*>& elements) {
    if (o == &list) elements = {&point, &joint};
    else if (o != &emptyList) return false;
    return true;
  };
  velto::SetCatalogueServices(services);
  EXPECT_FALSE(cat().AcceptsType(112, 139, &list));
  EXPECT_TRUE(cat().AcceptsType(112, 139, &emptyList));
  velto::SetCatalogueServices({});

  // An object's own conversion counts where the kinds alone do not.
  Probe convertible(113, 111);
  EXPECT_FALSE(cat().IsCompatible(111, 113));
  EXPECT_TRUE(cat().IsCompatible(111, 113, &convertible));
}

TEST_F(CatalogueTest, MethodsOfAKindAndItsRelatedKinds) {
  std::vector<int> own, related;
  cat().ForEachMethodOfType(120, [&](const mvkMethodType& m) { own.push_back(m.subtype); });
  EXPECT_EQ(own, (std::vector<int>{2, 18, 19, 20, 21, 22, 10, 25, 184, 26, 27, 266, 277, 285}));
  cat().ForEachRelatedMethod(120, [&](const mvkMethodType& m) { related.push_back(m.typeCode * 1000 + m.subtype); });
  EXPECT_EQ(related, (std::vector<int>{129003, 129002}));
  related.clear();
  cat().ForEachRelatedMethod(112, [&](const mvkMethodType& m) { related.push_back(m.typeCode * 1000 + m.subtype); });
  EXPECT_EQ(related, (std::vector<int>{137002}));
}

// ---------------------------------------------------------------------------------------------------
// Captions and prompt texts

class CataloguePromptTest : public CatalogueTest {
 protected:
  void TearDown() override {
    velto::test::UseSourceResources("ru");
    velto::SetCatalogueServices({});
    cat().ReloadPromptLibrary();
    CatalogueTest::TearDown();
  }
};

TEST_F(CataloguePromptTest, CaptionsFollowTheInterfaceLanguage) {
  velto::test::UseSourceResources("en");
  cat().ReloadPromptLibrary();
  EXPECT_EQ(cat().GetTypeCaption(112), "body");
  const kvstring english = cat().GetMethodPromptText(112, 2);
  EXPECT_FALSE(english.IsEmpty());

  velto::test::UseSourceResources("ru");
  cat().ReloadPromptLibrary();
  const kvstring body = cat().LoadPromptText(6010);
  ASSERT_FALSE(body.IsEmpty());
  EXPECT_EQ(cat().GetTypeCaption(112), body + "(body)");
  EXPECT_EQ(cat().GetTypeCaption(101), cat().LoadPromptText(1001) + "(parameter)");
  EXPECT_NE(cat().GetMethodPromptText(112, 2), english);
  EXPECT_EQ(cat().GetTypeCaption(999), "");
  EXPECT_EQ(cat().LoadPromptText(-1), "");
  EXPECT_EQ(cat().LoadPromptText(3), "");  // no such text

  // Without a library every caption is "(keyword)".
  velto::test::TempDir empty;
  platform::SetResourceFolder(empty.path().string().c_str());
  cat().ReloadPromptLibrary();
  EXPECT_FALSE(cat().IsPromptLibraryLoaded());
  EXPECT_EQ(cat().GetTypeCaption(112), "(body)");
  EXPECT_EQ(cat().GetTypeCaption(101), "(parameter)");
}

TEST_F(CataloguePromptTest, PositionCaptionsFollowTheMethodCaption) {
  // "circle" (107, 203): caption 9372, positions 9373.., keys by their own prompt.
  EXPECT_EQ(cat().GetPosPromptText(107, 203, 0), cat().LoadPromptText(9373));
  EXPECT_EQ(cat().GetPosPromptText(107, 203, 2), cat().LoadPromptText(9375));
  EXPECT_EQ(cat().GetPosPromptText(107, 203, 3), cat().LoadPromptText(8057));  // "lineStyle"
  EXPECT_EQ(cat().GetPosPromptText(107, 4, 0), cat().LoadPromptText(1000));
  EXPECT_EQ(cat().GetPosPromptText(111, 37, 0), "");                          // no caption
  EXPECT_EQ(cat().GetPosPromptText(112, 2, 40), "");                          // no key there
  EXPECT_EQ(cat().GetWordPromptText(22), cat().LoadPromptText(7000));
  for (int w : {2, 9, 21}) EXPECT_EQ(cat().GetWordPromptText(w), "") << w;
  EXPECT_EQ(cat().GetWordPromptText(1), "");
}

// Every prompt id the tables name has a text in both languages.
TEST_F(CataloguePromptTest, EveryPromptHasARussianAndAnEnglishText) {
  std::set<int> ids = {1000, 1001, 5005, 9385};
  for (int i = 0; i < cat().GetTypeCount(); ++i) ids.insert(cat().GetTypeAt(i).promptId);
  for (int i = 0; i < cat().GetKeyParamCount(); ++i) ids.insert(cat().GetKeyParamAt(i).promptId);
  for (int i = 0; i < cat().GetWordCount(); ++i)
    if (cat().GetWordAt(i).promptId != -1) ids.insert(cat().GetWordAt(i).promptId);
  for (int i = 0; i < cat().GetMethodCount(); ++i) {
    const mvkMethodType& m = cat().GetMethodAt(i);
    if (m.promptId == -1) continue;
    for (int p = 0; p <= m.paramCount; ++p) ids.insert(m.promptId + p);
  }
  int missing = 0;
  for (const char* language : {"ru", "en"}) {
    for (int id : ids) {
      std::string text;
      if (!platform::FindResourceText(platform::ResourceSet::Prompts, static_cast<UINT>(id), text, language) ||
          text.empty()) {
        ADD_FAILURE() << language << " " << id;
        if (++missing > 20) return;
      }
    }
  }
}

}  // namespace

namespace {

// Every position of every way offered for creation, captioned in both interface languages: the editor's
// cells show these captions and fall back to a number or the key parameter's keyword without one.
TEST_F(CataloguePromptTest, EveryPositionOfACreationWayHasACaptionInBothLanguages) {
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    velto::test::UseSourceResources(language);
    cat().ReloadPromptLibrary();
    std::string missing;
    for (int k = 0; k < cat().GetTypeCount(); ++k) {
      const int t = cat().GetTypeAt(k).typeCode;
      cat().ForEachMethodOfType(t, [&](const mvkMethodType& m) {
        if (!m.inMenu) return;
        for (int i = 0; i < cat().GetTotalParamCount(t, m.subtype); ++i)
          if (cat().GetPosPromptText(t, m.subtype, i).IsEmpty())
            missing += std::to_string(t) + "/" + std::to_string(m.subtype) + " " + m.keyword.str() + "[" +
                       std::to_string(i) + "] " + cat().GetKeyParamKeyword(cat().GetKeyParamAt(t, m.subtype, i)).str() + "\n";
      });
    }
    EXPECT_TRUE(missing.empty()) << missing;
  }
}

}  // namespace
