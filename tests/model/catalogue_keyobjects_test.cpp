// Default objects of key parameters (project::MakeKeyObject): numbers, units and texts of default values,
// the structured defaults (point, vector, node, tensor, unit scale, damping type, templates, colour),
// their marks, owner and place in the project, and the refusals.
#include "PassportTestSupport.h"

#include "model/FlagString.h"
#include "model/PassportInternal.h"
#include "model/UnitSystem.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/KeyObjects.h"
#include "model/catalogue/ParameterObjects.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace {

using velto::test::ProbeObject;
using velto::test::ProgError;
using velto::test::Utf8;
using velto::model::detail::Items;

// Stand-ins for the geometric classes: the codes and parameter counts of their kinds.
mvkPassport* MakePoint(int, int, int) { return new mvkPassport(111, 2, 3, -1, nullptr, false); }
mvkPassport* MakeVector(int, int, int) { return new mvkPassport(110, 2, 3, -1, nullptr, false); }
mvkPassport* MakeVectorRef(int, int, int) { return new mvkPassport(110, 4, 1, -1, nullptr, false); }
mvkPassport* MakeNode(int, int, int) { return new mvkPassport(109, 55, 4, -1, nullptr, false); }
mvkPassport* MakeColor(int, int, int) { return new mvkPassport(126, 209, 3, -1, nullptr, false); }

// Synthetic key parameters: a node and a kind that has no default.
constexpr int kNodeKey = 700;
constexpr int kSensorKey = 701;

class KeyObjectTest : public velto::test::PassportTest {
 public:
  void SetUp() override {
    PassportTest::SetUp();
    ClearUnitSystems();
    InitUnitSystems();
    mvkObjectStruct* cat = GetObjectStruct();
    cat->Clear();
    BuildTypeCatalogue();

    // One more kind, (113, 999), with two positions and then every key parameter the tests ask for.
    const int n = cat->GetKeyParamCount();
    auto* keys = new mvkKeyParamType[n + 2];
    for (int i = 0; i < n; ++i) keys[i] = cat->GetKeyParamAt(i);
    keys[n].code = kNodeKey;
    keys[n].keyword = "node";
    keys[n].valueType = 109;
    keys[n + 1].code = kSensorKey;
    keys[n + 1].keyword = "sensor";
    keys[n + 1].valueType = 115;
    cat->SetKeyParamTable(n + 2, keys);

    const int m = cat->GetMethodCount();
    auto* methods = new mvkMethodType[m + 1];
    for (int i = 0; i < m; ++i) methods[i] = cat->GetMethodAt(i);
    mvkMethodType& kind = methods[m];
    kind.typeCode = 113;
    kind.subtype = 999;
    kind.paramCount = 2;
    kind.keyword = "testKind";
    const int testedKeys[] = {26, 7,   3,   4,   5,   8,  32, 77, 148, 56,  91, 63,  61,  173, 135, 134, 132,
                              140, 6, 119, 156, 2, 25, 51, 54, 82, 12, 31, kNodeKey, kSensorKey};
    int position = 2;
    for (int k : testedKeys) {
      keyPosition[k] = position;
      SignatureSet(kind.keyParams, position++, k);
    }
    cat->SetMethodTable(m + 1, methods);

    for (const char* c : {"mvkPointDef", "mvkVectorDef", "mvkVectorRef", "mvkNodeVelto", "mvkColorRGB"})
      savedMakers[c] = velto::model::GetClassMaker(c);
    velto::model::SetClassMaker("mvkPointDef", &MakePoint);
    velto::model::SetClassMaker("mvkVectorDef", &MakeVector);
    velto::model::SetClassMaker("mvkVectorRef", &MakeVectorRef);
    velto::model::SetClassMaker("mvkNodeVelto", &MakeNode);
    velto::model::SetClassMaker("mvkColorRGB", &MakeColor);

    // The object lives in a body of the root: its defaults belong to the body.
    body = Obj(112, root, "b");
    object = Make<ProbeObject>(body, "x", 113, 999, position);
  }

  void TearDown() override {
    for (const auto& [name, maker] : savedMakers) velto::model::SetClassMaker(name, maker);
    PassportTest::TearDown();
    ClearUnitSystems();
  }

  mvkPassport* Key(int key, bool create = true) { return object->MakeKeyObject(key, create); }

  // The project list from the first of `objs` on, which must be followed by the rest in order.
  void ExpectOrder(const std::vector<mvkPassport*>& objs) {
    const std::vector<mvkPassport*> all = Items(*prj);
    auto it = std::find(all.begin(), all.end(), objs.front());
    ASSERT_NE(it, all.end());
    for (mvkPassport* o : objs) {
      ASSERT_NE(it, all.end());
      EXPECT_EQ(*it, o) << "at " << (it - all.begin());
      ++it;
    }
  }

  // A default: anonymous and system, a child of the body and, unless only owned, hosted by it.
  void ExpectDefault(mvkPassport* d, bool hosted = true) {
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsAnonymousSystem());
    EXPECT_EQ(d->GetOwner(), body);
    EXPECT_TRUE(body->GetChildren().Contains(d));
    EXPECT_EQ(d->GetContainer() == body, hosted);
  }

  static double Number(mvkPassport* p) {
    auto* v = dynamic_cast<mvkValue*>(p);
    EXPECT_NE(v, nullptr);
    double x = NAN;
    if (v) v->calc_value(&x);
    return x;
  }
  static std::string Text(mvkPassport* p) { return Utf8(dynamic_cast<mvkScalar*>(p)->GetDefiningText()); }

  std::map<int, int> keyPosition;
  std::map<std::string, velto::model::ObjectMaker> savedMakers;
  mvkPassport* body = nullptr;
  ProbeObject* object = nullptr;
};

// The scalar keys: number in SI, the text in SI units and whether it is internal.
TEST_F(KeyObjectTest, ValuesOfScalarKeysFollowTheirTable) {
  struct Case {
    int key;
    double number;
    const char* text;
    bool internal;
  };
  const Case cases[] = {
      {3, 1, "1", false},                                     // "k"
      {4, 7, "7", false},                                     // "coils"
      {5, 0, "0 [ kg ]", false},                              // "mass"
      {8, 9.80665, "9.80665 [ m/ s2 ]", false},               // "g"
      {32, 2 * std::numbers::pi, "6.283185307179586 [ rad ]", false},  // "lengthArc"
      {77, 4.0 / 3.0, "1.3333333333333333", false},           // "frameAspect"
      {56, 0, "0 [ m ]", true},                               // "forceZone"
      {82, 0.001, "0.001 [ s ]", false},                      // "goLimitTime"
      {12, 0, "0 [ m ]", false},                              // "s0": a length without a named unit
      {63, 0, "0", false},                                    // "qPoints": every other code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    mvkPassport* v = Key(c.key);
    ExpectDefault(v);
    ASSERT_NE(dynamic_cast<mvkValue*>(v), nullptr);
    EXPECT_EQ(Number(v), c.number);
    EXPECT_EQ(Text(v), c.text);
    EXPECT_EQ(v->IsFlag3(), c.internal);
    ExpectOrder({v, object});
  }
}

TEST_F(KeyObjectTest, TextsShowTheCurrentUnitSystem) {
  ASSERT_TRUE(SelectUnitSystem("CGS"));
  mvkPassport* g = Key(8);
  EXPECT_EQ(Number(g), 9.80665);
  EXPECT_EQ(Text(g).substr(0, 8), "980.665 ");
  EXPECT_NE(Text(g).find("cm"), std::string::npos);
  // The largest length does not fit a centimetre: the text stays a finite number that reads back.
  mvkPassport* smax = Key(148);
  EXPECT_EQ(Number(smax), DBL_MAX);
  const std::string text = Text(smax);
  EXPECT_EQ(text.find("inf"), std::string::npos);
  EXPECT_TRUE(std::isfinite(std::stod(text)));
  // A whole number of metres is no whole number of inches: the text keeps the fraction and reads back.
  ASSERT_TRUE(SelectUnitSystem("US"));
  mvkPassport* line = Key(31);  // "lengthLine"
  EXPECT_EQ(Number(line), 1.0);
  EXPECT_NEAR(std::stod(Text(line)) * 0.0254, 1.0, 1e-12);
  EXPECT_NE(Text(line).find("in"), std::string::npos);
}

TEST_F(KeyObjectTest, FrictionLawsGetABareFunction) {
  mvkPassport* f = Key(91);  // "F_fr"
  ExpectDefault(f, false);
  EXPECT_EQ(f->GetType(false), 120);
  EXPECT_EQ(f->GetSubtype(), 2);
  EXPECT_EQ(f->GetParameterCount(), 0);
  EXPECT_EQ(dynamic_cast<mvkValue*>(f), nullptr);
  ExpectOrder({f, object});
}

TEST_F(KeyObjectTest, FlagsTakeTheirDefaultWord) {
  auto* visible = dynamic_cast<mvkFLAG*>(Key(26));
  ExpectDefault(visible);
  EXPECT_EQ(visible->GetSubtype(), 8);
  EXPECT_EQ(visible->GetParameterCount(), 0);
  EXPECT_EQ(visible->GetValue(), 22);  // a named object is shown
  object->SetNameIndex(-1);
  EXPECT_EQ(dynamic_cast<mvkFLAG*>(Key(26))->GetValue(), 23);  // an anonymous one hidden
  EXPECT_EQ(dynamic_cast<mvkFLAG*>(Key(7))->GetValue(), 16);   // "work": the catalogue's default
  bool system = false;
  EXPECT_EQ(DefaultKeyFlagWord(object, 7, &system), 16);
  EXPECT_TRUE(system);
}

TEST_F(KeyObjectTest, AHeldObjectIsReturnedUnlessCreating) {
  mvkPassport* held = Obj(121, root, "held");
  object->SetParameter(static_cast<std::int16_t>(keyPosition[3]), held, true);
  const int before = prj->GetCount();
  EXPECT_EQ(Key(3, false), held);
  EXPECT_EQ(prj->GetCount(), before);
  mvkPassport* made = Key(3, true);
  EXPECT_NE(made, held);
  EXPECT_EQ(prj->GetCount(), before + 1);
  EXPECT_EQ(Number(made), 1);
}

TEST_F(KeyObjectTest, RefusalsAndKindsWithoutADefault) {
  const int before = prj->GetCount();
  EXPECT_EQ(Key(173), nullptr);  // "tireRing": a body
  EXPECT_EQ(Key(135), nullptr);  // "selectedModes": a string
  EXPECT_EQ(prj->GetCount(), before);
  EXPECT_EQ(ProgError([&] { Key(9); }), "project.MakeKeyObject:недопустимый ключевой параметр");
  EXPECT_EQ(ProgError([&] { Key(kSensorKey); }), "Default KeyObject");
  EXPECT_EQ(prj->GetCount(), before);
}

TEST_F(KeyObjectTest, ListIsOnlyOwned) {
  auto* list = dynamic_cast<mvkList*>(Key(61));  // "gauge"
  ExpectDefault(list, false);
  EXPECT_EQ(list->GetParameterCount(), 0);
  ExpectOrder({list, object});
}

TEST_F(KeyObjectTest, PointVectorAndProjectDirection) {
  mvkPassport* point = Key(25);
  ExpectDefault(point);
  EXPECT_EQ(point->GetType(false), 111);
  std::vector<mvkPassport*> order;
  for (int i = 0; i < 3; ++i) {
    mvkPassport* c = point->GetParameterRaw(i);
    ExpectDefault(c);
    EXPECT_EQ(Number(c), 0.0);
    EXPECT_EQ(c->GetUnits()->length, 1);
    EXPECT_EQ(c->GetUnits()->kind, 1);
    order.push_back(c);
  }
  order.push_back(point);
  order.push_back(object);
  ExpectOrder(order);

  mvkPassport* vector = Key(51);  // "axisDirection"
  ExpectDefault(vector);
  EXPECT_EQ(Number(vector->GetParameterRaw(0)), 1.0);
  EXPECT_EQ(Text(vector->GetParameterRaw(0)), "");  // the number replaced the text
  EXPECT_EQ(Number(vector->GetParameterRaw(1)), 0.0);
  EXPECT_EQ(Number(vector->GetParameterRaw(2)), 0.0);

  mvkPassport* reference = Key(54);  // "projectDirection"
  ExpectDefault(reference);
  EXPECT_EQ(reference->GetSubtype(), 4);
  mvkPassport* direction = reference->GetParameterRaw(0);
  ASSERT_NE(direction, nullptr);
  EXPECT_EQ(direction->GetSubtype(), 2);
  EXPECT_TRUE(direction->IsFlag3());
  EXPECT_EQ(Number(direction->GetParameterRaw(0)), 1.0);
  ExpectOrder({direction, reference, object});
}

TEST_F(KeyObjectTest, NodeComesAfterItsPointAndValues) {
  mvkPassport* node = Key(kNodeKey);
  ExpectDefault(node);
  mvkPassport* point = node->GetParameterRaw(0);
  ExpectDefault(point);
  std::vector<mvkPassport*> order;
  for (int i = 0; i < 3; ++i) order.push_back(point->GetParameterRaw(i));
  for (int i = 1; i < 4; ++i) {
    mvkPassport* angle = node->GetParameterRaw(i);
    EXPECT_EQ(Number(angle), 0.0);
    EXPECT_EQ(angle->GetUnits()->angle, 1);
    EXPECT_EQ(angle->GetUnits()->kind, 4);
    order.push_back(angle);
  }
  order.insert(order.end(), {point, node, object});
  ExpectOrder(order);
}

TEST_F(KeyObjectTest, TensorScaleAndDampingType) {
  auto* tensor = dynamic_cast<mvkTensorMain*>(Key(140));
  ExpectDefault(tensor);
  for (int i = 0; i < 3; ++i) {
    mvkPassport* moment = tensor->GetParameterRaw(i);
    ExpectDefault(moment);
    EXPECT_EQ(Number(moment), 0.0);
    EXPECT_EQ(moment->GetUnits()->mass, 1);
    EXPECT_EQ(moment->GetUnits()->length, 2);
    EXPECT_EQ(Text(moment).substr(0, 2), "0 ");
  }
  ExpectOrder({tensor->GetParameterRaw(0), tensor->GetParameterRaw(1), tensor->GetParameterRaw(2), tensor, object});

  auto* scale = dynamic_cast<mvkUnitsScale*>(Key(132));
  ExpectDefault(scale);
  const int kinds[5] = {1, 4, 2, 3, 5};  // length, angle, mass, time, force
  for (int i = 0; i < 5; ++i) {
    mvkPassport* v = scale->GetParameterRaw(i);
    EXPECT_EQ(Number(v), 1.0);
    EXPECT_EQ(v->GetUnits()->kind, kinds[i]);
  }
  EXPECT_EQ(scale->GetParameterRaw(4)->GetUnits()->time, -2);
  std::vector<mvkPassport*> order;
  for (int i = 0; i < 5; ++i) order.push_back(scale->GetParameterRaw(i));
  order.insert(order.end(), {scale, object});
  ExpectOrder(order);

  auto* damping = dynamic_cast<mvkDampMatrixType1*>(Key(134));
  ExpectDefault(damping);
  EXPECT_EQ(Number(damping->GetParameterRaw(0)), 0.1);
  EXPECT_EQ(Text(damping->GetParameterRaw(0)), "0.1");
  ExpectOrder({damping->GetParameterRaw(0), damping, object});
}

TEST_F(KeyObjectTest, TemplatesOfJointsAndContacts) {
  for (int key : {6, 156}) {
    SCOPED_TRACE(key);
    auto* reference = dynamic_cast<ReferenceTemplate*>(Key(key));
    ExpectDefault(reference);
    mvkPassport* data = reference->GetParameterRaw(0);
    ExpectDefault(data);
    EXPECT_TRUE(data->IsFlag3());
    EXPECT_EQ(data->GetSubtype(), key == 6 ? 298 : 305);
    ExpectOrder({data, reference, object});
  }
  auto* limit = dynamic_cast<mvkUserJointLimit*>(Key(119));
  ExpectDefault(limit);
  EXPECT_FALSE(limit->IsFlag3());
}

TEST_F(KeyObjectTest, ColourStartsFromTheObjectsColour) {
  std::vector<bool> asked;
  velto::model::GetModelLinks().keyColor = [&](mvkPassport* o, bool typeDefault) {
    EXPECT_EQ(o, object);
    asked.push_back(typeDefault);
    return RGB(10, 20, 200);
  };
  mvkPassport* color = Key(2, false);
  ExpectDefault(color);
  const double expected[3] = {10, 20, 200};
  const char* texts[3] = {"10", "20", "200"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Number(color->GetParameterRaw(i)), expected[i]);
    EXPECT_EQ(Text(color->GetParameterRaw(i)), texts[i]);
  }
  ExpectOrder({color->GetParameterRaw(0), color->GetParameterRaw(1), color->GetParameterRaw(2), color, object});
  Key(2, true);
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
}

TEST_F(KeyObjectTest, ZeroValueAndValueWithText) {
  const saUnits force(1.0, 1, 1, -2, 0, 0, 0, 5);
  mvkValue* zero = MakeZeroValue(object, &force);
  ExpectDefault(zero);
  EXPECT_EQ(Number(zero), 0.0);
  EXPECT_EQ(Text(zero), "0  [ N ]");
  ExpectOrder({zero, object});

  mvkValue value;
  ASSERT_TRUE(SelectUnitSystem("CGS"));
  SetValueWithText(&value, 2.5, &force, false);
  EXPECT_EQ(Number(&value), 2.5);
  EXPECT_EQ(Text(&value), "250000 [ din ]");  // 1 N = 1e5 din, whole
  EXPECT_TRUE(value.IsFlag4());
  SetValueWithText(&value, 0.125, nullptr, true);
  EXPECT_EQ(Text(&value), "0.125");
}

}  // namespace
