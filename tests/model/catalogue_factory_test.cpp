// The object factory: the master factory's mapping, the family factories' rules for unknown codes, the
// anonymous marks, and the round trip of every kind that is part of the program so far.
#include "model/AssemblyLeast.h"
#include "model/Passport.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/KeyObjects.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/catalogue/ParameterObjects.h"
#include "tests/model/CatalogueTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using velto::model::FactoryCase;
using velto::model::GetFactoryCases;
using velto::model::kAnySubtype;
using velto::test::CatalogueTest;
using velto::test::ProgErrorText;

// A stand-in for a class of another subsystem: remembers the codes and count it was built with.
class Stub : public mvkPassport {
 public:
  Stub(int type, int subtype, int count) : mvkPassport(type, subtype, 0, -1, nullptr, false), count(count) {}
  int count;
};

mvkPassport* MakeStub(int type, int subtype, int count) { return new Stub(type, subtype, count); }

// Installs stand-in makers for the named classes while it lives, and gives back the makers they had.
class StubClasses {
 public:
  explicit StubClasses(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& n : names_) {
      before_.push_back(velto::model::GetClassMaker(n));
      velto::model::SetClassMaker(n, &MakeStub);
    }
  }
  ~StubClasses() {
    for (size_t i = names_.size(); i-- > 0;) velto::model::SetClassMaker(names_[i], before_[i]);
  }

 private:
  std::vector<std::string> names_;
  std::vector<velto::model::ObjectMaker> before_;
};

using Obj = std::unique_ptr<mvkPassport>;

class FactoryTest : public CatalogueTest {};

// Every case whose class is part of the program: made from its codes, the object reports the codes the
// case builds it with.
TEST_F(FactoryTest, EveryBuiltKindRoundTrips) {
  int made = 0;
  for (const FactoryCase& c : GetFactoryCases()) {
    if (!velto::model::GetClassMaker(c.className)) continue;
    const int s = c.subtype == kAnySubtype ? 2 : c.subtype;
    SCOPED_TRACE(testing::Message() << c.typeCode << "/" << s << " " << c.className);
    Obj o(MakeModelObject(c.typeCode, s));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetType(false), c.typeCode);
    EXPECT_EQ(o->GetSubtype(), c.builtSubtype != 0 ? c.builtSubtype : s);
    EXPECT_EQ(o->IsIndirect(), c.anonymous);
    EXPECT_EQ(o->GetOwner(), nullptr);
    ++made;
  }
  EXPECT_GE(made, 14);
}

// The parameter objects: codes, positions and their own data.
TEST_F(FactoryTest, ParameterObjectsHaveTheirCodesAndCounts) {
  struct Case {
    int type, subtype, expectType, expectSubtype, params;
  };
  const Case cases[] = {
      {134, 4, 134, 4, 1},     {134, 297, 134, 297, 13}, {134, 298, 134, 298, 6}, {134, 305, 134, 305, 7},
      {2, 298, 134, 298, 6},   {124, 2, 124, 2, 6},      {124, 3, 124, 3, 6},     {124, 4, 124, 4, 1},
      {124, 198, 124, 198, 3}, {304, 2, 304, 2, 5},      {304, 7, 304, 2, 5},     {305, 263, 305, 263, 1},
      {305, 264, 305, 264, 1}, {305, 265, 305, 265, 2},  {102, 2, 102, 2, 3},     {102, 3, 102, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    Obj o(MakeModelObject(c.type, c.subtype));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetType(false), c.expectType);
    EXPECT_EQ(o->GetSubtype(), c.expectSubtype);
    EXPECT_GE(o->GetParameterCount(), c.params);
  }
  Obj scale(MakeModelObject(304, 2));
  for (double v : static_cast<mvkUnitsScale*>(scale.get())->scales) EXPECT_EQ(v, 1.0);
  Obj friction(MakeModelObject(134, 298));
  for (double v : static_cast<mvkUserJointFriction*>(friction.get())->values) EXPECT_EQ(v, 0.0);
  Obj contact(MakeModelObject(134, 305));
  for (double v : static_cast<mvkContactTemplate*>(contact.get())->values) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(MakeModelObject(305, 266), nullptr);
  EXPECT_EQ(MakeModelObject(124, 5), nullptr);
}

TEST_F(FactoryTest, TensorReferenceForwardsToTheTensorItNames) {
  Obj ref(MakeModelObject(124, 4));
  EXPECT_EQ(ProgErrorText([&] { static_cast<mvkTensor*>(ref.get())->GetTensor(); }), "mvkTensor::GetTensor");

  class Diagonal : public mvkTensorMain {
   public:
    smatrix GetTensor() override { return smatrix(1.0, 2.0, 3.0); }
  };
  Diagonal target;
  ref->SetParameter(0, &target, false);
  const smatrix t = static_cast<mvkTensor*>(ref.get())->GetTensor();
  EXPECT_EQ(t(1, 1), 2.0);
  EXPECT_EQ(t(0, 1), 0.0);
  ref->SetParameter(0, nullptr, false);
}

// Pairs the factory does not make give null, whatever makers are installed.
TEST_F(FactoryTest, UnknownPairsGiveNull) {
  // Every class stands in, whether or not an earlier test installed its real maker.
  std::vector<std::string> all;
  for (const FactoryCase& c : GetFactoryCases()) all.push_back(c.className);
  StubClasses stubs(all);
  const std::pair<int, int> none[] = {
      {136, 2}, {136, 9}, {111, 292}, {112, 292}, {132, 2}, {132, 3}, {109, 1}, {111, 1}, {111, 37}, {111, 70},
      {7, 5},   {1, 201}, {4, 2},     {5, 2},     {6, 2},   {8, 3},   {12, 2},  {13, 2},  {16, 2},   {17, 2},
      {20, 2},  {101, 2}, {140, 2},   {401, 2},   {102, 5}, {122, 3}, {113, 82}, {113, 0}, {113, 318}, {114, 120},
      {114, 122}, {115, 194}, {105, 0}, {105, 223}, {135, 16}, {133, 11}, {103, 254}, {118, 217}, {119, 162},
      {301, 234}, {301, 223}, {117, 4},
  };
  for (auto [t, s] : none) EXPECT_EQ(MakeModelObject(t, s), nullptr) << t << "/" << s;
}

// With the classes of the other subsystems standing in, every case makes its class with the codes, count
// and anonymous mark of the tables.
TEST_F(FactoryTest, CasesBuildTheirClassesWithTheirArguments) {
  // Every class stands in, whether or not an earlier test installed its real maker.
  std::vector<std::string> all;
  for (const FactoryCase& c : GetFactoryCases()) all.push_back(c.className);
  StubClasses stubs(all);

  struct Case {
    int type, subtype;
    int expectType, expectSubtype, count;
    bool anonymous;
  };
  const Case cases[] = {
      {7, 7, 7, 7, -1, true},          {7, 316, 7, 316, -1, true},      {9, 5, 9, 2, -1, true},
      {10, 3, 10, 3, 2, false},        {11, 8, 11, 3, 2, false},        {3, 999, 3, 999, -1, false},
      {14, 3, 14, 3, -1, true},        {14, 7, 14, 7, -1, true},        {15, 253, 15, 253, -1, true},
      {129, 0, 129, 0, -1, false},     {138, 4, 138, 4, -1, false},     {302, 1, 302, 1, -1, false},
      {109, 280, 109, 51, -1, false}, {117, 3, 117, 3, 5, false},      {117, 13, 117, 13, 12, false},
      {130, 194, 130, 194, 2, false},  {136, 3, 136, 3, -1, false},     {136, 4, 136, 4, -1, false},
      {136, 8, 136, 8, 0, true},       {126, 2, 126, 2, -1, true},      {126, 209, 126, 209, -1, true},
      {126, 4, 126, 4, -1, false},     {115, 166, 115, 166, 6, false},  {115, 168, 115, 168, 6, false},
      {115, 193, 115, 193, -1, false}, {118, 210, 118, 210, 8, false},  {118, 313, 118, 313, 7, false},
      {118, 211, 118, 211, 9, false},  {118, 314, 118, 314, 8, false},  {301, 245, 301, 245, 0, false},
      {301, 224, 301, 224, -1, false}, {301, 226, 301, 226, -1, false}, {301, 4, 301, 4, -1, false},
      {119, 153, 119, 153, -1, false}, {119, 268, 119, 268, -1, false}, {114, 123, 114, 123, -1, false},
      {133, 10, 133, 10, -1, true},    {133, 265, 133, 265, -1, true},  {116, 131, 116, 131, -1, false},
      {102, 292, 102, 292, -1, false}, {105, 292, 105, 292, -1, false}, {125, 1, 125, 1, -1, false},
      {303, 217, 303, 217, -1, false}, {135, 325, 135, 325, -1, false}, {103, 262, 103, 262, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    Obj o(MakeModelObject(c.type, c.subtype));
    ASSERT_NE(o, nullptr);
    auto* stub = dynamic_cast<Stub*>(o.get());
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(o->GetType(false), c.expectType);
    EXPECT_EQ(o->GetSubtype(), c.expectSubtype);
    EXPECT_EQ(stub->count, c.count);
    EXPECT_EQ(o->IsIndirect(), c.anonymous);
    EXPECT_FALSE(o->IsFlag4());  // never the system mark
  }
  // Two codes, one class: the legacy node codes make the classes of 49 to 54.
  const FactoryCase* legacy = nullptr;
  for (const FactoryCase& c : GetFactoryCases())
    if (c.typeCode == 109 && c.subtype == 280) legacy = &c;
  ASSERT_NE(legacy, nullptr);
  EXPECT_STREQ(legacy->className, "mvkNodeYZ");
}

// The dynamics commands: the integration-method tables decide the class; "explicitVELTO" (227) is a
// constant-step command like the other constant-step methods.
TEST_F(FactoryTest, DynamicsCommandsFollowTheIntegrationTables) {
  auto classOf = [](int subtype) -> std::string {
    for (const FactoryCase& c : GetFactoryCases())
      if (c.typeCode == 301 && c.subtype == subtype) return c.className;
    return {};
  };
  for (int s : {226, 230, 231, 227, 232}) EXPECT_EQ(classOf(s), "ComDynamicsConst") << s;
  for (int s : {225, 228, 229, 233}) EXPECT_EQ(classOf(s), "ComDynamicsAuto") << s;
  EXPECT_EQ(classOf(224), "ComDynamicsSys");
  // Every command the creation menus offer has a class.
  for (int i = 0; i < cat().GetMethodCount(); ++i) {
    const mvkMethodType& m = cat().GetMethodAt(i);
    if (m.typeCode == 301 && m.inMenu) {
      EXPECT_FALSE(classOf(m.subtype).empty()) << m.keyword.str();
    }
  }
}

TEST_F(FactoryTest, FamilyFactoriesRefuseUnknownCodesTheirWay) {
  EXPECT_EQ(ProgErrorText([] { MakeBuilderObject(0); }), "mvkBuilder.MakeObject:error method");
  EXPECT_EQ(ProgErrorText([] { MakeMassInertia(5); }), "MICmvk:недопустимый метод");
  EXPECT_EQ(ProgErrorText([] { Template::MakeTemplate(1); }), "Template::MakeTemplate:error method");
  EXPECT_EQ(ProgErrorText([] { MakeModelObject(2, 1); }), "Template::MakeTemplate:error method");
  EXPECT_EQ(ProgErrorText([] { MakeModelObject(125, 5); }), "MICmvk:недопустимый метод");
  EXPECT_EQ(ProgErrorText([] { MakeModelObject(303, 218); }), "mvkBuilder.MakeObject:error method");
  EXPECT_EQ(MakeRoad(16), nullptr);
  EXPECT_EQ(MakeJoint(82), nullptr);
  EXPECT_EQ(MakeSensor(194), nullptr);
  EXPECT_EQ(MakeCommand(227 + 100), nullptr);
  // Listed codes whose classes are not part of the program yet give null without an error.
  if (!velto::model::GetClassMaker("MovingPoint")) {
    EXPECT_EQ(ProgErrorText([] { EXPECT_EQ(MakeBuilderObject(217), nullptr); }), "");
  }
}

// Every method the catalogue describes has a factory case, except the kinds the catalogue describes but
// the factory does not make and the two kinds made interactively.
TEST_F(FactoryTest, EveryCatalogueMethodHasAFactoryCase) {
  const std::set<std::pair<int, int>> notMade = {{111, 37}, {111, 1}, {111, 70}, {109, 1},
                                                 {1, 201},  {122, 3}, {102, 5}};
  std::set<std::pair<int, int>> cases;
  for (const FactoryCase& c : GetFactoryCases()) cases.insert({c.typeCode, c.subtype});
  for (int i = 0; i < cat().GetMethodCount(); ++i) {
    const mvkMethodType& m = cat().GetMethodAt(i);
    const int t = m.typeCode == 2 ? 134 : m.typeCode;
    const bool has = cases.count({t, m.subtype}) || cases.count({t, kAnySubtype});
    EXPECT_EQ(has, !notMade.count({m.typeCode, m.subtype})) << m.typeCode << "/" << m.subtype << " " << m.keyword.str();
  }
}

TEST_F(FactoryTest, TemplateFamilyMakesEveryBuiltCatalogueRow) {
  int made = 0;
  for (int i = 0; i < cat().GetMethodCount(); ++i) {
    const mvkMethodType& m = cat().GetMethodAt(i);
    if (m.typeCode != 134) continue;
    Obj o(Template::MakeTemplate(m.subtype));
    const bool built = m.subtype == 297 || m.subtype == 298;
    if (!built) continue;  // the tire, soil and modal templates come with their subsystems
    ASSERT_NE(o, nullptr) << m.keyword.str();
    EXPECT_EQ(o->GetSubtype(), m.subtype);
    EXPECT_NE(dynamic_cast<Template*>(o.get()), nullptr);
    ++made;
  }
  EXPECT_EQ(made, 2);
}

}  // namespace

namespace {

TEST_F(FactoryTest, DefaultFlagWordsOfKeyParameters) {
  bool system = false;
  mvkPassport named(112, 2, 0, 3, nullptr, false);
  mvkPassport anonymous(112, 2, 0, -1, nullptr, false);
  mvkPassport::MarkAnonymous(&anonymous, false);
  EXPECT_EQ(DefaultKeyFlagWord(&named, 26, &system), 22);  // "show:"
  EXPECT_TRUE(system);
  EXPECT_EQ(DefaultKeyFlagWord(&anonymous, 26, &system), 23);  // "hide:"
  mvkPassport joint(113, 86, 0, -1, nullptr, false);
  EXPECT_EQ(DefaultKeyFlagWord(&joint, 45, &system), 71);  // "freeze": "noFreeze:"
  EXPECT_EQ(DefaultKeyFlagWord(&joint, 7, &system), 16);   // "work": "on:"
  EXPECT_EQ(DefaultKeyFlagWord(&joint, 119, &system), 0);  // "limit" is no flag
  mvkPassport unknown(113, 999, 0, -1, nullptr, false);
  EXPECT_EQ(DefaultKeyFlagWord(&unknown, 45, &system), 0);
}

}  // namespace
