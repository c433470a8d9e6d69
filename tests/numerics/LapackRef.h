// LAPACK as the independent reference of the sparse and eigen tests: its Fortran symbols, and small
// wrappers over row-major dense matrices.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

extern "C" {
void dgesv_(int* n, int* nrhs, double* a, int* lda, int* ipiv, double* b, int* ldb, int* info);
void dgetrf_(int* m, int* n, double* a, int* lda, int* ipiv, int* info);
void dgetri_(int* n, double* a, int* lda, int* ipiv, double* work, int* lwork, int* info);
void dstev_(const char* jobz, int* n, double* d, double* e, double* z, int* ldz, double* work, int* info);
void dsyev_(const char* jobz, const char* uplo, int* n, double* a, int* lda, double* w, double* work, int* lwork,
            int* info);
void dgesvd_(const char* jobu, const char* jobvt, int* m, int* n, double* a, int* lda, double* s, double* u,
             int* ldu, double* vt, int* ldvt, double* work, int* lwork, int* info);
void dsygv_(int* itype, const char* jobz, const char* uplo, int* n, double* a, int* lda, double* b, int* ldb,
            double* w, double* work, int* lwork, int* info);
}

namespace lapack {

// Row-major n×m matrix.
struct Mat {
  int rows = 0, cols = 0;
  std::vector<double> a;
  Mat() = default;
  Mat(int r, int c) : rows(r), cols(c), a(static_cast<size_t>(r) * c, 0.0) {}
  double& operator()(int i, int j) { return a[static_cast<size_t>(i) * cols + j]; }
  double operator()(int i, int j) const { return a[static_cast<size_t>(i) * cols + j]; }
  std::vector<double> ColumnMajor() const {
    std::vector<double> c(a.size());
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) c[static_cast<size_t>(j) * rows + i] = (*this)(i, j);
    return c;
  }
};

inline std::vector<double> Mul(const Mat& A, const std::vector<double>& x) {
  std::vector<double> y(static_cast<size_t>(A.rows), 0.0);
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j) y[i] += A(i, j) * x[j];
  return y;
}

inline double MaxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

inline double MaxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) m = std::max(m, std::fabs(a[k] - b[k]));
  return m;
}

// Solution of the square system A x = b; empty when LAPACK finds A singular.
inline std::vector<double> Solve(const Mat& A, std::vector<double> b) {
  int n = A.rows, one = 1, info = 0;
  std::vector<double> c = A.ColumnMajor();
  std::vector<int> ipiv(static_cast<size_t>(n));
  dgesv_(&n, &one, c.data(), &n, ipiv.data(), b.data(), &n, &info);
  if (info != 0) return {};
  return b;
}

// Singular values, largest first.
inline std::vector<double> SingularValues(const Mat& A) {
  int m = A.rows, n = A.cols, lda = m, one = 1, info = 0, lwork = -1;
  std::vector<double> c = A.ColumnMajor(), s(static_cast<size_t>(std::min(m, n))), dummy(1);
  double q = 0;
  dgesvd_("N", "N", &m, &n, c.data(), &lda, s.data(), dummy.data(), &one, dummy.data(), &one, &q, &lwork, &info);
  lwork = static_cast<int>(q);
  std::vector<double> work(static_cast<size_t>(lwork));
  dgesvd_("N", "N", &m, &n, c.data(), &lda, s.data(), dummy.data(), &one, dummy.data(), &one, work.data(), &lwork,
          &info);
  return s;
}

// Numerical rank: singular values above rtol times the largest.
inline int Rank(const Mat& A, double rtol = 1e-9) {
  const std::vector<double> s = SingularValues(A);
  if (s.empty() || s[0] == 0.0) return 0;
  int r = 0;
  for (double x : s)
    if (x > rtol * s[0]) ++r;
  return r;
}

// Eigenvalues (ascending) of a symmetric matrix; vectors into Z (row k = eigenvector k) when given.
inline std::vector<double> SymEigen(const Mat& A, Mat* Z = nullptr) {
  int n = A.rows, info = 0, lwork = -1;
  std::vector<double> c = A.ColumnMajor(), w(static_cast<size_t>(n));
  double q = 0;
  dsyev_(Z ? "V" : "N", "U", &n, c.data(), &n, w.data(), &q, &lwork, &info);
  lwork = static_cast<int>(q);
  std::vector<double> work(static_cast<size_t>(lwork));
  dsyev_(Z ? "V" : "N", "U", &n, c.data(), &n, w.data(), work.data(), &lwork, &info);
  if (Z) {
    *Z = Mat(n, n);
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) (*Z)(k, i) = c[static_cast<size_t>(k) * n + i];
  }
  return w;
}

// Eigenvalues (ascending) of K x = λ M x, K symmetric and M symmetric positive definite; empty when
// LAPACK fails.
inline std::vector<double> GenSymEigen(const Mat& K, const Mat& M) {
  int itype = 1, n = K.rows, info = 0, lwork = -1;
  std::vector<double> a = K.ColumnMajor(), b = M.ColumnMajor(), w(static_cast<size_t>(n));
  double q = 0;
  dsygv_(&itype, "N", "U", &n, a.data(), &n, b.data(), &n, w.data(), &q, &lwork, &info);
  lwork = static_cast<int>(q);
  std::vector<double> work(static_cast<size_t>(lwork));
  dsygv_(&itype, "N", "U", &n, a.data(), &n, b.data(), &n, w.data(), work.data(), &lwork, &info);
  if (info != 0) return {};
  return w;
}

// Singular values (largest first) and right singular vectors (row k of Vt = vector k) of A.
inline std::vector<double> Svd(const Mat& A, Mat& Vt) {
  int m = A.rows, n = A.cols, lda = m, one = 1, info = 0, lwork = -1;
  std::vector<double> c = A.ColumnMajor(), s(static_cast<size_t>(std::min(m, n))), u(1),
      vt(static_cast<size_t>(n) * n);
  double q = 0;
  dgesvd_("N", "A", &m, &n, c.data(), &lda, s.data(), u.data(), &one, vt.data(), &n, &q, &lwork, &info);
  lwork = static_cast<int>(q);
  std::vector<double> work(static_cast<size_t>(lwork));
  dgesvd_("N", "A", &m, &n, c.data(), &lda, s.data(), u.data(), &one, vt.data(), &n, work.data(), &lwork, &info);
  Vt = Mat(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) Vt(i, j) = vt[static_cast<size_t>(j) * n + i];
  return s;
}

// Eigenvalues (ascending) of the symmetric tridiagonal matrix (d, e).
inline std::vector<double> TridiagEigen(std::vector<double> d, std::vector<double> e) {
  int n = static_cast<int>(d.size()), info = 0, one = 1;
  e.resize(static_cast<size_t>(std::max(n - 1, 1)));
  std::vector<double> work(1);
  double z = 0;
  dstev_("N", &n, d.data(), e.data(), &z, &one, work.data(), &info);
  return d;
}

// A random sparse matrix: each element present with probability `fill`, values uniform in (−1, 1);
// `diagonal` adds a diagonal term of that size (0 keeps the diagonal as drawn).
inline Mat RandomSparse(int n, double fill, double diagonal, std::mt19937& g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), p(0.0, 1.0);
  Mat A(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (p(g) < fill) A(i, j) = u(g);
  for (int i = 0; i < n; ++i)
    if (diagonal != 0.0) A(i, i) += (u(g) < 0 ? -1 : 1) * diagonal;
  return A;
}

}  // namespace lapack
