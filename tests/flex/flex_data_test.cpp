// The finite-element data of a flexible body: the NASTRAN text layer, the element-type list, the
// bulk-data and punch readers, the mass properties, the change of units and the setters.
#include "kvcore/mechanics.h"
#include "elements/flex/FlexBodyData.h"
#include "elements/flex/NastranText.h"
#include "tests/flex/FlexModelFiles.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velto::test {
namespace {

using velto::flex::FlexBodyData;
using velto::flex::UnitsScaleRecord;

class FlexDataTest : public ::testing::Test {
 protected:
  void SetUp() override { GetInfoDesk()->SetTop(0); }
  void TearDown() override { GetInfoDesk()->SetTop(0); }

  std::unique_ptr<FlexBodyData> Load(const std::string& bulk, const std::string& punch, bool* ok = nullptr) {
    WriteFile(dir / "model.bdf", bulk);
    WriteFile(dir / "model.pch", punch);
    auto data = std::make_unique<FlexBodyData>(kvstring((dir / "model.bdf").c_str()), kvstring((dir / "model.pch").c_str()));
    const bool loaded = data->Load(true, true);
    if (ok) *ok = loaded;
    return data;
  }
  // The only message on the desk, with the file name and line number left out.
  DeskEntry OnlyMessage() {
    const std::vector<DeskEntry> all = DeskMessages();
    EXPECT_EQ(all.size(), 1u);
    if (all.empty()) return {0, 0, {}};
    DeskEntry e = all.back();
    // The data's own messages (11, 102, 103, 105) and (3300, 100) carry no file and line.
    const bool reader = e.number != 11 && e.number != 97 && e.number != 100 && e.number < 102;
    if (reader && e.args.size() >= 2) e.args.erase(e.args.begin(), e.args.begin() + 2);
    return e;
  }

  TempDir dir;
  FlexModelFiles model;
};

TEST(NastranText, NumbersAndFieldWindows) {
  using namespace velto::flex;
  struct RealCase {
    const char* text;
    bool ok;
    double value;
  };
  for (const RealCase& c : {RealCase{"1.5-3", true, 0.0015}, {"1.5E+2", true, 150}, {".5", true, 0.5}, {"5.", true, 5},
                            {"-.25", true, -0.25}, {"2.5e3", true, 2500}, {"15", false, 0}, {"1.5E", false, 0},
                            {"1.5e-", false, 0}, {"1.5D3", false, 0}, {"1.2.3", false, 0}, {"-", false, 0}}) {
    double v = 0;
    EXPECT_EQ(ParseRealField(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  std::int16_t s = 0;
  std::int32_t i = 0;
  EXPECT_FALSE(ParseShortField("-", s));
  EXPECT_FALSE(ParseShortField("", s));
  EXPECT_TRUE(ParseShortField("+12", s));
  EXPECT_EQ(s, 12);
  // Out of range is refused rather than wrapped into another identifier.
  EXPECT_FALSE(ParseShortField("40000", s));
  EXPECT_FALSE(ParseIntField("4294967297", i));
  EXPECT_TRUE(ParseIntField("-2147483648", i));

  std::string content;
  EXPECT_EQ(TakeFieldWindow("1.0 2.0 ", 8, content, Delims::kBlank), 2);
  EXPECT_EQ(TakeFieldWindow("        ", 8, content, Delims::kBlank), 0);
  EXPECT_EQ(TakeFieldWindow("      12", 4, content, Delims::kBlank), 0);
  EXPECT_EQ(TakeFieldWindow("  12    x", 8, content, Delims::kBlank), 1);
  EXPECT_EQ(content, "12");
}

TEST_F(FlexDataTest, ElementTypeList) {
  using namespace velto::flex;
  // The shipped list reads, and its entries are what the readers need.
  std::vector<ElementType> types;
  ASSERT_TRUE(ReadElementTypes(FlexBodyData::DefaultElementTypesFile(), types));
  const ElementType* quad = FindElementType(types, "CQUAD4");
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->firstNodeField, 4);
  EXPECT_EQ(quad->nodeCount, 4);
  EXPECT_EQ(quad->requiredNodes, 4);
  ASSERT_EQ(quad->faces.size(), 1u);
  EXPECT_EQ(quad->faces[0].closed, 1);
  EXPECT_EQ(quad->faces[0].corners.size(), 4u);
  const ElementType* tetra = FindElementType(types, "CTETRA");
  ASSERT_NE(tetra, nullptr);
  EXPECT_EQ(tetra->nodeCount, 10);
  EXPECT_EQ(tetra->requiredNodes, 4);
  const ElementType* rbe2 = FindElementType(types, "RBE2");
  ASSERT_NE(rbe2, nullptr);
  EXPECT_TRUE(rbe2->nodeCountOpen);
  EXPECT_TRUE(rbe2->HasLeadGroup());
  EXPECT_EQ(rbe2->leadNodeField, 3);

  EXPECT_EQ(ClassifyStressMask({1}), 1);
  EXPECT_EQ(ClassifyStressMask({1, 1, 1, 1}), 1);
  EXPECT_EQ(ClassifyStressMask({1, 1, 1, 1, 1}), -1);
  EXPECT_EQ(ClassifyStressMask({1, 2, 4}), 2);
  EXPECT_EQ(ClassifyStressMask({1, 2, 3}), 3);
  EXPECT_EQ(ClassifyStressMask({1, 2, 3, 4, 5, 6}), 3);
  EXPECT_EQ(ClassifyStressMask({1, 2, 2}), -1);
  EXPECT_EQ(ClassifyStressMask({7}), -1);

  // Faulty entries: message number, line, further argument.
  struct Bad {
    const char* text;
    int number;  // 0: fails without a message
    int line;
    const char* arg;
  };
  for (const Bad& b : {Bad{"// only a comment\n\n", -1, 0, ""},
                       {"C QUAD\n4\n4\n1\n5\n1 2 3 4 1\n0\n", 12, 1, ""},
                       {"CTRIA3\n4\n3\n1\n4\n1 2 1 3\n0\n", 29, 6, "1"},
                       {"CTRIA3\n4\n3\n1\n4\n1 2 3 1\n0\nCTRIA3\n", 13, 8, "CTRIA3"},
                       {"CROD\n2\n", 16, 2, ""},
                       {"CROD\n4\n0\n", 18, 3, ""},
                       {"CROD\n4\n2 3\n", 21, 3, ""},
                       {"CROD\n4\n2\n1\n", 14, 4, ""},
                       {"CROD\n4\n2\n// note\n1\n2\n1 2\n0\n", 22, 4, ""},
                       {"CTRIA3\n4\n3\n1\n5\n1 2 3 4 1\n0\n", 26, 5, ""}}) {
    GetInfoDesk()->SetTop(0);
    WriteFile(dir / "types.txt", b.text);
    const bool ok = ReadElementTypes(kvstring((dir / "types.txt").c_str()), types);
    EXPECT_EQ(ok, b.number < 0) << b.text;
    const std::vector<DeskEntry> all = DeskMessages();
    if (b.number <= 0) {
      EXPECT_TRUE(all.empty()) << b.text;
      continue;
    }
    ASSERT_EQ(all.size(), 1u) << b.text;
    EXPECT_EQ(all[0].number, b.number) << b.text;
    ASSERT_GE(all[0].args.size(), 2u);
    EXPECT_EQ(all[0].args[1], std::to_string(b.line)) << b.text;
    if (*b.arg) {
      ASSERT_EQ(all[0].args.size(), 3u) << b.text;
      EXPECT_EQ(all[0].args[2], b.arg) << b.text;
    }
  }
}

TEST_F(FlexDataTest, ModelReadsAlikeInEveryCardForm) {
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    GetInfoDesk()->SetTop(0);
    bool ok = false;
    auto data = Load(model.Bulk(form), model.Punch(), &ok);
    ASSERT_TRUE(ok) << (DeskMessages().empty() ? "" : ::testing::PrintToString(DeskMessages()));
    EXPECT_TRUE(DeskMessages().empty());
    ASSERT_EQ(data->nodes.Count(), 4);
    EXPECT_EQ(data->nodes.AsetCount(), 1);
    EXPECT_EQ(data->nodes.DofCount(), 24);
    EXPECT_EQ(data->nodes.InteriorDofCount(), 18);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(data->nodes.NodeAt(i).id, i + 1);
      EXPECT_DOUBLE_EQ(data->nodes.NodeAt(i).position.x, i);
    }
    ASSERT_EQ(data->elementCount, 3);
    EXPECT_EQ(data->elements[2].nodeIndices, (std::vector<int>{2, 3}));
    EXPECT_EQ(data->nodes.NodeAt(1).elements, (std::vector<int>{0, 1}));

    EXPECT_EQ(data->modeCount, 4);
    EXPECT_EQ(data->aSetSize, 10);
    EXPECT_EQ(data->rigidModeCount, 2);
    EXPECT_TRUE(data->kaaModalDiagonal);
    EXPECT_TRUE(data->maaModalDiagonal);
    EXPECT_EQ(data->stateLength, 24);
    ASSERT_EQ(data->goqColumns.size(), 4u);
    ASSERT_EQ(data->gotColumns.size(), 6u);
    EXPECT_EQ(data->zeroStiffnessDofs, std::vector<bool>(24, false));

    // The chain modes: K φ = λ M φ over the x translations of points 2 and 3, with K from KNN, the
    // unit masses from MNN, φ from GOQ and λ from the modal diagonal of KAA.
    const auto knn = [&](int r, int c) {
      double v = 0;
      for (unsigned k = 0; k < data->knnColumns[c].Size(); ++k) {
        if (static_cast<int>(data->knnColumns[c][k].key) == r) v = data->knnColumns[c][k].value;
      }
      return v;
    };
    for (int j = 0; j < 2; ++j) {
      const DVector& phi = data->goqColumns[2 + j];
      const double lambda = data->modalStiffness[2 + j];
      EXPECT_NEAR(lambda, model.lambda[j], 1e-9);
      EXPECT_NEAR(std::sqrt(lambda) / (2 * M_PI), std::sqrt(model.lambda[j]) / (2 * M_PI), 1e-12);
      const double m2 = data->nodes.NodeAt(1).massBlock[0][0], m3 = data->nodes.NodeAt(2).massBlock[0][0];
      EXPECT_NEAR(knn(6, 6) * phi[6] + knn(6, 12) * phi[12], lambda * m2 * phi[6], 1e-9);
      EXPECT_NEAR(knn(12, 6) * phi[6] + knn(12, 12) * phi[12], lambda * m3 * phi[12], 1e-9);
      EXPECT_NEAR(phi[6] * phi[6] * m2 + phi[12] * phi[12] * m3, 1.0, 1e-12);
    }
  }
}

// Twelve points with a shell, bars, a bush with its optional node left out, a rigid element tying points
// 2 and 3 to point 9, a solid whose card goes on over a continuation line, the boundary 10 THRU 12, an
// element set over two lines and a stress request naming it: free and small-field forms read alike.
TEST_F(FlexDataTest, BulkDataCardsSetsAndDependentPoints) {
  const auto F = FlexModelFiles::F8;
  std::string free = "SET 3 = 1, 2,\n 5 THRU 8\nSTRESS(SORT1,REAL) = 3\nBEGIN BULK\n";
  std::string fixed = free;
  for (int i = 1; i <= 12; ++i) {
    free += "GRID," + std::to_string(i) + ",," + std::to_string(i) + ".,0.,0.\n";
    fixed += F("GRID") + F(std::to_string(i)) + F("") + F(std::to_string(i) + ".") + F("0.0") + F("0.0") + "\n";
  }
  struct Card {
    std::string name;
    std::vector<std::string> fields;
  };
  const std::vector<Card> cards = {{"CQUAD4", {"1", "1", "1", "2", "3", "4"}},
                                   {"CBAR", {"2", "1", "4", "5"}},
                                   {"CBAR", {"3", "1", "5", "6"}},
                                   {"CBAR", {"4", "1", "6", "7"}},
                                   {"CBAR", {"5", "1", "7", "8"}},
                                   {"CBAR", {"6", "1", "8", "9"}},
                                   {"CBUSH", {"7", "1", "9"}},
                                   {"RBE2", {"8", "9", "123456", "2", "3"}},
                                   {"CBAR", {"9", "1", "9", "10"}},
                                   {"CBAR", {"10", "1", "10", "11"}},
                                   {"CROD", {"11", "1", "11", "12"}},
                                   {"ASET1", {"123456", "10", "THRU", "12"}}};
  for (const Card& c : cards) {
    free += c.name;
    fixed += F(c.name);
    for (const std::string& f : c.fields) {
      free += "," + f;
      fixed += F(f);
    }
    free += "\n";
    fixed += "\n";
  }
  free += "CHEXA,12,1,1,2,3,4,5,6,7,8\nENDDATA\n";
  fixed += F("CHEXA") + F("12") + F("1") + F("1") + F("2") + F("3") + F("4") + F("5") + F("6") + F("") + "\n" + F("") +
           F("7") + F("8") + "\nENDDATA\n";

  for (const std::string& text : {free, fixed}) {
    SCOPED_TRACE(text);
    GetInfoDesk()->SetTop(0);
    WriteFile(dir / "golden.bdf", text);
    FlexBodyData data(kvstring((dir / "golden.bdf").c_str()), "golden.pch");
    ASSERT_TRUE(velto::flex::ReadElementTypes(data.elemTypesFileName, data.elemTypes));
    ASSERT_TRUE(data.ReadBulkData(data.bulkFileName, true)) << ::testing::PrintToString(DeskMessages());
    ASSERT_EQ(data.nodes.Count(), 12);
    EXPECT_EQ(data.nodes.AsetCount(), 3);
    EXPECT_EQ(data.nodes.NodeAt(9).id, 10);
    // Points 2 and 3 follow point 9: ten independent points.
    EXPECT_EQ(data.nodes.NodeAt(1).master, 8);
    EXPECT_EQ(data.nodes.NodeAt(2).master, 8);
    EXPECT_EQ(data.nodes.IndependentCount(), 10);
    EXPECT_EQ(data.nodes.DofCount(), 60);
    EXPECT_EQ(data.nodes.InteriorDofCount(), 42);
    ASSERT_EQ(data.elementCount, 12);
    EXPECT_EQ(data.elements[6].nodeIndices, (std::vector<int>{8, -1}));
    EXPECT_EQ(data.elements[7].nodeIds, (std::vector<int>{9, 2, 3}));
    ASSERT_EQ(data.elements[11].nodeIds.size(), 20u);
    EXPECT_EQ(data.elements[11].nodeIds[7], 8);
    EXPECT_EQ(data.elements[11].nodeIndices[8], -1);
    ASSERT_EQ(data.elementSets.size(), 1u);
    EXPECT_EQ(data.elementSets[0].elementIds, (std::vector<int>{1, 2, 5, 6, 7, 8}));
    EXPECT_EQ(data.elementSets[0].elementIndices, (std::vector<int>{0, 1, 4, 5, 6, 7}));
    EXPECT_TRUE(data.stressRequested);
    ASSERT_NE(data.stressSet, nullptr);
    EXPECT_EQ(data.stressSet->id, 3);
    EXPECT_EQ(data.StressElementCount(), 6);
  }

  // A case-control request that cannot be read is named with its line (3300, 33); a STRESS request of a
  // set the file does not have fails without a message.
  const std::pair<const char*, int> heads[] = {
      {"STRESS = ALL\n", 33}, {"SET 0 = 1\n", 33}, {"SET 3 = 4 THRU 2\n", 33}, {"STRESS(PLOT) = 7\n", 0}};
  for (const auto& [head, number] : heads) {
    SCOPED_TRACE(head);
    GetInfoDesk()->SetTop(0);
    WriteFile(dir / "golden.bdf", head + free.substr(free.find("BEGIN BULK")));
    FlexBodyData data(kvstring((dir / "golden.bdf").c_str()), "golden.pch");
    ASSERT_TRUE(velto::flex::ReadElementTypes(data.elemTypesFileName, data.elemTypes));
    EXPECT_FALSE(data.ReadBulkData(data.bulkFileName, true));
    const std::vector<DeskEntry> told = DeskMessages();
    ASSERT_EQ(told.size(), number ? 1u : 0u);
    if (number) { EXPECT_EQ(told[0].number, number); }
  }
}

// The punch file in small and in large fixed fields (cards going on over continuation lines) reads as
// the same numbers written in free form.
// Points placed by a displacement field: a point that depends on another turns rigidly with it (its
// offset from the master turned by the master's rotation: by 0.3 rad about z, 0.5 rad about y), and
// the deformation scale multiplies translations only.
TEST(FlexNodes, DependentPointsTurnWithTheirMaster) {
  velto::flex::AllFlexNodes nodes;
  const vector3 rest[4] = {vector3(0, 0, 0), vector3(1, 0, 0), vector3(3, 0, 2), vector3(3, 0, 0)};
  for (int i = 0; i < 4; ++i) {
    velto::flex::FlexNode node;
    node.id = i + 1;
    node.position = rest[i];
    ASSERT_TRUE(nodes.InsertNode(node, true));
  }
  nodes.Renumber();
  nodes.MakeDependent(1, 0);
  nodes.MakeDependent(2, 3);
  nodes.BuildIndependentList();
  ASSERT_EQ(nodes.IndependentCount(), 2);
  // Point 1 (independent 0) moves by (0.01, 0, 0) and turns 0.3 about z; point 4 (independent 1) stays
  // and turns 0.5 about y.
  const std::vector<double> field = {0.01, 0, 0, 0, 0, 0.3, 0, 0, 0, 0, 0.5, 0};
  for (double scale : {1.0, 10.0}) {
    SCOPED_TRACE(scale);
    const std::vector<vector3> at = nodes.Placed(&field, scale);
    ASSERT_EQ(at.size(), 4u);
    const vector3 expected[4] = {vector3(0.01 * scale, 0, 0), vector3(0.01 * scale + std::cos(0.3), std::sin(0.3), 0),
                                 vector3(3 + 2 * std::sin(0.5), 0, 2 * std::cos(0.5)), vector3(3, 0, 0)};
    for (int i = 0; i < 4; ++i) EXPECT_LT(EuclidNorm(at[i] - expected[i]), 1e-14) << i;
  }
  // Without a field every point keeps its rest position.
  const std::vector<vector3> still = nodes.Placed(nullptr, 1.0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(EuclidNorm(still[i] - rest[i]), 0.0) << i;
}

TEST_F(FlexDataTest, PunchReadsAlikeInFixedAndFreeForm) {
  const auto digest = [](FlexBodyData& d) {
    std::vector<double> v = {double(d.modeCount), double(d.aSetSize), double(d.rigidModeCount), double(d.stateLength),
                             double(d.kaaModalDiagonal), double(d.maaModalDiagonal)};
    for (const DSparseVector& c : d.knnColumns)
      for (unsigned k = 0; k < c.Size(); ++k) v.insert(v.end(), {double(c[k].key), c[k].value});
    for (int i = 0; i < d.nodes.IndependentCount(); ++i)
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) v.push_back(d.nodes.Independent(i).massBlock[r][c]);
    for (unsigned k = 0; k < d.kbbMatrix.Size(); ++k) v.push_back(d.kbbMatrix.Data()[k]);
    for (unsigned k = 0; k < d.maaMatrix.Size(); ++k) v.push_back(d.maaMatrix.Data()[k]);
    for (unsigned k = 0; k < d.modalStiffness.Size(); ++k) v.push_back(d.modalStiffness[k]);
    for (const auto* columns : {&d.gotColumns, &d.goqColumns})
      for (const DVector& c : *columns)
        for (unsigned k = 0; k < c.Size(); ++k) v.push_back(c[k]);
    return v;
  };
  for (int form : {1, 2}) {
    SCOPED_TRACE(form);
    model.numberFormat = form == 1 ? "%.1E" : "%.9E";
    model.punchForm = 0;
    bool ok = false;
    auto free = Load(model.Bulk(), model.Punch(), &ok);
    ASSERT_TRUE(ok) << ::testing::PrintToString(DeskMessages());
    const std::vector<DeskEntry> freeMessages = DeskMessages();
    GetInfoDesk()->SetTop(0);
    model.punchForm = form;
    const std::string fixed = model.Punch();
    ASSERT_NE(fixed.find(form == 1 ? "\n+1 " : "\n*  "), std::string::npos);
    auto data = Load(model.Bulk(), fixed, &ok);
    ASSERT_TRUE(ok) << ::testing::PrintToString(DeskMessages());
    EXPECT_EQ(DeskMessages().size(), freeMessages.size());
    EXPECT_EQ(digest(*data), digest(*free));
    EXPECT_EQ(data->modeCount, 4);
  }
}

TEST_F(FlexDataTest, MassPropertiesOfTheLumpedModel) {
  bool ok = false;
  auto data = Load(model.Bulk(), model.Punch(), &ok);
  ASSERT_TRUE(ok);
  MIC mic;
  ASSERT_TRUE(data->GetMassProperties(mic));
  // 1, 1, 1, 2 kg at x = 0, 1, 2, 3 m; 0.01 kg·m² about every axis at every point.
  EXPECT_NEAR(mic.mass, 5.0, 1e-12);
  EXPECT_NEAR(mic.centre.x, 9.0 / 5.0, 1e-12);
  EXPECT_NEAR(mic.centre.y, 0.0, 1e-15);
  const double spread = 1 * 1.8 * 1.8 + 1 * 0.8 * 0.8 + 1 * 0.2 * 0.2 + 2 * 1.2 * 1.2;
  EXPECT_NEAR(mic.tensor(0, 0), 0.04, 1e-12);
  EXPECT_NEAR(mic.tensor(1, 1), 0.04 + spread, 1e-12);
  EXPECT_NEAR(mic.tensor(2, 2), 0.04 + spread, 1e-12);
  EXPECT_NEAR(mic.tensor(0, 1), 0.0, 1e-12);
  // About the origin, as the data keep it.
  EXPECT_NEAR(data->inertia(1, 1), 0.04 + (0 + 1 + 4 + 2 * 9), 1e-12);

  // A given total mass scales the point masses; the centre stays.
  ASSERT_TRUE(data->SetTotalMass(10.0));
  ASSERT_TRUE(data->GetMassProperties(mic));
  EXPECT_NEAR(mic.mass, 10.0, 1e-12);
  EXPECT_NEAR(mic.centre.x, 1.8, 1e-12);
  // A refused mass is reported with the refused value and forgets the given one.
  EXPECT_FALSE(data->SetTotalMass(0.0));
  EXPECT_EQ(OnlyMessage(), (DeskEntry{3300, 102, {"0"}}));
  EXPECT_FALSE(data->totalMassGiven);
  ASSERT_TRUE(data->GetMassProperties(mic));
  EXPECT_NEAR(mic.mass, 5.0, 1e-12);

  // The drawing scales from the bounding box.
  ASSERT_TRUE(data->ComputeScales());
  EXPECT_NEAR(data->bboxDiagonal, 3.0, 1e-15);
  EXPECT_NEAR(data->drawStep, 0.3, 1e-15);
}

TEST_F(FlexDataTest, NodalInertiaRules) {
  // One point whose rotational block is diag(10, 1, 1) gets the triangle fix; a zero diagonal entry
  // takes the least inertia from the point's size.
  const std::string bulk = "BEGIN BULK\nGRID,1,,0.,0.,0.\nGRID,2,,2.,0.,0.\nCROD,1,1,1,2\nASET1,123456,2\nENDDATA\n";
  const auto mnn = [&](double j1, double j2, double j3) {
    std::vector<FlexModelFiles::Column> cols;
    const double diag[12] = {3, 3, 3, j1, j2, j3, 1, 1, 1, 1, 1, 1};
    for (int j = 1; j <= 12; ++j) cols.push_back({j, {{j, diag[j - 1]}}});
    return model.Dmi("MNN", 12, 12, cols);
  };
  std::vector<FlexModelFiles::Column> unit, got;
  for (int j = 1; j <= 12; ++j) unit.push_back({j, {{j, 1.0}}});
  for (int j = 1; j <= 6; ++j) got.push_back({j, {}});
  const std::string rest = model.Dmi("KNN", 12, 12, unit) + "DMI,GOT,0,6,1,1,,6,6\nDMI,GOQ,0,6,1,1,,6,0\n";

  bool ok = false;
  auto data = Load(bulk, mnn(10, 1, 1) + rest, &ok);
  ASSERT_TRUE(ok) << ::testing::PrintToString(DeskMessages());
  ASSERT_TRUE(data->UpdateMassProperties());
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(0).inertia(0, 0), 10.0);
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(0).inertia(1, 1), 5.0);
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(0).inertia(2, 2), 5.0);

  data = Load(bulk, mnn(0, 1, 1) + rest, &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(data->UpdateMassProperties());
  // size 2 (one neighbour at 2 m): least = 0.1·m·size² = 1.2 with no offset.
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(0).size, 2.0);
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(0).inertia(0, 0), 1.2);
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(0).inertia(1, 1), 1.2);

  // A point without mass.
  std::vector<FlexModelFiles::Column> cols;
  for (int j = 1; j <= 12; ++j) cols.push_back({j, {{j, j <= 6 ? 0.0 : 1.0}}});
  data = Load(bulk, model.Dmi("MNN", 12, 12, cols) + rest, &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(data->UpdateMassProperties());
  EXPECT_EQ(OnlyMessage(), (DeskEntry{3300, 105, {"0", "1"}}));
}

TEST_F(FlexDataTest, ChangeOfUnits) {
  bool ok = false;
  auto data = Load(model.Bulk(), model.Punch(), &ok);
  ASSERT_TRUE(ok);
  auto same = Load(model.Bulk(), model.Punch(), &ok);
  ASSERT_TRUE(ok);
  // All factors 1: nothing changes.
  ASSERT_TRUE(same->ChangeUnits(UnitsScaleRecord()));
  EXPECT_EQ(same->knnColumns[0][1].value, 50.0);

  // The model read in millimetres and tonnes: l = 0.001, m = 1000.
  UnitsScaleRecord f;
  f.length = 0.001;
  f.mass = 1000;
  f.time = 2.0;
  ASSERT_TRUE(data->ChangeUnits(f));
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(3).position.x, 0.003);
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(3).massBlock[0][0], 2000.0);
  EXPECT_DOUBLE_EQ(data->nodes.NodeAt(3).massBlock[3][3], 0.01 * 1e-6 * 1000);
  // KNN: translation–translation m/t², translation–rotation l·m/t², rotation–rotation l²·m/t².
  EXPECT_DOUBLE_EQ(data->knnColumns[0][0].value, 5000.0 * 1000 / 4);
  EXPECT_DOUBLE_EQ(data->knnColumns[0][1].value, 50.0 * 0.001 * 1000 / 4);
  EXPECT_DOUBLE_EQ(data->knnColumns[3][0].value, 10.0 * 1e-6 * 1000 / 4);
  // GOQ: translations by 1/√m, rotations by (a/l)/√m; GOT rotations per translation by a/l.
  EXPECT_DOUBLE_EQ(data->goqColumns[2][6], same->goqColumns[2][6] / std::sqrt(1000.0));
  EXPECT_DOUBLE_EQ(data->gotColumns[0][0], 1.0);
  MIC mic;
  ASSERT_TRUE(data->GetMassProperties(mic));
  EXPECT_NEAR(mic.mass, 5000.0, 1e-9);
  EXPECT_NEAR(mic.centre.x, 0.0018, 1e-15);
  EXPECT_NEAR(data->bboxDiagonal, 0.003, 1e-15);
}

TEST_F(FlexDataTest, SelectionAndEntries) {
  bool ok = false;
  auto data = Load(model.Bulk(), model.Punch(), &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(data->SetSelectedModes({0, 1, 2, 3}));
  EXPECT_FALSE(data->SetSelectedModes({0, 1, 2, 3, 3}));
  EXPECT_EQ(OnlyMessage(), (DeskEntry{3300, 103, {"5", "4"}}));
  EXPECT_EQ(data->selectedModes, (std::vector<int>{0, 1, 2, 3}));

  // The entries are the variants' bases; an entry equal to one the data hold is that one, another one
  // a variant of its own that no link structure takes.
  velto::flex::FlexEntry entry;
  EXPECT_FALSE(data->GetEntry(0, entry));
  EXPECT_EQ(data->AppendEntry({{1.0, 2.0}, {}}), 0);
  EXPECT_EQ(data->AppendEntry({{3.0}}), 1);
  EXPECT_EQ(data->AppendEntry({{1.0, 2.0}, {}}), 0);
  ASSERT_TRUE(data->GetEntry(0, entry));
  EXPECT_EQ(entry, (velto::flex::FlexEntry{{1.0, 2.0}, {}}));
  EXPECT_FALSE(data->GetEntry(2, entry));
  int index = -1;
  EXPECT_TRUE(data->StoreVariant({}, {}, index));
  EXPECT_EQ(index, 2);
  data->ClearVariants();
  EXPECT_FALSE(data->GetEntry(0, entry));
}

TEST_F(FlexDataTest, FileNames) {
  EXPECT_EQ(std::string(FlexBodyData::SetFileExtension("beam", ".bdf").c_str()), "beam.bdf");
  EXPECT_EQ(std::string(FlexBodyData::SetFileExtension("/home/u/proj.v2/beam", ".bdf").c_str()), "/home/u/proj.v2/beam.bdf");
  EXPECT_TRUE(DeskMessages().empty());
  EXPECT_EQ(std::string(FlexBodyData::SetFileExtension("beam.BDF", ".bdf").c_str()), "beam.BDF");
  EXPECT_EQ(OnlyMessage(), (DeskEntry{3300, 11, {"beam.BDF"}}));
}

// Damaged or inconsistent files: the message and its further arguments (file and line left out).
TEST_F(FlexDataTest, RefusedFiles) {
  const std::string punch = model.Punch();
  const std::string noGoq = model.KNN() + model.MNN() + model.KAA({0, 0, model.lambda[0], model.lambda[1]}) + model.MAA() + model.GOT();
  struct Case {
    std::string name, bulk, punch;
    DeskEntry want;
  };
  const std::vector<Case> cases = {
      {"no BEGIN BULK line", "SOL 103\nBEGIN BULK x\nENDDATA\n", punch, {3300, 30, {}}},
      {"no ENDDATA", "BEGIN BULK\nGRID,1,,0.,0.,0.\n", punch, {3300, 31, {}}},
      {"CP not 0", model.Bulk(0, "GRID,9,2,0.,0.,0.\n"), punch, {3300, 45, {}}},
      {"X3 without a point", model.Bulk(0, "GRID,9,,0.,0.,15\n"), punch, {3300, 46, {"6", "GRID"}}},
      {"glued X1 X2 with one point", model.Bulk(0, "GRID    9               1.234567890     0.0\n"), punch, {3300, 60, {"4", "5", "GRID"}}},
      {"grid twice", model.Bulk(0, "GRID,2,,5.,0.,0.\n"), punch, {3300, 48, {"2"}}},
      {"second ASET1", model.Bulk(0, "ASET1,123456,3\n"), punch, {3300, 34, {}}},
      {"ASET1 component", "BEGIN BULK\nGRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nCROD,1,1,1,2\nASET1,123,2\nENDDATA\n", punch,
       {3300, 38, {"2", "123456"}}},
      {"boundary not the last points",
       "BEGIN BULK\nGRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nCROD,1,1,1,2\nASET1,123456,1\nENDDATA\n", punch, {3300, 59, {"1"}}},
      {"unused grid", model.Bulk(0, "GRID,5,,9.,0.,0.\n"), punch, {3300, 59, {"4"}}},
      {"undefined grid", model.Bulk(0, "CROD,9,1,1,999\n"), punch, {3300, 58, {"999", "9"}}},
      {"element twice", model.Bulk(0, "CROD,2,1,1,3\n"), punch, {3300, 50, {"2"}}},
      {"node twice in an element", model.Bulk(0, "CROD,9,1,2,2\n"), punch, {3300, 52, {"2"}}},
      {"free line begins with a comma", model.Bulk(0, ",GRID,9\n"), punch, {3300, 32, {}}},
      {"punch without GOQ", model.Bulk(), noGoq, {3300, 93, {"GOQ"}}},
      {"matrix twice", model.Bulk(), punch + model.GOT(), {3300, 71, {"GOT"}}},
      {"header field 3 not 0", model.Bulk(), "DMI,KNN,1,6,1,1,,28,28\n", {3300, 73, {"3", "KNN"}}},
      {"mode count differs", model.Bulk(), model.KNN() + model.Dmi("KAA", 6 + 5, 6 + 5, {}), {3300, 78, {"11", "KAA"}}},
      {"GOQ columns not consecutive", model.Bulk(),
       model.KNN() + model.MNN() + model.GOT() + "DMI,GOQ,0,6,1,1,,18,4\nDMI,GOQ,1,1.\nDMI,GOQ,3,1.\n", {3300, 99, {}}},
      {"two row numbers", model.Bulk(), "DMI,KNN,0,6,1,1,,28,28\nDMI,KNN,1,1,2,1.\n", {3300, 85, {"1", "KNN"}}},
      {"row beyond M", model.Bulk(), "DMI,KNN,0,6,1,1,,28,28\nDMI,KNN,1,40,1.\n", {3300, 86, {"40", "KNN"}}},
      {"negative KNN diagonal", model.Bulk(), "DMI,KNN,0,6,1,1,,28,28\nDMI,KNN,1,-1.E-15\n", {3300, 87, {"-1e-15", "1", "KNN"}}},
      {"entry neither number", model.Bulk(), "DMI,KNN,0,6,1,1,,28,28\nDMI,KNN,1,1.,x\n", {3300, 92, {"1", "1", "KNN"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetInfoDesk()->SetTop(0);
    bool ok = true;
    auto data = Load(c.bulk, c.punch, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(data->loaded);
    EXPECT_EQ(OnlyMessage(), c.want);
  }

  // A missing file.
  GetInfoDesk()->SetTop(0);
  WriteFile(dir / "model.bdf", model.Bulk());
  std::filesystem::remove(dir / "model.pch");
  FlexBodyData data(kvstring((dir / "model.bdf").c_str()), kvstring((dir / "model.pch").c_str()));
  EXPECT_FALSE(data.Load(true, true));
  EXPECT_EQ(OnlyMessage(), (DeskEntry{3300, 100, {(dir / "model.pch").string()}}));
}

TEST_F(FlexDataTest, PunchStructureAndCuts) {
  // KAA's modal diagonal 0, 0, 5, 3: two rigid modes and one warning of a falling stiffness; the MAA
  // modal diagonal 0.999: a warning; reading goes on.
  std::string maa = model.MAA();
  const std::string one = model.Num(1.0);
  const std::size_t at = maa.find("DMI,MAA,8,");
  ASSERT_NE(at, std::string::npos);
  maa.replace(maa.find(one, at), one.size(), "0.999");
  bool ok = false;
  auto data = Load(model.Bulk(), model.KNN() + model.MNN() + model.KAA({0, 0, 5, 3}) + maa + model.GOT() + model.GOQ(), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(data->rigidModeCount, 2);
  EXPECT_FALSE(data->kaaModalDiagonal);
  EXPECT_FALSE(data->maaModalDiagonal);
  std::vector<int> numbers;
  for (const DeskEntry& e : DeskMessages()) numbers.push_back(e.number);
  EXPECT_EQ(numbers, (std::vector<int>{90, 98}));

  // Fewer GOQ columns than its header announces: a file cut short inside the matrix is refused at its
  // last line, with the columns given and announced, whether or not KAA fixed the modes first.
  for (const std::string& head : {model.KNN() + model.MNN() + model.KAA({0, 0, 5, 6}) + model.MAA() + model.GOT(),
                                  model.KNN() + model.MNN() + model.GOT()}) {
    GetInfoDesk()->SetTop(0);
    const std::string punch = head + model.GOQ(3);
    data = Load(model.Bulk(), punch, &ok);
    EXPECT_FALSE(ok);
    const std::vector<DeskEntry> told = DeskMessages();
    ASSERT_FALSE(told.empty());
    ASSERT_GE(told.back().args.size(), 2u);
    EXPECT_EQ(told.back().args[1], std::to_string(std::count(punch.begin(), punch.end(), '\n')));
    EXPECT_EQ(OnlyMessage(), (DeskEntry{3300, 96, {"GOQ", "3", "4"}}));
  }

  // KAA and MAA may be missing.
  GetInfoDesk()->SetTop(0);
  data = Load(model.Bulk(), model.KNN() + model.MNN() + model.GOT() + model.GOQ(), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(data->modeCount, 4);
}

TEST_F(FlexDataTest, DegreesOfFreedomWithoutStiffness) {
  // KNN starts at column 4 (1–3 without stiffness) and column 5 has a zero diagonal: GOT and GOQ are
  // then written without those rows (o − 4 = 14) and are spread back over the interior.
  std::vector<FlexModelFiles::Column> knn;
  for (int j = 4; j <= 24; ++j) knn.push_back({j, {{j, j == 5 ? 0.0 : 100.0}}});
  const std::string knnText = model.Dmi("KNN", 28, 28, knn);
  std::vector<FlexModelFiles::Column> goq;
  for (int j = 1; j <= 4; ++j) {
    FlexModelFiles::Column c{j, {}};
    for (int r = 1; r <= 14; ++r) c.entries.push_back({r, 100.0 * j + r});
    goq.push_back(c);
  }
  std::vector<FlexModelFiles::Column> got;
  for (int j = 1; j <= 6; ++j) got.push_back({j, {{1, static_cast<double>(j)}}});
  for (bool knnFirst : {true, false}) {
    SCOPED_TRACE(knnFirst);
    const std::string rest = model.Dmi("GOT", 14, 6, got) + model.Dmi("GOQ", 14, 4, goq);
    bool ok = false;
    auto data = Load(model.Bulk(), knnFirst ? knnText + model.MNN() + rest : rest + model.MNN() + knnText, &ok);
    ASSERT_TRUE(ok) << ::testing::PrintToString(DeskMessages());
    ASSERT_EQ(data->zeroStiffnessDofs.size(), 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(data->zeroStiffnessDofs[i], i < 3 || i == 4) << i;
    const DVector& c = data->goqColumns[1];
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[2], 0.0);
    EXPECT_EQ(c[3], 201.0);
    EXPECT_EQ(c[4], 0.0);
    EXPECT_EQ(c[5], 202.0);
    EXPECT_EQ(c[17], 214.0);
    EXPECT_EQ(data->gotColumns[2][3], 3.0);
  }
}

// The boundary point's x translation and rotations have no stiffness: their constraint-mode columns are
// rebuilt so that point 3 follows point 4 rigidly (and point 2 follows point 3 through the spring between
// them, as the static constraint mode of point 3 says).
TEST_F(FlexDataTest, BoundaryDegreesOfFreedomWithoutStiffnessFollowRigidly) {
  std::string knn = model.KNN();
  for (int column : {19, 22, 23, 24}) {
    const std::string card = "DMI,KNN," + std::to_string(column) + ",";
    const std::size_t at = knn.find(card);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = knn.find('\n', at);
    knn.replace(at, end - at, card + std::to_string(column) + ",0.");
  }
  bool ok = false;
  auto data = Load(model.Bulk(), knn + model.MNN() + model.GOT() + model.GOQ(), &ok);
  ASSERT_TRUE(ok) << ::testing::PrintToString(DeskMessages());
  const DVector before = data->gotColumns[1];
  ASSERT_TRUE(data->RepairZeroStiffnessDofs()) << ::testing::PrintToString(DeskMessages());
  const auto column = [&](int j) {
    std::vector<std::pair<int, double>> entries;
    for (unsigned r = 0; r < data->gotColumns[j].Size(); ++r)
      if (data->gotColumns[j][r] != 0.0) entries.push_back({static_cast<int>(r), data->gotColumns[j][r]});
    return entries;
  };
  using Entries = std::vector<std::pair<int, double>>;
  // x of point 4: x of point 3 (dof 12) and, through the spring k between them, x of point 2 (dof 6).
  EXPECT_EQ(column(0), (Entries{{6, 1.0}, {12, 1.0}}));
  // Point 3 lies at r = (−1, 0, 0) from point 4: a rotation about x turns it only; about y it moves z by
  // +1 per radian; about z it moves y by −1 per radian.
  EXPECT_EQ(column(3), (Entries{{15, 1.0}}));
  EXPECT_EQ(column(4), (Entries{{14, 1.0}, {16, 1.0}}));
  EXPECT_EQ(column(5), (Entries{{13, -1.0}, {17, 1.0}}));
  // Columns of degrees of freedom with stiffness stay as read.
  for (unsigned r = 0; r < before.Size(); ++r) EXPECT_EQ(data->gotColumns[1][r], before[r]);

  // A boundary point whose neighbour is another boundary point cannot be repaired.
  std::vector<FlexModelFiles::Column> cols;
  for (int j = 1; j <= 24; ++j) cols.push_back({j, {{j, j == 24 ? 0.0 : 100.0}}});
  const std::string bulk = model.Bulk(0, "").replace(model.Bulk(0, "").find("ASET1,123456,4"), 14, "ASET1,123456,3,4");
  GetInfoDesk()->SetTop(0);
  data = Load(bulk,
              model.Dmi("KNN", 24, 24, cols) + model.Dmi("MNN", 24, 24, cols) + "DMI,GOT,0,6,1,1,,12,12\nDMI,GOQ,0,6,1,1,,12,0\n",
              &ok);
  ASSERT_TRUE(ok) << ::testing::PrintToString(DeskMessages());
  EXPECT_FALSE(data->RepairZeroStiffnessDofs());
  EXPECT_EQ(OnlyMessage(), (DeskEntry{3300, 97, {"3", "2"}}));
}

// Cut and damaged files are refused or read, never more: every read stays inside its matrices (the
// sanitized build of this suite checks the memory).
TEST_F(FlexDataTest, CutAndDamagedFilesNeverCrash) {
  const std::string bulk = model.Bulk(1), punch = model.Punch();
  std::mt19937 rng(7);
  const char bytes[] = " ,.*+-$0123456789EGRIDTHRU\n\t";
  int loaded = 0;
  for (int round = 0; round < 240; ++round) {
    std::string b = bulk, p = punch;
    std::string& target = round % 2 ? p : b;
    if (round < 80) {
      target.resize(rng() % target.size());
    } else {
      for (int k = 0; k < 4; ++k) target[rng() % target.size()] = bytes[rng() % (sizeof bytes - 1)];
    }
    GetInfoDesk()->SetTop(0);
    bool ok = false;
    auto data = Load(b, p, &ok);
    if (!ok) continue;
    ++loaded;
    MIC mic;
    data->GetMassProperties(mic);
    data->ComputeScales();
    UnitsScaleRecord f;
    f.length = 0.5;
    data->ChangeUnits(f);
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// The example's finite-element files, cut short at a few hundred lengths and with a few hundred bytes
// changed: every copy reads or is refused, never crashes or hangs, and a copy that reads with fewer grid
// points, elements or modes than the whole files (or a cut one whose data differ) says so.
TEST_F(FlexDataTest, CutAndChangedExampleFilesReadWholeOrSaySo) {
  const std::string bulk = ReadFile(SourceDir() / "examples/flex/cantilever.bdf");
  const std::string punch = ReadFile(SourceDir() / "examples/flex/cantilever.pch");
  bool ok = false;
  const auto whole = Load(bulk, punch, &ok);
  ASSERT_TRUE(ok);
  const auto shape = [](const FlexBodyData& d) {
    return std::to_string(d.nodes.Count()) + " points, " + std::to_string(d.elements.size()) + " elements, " +
           std::to_string(d.modeCount) + " modes";
  };
  const auto same = [&](const FlexBodyData& d) {
    if (shape(d) != shape(*whole) || d.goqColumns.size() != whole->goqColumns.size()) return false;
    for (std::size_t j = 0; j < d.goqColumns.size(); ++j)
      for (std::size_t i = 0; i < d.goqColumns[j].Size(); ++i)
        if (d.goqColumns[j][i] != whole->goqColumns[j][i]) return false;
    return true;
  };
  std::mt19937 random(20261217u);
  int refused = 0, read = 0;
  for (const bool inPunch : {true, false}) {
    const std::string& good = inPunch ? punch : bulk;
    const int cuts = inPunch ? 250 : 120;
    for (int k = 0; k < cuts + 150; ++k) {
      std::string bytes = good;
      std::size_t at = 0;
      const bool cut = k < cuts;
      if (cut) {
        bytes.resize(good.size() * static_cast<std::size_t>(k) / static_cast<std::size_t>(cuts));
      } else {
        at = random() % bytes.size();
        bytes[at] = "0123456789.,-+E \nx"[random() % 18];
      }
      SCOPED_TRACE((inPunch ? "punch " : "bulk ") + std::string(cut ? "cut at " : "changed, copy ") +
                   std::to_string(cut ? bytes.size() : static_cast<std::size_t>(k)));
      GetInfoDesk()->SetTop(0);
      const auto data = inPunch ? Load(bulk, bytes, &ok) : Load(bytes, punch, &ok);
      const bool told = !DeskMessages().empty();
      if (!ok) {
        ++refused;
        EXPECT_TRUE(told) << "refused without a word";
        continue;
      }
      ++read;
      const bool less = data->nodes.Count() < whole->nodes.Count() || data->elements.size() < whole->elements.size() ||
                        data->modeCount < whole->modeCount;
      // A changed card name makes another card, which the reader passes over as it passes over every card
      // it does not take (properties, materials): that loss has nothing to tell it from a real file.
      const std::size_t lineStart = at == 0 ? 0 : bytes.rfind('\n', at - 1) + 1;
      const bool inName = !cut && !inPunch && at - lineStart < std::min<std::size_t>(8, bytes.find_first_of(",\n", lineStart) - lineStart + 1);
      if ((less && !inName) || (cut && !same(*data))) { EXPECT_TRUE(told) << "read " << shape(*data) << " without a word"; }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace velto::test
