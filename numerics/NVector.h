// Growable vectors with checked element access.
//
// NVectorT<T> holds n elements of type T in a buffer of nmax (its capacity), owned by the vector and
// made with array new (elements are default-constructed: a string element starts empty). Sizes change
// exactly as asked by setN and assignment (the old contents are lost when the buffer must grow); only
// Append grows geometrically, to n + nmax/2 + 1. Element access through operator() and operator[]
// checks the index; a bad index or a negative size is a program error (ReportError), never returns.
//
// NVector is the vector of doubles of the integrators and the assembly: the same storage with the
// arithmetic the state vectors need and the packing of body states (AppendVector3, AppendQuaternion,
// GetVector3, GetQuaternion with a running position). Its arithmetic reaches the elements without
// index tests; only operator() and operator[] test.
#pragma once

#include <utility>

struct vector3;
struct quaternion;

namespace numerics_detail {
// Program errors of the vector templates (kept out of line so that this header stays light).
[[noreturn]] void NVectorTBadIndex(bool bracket);
[[noreturn]] void NVectorTBadSize();
}  // namespace numerics_detail

template <class T>
class NVectorT {
 public:
  int n = 0;         // elements in use
  int nmax = 0;      // capacity of the buffer
  T* v = nullptr;    // buffer of nmax elements; null while nmax is 0

  NVectorT() = default;
  NVectorT(const NVectorT& o) { CopyFrom(o); }
  NVectorT(NVectorT&& o) noexcept : n(o.n), nmax(o.nmax), v(o.v) {
    o.n = o.nmax = 0;
    o.v = nullptr;
  }
  ~NVectorT() { delete[] v; }

  NVectorT& operator=(const NVectorT& o) {
    if (this != &o) Assign(o);
    return *this;
  }
  NVectorT& operator=(NVectorT&& o) noexcept {
    if (this != &o) {
      delete[] v;
      n = o.n;
      nmax = o.nmax;
      v = o.v;
      o.n = o.nmax = 0;
      o.v = nullptr;
    }
    return *this;
  }

  int Count() const { return n; }
  int Capacity() const { return nmax; }
  T* Data() { return v; }
  const T* Data() const { return v; }

  T& operator()(int i) {
    if (i < 0 || i >= n) numerics_detail::NVectorTBadIndex(false);
    return v[i];
  }
  const T& operator()(int i) const {
    if (i < 0 || i >= n) numerics_detail::NVectorTBadIndex(false);
    return v[i];
  }
  T& operator[](int i) {
    if (i < 0 || i >= n) numerics_detail::NVectorTBadIndex(true);
    return v[i];
  }
  const T& operator[](int i) const {
    if (i < 0 || i >= n) numerics_detail::NVectorTBadIndex(true);
    return v[i];
  }

  // Size n; a larger capacity is allocated exactly and the old contents are lost.
  NVectorT& setN(int newN) {
    if (newN < 0) numerics_detail::NVectorTBadSize();
    if (nmax < newN) Reallocate(newN, false);
    n = newN;
    return *this;
  }
  NVectorT& setN(int newN, const T& value) {
    setN(newN);
    Fill(value);
    return *this;
  }
  NVectorT& Fill(const T& value) {
    for (int i = 0; i < n; ++i) v[i] = value;
    return *this;
  }
  // Appends one element; a full buffer grows to n + nmax/2 + 1, keeping the contents.
  NVectorT& Append(const T& value) {
    if (nmax < n + 1) Reallocate(n + nmax / 2 + 1, true);
    v[n++] = value;
    return *this;
  }
  // Size and capacity 0, buffer freed.
  void Clear() {
    delete[] v;
    v = nullptr;
    n = nmax = 0;
  }

 protected:
  // A buffer of exactly cap elements; keep copies the n elements in use.
  void Reallocate(int cap, bool keep) {
    T* nv = cap > 0 ? new T[cap] : nullptr;
    if (keep) {
      for (int i = 0; i < n; ++i) nv[i] = std::move(v[i]);
    }
    delete[] v;
    v = nv;
    nmax = cap;
  }
  void Assign(const NVectorT& o) {
    if (nmax < o.n) Reallocate(o.n, false);
    n = o.n;
    for (int i = 0; i < n; ++i) v[i] = o.v[i];
  }
  void CopyFrom(const NVectorT& o) {
    if (o.n > 0) {
      v = new T[o.n];
      nmax = n = o.n;
      for (int i = 0; i < n; ++i) v[i] = o.v[i];
    }
  }
};

class NVector : public NVectorT<double> {
 public:
  NVector() = default;
  // n elements, all 0.
  explicit NVector(int size);
  NVector(const NVector& o) = default;
  NVector(NVector&& o) noexcept = default;
  NVector& operator=(const NVector& o) {
    NVectorT<double>::operator=(o);
    return *this;
  }
  NVector& operator=(NVector&& o) noexcept {
    NVectorT<double>::operator=(std::move(o));
    return *this;
  }

  double& operator()(int i);
  double operator()(int i) const;
  double& operator[](int i);
  double operator[](int i) const;

  // Size n (a larger capacity is allocated exactly, the old contents lost); returns n.
  int setN(int newN);
  // setN(n), then every element = value.
  NVector& setN(int newN, double value);

  NVector& Fill(double x);
  // Element-wise sum and difference of vectors of equal size.
  NVector& operator+=(const NVector& o);
  NVector& operator-=(const NVector& o);
  NVector& AddScalar(double x);
  NVector& operator*=(double x);
  // Elements from … to−1 times x (0 ≤ from ≤ to ≤ n).
  NVector& ScaleRange(int from, int to, double x);
  // this += x·o; a shorter vector grows to o's size first (the new elements start at 0).
  NVector& AddScaled(const NVector& o, double x);
  // this[dst0 + k] = src[src0 + k] for as many elements as both hold; sizes unchanged.
  NVector& CopyRange(const NVector& src, int dst0, int src0);
  // The largest |element|; 0 for an empty vector.
  double MaxAbs() const;
  // The index of the first NaN or infinite element; −1 when there is none.
  int FindNonFinite() const;

  // Room for k more elements: a short buffer grows to n + k + nmax/2, keeping the contents.
  NVector& Reserve(int k);
  NVector& Append(double x);
  NVector& AppendVector(const NVector& o);
  NVector& AppendVector3(const vector3& a);
  NVector& AppendQuaternion(const quaternion& q);
  // Reads three (four) doubles from position pos and advances pos past them.
  vector3& GetVector3(int& pos, vector3& out) const;
  quaternion& GetQuaternion(int& pos, quaternion& out) const;

  NVector operator-() const;
  NVector operator*(double x) const;
};

// out[i] = |a[i]|, out sized as a.
NVector& AbsElem(const NVector& a, NVector& out);
// c[i] = a[i] / b[i] for vectors of equal size; c sized as a.
NVector& divElem(const NVector& a, const NVector& b, NVector& c);
