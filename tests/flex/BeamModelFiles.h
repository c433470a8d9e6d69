// A slender steel beam on the x axis as a finite-element model written to NASTRAN files: N two-node
// Euler–Bernoulli beam elements (axial, torsion and bending in both planes), lumped masses ρA·Le per
// point (half at the ends) with the rotary inertia of the section, the two end points as the boundary
// set (root, then tip: they carry the highest identifiers). The superelement matrices are computed here
// with LAPACK, independently of the program: GOT = −K_oo⁻¹ K_ot, and GOQ the lowest fixed-interface
// modes of (K_oo, M_oo), normalised to unit modal mass. KAA and MAA are not written.
//
// Closed forms (Euler–Bernoulli): cantilever ω_k = (β_k L)² √(EI/(ρA L⁴)), β_k L = 1.875104, 4.694091,
// 7.854757; free–free β_k L = 4.730041, 7.853205; static tip deflection under P: P L³ / (3 EI).
#pragma once

#include "tests/flex/FlexModelFiles.h"

#include <cmath>
#include <string>
#include <vector>

extern "C" {
void dsygv_(int* itype, char* jobz, char* uplo, int* n, double* a, int* lda, double* b, int* ldb, double* w,
            double* work, int* lwork, int* info);
void dposv_(char* uplo, int* n, int* nrhs, double* a, int* lda, double* b, int* ldb, int* info);
void dsyev_(char* jobz, char* uplo, int* n, double* a, int* lda, double* w, double* work, int* lwork, int* info);
}

namespace velto::test {

// All eigenvalues of the symmetric matrix A (n x n, row or column order alike), ascending.
inline std::vector<double> LapackEigenvalues(std::vector<double> A, int n) {
  std::vector<double> w(n);
  int lwork = 8 * n + 8, info = 0;
  std::vector<double> work(lwork);
  char jobz = 'N', uplo = 'U';
  dsyev_(&jobz, &uplo, &n, A.data(), &n, w.data(), work.data(), &lwork, &info);
  return info == 0 ? w : std::vector<double>();
}

// The eigenvalues of K x = λ M x (n x n, symmetric, M positive definite), ascending; empty on failure.
inline std::vector<double> LapackEigenvalues(std::vector<double> K, std::vector<double> M, int n) {
  std::vector<double> w(n);
  int itype = 1, lwork = 8 * n + 8, info = 0;
  std::vector<double> work(lwork);
  char jobz = 'N', uplo = 'U';
  dsygv_(&itype, &jobz, &uplo, &n, K.data(), &n, M.data(), &n, w.data(), work.data(), &lwork, &info);
  return info == 0 ? w : std::vector<double>();
}

struct BeamModelFiles {
  int elements = 40;
  double length = 1.0;
  double E = 2.1e11, G = 2.1e11 / 2.6;
  double rho = 7850.0;
  double side = 0.01;  // square section
  int modes = 8;       // fixed-interface modes written
  bool tipInBoundary = true;  // the tip is a boundary point beside the root

  double Area() const { return side * side; }
  double I() const { return side * side * side * side / 12.0; }
  double EI() const { return E * I(); }
  double RhoA() const { return rho * Area(); }
  double Mass() const { return RhoA() * length; }
  // The closed-form frequencies (rad/s) for β L.
  double Omega(double betaL) const { return betaL * betaL * std::sqrt(EI() / (RhoA() * std::pow(length, 4))); }
  double TipDeflection(double P) const { return P * length * length * length / (3.0 * EI()); }

  int Points() const { return elements + 1; }
  int n() const { return 6 * Points(); }
  int a() const { return tipInBoundary ? 12 : 6; }
  int o() const { return n() - a(); }
  // The program's point order: the interior points from the root on, then the root (x = 0), then the
  // tip (x = L) when it is a boundary point.
  int ProgramIndex(int i) const {
    if (!tipInBoundary) return i == 0 ? elements : i - 1;
    return i == 0 ? elements - 1 : (i == elements ? elements : i - 1);
  }
  double X(int programIndex) const {
    for (int i = 0; i <= elements; ++i)
      if (ProgramIndex(i) == programIndex) return length * i / elements;
    return 0.0;
  }

  // Global matrices in the program's degree-of-freedom order (row-major n x n; M diagonal).
  std::vector<double> K, M;
  std::vector<double> got;                  // o x 12, column-major
  std::vector<double> goq;                  // o x modes, column-major
  std::vector<double> lambda;               // fixed-interface eigenvalues

  bool Build() {
    const int N = n();
    K.assign(static_cast<std::size_t>(N) * N, 0.0);
    M.assign(static_cast<std::size_t>(N), 0.0);
    const double le = length / elements;
    const double EA = E * Area(), GJ = G * 0.1406 * std::pow(side, 4), EIv = EI();
    for (int e = 0; e < elements; ++e) {
      const int a = 6 * ProgramIndex(e), b = 6 * ProgramIndex(e + 1);
      const int dof[12] = {a, a + 1, a + 2, a + 3, a + 4, a + 5, b, b + 1, b + 2, b + 3, b + 4, b + 5};
      double k[12][12] = {};
      auto pair = [&](int i, int j, double v) {
        k[i][i] += v, k[j][j] += v, k[i][j] -= v, k[j][i] -= v;
      };
      pair(0, 6, EA / le);
      pair(3, 9, GJ / le);
      const double c = EIv / (le * le * le), L = le;
      // Bending in the x-y plane: (uy, θz) at both ends.
      const int vy[4] = {1, 5, 7, 11};
      const double By[4][4] = {{12, 6 * L, -12, 6 * L}, {6 * L, 4 * L * L, -6 * L, 2 * L * L},
                               {-12, -6 * L, 12, -6 * L}, {6 * L, 2 * L * L, -6 * L, 4 * L * L}};
      // Bending in the x-z plane: (uz, θy), θy = −dw/dx.
      const int vz[4] = {2, 4, 8, 10};
      const double Bz[4][4] = {{12, -6 * L, -12, -6 * L}, {-6 * L, 4 * L * L, 6 * L, 2 * L * L},
                               {-12, 6 * L, 12, 6 * L}, {-6 * L, 2 * L * L, 6 * L, 4 * L * L}};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          k[vy[i]][vy[j]] += c * By[i][j];
          k[vz[i]][vz[j]] += c * Bz[i][j];
        }
      for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) K[static_cast<std::size_t>(dof[i]) * N + dof[j]] += k[i][j];
    }
    for (int i = 0; i <= elements; ++i) {
      const double m = RhoA() * le * (i == 0 || i == elements ? 0.5 : 1.0);
      const double j = m * side * side / 12.0;  // ρ I per length times the share
      const int p = 6 * ProgramIndex(i);
      M[p] = M[p + 1] = M[p + 2] = m;
      M[p + 3] = 2 * j, M[p + 4] = j, M[p + 5] = j;
    }
    // GOT = −K_oo⁻¹ K_ot.
    int no = o(), na = a(), info = 0;
    std::vector<double> Koo(static_cast<std::size_t>(no) * no);
    for (int i = 0; i < no; ++i)
      for (int j = 0; j < no; ++j) Koo[static_cast<std::size_t>(j) * no + i] = K[static_cast<std::size_t>(i) * N + j];
    got.assign(static_cast<std::size_t>(no) * na, 0.0);
    for (int j = 0; j < na; ++j)
      for (int i = 0; i < no; ++i) got[static_cast<std::size_t>(j) * no + i] = -K[static_cast<std::size_t>(i) * N + no + j];
    std::vector<double> factor = Koo;
    char uplo = 'U';
    dposv_(&uplo, &no, &na, factor.data(), &no, got.data(), &no, &info);
    if (info != 0) return false;
    // Fixed-interface modes.
    std::vector<double> Moo(static_cast<std::size_t>(no) * no, 0.0);
    for (int i = 0; i < no; ++i) Moo[static_cast<std::size_t>(i) * no + i] = M[i];
    std::vector<double> w(no);
    int itype = 1, lwork = 8 * no;
    std::vector<double> work(lwork);
    char jobz = 'V';
    std::vector<double> A = Koo;
    dsygv_(&itype, &jobz, &uplo, &no, A.data(), &no, Moo.data(), &no, w.data(), work.data(), &lwork, &info);
    if (info != 0) return false;
    lambda.assign(w.begin(), w.begin() + modes);
    goq.assign(A.begin(), A.begin() + static_cast<std::size_t>(no) * modes);
    return true;
  }

  std::string Bulk() const {
    std::string s = "SOL 103\nCEND\nBEGIN BULK\n";
    FlexModelFiles f;
    for (int p = 0; p < Points(); ++p) s += "GRID," + std::to_string(p + 1) + ",," + f.Num(X(p)) + ",0.,0.\n";
    for (int e = 0; e < elements; ++e)
      s += "CBAR," + std::to_string(e + 1) + ",1," + std::to_string(ProgramIndex(e) + 1) + "," +
           std::to_string(ProgramIndex(e + 1) + 1) + ",0.,1.,0.\n";
    s += tipInBoundary ? "ASET1,123456," + std::to_string(elements) + "," + std::to_string(elements + 1) + "\n"
                       : "ASET1,123456," + std::to_string(elements + 1) + "\n";
    return s + "ENDDATA\n";
  }

  std::string Punch() const {
    FlexModelFiles f;
    const int N = n(), no = o();
    std::vector<FlexModelFiles::Column> knn, mnn, gotCols, goqCols;
    for (int j = 0; j < N; ++j) {
      FlexModelFiles::Column c{j + 1, {}};
      for (int i = 0; i < N; ++i) {
        const double v = K[static_cast<std::size_t>(i) * N + j];
        if (v != 0.0 || i == j) c.entries.push_back({i + 1, v});
      }
      knn.push_back(c);
      mnn.push_back({j + 1, {{j + 1, M[j]}}});
    }
    for (int j = 0; j < a(); ++j) {
      FlexModelFiles::Column c{j + 1, {}};
      for (int i = 0; i < no; ++i) c.entries.push_back({i + 1, got[static_cast<std::size_t>(j) * no + i]});
      gotCols.push_back(c);
    }
    for (int j = 0; j < modes; ++j) {
      FlexModelFiles::Column c{j + 1, {}};
      for (int i = 0; i < no; ++i) c.entries.push_back({i + 1, goq[static_cast<std::size_t>(j) * no + i]});
      goqCols.push_back(c);
    }
    return f.Dmi("KNN", N + modes, N + modes, knn) + f.Dmi("MNN", N + modes, N + modes, mnn) +
           f.Dmi("GOT", no, a(), gotCols) + f.Dmi("GOQ", no, modes, goqCols);
  }
};

}  // namespace velto::test
