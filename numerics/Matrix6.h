// 6x6 block matrices of body dynamics.
//
// A 6x6 matrix acts on 6-vectors made of a translational and a rotational 3-vector (six consecutive
// doubles, read as two vector3). It is stored as four 3x3 blocks
//     A11 (rows 0-2, columns 0-2)   A12 (rows 0-2, columns 3-5)
//     A21 (rows 3-5, columns 0-2)   A22 (rows 3-5, columns 3-5)
// each one of the geometric library's 3x3 kinds (imatrix 1, dmatrix 2, smatrix 3, matrix 4) or absent
// (null: a zero block, kind 0). The class is chosen by the structure the matrix must hold:
//
//   class     GetKind  A11      A12      A21             A22      fits into kinds
//   dmatrix6  1        dmatrix  -        -               dmatrix  1-4   diagonal
//   bmatrix6  2        smatrix  -        -               smatrix  2-4   block-diagonal, symmetric blocks
//   smatrix6  3        smatrix  matrix   (A12 transposed) smatrix 3-4   symmetric
//   matrix6   4        any kind or absent, created as needed         4     general
//
// dmatrix6, bmatrix6 and smatrix6 are created with zero blocks; a default matrix6 has none (the zero
// matrix). Operations touch only the blocks present and only the elements a block stores, so sums and
// products of structured matrices stay cheap.
//
// baseMatrix6_or_6H is the root shared with the 6+H matrices of flexible bodies (Matrix6H.h): through
// it every form can be zeroed, scaled, added, multiplied and placed into a dense matrix. Products
// with vectors accumulate (out += A·in).
//
// The family keeps scratch blocks for InvertSmatrix6: one thread at a time.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"

class RMatrix;
template <class I, class T>
class TMatrix_r;
class baseMatrix6;
class matrix6xH;
class matrixHx6;
class matrixH;

// Root of the 6x6 and 6+H block matrices. The two integers are the modal dimensions of the rows and
// of the columns of a 6+H form (set by Init; unused by the 6x6 classes).
class baseMatrix6_or_6H {
 public:
  virtual ~baseMatrix6_or_6H() = default;

  // 0 for the 6x6 classes; the 6+H forms answer their own codes (1-7).
  virtual int GetFormCode() const = 0;
  // A new object of the same class with equal values; the caller owns it.
  virtual baseMatrix6_or_6H* Clone() const = 0;
  virtual int GetRows() const = 0;
  virtual int GetCols() const = 0;
  virtual int GetH() const { return 0; }
  // The parts of a 6+H form (null where the form has none); a 6x6 matrix is its own 6x6 part.
  virtual baseMatrix6* Get6x6() { return nullptr; }
  virtual const baseMatrix6* Get6x6() const { return nullptr; }
  virtual matrix6xH* Get6xH() { return nullptr; }
  virtual const matrix6xH* Get6xH() const { return nullptr; }
  virtual matrixHx6* GetHx6() { return nullptr; }
  virtual const matrixHx6* GetHx6() const { return nullptr; }
  virtual matrixH* GetHxH() { return nullptr; }
  virtual const matrixH* GetHxH() const { return nullptr; }
  // Init with the same two values (the symmetric flexible-body form ignores it).
  virtual void Reinit(int a, int b) { Init(a, b); }
  virtual bool IsValid() const { return true; }
  // Stores the two modal dimensions (rows, columns); the 6+H forms also size their parts.
  virtual void Init(int a, int b) {
    dim1 = a;
    dim2 = b;
  }
  virtual void SetZero() = 0;
  virtual baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) = 0;
  virtual baseMatrix6_or_6H& Scale(double x) = 0;
  // Adds the other matrix; false (nothing changed) when this form cannot hold the sum.
  virtual bool Add(const baseMatrix6_or_6H& other) = 0;
  virtual baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) = 0;
  // out += A·in and out += Aᵀ·in (out is not cleared).
  virtual void MulVector(const double* in, double* out) const = 0;
  virtual void MulVectorT(const double* in, double* out) const = 0;
  virtual double MaxAbs() const = 0;
  // Writes every element into a dense matrix with the first element at (row, col).
  virtual void PutInto(TMatrix_r<unsigned int, double>& target, unsigned int row, unsigned int col) const {}

  int GetDim1() const { return dim1; }
  int GetDim2() const { return dim2; }

 protected:
  baseMatrix6_or_6H() = default;
  baseMatrix6_or_6H(const baseMatrix6_or_6H&) = default;
  baseMatrix6_or_6H& operator=(const baseMatrix6_or_6H&) = default;

  int dim1 = 0;
  int dim2 = 0;
};

// The kinds of the four blocks A11, A12, A21, A22 (0 for an absent block).
struct Matrix6BlockKinds {
  int k[4] = {0, 0, 0, 0};

  friend bool operator==(const Matrix6BlockKinds& a, const Matrix6BlockKinds& b) {
    return a.k[0] == b.k[0] && a.k[1] == b.k[1] && a.k[2] == b.k[2] && a.k[3] == b.k[3];
  }
  // Every entry strictly below the other's.
  bool AllBelow(const Matrix6BlockKinds& o) const {
    return k[0] < o.k[0] && k[1] < o.k[1] && k[2] < o.k[2] && k[3] < o.k[3];
  }
};

// Which of the four blocks are present (1) or absent (0).
struct Matrix6BlockPresence {
  unsigned char p[4] = {0, 0, 0, 0};
};

class baseMatrix6 : public baseMatrix6_or_6H {
 public:
  ~baseMatrix6() override { FreeBlocks(); }
  baseMatrix6& operator=(const baseMatrix6&) = delete;

  // ---- the root's operations ----
  int GetFormCode() const override { return 0; }
  baseMatrix6* Clone() const override = 0;
  int GetRows() const override { return 6; }
  int GetCols() const override { return 6; }
  baseMatrix6* Get6x6() override { return this; }
  const baseMatrix6* Get6x6() const override { return this; }
  void SetZero() override;
  // AssignValues of the other's 6x6 part (a form without one counts as zero).
  baseMatrix6& Assign(const baseMatrix6_or_6H& other) override;
  baseMatrix6& Scale(double x) override;
  // AddIfFits of the other's 6x6 part.
  bool Add(const baseMatrix6_or_6H& other) override;
  // Every block present here += x × the other's corresponding block (blocks absent here stay as they
  // are; a symmetric other gives A12ᵀ as its lower-left block).
  baseMatrix6& AddScaled(const baseMatrix6_or_6H& other, double x) override;
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override;
  // The largest absolute element of the blocks present; 0 without blocks.
  double MaxAbs() const override;
  void PutInto(TMatrix_r<unsigned int, double>& target, unsigned int row, unsigned int col) const override;

  // ---- the 6x6 operations ----
  // 0 baseMatrix6, 1 dmatrix6, 2 bmatrix6, 3 smatrix6, 4 matrix6.
  virtual int GetKind() const { return 0; }
  // Deletes the blocks.
  void FreeBlocks();
  virtual Matrix6BlockKinds GetBlockTypes() const;
  virtual Matrix6BlockPresence GetBlockPresence() const;
  // The block into a given 3x3 block (set to 0 for an absent block); a symmetric matrix gives A12ᵀ
  // as its lower-left block.
  void GetBlock11(baseMatrix& out) const { CopyBlock(a11, out); }
  void GetBlock12(baseMatrix& out) const { CopyBlock(a12, out); }
  virtual void GetBlock21(baseMatrix& out) const { CopyBlock(a21, out); }
  void GetBlock22(baseMatrix& out) const { CopyBlock(a22, out); }
  // The stored blocks (null when absent).
  baseMatrix* Block11() { return a11; }
  const baseMatrix* Block11() const { return a11; }
  baseMatrix* Block12() { return a12; }
  const baseMatrix* Block12() const { return a12; }
  baseMatrix* Block21() { return a21; }
  const baseMatrix* Block21() const { return a21; }
  baseMatrix* Block22() { return a22; }
  const baseMatrix* Block22() const { return a22; }
  baseMatrix* BlockAt(int index) { return slot(index); }
  const baseMatrix* BlockAt(int index) const { return slot(index); }
  // The stored blocks as the class's own kinds; null where the class stores none.
  virtual baseMatrix* TypedBlock11() { return a11; }
  virtual baseMatrix* TypedBlock12() { return a12; }
  virtual baseMatrix* TypedBlock21() { return a21; }
  virtual baseMatrix* TypedBlock22() { return a22; }

  // Whether a matrix of the given kind can hold this one.
  virtual bool FitsInto(int kind) const { return kind >= GetKind() && kind <= 4; }

  // Structure tests; the tolerance is passed to the block tests (0: exact).
  virtual bool IsNull(double tol) const;
  bool IsNull() const { return IsNull(0.0); }
  virtual bool IsIdentity(double tol) const;
  bool IsIdentity() const { return IsIdentity(0.0); }
  virtual bool IsDiagonal(double tol) const;
  bool IsDiagonal() const { return IsDiagonal(0.0); }
  virtual bool IsBlockDiagonal(double tol) const;
  bool IsBlockDiagonal() const { return IsBlockDiagonal(0.0); }
  virtual bool IsSymmetric(double tol) const;
  bool IsSymmetric() const { return IsSymmetric(0.0); }

  // Copies the other's values into the blocks this one has (the others' values are dropped).
  virtual void AssignValues(const baseMatrix6& other);
  // As AssignValues; a matrix6 also takes over the other's block structure.
  virtual void AssignStructure(const baseMatrix6& other) { AssignValues(other); }
  virtual void Negate();
  // Adds the other's blocks into this one's, without tests.
  virtual void AddBlocks(const baseMatrix6& other);
  // Adds when the sum fits this matrix's kind; false and nothing changed otherwise.
  virtual bool AddIfFits(const baseMatrix6& other);
  // (out1, out2) = A·(u, w), overwriting the outputs.
  virtual void MulVector3Pair(const vector3& u, const vector3& w, vector3& out1, vector3& out2) const;
  // out1 = A11·v, out2 = A21·v.
  virtual void MulFirstColumn(const vector3& v, vector3& out1, vector3& out2) const;

  // R·A·Rᵀ with R = diag(T, T): the kind of the result, whether a target can hold it, and the product
  // into the target (whose blocks the result overwrites).
  virtual int GetCongruentKind() const { return 4; }
  virtual bool CanHoldCongruent(const baseMatrix6& target) const;
  virtual void Congruent(const matrix& T, baseMatrix6& out) const;
  // diag(T1, T1)·A·diag(T2, T2)ᵀ.
  virtual int GetCongruent2Kind() const { return 4; }
  virtual bool CanHoldCongruent2(const baseMatrix6& target) const;
  virtual void Congruent2(const matrix& T1, const matrix& T2, baseMatrix6& out) const;
  // Enters the matrix into an empty 6-row sparse matrix, element by element (a general matrix6
  // enters nothing).
  virtual RMatrix& FillRMatrix(RMatrix& R) const;

  // The block at index 0-3 (A11, A12, A21, A22) as a value: the stored block, A12ᵀ in scratch for the
  // lower-left block of the symmetric class, or null for a zero block.
  const baseMatrix* SourceBlock(int index, matrix& scratch) const;

  // Moves the rows to another reference point: A21 += r̃·A11, A22 += r̃·A12.
  void ShiftRows(const vector3& r);
  // The same on the column side: A12 −= A11·r̃, A22 −= A21·r̃.
  void ShiftColumns(const vector3& r);

 protected:
  baseMatrix6() = default;
  // A deep copy: every block present is cloned.
  baseMatrix6(const baseMatrix6& o);

  // True for the symmetric class, whose lower-left block is A12ᵀ and not stored.
  virtual bool LowerIsTransposed() const { return false; }
  // Whether the block structure may change (blocks created or widened by sums and products).
  virtual bool CanGrowBlocks() const { return false; }
  // The out block of a product into this matrix at index 0-3, of at least the given kind: the stored
  // block; a matrix6 creates or widens it; null when this class stores none there.
  baseMatrix* ResultBlock(int index, int kindNeeded);
  // out += a (a block created or widened in a matrix6); a fixed class that lacks the room is a
  // program error naming the operation.
  void AddIntoBlock(int index, const baseMatrix& a, const char* operation);

  baseMatrix*& slot(int index) { return index == 0 ? a11 : (index == 1 ? a12 : (index == 2 ? a21 : a22)); }
  baseMatrix* slot(int index) const { return index == 0 ? a11 : (index == 1 ? a12 : (index == 2 ? a21 : a22)); }
  static void CopyBlock(const baseMatrix* b, baseMatrix& out) {
    if (b)
      out.Assign(*b);
    else
      out.SetZero();
  }

  baseMatrix* a11 = nullptr;
  baseMatrix* a12 = nullptr;
  baseMatrix* a21 = nullptr;
  baseMatrix* a22 = nullptr;
};

// Diagonal: A11 and A22 diagonal, no coupling.
class dmatrix6 : public baseMatrix6 {
 public:
  dmatrix6();
  dmatrix6(const dmatrix6& o) = default;

  dmatrix6* Clone() const override { return new dmatrix6(*this); }
  int GetKind() const override { return 1; }
  Matrix6BlockKinds GetBlockTypes() const override;
  Matrix6BlockPresence GetBlockPresence() const override;
  dmatrix* Block11() { return static_cast<dmatrix*>(a11); }
  const dmatrix* Block11() const { return static_cast<const dmatrix*>(a11); }
  dmatrix* Block22() { return static_cast<dmatrix*>(a22); }
  const dmatrix* Block22() const { return static_cast<const dmatrix*>(a22); }
  dmatrix* TypedBlock11() override { return Block11(); }
  dmatrix* TypedBlock22() override { return Block22(); }
  void MulVectorT(const double* in, double* out) const override { MulVector(in, out); }
  int GetCongruentKind() const override { return 2; }
  RMatrix& FillRMatrix(RMatrix& R) const override;
};

// Block-diagonal with symmetric blocks A11 and A22.
class bmatrix6 : public baseMatrix6 {
 public:
  bmatrix6();
  bmatrix6(const bmatrix6& o) = default;

  bmatrix6* Clone() const override { return new bmatrix6(*this); }
  int GetKind() const override { return 2; }
  Matrix6BlockKinds GetBlockTypes() const override;
  Matrix6BlockPresence GetBlockPresence() const override;
  smatrix* Block11() { return static_cast<smatrix*>(a11); }
  const smatrix* Block11() const { return static_cast<const smatrix*>(a11); }
  smatrix* Block22() { return static_cast<smatrix*>(a22); }
  const smatrix* Block22() const { return static_cast<const smatrix*>(a22); }
  smatrix* TypedBlock11() override { return Block11(); }
  smatrix* TypedBlock22() override { return Block22(); }
  void MulVectorT(const double* in, double* out) const override { MulVector(in, out); }
  int GetCongruentKind() const override { return 2; }
  RMatrix& FillRMatrix(RMatrix& R) const override;
};

// Symmetric: symmetric A11 and A22, general A12; the lower-left block is A12ᵀ and is not stored.
class smatrix6 : public bmatrix6 {
 public:
  smatrix6();
  smatrix6(const smatrix6& o) = default;

  smatrix6* Clone() const override { return new smatrix6(*this); }
  int GetKind() const override { return 3; }
  Matrix6BlockKinds GetBlockTypes() const override;
  Matrix6BlockPresence GetBlockPresence() const override;
  matrix* Block12() { return static_cast<matrix*>(a12); }
  const matrix* Block12() const { return static_cast<const matrix*>(a12); }
  matrix* TypedBlock12() override { return Block12(); }
  baseMatrix* TypedBlock21() override { return nullptr; }
  void GetBlock21(baseMatrix& out) const override;
  int GetCongruentKind() const override { return 3; }
  RMatrix& FillRMatrix(RMatrix& R) const override;
  // The address of element (i, j) in A11, A12 or A22; null for the lower-left block (i ≥ 3, j < 3).
  double* Elem(int i, int j);

 protected:
  bool LowerIsTransposed() const override { return true; }
};

// General: each block of any kind or absent, created as needed.
class matrix6 : public baseMatrix6 {
 public:
  // The zero matrix, without blocks.
  matrix6() = default;
  // Zero blocks of the recorded kinds (kind 0: no block).
  explicit matrix6(const Matrix6BlockKinds& kinds);
  matrix6(const matrix6& o) = default;

  matrix6* Clone() const override { return new matrix6(*this); }
  int GetKind() const override { return 4; }
  Matrix6BlockKinds GetBlockTypes() const override;
  Matrix6BlockPresence GetBlockPresence() const override;
  void AssignStructure(const baseMatrix6& other) override;
  bool AddIfFits(const baseMatrix6& other) override;
  bool CanHoldCongruent(const baseMatrix6& target) const override;

  // Creates the four blocks by kind; false when any block exists.
  bool CreateBlocks(int k11, int k12, int k21, int k22);
  // Copies the other's structure and values; false when any block exists here or the other's kind is
  // not 1-4. A symmetric source gives a general lower-left block holding its A12ᵀ.
  bool CopyFrom(const baseMatrix6& other);
  // Column 0-2 of the left blocks (A11 over A21) or of the right blocks (A12 over A22) from two
  // 3-vectors; the blocks must be general.
  void SetColumn(bool left, int column, const vector3& upper, const vector3& lower);

 protected:
  bool CanGrowBlocks() const override { return true; }
};

// A new zero matrix for the structure: the records of dmatrix6, bmatrix6 and smatrix6 give those
// classes, any other record a matrix6 with zero blocks of the recorded kinds.
baseMatrix6* CreateMatrix6Like(const Matrix6BlockKinds& kinds);
inline baseMatrix6* CreateMatrix6Like(int k11, int k12, int k21, int k22) {
  Matrix6BlockKinds r;
  r.k[0] = k11;
  r.k[1] = k12;
  r.k[2] = k21;
  r.k[3] = k22;
  return CreateMatrix6Like(r);
}
// A zero dmatrix6, bmatrix6, smatrix6 or matrix6 (without blocks) for kinds 1-4; null otherwise.
baseMatrix6* CreateMatrix6(int kind);

// out = A⁻¹ of a symmetric matrix by block elimination. False when an eliminated 3x3 block is
// singular (the result then holds non-finite values).
bool InvertSmatrix6(const smatrix6& A, smatrix6& out);

// out = P − Mᵀ·N and out = P − M·Nᵀ, formed on the six independent elements of a symmetric block
// (for products that are known to be symmetric). out may be P.
smatrix& SymSubTransProduct(const smatrix& P, const matrix& M, const matrix& N, smatrix& out);
smatrix& SymSubProductTrans(const smatrix& P, const matrix& M, const matrix& N, smatrix& out);
