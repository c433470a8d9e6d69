// Speed of the 6x6 block matrices: products with vectors, sums, frame changes and the symmetric
// inverse, with LAPACK's Cholesky inverse of the same dense 6x6 matrix for comparison; and the
// generalised mass-matrix inverse of a flexible body.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "numerics/GenMassInverse.h"
#include "numerics/Matrix6.h"
#include "numerics/Matrix6H.h"

extern "C" {
void dpotrf_(const char* uplo, int* n, double* a, int* lda, int* info);
void dpotri_(const char* uplo, int* n, double* a, int* lda, int* info);
}

namespace {

std::mt19937 g_rng(12345);
double R() { return std::uniform_real_distribution<double>(-1.0, 1.0)(g_rng); }

void Fill(baseMatrix& b) {
  switch (b.GetType()) {
    case mt_imatrix: static_cast<imatrix&>(b).s = R(); break;
    case mt_dmatrix:
      for (double& x : static_cast<dmatrix&>(b).d) x = R();
      break;
    case mt_smatrix:
      for (double& x : static_cast<smatrix&>(b).a) x = R();
      break;
    default:
      for (auto& row : static_cast<matrix&>(b).a)
        for (double& x : row) x = R();
  }
}

std::unique_ptr<baseMatrix6> Make(int kind) {
  std::unique_ptr<baseMatrix6> m(kind == 4 ? CreateMatrix6Like(4, 4, 4, 4) : CreateMatrix6(kind));
  for (int k = 0; k < 4; ++k)
    if (baseMatrix* b = m->BlockAt(k)) Fill(*b);
  return m;
}

// A well-conditioned symmetric positive definite 6x6 matrix.
void MakeSpd(smatrix6& s) {
  double a[6][6];
  for (auto& row : a)
    for (double& x : row) x = R();
  double spd[6][6] = {};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      for (int k = 0; k < 6; ++k) spd[i][j] += a[i][k] * a[j][k];
      if (i == j) spd[i][j] += 6.0;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      (*s.Block11())(i, j) = spd[i][j];
      (*s.Block22())(i, j) = spd[i + 3][j + 3];
      s.Block12()->a[i][j] = spd[i][j + 3];
    }
}

void BM_MulVector(benchmark::State& state) {
  auto m = Make(static_cast<int>(state.range(0)));
  double in[6] = {R(), R(), R(), R(), R(), R()}, out[6] = {};
  for (auto _ : state) {
    m->MulVector(in, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(m->GetKind() == 1 ? "dmatrix6" : m->GetKind() == 2 ? "bmatrix6" : m->GetKind() == 3 ? "smatrix6" : "matrix6");
}
BENCHMARK(BM_MulVector)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

void BM_MulVectorT(benchmark::State& state) {
  auto m = Make(static_cast<int>(state.range(0)));
  double in[6] = {R(), R(), R(), R(), R(), R()}, out[6] = {};
  for (auto _ : state) {
    m->MulVectorT(in, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MulVectorT)->Arg(3)->Arg(4);

void BM_AddIfFits(benchmark::State& state) {
  auto target = Make(4);
  auto other = Make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(target->AddIfFits(*other));
  }
}
BENCHMARK(BM_AddIfFits)->Arg(1)->Arg(3)->Arg(4);

void BM_Congruent(benchmark::State& state) {
  auto m = Make(static_cast<int>(state.range(0)));
  std::unique_ptr<baseMatrix6> out(CreateMatrix6Like(4, 4, 4, 4));
  const double a = 0.3, b = 1.1;
  const matrix T = matrix::FromRows(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1) *
                   matrix::FromRows(1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b));
  for (auto _ : state) {
    m->Congruent(T, *out);
    benchmark::DoNotOptimize(out->Block11());
  }
}
BENCHMARK(BM_Congruent)->Arg(3)->Arg(4);

void BM_Congruent2(benchmark::State& state) {
  auto m = Make(4);
  std::unique_ptr<baseMatrix6> out(CreateMatrix6Like(4, 4, 4, 4));
  const matrix T1 = matrix::FromRows(0, -1, 0, 1, 0, 0, 0, 0, 1), T2 = matrix::Identity();
  for (auto _ : state) {
    m->Congruent2(T1, T2, *out);
    benchmark::DoNotOptimize(out->Block11());
  }
}
BENCHMARK(BM_Congruent2);

void BM_InvertSmatrix6(benchmark::State& state) {
  smatrix6 a, out;
  MakeSpd(a);
  for (auto _ : state) {
    benchmark::DoNotOptimize(InvertSmatrix6(a, out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InvertSmatrix6);

void BM_LapackCholeskyInverse6(benchmark::State& state) {
  smatrix6 a;
  MakeSpd(a);
  double dense[36];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      const int bi = i / 3, bj = j / 3;
      dense[i * 6 + j] = bi == 0 && bj == 0   ? (*a.Block11())(i, j)
                         : bi == 1 && bj == 1 ? (*a.Block22())(i - 3, j - 3)
                         : bi == 0            ? a.Block12()->a[i][j - 3]
                                              : a.Block12()->a[j][i - 3];
    }
  double work[36];
  int n = 6, info = 0;
  for (auto _ : state) {
    for (int k = 0; k < 36; ++k) work[k] = dense[k];
    dpotrf_("L", &n, work, &n, &info);
    dpotri_("L", &n, work, &n, &info);
    benchmark::DoNotOptimize(work);
  }
}
BENCHMARK(BM_LapackCholeskyInverse6);

void BM_InvertGenMassMatrix(benchmark::State& state) {
  const int h = static_cast<int>(state.range(0));
  smatrix6H A, B;
  A.SetRigidPart(new smatrix6);
  A.Init(h, h);
  MakeSpd(*A.RigidSym());
  for (unsigned k = 0; k < A.transRows.Size(); ++k) A.transRows.Data()[k] = 0.1 * R();
  for (unsigned k = 0; k < A.rotRows.Size(); ++k) A.rotRows.Data()[k] = 0.1 * R();
  for (auto _ : state) {
    benchmark::DoNotOptimize(InvertGenMassMatrix(A, B));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InvertGenMassMatrix)->Arg(5)->Arg(20)->Arg(100);

void BM_Matrix6HMulVector(benchmark::State& state) {
  const int h = static_cast<int>(state.range(0));
  matrix6H m;
  m.SetRigidPart(CreateMatrix6Like(4, 4, 4, 4));
  m.Init(h, h);
  m.SetZero();
  std::vector<double> in(6 + h, 1.0), out(6 + h, 0.0);
  for (auto _ : state) {
    m.MulVector(in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Matrix6HMulVector)->Arg(20);

}  // namespace
