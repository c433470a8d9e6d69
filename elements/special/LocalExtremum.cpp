#include "elements/special/LocalExtremum.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "numerics/Tolerance.h"

#include <cmath>

LocalExtremum::LocalExtremum(double tolerance) : NLSystemPlus(tolerance) {
  K_.Init();
  SetFunction(this, &LocalExtremum::Jacobian, &LocalExtremum::Residual);
}

void LocalExtremum::SetFunctions(void* user, FirstOrder first, SecondOrder second) {
  user_ = user;
  first_ = first;
  second_ = second;
}

bool LocalExtremum::Solve() {
  structure_ = false;
  if (!NLSystemPlus::Solve(true)) {
    GetInfoDesk()->Add(5200, 47);
    return false;
  }
  return true;
}

bool LocalExtremum::Residual(void* self, NVector* zp) {
  auto& s = *static_cast<LocalExtremum*>(self);
  NVector& z = *zp;
  if (!s.first_ || !s.first_(s.user_, z, s.dF_, s.dG_, s.G_)) {
    GetInfoDesk()->Add(5200, 48);
    return false;
  }
  if (!s.structure_) {
    s.n_ = s.dF_.n;
    s.m_ = s.G_.n;
    if (s.m_ >= s.n_)
      ReportError("LocalExtremum::calc_F_NLS_THIS: Количество ограничений превышает число неизвестных"_kv);
  }
  const int n = s.n_, m = s.m_;
  if (s.dG_.n != n * m) ReportError("LocalExtremum::calc_F_NLS_THIS: некорректная размерность dG"_kv);
  if (z.n < n + m) {
    // The multipliers are not there yet: start them at the scale of the derivatives.
    if (!s.second_ || !s.second_(s.user_, z, s.ddF_, s.ddG_, s.dG_)) {
      GetInfoDesk()->Add(5200, 49);
      return false;
    }
    const int block = n * (n + 1) / 2;
    if (s.ddF_.n != block) ReportError("LocalExtremum::calc_F_NLS_THIS: некорректная размерность ddF"_kv);
    if (s.ddG_.n != block * m) ReportError("LocalExtremum::calc_F_NLS_THIS: некорректная размерность ddG"_kv);
    const double S = std::fmax(s.ddF_.MaxAbs(), s.dG_.MaxAbs());
    for (int q = 0; q < m; ++q) {
      double h = 0.0;
      for (int k = 0; k < block; ++k) h = std::fmax(h, std::fabs(s.ddG_.v[q * block + k]));
      z.Append(IsZero(h) ? 0.0 : S / h);
    }
  }
  s.ClearF();
  for (int i = 0; i < n; ++i) {
    double r = s.dF_.v[i];
    for (int q = 0; q < m; ++q) r += z.v[n + q] * s.dG_.v[q * n + i];
    s.AppendF(r);
  }
  for (int q = 0; q < m; ++q) s.AppendF(s.G_.v[q]);
  return true;
}

bool LocalExtremum::Jacobian(void* self, NVector* zp) {
  auto& s = *static_cast<LocalExtremum*>(self);
  const NVector& z = *zp;
  if (!s.second_ || !s.second_(s.user_, z, s.ddF_, s.ddG_, s.dG_)) {
    GetInfoDesk()->Add(5200, 49);
    return false;
  }
  s.ClearMatrix();
  const int block = s.ddF_.n;
  if (!s.structure_) {
    // The sizes give n and m; the elements are created in the order the values are written below.
    s.K_.clear();
    const int n = (static_cast<int>(std::sqrt(8.0 * block + 1) + 0.2) - 1) / 2;
    if (n <= 0 || n * (n + 1) / 2 != block)
      ReportError("LocalExtremum::calc_F_NLS_THIS: некорректная размерность ddF"_kv);
    const int m = s.dG_.n / n;
    if (n * m != s.dG_.n) ReportError("LocalExtremum::calc_F_NLS_THIS: некорректная размерность dG"_kv);
    if (block * m != s.ddG_.n) ReportError("LocalExtremum::calc_F_NLS_THIS: некорректная размерность ddG"_kv);
    s.n_ = n;
    s.m_ = m;
    s.K_ << (n + m);
    for (int i = 0; i < n; ++i) {
      s.K_.crtElem(i, i);
      for (int j = i + 1; j < n; ++j) {
        s.K_.crtElem(i, j);
        s.K_.crtElem(j, i);
      }
    }
    for (int q = n; q < n + m; ++q)
      for (int i = 0; i < n; ++i) {
        s.K_.crtElem(i, q);
        s.K_.crtElem(q, i);
      }
    s.structure_ = true;
  }
  const int n = s.n_, m = s.m_;
  if (z.n < n + m) ReportError("LocalExtremum::calc_F_NLS_THIS: некорректная размерность dG"_kv);
  int e = 0;
  int k = 0;  // packed index of (i, j), i ≤ j
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j, ++k) {
      double v = s.ddF_.v[k];
      for (int q = 0; q < m; ++q) v += z.v[n + q] * s.ddG_.v[q * block + k];
      *s.K_(e++) = v;
      if (j != i) *s.K_(e++) = v;
    }
  for (int q = 0; q < m; ++q)
    for (int i = 0; i < n; ++i) {
      *s.K_(e++) = s.dG_.v[q * n + i];
      *s.K_(e++) = s.dG_.v[q * n + i];
    }
  s.SetMatrix(s.K_);
  return true;
}
