// The 3x3 matrix family: element-wise operations, products and result kinds.
#include "kvcore/matrix.h"

#include <algorithm>
#include <cmath>

namespace {

inline bool Small(double x, double tol) { return std::fabs(x) <= tol; }

// Full product of two general matrices.
matrix Mul(const matrix& A, const matrix& B) {
  matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.a[i][j] = A.a[i][0] * B.a[0][j] + A.a[i][1] * B.a[1][j] + A.a[i][2] * B.a[2][j];
  return r;
}

}  // namespace

const matrix nullMatrix3;

// ---- baseMatrix --------------------------------------------------------------------------------

void baseMatrix::TransposeInto(matrix& out) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.a[i][j] = Get(j, i);
}

void baseMatrix::PutInto(double* dst, std::ptrdiff_t rowStride) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) dst[i * rowStride + j] = Get(i, j);
}

baseMatrix* baseMatrix::GetpNewMatr3ByType(int type) {
  switch (type) {
    case mt_imatrix: return new imatrix;
    case mt_dmatrix: return new dmatrix;
    case mt_smatrix: return new smatrix;
    case mt_matrix: return new matrix;
    default: return nullptr;
  }
}

// ---- imatrix ------------------------------------------------------------------------------------

bool imatrix::IsNull(double tol) const { return Small(s, tol); }
bool imatrix::IsIdentity(double tol) const { return Small(s - 1.0, tol); }
double imatrix::MaxAbs() const { return std::fabs(s); }

// ---- dmatrix ------------------------------------------------------------------------------------

void dmatrix::Assign(const baseMatrix& m) {
  for (int i = 0; i < 3; ++i) d[i] = m.Get(i, i);
}

void dmatrix::AddScaled(const baseMatrix& m, double k) {
  for (int i = 0; i < 3; ++i) d[i] += k * m.Get(i, i);
}

void dmatrix::MulAdd(const vector3& v, vector3& out) const {
  out.x += d[0] * v.x;
  out.y += d[1] * v.y;
  out.z += d[2] * v.z;
}

bool dmatrix::IsNull(double tol) const { return Small(d[0], tol) && Small(d[1], tol) && Small(d[2], tol); }
bool dmatrix::IsIdentity(double tol) const {
  return Small(d[0] - 1.0, tol) && Small(d[1] - 1.0, tol) && Small(d[2] - 1.0, tol);
}
double dmatrix::MaxAbs() const { return std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])}); }

// ---- smatrix ------------------------------------------------------------------------------------

void smatrix::Assign(const baseMatrix& m) {
  a[0] = m.Get(0, 0);
  a[1] = m.Get(0, 1);
  a[2] = m.Get(0, 2);
  a[3] = m.Get(1, 1);
  a[4] = m.Get(1, 2);
  a[5] = m.Get(2, 2);
}

void smatrix::Fill(double x) { std::fill(a, a + 6, x); }

void smatrix::Scale(double k) {
  for (double& e : a) e *= k;
}

void smatrix::AddScaled(const baseMatrix& m, double k) {
  a[0] += k * m.Get(0, 0);
  a[1] += k * m.Get(0, 1);
  a[2] += k * m.Get(0, 2);
  a[3] += k * m.Get(1, 1);
  a[4] += k * m.Get(1, 2);
  a[5] += k * m.Get(2, 2);
}

void smatrix::MulAdd(const vector3& v, vector3& out) const {
  out.x += a[0] * v.x + a[1] * v.y + a[2] * v.z;
  out.y += a[1] * v.x + a[3] * v.y + a[4] * v.z;
  out.z += a[2] * v.x + a[4] * v.y + a[5] * v.z;
}

bool smatrix::IsNull(double tol) const {
  return std::all_of(a, a + 6, [tol](double e) { return Small(e, tol); });
}
bool smatrix::IsIdentity(double tol) const {
  return Small(a[0] - 1.0, tol) && Small(a[3] - 1.0, tol) && Small(a[5] - 1.0, tol) && IsDiagonal(tol);
}
bool smatrix::IsDiagonal(double tol) const { return Small(a[1], tol) && Small(a[2], tol) && Small(a[4], tol); }
double smatrix::MaxAbs() const {
  double m = 0.0;
  for (double e : a) m = std::max(m, std::fabs(e));
  return m;
}

smatrix& smatrix::operator+=(const smatrix& m) {
  for (int k = 0; k < 6; ++k) a[k] += m.a[k];
  return *this;
}
smatrix& smatrix::operator-=(const smatrix& m) {
  for (int k = 0; k < 6; ++k) a[k] -= m.a[k];
  return *this;
}

// ---- matrix -------------------------------------------------------------------------------------

matrix::matrix(double c11, double c21, double c31, double c12, double c22, double c32, double c13, double c23,
               double c33)
    : a{{c11, c12, c13}, {c21, c22, c23}, {c31, c32, c33}} {}

matrix::matrix(const vector3& c1, const vector3& c2, const vector3& c3)
    : a{{c1.x, c2.x, c3.x}, {c1.y, c2.y, c3.y}, {c1.z, c2.z, c3.z}} {}

matrix::matrix(const baseMatrix& m) { Assign(m); }

matrix matrix::Identity() { return Diagonal(1.0, 1.0, 1.0); }

matrix matrix::Diagonal(double d1, double d2, double d3) {
  matrix m;
  m.SetDiagonal(d1, d2, d3);
  return m;
}

matrix matrix::FromRows(double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                        double a32, double a33) {
  matrix m;
  m.a[0][0] = a11; m.a[0][1] = a12; m.a[0][2] = a13;
  m.a[1][0] = a21; m.a[1][1] = a22; m.a[1][2] = a23;
  m.a[2][0] = a31; m.a[2][1] = a32; m.a[2][2] = a33;
  return m;
}

matrix matrix::FromRows(const vector3& r1, const vector3& r2, const vector3& r3) {
  return FromRows(r1.x, r1.y, r1.z, r2.x, r2.y, r2.z, r3.x, r3.y, r3.z);
}

vector3 matrix::GetCol(int i) const {
  if (i < 0 || i > 2) return nullVector3;
  return {a[0][i], a[1][i], a[2][i]};
}

vector3 matrix::GetRow(int i) const {
  if (i < 0 || i > 2) return nullVector3;
  return {a[i][0], a[i][1], a[i][2]};
}

void matrix::SetCol(int j, const vector3& v) {
  if (j < 0 || j > 2) return;
  a[0][j] = v.x;
  a[1][j] = v.y;
  a[2][j] = v.z;
}

void matrix::SetRow(int i, const vector3& v) {
  if (i < 0 || i > 2) return;
  a[i][0] = v.x;
  a[i][1] = v.y;
  a[i][2] = v.z;
}

void matrix::SetIdentity() { SetDiagonal(1.0, 1.0, 1.0); }

void matrix::SetDiagonal(double d1, double d2, double d3) {
  Fill(0.0);
  a[0][0] = d1;
  a[1][1] = d2;
  a[2][2] = d3;
}

void matrix::Assign(const baseMatrix& m) {
  if (&m == this) return;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = m.Get(i, j);
}

void matrix::Fill(double x) {
  for (auto& row : a) std::fill(row, row + 3, x);
}

void matrix::Scale(double k) {
  for (auto& row : a)
    for (double& e : row) e *= k;
}

void matrix::AddScaled(const baseMatrix& m, double k) {
  switch (m.GetType()) {
    case mt_imatrix: {
      const double s = k * static_cast<const imatrix&>(m).s;
      a[0][0] += s; a[1][1] += s; a[2][2] += s;
      return;
    }
    case mt_dmatrix: {
      const auto& D = static_cast<const dmatrix&>(m);
      a[0][0] += k * D.d[0]; a[1][1] += k * D.d[1]; a[2][2] += k * D.d[2];
      return;
    }
    default: {
      double tmp[3][3];  // m may be this matrix
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) tmp[i][j] = m.Get(i, j);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] += k * tmp[i][j];
    }
  }
}

void matrix::MulAdd(const vector3& v, vector3& out) const { out += *this * v; }
void matrix::MulTAdd(const vector3& v, vector3& out) const { out += VxM(v, *this); }

bool matrix::IsNull(double tol) const {
  for (const auto& row : a)
    for (double e : row)
      if (!Small(e, tol)) return false;
  return true;
}

bool matrix::IsIdentity(double tol) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!Small(a[i][j] - (i == j ? 1.0 : 0.0), tol)) return false;
  return true;
}

bool matrix::IsDiagonal(double tol) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j && !Small(a[i][j], tol)) return false;
  return true;
}

bool matrix::IsSymmetric(double tol) const {
  return Small(a[0][1] - a[1][0], tol) && Small(a[0][2] - a[2][0], tol) && Small(a[1][2] - a[2][1], tol);
}

double matrix::MaxAbs() const {
  double m = 0.0;
  for (const auto& row : a)
    for (double e : row) m = std::max(m, std::fabs(e));
  return m;
}

double matrix::Det() const {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

matrix& matrix::operator+=(const matrix& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] += m.a[i][j];
  return *this;
}

matrix& matrix::operator-=(const matrix& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] -= m.a[i][j];
  return *this;
}

// ---- operators and products ---------------------------------------------------------------------

matrix operator+(const matrix& A, const matrix& B) { matrix r(A); r += B; return r; }
matrix operator-(const matrix& A, const matrix& B) { matrix r(A); r -= B; return r; }
matrix operator-(const matrix& A) { matrix r(A); r.Scale(-1.0); return r; }
matrix operator*(double k, const matrix& A) { matrix r(A); r.Scale(k); return r; }
matrix operator*(const matrix& A, const matrix& B) { return Mul(A, B); }
smatrix operator+(const smatrix& A, const smatrix& B) { smatrix r(A); r += B; return r; }
smatrix operator-(const smatrix& A, const smatrix& B) { smatrix r(A); r -= B; return r; }
smatrix operator-(const smatrix& A) { smatrix r(A); r.Scale(-1.0); return r; }
smatrix operator*(double k, const smatrix& A) { smatrix r(A); r.Scale(k); return r; }

matrix transpose(const matrix& A) {
  matrix r;
  A.TransposeInto(r);
  return r;
}

matrix iAxA(const matrix& A, const matrix& B) {
  matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.a[i][j] = A.a[0][i] * B.a[0][j] + A.a[1][i] * B.a[1][j] + A.a[2][i] * B.a[2][j];
  return r;
}

matrix AxiA(const matrix& A, const matrix& B) {
  matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.a[i][j] = A.a[i][0] * B.a[j][0] + A.a[i][1] * B.a[j][1] + A.a[i][2] * B.a[j][2];
  return r;
}

namespace {

// The adjugate (transposed cofactors) of A.
matrix Adjugate(const matrix& A) {
  const auto& a = A.a;
  return matrix::FromRows(a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2],
                          a[0][1] * a[1][2] - a[0][2] * a[1][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
                          a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2],
                          a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
                          a[0][0] * a[1][1] - a[0][1] * a[1][0]);
}

}  // namespace

matrix inverse(const matrix& A) {
  matrix r = Adjugate(A);
  r.Scale(1.0 / A.Det());
  return r;
}

smatrix inverse(const smatrix& A) {
  const double a11 = A.a[0], a12 = A.a[1], a13 = A.a[2], a22 = A.a[3], a23 = A.a[4], a33 = A.a[5];
  const double c11 = a22 * a33 - a23 * a23;
  const double c12 = a13 * a23 - a12 * a33;
  const double c13 = a12 * a23 - a13 * a22;
  const double det = a11 * c11 + a12 * c12 + a13 * c13;
  const double k = 1.0 / det;
  return smatrix(k * c11, k * c12, k * c13, k * (a11 * a33 - a13 * a13), k * (a12 * a13 - a11 * a23),
                 k * (a11 * a22 - a12 * a12));
}

bool TryInverse(const matrix& A, matrix& out) {
  const double scale = A.MaxAbs();
  const double det = A.Det();
  if (!(std::fabs(det) > 1e-14 * scale * scale * scale) || !std::isfinite(det)) return false;
  out = Adjugate(A);
  out.Scale(1.0 / det);
  return true;
}

bool TryInverse(const smatrix& A, smatrix& out) {
  const double scale = A.MaxAbs();
  const double det = matrix(A).Det();
  if (!(std::fabs(det) > 1e-14 * scale * scale * scale) || !std::isfinite(det)) return false;
  out = inverse(A);
  return true;
}

smatrix TxAxIT(const matrix& T, const smatrix& A) {
  const matrix TA = T * matrix(A);
  smatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) r(i, j) = TA.a[i][0] * T.a[j][0] + TA.a[i][1] * T.a[j][1] + TA.a[i][2] * T.a[j][2];
  return r;
}

matrix TxAxIT(const matrix& T, const matrix& A) { return AxiA(T * A, T); }

matrix T1xAxIT2(const matrix& T1, const matrix& A, const matrix& T2) { return AxiA(T1 * A, T2); }

void TxAxIT(const matrix& T, const baseMatrix& A, baseMatrix& out) {
  if (A.GetType() == mt_imatrix && out.GetType() == mt_imatrix) {
    // For a rotation T, T·(sI)·Tᵀ = sI.
    out.Assign(A);
    return;
  }
  out.Assign(TxAxIT(T, matrix(A)));
}

void T1xAxIT2(const matrix& T1, const baseMatrix& A, const matrix& T2, baseMatrix& out) {
  out.Assign(T1xAxIT2(T1, matrix(A), T2));
}

matrix tilByV(const vector3& v) { return matrix::FromRows(0.0, -v.z, v.y, v.z, 0.0, -v.x, -v.y, v.x, 0.0); }

matrix tilVxM(const vector3& v, const baseMatrix& A) {
  // Column j of ṽ·A is v × (column j of A).
  matrix r;
  for (int j = 0; j < 3; ++j) r.SetCol(j, VvV(v, vector3(A.Get(0, j), A.Get(1, j), A.Get(2, j))));
  return r;
}

matrix MxtilV(const baseMatrix& A, const vector3& v) {
  // Row i of A·ṽ is (row i of A)·ṽ = −(v × row i)ᵀ = (row i × v)ᵀ.
  matrix r;
  for (int i = 0; i < 3; ++i) r.SetRow(i, VvV(vector3(A.Get(i, 0), A.Get(i, 1), A.Get(i, 2)), v));
  return r;
}

void tilVxM(const vector3& v, const baseMatrix& A, baseMatrix& out) { out.Assign(tilVxM(v, A)); }
void MxtilV(const baseMatrix& A, const vector3& v, baseMatrix& out) { out.Assign(MxtilV(A, v)); }

matrix VTxV(const vector3& a, const vector3& b) {
  return matrix::FromRows(a.x * b.x, a.x * b.y, a.x * b.z, a.y * b.x, a.y * b.y, a.y * b.z, a.z * b.x, a.z * b.y,
                          a.z * b.z);
}

smatrix VTxV(const vector3& a) {
  return smatrix(a.x * a.x, a.x * a.y, a.x * a.z, a.y * a.y, a.y * a.z, a.z * a.z);
}

// ---- result kinds -------------------------------------------------------------------------------

int Get_AddMatr_ResType(int kindA, int kindB) { return std::max(kindA, kindB); }

int Get_TxAxIT_ResType(int kind) {
  switch (kind) {
    case mt_null: return mt_null;
    case mt_imatrix: return mt_imatrix;
    case mt_dmatrix:
    case mt_smatrix: return mt_smatrix;
    default: return mt_matrix;
  }
}

int Get_T1xAxIT2_ResType(int kind) { return kind == mt_null ? mt_null : mt_matrix; }

int Get_tilVxM_ResType(int kind) { return kind == mt_null ? mt_null : mt_matrix; }

void AddMatrAnyway(baseMatrix*& dst, const baseMatrix& src) {
  if (!dst) {
    dst = src.Clone();
    return;
  }
  const int need = Get_AddMatr_ResType(dst->GetType(), src.GetType());
  if (need != dst->GetType()) {
    baseMatrix* wider = baseMatrix::GetpNewMatr3ByType(need);
    wider->Assign(*dst);
    delete dst;
    dst = wider;
  }
  dst->Add(src);
}
