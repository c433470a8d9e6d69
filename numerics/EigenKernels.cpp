#include "numerics/EigenKernels.h"

#include <algorithm>
#include <cmath>

#include "kvcore/kvstring.h"
#include "numerics/NumError.h"

namespace {

// Below this magnitude a scale, a Householder norm or a rotation norm counts as zero in the SVD.
constexpr double kSvdZero = 1e-16;
// Sweeps allowed per eigenvalue or singular value.
constexpr int kMaxSweeps = 30;

}  // namespace

double Pythag(double a, double b) {
  const double aa = std::fabs(a);
  const double ab = std::fabs(b);
  if (aa < 1e-16) return ab;
  if (ab < 1e-16) return aa;
  if (aa > ab) {
    const double q = ab / aa;
    return aa * std::sqrt(1.0 + q * q);
  }
  const double q = aa / ab;
  return ab * std::sqrt(1.0 + q * q);
}

double SignOf(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

bool TridiagQL(const DVectorConstRange& dIn, const DVectorConstRange& eIn, const DVectorRange& d, DVectorList& Z) {
  const int m = static_cast<int>(dIn.Size());
  Z.resize(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    Z[i].Resize(static_cast<unsigned>(m));
    Z[i].SetZero();
    Z[i][static_cast<unsigned>(i)] = 1.0;
    d[static_cast<unsigned>(i)] = dIn[static_cast<unsigned>(i)];
  }
  if (m <= 1) return true;

  // Work copy of the off-diagonal with one spare entry at the end (always 0).
  std::vector<double> e(static_cast<size_t>(m), 0.0);
  for (int i = 0; i + 1 < m; ++i) e[i] = eIn[static_cast<unsigned>(i)];
  // A rotation whose norm underflows to zero ends the sweep early (the bulge has vanished).
  const auto nearZero = [](double r) { return r == 0.0; };

  for (int l = 0; l < m; ++l) {
    int iter = 0;
    int k;
    do {
      // A split where the off-diagonal element is negligible next to its two diagonal neighbours.
      for (k = l; k < m - 1; ++k) {
        const float dd = static_cast<float>(std::fabs(d[k]) + std::fabs(d[k + 1]));
        if (static_cast<float>(std::fabs(e[k]) + dd) == dd) break;
      }
      if (k == l) break;
      if (++iter == kMaxSweeps) return false;

      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = std::hypot(g, 1.0);
      g = d[k] - d[l] + e[l] / (g + SignOf(r, g));
      double s = 1.0, c = 1.0, p = 0.0;
      bool early = false;
      for (int i = k - 1; i >= l; --i) {
        const double f = s * e[i];
        const double b = c * e[i];
        r = std::hypot(f, g);
        e[i + 1] = r;
        if (nearZero(r)) {
          d[i + 1] -= p;
          e[k] = 0.0;
          early = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        DVector& zi = Z[i];
        DVector& zi1 = Z[i + 1];
        for (int j = 0; j < m; ++j) {
          const double a0 = zi[j];
          const double a1 = zi1[j];
          zi1[j] = s * a0 + c * a1;
          zi[j] = c * a0 - s * a1;
        }
      }
      if (early) continue;
      d[l] -= p;
      e[l] = g;
      e[k] = 0.0;
    } while (k != l);
  }
  return true;
}

namespace {

// Golub–Reinsch decomposition of the m × n row-major matrix a = U·diag(w)·Vᵀ: a is overwritten by U
// (m × n), w gets n singular values (nonnegative), v the n × n matrix V. m < n is allowed.
void GolubReinsch(std::vector<double>& a, int m, int n, std::vector<double>& w, std::vector<double>& v) {
  auto A = [&](int i, int j) -> double& { return a[static_cast<size_t>(i) * n + j]; };
  auto V = [&](int i, int j) -> double& { return v[static_cast<size_t>(i) * n + j]; };
  std::vector<double> rv1(static_cast<size_t>(n), 0.0);
  w.assign(static_cast<size_t>(n), 0.0);
  v.assign(static_cast<size_t>(n) * n, 0.0);
  double g = 0.0, scale = 0.0, anorm = 0.0;
  int l = 0;

  // Householder reduction to upper bidiagonal form: diagonal in w, superdiagonal in rv1[1..n-1].
  for (int i = 0; i < n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = scale = 0.0;
    double s = 0.0;
    if (i < m) {
      for (int k = i; k < m; ++k) scale += std::fabs(A(k, i));
      if (std::fabs(scale) >= kSvdZero) {
        for (int k = i; k < m; ++k) {
          A(k, i) /= scale;
          s += A(k, i) * A(k, i);
        }
        const double f = A(i, i);
        g = -SignOf(std::sqrt(s), f);
        const double h = f * g - s;
        A(i, i) = f - g;
        for (int j = l; j < n; ++j) {
          double t = 0.0;
          for (int k = i; k < m; ++k) t += A(k, i) * A(k, j);
          const double ff = t / h;
          for (int k = i; k < m; ++k) A(k, j) += ff * A(k, i);
        }
        for (int k = i; k < m; ++k) A(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0;
    if (i < m && i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(A(i, k));
      if (std::fabs(scale) >= kSvdZero) {
        for (int k = l; k < n; ++k) {
          A(i, k) /= scale;
          s += A(i, k) * A(i, k);
        }
        const double f = A(i, l);
        g = -SignOf(std::sqrt(s), f);
        const double h = f * g - s;
        A(i, l) = f - g;
        for (int k = l; k < n; ++k) rv1[k] = A(i, k) / h;
        for (int j = l; j < m; ++j) {
          double t = 0.0;
          for (int k = l; k < n; ++k) t += A(j, k) * A(i, k);
          for (int k = l; k < n; ++k) A(j, k) += t * rv1[k];
        }
        for (int k = l; k < n; ++k) A(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }

  // Right-hand transformations accumulated into V.
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (std::fabs(g) >= kSvdZero) {
        // Division in two steps keeps clear of underflow.
        for (int j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
        for (int j = l; j < n; ++j) {
          double t = 0.0;
          for (int k = l; k < n; ++k) t += A(i, k) * V(k, j);
          for (int k = l; k < n; ++k) V(k, j) += t * V(k, i);
        }
      }
      for (int j = l; j < n; ++j) V(i, j) = V(j, i) = 0.0;
    }
    V(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }

  // Left-hand transformations accumulated into U (in place of a).
  for (int i = std::min(m, n) - 1; i >= 0; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) A(i, j) = 0.0;
    if (std::fabs(g) >= kSvdZero) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        double t = 0.0;
        for (int k = l; k < m; ++k) t += A(k, i) * A(k, j);
        const double f = (t / A(i, i)) * g;
        for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
      }
      for (int j = i; j < m; ++j) A(j, i) *= g;
    } else {
      for (int j = i; j < m; ++j) A(j, i) = 0.0;
    }
    A(i, i) += 1.0;
  }

  // Diagonalisation of the bidiagonal form by implicit-shift QR, one singular value at a time.
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= kMaxSweeps; ++its) {
      bool cancel = true;
      int nm = 0;
      for (l = k; l >= 0; --l) {
        nm = l - 1;
        // rv1[0] is always 0, so the walk stops at l = 0 at the latest.
        if (std::fabs(rv1[l]) + anorm == anorm) {
          cancel = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (cancel) {
        // w[nm] is negligible: rotate rv1[l] away.
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          double h = Pythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int j = 0; j < m; ++j) {
            const double y = A(j, nm);
            const double z = A(j, i);
            A(j, nm) = y * c + z * s;
            A(j, i) = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {
        // Converged: make the singular value nonnegative.
        if (z < 0.0) {
          w[k] = -z;
          for (int j = 0; j < n; ++j) V(j, k) = -V(j, k);
        }
        break;
      }
      if (its == kMaxSweeps) break;  // keeps its last value
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = rv1[nm];
      double h = rv1[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = Pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + SignOf(g, f))) - h)) / x;
      double c = 1.0, s = 1.0;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = Pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int jj = 0; jj < n; ++jj) {
          const double xv = V(jj, j);
          const double zv = V(jj, i);
          V(jj, j) = xv * c + zv * s;
          V(jj, i) = zv * c - xv * s;
        }
        z = Pythag(f, h);
        w[j] = z;
        if (std::fabs(z) >= kSvdZero) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 0; jj < m; ++jj) {
          const double ya = A(jj, j);
          const double za = A(jj, i);
          A(jj, j) = ya * c + za * s;
          A(jj, i) = za * c - ya * s;
        }
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

}  // namespace

void SvdNullSpace(const DVectorList& rows, const DMatrix& M, bool asGiven, DVectorList& out) {
  out.clear();
  if (rows.empty()) return;
  const int n = static_cast<int>(rows[0].Size());
  const int s = static_cast<int>(rows.size());
  if (n == 0) return;
  for (const DVector& row : rows)
    if (static_cast<int>(row.Size()) != n) ReportError("SvdNullSpace: "_kv + "строки разной длины"_kv);
  if (!asGiven && (static_cast<int>(M.Rows()) != n || static_cast<int>(M.Columns()) != n))
    ReportError("SvdNullSpace: "_kv + "размер матрицы не равен длине строк"_kv);

  std::vector<double> a(static_cast<size_t>(s) * n, 0.0);
  DVector image(static_cast<unsigned>(n));
  for (int i = 0; i < s; ++i) {
    const DVector* row = &rows[i];
    if (!asGiven) {
      image.SetZero();
      MulAdd(M, rows[i], image);
      row = &image;
    }
    for (int j = 0; j < n; ++j) a[static_cast<size_t>(i) * n + j] = (*row)[static_cast<unsigned>(j)];
  }

  std::vector<double> w, v;
  GolubReinsch(a, s, n, w, v);

  double wmax = 0.0;
  for (double x : w) wmax = std::max(wmax, std::fabs(x));
  const double t = n * wmax * 1e-16;
  for (int j = 0; j < n; ++j) {
    // For a zero matrix every direction belongs to the null space.
    if (!(std::fabs(w[j]) < t) && wmax != 0.0) continue;
    DVector col(static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) col[static_cast<unsigned>(i)] = v[static_cast<size_t>(i) * n + j];
    out.push_back(col);
  }
}
