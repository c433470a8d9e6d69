// The factory's products of the scalar, function, string and colour families, and the function kinds in
// the type catalogue.
#include "ExprTestSupport.h"
#include "expressions/TimeFunctions.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "model/Scalars.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeomPrimitives.h"
#include "tests/model/CatalogueTestSupport.h"

#include <memory>

namespace {

using velto::test::CatalogueTest;

class FactoryProductsTest : public exprtest::ExprFixture {
 protected:
  void SetUp() override {
    ExprFixture::SetUp();
    velto::model::InstallScalarMakers();
    velto::model::InstallFactoryProductMakers();
    velto::model::InstallFlagStringMakers();
  }
};

TEST_F(FactoryProductsTest, EachClassWithItsCodes) {
  struct Case {
    int type, subtype, builtType, builtSubtype, params;
  };
  const Case cases[] = {
      {121, 4, 121, 4, 1},   {121, 9, 121, 9, 1},   {121, 184, 121, 184, 4}, {121, 318, 121, 318, 3},
      {7, 316, 7, 316, 0},   {120, 2, 120, 2, 1},   {120, 4, 120, 4, 1},     {120, 18, 120, 18, 4},
      {120, 19, 120, 19, 5}, {120, 20, 120, 20, 3}, {122, 263, 122, 263, 1}, {126, 2, 126, 2, 1},
      {126, 4, 126, 4, 1},   {126, 209, 126, 209, 3}, {10, 3, 10, 3, 2},      {11, 7, 11, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    std::unique_ptr<mvkPassport> obj(MakeModelObject(c.type, c.subtype));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetType(false), c.builtType);
    EXPECT_EQ(obj->GetSubtype(), c.builtSubtype);
    EXPECT_EQ(obj->GetParameterCount(), c.params);
    EXPECT_EQ(obj->GetNameIndex(), -1);
    EXPECT_EQ(obj->GetOwner(), nullptr);
  }
  // The colours "index" and "RGB" are made without a name of their own, the reference is not.
  std::unique_ptr<mvkPassport> index(MakeModelObject(126, 2)), ref(MakeModelObject(126, 4));
  EXPECT_TRUE(index->IsIndirect());
  EXPECT_FALSE(ref->IsIndirect());
}

TEST_F(FactoryProductsTest, CycleCounterAndReferences) {
  std::unique_ptr<mvkPassport> cycle(MakeModelObject(7, 316));
  auto* c = dynamic_cast<mvkCycleVar*>(cycle.get());
  ASSERT_NE(c, nullptr);
  double x = 5;
  EXPECT_FALSE(c->GetCachedValue(&x));
  EXPECT_EQ(c->GetText(), "~");
  c->SetCounter(3);
  ASSERT_TRUE(c->GetCachedValue(&x));
  EXPECT_EQ(x, 3);

  // A reference scalar names the scalar it stands for, and takes its units and value.
  auto* target = AddValue("len", 2.5, exprtest::Units(1, 0, 1, 0));
  mvkScalarRef ref;
  EXPECT_TRUE(ref.Verify());  // nothing to refer to yet
  ref.SetParameter(0, target, false);
  ASSERT_TRUE(ref.Build());
  EXPECT_EQ(ref.GetUnits()->length, 1);
  ASSERT_TRUE(ref.calc_value(&x));
  EXPECT_EQ(x, 2.5);
  // An implicitly made object is shown by its defining text.
  target->SetText("2.5 [m]");
  target->AddFlags(mvkPassport::kIndirect);
  EXPECT_EQ(ref.GetText(), "2.5 [m]");
  mvkFLAG notAVariable(8, 0);
  ref.SetParameter(0, &notAVariable, false);
  EXPECT_FALSE(ref.Verify());
  ref.SetParameter(0, nullptr, false);

  // A scalar given by an expression verifies it, and takes its units and its text.
  AddValue("a", 4.0, exprtest::Units(1, 0, 1, 0));
  auto* e = dynamic_cast<mvkExpression*>(Compile("a * 2 + 1 [m]"));
  ASSERT_NE(e, nullptr);
  mvkScalarExp exp;
  exp.SetParameter(0, e, false);
  ASSERT_TRUE(exp.Build());
  EXPECT_EQ(exp.GetUnits()->length, 1);
  EXPECT_EQ(exp.GetText(), "a * 2 + 1 [m]");
  ASSERT_TRUE(exp.calc_value(&x));
  EXPECT_EQ(x, 9);
  EXPECT_TRUE(exp.IsDefined());
  EXPECT_EQ(exp.GetDependLevel(false), e->GetDependLevel(false));
  // An expression that does not verify makes the scalar fail.
  auto* bad = dynamic_cast<mvkExpression*>(Compile("a + 1"));  // length + number
  exp.SetParameter(0, bad, false);
  EXPECT_FALSE(exp.Verify());
  exp.SetParameter(0, nullptr, false);
}

TEST_F(FactoryProductsTest, ColoursAndPairs) {
  mvkColorRGB rgb;
  auto* r = AddValue("r", 255);
  auto* g = AddValue("g", 127.6);
  auto* b = AddValue("b", 300);
  rgb.SetParameter(0, r, false);
  rgb.SetParameter(1, g, false);
  rgb.SetParameter(2, b, false);
  EXPECT_EQ(rgb.GetColorValue(), 0xFF80FFu);  // red in the lowest byte; 127.6 → 128; 300 held to 255
  b->SetNumber(1);
  EXPECT_EQ(rgb.GetColorValue(), 0x0180FFu);
  mvkColorRef ref, loop;
  EXPECT_EQ(ref.GetColorValue(), 0u);
  ref.SetParameter(0, &rgb, false);
  EXPECT_EQ(ref.GetColorValue(), 0x0180FFu);
  // References that close on themselves give no colour instead of running forever.
  loop.SetParameter(0, &ref, false);
  ref.SetParameter(0, &loop, false);
  EXPECT_EQ(loop.GetColorValue(), 0u);
  ref.SetParameter(0, nullptr, false);
  loop.SetParameter(0, nullptr, false);

  // A pair's level is the larger of its two values'; an empty position counts 0.
  mvkPair pair(11);
  EXPECT_EQ(pair.GetType(false), 11);
  EXPECT_EQ(pair.GetSubtype(), 3);
  EXPECT_EQ(pair.GetDependLevel(false), 0);
  auto* x = dynamic_cast<mvkExpression*>(Compile("r * 2"));
  pair.SetParameter(0, x, false);
  EXPECT_EQ(pair.GetDependLevel(true), 6);  // an expression asked with the flag
  pair.SetParameter(0, nullptr, false);
}

class FunctionKindsTest : public CatalogueTest {};

TEST_F(FunctionKindsTest, RegisteredInTheirOrderWithPromptsAndFlags) {
  struct Kind {
    const char* keyword;
    int subtype, prompt;
    bool valueShown, editOnCreate;
  };
  const Kind kinds[] = {
      {"", 2, 10169, true, true},          {"jump", 18, 9349, false, false},
      {"swing", 19, 9344, false, false},   {"sinusoid", 20, 9354, false, false},
      {"pieceLine", 21, 9358, false, true}, {"pieceLineF", 22, 9360, false, false},
      {"tablePieceLine", 10, 10167, false, false}, {"table2File", 25, 9342, false, false},
      {"_Sx", 184, 9577, false, false},    {"localSmooth", 26, 9607, false, false},
      {"_Sxi", 27, 9610, false, false},    {"random1", 266, 11231, false, false},
      {"periodic", 277, 11267, false, false}, {"inverse", 285, 9653, false, false},
  };
  std::vector<const mvkMethodType*> records;
  for (int i = 0; i < cat().GetMethodCount(); ++i)
    if (cat().GetMethodAt(i).typeCode == 120 && cat().GetMethodAt(i).subtype != 4) records.push_back(&cat().GetMethodAt(i));
  ASSERT_EQ(records.size(), std::size(kinds));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const mvkMethodType& m = *records[i];
    const Kind& k = kinds[i];
    SCOPED_TRACE(k.subtype);
    EXPECT_EQ(m.keyword, k.keyword);
    EXPECT_EQ(m.subtype, k.subtype);
    EXPECT_EQ(m.promptId, k.prompt);
    EXPECT_EQ(m.inMenu, 1);
    EXPECT_EQ(m.valueShown != 0, k.valueShown);
    EXPECT_EQ(m.editOnCreate != 0, k.editOnCreate);
    EXPECT_EQ(m.editOnlyWithoutEditor, 0);
  }
  // "random1": the words its two flag positions accept.
  EXPECT_TRUE(cat().IsVisaFlagPos(120, 266, 0, 121));
  EXPECT_TRUE(cat().IsVisaFlagPos(120, 266, 0, 122));
  EXPECT_FALSE(cat().IsVisaFlagPos(120, 266, 0, 117));
  for (int w : {117, 118, 119, 120}) EXPECT_TRUE(cat().IsVisaFlagPos(120, 266, 2, w)) << w;
  EXPECT_FALSE(cat().IsVisaFlagPos(120, 266, 2, 121));
  // Parameter counts and kinds of positions, e.g. "_Sxi": a function and two scalars.
  EXPECT_EQ(cat().GetParamCount(120, 27), 3);
  EXPECT_EQ(cat().GetPosObject(120, 27, 0), 120);
  EXPECT_EQ(cat().GetPosObject(120, 27, 2), 121);
  EXPECT_EQ(cat().GetParamCount(120, 266), 6);
}

TEST_F(FactoryProductsTest, ColourValuesAreCheckedForUnitsAndRange) {
  // A palette index 0..99 and three components 0..255, dimensionless; refusals name the upper bound.
  struct Case {
    double value;
    bool metres;
    bool passes;
    int number;      // desk message 2200/number on a refusal
    const char* bound;
  };
  const Case indexCases[] = {{99, false, true, 0, ""},   {0, false, true, 0, ""},   {99.9, false, true, 0, ""},
                             {100, false, false, 0, "99"}, {-1, false, false, 0, "99"}, {3, true, false, 1, ""}};
  for (const Case& c : indexCases) {
    SCOPED_TRACE(c.value);
    GetInfoDesk()->SetTop(0);
    mvkColorIndex index;
    index.SetParameter(0, AddValue("i", c.value, c.metres ? saUnits(1.0, 0, 1, 0, 0, 0, 0, 1) : saUnits{}), false);
    EXPECT_EQ(index.Build(), c.passes);
    EXPECT_EQ(index.Verify(), c.passes);
    if (c.passes) {
      EXPECT_EQ(DeskCount(), 0);
      EXPECT_EQ(index.GetColorValue(), CustomColor().GetColor(static_cast<int>(c.value)));
    } else {
      ASSERT_GT(DeskCount(), 0);
      EXPECT_EQ(LastMessage().group, 2200);
      EXPECT_EQ(LastMessage().number, c.number);
      EXPECT_STREQ(LastMessage().args[0].c_str(), c.bound);
    }
    index.SetParameter(0, nullptr, false);
  }
  // Red 255 gives 0x0000FF; 256 in any component is refused with 255; a component in metres with 2200/1.
  const Case rgbCases[] = {{255, false, true, 0, ""}, {256, false, false, 0, "255"}, {-0.5, false, true, 0, ""},
                           {-1, false, false, 0, "255"}, {7, true, false, 1, ""}};
  for (int component = 0; component < 3; ++component)
    for (const Case& c : rgbCases) {
      SCOPED_TRACE(testing::Message() << "component " << component << " value " << c.value);
      GetInfoDesk()->SetTop(0);
      mvkColorRGB rgb;
      EXPECT_TRUE(rgb.Verify());  // nothing given yet: nothing to check
      for (int i = 0; i < 3; ++i)
        rgb.SetParameter(i, i == component ? AddValue("c", c.value, c.metres ? saUnits(1.0, 0, 1, 0, 0, 0, 0, 1) : saUnits{})
                                           : AddValue("z", 0), false);
      EXPECT_EQ(rgb.Verify(), c.passes);
      if (c.passes && c.value == 255) {
        EXPECT_EQ(rgb.GetColorValue(), 0xFFu << (8 * component));
      }
      if (!c.passes) {
        ASSERT_GT(DeskCount(), 0);
        EXPECT_EQ(LastMessage().group, 2200);
        EXPECT_EQ(LastMessage().number, c.number);
        EXPECT_STREQ(LastMessage().args[0].c_str(), c.bound);
      }
      for (int i = 0; i < 3; ++i) rgb.SetParameter(i, nullptr, false);
    }
}

}  // namespace
