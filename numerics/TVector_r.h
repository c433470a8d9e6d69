// Dense vectors, dense row-major matrices, views into them and sparse vectors.
//
// Three concerns are kept apart in virtual bases: the common interface (sizes, data, iteration range),
// the vector or matrix interface, and the owning array storage. A concrete class joins one interface
// with one storage; a view joins an interface with no storage and points into another object's
// storage (it stays valid while that object keeps its storage: no growth past its capacity, no
// destruction).
//
//   TMatrixVector_r_s   root: empty flag, size, capacity, data, begin, end              (abstract)
//   TVector_r_s         vector interface: Rows = size, Columns = 1                     (abstract)
//   TMatrix_r_s         matrix interface: rows, columns, row stride, diagonal step     (abstract)
//   TMatrVecCont_Arr    owning array storage (capacity grows only, by Reserve)
//   TVecCont_Arr        vector with array storage                                      (abstract)
//   TMatrCont_Arr       matrix with array storage                                      (abstract)
//   TVector_r           dense vector
//   TMatrix_r           dense matrix, element (i, j) at data + i·rowStride + j
//   TVector_r_Range     view of a contiguous run of a vector (mutable or read-only instance)
//   TMatrix_r_Range     view of a rectangular block of a matrix, iterated row by row
//   TVector_s_Arr       sparse vector of (index, value) pairs in the order appended
//
// There are no index checks anywhere in the family. Element-wise operations walk this object's
// elements from begin to end and take the other object's elements in its own iteration order; the
// other object must hold at least as many elements.
#pragma once

#include <type_traits>

template <class I, class T>
struct pair_IntKey {
  I key{};     // index of the element in the full vector
  T value{};

  pair_IntKey() = default;
  pair_IntKey(I k, T v) : key(k), value(v) {}
  // A pair equals a number when its value does.
  friend bool operator==(const pair_IntKey& p, const T& x) { return p.value == x; }
};

template <class I, class T, class P, class It, class CIt>
class TMatrixVector_r_s {
 public:
  using index_type = I;
  using value_type = std::remove_const_t<T>;
  using pointer = std::remove_const_t<P>;
  using iterator = It;
  using const_iterator = CIt;

  virtual ~TMatrixVector_r_s() = default;
  virtual bool IsVector() const = 0;
  virtual bool IsSparse() const = 0;
  virtual I Rows() const = 0;
  virtual I Columns() const = 0;

  bool IsEmpty() const { return empty_; }
  I Size() const { return size_; }
  I Capacity() const { return capacity_; }
  pointer Data() const { return data_; }
  It begin() { return begin_; }
  It end() { return end_; }
  CIt begin() const { return CIt(begin_); }
  CIt end() const { return CIt(end_); }

 protected:
  TMatrixVector_r_s() = default;
  TMatrixVector_r_s(I size, P data, It b, It e)
      : empty_(size == 0), size_(size), capacity_(size), data_(data), begin_(b), end_(e) {}
  TMatrixVector_r_s(const TMatrixVector_r_s&) = default;
  TMatrixVector_r_s& operator=(const TMatrixVector_r_s&) = default;

  bool empty_ = true;
  I size_ = 0;
  I capacity_ = 0;
  P data_{};
  It begin_{};
  It end_{};
};

template <class I, class T, class P, class It, class CIt>
class TVector_r_s : public virtual TMatrixVector_r_s<I, T, P, It, CIt> {
 public:
  bool IsVector() const override { return true; }
  I Rows() const override { return this->size_; }
  I Columns() const override { return 1; }

 protected:
  TVector_r_s() = default;
  TVector_r_s(const TVector_r_s&) = default;
  TVector_r_s& operator=(const TVector_r_s&) = default;
};

template <class I, class T, class P, class It, class CIt>
class TMatrix_r_s : public virtual TMatrixVector_r_s<I, T, P, It, CIt> {
 public:
  bool IsVector() const override { return false; }
  I Rows() const override { return rows_; }
  I Columns() const override { return cols_; }
  // Elements from one row to the next, and from one diagonal element to the next.
  I RowStride() const { return rowStride_; }
  I DiagonalStep() const { return diagStep_; }

 protected:
  TMatrix_r_s() = default;
  TMatrix_r_s(const TMatrix_r_s&) = default;
  TMatrix_r_s& operator=(const TMatrix_r_s&) = default;

  I rows_ = 0;
  I cols_ = 0;
  I rowStride_ = 0;
  I diagStep_ = 1;
};

// Owning array storage, shared by vectors and matrices.
template <class I, class T>
class TMatrVecCont_Arr : public virtual TMatrixVector_r_s<I, T, T*, T*, const T*> {
  using Root = TMatrixVector_r_s<I, T, T*, T*, const T*>;

 public:
  ~TMatrVecCont_Arr() override {
    delete[] this->data_;
    this->size_ = this->capacity_ = 0;
    this->empty_ = true;
    this->data_ = this->begin_ = this->end_ = nullptr;
  }

  // Room for n elements: nothing when the capacity suffices; otherwise a new array of exactly n
  // elements, holding the first size elements of the old one when keep is set (not initialised else).
  void Reserve(I n, bool keep) {
    if (this->capacity_ >= n) return;
    T* old = this->data_;
    T* fresh = new T[n];
    if (keep && this->size_ > 0) {
      for (I k = 0; k < this->size_; ++k) fresh[k] = old[k];
    }
    delete[] old;
    this->capacity_ = n;
    this->data_ = fresh;
    this->begin_ = fresh;
    this->end_ = fresh + this->size_;
  }

 protected:
  TMatrVecCont_Arr() = default;
  // A copy holds exactly the source's elements (no array for an empty source).
  TMatrVecCont_Arr(const TMatrVecCont_Arr& o) : Root() { CopyStorage(o); }
  TMatrVecCont_Arr& operator=(const TMatrVecCont_Arr&) = delete;

  void CopyStorage(const TMatrVecCont_Arr& o) {
    this->size_ = this->capacity_ = o.size_;
    this->empty_ = o.empty_;
    this->data_ = o.size_ > 0 ? new T[o.size_] : nullptr;
    for (I k = 0; k < o.size_; ++k) this->data_[k] = o.data_[k];
    this->begin_ = this->data_;
    this->end_ = this->data_ + this->size_;
  }

  // The size changes to n; growth goes through Reserve(n, keep); shrinking keeps the storage.
  void ResizeStorage(I n, bool keep) {
    if (n == this->size_) return;
    if (n > this->size_) Reserve(n, keep);
    this->size_ = n;
    this->empty_ = n == 0;
    this->begin_ = this->data_;
    this->end_ = this->data_ + n;
  }

  // Element-wise helpers over this object's elements, begin to end.
  template <class O>
  void EwAdd(const O& o, T k) {
    auto it = o.begin();
    for (T* p = this->begin_; p != this->end_; ++p, ++it) *p += *it * k;
  }
  template <class O>
  void EwSub(const O& o) {
    auto it = o.begin();
    for (T* p = this->begin_; p != this->end_; ++p, ++it) *p -= *it;
  }
  template <class O>
  void EwPlus(const O& o) {
    auto it = o.begin();
    for (T* p = this->begin_; p != this->end_; ++p, ++it) *p += *it;
  }
  template <class O>
  void EwAssign(const O& o) {
    auto it = o.begin();
    for (T* p = this->begin_; p != this->end_; ++p, ++it) *p = *it;
  }
  void EwScale(T x) {
    for (T* p = this->begin_; p != this->end_; ++p) *p *= x;
  }
  void EwDivide(T x) {
    for (T* p = this->begin_; p != this->end_; ++p) *p /= x;
  }
  void EwFill(T x) {
    for (T* p = this->begin_; p != this->end_; ++p) *p = x;
  }
};

template <class I, class T>
class TVecCont_Arr : public virtual TVector_r_s<I, T, T*, T*, const T*>, public virtual TMatrVecCont_Arr<I, T> {
 public:
  // The size becomes n (growing through Reserve(n, keep) when n exceeds the size); shrinking never
  // releases storage.
  void Resize(I n, bool keep) { this->ResizeStorage(n, keep); }

 protected:
  TVecCont_Arr() = default;
  TVecCont_Arr(const TVecCont_Arr& o)
      : TMatrixVector_r_s<I, T, T*, T*, const T*>(), TVector_r_s<I, T, T*, T*, const T*>(o), TMatrVecCont_Arr<I, T>(o) {}
};

template <class I, class T>
class TMatrCont_Arr : public virtual TMatrix_r_s<I, T, T*, T*, const T*>, public virtual TMatrVecCont_Arr<I, T> {
 protected:
  TMatrCont_Arr() = default;
  TMatrCont_Arr(const TMatrCont_Arr& o)
      : TMatrixVector_r_s<I, T, T*, T*, const T*>(), TMatrix_r_s<I, T, T*, T*, const T*>(o), TMatrVecCont_Arr<I, T>(o) {}
};

template <class I, class T>
class TVector_r final : public TVecCont_Arr<I, T> {
  using Root = TMatrixVector_r_s<I, T, T*, T*, const T*>;
  using Iface = TVector_r_s<I, T, T*, T*, const T*>;
  using Store = TMatrVecCont_Arr<I, T>;

 public:
  TVector_r() = default;
  // n elements, not initialised.
  explicit TVector_r(I n) { this->ResizeStorage(n, false); }
  TVector_r(const TVector_r& o) : Root(), Iface(), Store(o), TVecCont_Arr<I, T>(o) {}
  // Takes the other's size and values (the storage grows when needed).
  TVector_r& operator=(const TVector_r& o) {
    if (this != &o) {
      Resize(o.size_);
      this->EwAssign(o);
    }
    return *this;
  }

  bool IsSparse() const override { return false; }

  using TVecCont_Arr<I, T>::Resize;
  // Resizes keeping the values.
  void Resize(I n) { this->ResizeStorage(n, true); }
  // Size 0; the storage is kept.
  void Clear() {
    this->size_ = 0;
    this->empty_ = true;
    this->end_ = this->begin_;
  }
  T* At(I i) const { return this->begin_ + i; }
  T& operator[](I i) { return this->begin_[i]; }
  const T& operator[](I i) const { return this->begin_[i]; }

  TVector_r& SetZero() {
    this->EwFill(T(0));
    return *this;
  }
  TVector_r& Scale(T x) {
    this->EwScale(x);
    return *this;
  }
  TVector_r& Divide(T x) {
    this->EwDivide(x);
    return *this;
  }
  template <class O>
  TVector_r& operator+=(const O& o) {
    this->EwPlus(o);
    return *this;
  }
  template <class O>
  TVector_r& operator-=(const O& o) {
    this->EwSub(o);
    return *this;
  }
  template <class O>
  TVector_r& AddScaled(const O& o, T x) {
    this->EwAdd(o, x);
    return *this;
  }
  // Element k = other's element k for the current size of this vector (it is not resized).
  template <class O>
  TVector_r& Assign(const O& o) {
    this->EwAssign(o);
    return *this;
  }
};

template <class I, class T>
class TMatrix_r final : public TMatrCont_Arr<I, T> {
  using Root = TMatrixVector_r_s<I, T, T*, T*, const T*>;
  using Iface = TMatrix_r_s<I, T, T*, T*, const T*>;
  using Store = TMatrVecCont_Arr<I, T>;

 public:
  TMatrix_r() = default;
  TMatrix_r(I rows, I cols) { Resize(rows, cols); }
  TMatrix_r(const TMatrix_r& o) : Root(), Iface(o), Store(o), TMatrCont_Arr<I, T>(o) {}
  // Takes the other's shape and values.
  TMatrix_r& operator=(const TMatrix_r& o) {
    if (this != &o) {
      Resize(o.rows_, o.cols_);
      this->EwAssign(o);
    }
    return *this;
  }

  bool IsSparse() const override { return false; }

  // Shape rows × cols, row stride cols; the values are not kept (the storage is, when large enough).
  void Resize(I rows, I cols) {
    this->rows_ = rows;
    this->cols_ = cols;
    this->rowStride_ = cols;
    this->diagStep_ = cols + 1;
    this->ResizeStorage(rows * cols, false);
  }
  T* At(I i, I j) const { return this->data_ + i * this->rowStride_ + j; }
  T& operator()(I i, I j) { return this->data_[i * this->rowStride_ + j]; }
  const T& operator()(I i, I j) const { return this->data_[i * this->rowStride_ + j]; }

  // The rows × columns elements from the first set to 0.
  TMatrix_r& SetZero() {
    const I n = this->rows_ * this->cols_;
    for (I k = 0; k < n; ++k) this->data_[k] = T(0);
    return *this;
  }
  // SetZero, then x on the diagonal (rows elements from the first, by the diagonal step).
  TMatrix_r& SetIdentity(T x) {
    SetZero();
    T* p = this->data_;
    for (I k = 0; k < this->rows_; ++k, p += this->diagStep_) *p = x;
    return *this;
  }
  TMatrix_r& Scale(T x) {
    this->EwScale(x);
    return *this;
  }
  TMatrix_r& Divide(T x) {
    this->EwDivide(x);
    return *this;
  }
  template <class O>
  TMatrix_r& operator+=(const O& o) {
    this->EwPlus(o);
    return *this;
  }
  template <class O>
  TMatrix_r& operator-=(const O& o) {
    this->EwSub(o);
    return *this;
  }
  template <class O>
  TMatrix_r& AddScaled(const O& o, T x) {
    this->EwAdd(o, x);
    return *this;
  }
  template <class O>
  TMatrix_r& Assign(const O& o) {
    this->EwAssign(o);
    return *this;
  }
};

// A read-write (T = double, P = double* const) or read-only (T = double const, P = double const*
// const) view of elements from … to−1 of a vector.
template <class I, class T, class P>
class TVector_r_Range final : public TVector_r_s<I, T, P, std::remove_const_t<P>, const T*> {
  using It = std::remove_const_t<P>;
  using Root = TMatrixVector_r_s<I, T, P, It, const T*>;

 public:
  template <class V>
  TVector_r_Range(V& vector, I from, I to)
      : Root(to - from, vector.Data() + from, vector.Data() + from, vector.Data() + to) {}

  bool IsSparse() const override { return false; }
  T* At(I i) const { return this->begin_ + i; }
  T& operator[](I i) const { return this->begin_[i]; }
};

// Walks a matrix view row by row: the pointer skips the row gap at the end of every row.
template <class I, class T>
class TMatrix_r_Range_Iterator {
 public:
  TMatrix_r_Range_Iterator() = default;
  // At element p, position k of the view; a position that is a whole number of rows (not 0) stands
  // at the start of the next row.
  TMatrix_r_Range_Iterator(T* p, I k, I columns, I rowGap) : p_(p), pos_(k), cols_(columns), gap_(rowGap) {
    if (k != 0 && columns != 0 && k % columns == 0) {
      p_ += gap_;
      pos_ = 0;
    }
  }

  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  TMatrix_r_Range_Iterator& operator++() {
    ++p_;
    if (++pos_ == cols_) {
      p_ += gap_;
      pos_ = 0;
    }
    return *this;
  }
  TMatrix_r_Range_Iterator operator++(int) {
    TMatrix_r_Range_Iterator r(*this);
    ++*this;
    return r;
  }
  T* Pointer() const { return p_; }
  I Position() const { return pos_; }
  friend bool operator==(const TMatrix_r_Range_Iterator& a, const TMatrix_r_Range_Iterator& b) {
    return a.p_ == b.p_;
  }

 private:
  T* p_ = nullptr;
  I pos_ = 0;
  I cols_ = 0;
  I gap_ = 0;
};

// A view of rows row0 … row1−1 and columns col0 … col1−1 of a matrix.
template <class I, class T, class P>
class TMatrix_r_Range final
    : public TMatrix_r_s<I, T, P, TMatrix_r_Range_Iterator<I, T>, TMatrix_r_Range_Iterator<I, T>> {
  using It = TMatrix_r_Range_Iterator<I, T>;
  using Root = TMatrixVector_r_s<I, T, P, It, It>;

 public:
  template <class M>
  TMatrix_r_Range(M& matrix, I row0, I row1, I col0, I col1)
      : Root((row1 - row0) * (col1 - col0), matrix.At(row0, col0), MakeBegin(matrix, row0, row1, col0, col1),
             MakeEnd(matrix, row0, row1, col0, col1)) {
    this->rows_ = row1 - row0;
    this->cols_ = col1 - col0;
    this->rowStride_ = matrix.RowStride();
    this->diagStep_ = this->rowStride_ + 1;
    rowGap_ = this->rowStride_ - this->cols_;
  }

  bool IsSparse() const override { return false; }
  I RowGap() const { return rowGap_; }
  // The i-th element of the view's first row.
  T* At(I i) const { return this->data_ + i; }
  // Element (i, j) of the view.
  T& operator()(I i, I j) const { return this->data_[i * this->rowStride_ + j]; }

  // The view's elements, row by row, take the source's elements in storage order.
  template <class O>
  TMatrix_r_Range& Assign(const O& source) {
    auto s = source.begin();
    for (It it = this->begin_; it != this->end_; ++it, ++s) *it = *s;
    return *this;
  }
  TMatrix_r_Range& SetZero() {
    for (It it = this->begin_; it != this->end_; ++it) *it = T(0);
    return *this;
  }

 private:
  template <class M>
  static It MakeBegin(M& m, I row0, I row1, I col0, I col1) {
    return It(m.At(row0, col0), 0, col1 - col0, m.RowStride() - (col1 - col0));
  }
  // The end of an empty view is its beginning (no row is walked).
  template <class M>
  static It MakeEnd(M& m, I row0, I row1, I col0, I col1) {
    const I rows = row1 - row0, cols = col1 - col0;
    if (rows == 0 || cols == 0) return MakeBegin(m, row0, row1, col0, col1);
    return It(m.At(row0, col0) + (rows - 1) * m.RowStride() + cols, rows * cols, cols, m.RowStride() - cols);
  }

  I rowGap_ = 0;
};

// A sparse vector: (index, value) pairs in the order appended, over a full vector of Dimension
// elements (0 after construction; the owner sets it).
template <class I, class T>
class TVector_s_Arr final : public TVecCont_Arr<I, pair_IntKey<I, T>> {
  using E = pair_IntKey<I, T>;
  using Root = TMatrixVector_r_s<I, E, E*, E*, const E*>;
  using Iface = TVector_r_s<I, E, E*, E*, const E*>;
  using Store = TMatrVecCont_Arr<I, E>;

 public:
  TVector_s_Arr() = default;
  TVector_s_Arr(const TVector_s_Arr& o) : Root(), Iface(), Store(o), TVecCont_Arr<I, E>(o), dimension_(o.dimension_) {}
  TVector_s_Arr& operator=(const TVector_s_Arr& o) {
    if (this != &o) {
      this->ResizeStorage(o.size_, false);
      this->EwAssign(o);
      dimension_ = o.dimension_;
    }
    return *this;
  }

  bool IsSparse() const override { return true; }
  I Rows() const override { return dimension_; }
  I Dimension() const { return dimension_; }
  void SetDimension(I n) { dimension_ = n; }

  // One more pair at the end. A full storage doubles (keeping the pairs), so n appends copy O(n) pairs.
  TVector_s_Arr& Append(I key, T value) {
    if (this->size_ == this->capacity_) this->Reserve(this->capacity_ < 4 ? 4 : 2 * this->capacity_, true);
    this->ResizeStorage(this->size_ + 1, true);
    this->data_[this->size_ - 1] = E(key, value);
    return *this;
  }
  const E& operator[](I k) const { return this->data_[k]; }
  E& operator[](I k) { return this->data_[k]; }

 private:
  I dimension_ = 0;
};

// Σ a[k]·b[k] over a's elements, accumulated from 0 in order.
template <class A, class B>
auto DotProduct(const A& a, const B& b) {
  typename A::value_type s = 0;
  auto ib = b.begin();
  for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) s += *ia * *ib;
  return s;
}

// The largest absolute element, starting from 0 (0 for an empty object).
template <class A>
auto MaxAbsElement(const A& a) {
  typename A::value_type m = 0;
  for (auto it = a.begin(); it != a.end(); ++it) {
    const auto x = *it < 0 ? -*it : *it;
    if (x > m) m = x;
  }
  return m;
}

// out[i] += Σ_j A(i, j)·v[j] over j < columns, for every i < rows; A's elements are walked
// contiguously (an owned matrix, row stride = columns).
template <class M, class V, class O>
void MulAdd(const M& A, const V& v, O& out) {
  const auto* a = A.Data();
  const auto* x = v.Data();
  auto* y = out.Data();
  for (typename M::index_type i = 0; i < A.Rows(); ++i) {
    typename M::value_type s = 0;
    for (typename M::index_type j = 0; j < A.Columns(); ++j) s += *a++ * x[j];
    y[i] += s;
  }
}

// out[j] += Σ_i A(i, j)·v[i] over i < rows, for every j < columns; each column is walked downwards
// by the row stride.
template <class V, class M, class O>
void MulTransposeAdd(const V& v, const M& A, O& out) {
  const auto* x = v.Data();
  auto* y = out.Data();
  for (typename M::index_type j = 0; j < A.Columns(); ++j) {
    const auto* a = A.Data() + j;
    typename M::value_type s = 0;
    for (typename M::index_type i = 0; i < A.Rows(); ++i, a += A.RowStride()) s += *a * x[i];
    y[j] += s;
  }
}

// The instances in use.
using DVector = TVector_r<unsigned int, double>;
using DMatrix = TMatrix_r<unsigned int, double>;
using DVectorRange = TVector_r_Range<unsigned int, double, double* const>;
using DVectorConstRange = TVector_r_Range<unsigned int, double const, double const* const>;
using DMatrixRange = TMatrix_r_Range<unsigned int, double, double* const>;
using DSparseVector = TVector_s_Arr<unsigned int, double>;
