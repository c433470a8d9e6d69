// Weighted least squares against LAPACK and hand-computed fits, and the Gauss-Newton identification on
// models with known answers.
#include "studies/LeastSquares.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/numerics/LapackRef.h"
#include "tests/support/ProgramErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

extern "C" void dgels_(const char* trans, int* m, int* n, int* nrhs, double* a, int* lda, double* b, int* ldb,
                       double* work, int* lwork, int* info);

namespace {

class LeastSquaresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetInfoDesk()) CreateInfoDesk();
    GetInfoDesk()->SetTop(0);
  }
  void TearDown() override { GetInfoDesk()->SetTop(0); }
  static int Pending(int group, int number) {
    int n = 0;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto p = GetInfoDesk()->GetPending(i);
      if (p.group == group && p.number == number) ++n;
    }
    return n;
  }
};

// A dense row-major matrix as the sparse matrix of the solver (zeros not stored).
RMatrix Sparse(int rows, int cols, const std::vector<double>& a) {
  RMatrix m;
  for (int i = 0; i < rows; ++i) {
    m << 1;
    for (int j = 0; j < cols; ++j) {
      const double v = a[static_cast<std::size_t>(i) * cols + j];
      if (v == 0) continue;
      m.crtElem(i, j);
      *m(m.nnM - 1) = v;
    }
  }
  return m;
}

NVector Vec(const std::vector<double>& v) {
  NVector out;
  for (double x : v) out.Append(x);
  return out;
}

TEST_F(LeastSquaresTest, FitsAgreeWithHandComputedValues) {
  mvkMNK one(1e-12);
  one.SetA(Sparse(1, 1, {4}));
  one.B = Vec({3});
  one.SetP(Vec({2}));
  ASSERT_TRUE(one.run());
  EXPECT_NEAR(one.X(0), 0.75, 1e-15);
  EXPECT_NEAR(one.S, 0, 1e-15);
  // The line through (0, 1), (1, 3), (2, 5), (3, 7.5): X = (0.9, 2.15), S = 0.075; doubled variances
  // keep X and halve S.
  for (double p : {1.0, 2.0}) {
    mvkMNK line(1e-12);
    line.SetA(Sparse(4, 2, {1, 0, 1, 1, 1, 2, 1, 3}));
    line.B = Vec({1, 3, 5, 7.5});
    line.SetP(Vec({p, p, p, p}));
    ASSERT_TRUE(line.run());
    EXPECT_NEAR(line.X(0), 0.9, 1e-12);
    EXPECT_NEAR(line.X(1), 2.15, 1e-12);
    EXPECT_NEAR(line.S, 0.075 / p, 1e-12);
  }
}

// A weighted overdetermined problem of 40 rows and 6 unknowns against LAPACK's dgels on the rows scaled
// by 1/√P.
TEST_F(LeastSquaresTest, WeightedSolutionAgreesWithLapack) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1, 1), w(0.1, 3);
  const int m = 40, n = 6;
  std::vector<double> a(m * n), b(m), p(m);
  for (double& x : a) x = u(gen) * (u(gen) > -0.6 ? 1 : 0);
  for (double& x : b) x = u(gen);
  for (double& x : p) x = w(gen);
  mvkMNK mnk(1e-12);
  mnk.SetA(Sparse(m, n, a));
  mnk.B = Vec(b);
  mnk.SetP(Vec(p));
  ASSERT_TRUE(mnk.run());
  // LAPACK: column-major scaled matrix.
  std::vector<double> ac(m * n), bc(m);
  for (int i = 0; i < m; ++i) {
    const double s = 1 / std::sqrt(p[i]);
    for (int j = 0; j < n; ++j) ac[j * m + i] = a[i * n + j] * s;
    bc[i] = b[i] * s;
  }
  int mm = m, nn = n, one = 1, lwork = 1000, info = 0;
  std::vector<double> work(lwork);
  dgels_("N", &mm, &nn, &one, ac.data(), &mm, bc.data(), &mm, work.data(), &lwork, &info);
  ASSERT_EQ(info, 0);
  double s = 0;
  for (int i = n; i < m; ++i) s += bc[i] * bc[i];
  for (int j = 0; j < n; ++j) EXPECT_NEAR(mnk.X(j), bc[j], 1e-10) << j;
  EXPECT_NEAR(mnk.S, s, 1e-10);
}

TEST_F(LeastSquaresTest, RefusesWhatItCannotSolve) {
  struct Case {
    int rows, bn, pn;
    const char* error;
  } cases[] = {
      {0, 0, 0, "mvkMNK::run: A.N_Strings <= 0"},
      {2, 1, 2, "mvkMNK::run: B.N != A.N_Strings"},
      {2, 2, 3, "mvkMNK::run: P.N != A.N_Strings"},
  };
  for (const Case& c : cases) {
    mvkMNK mnk(1e-12);
    std::vector<double> a(static_cast<std::size_t>(c.rows), 1.0);
    mnk.SetA(Sparse(c.rows, 1, a));
    mnk.B = Vec(std::vector<double>(static_cast<std::size_t>(c.bn), 1.0));
    mnk.SetP(Vec(std::vector<double>(static_cast<std::size_t>(c.pn), 1.0)));
    EXPECT_EQ(ProgramErrorOf([&] { mnk.run(); }).str(), c.error);
  }
  mvkMNK empty(1e-12);
  RMatrix rowsOnly;
  rowsOnly << 2;
  empty.SetA(rowsOnly);
  empty.B = Vec({1, 1});
  empty.SetP(Vec({1, 1}));
  EXPECT_EQ(ProgramErrorOf([&] { empty.run(); }).str(), "mvkMNK::run: A.N_Columns <= 0");
  // More than 128 unknowns.
  mvkMNK wide(1e-12);
  wide.SetA(Sparse(1, 129, std::vector<double>(129, 1.0)));
  wide.B = Vec({1});
  wide.SetP(Vec({1}));
  EXPECT_FALSE(wide.run());
  EXPECT_EQ(Pending(5600, 4), 1);
  // Entries from 1e-200 to 1e200: the scaling would overflow; refused rather than solved with infinities.
  mvkMNK extreme(1e-12);
  extreme.SetA(Sparse(2, 2, {1e-200, 0, 0, 1e200}));
  extreme.B = Vec({1, 1});
  extreme.SetP(Vec({1, 1}));
  EXPECT_FALSE(extreme.run());
  EXPECT_EQ(Pending(5200, 1), 1);
}

// The model R_i = y_i − p0·exp(−p1·t_i) on t = 0 … 2 (step 0.1) with y from (2, 1.3).
struct ExpFit {
  std::vector<double> t, y;
  int sensitivityCalls = 0;
  bool failResiduals = false, failSensitivities = false;
  mvkIdentification* id = nullptr;
  static bool Residual(void* c, const NVector& x) {
    auto* f = static_cast<ExpFit*>(c);
    if (f->failResiduals) return false;
    f->id->ClearResiduals();
    for (std::size_t i = 0; i < f->t.size(); ++i) f->id->AppendResidual(f->y[i] - x(0) * std::exp(-x(1) * f->t[i]));
    return true;
  }
  static bool Sensitivity(void* c, const NVector& x) {
    auto* f = static_cast<ExpFit*>(c);
    ++f->sensitivityCalls;
    if (f->failSensitivities) return false;
    std::vector<double> a;
    for (double t : f->t) {
      a.push_back(-std::exp(-x(1) * t));
      a.push_back(x(0) * t * std::exp(-x(1) * t));
    }
    f->id->SetA(Sparse(static_cast<int>(f->t.size()), 2, a));
    return true;
  }
};

class IdentificationTest : public LeastSquaresTest {
 protected:
  void SetUp() override {
    LeastSquaresTest::SetUp();
    for (int i = 0; i <= 20; ++i) {
      fit.t.push_back(0.1 * i);
      fit.y.push_back(2 * std::exp(-1.3 * 0.1 * i));
    }
    fit.id = &id;
    id.SetCallbacks(&fit, &ExpFit::Sensitivity, &ExpFit::Residual);
    id.SetP(Vec(std::vector<double>(fit.t.size(), 1.0)));
    id.SetX0(Vec({1, 1}));
  }
  ExpFit fit;
  mvkIdentification id{1e-20};
};

TEST_F(IdentificationTest, ReachesTheParametersOfAnExactRecord) {
  ASSERT_TRUE(id.run());
  EXPECT_NEAR(id.Xcur(0), 2.0, 1e-8);
  EXPECT_NEAR(id.Xcur(1), 1.3, 1e-8);
  // Started at the answer: no sensitivities asked.
  mvkIdentification again(1e-20);
  fit.id = &again;
  fit.sensitivityCalls = 0;
  again.SetCallbacks(&fit, &ExpFit::Sensitivity, &ExpFit::Residual);
  again.SetP(Vec(std::vector<double>(fit.t.size(), 1.0)));
  again.SetX0(Vec({2, 1.3}));
  ASSERT_TRUE(again.run());
  EXPECT_EQ(fit.sensitivityCalls, 0);
}

TEST_F(IdentificationTest, LinearResidualsConvergeInOneStep) {
  // R = y − (p0 + p1·t): exact sensitivities, one iteration at step 1.
  struct Line {
    static bool Residual(void* c, const NVector& x) {
      auto* id = static_cast<mvkIdentification*>(c);
      id->ClearResiduals();
      const double y[] = {1, 3, 5, 7.5};
      for (int i = 0; i < 4; ++i) id->AppendResidual(y[i] - x(0) - x(1) * i);
      return true;
    }
    static bool Sensitivity(void* c, const NVector&) {
      static_cast<mvkIdentification*>(c)->SetA(Sparse(4, 2, {-1, 0, -1, -1, -1, -2, -1, -3}));
      return true;
    }
    static int Iterations(int iteration, double criterion, int* done) {
      *done = iteration;
      return 0;
    }
  };
  mvkIdentification line(1e-12);
  line.SetCallbacks(&line, &Line::Sensitivity, &Line::Residual);
  line.SetIterationFn(&Line::Iterations);
  line.SetP(Vec({1, 1, 1, 1}));
  line.SetX0(Vec({0, 0}));
  ASSERT_TRUE(line.run());
  EXPECT_NEAR(line.Xcur(0), 0.9, 1e-12);
  EXPECT_NEAR(line.Xcur(1), 2.15, 1e-12);
  EXPECT_NEAR(line.Scur, 0.075, 1e-12);
}

TEST_F(IdentificationTest, FailuresEndTheRunWithTheirMessages) {
  struct Stop {
    static int Undecided(int, double, int*) { return 0; }
    static int Abort(int, double, int*) { return -1; }
  };
  struct Case {
    const char* what;
    bool failResiduals, failSensitivities;
    mvkIdentification::IterationFn iteration;
    int message;  // desk 5200/message, -1 none
  } cases[] = {
      {"residuals", true, false, nullptr, 44},
      {"sensitivities", false, true, nullptr, 43},
      {"stopped undecided", false, false, &Stop::Undecided, 3},
      {"aborted", false, false, &Stop::Abort, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetInfoDesk()->SetTop(0);
    mvkIdentification run(1e-20);
    fit.id = &run;
    fit.failResiduals = c.failResiduals;
    fit.failSensitivities = c.failSensitivities;
    run.SetCallbacks(&fit, &ExpFit::Sensitivity, &ExpFit::Residual);
    run.SetIterationFn(c.iteration);
    run.SetP(Vec(std::vector<double>(fit.t.size(), 1.0)));
    run.SetX0(Vec({1, 1}));
    EXPECT_FALSE(run.run());
    EXPECT_EQ(GetInfoDesk()->GetCount(), c.message < 0 ? 0 : 1);
    if (c.message >= 0) {
      EXPECT_EQ(Pending(5200, c.message), 1);
    }
  }
}

}  // namespace
