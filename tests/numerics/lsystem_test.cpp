// Linear systems with rank checking and the damped Newton solver; the block matrix tree as a lone root.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "numerics/LSystem.h"
#include "numerics/RMatrixBloc.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/support/ProgramErrorOf.h"

namespace {

RMatrix Dense(const std::vector<std::vector<double>>& rows) {
  RMatrix m(static_cast<int>(rows.size()), static_cast<int>(rows.size()), 0);
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < rows[i].size(); ++j)
      if (rows[i][j] != 0.0) {
        m.crtElem(static_cast<int>(i), static_cast<int>(j));
        *m(m.nnM - 1) = rows[i][j];
      }
  return m;
}

struct DeskLevel {
  int start = GetInfoDesk()->GetCount();
  int Count() const { return GetInfoDesk()->GetCount() - start; }
  InfoDesk::Pending Last() const { return GetInfoDesk()->GetPending(GetInfoDesk()->GetCount() - 1); }
};

TEST(LSystemPlus, RankDeficientAndInconsistentSystems) {
  struct Case {
    std::vector<double> b;
    bool ok;
  };
  // row 2 repeats row 0: consistent when b2 = b0
  const Case cases[] = {{{3, 4, 3}, true}, {{3, 4, 5}, false}};
  for (const Case& c : cases) {
    LSystemPlus s(1e-10);
    s.SetMatrix(Dense({{1, 2}, {3, -1}, {1, 2}}));
    for (double x : c.b) s.AppendB(x);
    std::vector<int> notified;
    s.SetRowNotify([](void* ctx, int row) { static_cast<std::vector<int>*>(ctx)->push_back(row); }, &notified);
    DeskLevel desk;
    EXPECT_EQ(s.Solve(), c.ok);
    NVector x;
    s.X(x);
    // the independent rows hold: x = (11/7, 5/7)
    EXPECT_NEAR(x[0], 11.0 / 7.0, 1e-14);
    EXPECT_NEAR(x[1], 5.0 / 7.0, 1e-14);
    if (c.ok) {
      EXPECT_EQ(desk.Count(), 0);
      EXPECT_TRUE(notified.empty());
    } else {
      ASSERT_EQ(desk.Count(), 1);
      EXPECT_EQ(desk.Last().group, 5200);
      EXPECT_EQ(desk.Last().number, 0);
      ASSERT_EQ(notified.size(), 1u);
    }
  }
}

TEST(LSystemPlus, DecomposesOnceForManyRightSides) {
  LSystemPlus s(1e-10);
  s.SetMatrix(Dense({{4, 1}, {1, 3}}));
  s.AppendB(1);
  s.AppendB(2);
  ASSERT_TRUE(s.Solve());
  ASSERT_TRUE(s.Solve());
  s.ClearB();
  s.AppendB(5);
  s.AppendB(4);
  ASSERT_TRUE(s.Solve());
  EXPECT_EQ(s.Decompositions(), 1);
  NVector x;
  s.X(x);
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 1.0, 1e-15);
  LSystemPlus fresh(1e-10);
  EXPECT_EQ(ProgramErrorOf([&] { fresh.X(x); }), "LSystemPlus::X: Система еще не решена."_kv);
}

// F(x) = x² − a per component.
struct Parabola {
  NLSystemPlus* s;
  double a;
  int builds = 0;
};
bool BuildParabola(void* c, NVector* x) {
  auto* p = static_cast<Parabola*>(c);
  ++p->builds;
  RMatrix J(1, 1, 1);
  J.crtElem(0, 0);
  *J(0) = 2 * (*x)[0];
  p->s->ClearMatrix();
  p->s->SetMatrix(J);
  return true;
}
bool ResidualParabola(void* c, NVector* x) {
  auto* p = static_cast<Parabola*>(c);
  p->s->ClearF();
  p->s->AppendF((*x)[0] * (*x)[0] - p->a);
  return true;
}

TEST(NLSystemPlus, NewtonCasesAndFailures) {
  {  // x² − 4 from 1
    NLSystemPlus s(1e-10);
    Parabola p{&s, 4.0};
    s.SetFunction(&p, BuildParabola, ResidualParabola);
    s.AppendX(1.0);
    ASSERT_TRUE(s.Solve(false));
    NVector x;
    EXPECT_NEAR(s.X(x)[0], 2.0, 1e-10);
  }
  {  // already a solution: no iteration, one build with buildAtStart
    NLSystemPlus s(1e-10);
    Parabola p{&s, 4.0};
    s.SetFunction(&p, BuildParabola, ResidualParabola);
    s.AppendX(2.0);
    ASSERT_TRUE(s.Solve(true));
    EXPECT_EQ(p.builds, 1);
    EXPECT_TRUE(s.Converged());
  }
  {  // x² + 1 has no root: the step becomes too small or the iterations run out
    NLSystemPlus s(1e-10);
    Parabola p{&s, -1.0};
    s.SetFunction(&p, BuildParabola, ResidualParabola);
    s.AppendX(1.0);
    DeskLevel desk;
    EXPECT_FALSE(s.Solve(false));
    ASSERT_GE(desk.Count(), 1);
    EXPECT_EQ(desk.Last().group, 5200);
    EXPECT_TRUE(desk.Last().number == 2 || desk.Last().number == 3 || desk.Last().number == 1);
  }
  {  // a progress function that stops the run early: not converged, and the result says so
    NLSystemPlus s(1e-10);
    Parabola p{&s, 4.0};
    s.SetFunction(&p, BuildParabola, ResidualParabola);
    s.SetProgress([](int, double) { return false; });
    s.AppendX(1.0);
    EXPECT_FALSE(s.Solve(false));
    EXPECT_FALSE(s.Converged());
    NVector x;
    EXPECT_EQ(ProgramErrorOf([&] { s.X(x); }), "NLSystemPlus::X: Система еще не решена."_kv);
  }
  {  // failing residual and build functions
    NLSystemPlus s(1e-10);
    s.SetFunction(nullptr, [](void*, NVector*) { return false; }, [](void*, NVector*) { return false; });
    s.AppendX(1.0);
    DeskLevel desk;
    EXPECT_FALSE(s.Solve(false));
    EXPECT_EQ(desk.Last().number, 44);
  }
}

TEST(RMatrixBloc, LoneRootAndTreeChecks) {
  RMatrixBloc root;
  root << Dense({{2, 1}, {1, 3}});
  root.LUplus();
  NVector B(2);
  B[0] = 3, B[1] = 4;
  NVectorList X;
  SetVectorCount(X, 1);
  root.reduceBack(B, X);
  EXPECT_NEAR((*X.v[0])[0], 1.0, 1e-15);
  EXPECT_NEAR((*X.v[0])[1], 1.0, 1e-15);
  SetVectorCount(X, 2);
  EXPECT_EQ(ProgramErrorOf([&] { root.reduceBack(B, X); }),
            "RMatrixBloc::reduceBack: общее число матриц в блоке не равно числу векторов неизвестных."_kv);
  SetVectorCount(X, 0);
  // two children covering overlapping rows
  RMatrixBloc tree;
  tree << Dense({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  tree.growBlocs(2);
  tree.nBloc = 2;
  *tree.blocs[0] << Dense({{1, 0}, {0, 1}});
  *tree.blocs[1] << Dense({{1, 0}, {0, 1}});
  tree.offsets[0] = 0;
  tree.offsets[1] = 1;
  EXPECT_EQ(ProgramErrorOf([&] { tree.testBloc(); }), "RMatrixBloc::testBloc: перекрытие строк дочерних блоков."_kv);
  tree.offsets[1] = 2;
  EXPECT_EQ(ProgramErrorOf([&] { tree.testBloc(); }), "RMatrixBloc::testBloc: строки дочернего блока выходят за корневой."_kv);
}

}  // namespace
