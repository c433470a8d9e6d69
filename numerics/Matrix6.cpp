#include "numerics/Matrix6.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "numerics/NumError.h"
#include "numerics/TVector_r.h"

namespace {

bool NullOrAbsent(const baseMatrix* b, double tol) { return !b || b->IsNull(tol); }

bool AllFinite(const smatrix& s) {
  for (double x : s.a)
    if (!std::isfinite(x)) return false;
  return true;
}

Matrix6BlockKinds Kinds(int k11, int k12, int k21, int k22) {
  Matrix6BlockKinds r;
  r.k[0] = k11;
  r.k[1] = k12;
  r.k[2] = k21;
  r.k[3] = k22;
  return r;
}

Matrix6BlockPresence Presence(int p11, int p12, int p21, int p22) {
  Matrix6BlockPresence r;
  r.p[0] = static_cast<unsigned char>(p11);
  r.p[1] = static_cast<unsigned char>(p12);
  r.p[2] = static_cast<unsigned char>(p21);
  r.p[3] = static_cast<unsigned char>(p22);
  return r;
}

}  // namespace

// ---- baseMatrix6 ------------------------------------------------------------------------------------

baseMatrix6::baseMatrix6(const baseMatrix6& o) : baseMatrix6_or_6H(o) {
  for (int k = 0; k < 4; ++k) slot(k) = o.slot(k) ? o.slot(k)->Clone() : nullptr;
}

void baseMatrix6::FreeBlocks() {
  for (int k = 0; k < 4; ++k) {
    delete slot(k);
    slot(k) = nullptr;
  }
}

Matrix6BlockKinds baseMatrix6::GetBlockTypes() const {
  Matrix6BlockKinds r;
  for (int k = 0; k < 4; ++k) r.k[k] = slot(k) ? slot(k)->GetType() : 0;
  return r;
}

Matrix6BlockPresence baseMatrix6::GetBlockPresence() const {
  Matrix6BlockPresence r;
  for (int k = 0; k < 4; ++k) r.p[k] = slot(k) ? 1 : 0;
  return r;
}

const baseMatrix* baseMatrix6::SourceBlock(int index, matrix& scratch) const {
  if (index == 2 && LowerIsTransposed()) {
    if (!a12) return nullptr;
    a12->TransposeInto(scratch);
    return &scratch;
  }
  return slot(index);
}

baseMatrix* baseMatrix6::ResultBlock(int index, int kindNeeded) {
  baseMatrix*& b = slot(index);
  if (!CanGrowBlocks()) return b;
  if (!b) {
    if (kindNeeded > 0) b = baseMatrix::GetpNewMatr3ByType(kindNeeded);
  } else if (b->GetType() < kindNeeded) {
    delete b;  // the product overwrites the whole block
    b = baseMatrix::GetpNewMatr3ByType(kindNeeded);
  }
  return b;
}

void baseMatrix6::AddIntoBlock(int index, const baseMatrix& a, const char* operation) {
  baseMatrix*& b = slot(index);
  if (b && Get_AddMatr_ResType(b->GetType(), a.GetType()) == b->GetType()) {
    b->Add(a);
    return;
  }
  if (CanGrowBlocks()) {
    AddMatrAnyway(b, a);
    return;
  }
  ReportError(kvstring("baseMatrix6::") + operation + ": "_kv + "структура матрицы не вмещает результат"_kv);
}

void baseMatrix6::SetZero() {
  for (int k = 0; k < 4; ++k)
    if (slot(k)) slot(k)->SetZero();
}

baseMatrix6& baseMatrix6::Assign(const baseMatrix6_or_6H& other) {
  if (const baseMatrix6* o = other.Get6x6())
    AssignValues(*o);
  else
    SetZero();
  return *this;
}

baseMatrix6& baseMatrix6::Scale(double x) {
  for (int k = 0; k < 4; ++k)
    if (slot(k)) slot(k)->Scale(x);
  return *this;
}

bool baseMatrix6::Add(const baseMatrix6_or_6H& other) {
  const baseMatrix6* o = other.Get6x6();
  return o ? AddIfFits(*o) : false;
}

baseMatrix6& baseMatrix6::AddScaled(const baseMatrix6_or_6H& other, double x) {
  const baseMatrix6* o = other.Get6x6();
  if (!o) return *this;
  matrix scratch;
  for (int k = 0; k < 4; ++k) {
    if (!slot(k)) continue;
    if (const baseMatrix* s = o->SourceBlock(k, scratch)) slot(k)->AddScaled(*s, x);
  }
  return *this;
}

void baseMatrix6::MulVector(const double* in, double* out) const {
  const vector3 i1(in), i2(in + 3);
  vector3 o1(out), o2(out + 3);
  if (a11) a11->MulAdd(i1, o1);
  if (a12) a12->MulAdd(i2, o1);
  if (a21)
    a21->MulAdd(i1, o2);
  else if (a12 && LowerIsTransposed())
    a12->MulTAdd(i1, o2);
  if (a22) a22->MulAdd(i2, o2);
  o1.CopyTo(out);
  o2.CopyTo(out + 3);
}

void baseMatrix6::MulVectorT(const double* in, double* out) const {
  const vector3 i1(in), i2(in + 3);
  vector3 o1(out), o2(out + 3);
  if (a11) a11->MulTAdd(i1, o1);
  if (a21)
    a21->MulTAdd(i2, o1);
  else if (a12 && LowerIsTransposed())
    a12->MulAdd(i2, o1);
  if (a12) a12->MulTAdd(i1, o2);
  if (a22) a22->MulTAdd(i2, o2);
  o1.CopyTo(out);
  o2.CopyTo(out + 3);
}

double baseMatrix6::MaxAbs() const {
  double m = 0.0;
  for (int k = 0; k < 4; ++k)
    if (slot(k)) m = std::max(m, slot(k)->MaxAbs());
  return m;
}

void baseMatrix6::PutInto(TMatrix_r<unsigned int, double>& target, unsigned int row, unsigned int col) const {
  const std::ptrdiff_t stride = target.RowStride();
  matrix scratch;
  for (int k = 0; k < 4; ++k) {
    double* dst = target.At(row + 3 * (k / 2), col + 3 * (k % 2));
    if (const baseMatrix* b = SourceBlock(k, scratch)) {
      b->PutInto(dst, stride);
    } else {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dst[i * stride + j] = 0.0;
    }
  }
}

bool baseMatrix6::IsBlockDiagonal(double tol) const { return NullOrAbsent(a12, tol) && NullOrAbsent(a21, tol); }

bool baseMatrix6::IsNull(double tol) const {
  return IsBlockDiagonal(tol) && NullOrAbsent(a11, tol) && NullOrAbsent(a22, tol);
}

bool baseMatrix6::IsIdentity(double tol) const {
  return IsBlockDiagonal(tol) && a11 && a11->IsIdentity(tol) && a22 && a22->IsIdentity(tol);
}

bool baseMatrix6::IsDiagonal(double tol) const {
  return IsBlockDiagonal(tol) && (!a11 || a11->IsDiagonal(tol)) && (!a22 || a22->IsDiagonal(tol));
}

bool baseMatrix6::IsSymmetric(double tol) const {
  if ((a11 && !a11->IsSymmetric(tol)) || (a22 && !a22->IsSymmetric(tol))) return false;
  if (LowerIsTransposed() || IsBlockDiagonal(tol)) return true;
  if (!a12 || !a21) return false;
  matrix d;
  a12->TransposeInto(d);
  d.Sub(*a21);
  return d.IsNull(tol);
}

void baseMatrix6::AssignValues(const baseMatrix6& other) {
  matrix scratch;
  for (int k = 0; k < 4; ++k)
    if (slot(k)) CopyBlock(other.SourceBlock(k, scratch), *slot(k));
}

void baseMatrix6::Negate() {
  for (int k = 0; k < 4; ++k)
    if (slot(k)) slot(k)->Negate();
}

void baseMatrix6::AddBlocks(const baseMatrix6& other) {
  matrix scratch;
  for (int k = 0; k < 4; ++k) {
    const baseMatrix* s = other.SourceBlock(k, scratch);
    if (!s) continue;
    if (slot(k))
      slot(k)->Add(*s);
    else if (CanGrowBlocks())
      AddMatrAnyway(slot(k), *s);
    // A fixed class without the block (the symmetric lower-left) holds it through A12.
  }
}

bool baseMatrix6::AddIfFits(const baseMatrix6& other) {
  if (!other.FitsInto(GetKind())) return false;
  AddBlocks(other);
  return true;
}

void baseMatrix6::MulVector3Pair(const vector3& u, const vector3& w, vector3& out1, vector3& out2) const {
  vector3 o1, o2;
  if (a11) a11->MulAdd(u, o1);
  if (a12) a12->MulAdd(w, o1);
  if (a22) a22->MulAdd(w, o2);
  if (a21)
    a21->MulAdd(u, o2);
  else if (a12 && LowerIsTransposed())
    a12->MulTAdd(u, o2);
  out1 = o1;
  out2 = o2;
}

void baseMatrix6::MulFirstColumn(const vector3& v, vector3& out1, vector3& out2) const {
  vector3 o1, o2;
  if (a11) a11->MulAdd(v, o1);
  if (a21)
    a21->MulAdd(v, o2);
  else if (a12 && LowerIsTransposed())
    a12->MulTAdd(v, o2);
  out1 = o1;
  out2 = o2;
}

bool baseMatrix6::CanHoldCongruent(const baseMatrix6& target) const {
  return target.GetKind() >= GetCongruentKind();
}

bool baseMatrix6::CanHoldCongruent2(const baseMatrix6& target) const {
  if (target.GetKind() < 4) return false;
  Matrix6BlockKinds need = GetBlockTypes();
  for (int& k : need.k) k = Get_T1xAxIT2_ResType(k);
  return !target.GetBlockTypes().AllBelow(need);
}

void baseMatrix6::Congruent(const matrix& T, baseMatrix6& out) const {
  if (&out == this) {
    const std::unique_ptr<baseMatrix6> copy(Clone());
    copy->Congruent(T, out);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    if (const baseMatrix* b = slot(k)) {
      if (baseMatrix* d = out.ResultBlock(k, Get_TxAxIT_ResType(b->GetType()))) TxAxIT(T, *b, *d);
    } else if (!(k == 2 && LowerIsTransposed())) {
      if (baseMatrix* d = out.slot(k)) d->SetZero();
    }
  }
  if (LowerIsTransposed() && out.slot(1)) {
    if (baseMatrix* d = out.ResultBlock(2, mt_matrix)) {
      matrix t;
      out.slot(1)->TransposeInto(t);
      d->Assign(t);
    }
  }
}

void baseMatrix6::Congruent2(const matrix& T1, const matrix& T2, baseMatrix6& out) const {
  if (&out == this) {
    const std::unique_ptr<baseMatrix6> copy(Clone());
    copy->Congruent2(T1, T2, out);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    if (const baseMatrix* b = slot(k)) {
      if (baseMatrix* d = out.ResultBlock(k, Get_T1xAxIT2_ResType(b->GetType()))) T1xAxIT2(T1, *b, T2, *d);
    } else if (!(k == 2 && LowerIsTransposed())) {
      if (baseMatrix* d = out.slot(k)) d->SetZero();
    }
  }
  if (LowerIsTransposed() && a12) {
    if (baseMatrix* d = out.ResultBlock(2, mt_matrix)) {
      matrix t;
      a12->TransposeInto(t);
      T1xAxIT2(T1, t, T2, *d);
    }
  }
}

void baseMatrix6::ShiftRows(const vector3& r) {
  if (LowerIsTransposed() && (a11 || a12))
    ReportError("baseMatrix6::ShiftRows: "_kv + "структура матрицы не вмещает результат"_kv);
  if (a11) AddIntoBlock(2, tilVxM(r, *a11), "ShiftRows");
  if (a12) AddIntoBlock(3, tilVxM(r, *a12), "ShiftRows");
}

void baseMatrix6::ShiftColumns(const vector3& r) {
  if (LowerIsTransposed() && (a11 || a12))
    ReportError("baseMatrix6::ShiftColumns: "_kv + "структура матрицы не вмещает результат"_kv);
  if (a11) AddIntoBlock(1, -MxtilV(*a11, r), "ShiftColumns");
  if (a21) AddIntoBlock(3, -MxtilV(*a21, r), "ShiftColumns");
}

// ---- the concrete classes -----------------------------------------------------------------------

dmatrix6::dmatrix6() {
  a11 = new dmatrix;
  a22 = new dmatrix;
}

Matrix6BlockKinds dmatrix6::GetBlockTypes() const { return Kinds(2, 0, 0, 2); }
Matrix6BlockPresence dmatrix6::GetBlockPresence() const { return Presence(1, 0, 0, 1); }

bmatrix6::bmatrix6() {
  a11 = new smatrix;
  a22 = new smatrix;
}

Matrix6BlockKinds bmatrix6::GetBlockTypes() const { return Kinds(3, 0, 0, 3); }
Matrix6BlockPresence bmatrix6::GetBlockPresence() const { return Presence(1, 0, 0, 1); }

smatrix6::smatrix6() { a12 = new matrix; }

Matrix6BlockKinds smatrix6::GetBlockTypes() const { return Kinds(3, 4, 4, 3); }
Matrix6BlockPresence smatrix6::GetBlockPresence() const { return Presence(1, 1, 1, 1); }

void smatrix6::GetBlock21(baseMatrix& out) const {
  matrix t;
  a12->TransposeInto(t);
  out.Assign(t);
}

double* smatrix6::Elem(int i, int j) {
  if (i < 3 && j < 3) return &(*Block11())(i, j);
  if (i < 3) return &Block12()->a[i][j - 3];
  if (j >= 3) return &(*Block22())(i - 3, j - 3);
  return nullptr;
}

matrix6::matrix6(const Matrix6BlockKinds& kinds) {
  for (int k = 0; k < 4; ++k) slot(k) = baseMatrix::GetpNewMatr3ByType(kinds.k[k]);
}

Matrix6BlockKinds matrix6::GetBlockTypes() const { return baseMatrix6::GetBlockTypes(); }
Matrix6BlockPresence matrix6::GetBlockPresence() const { return baseMatrix6::GetBlockPresence(); }

void matrix6::AssignStructure(const baseMatrix6& other) {
  if (&other == this) return;
  if (GetBlockTypes() == other.GetBlockTypes()) {
    AssignValues(other);
  } else {
    FreeBlocks();
    CopyFrom(other);
  }
}

bool matrix6::AddIfFits(const baseMatrix6& other) {
  const int kind = other.GetKind();
  if (kind < 1 || kind > 4) return false;
  matrix scratch;
  for (int k = 0; k < 4; ++k)
    if (const baseMatrix* s = other.SourceBlock(k, scratch)) AddMatrAnyway(slot(k), *s);
  return true;
}

bool matrix6::CanHoldCongruent(const baseMatrix6& target) const {
  if (target.GetKind() < GetCongruentKind()) return false;
  Matrix6BlockKinds need = GetBlockTypes();
  for (int& k : need.k) k = Get_TxAxIT_ResType(k);
  return !target.GetBlockTypes().AllBelow(need);
}

bool matrix6::CreateBlocks(int k11, int k12, int k21, int k22) {
  if (a11 || a12 || a21 || a22) return false;
  a11 = baseMatrix::GetpNewMatr3ByType(k11);
  a12 = baseMatrix::GetpNewMatr3ByType(k12);
  a21 = baseMatrix::GetpNewMatr3ByType(k21);
  a22 = baseMatrix::GetpNewMatr3ByType(k22);
  return true;
}

bool matrix6::CopyFrom(const baseMatrix6& other) {
  if (a11 || a12 || a21 || a22) return false;
  const int kind = other.GetKind();
  if (kind < 1 || kind > 4) return false;
  matrix scratch;
  for (int k = 0; k < 4; ++k)
    if (const baseMatrix* s = other.SourceBlock(k, scratch)) slot(k) = s->Clone();
  return true;
}

void matrix6::SetColumn(bool left, int column, const vector3& upper, const vector3& lower) {
  const int top = left ? 0 : 1, bottom = left ? 2 : 3;
  for (int k : {top, bottom}) {
    baseMatrix*& b = slot(k);
    if (!b || b->GetType() != mt_matrix) {
      matrix* general = b ? new matrix(*b) : new matrix;
      delete b;
      b = general;
    }
    static_cast<matrix*>(b)->SetCol(column, k == top ? upper : lower);
  }
}

// ---- factories ---------------------------------------------------------------------------------------

baseMatrix6* CreateMatrix6Like(const Matrix6BlockKinds& kinds) {
  if (kinds == Kinds(2, 0, 0, 2)) return new dmatrix6;
  if (kinds == Kinds(3, 0, 0, 3)) return new bmatrix6;
  if (kinds == Kinds(3, 4, 4, 3)) return new smatrix6;
  return new matrix6(kinds);
}

baseMatrix6* CreateMatrix6(int kind) {
  switch (kind) {
    case 1: return new dmatrix6;
    case 2: return new bmatrix6;
    case 3: return new smatrix6;
    case 4: return new matrix6;
    default: return nullptr;
  }
}

// ---- symmetric inverse ---------------------------------------------------------------------------

smatrix& SymSubTransProduct(const smatrix& P, const matrix& M, const matrix& N, smatrix& out) {
  if (&out != &P) out = P;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j)
      out(i, j) -= M.a[0][i] * N.a[0][j] + M.a[1][i] * N.a[1][j] + M.a[2][i] * N.a[2][j];
  return out;
}

smatrix& SymSubProductTrans(const smatrix& P, const matrix& M, const matrix& N, smatrix& out) {
  if (&out != &P) out = P;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j)
      out(i, j) -= M.a[i][0] * N.a[j][0] + M.a[i][1] * N.a[j][1] + M.a[i][2] * N.a[j][2];
  return out;
}

namespace {

// X = S·G for a symmetric S and a general G.
void SymTimesGeneral(const smatrix& S, const matrix& G, matrix& X) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) X.a[i][j] = S(i, 0) * G.a[0][j] + S(i, 1) * G.a[1][j] + S(i, 2) * G.a[2][j];
}

// X = G·S for a general G and a symmetric S.
void GeneralTimesSym(const matrix& G, const smatrix& S, matrix& X) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) X.a[i][j] = G.a[i][0] * S(0, j) + G.a[i][1] * S(1, j) + G.a[i][2] * S(2, j);
}

}  // namespace

bool InvertSmatrix6(const smatrix6& A, smatrix6& out) {
  // Work blocks kept for the program's life (one caller at a time).
  static smatrix W, S;
  static matrix X;
  const smatrix& A11 = *A.Block11();
  const matrix& A12 = *A.Block12();
  const smatrix& A22 = *A.Block22();

  W = inverse(A11);
  SymTimesGeneral(W, A12, X);
  SymSubTransProduct(A22, A12, X, S);
  smatrix& Q22 = *out.Block22();
  Q22 = inverse(S);
  matrix& Q12 = *out.Block12();
  GeneralTimesSym(X, Q22, Q12);
  Q12.Negate();
  SymSubProductTrans(W, Q12, X, *out.Block11());
  return AllFinite(W) && AllFinite(Q22);
}

// Entering a 6x6 matrix into a sparse RMatrix lives in Matrix6RMatrix.cpp.
