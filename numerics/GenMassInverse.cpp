#include "numerics/GenMassInverse.h"

#include "numerics/Matrix6H.h"
#include "numerics/NumError.h"

bool InvertGenMassMatrix(const smatrix6H& A, smatrix6H& B) {
  if (&A == &B) {
    const smatrix6H copy(A);
    return InvertGenMassMatrix(copy, B);
  }
  const smatrix6* R = A.RigidSym();
  if (!R) ReportError("smatrix6H::InvertGenMassMatrix: "_kv + "нет симметричной матрицы 6x6"_kv);
  const unsigned int H = static_cast<unsigned int>(A.GetH());
  const DMatrix& Ct = A.transRows;
  const DMatrix& Cb = A.rotRows;
  if (Ct.Rows() != 3 || Cb.Rows() != 3 || Ct.Columns() != H || Cb.Columns() != H)
    ReportError("smatrix6H::InvertGenMassMatrix: "_kv + "размеры блоков не соответствуют H"_kv);

  if (!B.RigidSym()) B.SetRigidPart(new smatrix6);
  B.modalIsUnit = false;
  B.massIsScalar = false;
  if (B.GetH() != static_cast<int>(H) || !B.IsValid()) B.Init(static_cast<int>(H), static_cast<int>(H));

  // 1. Condensation S = R − C·Cᵀ, term by term.
  static smatrix6 S;
  smatrix& S11 = *S.Block11();
  matrix& S12 = *S.Block12();
  smatrix& S22 = *S.Block22();
  S11 = *R->Block11();
  S12 = *R->Block12();
  S22 = *R->Block22();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      for (unsigned int k = 0; k < H; ++k) S12.a[i][j] -= Ct(i, k) * Cb(j, k);
      if (j < i) continue;
      for (unsigned int k = 0; k < H; ++k) {
        S11(i, j) -= Ct(i, k) * Ct(j, k);
        S22(i, j) -= Cb(i, k) * Cb(j, k);
      }
    }

  // 2. The rigid part of the inverse.
  smatrix6& P = *B.RigidSym();
  const bool regular = InvertSmatrix6(S, P);
  const smatrix& P11 = *P.Block11();
  const matrix& P12 = *P.Block12();
  const smatrix& P22 = *P.Block22();

  // 3. The coupling of the inverse, D = −S⁻¹·C.
  DMatrix& Dt = B.transRows;
  DMatrix& Db = B.rotRows;
  Dt.SetZero();
  Db.SetZero();
  for (int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < H; ++j) {
      double& t = Dt(i, j);
      for (int m = 0; m < 3; ++m) t -= P11(i, m) * Ct(m, j);
      for (int m = 0; m < 3; ++m) t -= P12.a[i][m] * Cb(m, j);
      double& b = Db(i, j);
      for (int m = 0; m < 3; ++m) b -= P12.a[m][i] * Ct(m, j);
      for (int m = 0; m < 3; ++m) b -= P22(i, m) * Cb(m, j);
    }

  // 4. The modal part of the inverse, E = I − Cᵀ·D.
  DMatrix& E = B.modalBlock;
  E.SetIdentity(1.0);
  for (unsigned int i = 0; i < H; ++i)
    for (unsigned int j = 0; j < H; ++j) {
      double& e = E(i, j);
      for (int k = 0; k < 3; ++k) e -= Ct(k, i) * Dt(k, j);
      for (int k = 0; k < 3; ++k) e -= Cb(k, i) * Db(k, j);
    }
  return regular;
}
