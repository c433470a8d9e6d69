// The 3x3 matrices of the geometric library.
//
// One family with a common base (baseMatrix) and four kinds that store only what their structure needs:
//   kind 1 imatrix  a scalar times the identity      (1 value)
//   kind 2 dmatrix  diagonal                          (3 values)
//   kind 3 smatrix  symmetric                         (6 values: a11 a12 a13 a22 a23 a33)
//   kind 4 matrix   general                           (9 values)
// Kind codes are ordered by generality: a kind can hold every value of a lower kind. Kind 0 stands for
// an absent (zero) block in the block matrices built over this family. Each kind is a plain value type
// (copy, assign, arithmetic operators); the virtual operations of baseMatrix let block matrices work on
// blocks whose kind is known only at run time.
//
// Elements are numbered from 0: (i, j) is row i, column j. A kind that cannot store an element keeps
// its structure: assigning or adding another matrix takes over only the elements the receiver stores
// (the diagonal for dmatrix, the upper triangle for smatrix, element (0, 0) for imatrix); the caller
// chooses a receiver that can hold the result (Get_..._ResType).
//
// The nine-number matrix constructor takes the values column by column; the three-vector constructor
// takes the three columns. matrix::col(k) numbers columns from 1, GetCol(i) from 0.
//
// Products: A*B, A*v; MxV(M, v) = M·v; VxM(v, M) = Mᵀ·v (v expressed in the axes that are M's columns);
// AxA(A, B) = A·B; iAxA(A, B) = Aᵀ·B and AxiA(A, B) = A·Bᵀ, the products with the inverse of a rotation
// (for a rotation matrix the inverse is the transpose); inverse(M) is the true inverse of any matrix.
// TxAxIT(T, A) = T·A·Tᵀ; T1xAxIT2(T1, A, T2) = T1·A·T2ᵀ; tilByV(v) is the cross-product matrix ṽ
// (ṽ·u = v×u); tilVxM(v, A) = ṽ·A; MxtilV(A, v) = A·ṽ; VTxV(a, b) = a·bᵀ.
#pragma once

#include <cstddef>

#include "kvcore/vector3.h"

enum Matrix3Type { mt_null = 0, mt_imatrix = 1, mt_dmatrix = 2, mt_smatrix = 3, mt_matrix = 4 };

class matrix;

class baseMatrix {
 public:
  virtual ~baseMatrix() = default;

  // The kind code (1 … 4).
  virtual Matrix3Type GetType() const = 0;
  // A new copy of the same kind.
  virtual baseMatrix* Clone() const = 0;
  // Element (i, j), 0 ≤ i, j ≤ 2.
  virtual double Get(int i, int j) const = 0;

  // Takes over the elements of m that this kind stores.
  virtual void Assign(const baseMatrix& m) = 0;
  // Sets every stored element to x.
  virtual void Fill(double x) = 0;
  void SetZero() { Fill(0.0); }
  virtual void Negate() = 0;
  virtual void Scale(double k) = 0;
  // this += m, this -= m, this += k·m, over the elements this kind stores.
  virtual void Add(const baseMatrix& m) = 0;
  virtual void Sub(const baseMatrix& m) = 0;
  virtual void AddScaled(const baseMatrix& m, double k) = 0;

  // out += A·v and out += Aᵀ·v.
  virtual void MulAdd(const vector3& v, vector3& out) const = 0;
  virtual void MulTAdd(const vector3& v, vector3& out) const = 0;
  // A·v and Aᵀ·v.
  vector3 MulV(const vector3& v) const { vector3 r; MulAdd(v, r); return r; }
  vector3 MulTV(const vector3& v) const { vector3 r; MulTAdd(v, r); return r; }

  // out = Aᵀ.
  void TransposeInto(matrix& out) const;
  // Structure tests; tol is the largest magnitude that counts as zero (0: exact).
  virtual bool IsNull(double tol = 0.0) const = 0;
  virtual bool IsIdentity(double tol = 0.0) const = 0;
  virtual bool IsDiagonal(double tol = 0.0) const = 0;
  virtual bool IsSymmetric(double tol = 0.0) const = 0;
  // The largest absolute element.
  virtual double MaxAbs() const = 0;
  // Writes all nine elements into a dense row-major array: element (i, j) at dst[i·rowStride + j].
  void PutInto(double* dst, std::ptrdiff_t rowStride) const;

  // A new zero matrix of the kind (null for kind 0 or an unknown code).
  static baseMatrix* GetpNewMatr3ByType(int type);

 protected:
  baseMatrix() = default;
  baseMatrix(const baseMatrix&) = default;
  baseMatrix& operator=(const baseMatrix&) = default;
};

// s·I.
class imatrix final : public baseMatrix {
 public:
  double s = 0.0;

  imatrix() = default;
  explicit imatrix(double value) : s(value) {}

  Matrix3Type GetType() const override { return mt_imatrix; }
  imatrix* Clone() const override { return new imatrix(*this); }
  double Get(int i, int j) const override { return i == j ? s : 0.0; }
  double operator()(int i, int j) const { return i == j ? s : 0.0; }

  void Assign(const baseMatrix& m) override { s = m.Get(0, 0); }
  void Fill(double x) override { s = x; }
  void Negate() override { s = -s; }
  void Scale(double k) override { s *= k; }
  void Add(const baseMatrix& m) override { s += m.Get(0, 0); }
  void Sub(const baseMatrix& m) override { s -= m.Get(0, 0); }
  void AddScaled(const baseMatrix& m, double k) override { s += k * m.Get(0, 0); }
  void MulAdd(const vector3& v, vector3& out) const override { out += s * v; }
  void MulTAdd(const vector3& v, vector3& out) const override { out += s * v; }
  bool IsNull(double tol = 0.0) const override;
  bool IsIdentity(double tol = 0.0) const override;
  bool IsDiagonal(double = 0.0) const override { return true; }
  bool IsSymmetric(double = 0.0) const override { return true; }
  double MaxAbs() const override;
};

// diag(d[0], d[1], d[2]).
class dmatrix final : public baseMatrix {
 public:
  double d[3] = {0.0, 0.0, 0.0};

  dmatrix() = default;
  dmatrix(double d1, double d2, double d3) : d{d1, d2, d3} {}
  explicit dmatrix(const vector3& diag) : d{diag.x, diag.y, diag.z} {}

  Matrix3Type GetType() const override { return mt_dmatrix; }
  dmatrix* Clone() const override { return new dmatrix(*this); }
  double Get(int i, int j) const override { return i == j ? d[i] : 0.0; }
  double operator()(int i, int j) const { return i == j ? d[i] : 0.0; }
  vector3 Diagonal() const { return {d[0], d[1], d[2]}; }

  void Assign(const baseMatrix& m) override;
  void Fill(double x) override { d[0] = d[1] = d[2] = x; }
  void Negate() override { Scale(-1.0); }
  void Scale(double k) override { d[0] *= k; d[1] *= k; d[2] *= k; }
  void Add(const baseMatrix& m) override { AddScaled(m, 1.0); }
  void Sub(const baseMatrix& m) override { AddScaled(m, -1.0); }
  void AddScaled(const baseMatrix& m, double k) override;
  void MulAdd(const vector3& v, vector3& out) const override;
  void MulTAdd(const vector3& v, vector3& out) const override { MulAdd(v, out); }
  bool IsNull(double tol = 0.0) const override;
  bool IsIdentity(double tol = 0.0) const override;
  bool IsDiagonal(double = 0.0) const override { return true; }
  bool IsSymmetric(double = 0.0) const override { return true; }
  double MaxAbs() const override;
};

// A symmetric matrix; a[] holds a11 a12 a13 a22 a23 a33.
class smatrix final : public baseMatrix {
 public:
  double a[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

  smatrix() = default;
  // The diagonal matrix diag(a11, a22, a33).
  smatrix(double a11, double a22, double a33) : a{a11, 0.0, 0.0, a22, 0.0, a33} {}
  // From the upper triangle row by row: a11, a12, a13, a22, a23, a33.
  smatrix(double a11, double a12, double a13, double a22, double a23, double a33)
      : a{a11, a12, a13, a22, a23, a33} {}
  // The stored elements of m (its upper triangle).
  explicit smatrix(const baseMatrix& m) { Assign(m); }
  smatrix(const smatrix&) = default;
  smatrix& operator=(const smatrix&) = default;

  static constexpr int Index(int i, int j) {
    // (0,0)0 (0,1)1 (0,2)2 (1,1)3 (1,2)4 (2,2)5, symmetric.
    return i <= j ? (i == 0 ? j : (i == 1 ? j + 2 : 5)) : Index(j, i);
  }
  double operator()(int i, int j) const { return a[Index(i, j)]; }
  // Element (i, j), which is also element (j, i).
  double& operator()(int i, int j) { return a[Index(i, j)]; }

  Matrix3Type GetType() const override { return mt_smatrix; }
  smatrix* Clone() const override { return new smatrix(*this); }
  double Get(int i, int j) const override { return a[Index(i, j)]; }

  void Assign(const baseMatrix& m) override;
  void Fill(double x) override;
  void Negate() override { Scale(-1.0); }
  void Scale(double k) override;
  void Add(const baseMatrix& m) override { AddScaled(m, 1.0); }
  void Sub(const baseMatrix& m) override { AddScaled(m, -1.0); }
  void AddScaled(const baseMatrix& m, double k) override;
  void MulAdd(const vector3& v, vector3& out) const override;
  void MulTAdd(const vector3& v, vector3& out) const override { MulAdd(v, out); }
  bool IsNull(double tol = 0.0) const override;
  bool IsIdentity(double tol = 0.0) const override;
  bool IsDiagonal(double tol = 0.0) const override;
  bool IsSymmetric(double = 0.0) const override { return true; }
  double MaxAbs() const override;

  double Trace() const { return a[0] + a[3] + a[5]; }
  smatrix& operator+=(const smatrix& m);
  smatrix& operator-=(const smatrix& m);
  smatrix& operator*=(double k) { Scale(k); return *this; }
};

// A general 3x3 matrix, stored row by row in a[i][j].
class matrix final : public baseMatrix {
 public:
  double a[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};

  // The zero matrix.
  matrix() = default;
  // Nine values column by column: (a11, a21, a31, a12, a22, a32, a13, a23, a33).
  matrix(double c11, double c21, double c31, double c12, double c22, double c32, double c13, double c23,
         double c33);
  // From three columns.
  matrix(const vector3& c1, const vector3& c2, const vector3& c3);
  // Any kind as a general matrix.
  matrix(const baseMatrix& m);  // NOLINT: every kind converts to the general one
  matrix(const matrix&) = default;
  matrix& operator=(const matrix&) = default;
  matrix& operator=(const baseMatrix& m) { Assign(m); return *this; }

  static matrix Identity();
  static matrix Diagonal(double d1, double d2, double d3);
  // From nine values row by row.
  static matrix FromRows(double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                         double a32, double a33);
  static matrix FromRows(const vector3& r1, const vector3& r2, const vector3& r3);

  double operator()(int i, int j) const { return a[i][j]; }
  double& operator()(int i, int j) { return a[i][j]; }

  // Column k, counted from 1 (the zero vector for another k).
  vector3 col(int k) const { return GetCol(k - 1); }
  // Column i, counted from 0 (the zero vector for another i).
  vector3 GetCol(int i) const;
  // Row i, counted from 0 (the zero vector for another i).
  vector3 GetRow(int i) const;
  // Sets column j or row i (counted from 0).
  void SetCol(int j, const vector3& v);
  void SetRow(int i, const vector3& v);
  void SetIdentity();
  void SetDiagonal(double d1, double d2, double d3);

  Matrix3Type GetType() const override { return mt_matrix; }
  matrix* Clone() const override { return new matrix(*this); }
  double Get(int i, int j) const override { return a[i][j]; }

  void Assign(const baseMatrix& m) override;
  void Fill(double x) override;
  void Negate() override { Scale(-1.0); }
  void Scale(double k) override;
  void Add(const baseMatrix& m) override { AddScaled(m, 1.0); }
  void Sub(const baseMatrix& m) override { AddScaled(m, -1.0); }
  void AddScaled(const baseMatrix& m, double k) override;
  void MulAdd(const vector3& v, vector3& out) const override;
  void MulTAdd(const vector3& v, vector3& out) const override;
  bool IsNull(double tol = 0.0) const override;
  bool IsIdentity(double tol = 0.0) const override;
  bool IsDiagonal(double tol = 0.0) const override;
  bool IsSymmetric(double tol = 0.0) const override;
  double MaxAbs() const override;

  double Det() const;
  double Trace() const { return a[0][0] + a[1][1] + a[2][2]; }

  matrix& operator+=(const matrix& m);
  matrix& operator-=(const matrix& m);
  matrix& operator*=(double k) { Scale(k); return *this; }
};

// The zero matrix.
extern const matrix nullMatrix3;

// Sums, differences, scalar and matrix products.
matrix operator+(const matrix& A, const matrix& B);
matrix operator-(const matrix& A, const matrix& B);
matrix operator-(const matrix& A);
matrix operator*(double k, const matrix& A);
inline matrix operator*(const matrix& A, double k) { return k * A; }
matrix operator*(const matrix& A, const matrix& B);
smatrix operator+(const smatrix& A, const smatrix& B);
smatrix operator-(const smatrix& A, const smatrix& B);
smatrix operator-(const smatrix& A);
smatrix operator*(double k, const smatrix& A);
inline smatrix operator*(const smatrix& A, double k) { return k * A; }

inline vector3 operator*(const matrix& M, const vector3& v) {
  return {M.a[0][0] * v.x + M.a[0][1] * v.y + M.a[0][2] * v.z, M.a[1][0] * v.x + M.a[1][1] * v.y + M.a[1][2] * v.z,
          M.a[2][0] * v.x + M.a[2][1] * v.y + M.a[2][2] * v.z};
}
inline vector3 operator*(const smatrix& S, const vector3& v) { return S.MulV(v); }
inline vector3 operator*(const dmatrix& D, const vector3& v) { return {D.d[0] * v.x, D.d[1] * v.y, D.d[2] * v.z}; }
inline vector3 operator*(const imatrix& I, const vector3& v) { return I.s * v; }

// M·v.
inline vector3 MxV(const matrix& M, const vector3& v) { return M * v; }
inline vector3 MxV(const baseMatrix& M, const vector3& v) { return M.MulV(v); }
// Mᵀ·v: v, given in the parent axes, expressed in the axes that are M's columns.
inline vector3 VxM(const vector3& v, const matrix& M) {
  return {M.a[0][0] * v.x + M.a[1][0] * v.y + M.a[2][0] * v.z, M.a[0][1] * v.x + M.a[1][1] * v.y + M.a[2][1] * v.z,
          M.a[0][2] * v.x + M.a[1][2] * v.y + M.a[2][2] * v.z};
}
inline vector3 VxM(const vector3& v, const baseMatrix& M) { return M.MulTV(v); }

// Aᵀ.
matrix transpose(const matrix& A);
// A·B.
inline matrix AxA(const matrix& A, const matrix& B) { return A * B; }
// Aᵀ·B: B seen from the rotation A (A⁻¹·B for a rotation).
matrix iAxA(const matrix& A, const matrix& B);
// A·Bᵀ (A·B⁻¹ for a rotation B).
matrix AxiA(const matrix& A, const matrix& B);
// The inverse of any invertible matrix; a singular matrix gives non-finite elements (see TryInverse).
matrix inverse(const matrix& A);
// The inverse of a symmetric matrix, itself symmetric; a singular matrix gives non-finite elements.
smatrix inverse(const smatrix& A);
// A⁻¹ into out; false, out unchanged, when A is singular (|det| ≤ 1e-14·(largest element)³).
bool TryInverse(const matrix& A, matrix& out);
bool TryInverse(const smatrix& A, smatrix& out);

// T·A·Tᵀ of a symmetric A (a tensor re-expressed in the axes that are T's columns turned into the parent
// axes), T·A·Tᵀ of any A, and T1·A·T2ᵀ.
smatrix TxAxIT(const matrix& T, const smatrix& A);
matrix TxAxIT(const matrix& T, const matrix& A);
matrix T1xAxIT2(const matrix& T1, const matrix& A, const matrix& T2);
// The same into a given block; the block must be able to hold the result (Get_TxAxIT_ResType,
// Get_T1xAxIT2_ResType). T is a rotation where the result is to stay a scalar matrix.
void TxAxIT(const matrix& T, const baseMatrix& A, baseMatrix& out);
void T1xAxIT2(const matrix& T1, const baseMatrix& A, const matrix& T2, baseMatrix& out);

// The cross-product matrix ṽ: ṽ·u = v×u.
matrix tilByV(const vector3& v);
// ṽ·A and A·ṽ, as values and into a given block.
matrix tilVxM(const vector3& v, const baseMatrix& A);
matrix MxtilV(const baseMatrix& A, const vector3& v);
void tilVxM(const vector3& v, const baseMatrix& A, baseMatrix& out);
void MxtilV(const baseMatrix& A, const vector3& v, baseMatrix& out);
// a·bᵀ (the dyadic product) and the symmetric a·aᵀ.
matrix VTxV(const vector3& a, const vector3& b);
smatrix VTxV(const vector3& a);
// out += k·C (out and C of any kinds; out keeps its own structure).
inline void add_AxC(baseMatrix& out, const baseMatrix& C, double k) { out.AddScaled(C, k); }

// The kind a result needs.
int Get_AddMatr_ResType(int kindA, int kindB);  // A + B
int Get_TxAxIT_ResType(int kind);               // T·A·Tᵀ with a rotation T
int Get_T1xAxIT2_ResType(int kind);             // T1·A·T2ᵀ
int Get_tilVxM_ResType(int kind);               // ṽ·A and A·ṽ
// *dst += src. A null *dst becomes a copy of src; a block that cannot hold the sum is replaced by a
// new block of the kind the sum needs, holding the sum.
void AddMatrAnyway(baseMatrix*& dst, const baseMatrix& src);
