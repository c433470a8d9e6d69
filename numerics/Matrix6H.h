// Block matrices of dimension 6+H: the matrices of flexible bodies.
//
// A flexible body has 6 rigid coordinates (rows and columns 0-5: translations, then rotations) and H
// modal ones (6 … 6+H−1). Its matrices are split into a 6x6 rigid part (a 6x6 block matrix of
// Matrix6.h, of any kind), a 6xH and an Hx6 coupling part and an HxH modal part, each part a dense
// matrix (TMatrix_r) or absent. Every part and every combination of parts is a class of its own under
// the root baseMatrix6_or_6H, so that zero, scale, add, multiply and placing into a dense matrix work
// on any form, and a sum is kept in the smallest form that holds it:
//
//   form  class        shape                 parts
//   0     6x6 classes  6 x 6                 blocks (Matrix6.h)
//   1     matrix6xH    6 x Hc                coupling rows: transRows (rows 0-2), rotRows (rows 3-5)
//   2     matrix6x6H   6 x (6+Hc)            rigid, 6xH
//   3     matrixHx6    Hr x 6                coupling columns: left (columns 0-2), right (columns 3-5)
//   4     matrix6Hx6   (6+Hr) x 6            rigid (top), Hx6 (bottom)
//   5     matrixH      Hr x Hc               modal block
//   6     matrix6H     (6+Hr) x (6+Hc)       rigid, 6xH, Hx6, HxH; modalOnly counts all but HxH as zero
//   7     smatrix6H    (6+H) x (6+H) symm.   rigid (a smatrix6), 6xH, HxH; Hx6 is 6xH transposed
//
// The root is a virtual base, so a composite has one pair of modal dimensions: Hr (rows, dim1) and Hc
// (columns, dim2), set by Init, which also sizes the dense parts (new sizes start at zero). The rigid
// part belongs to baseMatrix6Hx_, which owns it; the owner of a matrix installs it (SetRigidPart).
// Additions and assignments read the other matrix through the root's part accessors (Get6x6, Get6xH,
// GetHx6, GetHxH), so any form may be added into any form that can hold the sum; a missing part of the
// other counts as zero. Products accumulate (out += M·in). One thread at a time.
#pragma once

#include "numerics/Matrix6.h"
#include "numerics/TVector_r.h"

// Holder of the rigid part; its own root operations act on the rigid part alone.
class baseMatrix6Hx_ : public virtual baseMatrix6_or_6H {
 public:
  ~baseMatrix6Hx_() override { delete block6x6; }

  baseMatrix6_or_6H* Clone() const override { return nullptr; }
  baseMatrix6* Get6x6() override { return block6x6; }
  const baseMatrix6* Get6x6() const override { return block6x6; }
  bool IsValid() const override { return HasRigidPart(); }
  void SetZero() override;
  // The rigid part takes the other's (a copy when there is none here), then AssignRest.
  baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& Scale(double x) override;
  // The rigid part adds the other's with AddIfFits (a copy when there is none here); a refusal answers
  // false before anything else is added; otherwise the answer of AddRest.
  bool Add(const baseMatrix6_or_6H& other) override;
  // Each block present in the rigid part += x × the other's, then AddScaledRest.
  baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) override;
  // out[0-5] += rigid·in[0-5] (and the transposed product).
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override;
  double MaxAbs() const override;
  void PutInto(DMatrix& target, unsigned int row, unsigned int col) const override;

  // ---- the holder's own interface ----
  virtual baseMatrix6* Get6x6Typed() { return block6x6; }
  virtual const baseMatrix6* Get6x6TypedConst() const { return block6x6; }
  // The blocks of the rigid part (null when absent or when there is no rigid part).
  virtual baseMatrix* GetBlock11() { return block6x6 ? block6x6->Block11() : nullptr; }
  virtual const baseMatrix* GetBlock11Const() const { return block6x6 ? block6x6->Block11() : nullptr; }
  virtual baseMatrix* GetBlock12() { return block6x6 ? block6x6->Block12() : nullptr; }
  virtual const baseMatrix* GetBlock12Const() const { return block6x6 ? block6x6->Block12() : nullptr; }
  virtual baseMatrix* GetBlock21() { return block6x6 ? block6x6->Block21() : nullptr; }
  virtual const baseMatrix* GetBlock21Const() const { return block6x6 ? block6x6->Block21() : nullptr; }
  virtual baseMatrix* GetBlock22() { return block6x6 ? block6x6->Block22() : nullptr; }
  virtual const baseMatrix* GetBlock22Const() const { return block6x6 ? block6x6->Block22() : nullptr; }
  virtual bool HasRigidPart() const { return block6x6 != nullptr; }
  // The parts other than the rigid one, taken from / added from another matrix.
  virtual baseMatrix6Hx_& AssignRest(const baseMatrix6_or_6H& other) = 0;
  virtual bool AddRest(const baseMatrix6_or_6H& other) = 0;
  virtual baseMatrix6Hx_& AddScaledRest(const baseMatrix6_or_6H& other, double x) = 0;

  // Installs the rigid part (owned from now on; the previous one is deleted); null removes it.
  void SetRigidPart(baseMatrix6* rigid);

 protected:
  baseMatrix6Hx_() = default;
  baseMatrix6Hx_(const baseMatrix6Hx_& o);
  baseMatrix6Hx_& operator=(const baseMatrix6Hx_&) = delete;

  // The rigid-part steps of Assign, Add and AddScaled; p is the other's rigid part or null.
  void AssignRigid(const baseMatrix6* p);
  bool AddRigid(const baseMatrix6* p);
  void AddScaledRigid(const baseMatrix6* p, double x);

  baseMatrix6* block6x6 = nullptr;
};

// The 6xH coupling rows: transRows (rows 0-2) and rotRows (rows 3-5), each 3 x Hc.
class matrix6xH : public virtual baseMatrix6_or_6H {
 public:
  DMatrix transRows;
  DMatrix rotRows;

  matrix6xH() = default;
  matrix6xH(const matrix6xH&) = default;
  matrix6xH& operator=(const matrix6xH&) = delete;

  int GetFormCode() const override { return 1; }
  matrix6xH* Clone() const override { return new matrix6xH(*this); }
  int GetRows() const override { return 6; }
  int GetCols() const override { return dim2; }
  int GetH() const override { return dim2; }
  matrix6xH* Get6xH() override { return this; }
  const matrix6xH* Get6xH() const override { return this; }
  bool IsValid() const override;
  void Init(int a, int b) override;
  void SetZero() override;
  baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& Scale(double x) override;
  bool Add(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) override;
  // out[0-5] += M·in[0 … Hc−1]; the transposed product reads in[0-5] and adds into out[0 … Hc−1].
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override;
  double MaxAbs() const override;
  void PutInto(DMatrix& target, unsigned int row, unsigned int col) const override;

 protected:
  // The coupling rows without the virtual-dispatch wrappers (used by the composites).
  void SizeCoupling(int hc);
  void ZeroCoupling();
  void CopyCoupling(const matrix6xH* other);
  bool AddCoupling(const matrix6xH& other);
  void AddScaledCoupling(const matrix6xH& other, double x);
  void ScaleCoupling(double x);
  bool CouplingValid() const;
  double CouplingMaxAbs() const;
  void MulCoupling(const double* in, double* out) const;
  void MulCouplingT(const double* in, double* out) const;
  void PutCoupling(DMatrix& target, unsigned int row, unsigned int col) const;
};

// The Hx6 coupling columns: left (columns 0-2) and right (columns 3-5), each Hr x 3.
class matrixHx6 : public virtual baseMatrix6_or_6H {
 public:
  DMatrix left;
  DMatrix right;

  matrixHx6() = default;
  matrixHx6(const matrixHx6&) = default;
  matrixHx6& operator=(const matrixHx6&) = delete;

  int GetFormCode() const override { return 3; }
  matrixHx6* Clone() const override { return new matrixHx6(*this); }
  int GetRows() const override { return dim1; }
  int GetCols() const override { return 6; }
  int GetH() const override { return dim1; }
  matrixHx6* GetHx6() override { return this; }
  const matrixHx6* GetHx6() const override { return this; }
  bool IsValid() const override;
  void Init(int a, int b) override;
  void SetZero() override;
  baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& Scale(double x) override;
  bool Add(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) override;
  // out[0 … Hr−1] += left·in[0-2] + right·in[3-5]; the transposed product adds into out[0-5].
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override;
  double MaxAbs() const override;
  void PutInto(DMatrix& target, unsigned int row, unsigned int col) const override;

 protected:
  void SizeColumns(int hr);
  void ZeroColumns();
  void CopyColumns(const matrixHx6* other);
  bool AddColumns(const matrixHx6& other);
  void AddScaledColumns(const matrixHx6& other, double x);
  void ScaleColumns(double x);
  bool ColumnsValid() const;
  double ColumnsMaxAbs() const;
  void MulColumns(const double* in, double* out) const;
  void MulColumnsT(const double* in, double* out) const;
  void PutColumns(DMatrix& target, unsigned int row, unsigned int col) const;
};

// The HxH modal block, Hr x Hc.
class matrixH : public virtual baseMatrix6_or_6H {
 public:
  DMatrix modalBlock;

  matrixH() = default;
  matrixH(const matrixH&) = default;
  matrixH& operator=(const matrixH&) = delete;

  int GetFormCode() const override { return 5; }
  matrixH* Clone() const override { return new matrixH(*this); }
  int GetRows() const override { return dim1; }
  int GetCols() const override { return dim2; }
  matrixH* GetHxH() override { return this; }
  const matrixH* GetHxH() const override { return this; }
  bool IsValid() const override;
  void Init(int a, int b) override;
  void SetZero() override;
  baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& Scale(double x) override;
  bool Add(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) override;
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override;
  double MaxAbs() const override;
  void PutInto(DMatrix& target, unsigned int row, unsigned int col) const override;

 protected:
  void SizeModal(int hr, int hc);
  void CopyModal(const matrixH* other);
  bool AddModal(const matrixH& other);
  void AddScaledModal(const matrixH& other, double x);
  bool ModalValid() const;
  void MulModal(const double* in, double* out) const;
  void MulModalT(const double* in, double* out) const;
};

// The six rigid rows of a 6+H matrix: [rigid | 6xH].
class matrix6x6H : public virtual baseMatrix6Hx_, public virtual matrix6xH {
 public:
  matrix6x6H() = default;
  matrix6x6H(const matrix6x6H&) = default;

  int GetFormCode() const override { return 2; }
  matrix6x6H* Clone() const override { return new matrix6x6H(*this); }
  int GetRows() const override { return 6; }
  int GetCols() const override { return 6 + dim2; }
  int GetH() const override { return dim2; }
  baseMatrix6* Get6x6() override { return block6x6; }
  const baseMatrix6* Get6x6() const override { return block6x6; }
  matrix6xH* Get6xH() override { return this; }
  const matrix6xH* Get6xH() const override { return this; }
  bool IsValid() const override { return HasRigidPart() && CouplingValid(); }
  void Init(int a, int b) override;
  void SetZero() override;
  baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) override { return baseMatrix6Hx_::Assign(other); }
  baseMatrix6_or_6H& Scale(double x) override;
  bool Add(const baseMatrix6_or_6H& other) override { return baseMatrix6Hx_::Add(other); }
  baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) override {
    return baseMatrix6Hx_::AddScaled(other, x);
  }
  // out[0-5] += rigid·in[0-5] + 6xH·in[6…]; the transposed product reads in[0-5] into out[0 … 5+Hc].
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override;
  double MaxAbs() const override;
  void PutInto(DMatrix& target, unsigned int row, unsigned int col) const override;

  baseMatrix6Hx_& AssignRest(const baseMatrix6_or_6H& other) override;
  bool AddRest(const baseMatrix6_or_6H& other) override;
  baseMatrix6Hx_& AddScaledRest(const baseMatrix6_or_6H& other, double x) override;

  // Init(Hr, h): the modal dimension of the columns.
  void SetColH(int h) { Init(dim1, h); }
  void SetH(int h) { SetColH(h); }
};

// The six rigid columns of a 6+H matrix: [rigid; Hx6].
class matrix6Hx6 : public virtual baseMatrix6Hx_, public virtual matrixHx6 {
 public:
  matrix6Hx6() = default;
  matrix6Hx6(const matrix6Hx6&) = default;

  int GetFormCode() const override { return 4; }
  matrix6Hx6* Clone() const override { return new matrix6Hx6(*this); }
  int GetRows() const override { return dim1 + 6; }
  int GetCols() const override { return 6; }
  int GetH() const override { return dim1; }
  baseMatrix6* Get6x6() override { return block6x6; }
  const baseMatrix6* Get6x6() const override { return block6x6; }
  matrixHx6* GetHx6() override { return this; }
  const matrixHx6* GetHx6() const override { return this; }
  bool IsValid() const override { return HasRigidPart() && ColumnsValid(); }
  void Init(int a, int b) override;
  void SetZero() override;
  baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) override { return baseMatrix6Hx_::Assign(other); }
  baseMatrix6_or_6H& Scale(double x) override;
  bool Add(const baseMatrix6_or_6H& other) override { return baseMatrix6Hx_::Add(other); }
  baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) override {
    return baseMatrix6Hx_::AddScaled(other, x);
  }
  // out[0-5] += rigid·in, out[6…] += Hx6·in; the transposed product adds rigidᵀ·in[0-5] + (Hx6)ᵀ·in[6…]
  // into out[0-5].
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override;
  double MaxAbs() const override;
  void PutInto(DMatrix& target, unsigned int row, unsigned int col) const override;

  baseMatrix6Hx_& AssignRest(const baseMatrix6_or_6H& other) override;
  bool AddRest(const baseMatrix6_or_6H& other) override;
  baseMatrix6Hx_& AddScaledRest(const baseMatrix6_or_6H& other, double x) override;

  // Init(h, Hc): the modal dimension of the rows.
  void SetRowH(int h) { Init(h, dim2); }
};

// The full 6+H matrix. With modalOnly set (as the flexible-body atom creates it) the rigid and both
// coupling parts count as zero and are left alone; a sum with a matrix that has them clears the flag.
class matrix6H : public matrix6x6H, public matrix6Hx6, public matrixH {
 public:
  bool modalOnly = false;

  matrix6H() = default;
  matrix6H(const matrix6H&) = default;

  int GetFormCode() const override { return 6; }
  matrix6H* Clone() const override { return new matrix6H(*this); }
  int GetRows() const override { return dim1 + 6; }
  int GetCols() const override { return dim2 + 6; }
  int GetH() const override { return 0; }
  baseMatrix6* Get6x6() override { return block6x6; }
  const baseMatrix6* Get6x6() const override { return block6x6; }
  matrix6xH* Get6xH() override { return this; }
  const matrix6xH* Get6xH() const override { return this; }
  matrixHx6* GetHx6() override { return this; }
  const matrixHx6* GetHx6() const override { return this; }
  matrixH* GetHxH() override { return this; }
  const matrixH* GetHxH() const override { return this; }
  bool IsValid() const override;
  void Init(int a, int b) override;
  void SetZero() override;
  baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& Scale(double x) override;
  bool Add(const baseMatrix6_or_6H& other) override;
  baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) override;
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override;
  double MaxAbs() const override;
  void PutInto(DMatrix& target, unsigned int row, unsigned int col) const override;

  // True when exactly one holds: the rigid part exists; modalOnly is set.
  bool HasRigidPart() const override { return (block6x6 != nullptr) != modalOnly; }
  baseMatrix6Hx_& AssignRest(const baseMatrix6_or_6H& other) override;
  bool AddRest(const baseMatrix6_or_6H& other) override;
  baseMatrix6Hx_& AddScaledRest(const baseMatrix6_or_6H& other, double x) override;
};

// The symmetric (6+H) x (6+H) matrix of flexible bodies: rigid part (a smatrix6), 6xH and HxH; the
// Hx6 part is the transpose of 6xH. modalIsUnit says that the HxH part is the unit matrix (it is then
// neither sized nor read by Init, IsValid, SetZero, the products, MaxAbs, PutInto and AssignRest);
// massIsScalar that block 11 is the mass times the unit matrix.
class smatrix6H : public matrix6x6H, public matrixH {
 public:
  bool massIsScalar = false;
  bool modalIsUnit = false;

  smatrix6H() = default;
  smatrix6H(const smatrix6H&) = default;

  int GetFormCode() const override { return 7; }
  smatrix6H* Clone() const override { return new smatrix6H(*this); }
  int GetRows() const override { return 6 + dim2; }
  int GetCols() const override { return 6 + dim2; }
  int GetH() const override { return dim2; }
  baseMatrix6* Get6x6() override { return block6x6; }
  const baseMatrix6* Get6x6() const override { return block6x6; }
  matrix6xH* Get6xH() override { return this; }
  const matrix6xH* Get6xH() const override { return this; }
  matrixH* GetHxH() override { return this; }
  const matrixH* GetHxH() const override { return this; }
  // Does nothing: Init must be called.
  void Reinit(int, int) override {}
  bool IsValid() const override;
  void Init(int a, int b) override;
  void SetZero() override;
  baseMatrix6_or_6H& Assign(const baseMatrix6_or_6H& other) override { return baseMatrix6Hx_::Assign(other); }
  baseMatrix6_or_6H& Scale(double x) override;
  bool Add(const baseMatrix6_or_6H& other) override { return baseMatrix6Hx_::Add(other); }
  baseMatrix6_or_6H& AddScaled(const baseMatrix6_or_6H& other, double x) override {
    return baseMatrix6Hx_::AddScaled(other, x);
  }
  void MulVector(const double* in, double* out) const override;
  void MulVectorT(const double* in, double* out) const override { MulVector(in, out); }
  double MaxAbs() const override;
  void PutInto(DMatrix& target, unsigned int row, unsigned int col) const override;

  // The rigid part as a smatrix6 (null when it is of another class).
  baseMatrix6* Get6x6Typed() override { return RigidSym(); }
  const baseMatrix6* Get6x6TypedConst() const override { return RigidSym(); }
  smatrix6* RigidSym();
  const smatrix6* RigidSym() const;
  // A symmetric rigid part is installed.
  bool HasRigidPart() const override { return RigidSym() != nullptr; }
  baseMatrix6Hx_& AssignRest(const baseMatrix6_or_6H& other) override;
  bool AddRest(const baseMatrix6_or_6H& other) override;
  baseMatrix6Hx_& AddScaledRest(const baseMatrix6_or_6H& other, double x) override;
};
