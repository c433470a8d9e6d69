#include "numerics/NVector.h"

#include <cmath>

#include "kvcore/quaternion.h"
#include "kvcore/vector3.h"
#include "numerics/NumError.h"

namespace numerics_detail {

void NVectorTBadIndex(bool bracket) {
  ReportError(bracket ? "NVectorT::operator []: Некорректное значение  i"_kv
                      : "NVectorT::operator (): Некорректное значение  i"_kv);
}

void NVectorTBadSize() { ReportError("NVectorT::setN: nV < 0"); }

}  // namespace numerics_detail

NVector::NVector(int size) {
  if (size < 0) ReportError("NVector::NVector: nV < 0");
  if (size > 0) {
    v = new double[size];
    n = nmax = size;
    for (int i = 0; i < n; ++i) v[i] = 0.0;
  }
}

double& NVector::operator()(int i) {
  if (i < 0 || i >= n) ReportError("NVector::operator (): Некорректное значение  i"_kv);
  return v[i];
}

double NVector::operator()(int i) const {
  if (i < 0 || i >= n) ReportError("NVector::operator (): Некорректное значение  i"_kv);
  return v[i];
}

double& NVector::operator[](int i) {
  if (i < 0 || i >= n) ReportError("NVector::operator []: Некорректное значение  i"_kv);
  return v[i];
}

double NVector::operator[](int i) const {
  if (i < 0 || i >= n) ReportError("NVector::operator []: Некорректное значение  i"_kv);
  return v[i];
}

int NVector::setN(int newN) {
  if (newN < 0) ReportError("NVector::setN: nV < 0");
  if (nmax < newN) Reallocate(newN, false);
  n = newN;
  return n;
}

NVector& NVector::setN(int newN, double value) {
  setN(newN);
  return Fill(value);
}

NVector& NVector::Fill(double x) {
  for (int i = 0; i < n; ++i) v[i] = x;
  return *this;
}

NVector& NVector::operator+=(const NVector& o) {
  if (n != o.n) ReportError("NVector::operator +=: Не совпадают размеры векторов"_kv);
  for (int i = 0; i < n; ++i) v[i] += o.v[i];
  return *this;
}

NVector& NVector::operator-=(const NVector& o) {
  if (n != o.n) ReportError("NVector::operator -=: Не совпадают размеры векторов"_kv);
  for (int i = 0; i < n; ++i) v[i] -= o.v[i];
  return *this;
}

NVector& NVector::AddScalar(double x) {
  for (int i = 0; i < n; ++i) v[i] += x;
  return *this;
}

NVector& NVector::operator*=(double x) {
  for (int i = 0; i < n; ++i) v[i] *= x;
  return *this;
}

NVector& NVector::ScaleRange(int from, int to, double x) {
  for (int i = from; i < to; ++i) v[i] *= x;
  return *this;
}

NVector& NVector::AddScaled(const NVector& o, double x) {
  int common;
  if (n < o.n) {
    if (nmax < o.n) Reallocate(o.n, true);
    for (int i = n; i < o.n; ++i) v[i] = x * o.v[i];
    common = n;
    n = o.n;
  } else {
    common = o.n;
  }
  for (int i = 0; i < common; ++i) v[i] = v[i] + x * o.v[i];
  return *this;
}

NVector& NVector::CopyRange(const NVector& src, int dst0, int src0) {
  const int a = n - dst0;
  const int b = src.n - src0;
  const int count = a < b ? a : b;
  for (int k = 0; k < count; ++k) v[dst0 + k] = src.v[src0 + k];
  return *this;
}

double NVector::MaxAbs() const {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(v[i]);
    if (a > m) m = a;
  }
  return m;
}

int NVector::FindNonFinite() const {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return i;
  return -1;
}

NVector& NVector::Reserve(int k) {
  if (nmax >= n + k) return *this;
  Reallocate(n + k + nmax / 2, true);
  return *this;
}

NVector& NVector::Append(double x) {
  Reserve(1);
  v[n++] = x;
  return *this;
}

NVector& NVector::AppendVector(const NVector& o) {
  const int count = o.n;  // o may be this vector: its buffer is then the grown one
  Reserve(count);
  for (int i = 0; i < count; ++i) v[n + i] = o.v[i];
  n += count;
  return *this;
}

NVector& NVector::AppendVector3(const vector3& a) {
  Reserve(3);
  v[n++] = a.x;
  v[n++] = a.y;
  v[n++] = a.z;
  return *this;
}

NVector& NVector::AppendQuaternion(const quaternion& q) {
  Reserve(4);
  for (int i = 0; i < 4; ++i) v[n++] = q[i];
  return *this;
}

vector3& NVector::GetVector3(int& pos, vector3& out) const {
  out.Set(v[pos], v[pos + 1], v[pos + 2]);
  pos += 3;
  return out;
}

quaternion& NVector::GetQuaternion(int& pos, quaternion& out) const {
  for (int i = 0; i < 4; ++i) out[i] = v[pos + i];
  pos += 4;
  return out;
}

NVector NVector::operator-() const {
  NVector r(*this);
  for (int i = 0; i < r.n; ++i) r.v[i] = -r.v[i];
  return r;
}

NVector NVector::operator*(double x) const {
  NVector r(*this);
  r *= x;
  return r;
}

NVector& AbsElem(const NVector& a, NVector& out) {
  out.setN(a.n);
  for (int i = 0; i < a.n; ++i) out.v[i] = std::fabs(a.v[i]);
  return out;
}

NVector& divElem(const NVector& a, const NVector& b, NVector& c) {
  if (a.n != b.n) ReportError("NVector::divElem(): Не совпадают размеры векторов"_kv);
  c.setN(a.n);
  for (int i = 0; i < a.n; ++i) c.v[i] = a.v[i] / b.v[i];
  return c;
}
