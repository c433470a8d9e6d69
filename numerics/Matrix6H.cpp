#include "numerics/Matrix6H.h"

#include <algorithm>

namespace {

using U = unsigned int;

// Shapes the part as rows x cols; a part whose shape changes starts at zero.
void SizeZero(DMatrix& m, int rows, int cols) {
  const U r = static_cast<U>(std::max(rows, 0)), c = static_cast<U>(std::max(cols, 0));
  if (m.Rows() != r || m.Columns() != c) {
    m.Resize(r, c);
    m.SetZero();
  }
}

bool SameShape(const DMatrix& a, const DMatrix& b) { return a.Rows() == b.Rows() && a.Columns() == b.Columns(); }

// out[i] += Σ_j M(i, j)·in[j].
void MulAddRaw(const DMatrix& M, const double* in, double* out) {
  const double* a = M.Data();
  const U rows = M.Rows(), cols = M.Columns();
  for (U i = 0; i < rows; ++i) {
    double s = 0.0;
    for (U j = 0; j < cols; ++j) s += a[j] * in[j];
    out[i] += s;
    a += cols;
  }
}

// out[j] += Σ_i M(i, j)·in[i].
void MulTAddRaw(const DMatrix& M, const double* in, double* out) {
  const double* a = M.Data();
  const U rows = M.Rows(), cols = M.Columns();
  for (U i = 0; i < rows; ++i) {
    const double x = in[i];
    for (U j = 0; j < cols; ++j) out[j] += a[j] * x;
    a += cols;
  }
}

void Place(DMatrix& target, U row, U col, const DMatrix& part) {
  DMatrixRange(target, row, row + part.Rows(), col, col + part.Columns()).Assign(part);
}

// The transpose of the part at (row, col).
void PlaceTransposed(DMatrix& target, U row, U col, const DMatrix& part) {
  for (U i = 0; i < part.Rows(); ++i)
    for (U j = 0; j < part.Columns(); ++j) target(row + j, col + i) = part(i, j);
}

bool AddPart(DMatrix& to, const DMatrix& from, double x) {
  if (!SameShape(to, from)) return false;
  to.AddScaled(from, x);
  return true;
}

bool OtherModalOnly(const baseMatrix6_or_6H& o) {
  const auto* m = dynamic_cast<const matrix6H*>(&o);
  return m && m->modalOnly;
}

void ZeroRigid6x6(DMatrix& target, U row, U col) { DMatrixRange(target, row, row + 6, col, col + 6).SetZero(); }

}  // namespace

// ---- baseMatrix6Hx_ ---------------------------------------------------------------------------------

baseMatrix6Hx_::baseMatrix6Hx_(const baseMatrix6Hx_& o)
    : baseMatrix6_or_6H(o), block6x6(o.block6x6 ? o.block6x6->Clone() : nullptr) {}

void baseMatrix6Hx_::SetRigidPart(baseMatrix6* rigid) {
  if (rigid == block6x6) return;
  delete block6x6;
  block6x6 = rigid;
}

void baseMatrix6Hx_::SetZero() {
  if (block6x6) block6x6->SetZero();
}

void baseMatrix6Hx_::AssignRigid(const baseMatrix6* p) {
  if (p) {
    if (block6x6)
      block6x6->AssignValues(*p);
    else
      block6x6 = p->Clone();
  } else if (block6x6) {
    block6x6->SetZero();
  }
}

bool baseMatrix6Hx_::AddRigid(const baseMatrix6* p) {
  if (!p) return true;
  if (block6x6) return block6x6->AddIfFits(*p);
  block6x6 = p->Clone();
  return true;
}

void baseMatrix6Hx_::AddScaledRigid(const baseMatrix6* p, double x) {
  if (!p) return;
  if (block6x6) {
    block6x6->AddScaled(*p, x);
  } else {
    block6x6 = p->Clone();
    block6x6->Scale(x);
  }
}

baseMatrix6_or_6H& baseMatrix6Hx_::Assign(const baseMatrix6_or_6H& other) {
  AssignRigid(other.Get6x6());
  AssignRest(other);
  return *this;
}

baseMatrix6_or_6H& baseMatrix6Hx_::Scale(double x) {
  if (block6x6) block6x6->Scale(x);
  return *this;
}

bool baseMatrix6Hx_::Add(const baseMatrix6_or_6H& other) {
  if (!AddRigid(other.Get6x6())) return false;
  return AddRest(other);
}

baseMatrix6_or_6H& baseMatrix6Hx_::AddScaled(const baseMatrix6_or_6H& other, double x) {
  AddScaledRigid(other.Get6x6(), x);
  AddScaledRest(other, x);
  return *this;
}

void baseMatrix6Hx_::MulVector(const double* in, double* out) const {
  if (block6x6) block6x6->MulVector(in, out);
}

void baseMatrix6Hx_::MulVectorT(const double* in, double* out) const {
  if (block6x6) block6x6->MulVectorT(in, out);
}

double baseMatrix6Hx_::MaxAbs() const { return block6x6 ? block6x6->MaxAbs() : 0.0; }

void baseMatrix6Hx_::PutInto(DMatrix& target, unsigned int row, unsigned int col) const {
  if (block6x6)
    block6x6->PutInto(target, row, col);
  else
    ZeroRigid6x6(target, row, col);
}

// ---- matrix6xH ----------------------------------------------------------------------------------------

void matrix6xH::SizeCoupling(int hc) {
  SizeZero(transRows, 3, hc);
  SizeZero(rotRows, 3, hc);
}

void matrix6xH::ZeroCoupling() {
  transRows.SetZero();
  rotRows.SetZero();
}

void matrix6xH::CopyCoupling(const matrix6xH* other) {
  if (other == this) return;
  if (other) {
    transRows = other->transRows;
    rotRows = other->rotRows;
  } else {
    SizeCoupling(dim2);
    ZeroCoupling();
  }
}

bool matrix6xH::AddCoupling(const matrix6xH& other) {
  if (!SameShape(transRows, other.transRows) || !SameShape(rotRows, other.rotRows)) return false;
  transRows += other.transRows;
  rotRows += other.rotRows;
  return true;
}

void matrix6xH::AddScaledCoupling(const matrix6xH& other, double x) {
  AddPart(transRows, other.transRows, x);
  AddPart(rotRows, other.rotRows, x);
}

void matrix6xH::ScaleCoupling(double x) {
  transRows.Scale(x);
  rotRows.Scale(x);
}

bool matrix6xH::CouplingValid() const {
  const U h = static_cast<U>(std::max(dim2, 0));
  return transRows.Rows() == 3 && transRows.Columns() == h && rotRows.Rows() == 3 && rotRows.Columns() == h;
}

double matrix6xH::CouplingMaxAbs() const { return std::max(MaxAbsElement(transRows), MaxAbsElement(rotRows)); }

void matrix6xH::MulCoupling(const double* in, double* out) const {
  MulAddRaw(transRows, in, out);
  MulAddRaw(rotRows, in, out + 3);
}

void matrix6xH::MulCouplingT(const double* in, double* out) const {
  MulTAddRaw(transRows, in, out);
  MulTAddRaw(rotRows, in + 3, out);
}

void matrix6xH::PutCoupling(DMatrix& target, unsigned int row, unsigned int col) const {
  Place(target, row, col, transRows);
  Place(target, row + 3, col, rotRows);
}

bool matrix6xH::IsValid() const { return CouplingValid(); }

void matrix6xH::Init(int a, int b) {
  baseMatrix6_or_6H::Init(a, b);
  SizeCoupling(b);
}

void matrix6xH::SetZero() { ZeroCoupling(); }

baseMatrix6_or_6H& matrix6xH::Assign(const baseMatrix6_or_6H& other) {
  CopyCoupling(other.Get6xH());
  return *this;
}

baseMatrix6_or_6H& matrix6xH::Scale(double x) {
  ScaleCoupling(x);
  return *this;
}

bool matrix6xH::Add(const baseMatrix6_or_6H& other) {
  const matrix6xH* o = other.Get6xH();
  return o ? AddCoupling(*o) : true;
}

baseMatrix6_or_6H& matrix6xH::AddScaled(const baseMatrix6_or_6H& other, double x) {
  if (const matrix6xH* o = other.Get6xH()) AddScaledCoupling(*o, x);
  return *this;
}

void matrix6xH::MulVector(const double* in, double* out) const { MulCoupling(in, out); }
void matrix6xH::MulVectorT(const double* in, double* out) const { MulCouplingT(in, out); }
double matrix6xH::MaxAbs() const { return CouplingMaxAbs(); }
void matrix6xH::PutInto(DMatrix& target, unsigned int row, unsigned int col) const { PutCoupling(target, row, col); }

// ---- matrixHx6 ----------------------------------------------------------------------------------------

void matrixHx6::SizeColumns(int hr) {
  SizeZero(left, hr, 3);
  SizeZero(right, hr, 3);
}

void matrixHx6::ZeroColumns() {
  left.SetZero();
  right.SetZero();
}

void matrixHx6::CopyColumns(const matrixHx6* other) {
  if (other == this) return;
  if (other) {
    left = other->left;
    right = other->right;
  } else {
    SizeColumns(dim1);
    ZeroColumns();
  }
}

bool matrixHx6::AddColumns(const matrixHx6& other) {
  if (!SameShape(left, other.left) || !SameShape(right, other.right)) return false;
  left += other.left;
  right += other.right;
  return true;
}

void matrixHx6::AddScaledColumns(const matrixHx6& other, double x) {
  AddPart(left, other.left, x);
  AddPart(right, other.right, x);
}

void matrixHx6::ScaleColumns(double x) {
  left.Scale(x);
  right.Scale(x);
}

bool matrixHx6::ColumnsValid() const {
  const U h = static_cast<U>(std::max(dim1, 0));
  return left.Rows() == h && left.Columns() == 3 && right.Rows() == h && right.Columns() == 3;
}

double matrixHx6::ColumnsMaxAbs() const { return std::max(MaxAbsElement(left), MaxAbsElement(right)); }

void matrixHx6::MulColumns(const double* in, double* out) const {
  MulAddRaw(left, in, out);
  MulAddRaw(right, in + 3, out);
}

void matrixHx6::MulColumnsT(const double* in, double* out) const {
  MulTAddRaw(left, in, out);
  MulTAddRaw(right, in, out + 3);
}

void matrixHx6::PutColumns(DMatrix& target, unsigned int row, unsigned int col) const {
  Place(target, row, col, left);
  Place(target, row, col + 3, right);
}

bool matrixHx6::IsValid() const { return ColumnsValid(); }

void matrixHx6::Init(int a, int b) {
  baseMatrix6_or_6H::Init(a, b);
  SizeColumns(a);
}

void matrixHx6::SetZero() { ZeroColumns(); }

baseMatrix6_or_6H& matrixHx6::Assign(const baseMatrix6_or_6H& other) {
  CopyColumns(other.GetHx6());
  return *this;
}

baseMatrix6_or_6H& matrixHx6::Scale(double x) {
  ScaleColumns(x);
  return *this;
}

bool matrixHx6::Add(const baseMatrix6_or_6H& other) {
  const matrixHx6* o = other.GetHx6();
  return o ? AddColumns(*o) : true;
}

baseMatrix6_or_6H& matrixHx6::AddScaled(const baseMatrix6_or_6H& other, double x) {
  if (const matrixHx6* o = other.GetHx6()) AddScaledColumns(*o, x);
  return *this;
}

void matrixHx6::MulVector(const double* in, double* out) const { MulColumns(in, out); }
void matrixHx6::MulVectorT(const double* in, double* out) const { MulColumnsT(in, out); }
double matrixHx6::MaxAbs() const { return ColumnsMaxAbs(); }
void matrixHx6::PutInto(DMatrix& target, unsigned int row, unsigned int col) const { PutColumns(target, row, col); }

// ---- matrixH ----------------------------------------------------------------------------------------

void matrixH::SizeModal(int hr, int hc) { SizeZero(modalBlock, hr, hc); }

void matrixH::CopyModal(const matrixH* other) {
  if (other == this) return;
  if (other) {
    modalBlock = other->modalBlock;
  } else {
    SizeModal(dim1, dim2);
    modalBlock.SetZero();
  }
}

bool matrixH::AddModal(const matrixH& other) { return AddPart(modalBlock, other.modalBlock, 1.0); }

void matrixH::AddScaledModal(const matrixH& other, double x) { AddPart(modalBlock, other.modalBlock, x); }

bool matrixH::ModalValid() const {
  return modalBlock.Rows() == static_cast<U>(std::max(dim1, 0)) &&
         modalBlock.Columns() == static_cast<U>(std::max(dim2, 0));
}

void matrixH::MulModal(const double* in, double* out) const { MulAddRaw(modalBlock, in, out); }
void matrixH::MulModalT(const double* in, double* out) const { MulTAddRaw(modalBlock, in, out); }

bool matrixH::IsValid() const { return ModalValid(); }

void matrixH::Init(int a, int b) {
  baseMatrix6_or_6H::Init(a, b);
  SizeModal(a, b);
}

void matrixH::SetZero() { modalBlock.SetZero(); }

baseMatrix6_or_6H& matrixH::Assign(const baseMatrix6_or_6H& other) {
  CopyModal(other.GetHxH());
  return *this;
}

baseMatrix6_or_6H& matrixH::Scale(double x) {
  modalBlock.Scale(x);
  return *this;
}

bool matrixH::Add(const baseMatrix6_or_6H& other) {
  const matrixH* o = other.GetHxH();
  return o ? AddModal(*o) : true;
}

baseMatrix6_or_6H& matrixH::AddScaled(const baseMatrix6_or_6H& other, double x) {
  if (const matrixH* o = other.GetHxH()) AddScaledModal(*o, x);
  return *this;
}

void matrixH::MulVector(const double* in, double* out) const { MulModal(in, out); }
void matrixH::MulVectorT(const double* in, double* out) const { MulModalT(in, out); }
double matrixH::MaxAbs() const { return MaxAbsElement(modalBlock); }
void matrixH::PutInto(DMatrix& target, unsigned int row, unsigned int col) const { Place(target, row, col, modalBlock); }

// ---- matrix6x6H ---------------------------------------------------------------------------------------

void matrix6x6H::Init(int a, int b) { matrix6xH::Init(a, b); }

void matrix6x6H::SetZero() {
  baseMatrix6Hx_::SetZero();
  ZeroCoupling();
}

baseMatrix6_or_6H& matrix6x6H::Scale(double x) {
  baseMatrix6Hx_::Scale(x);
  ScaleCoupling(x);
  return *this;
}

void matrix6x6H::MulVector(const double* in, double* out) const {
  baseMatrix6Hx_::MulVector(in, out);
  MulCoupling(in + 6, out);
}

void matrix6x6H::MulVectorT(const double* in, double* out) const {
  baseMatrix6Hx_::MulVectorT(in, out);
  MulCouplingT(in, out + 6);
}

double matrix6x6H::MaxAbs() const { return std::max(baseMatrix6Hx_::MaxAbs(), CouplingMaxAbs()); }

void matrix6x6H::PutInto(DMatrix& target, unsigned int row, unsigned int col) const {
  baseMatrix6Hx_::PutInto(target, row, col);
  PutCoupling(target, row, col + 6);
}

baseMatrix6Hx_& matrix6x6H::AssignRest(const baseMatrix6_or_6H& other) {
  CopyCoupling(other.Get6xH());
  return *this;
}

bool matrix6x6H::AddRest(const baseMatrix6_or_6H& other) {
  const matrix6xH* o = other.Get6xH();
  return o ? AddCoupling(*o) : true;
}

baseMatrix6Hx_& matrix6x6H::AddScaledRest(const baseMatrix6_or_6H& other, double x) {
  if (const matrix6xH* o = other.Get6xH()) AddScaledCoupling(*o, x);
  return *this;
}

// ---- matrix6Hx6 ---------------------------------------------------------------------------------------

void matrix6Hx6::Init(int a, int b) { matrixHx6::Init(a, b); }

void matrix6Hx6::SetZero() {
  baseMatrix6Hx_::SetZero();
  ZeroColumns();
}

baseMatrix6_or_6H& matrix6Hx6::Scale(double x) {
  baseMatrix6Hx_::Scale(x);
  ScaleColumns(x);
  return *this;
}

void matrix6Hx6::MulVector(const double* in, double* out) const {
  baseMatrix6Hx_::MulVector(in, out);
  MulColumns(in, out + 6);
}

void matrix6Hx6::MulVectorT(const double* in, double* out) const {
  baseMatrix6Hx_::MulVectorT(in, out);
  MulColumnsT(in + 6, out);
}

double matrix6Hx6::MaxAbs() const { return std::max(baseMatrix6Hx_::MaxAbs(), ColumnsMaxAbs()); }

void matrix6Hx6::PutInto(DMatrix& target, unsigned int row, unsigned int col) const {
  baseMatrix6Hx_::PutInto(target, row, col);
  PutColumns(target, row + 6, col);
}

baseMatrix6Hx_& matrix6Hx6::AssignRest(const baseMatrix6_or_6H& other) {
  CopyColumns(other.GetHx6());
  return *this;
}

bool matrix6Hx6::AddRest(const baseMatrix6_or_6H& other) {
  const matrixHx6* o = other.GetHx6();
  return o ? AddColumns(*o) : true;
}

baseMatrix6Hx_& matrix6Hx6::AddScaledRest(const baseMatrix6_or_6H& other, double x) {
  if (const matrixHx6* o = other.GetHx6()) AddScaledColumns(*o, x);
  return *this;
}

// ---- matrix6H -----------------------------------------------------------------------------------------

bool matrix6H::IsValid() const {
  return (modalOnly || (block6x6 && CouplingValid() && ColumnsValid())) && ModalValid();
}

void matrix6H::Init(int a, int b) {
  baseMatrix6_or_6H::Init(a, b);
  if (!modalOnly) {
    SizeCoupling(b);
    SizeColumns(a);
  }
  SizeModal(a, b);
}

void matrix6H::SetZero() {
  if (!modalOnly) {
    baseMatrix6Hx_::SetZero();
    ZeroCoupling();
    ZeroColumns();
  }
  modalBlock.SetZero();
}

baseMatrix6_or_6H& matrix6H::Scale(double x) {
  if (!modalOnly) {
    baseMatrix6Hx_::Scale(x);
    ScaleCoupling(x);
    ScaleColumns(x);
  }
  modalBlock.Scale(x);
  return *this;
}

double matrix6H::MaxAbs() const {
  double m = MaxAbsElement(modalBlock);
  if (!modalOnly) m = std::max({m, baseMatrix6Hx_::MaxAbs(), CouplingMaxAbs(), ColumnsMaxAbs()});
  return m;
}

void matrix6H::MulVector(const double* in, double* out) const {
  if (!modalOnly) {
    baseMatrix6Hx_::MulVector(in, out);
    MulCoupling(in + 6, out);
    MulColumns(in, out + 6);
  }
  MulModal(in + 6, out + 6);
}

void matrix6H::MulVectorT(const double* in, double* out) const {
  if (!modalOnly) {
    baseMatrix6Hx_::MulVectorT(in, out);
    MulCouplingT(in, out + 6);
    MulColumnsT(in + 6, out);
  }
  MulModalT(in + 6, out + 6);
}

void matrix6H::PutInto(DMatrix& target, unsigned int row, unsigned int col) const {
  if (modalOnly) {
    DMatrixRange(target, row, row + 6 + static_cast<U>(dim1), col, col + 6 + static_cast<U>(dim2)).SetZero();
  } else {
    baseMatrix6Hx_::PutInto(target, row, col);
    PutCoupling(target, row, col + 6);
    PutColumns(target, row + 6, col);
  }
  Place(target, row + 6, col + 6, modalBlock);
}

baseMatrix6_or_6H& matrix6H::Assign(const baseMatrix6_or_6H& other) {
  AssignRigid(other.Get6x6());
  AssignRest(other);
  return *this;
}

baseMatrix6Hx_& matrix6H::AssignRest(const baseMatrix6_or_6H& other) {
  const bool f = OtherModalOnly(other);
  if (&other == this) return *this;
  modalOnly = f;
  if (f) {
    if (CouplingValid()) ZeroCoupling();
    if (ColumnsValid()) ZeroColumns();
  } else {
    CopyCoupling(other.Get6xH());
    CopyColumns(other.GetHx6());
  }
  CopyModal(other.GetHxH());
  return *this;
}

// The rigid part of a matrix that counts only its modal part is zero, whatever it holds: such a
// rigid part is never added, and one held here is replaced (or cleared) when a sum makes it count.
bool matrix6H::Add(const baseMatrix6_or_6H& other) {
  const bool f = OtherModalOnly(other);
  const baseMatrix6* p = f ? nullptr : other.Get6x6();
  if (p) {
    if (block6x6 && !modalOnly) {
      if (!block6x6->AddIfFits(*p)) return false;
    } else {
      SetRigidPart(p->Clone());
    }
  } else if (!f && modalOnly && block6x6) {
    block6x6->SetZero();
  }
  return AddRest(other);
}

bool matrix6H::AddRest(const baseMatrix6_or_6H& other) {
  const bool f = OtherModalOnly(other);
  bool ok = true;
  if (modalOnly) {
    if (!f) {
      modalOnly = false;
      CopyCoupling(other.Get6xH());
      CopyColumns(other.GetHx6());
    }
  } else if (!f) {
    if (const matrix6xH* o = other.Get6xH()) ok = AddCoupling(*o) && ok;
    if (const matrixHx6* o = other.GetHx6()) ok = AddColumns(*o) && ok;
  }
  if (const matrixH* o = other.GetHxH()) ok = AddModal(*o) && ok;
  return ok;
}

baseMatrix6_or_6H& matrix6H::AddScaled(const baseMatrix6_or_6H& other, double x) {
  const bool f = OtherModalOnly(other);
  const baseMatrix6* p = f ? nullptr : other.Get6x6();
  if (p) {
    if (block6x6 && !modalOnly) {
      block6x6->AddScaled(*p, x);
    } else {
      SetRigidPart(p->Clone());
      block6x6->Scale(x);
    }
  } else if (!f && modalOnly && block6x6) {
    block6x6->SetZero();
  }
  AddScaledRest(other, x);
  return *this;
}

baseMatrix6Hx_& matrix6H::AddScaledRest(const baseMatrix6_or_6H& other, double x) {
  const bool f = OtherModalOnly(other);
  if (modalOnly) {
    if (!f) {
      modalOnly = false;
      CopyCoupling(other.Get6xH());
      CopyColumns(other.GetHx6());
      ScaleCoupling(x);
      ScaleColumns(x);
    }
  } else if (!f) {
    if (const matrix6xH* o = other.Get6xH()) AddScaledCoupling(*o, x);
    if (const matrixHx6* o = other.GetHx6()) AddScaledColumns(*o, x);
  }
  if (const matrixH* o = other.GetHxH()) AddScaledModal(*o, x);
  return *this;
}

// ---- smatrix6H ----------------------------------------------------------------------------------------

smatrix6* smatrix6H::RigidSym() {
  return block6x6 && block6x6->GetKind() == 3 ? static_cast<smatrix6*>(block6x6) : nullptr;
}

const smatrix6* smatrix6H::RigidSym() const {
  return block6x6 && block6x6->GetKind() == 3 ? static_cast<const smatrix6*>(block6x6) : nullptr;
}

bool smatrix6H::IsValid() const { return HasRigidPart() && CouplingValid() && (modalIsUnit || ModalValid()); }

void smatrix6H::Init(int a, int b) {
  baseMatrix6_or_6H::Init(a, b);
  SizeCoupling(b);
  if (!modalIsUnit) SizeModal(a, b);
}

void smatrix6H::SetZero() {
  baseMatrix6Hx_::SetZero();
  ZeroCoupling();
  if (!modalIsUnit) modalBlock.SetZero();
}

baseMatrix6_or_6H& smatrix6H::Scale(double x) {
  baseMatrix6Hx_::Scale(x);
  ScaleCoupling(x);
  modalBlock.Scale(x);
  return *this;
}

void smatrix6H::MulVector(const double* in, double* out) const {
  baseMatrix6Hx_::MulVector(in, out);
  MulCoupling(in + 6, out);
  MulCouplingT(in, out + 6);
  if (modalIsUnit) {
    for (int i = 0; i < dim2; ++i) out[6 + i] += in[6 + i];
  } else {
    MulModal(in + 6, out + 6);
  }
}

double smatrix6H::MaxAbs() const {
  const double modal = modalIsUnit ? (dim2 > 0 ? 1.0 : 0.0) : MaxAbsElement(modalBlock);
  return std::max({baseMatrix6Hx_::MaxAbs(), CouplingMaxAbs(), modal});
}

void smatrix6H::PutInto(DMatrix& target, unsigned int row, unsigned int col) const {
  baseMatrix6Hx_::PutInto(target, row, col);
  PutCoupling(target, row, col + 6);
  PlaceTransposed(target, row + 6, col, transRows);
  PlaceTransposed(target, row + 6, col + 3, rotRows);
  if (modalIsUnit) {
    DMatrixRange unit(target, row + 6, row + 6 + static_cast<U>(dim1), col + 6, col + 6 + static_cast<U>(dim2));
    unit.SetZero();
    for (int i = 0; i < std::min(dim1, dim2); ++i) unit(i, i) = 1.0;
  } else {
    Place(target, row + 6, col + 6, modalBlock);
  }
}

baseMatrix6Hx_& smatrix6H::AssignRest(const baseMatrix6_or_6H& other) {
  if (&other == this) return *this;
  if (const auto* s = dynamic_cast<const smatrix6H*>(&other)) {
    massIsScalar = s->massIsScalar;
    modalIsUnit = s->modalIsUnit;
  }
  CopyCoupling(other.Get6xH());
  if (!modalIsUnit) CopyModal(other.GetHxH());
  return *this;
}

bool smatrix6H::AddRest(const baseMatrix6_or_6H& other) {
  bool ok = true;
  if (const matrix6xH* o = other.Get6xH()) ok = AddCoupling(*o) && ok;
  if (const matrixH* o = other.GetHxH()) ok = AddModal(*o) && ok;
  return ok;
}

baseMatrix6Hx_& smatrix6H::AddScaledRest(const baseMatrix6_or_6H& other, double x) {
  if (const matrix6xH* o = other.Get6xH()) AddScaledCoupling(*o, x);
  if (const matrixH* o = other.GetHxH()) AddScaledModal(*o, x);
  return *this;
}
