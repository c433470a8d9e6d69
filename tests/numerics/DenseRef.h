// Dense reference matrices for the block-matrix tests: plain row-major arrays with the textbook
// operations, random fills, and LAPACK through its Fortran symbols.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kvcore/matrix.h"
#include "numerics/Matrix6.h"
#include "numerics/TVector_r.h"

extern "C" {
void dgesv_(int* n, int* nrhs, double* a, int* lda, int* ipiv, double* b, int* ldb, int* info);
void dpotrf_(const char* uplo, int* n, double* a, int* lda, int* info);
void dpotri_(const char* uplo, int* n, double* a, int* lda, int* info);
void dsyev_(const char* jobz, const char* uplo, int* n, double* a, int* lda, double* w, double* work, int* lwork,
            int* info);
}

namespace dense {

struct Dense {
  int rows = 0, cols = 0;
  std::vector<double> a;

  Dense() = default;
  Dense(int r, int c, double fill = 0.0) : rows(r), cols(c), a(static_cast<size_t>(r) * c, fill) {}
  static Dense Identity(int n) {
    Dense d(n, n);
    for (int i = 0; i < n; ++i) d(i, i) = 1.0;
    return d;
  }
  double& operator()(int i, int j) { return a[static_cast<size_t>(i) * cols + j]; }
  double operator()(int i, int j) const { return a[static_cast<size_t>(i) * cols + j]; }
};

inline Dense operator*(const Dense& A, const Dense& B) {
  Dense C(A.rows, B.cols);
  for (int i = 0; i < A.rows; ++i)
    for (int k = 0; k < A.cols; ++k)
      for (int j = 0; j < B.cols; ++j) C(i, j) += A(i, k) * B(k, j);
  return C;
}
inline Dense operator+(Dense A, const Dense& B) {
  for (size_t k = 0; k < A.a.size(); ++k) A.a[k] += B.a[k];
  return A;
}
inline Dense operator-(Dense A, const Dense& B) {
  for (size_t k = 0; k < A.a.size(); ++k) A.a[k] -= B.a[k];
  return A;
}
inline Dense operator*(double x, Dense A) {
  for (double& v : A.a) v *= x;
  return A;
}
inline Dense Transpose(const Dense& A) {
  Dense T(A.cols, A.rows);
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j) T(j, i) = A(i, j);
  return T;
}
inline std::vector<double> Mul(const Dense& A, const std::vector<double>& x) {
  std::vector<double> y(A.rows, 0.0);
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j) y[i] += A(i, j) * x[j];
  return y;
}
inline double MaxAbs(const Dense& A) {
  double m = 0.0;
  for (double v : A.a) m = std::max(m, std::fabs(v));
  return m;
}
inline double MaxDiff(const Dense& A, const Dense& B) {
  if (A.rows != B.rows || A.cols != B.cols) return 1e300;
  double m = 0.0;
  for (size_t k = 0; k < A.a.size(); ++k) m = std::max(m, std::fabs(A.a[k] - B.a[k]));
  return m;
}
inline double MaxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (size_t k = 0; k < a.size(); ++k) m = std::max(m, std::fabs(a[k] - b[k]));
  return m;
}

// The 3x3 block (bi, bj) of a dense matrix, and the dense form of a 3x3 matrix.
inline Dense Block(const Dense& A, int r0, int c0, int r, int c) {
  Dense B(r, c);
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) B(i, j) = A(r0 + i, c0 + j);
  return B;
}
inline void SetBlock(Dense& A, int r0, int c0, const Dense& B) {
  for (int i = 0; i < B.rows; ++i)
    for (int j = 0; j < B.cols; ++j) A(r0 + i, c0 + j) = B(i, j);
}
inline Dense Of(const baseMatrix& m) {
  Dense d(3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d(i, j) = m.Get(i, j);
  return d;
}
inline Dense Of(const DMatrix& m) {
  Dense d(static_cast<int>(m.Rows()), static_cast<int>(m.Columns()));
  for (unsigned i = 0; i < m.Rows(); ++i)
    for (unsigned j = 0; j < m.Columns(); ++j) d(i, j) = m(i, j);
  return d;
}
inline Dense Tilde(const vector3& v) {
  Dense t(3, 3);
  t(0, 1) = -v.z;
  t(0, 2) = v.y;
  t(1, 0) = v.z;
  t(1, 2) = -v.x;
  t(2, 0) = -v.y;
  t(2, 1) = v.x;
  return t;
}
inline Dense BlockDiag(const Dense& T) {
  Dense R(6, 6);
  SetBlock(R, 0, 0, T);
  SetBlock(R, 3, 3, T);
  return R;
}

// The reference form of a 6x6 block matrix, read from its stored blocks (the symmetric class's
// lower-left block is the transpose of its upper-right one).
inline Dense Ref6(const baseMatrix6& m) {
  Dense d(6, 6);
  for (int k = 0; k < 4; ++k) {
    const baseMatrix* b = m.BlockAt(k);
    if (b) {
      SetBlock(d, 3 * (k / 2), 3 * (k % 2), Of(*b));
    } else if (k == 2 && m.GetKind() == 3) {
      SetBlock(d, 3, 0, Transpose(Of(*m.BlockAt(1))));
    }
  }
  return d;
}

// Any form expanded with its own PutInto at an offset inside a larger target; the border must stay
// untouched (checked by the caller through the sentinel value).
inline Dense Expand(const baseMatrix6_or_6H& m, int rows, int cols) {
  DMatrix t(static_cast<unsigned>(rows + 3), static_cast<unsigned>(cols + 4));
  for (unsigned k = 0; k < t.Size(); ++k) t.Data()[k] = 777.0;
  m.PutInto(t, 1, 2);
  Dense d(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) d(i, j) = t(i + 1, j + 2);
  int touchedOutside = 0;
  for (int i = 0; i < rows + 3; ++i)
    for (int j = 0; j < cols + 4; ++j) {
      const bool inside = i >= 1 && i < rows + 1 && j >= 2 && j < cols + 2;
      if (!inside && t(i, j) != 777.0) ++touchedOutside;
    }
  if (touchedOutside) d.rows = -1;  // makes every comparison fail
  return d;
}

class Rng {
 public:
  explicit Rng(unsigned seed) : g_(seed) {}
  double operator()() { return u_(g_); }
  vector3 V() { return {(*this)(), (*this)(), (*this)()}; }
  std::vector<double> Vec(int n) {
    std::vector<double> v(n);
    for (double& x : v) x = (*this)();
    return v;
  }
  // A random rotation (product of turns about the three axes).
  matrix Rotation() {
    const double a = 3 * (*this)(), b = 3 * (*this)(), c = 3 * (*this)();
    const matrix Rx = matrix::FromRows(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
    const matrix Ry = matrix::FromRows(std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b));
    const matrix Rz = matrix::FromRows(std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1);
    return Rx * Ry * Rz;
  }
  void Fill(baseMatrix& b) {
    switch (b.GetType()) {
      case mt_imatrix: static_cast<imatrix&>(b).s = (*this)(); break;
      case mt_dmatrix:
        for (double& x : static_cast<dmatrix&>(b).d) x = (*this)();
        break;
      case mt_smatrix:
        for (double& x : static_cast<smatrix&>(b).a) x = (*this)();
        break;
      default:
        for (auto& row : static_cast<matrix&>(b).a)
          for (double& x : row) x = (*this)();
        break;
    }
  }
  void Fill(DMatrix& m) {
    for (unsigned k = 0; k < m.Size(); ++k) m.Data()[k] = (*this)();
  }
  void Fill(baseMatrix6& m) {
    for (int k = 0; k < 4; ++k)
      if (baseMatrix* b = m.BlockAt(k)) Fill(*b);
  }
  // A random symmetric positive definite n x n matrix with eigenvalues spread over [1, cond].
  Dense Spd(int n, double cond) {
    Dense Q = Orthogonal(n);
    Dense D(n, n);
    for (int i = 0; i < n; ++i) D(i, i) = n == 1 ? 1.0 : std::pow(cond, static_cast<double>(i) / (n - 1));
    Dense A = Q * D * Transpose(Q);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) A(i, j) = A(j, i) = 0.5 * (A(i, j) + A(j, i));
    return A;
  }
  // A random orthogonal matrix (Gram–Schmidt of random columns).
  Dense Orthogonal(int n) {
    Dense Q(n, n);
    for (int j = 0; j < n; ++j) {
      std::vector<double> v = Vec(n);
      for (int p = 0; p < j; ++p) {
        double d = 0;
        for (int i = 0; i < n; ++i) d += v[i] * Q(i, p);
        for (int i = 0; i < n; ++i) v[i] -= d * Q(i, p);
      }
      double norm = 0;
      for (double x : v) norm += x * x;
      norm = std::sqrt(norm);
      for (int i = 0; i < n; ++i) Q(i, j) = v[i] / norm;
    }
    return Q;
  }

 private:
  std::mt19937 g_;
  std::uniform_real_distribution<double> u_{-1.0, 1.0};
};

// LAPACK references.
inline Dense LapackInverse(Dense A) {
  int n = A.rows, info = 0;
  std::vector<int> ipiv(n);
  Dense X = Dense::Identity(n);
  // Row-major A is Aᵀ for Fortran: solving Aᵀ·Y = I gives Y = A⁻ᵀ, whose row-major reading is A⁻¹.
  dgesv_(&n, &n, A.a.data(), &n, ipiv.data(), X.a.data(), &n, &info);
  return X;
}
inline Dense LapackSpdInverse(Dense A) {
  int n = A.rows, info = 0;
  dpotrf_("L", &n, A.a.data(), &n, &info);
  dpotri_("L", &n, A.a.data(), &n, &info);
  // The lower triangle in Fortran order is the upper one in row-major order.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) A(i, j) = A(j, i);
  return A;
}
// The 2-norm condition number of a symmetric matrix.
inline double SymCond(Dense A) {
  int n = A.rows, info = 0, lwork = 8 * n + 16;
  std::vector<double> w(n), work(lwork);
  dsyev_("N", "U", &n, A.a.data(), &n, w.data(), work.data(), &lwork, &info);
  double lo = 1e300, hi = 0;
  for (double x : w) {
    lo = std::min(lo, std::fabs(x));
    hi = std::max(hi, std::fabs(x));
  }
  return hi / lo;
}

}  // namespace dense
