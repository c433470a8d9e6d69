// Stiffness objects: the symmetric and the diagonal kind filled from their element parameters (units
// block by block, no negative diagonal element), the shapes of their matrices and the reference kind.
#include "tests/forces/ForceProjectFixture.h"

#include "elements/forces/Stiffness.h"
#include "numerics/Matrix6.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace velto::test {
namespace {

const char* const kNames[21] = {"k11", "k12", "k13", "k14", "k15", "k16", "k22", "k23", "k24", "k25", "k26",
                                "k33", "k34", "k35", "k36", "k44", "k45", "k46", "k55", "k56", "k66"};

// A symmetric stiffness "k" whose elements are 0 except those given (name → text).
std::string Symmetric(const std::map<std::string, std::string>& given) {
  std::string text = "stifness6x6 k=symmetric( ";
  for (int i = 0; i < 21; ++i) {
    auto it = given.find(kNames[i]);
    text += (i ? ", " : "") + (it == given.end() ? std::string("0") : it->second);
  }
  return text + " );\n";
}

// The dense 6×6 form of a matrix (column by column through its product).
std::array<std::array<double, 6>, 6> Dense(const baseMatrix6& m) {
  std::array<std::array<double, 6>, 6> out{};
  for (int c = 0; c < 6; ++c) {
    double in[6] = {0, 0, 0, 0, 0, 0}, col[6] = {0, 0, 0, 0, 0, 0};
    in[c] = 1.0;
    m.MulVector(in, col);
    for (int r = 0; r < 6; ++r) out[r][c] = col[r];
  }
  return out;
}

class StiffnessObjects : public ForceProjectFixture {
 protected:
  Stiffness6x6* K(const char* name = "k") { return dynamic_cast<Stiffness6x6*>(Find(name)); }
};

// Assembly of the symmetric matrix: k11 = 1000 alone gives K(1, 1) = 1000 and nothing else; k24 = 5
// gives K(2, 4) = K(4, 2) = 5; a plain number takes its block's units; k23 = −1 passes.
TEST_F(StiffnessObjects, SymmetricAssembly) {
  struct Case {
    std::map<std::string, std::string> given;
    std::vector<std::tuple<int, int, double>> cells;  // 1-based, both (i, j) and (j, i)
  };
  const Case cases[] = {
      {{{"k11", "1000 [N/m]"}}, {{1, 1, 1000.0}}},
      {{{"k24", "5 [N]"}}, {{2, 4, 5.0}}},
      {{{"k56", "7"}, {"k23", "-1 [N/m]"}, {"k13", "2"}}, {{5, 6, 7.0}, {2, 3, -1.0}, {1, 3, 2.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Symmetric(c.given));
    ASSERT_NE(OpenProject(Symmetric(c.given)), nullptr);
    Stiffness6x6* k = K();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetForm(), 0);
    EXPECT_FALSE(k->IsDiagonal());
    ASSERT_NE(k->GetMatrix(), nullptr);
    std::array<std::array<double, 6>, 6> want{};
    for (auto [i, j, v] : c.cells) want[i - 1][j - 1] = want[j - 1][i - 1] = v;
    EXPECT_EQ(Dense(*k->GetMatrix()), want);
    std::unique_ptr<baseMatrix6> fresh(k->NewMatrix());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetKind(), 3) << "symmetric";
    EXPECT_EQ(fresh->MaxAbs(), 0.0);
    CloseManager(m);
    m = nullptr;
  }
}

// The diagonal kind: six elements on the diagonal, a block-diagonal matrix for its users.
TEST_F(StiffnessObjects, DiagonalKind) {
  ASSERT_NE(OpenProject("stifness6x6 k=diagonal( 1 [N/m], 2 [N/m], 3 [N/m], 4 [N m], 5 [N m], 6 [N m] );\n"), nullptr);
  Stiffness6x6* k = K();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->GetForm(), 1);
  EXPECT_TRUE(k->IsDiagonal());
  std::array<std::array<double, 6>, 6> want{};
  for (int i = 0; i < 6; ++i) want[i][i] = i + 1.0;
  EXPECT_EQ(Dense(*k->GetMatrix()), want);
  std::unique_ptr<baseMatrix6> fresh(k->NewMatrix());
  EXPECT_EQ(fresh->GetKind(), 2) << "block-diagonal, not diagonal";
}

// Faults: a negative diagonal element (2500, 1) naming it; an element in the wrong units (2500, 0) with
// its name and the units it needs. An element taken away counts as zero (the matrix is filled, never
// left as it was).
TEST_F(StiffnessObjects, ChecksAndEmptyElements) {
  struct Case {
    std::map<std::string, std::string> given;
    DeskEntry message;
  };
  const Case cases[] = {
      {{{"k33", "-1 [N/m]"}}, {2500, 1, {"k", "k33"}}},
      {{{"k66", "-1 [N m]"}}, {2500, 1, {"k", "k66"}}},
      {{{"k14", "1 [N/m]"}}, {2500, 0, {"k", "k14", " [ kg m/ s2 ]"}}},
      {{{"k44", "1 [N]"}}, {2500, 0, {"k", "k44", " [ kg m2/ s2 ]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Symmetric(c.given));
    OpenQuietly(Symmetric(c.given));
    bool found = false;
    for (const DeskEntry& d : DeskMessages()) found = found || d == c.message;
    EXPECT_TRUE(found) << testing::PrintToString(DeskMessages());
    CloseManager(m);
    m = nullptr;
  }

  ASSERT_NE(OpenProject(Symmetric({{"k11", "1000 [N/m]"}, {"k22", "50 [N/m]"}})), nullptr);
  Stiffness6x6* k = K();
  k->SetParameter(0, nullptr, false);
  EXPECT_TRUE(k->Verify());
  std::array<std::array<double, 6>, 6> want{};
  want[1][1] = 50.0;
  EXPECT_EQ(Dense(*k->GetMatrix()), want);
}

// A reference stands for the object it names (through a chain of references) and carries no matrix.
TEST_F(StiffnessObjects, ReferenceStandsForItsTarget) {
  ASSERT_NE(OpenProject(Symmetric({{"k11", "1 [N/m]"}})), nullptr);
  StiffnessRef first, second;
  first.SetParameter(0, K(), false);
  second.SetParameter(0, &first, false);
  EXPECT_EQ(second.Dereference(), K());
  EXPECT_EQ(second.GetMatrix(), nullptr);
  EXPECT_EQ(second.NewMatrix(), nullptr);
  EXPECT_TRUE(second.Build());
  first.SetParameter(0, &second, false);
  EXPECT_EQ(second.Dereference(), &second) << "a loop stands for nothing";
  first.SetParameter(0, nullptr, false);
}

}  // namespace
}  // namespace velto::test
