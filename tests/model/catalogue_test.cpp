// The catalogue's tables after the builder has run: counts, order and contents of every table, keyword
// <-> code in both directions, units of every position.
#include "model/catalogue/CatalogueTables.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"
#include "desk/VeltoError.h"
#include "tests/model/CatalogueTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using velto::test::CatalogueTest;

// ---------------------------------------------------------------------------------------------------
// Type table

TEST_F(CatalogueTest, TypeTableHoldsTheKindsInTableOrder) {
  const std::vector<std::pair<int, std::string>> expected = {
      {12, "jointParameter"}, {401, "set"}, {126, "color"}, {10, ""}, {11, ""}, {119, "reform"}, {118, "event"},
      {117, "motion"}, {116, "actuator"}, {106, "surface"}, {1, "figure"}, {128, "medium"}, {114, "force"},
      {2, "tire"}, {107, "line"}, {120, "function"}, {129, "function_array"}, {124, "tensor"}, {115, "sensor"},
      {104, "gravity"}, {103, "condition"}, {113, "joint"}, {102, "assembly"}, {112, "body"},
      {137, "flexModel"}, {108, "plane"}, {109, "node"}, {110, "vector"}, {111, "point"}, {123, "stifness6x6"},
      {130, "sensor_array"}, {130, "program"}, {121, "scalar"}, {122, "string"}, {131, "MIP_change"},
      {125, "MIP"}, {125, "MIC"}, {105, "solid"}, {14, "qqqqq"}, {15, "wwwww"}, {301, "command"},
      {303, "builder"}, {127, "group"}, {302, "camera"}, {18, ""}, {19, ""}, {132, "importedConstraint"},
      {134, "template"}, {133, "spectralScale"}, {304, ""}, {305, ""}, {135, "road"}, {136, "flag"},
      {138, "alias"}, {139, "list"},
  };
  ASSERT_EQ(cat().GetTypeCount(), static_cast<int>(expected.size()));
  ASSERT_EQ(cat().GetTypeCount(), 55);
  for (int i = 0; i < cat().GetTypeCount(); ++i) {
    EXPECT_EQ(cat().GetTypeAt(i).typeCode, expected[i].first) << i;
    EXPECT_EQ(cat().GetTypeAt(i).keyword.str(), expected[i].second) << i;
  }
}

TEST_F(CatalogueTest, EveryKeywordMapsToItsCodeAndBack) {
  std::set<int> seen;
  for (int i = 0; i < cat().GetTypeCount(); ++i) {
    const mvkObjectType& t = cat().GetTypeAt(i);
    // Code -> keyword answers the first record of the code.
    if (seen.insert(t.typeCode).second) {
      EXPECT_EQ(cat().GetKeyword(t.typeCode), t.keyword) << t.typeCode;
    }
    if (!t.keyword.IsEmpty()) {
      EXPECT_EQ(cat().FindType(t.keyword), t.typeCode) << t.keyword.str();
    }
  }
  // Shared codes: the first record answers for the code, each keyword finds its record.
  EXPECT_EQ(cat().FindType("program"), 130);
  EXPECT_EQ(cat().GetKeyword(130), "sensor_array");
  EXPECT_EQ(cat().FindType("MIC"), 125);
  EXPECT_EQ(cat().GetKeyword(125), "MIP");
  // Codes without a record.
  for (int t : {3, 7, 8, 9, 101, 140, 306}) {
    EXPECT_EQ(cat().GetKeyword(t), "") << t;
    EXPECT_EQ(cat().GetTypePromptId(t), 5005) << t;
  }
  EXPECT_EQ(cat().FindType("Body"), 0);
}

TEST_F(CatalogueTest, TypeRecordsCarryTheirBytesAndSets) {
  const mvkObjectType* body = cat().FindTypeRecord(112);
  ASSERT_NE(body, nullptr);
  for (int k : {1, 105, 106, 107, 108, 109, 110, 111, 125, 127}) EXPECT_TRUE(body->acceptedTypes.Has(k)) << k;
  EXPECT_EQ(body->acceptedTypes.CountNonZero(), 10);
  EXPECT_TRUE(body->relatedTypes.Has(137));
  EXPECT_EQ(body->inlineDefinable, 0);
  EXPECT_EQ(body->referable, 0);
  EXPECT_EQ(body->visual, 1);
  EXPECT_EQ(body->promptId, 6010);

  const mvkObjectType* function = cat().FindTypeRecord(120);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->valueShown, 1);
  EXPECT_TRUE(function->relatedTypes.Has(129));
  for (int k : {7, 9, 115, 121}) EXPECT_TRUE(function->compatibleTypes.Has(k)) << k;
  EXPECT_EQ(function->referenceSubtype, 4);

  EXPECT_EQ(cat().AcceptsReferrerValues(102), true);
  EXPECT_EQ(cat().GetReferenceSubtype(112), 0);
  EXPECT_EQ(cat().GetReferenceSubtype(107), 4);
  EXPECT_TRUE(cat().IsVisualType(125));  // "MIP", the first record of 125
  EXPECT_TRUE(cat().HasAcceptedTypes(139));
  EXPECT_FALSE(cat().HasAcceptedTypes(102));
  EXPECT_TRUE(cat().IsRelatedType(106, 303));
  EXPECT_FALSE(cat().IsRelatedType(106, 137));
  EXPECT_EQ(cat().GetTypePromptId(304), 4199);
  // Only "function" shows values; every other kind does not.
  for (int i = 0; i < cat().GetTypeCount(); ++i)
    EXPECT_EQ(cat().GetTypeAt(i).valueShown, cat().GetTypeAt(i).typeCode == 120 ? 1 : 0) << i;
  // Types whose objects carry units.
  for (int t : {7, 115, 120, 121}) EXPECT_TRUE(cat().HasUnits(t)) << t;
  for (int t : {0, 9, 111, 122}) EXPECT_FALSE(cat().HasUnits(t)) << t;
}

// ---------------------------------------------------------------------------------------------------
// Method table

// The registries in the builder's order, each with its records as runs of one type code.
struct FamilyRows {
  const char* family;
  std::vector<std::pair<int, std::vector<int>>> runs;
};

TEST_F(CatalogueTest, MethodTableFollowsTheRegistriesInTheBuildersOrder) {
  const std::vector<FamilyRows> families = {
    {"ForceElements", {{114, {97, 101, 107, 103, 99, 102, 109, 105, 98, 112, 108, 104, 100, 113, 110, 106,
        111, 114, 115, 116, 117, 118, 119, 126, 127, 128, 121, 123, 124, 125, 329, 330}}}},
    {"Tires", {{114, {322, 327}}}},
    {"Actuators", {{116, {131, 134, 133}}}},
    {"Points", {{111, {2, 3, 29, 31, 32, 30, 37, 33, 34, 35, 38, 71, 291, 300, 301, 302, 1, 70}}}},
    {"Vectors", {{110, {2, 3, 44, 45, 46, 40, 42, 43, 47, 41, 12, 48}}}},
    {"Nodes", {{109, {55, 2, 3, 56, 49, 50, 52, 51, 53, 54, 278, 279, 281, 280, 282, 283, 61, 1}}}},
    {"Functions", {{120, {2, 18, 19, 20, 21, 22, 10, 25, 184, 26, 27, 266, 277, 285}}}},
    {"Sensors", {{115, {4, 9, 172, 173, 174, 175, 176, 163, 167, 166, 168, 171, 180, 181, 182, 183, 169,
        170, 13, 177, 184, 187, 185, 186, 190, 191, 192, 14, 286, 7, 290, 308, 309, 196}}}},
    {"Joints", {{113, {73, 72, 76, 74, 79, 80, 77, 78, 81, 83, 85, 84, 75, 87, 86, 88, 293, 317}}}},
    {"Surfaces", {{106, {23, 10}}}},
    {"Planes", {{108, {3, 2, 69, 68}}}},
    {"Solids", {{105, {218, 219, 220, 178, 221, 222, 6, 306, 307}}}},
    {"Reforms", {{119, {146, 148, 147, 149, 142, 144, 143, 145, 136, 139, 137, 140, 138, 141, 155, 157,
        156, 158, 159, 160, 152, 150, 151, 161, 270, 271, 5, 188, 154}}}},
    {"MassInertia", {{131, {2}}, {125, {3, 2, 6, 14, 9}}}},
    {"Conditions", {{103, {255, 256, 257, 258, 259, 260, 261, 262}}}},
    {"Events", {{118, {3, 212, 210, 313, 211, 314, 215, 216}}}},
    {"Commands", {{301, {226, 225, 227, 231, 229, 230, 228, 232, 233, 242, 245, 246, 247, 21, 248}}, {15, {254,
        253}}, {14, {7, 3}}, {301, {249, 250, 251, 252, 295, 243}}}},
    {"Cameras", {{302, {2}}}},
    {"Programs", {{130, {188, 194, 319, 195, 267, 284, 296, 315, 328}}}},
    {"Builders", {{303, {217}}}},
    {"TireGeomTemplate", {{134, {320}}}},
    {"TireTemplates", {{134, {321, 326}}}},
    {"SoilSurfTemplate", {{134, {323}}}},
    {"SoilCoeffTemplate", {{134, {324}}}},
    {"TemplatesOwn", {{134, {297, 298, 299}}}},
    {"SpectrumScales", {{133, {264, 265, 263, 10}}}},
    {"Roads", {{135, {15, 14, 263, 325}}}},
    {"Lists", {{139, {2, 10}}}},
    {"Own", {{138, {3}}, {122, {2, 263}}, {124, {2, 198}}, {112, {2, 3}}, {137, {2}}, {102, {2, 3}}, {104,
        {197}}, {107, {202, 10, 203, 204, 23, 24, 205, 206, 6, 26}}, {1, {201}}, {117, {3, 15, 14, 13}}, {126,
        {2, 209}}, {10, {3}}, {11, {3}}, {121, {4, 2, 9}}, {122, {3}}, {123, {199, 200}}, {128, {213, 214}},
        {127, {2}}, {102, {5}}, {121, {184, 318}}, {18, {3}}, {19, {3}}, {129, {3, 2}}, {304, {2}}, {305,
        {264, 263, 265}}, {102, {292}}, {105, {292}}}},
  };
  const std::map<std::string, int> counts = {
      {"Commands", 25}, {"Events", 8}, {"Reforms", 29}, {"Builders", 1}, {"MassInertia", 6}, {"Programs", 9},
      {"Roads", 4}, {"SpectrumScales", 4}, {"Lists", 2}, {"Joints", 18}, {"ForceElements", 32}, {"Tires", 2},
      {"Actuators", 3}, {"Sensors", 34}, {"Points", 18}, {"Vectors", 12}, {"Nodes", 18}, {"Planes", 4},
      {"Surfaces", 2}, {"Solids", 9}, {"Own", 52}, {"Conditions", 8}, {"Functions", 14}, {"Cameras", 1}};
  std::vector<std::pair<int, int>> expected;
  for (const FamilyRows& f : families) {
    int n = 0;
    for (const auto& [type, subs] : f.runs) {
      for (int s : subs) expected.emplace_back(type, s);
      n += static_cast<int>(subs.size());
    }
    if (auto it = counts.find(f.family); it != counts.end()) {
      EXPECT_EQ(n, it->second) << f.family;
    }
  }
  ASSERT_EQ(cat().GetMethodCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < cat().GetMethodCount(); ++i) {
    EXPECT_EQ(cat().GetMethodAt(i).typeCode, expected[i].first) << i;
    EXPECT_EQ(cat().GetMethodAt(i).subtype, expected[i].second) << i;
  }
  // The builder's own records stand last: (138, 3) first, "importedSolid" last.
  const int own = cat().GetMethodCount() - 52;
  EXPECT_EQ(cat().GetMethodAt(own).typeCode, 138);
  EXPECT_EQ(cat().GetMethodAt(own).promptId, 9751);
  EXPECT_EQ(cat().GetMethodAt(cat().GetMethodCount() - 1).keyword, "importedSolid");
}

TEST_F(CatalogueTest, RegistriesAppendInTheirOwnOrder) {
  auto keywords = [](void (*reg)(MethodList&)) {
    saList<mvkMethodType> list;
    reg(list);
    std::vector<std::string> out;
    list.Rewind(1);
    for (mvkMethodType* m; (m = list.Next()) != nullptr;) {
      out.push_back(m->keyword.str());
      delete m;
    }
    return out;
  };
  const auto commands = keywords(&RegisterCommands);
  ASSERT_EQ(commands.size(), 25u);
  EXPECT_EQ(commands.front(), "constRK4");
  EXPECT_EQ(commands[23], "sensorsTable");
  EXPECT_EQ(commands.back(), "staticEquilibrium");
  EXPECT_EQ((std::vector<std::string>(commands.begin() + 7, commands.begin() + 9)),
            (std::vector<std::string>{"constBACKEULER", "autoBACKEULER"}));
  EXPECT_EQ((std::vector<std::string>(commands.begin() + 14, commands.begin() + 20)),
            (std::vector<std::string>{"optimizeCoord", "normal", "equilibrium", "", "", "boundaryProblem"}));
  EXPECT_EQ(keywords(&RegisterTemplates),
            (std::vector<std::string>{"tireGeom", "tireParams", "tireSoilParams", "soilSurf", "soilCoeffParams",
                                      "limit", "friction", "fM_NASTRAN"}));
  const auto forces = keywords(&RegisterForceElements);
  ASSERT_EQ(forces.size(), 37u);
  EXPECT_EQ(forces[27], "contactSS");
  EXPECT_EQ(forces[31], "rotFrict");
  EXPECT_EQ(forces[32], "tire");
  EXPECT_EQ(forces[33], "tireSoil");
  EXPECT_EQ(forces[36], "moment");
}

// Units templates, character for character, of every record that has one.
TEST_F(CatalogueTest, EveryPositionCarriesTheUnitsOfItsTable) {
  struct Row {
    int type, subtype;
    const char* units;
  };
  const std::vector<Row> rows = {
    {114, 97, ";;;;;[N/m];"},
    {114, 101, ";;;;;[N m/rad];"},
    {114, 107, ";;;;;[N];"},
    {114, 103, ";;;;;;"},
    {114, 99, ";;;;[N/m];"},
    {114, 102, ";;;;;[N m];"},
    {114, 109, ";;;[N];"},
    {114, 105, ";;;;;"},
    {114, 98, ";;;;;[N];"},
    {114, 112, ";;;;[m];[N/m2];"},
    {114, 108, ";;;;;[N m];"},
    {114, 104, ";;;;;;"},
    {114, 100, ";;;;[N];"},
    {114, 113, ";;;;;;;[m];[N/m2];[];"},
    {114, 110, ";;;[N m];"},
    {114, 106, ";;;;[N s/m];[N m s/rad];"},
    {114, 111, ";;;;[m];[m];[m];[];[N/m2];"},
    {114, 114, ";;;;;[N/m2];[];"},
    {114, 116, ";;;[N];[s];[s];;;;;[m/s];"},
    {114, 117, ";;[N];;;"},
    {114, 118, ";;;[N];;[N];;"},
    {114, 119, ";;;;[m2];[];[];[m];;"},
    {114, 126, ";;;;[m2];[m];[];[];[];[1/rad];[1/rad];;"},
    {114, 127, ";;;[m2];[m];[];[];[];[];[];[1/rad];[1/rad];;"},
    {114, 128, ";;;[m2];[m];[];[];[];[];[];[];[];[1/rad];[1/rad];;"},
    {114, 123, ";;[N/m3];[N/m3];"},
    {114, 124, ";;[s A];"},
    {114, 125, ";;;[m2 A];"},
    {114, 329, ";;;;[N];[N/m]"},
    {114, 330, ";;;;[N m];[N m/rad]"},
    {114, 322, ";;;;;"},
    {114, 327, ";;;;;"},
    {111, 2, "[m];[m];[m];"},
    {111, 3, "[m];[m];[m];"},
    {111, 29, ";;[m];"},
    {111, 31, "[rad];[m];[m];"},
    {111, 32, "[rad];[rad];[m];"},
    {111, 33, ";[m];[m];[m];"},
    {111, 34, ";[rad];[m];[m];"},
    {111, 35, ";[rad];[rad];[m];"},
    {111, 300, ";[m];;[m];;"},
    {111, 301, ";[m];;;"},
    {111, 302, ";[m];;[m];;"},
    {110, 2, "[m];[m];[m];"},
    {110, 3, "[m];[m];[m];"},
    {110, 43, ";;[rad];"},
    {110, 48, ";[m];[m];[m];"},
    {109, 55, ";[rad];[rad];[rad];"},
    {109, 3, ";[rad];[rad];[rad];"},
    {109, 61, ";;[rad];[rad];[rad];"},
    {115, 190, ";[s];"},
    {115, 191, ";[s];"},
    {113, 83, ";;;;;;;[ ];"},
    {113, 85, ";;;;;;;[m];"},
    {113, 84, ";;;;;;;;[ ];"},
    {113, 75, ";;;;[m];"},
    {113, 87, ";;;;;;[ ];"},
    {106, 23, ";[m];"},
    {108, 3, ";[m];"},
    {108, 2, ";[m];"},
    {105, 218, ";[ m ];"},
    {105, 219, ";;[ m ];"},
    {105, 220, ";[ m ];[ m ];[ m ];"},
    {131, 2, ";;"},
    {125, 3, ";[kg];"},
    {125, 2, ";[kg];;"},
    {125, 14, ";[kg];[m];[kg m2];[kg m2];"},
    {103, 258, ";;;;[m/s];"},
    {103, 259, ";;;[rad/s];"},
    {130, 328, ";;;;[s]"},
    {134, 320, "[m];[m];[m];[m]"},
    {134, 321, ";[N];[m];[N/rad]"},
    {134, 326, ";[N];[m];"},
    {134, 323, "[m];[m];[m]"},
    {134, 324, "[kg/m3];[Pa];[deg];[N/m2];;[m];[m];[N/m2];[N/m3];[N/m3];;;"},
    {134, 298, "[m];[m];[m];[N];[ ]"},
    {135, 15, ";[m];[m]"},
    {135, 14, ";[m];[m];[m]"},
    {135, 263, ";"},
    {135, 325, ";;"},
    {124, 2, "[kg m2];[kg m2];[kg m2];[kg m2];[kg m2];[kg m2];"},
    {124, 198, "[kg m2];[kg m2];[kg m2];"},
    {107, 203, ";;[ m ];"},
    {107, 205, ";[m];;[m];"},
    {107, 26, ";[m];"},
    {1, 201, ";;[m];;[ ];;;"},
    {126, 2, "[ ];"},
    {126, 209, "[ ];[ ];[ ];"},
    {123, 199, "[N/m];[N/m];[N/m];[N];[N];[N];[N/m];[N/m];[N];[N];[N];[N/m];[N];"
        "[N];[N];[N m];[N m];[N m];[N m];[N m];[N m];"},
    {123, 200, "[N/m];[N/m];[N/m];[N m];[N m];[N m];"},
    {128, 213, "[kg/m3];[m/s];;[m/s];"},
    {128, 214, ";[kg/m3];[m/s];[m/s];[m/s];[m/s];"},
    {304, 2, "[m];[rad];[kg];[s];[N];"},
    {305, 265, "[s];[1/s];"},
  };
  std::set<std::pair<int, int>> withUnits;
  for (const Row& r : rows) {
    const mvkMethodType* m = cat().FindMethodRecord(r.type, r.subtype);
    ASSERT_NE(m, nullptr) << r.type << "/" << r.subtype;
    EXPECT_EQ(m->units.str(), r.units) << r.type << "/" << r.subtype;
    withUnits.insert({r.type, r.subtype});
  }
  // Every other record has no units; every field of every template reads as units.
  for (int i = 0; i < cat().GetMethodCount(); ++i) {
    const mvkMethodType& m = cat().GetMethodAt(i);
    if (!withUnits.count({m.typeCode, m.subtype})) {
      EXPECT_TRUE(m.units.IsEmpty()) << m.typeCode << "/" << m.subtype;
    }
    if (m.subtype == 4) continue;
    for (int p = 0; p < m.paramCount; ++p) {
      EXPECT_NO_THROW(cat().GetPosUnits(m.typeCode, m.subtype, p)) << m.typeCode << "/" << m.subtype << " " << p;
    }
  }
}

TEST_F(CatalogueTest, PositionUnitsHaveTheirDimensions) {
  struct Case {
    int type, subtype, pos;
    int mass, length, time, angle, current;
    bool hasUnits;
  };
  const Case cases[] = {
      {130, 328, 4, 0, 0, 1, 0, 0, true},    // "simulink": [s] in the last field, without ";"
      {130, 328, 0, 0, 0, 0, 0, 0, false},
      {134, 298, 4, 0, 0, 0, 0, 0, true},    // "friction": [ ], dimensionless
      {114, 329, 5, 1, 0, -2, 0, 0, true},   // "transFrict": [N/m], unclosed
      {114, 330, 5, 1, 2, -2, -1, 0, true},  // "rotFrict": [N m/rad]
      {123, 199, 15, 1, 2, -2, 0, 0, true},  // "symmetric": [N m]
      {123, 199, 3, 1, 1, -2, 0, 0, true},   // [N]
      {107, 203, 2, 0, 1, 0, 0, 0, true},    // "circle": [ m ] with blanks
      {305, 265, 1, 0, 0, -1, 0, 0, true},   // "Rayleigh": [1/s]
      {124, 2, 5, 1, 2, 0, 0, 0, true},      // "tensor": [kg m2]
      {114, 124, 2, 0, 0, 1, 0, 1, true},    // "electricCharge": [s A]
      {114, 106, 5, 1, 2, -1, -1, 0, true},  // "damperComplex": [N m s/rad]
      {128, 213, 0, 1, -3, 0, 0, 0, true},   // "mediumV": [kg/m3]
      {134, 324, 2, 0, 0, 0, 1, 0, true},    // "soilCoeffParams": [deg]
      {134, 324, 12, 0, 0, 0, 0, 0, false},  // past the template's last field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype << " " << c.pos);
    EXPECT_EQ(cat().PosHasUnits(c.type, c.subtype, c.pos), c.hasUnits);
    const saUnits u = cat().GetPosUnits(c.type, c.subtype, c.pos);
    EXPECT_EQ(u.mass, c.mass);
    EXPECT_EQ(u.length, c.length);
    EXPECT_EQ(u.time, c.time);
    EXPECT_EQ(u.angle, c.angle);
    EXPECT_EQ(u.current, c.current);
    EXPECT_EQ(u.temperature, 0);
  }
  // The degree keeps its size; a pair without a record answers factor 0.
  EXPECT_NEAR(cat().GetPosUnits(134, 324, 2).factor, 3.14159265358979 / 180, 1e-12);
  EXPECT_EQ(cat().GetPosUnits(107, 999, 0).factor, 0.0);
  EXPECT_EQ(cat().GetPosUnits(111, 4, 0).factor, 0.0);
  EXPECT_EQ(cat().GetPosUnits(111, 4, 0).length, 0);
}

// ---------------------------------------------------------------------------------------------------
// Key parameters, settings, words

TEST_F(CatalogueTest, KeyParameterTableHoldsEveryCodeOnceAndTwoSecondRecords) {
  ASSERT_EQ(cat().GetKeyParamCount(), 174);
  std::vector<int> codes;
  for (int i = 0; i < cat().GetKeyParamCount(); ++i) codes.push_back(cat().GetKeyParamAt(i).code);
  std::vector<int> expected;
  for (int c = 2; c <= 178; ++c)
    if (c != 57 && c != 58 && (c < 162 || c > 164)) expected.push_back(c);
  expected.push_back(6);
  expected.push_back(142);
  EXPECT_EQ(codes, expected);
  // Keyword <-> code; the second records answer nothing but the units of 142.
  for (int i = 0; i < cat().GetKeyParamCount(); ++i) {
    const mvkKeyParamType& k = cat().GetKeyParamAt(i);
    EXPECT_EQ(cat().FindKeyParam(k.keyword), k.code) << k.keyword.str();
    EXPECT_EQ(cat().GetKeyParamKeyword(k.code), k.keyword) << k.code;
  }
  EXPECT_EQ(cat().FindKeyParam("tireKx"), 142);
  EXPECT_FALSE(cat().KeyParamHasUnits(142));
  const saUnits kx = cat().GetKeyParamUnits(142);
  EXPECT_EQ(kx.mass, 1);
  EXPECT_EQ(kx.time, -2);
  EXPECT_EQ(kx.length, 0);
  EXPECT_EQ(cat().GetKeyParamPromptId(142), 8133);
  EXPECT_EQ(cat().FindKeyParam("friction"), 6);
  EXPECT_EQ(cat().GetKeyParamType(6), 134);
}

TEST_F(CatalogueTest, KeyParametersCarryTypesUnitsAndAllowedWords) {
  struct Case {
    int code;
    const char* keyword;
    int valueType, elemType;
    const char* units;
    int prompt;
    std::vector<int> words;
    int defaultWord;
  };
  const Case cases[] = {
      {2, "color", 126, 0, "", 8040, {}, 0},
      {7, "work", 136, 0, "", 8054, {16, 17}, 16},
      {8, "g", 121, 0, "[m/s2];", 8002, {}, 0},
      {26, "visible", 136, 0, "", 8055, {22, 23}, 22},
      {36, "lineStyle", 136, 0, "", 8057, {27, 28, 29, 30, 31}, 27},
      {45, "freeze", 136, 0, "", 8053, {70, 71}, 71},
      {61, "gauge", 3, 115, "", 8086, {}, 0},
      {69, "logCondition", 3, 18, "", 8092, {}, 0},
      {91, "F_fr", 120, 0, "[N];", 8095, {}, 0},
      {104, "randomType", 121, 0, "[ ];", 7104, {}, 0},
      {109, "surfaceApproximation", 136, 0, "", 8106, {123, 124, 125, 126, 127}, 123},
      {133, "massModifType", 136, 0, "", 8132, {134, 135, 136}, 136},
      {139, "massCenter", 111, 0, "", 5009, {}, 0},
      {168, "tireModel", 136, 0, "", 8161, {196, 197, 198}, 196},
      {173, "tireRing", 112, 0, "", 8166, {}, 0},
      {177, "integrMethod", 136, 0, "", 5005, {204, 205}, 204},
      {178, "numberFormat", 122, 0, "", 8173, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    const mvkKeyParamType* k = cat().FindKeyParamRecord(c.code);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->keyword, c.keyword);
    EXPECT_EQ(cat().GetKeyParamType(c.code), c.valueType);
    EXPECT_EQ(cat().GetKeyParamElemType(c.code), c.elemType);
    EXPECT_EQ(k->units.str(), c.units);
    EXPECT_EQ(cat().GetKeyParamPromptId(c.code), c.prompt);
    EXPECT_EQ(k->defaultWord, c.defaultWord);
    int allowed = 0;
    for (int w = 1; w < 210; ++w) allowed += cat().IsKeyFlagAllowed(c.code, w) ? 1 : 0;
    EXPECT_EQ(allowed, static_cast<int>(c.words.size()));
    for (int w : c.words) EXPECT_TRUE(cat().IsKeyFlagAllowed(c.code, w)) << w;
  }
  // No code: defaults.
  EXPECT_EQ(cat().GetKeyParamKeyword(57), "");
  EXPECT_EQ(cat().GetKeyParamType(1), 0);
  EXPECT_EQ(cat().GetKeyParamPromptId(162), 5005);
  EXPECT_EQ(cat().GetKeyParamUnits(57).factor, 1.0);
}

TEST_F(CatalogueTest, SettingTableHoldsTheSetStatementsKeywords) {
  struct Row {
    const char* keyword;
    int code, valueType;
  };
  const std::vector<Row> expected = {
      {"ground", 1, 112}, {"units", 18, 0}, {"length", 2, 0}, {"angle", 4, 0}, {"mass", 3, 0}, {"force", 6, 0},
      {"work", 7, 0}, {"power", 8, 0}, {"pressure", 9, 0}, {"frequency", 10, 0}, {"time", 5, 0},
      {"temperature", 11, 0}, {"parameter", 19, 0}, {"remark", 20, 0}, {"publicType", 22, 0},
      {"privateType", 21, 0}, {"publicObjects", 23, 3}, {"parameters", 24, 3}, {"dynamics", 25, 301},
      {"conditionChange", 27, 301}, {"positionTrace", 26, 301}, {"current", 12, 0}, {"voltage", 13, 0},
      {"resistance", 14, 0}, {"capacity", 15, 0}, {"charge", 16, 0}, {"induction", 17, 0},
      {"equilibriumAbsTolerance", 28, 1}, {"equilibriumRelTolerance", 29, 1}, {"equilibriumRestTolerance", 30, 1},
  };
  ASSERT_EQ(cat().GetSettingCount(), 30);
  for (int i = 0; i < 30; ++i) {
    const mvkSettingType& s = cat().GetSettingAt(i);
    EXPECT_EQ(s.contextType, 401);
    EXPECT_EQ(s.keyword, expected[i].keyword) << i;
    EXPECT_EQ(s.code, expected[i].code) << i;
    EXPECT_EQ(cat().GetSettingType(401, cat().FindSetting(401, s.keyword)), expected[i].valueType) << i;
  }
  EXPECT_EQ(cat().GetSettingType(401, cat().FindSetting(401, "ground")), 112);
  EXPECT_EQ(cat().GetSettingType(401, cat().FindSetting(401, "remark")), 0);
  EXPECT_EQ(cat().FindSetting(112, "ground"), 0);
  EXPECT_EQ(cat().FindSetting(401, "Ground"), 0);
}

TEST_F(CatalogueTest, WordTableHoldsEveryCodeOnce) {
  ASSERT_EQ(cat().GetWordCount(), 186);
  std::set<int> codes;
  for (int i = 0; i < cat().GetWordCount(); ++i) {
    const mvkWordType& w = cat().GetWordAt(i);
    EXPECT_TRUE(codes.insert(w.code).second) << w.code;
    EXPECT_EQ(w.word.str().back(), ':') << w.code;
    EXPECT_EQ(cat().GetWord(w.code), w.word);
  }
  for (int c : {1, 8, 88, 101, 107, 143, 145, 163, 186, 187, 201, 203}) EXPECT_EQ(codes.count(c), 0u) << c;
  EXPECT_EQ(cat().FindWord("show"), 0);
  EXPECT_EQ(cat().FindWord("show:"), 22);
  EXPECT_EQ(cat().GetWordPromptId(22), 7000);
  EXPECT_EQ(cat().GetWordPromptId(2), -1);
  EXPECT_EQ(cat().GetWordPromptId(1), 5005);
  EXPECT_EQ(cat().GetWordAt(0).word, "time:");
  EXPECT_EQ(cat().GetWordAt(185).word, "velto:");
  const mvkWordType none = cat().GetWordEntry(1);
  EXPECT_EQ(none.word, "");
  EXPECT_EQ(none.code, 0);
  const mvkWordType lock = cat().GetWordEntry(74);
  EXPECT_EQ(lock.word, "lock:");
  EXPECT_EQ(lock.promptId, 7071);
}

// Two spellings occur twice in the word table. Where the writer puts a flag word, the reader knows the
// position or key it reads; every allowed word must read back as the code that was written.
TEST_F(CatalogueTest, FlagWordsReadBackAsTheCodeWrittenAtTheirPlace) {
  EXPECT_EQ(cat().GetWord(99), "line:");
  EXPECT_EQ(cat().GetWord(166), "line:");
  EXPECT_EQ(cat().GetWord(100), "surface:");
  EXPECT_EQ(cat().GetWord(165), "surface:");
  EXPECT_EQ(cat().FindWordForPosition("line:", 303, 217, 2), 99);      // "pointTrace"
  EXPECT_EQ(cat().FindWordForPosition("surface:", 303, 217, 2), 100);
  EXPECT_EQ(cat().FindWordForPosition("line:", 139, 10, 0), 166);      // "listT"
  EXPECT_EQ(cat().FindWordForPosition("surface:", 139, 10, 0), 165);
  // Without a flag position the plain lookup answers; a word the position does not allow reads as it is.
  EXPECT_EQ(cat().FindWordForPosition("show:", 303, 217, 2), 22);
  EXPECT_EQ(cat().FindWordForPosition("line:", 303, 217, 0), cat().FindWord("line:"));

  int checked = 0;
  for (int i = 0; i < cat().GetMethodCount(); ++i) {
    const mvkMethodType& m = cat().GetMethodAt(i);
    for (int p = 0; p < m.paramCount && p < kRegionSize; ++p) {
      const mvkSignature* allowed = m.flagRegion(p);
      if (m.positions(p) != 136) continue;
      ASSERT_NE(allowed, nullptr) << m.keyword.str() << " " << p;
      for (int w = 1; w < kSignatureSize; ++w) {
        if (!allowed->Has(w)) continue;
        ++checked;
        EXPECT_TRUE(cat().IsVisaFlagPos(m.typeCode, m.subtype, p, w));
        EXPECT_EQ(cat().FindWordForPosition(cat().GetWord(w), m.typeCode, m.subtype, p), w)
            << m.keyword.str() << " " << p << " " << w;
      }
    }
    for (int j = m.paramCount; j < 40; ++j) {
      const int k = m.keyParams(j);
      if (k == 0 || cat().GetKeyParamType(k) != 136) continue;
      for (int w = 1; w < 210; ++w) {
        if (!cat().IsKeyFlagAllowedFor(m.typeCode, m.subtype, k, w)) continue;
        ++checked;
        EXPECT_EQ(cat().FindWordForKey(cat().GetWord(w), m.typeCode, m.subtype, k), w) << m.keyword.str() << " " << k;
      }
    }
  }
  EXPECT_GT(checked, 800);
}

// ---------------------------------------------------------------------------------------------------
// Rows in detail

// The position signature of a method: kinds, element types and nothing else.
void ExpectPositions(const mvkMethodType& m, const std::map<int, int>& entries) {
  for (int i = 0; i < kSignatureSize; ++i) {
    auto it = entries.find(i);
    EXPECT_EQ(m.positions(i), it == entries.end() ? 0 : it->second) << m.keyword.str() << " entry " << i;
  }
}

void ExpectKeys(const mvkMethodType& m, int first, const std::vector<int>& codes) {
  for (int i = 0; i < kSignatureSize; ++i) {
    const int j = i - first;
    EXPECT_EQ(m.keyParams(i), j >= 0 && j < static_cast<int>(codes.size()) ? codes[j] : 0)
        << m.keyword.str() << " key " << i;
  }
}

TEST_F(CatalogueTest, RowsHoldTheirPositionsKeysAndFlags) {
  auto method = [&](int t, int s) -> const mvkMethodType& {
    const mvkMethodType* m = cat().FindMethodRecord(t, s);
    EXPECT_NE(m, nullptr) << t << "/" << s;
    static const mvkMethodType none;
    return m ? *m : none;
  };
  const mvkMethodType& fpl1 = method(114, 117);  // "forcePointLine1"
  EXPECT_EQ(fpl1.keyword, "forcePointLine1");
  ExpectPositions(fpl1, {{0, 111}, {1, 3}, {2, 120}, {3, 3}, {5, 111}, {7, 115}});
  ExpectKeys(fpl1, 4, {56, 90, 92, 60, 7, 2, 26});
  EXPECT_EQ(fpl1.units, ";;[N];;;");
  EXPECT_EQ(fpl1.promptId, 9522);

  ExpectPositions(method(114, 113), {{0, 8}, {1, 111}, {2, 8}, {3, 111}, {4, 8}, {5, 111}, {6, 8}, {7, 121},
                                     {8, 121}, {9, 121}, {10, 112}, {12, 112}, {14, 112}, {16, 112}});
  ExpectPositions(method(113, 87), {{0, 8}, {1, 111}, {2, 110}, {3, 8}, {4, 111}, {5, 110}, {6, 121}, {7, 112},
                                    {10, 112}});
  ExpectPositions(method(113, 317), {{0, 112}, {1, 139}});
  ExpectKeys(method(113, 317), 2, {7, 2, 26});
  ExpectPositions(method(111, 71), {{0, 3}, {1, 112}});
  ExpectPositions(method(105, 6), {{0, 8}, {1, 108}, {2, 105}});
  ExpectPositions(method(115, 171), {{0, 111}, {1, 111}, {2, 110}});
  EXPECT_EQ(method(115, 13).positions.CountNonZero(), 5);
  EXPECT_EQ(method(115, 168).positions(4), 8);
  EXPECT_EQ(method(115, 168).positions(9), 117);

  // "user": six flag positions with a pair each, keys from 9 to 14.
  const mvkMethodType& user = method(113, 86);
  for (int p = 0; p < kRegionSize; ++p) EXPECT_EQ(user.flagRegion(p) != nullptr, p >= 3 && p <= 8) << p;
  EXPECT_TRUE(cat().IsVisaFlagPos(113, 86, 5, 45));
  EXPECT_FALSE(cat().IsVisaFlagPos(113, 86, 4, 45));
  ExpectKeys(user, 9, {119, 6, 45, 7, 2, 26});
  EXPECT_EQ(cat().GetTotalParamCount(113, 86), 15);

  const mvkMethodType& aero4 = method(114, 128);
  EXPECT_EQ(aero4.paramCount, 16);
  EXPECT_EQ(cat().GetKeyParamAt(114, 128, 16), 7);
  EXPECT_TRUE(cat().IsVisaFlagPos(114, 127, 5, 111));
  EXPECT_FALSE(cat().IsVisaFlagPos(114, 127, 5, 87));
  EXPECT_TRUE(cat().IsVisaFlagPos(114, 116, 9, 87));
  EXPECT_TRUE(cat().IsVisaFlagPos(115, 166, 0, 15));
  EXPECT_FALSE(cat().IsVisaFlagPos(115, 166, 0, 22));
  EXPECT_EQ(method(115, 166).positions(6), 112);
  EXPECT_EQ(method(115, 166).positions(9), 114);

  // "limit": no positions, thirteen keys from position 0.
  const mvkMethodType& limit = method(134, 297);
  EXPECT_EQ(limit.paramCount, 0);
  ExpectKeys(limit, 0, {120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 150});
  EXPECT_EQ(method(111, 1).keyParams(0), 26);
  EXPECT_EQ(method(111, 70).keyParams(0), 35);

  // "concat": one list of strings; "tensor": six scalars with units.
  EXPECT_EQ(cat().GetPosObject(122, 263, 0), 3);
  EXPECT_EQ(cat().GetListElemType(122, 263, 0), 122);
  EXPECT_EQ(method(124, 2).units, "[kg m2];[kg m2];[kg m2];[kg m2];[kg m2];[kg m2];");

  // The empty-keyword variants copy the signature of their defined sibling.
  for (int t : {108, 110, 111}) {
    EXPECT_EQ(method(t, 3).keyword, "");
    EXPECT_TRUE(method(t, 3).positions == method(t, 2).positions) << t;
    EXPECT_EQ(method(t, 3).inMenu, 0);
  }
  EXPECT_TRUE(method(109, 3).positions == method(109, 55).positions);

  // Bytes.
  EXPECT_EQ(method(112, 2).inMenu, 1);
  EXPECT_EQ(method(112, 3).inMenu, 0);
  EXPECT_EQ(method(112, 3).keyword, "");
  EXPECT_EQ(method(125, 9).editOnCreate, 1);
  EXPECT_EQ(method(130, 188).editOnCreate, 1);
  EXPECT_EQ(method(130, 328).editOnCreate, 1);
  EXPECT_EQ(method(133, 264).editOnCreate, 1);
  EXPECT_EQ(method(115, 4).editOnCreate, 1);
  EXPECT_EQ(method(115, 9).editOnCreate, 1);
  EXPECT_EQ(method(115, 172).editOnCreate, 0);
  EXPECT_EQ(method(111, 37).promptId, -1);
  EXPECT_EQ(method(111, 37).inMenu, 0);
  EXPECT_EQ(method(116, 133).keyword, "moment");
  EXPECT_EQ(cat().GetParamCount(116, 133), 5);
  EXPECT_EQ(method(116, 131).inMenu, 0);
  EXPECT_EQ(method(118, 3).partner, 212);
  EXPECT_EQ(method(118, 212).partner, 3);
  EXPECT_EQ(method(119, 146).partner, 148);
  EXPECT_EQ(method(119, 148).partner, 0);
  EXPECT_EQ(method(119, 146).inMenu, 0);
  EXPECT_EQ(method(119, 148).inMenu, 1);
  EXPECT_EQ(method(115, 196).keyword, "sysVLR_maxaccel");
  EXPECT_EQ(method(115, 196).paramCount, 0);
}

TEST_F(CatalogueTest, KeywordsNameMethodsWithinTheirType) {
  EXPECT_EQ(cat().FindMethod("mirror", 105), 6);
  EXPECT_EQ(cat().FindMethod("mirror", 110), 41);
  EXPECT_EQ(cat().FindMethod("mirror", 111), 30);
  EXPECT_EQ(cat().FindMethod("force", 114), 109);
  EXPECT_EQ(cat().FindMethod("force", 115), 166);
  EXPECT_EQ(cat().FindMethod("force", 116), 131);
  EXPECT_EQ(cat().FindMethod("moment", 116), 133);
  EXPECT_EQ(cat().FindMethod("ideal", 113), 79);
  EXPECT_EQ(cat().FindMethod("Mirror", 111), 0);
  EXPECT_EQ(cat().GetSubtypeKeyword(111, 37), "pointNode");
  EXPECT_EQ(cat().GetSubtypeKeyword(111, 4), "");
  // Every keyword of every type maps to the first record of its (type, keyword).
  std::set<std::pair<int, std::string>> seen;
  for (int i = 0; i < cat().GetMethodCount(); ++i) {
    const mvkMethodType& m = cat().GetMethodAt(i);
    if (m.keyword.IsEmpty() || !seen.insert({m.typeCode, m.keyword.str()}).second) continue;
    EXPECT_EQ(cat().FindMethod(m.keyword, m.typeCode), m.subtype) << m.keyword.str();
    EXPECT_EQ(cat().GetSubtypeKeyword(m.typeCode, m.subtype), m.keyword) << m.keyword.str();
  }
}

// ---------------------------------------------------------------------------------------------------
// Builder

TEST_F(CatalogueTest, SecondBuildChangesNothing) {
  const int types = cat().GetTypeCount();
  const int methods = cat().GetMethodCount();
  const mvkMethodType* first = &cat().GetMethodAt(0);
  BuildTypeCatalogue();
  EXPECT_EQ(cat().GetTypeCount(), types);
  EXPECT_EQ(cat().GetMethodCount(), methods);
  EXPECT_EQ(&cat().GetMethodAt(0), first);
}

TEST(CatalogueBuild, ClearEmptiesAndBuildFillsAgain) {
  velto::test::QuietErrors quiet;
  mvkObjectStruct* c = GetObjectStruct();
  BuildTypeCatalogue();
  const int methods = c->GetMethodCount();
  c->Clear();
  EXPECT_EQ(c->GetTypeCount(), 0);
  EXPECT_EQ(c->GetMethodCount(), 0);
  EXPECT_EQ(c->GetKeyword(112), "");
  EXPECT_EQ(c->GetParamCount(112, 2), 0);
  BuildTypeCatalogue();
  EXPECT_EQ(c->GetMethodCount(), methods);
  EXPECT_EQ(c->GetKeyword(112), "body");
}

TEST(IntegrationMethods, TablesMapSubtypesAndMenuCommands) {
  EXPECT_EQ(GetMethodIndexForKind(226), 1);
  EXPECT_EQ(GetMethodIndexForKind(231), 3);
  EXPECT_EQ(GetMethodIndexForKind(230), 5);
  EXPECT_EQ(GetMethodIndexForKind(225), 2);
  EXPECT_EQ(GetMethodIndexForKind(229), 4);
  EXPECT_EQ(GetMethodIndexForKind(228), 6);
  EXPECT_EQ(GetMethodIndexForKind(227), 0);  // "explicitVELTO": explicit first-order, constant step
  EXPECT_EQ(GetMethodIndexForKind(232), 7);  // "constBACKEULER": implicit first-order, constant step
  EXPECT_EQ(GetMethodIndexForKind(233), 8);  // "autoBACKEULER": implicit first-order, automatic step
  EXPECT_EQ(GetMethodIndexForKind(224), 2);
  EXPECT_EQ(GetMethodIndexForKind(0), 2);
  EXPECT_EQ(GetSubtypeForMenuCommand(3019), 226);
  EXPECT_EQ(GetSubtypeForMenuCommand(3027), 228);
  EXPECT_EQ(GetSubtypeForMenuCommand(3020), 0);
  EXPECT_EQ(GetSubtypeForMenuCommand(0), 0);
  for (const IntegrationMethodRow* r = GetConstStepMethods(); r->subtype; ++r) {
    EXPECT_TRUE(r->methodIndex % 2 == 1 || r->methodIndex == 0) << r->keyword;
  }
  for (const IntegrationMethodRow* r = GetAutoStepMethods(); r->subtype; ++r) {
    EXPECT_EQ(r->methodIndex % 2, 0) << r->keyword;
  }
}

}  // namespace
