// The 6+H block matrices, the inverse of the generalised mass matrix and the force derivative
// matrices, checked against dense expansions and LAPACK.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvcore/trans.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/GenMassInverse.h"
#include "numerics/Matrix6H.h"
#include "tests/numerics/DenseRef.h"

namespace {

using dense::Dense;
using dense::MaxDiff;

constexpr double kBlockTol = 1e-12;

// ---- references built from the stored parts --------------------------------------------------------

Dense Rigid(const baseMatrix6* m) { return m ? dense::Ref6(*m) : Dense(6, 6); }

Dense RefForm(const baseMatrix6_or_6H& m) {
  const int hr = m.GetDim1(), hc = m.GetDim2();
  switch (m.GetFormCode()) {
    case 0: return dense::Ref6(*m.Get6x6());
    case 1: {
      const auto& c = dynamic_cast<const matrix6xH&>(m);
      Dense d(6, hc);
      dense::SetBlock(d, 0, 0, dense::Of(c.transRows));
      dense::SetBlock(d, 3, 0, dense::Of(c.rotRows));
      return d;
    }
    case 2: {
      const auto& c = dynamic_cast<const matrix6x6H&>(m);
      Dense d(6, 6 + hc);
      dense::SetBlock(d, 0, 0, Rigid(c.Get6x6()));
      dense::SetBlock(d, 0, 6, dense::Of(c.transRows));
      dense::SetBlock(d, 3, 6, dense::Of(c.rotRows));
      return d;
    }
    case 3: {
      const auto& c = dynamic_cast<const matrixHx6&>(m);
      Dense d(hr, 6);
      dense::SetBlock(d, 0, 0, dense::Of(c.left));
      dense::SetBlock(d, 0, 3, dense::Of(c.right));
      return d;
    }
    case 4: {
      const auto& c = dynamic_cast<const matrix6Hx6&>(m);
      Dense d(6 + hr, 6);
      dense::SetBlock(d, 0, 0, Rigid(c.Get6x6()));
      dense::SetBlock(d, 6, 0, dense::Of(c.left));
      dense::SetBlock(d, 6, 3, dense::Of(c.right));
      return d;
    }
    case 5: return dense::Of(dynamic_cast<const matrixH&>(m).modalBlock);
    case 6: {
      const auto& c = dynamic_cast<const matrix6H&>(m);
      Dense d(6 + hr, 6 + hc);
      if (!c.modalOnly) {
        dense::SetBlock(d, 0, 0, Rigid(c.Get6x6()));
        dense::SetBlock(d, 0, 6, dense::Of(c.transRows));
        dense::SetBlock(d, 3, 6, dense::Of(c.rotRows));
        dense::SetBlock(d, 6, 0, dense::Of(c.left));
        dense::SetBlock(d, 6, 3, dense::Of(c.right));
      }
      dense::SetBlock(d, 6, 6, dense::Of(c.modalBlock));
      return d;
    }
    default: {
      const auto& c = dynamic_cast<const smatrix6H&>(m);
      const int h = hc;
      Dense C(6, h);
      dense::SetBlock(C, 0, 0, dense::Of(c.transRows));
      dense::SetBlock(C, 3, 0, dense::Of(c.rotRows));
      Dense d(6 + h, 6 + h);
      dense::SetBlock(d, 0, 0, Rigid(c.Get6x6()));
      dense::SetBlock(d, 0, 6, C);
      dense::SetBlock(d, 6, 0, dense::Transpose(C));
      dense::SetBlock(d, 6, 6, c.modalIsUnit ? Dense::Identity(h) : dense::Of(c.modalBlock));
      return d;
    }
  }
}

baseMatrix6* MakeRigid(int kind) {
  switch (kind) {
    case 0: return nullptr;
    case 5: return CreateMatrix6Like(1, 0, 4, 2);
    case 4: return CreateMatrix6Like(4, 4, 4, 4);
    default: return CreateMatrix6(kind);
  }
}

struct FormShape {
  int form;
  int rigid;  // 0 none, 1-3 the fixed classes, 4 general, 5 general with mixed and absent blocks
  bool flag;  // modalOnly of matrix6H, modalIsUnit of smatrix6H
  const char* name;
};

std::unique_ptr<baseMatrix6_or_6H> MakeForm(const FormShape& s, int hr, int hc, dense::Rng& rng) {
  std::unique_ptr<baseMatrix6_or_6H> m;
  switch (s.form) {
    case 1: m = std::make_unique<matrix6xH>(); break;
    case 2: m = std::make_unique<matrix6x6H>(); break;
    case 3: m = std::make_unique<matrixHx6>(); break;
    case 4: m = std::make_unique<matrix6Hx6>(); break;
    case 5: m = std::make_unique<matrixH>(); break;
    case 6: {
      auto f = std::make_unique<matrix6H>();
      f->modalOnly = s.flag;
      m = std::move(f);
      break;
    }
    default: {
      auto f = std::make_unique<smatrix6H>();
      f->modalIsUnit = s.flag;
      m = std::move(f);
      hr = hc;
      break;
    }
  }
  if (auto* holder = dynamic_cast<baseMatrix6Hx_*>(m.get())) holder->SetRigidPart(MakeRigid(s.rigid));
  m->Init(hr, hc);
  if (baseMatrix6* r = m->Get6x6()) rng.Fill(*r);  // also a rigid part that counts as zero
  if (auto* c = dynamic_cast<matrix6xH*>(m.get())) {
    rng.Fill(c->transRows);
    rng.Fill(c->rotRows);
  }
  if (auto* c = dynamic_cast<matrixHx6*>(m.get())) {
    rng.Fill(c->left);
    rng.Fill(c->right);
  }
  if (auto* c = dynamic_cast<matrixH*>(m.get())) {
    rng.Fill(c->modalBlock);
    if (s.form == 7) {  // the symmetric form holds a symmetric modal block
      for (unsigned i = 0; i < c->modalBlock.Rows(); ++i)
        for (unsigned j = 0; j < i; ++j) c->modalBlock(i, j) = c->modalBlock(j, i);
    }
  }
  return m;
}

const std::vector<FormShape>& Forms() {
  static const std::vector<FormShape> f = {
      {1, 0, false, "matrix6xH"},
      {2, 4, false, "matrix6x6H general rigid"},
      {2, 1, false, "matrix6x6H diagonal rigid"},
      {3, 0, false, "matrixHx6"},
      {4, 3, false, "matrix6Hx6 symmetric rigid"},
      {4, 5, false, "matrix6Hx6 mixed rigid"},
      {5, 0, false, "matrixH"},
      {6, 4, false, "matrix6H general rigid"},
      {6, 2, false, "matrix6H block rigid"},
      {6, 0, false, "matrix6H without rigid part"},
      {6, 4, true, "matrix6H modal only, stale rigid part"},
      {6, 0, true, "matrix6H modal only"},
      {7, 3, false, "smatrix6H"},
      {7, 3, true, "smatrix6H unit modal part"},
  };
  return f;
}

// ---- forms against their dense expansion -------------------------------------------------------------

TEST(Matrix6H, ShapesAndParts) {
  dense::Rng rng(1);
  struct Case {
    FormShape shape;
    int rows, cols, h;
    bool has6x6, has6xH, hasHx6, hasHxH;
  };
  const int hr = 4, hc = 3;
  const Case cases[] = {
      {{1, 0, false, ""}, 6, hc, hc, false, true, false, false},
      {{2, 4, false, ""}, 6, 6 + hc, hc, true, true, false, false},
      {{3, 0, false, ""}, hr, 6, hr, false, false, true, false},
      {{4, 4, false, ""}, 6 + hr, 6, hr, true, false, true, false},
      {{5, 0, false, ""}, hr, hc, 0, false, false, false, true},
      {{6, 4, false, ""}, 6 + hr, 6 + hc, 0, true, true, true, true},
      {{7, 3, false, ""}, 6 + hc, 6 + hc, hc, true, true, false, true},
  };
  for (const Case& c : cases) {
    auto m = MakeForm(c.shape, hr, hc, rng);
    SCOPED_TRACE(c.shape.form);
    EXPECT_EQ(m->GetFormCode(), c.shape.form);
    EXPECT_EQ(m->GetRows(), c.rows);
    EXPECT_EQ(m->GetCols(), c.cols);
    EXPECT_EQ(m->GetH(), c.h);
    EXPECT_EQ(m->Get6x6() != nullptr, c.has6x6);
    EXPECT_EQ(m->Get6xH() != nullptr, c.has6xH);
    EXPECT_EQ(m->GetHx6() != nullptr, c.hasHx6);
    EXPECT_EQ(m->GetHxH() != nullptr, c.hasHxH);
    EXPECT_TRUE(m->IsValid());
  }

  // A fresh symmetric form is valid only with a symmetric rigid part and its parts sized.
  smatrix6H s;
  EXPECT_EQ(s.GetRows(), 6);
  EXPECT_EQ(s.GetCols(), 6);
  EXPECT_EQ(s.GetH(), 0);
  EXPECT_EQ(s.GetFormCode(), 7);
  EXPECT_FALSE(s.IsValid());
  s.SetRigidPart(new matrix6(Matrix6BlockKinds{{4, 4, 4, 4}}));
  s.Init(2, 2);
  EXPECT_FALSE(s.IsValid());
  s.SetRigidPart(new smatrix6);
  EXPECT_TRUE(s.IsValid());
  s.Reinit(5, 5);  // does nothing
  EXPECT_EQ(s.GetH(), 2);
  EXPECT_TRUE(s.IsValid());

  // A new matrix6H as the flexible-body atom makes it: modal part only.
  matrix6H flex;
  flex.modalOnly = true;
  flex.Init(3, 3);
  flex.SetZero();
  EXPECT_TRUE(flex.IsValid());
  EXPECT_TRUE(flex.HasRigidPart());
  EXPECT_EQ(flex.transRows.Size(), 0u);
}

TEST(Matrix6H, EveryFormAgainstItsDenseExpansion) {
  dense::Rng rng(2);
  for (const FormShape& s : Forms()) {
    for (int h : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << s.name << ", H " << h);
      const int hr = h + 1, hc = h;  // the rectangular forms with different row and column counts
      auto m = MakeForm(s, hr, hc, rng);
      const Dense A = RefForm(*m);
      ASSERT_EQ(A.rows, m->GetRows());
      ASSERT_EQ(A.cols, m->GetCols());
      EXPECT_EQ(MaxDiff(dense::Expand(*m, A.rows, A.cols), A), 0.0);

      const std::vector<double> in = rng.Vec(A.cols), out0 = rng.Vec(A.rows);
      std::vector<double> out = out0, expected(A.rows);
      m->MulVector(in.data(), out.data());
      const std::vector<double> Ain = dense::Mul(A, in);
      for (int i = 0; i < A.rows; ++i) expected[i] = out0[i] + Ain[i];
      EXPECT_LT(MaxDiff(out, expected), kBlockTol);

      const std::vector<double> inT = rng.Vec(A.rows), outT0 = rng.Vec(A.cols);
      std::vector<double> outT = outT0, expectedT(A.cols);
      m->MulVectorT(inT.data(), outT.data());
      const std::vector<double> ATin = dense::Mul(dense::Transpose(A), inT);
      for (int j = 0; j < A.cols; ++j) expectedT[j] = outT0[j] + ATin[j];
      EXPECT_LT(MaxDiff(outT, expectedT), kBlockTol);

      EXPECT_EQ(m->MaxAbs(), dense::MaxAbs(A));

      std::unique_ptr<baseMatrix6_or_6H> c(m->Clone());
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->GetFormCode(), m->GetFormCode());
      EXPECT_EQ(MaxDiff(RefForm(*c), A), 0.0);
      c->Scale(-2.5);
      Dense scaledA = -2.5 * A;
      if (s.form == 7 && s.flag) dense::SetBlock(scaledA, 6, 6, Dense::Identity(h));  // stays the unit matrix
      EXPECT_LT(MaxDiff(RefForm(*c), scaledA), kBlockTol);
      EXPECT_EQ(MaxDiff(RefForm(*m), A), 0.0);
      c->SetZero();
      EXPECT_EQ(dense::MaxAbs(RefForm(*c)), s.form == 7 && s.flag ? 1.0 : 0.0);
    }
  }
}

// The effective rigid part: none when the matrix counts only its modal part.
const baseMatrix6* EffectiveRigid(const baseMatrix6_or_6H& m) {
  const auto* f = dynamic_cast<const matrix6H*>(&m);
  return f && f->modalOnly ? nullptr : m.Get6x6();
}

bool RigidAddFits(const baseMatrix6_or_6H& x, const baseMatrix6_or_6H& y) {
  const baseMatrix6 *rx = EffectiveRigid(x), *ry = EffectiveRigid(y);
  return !rx || !ry || rx->GetKind() == 4 || ry->FitsInto(rx->GetKind());
}

// Without widening: a receiving rigid part of a fixed class at least as wide, or general blocks only.
bool RigidHolds(const baseMatrix6_or_6H& x, const baseMatrix6_or_6H& y) {
  const baseMatrix6 *rx = EffectiveRigid(x), *ry = EffectiveRigid(y);
  if (!rx || !ry) return true;
  if (rx->GetKind() != 4) return ry->GetKind() <= rx->GetKind();
  return rx->GetBlockTypes() == Matrix6BlockKinds{{4, 4, 4, 4}};
}

TEST(Matrix6H, SumsAndAssignmentsWithinAFormAgainstDense) {
  dense::Rng rng(3);
  const int h = 3;
  for (int form = 1; form <= 7; ++form) {
    std::vector<std::unique_ptr<baseMatrix6_or_6H>> ms;
    for (const FormShape& s : Forms())
      if (s.form == form && !(form == 7 && s.flag)) ms.push_back(MakeForm(s, h, h, rng));
    for (const auto& x : ms)
      for (const auto& y : ms) {
        SCOPED_TRACE(::testing::Message() << "form " << form << ", rigid kinds "
                                          << (EffectiveRigid(*x) ? EffectiveRigid(*x)->GetKind() : 0) << " + "
                                          << (EffectiveRigid(*y) ? EffectiveRigid(*y)->GetKind() : 0));
        const Dense X = RefForm(*x), Y = RefForm(*y);
        std::unique_ptr<baseMatrix6_or_6H> sum(x->Clone());
        const bool fits = RigidAddFits(*x, *y);
        EXPECT_EQ(sum->Add(*y), fits);
        EXPECT_LT(MaxDiff(RefForm(*sum), fits ? X + Y : X), kBlockTol);
        if (!RigidHolds(*x, *y)) continue;
        std::unique_ptr<baseMatrix6_or_6H> scaled(x->Clone());
        scaled->AddScaled(*y, 0.375);
        EXPECT_LT(MaxDiff(RefForm(*scaled), X + 0.375 * Y), kBlockTol);
        std::unique_ptr<baseMatrix6_or_6H> assigned(x->Clone());
        assigned->Assign(*y);
        EXPECT_EQ(MaxDiff(RefForm(*assigned), Y), 0.0);
      }
  }
}

TEST(Matrix6H, ModalOnlyMatrixReceivingRigidAndCoupledParts) {
  dense::Rng rng(4);
  const int h = 2;
  // A 6x6 matrix added into the body's block counts in its rigid part; the flag is cleared.
  auto flex = MakeForm({6, 0, true, ""}, h, h, rng);
  auto& f = dynamic_cast<matrix6H&>(*flex);
  const Dense before = RefForm(f);
  std::vector<double> in = rng.Vec(6 + h), out(6 + h, 0.0);
  f.MulVector(in.data(), out.data());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0.0);

  smatrix6 p;
  rng.Fill(p);
  EXPECT_TRUE(f.Add(p));
  EXPECT_FALSE(f.modalOnly);
  Dense expected = before;
  dense::SetBlock(expected, 0, 0, dense::Ref6(p));
  EXPECT_LT(MaxDiff(RefForm(f), expected), kBlockTol);
  EXPECT_TRUE(f.IsValid());

  // A full matrix added into a modal-only one: rigid part copied, coupling taken over.
  auto full = MakeForm({6, 4, false, ""}, h, h, rng);
  auto flex2 = MakeForm({6, 3, true, ""}, h, h, rng);  // its stale symmetric rigid part must not count
  const Dense sum = RefForm(*flex2) + RefForm(*full);
  EXPECT_TRUE(flex2->Add(*full));
  EXPECT_FALSE(dynamic_cast<matrix6H&>(*flex2).modalOnly);
  EXPECT_EQ(flex2->Get6x6()->GetKind(), 4);
  EXPECT_LT(MaxDiff(RefForm(*flex2), sum), kBlockTol);

  // The refused sum: a diagonal rigid part cannot take a general one; nothing changes.
  auto diag = MakeForm({6, 1, false, ""}, h, h, rng);
  const Dense d0 = RefForm(*diag);
  EXPECT_FALSE(diag->Add(*full));
  EXPECT_EQ(MaxDiff(RefForm(*diag), d0), 0.0);

  // The largest element in the rigid part.
  auto big = MakeForm({6, 4, false, ""}, h, h, rng);
  big->Get6x6()->BlockAt(2)->Fill(-40.0);
  EXPECT_EQ(big->MaxAbs(), 40.0);
}

TEST(Matrix6H, SymmetricFormWithUnitModalPart) {
  dense::Rng rng(5);
  auto unit = MakeForm({7, 3, true, ""}, 3, 3, rng);
  auto& u = dynamic_cast<smatrix6H&>(*unit);
  EXPECT_EQ(u.modalBlock.Size(), 0u);
  EXPECT_TRUE(u.IsValid());
  EXPECT_GE(u.MaxAbs(), 1.0);
  std::vector<double> in = rng.Vec(9), a(9, 0.0), b(9, 0.0);
  u.MulVector(in.data(), a.data());
  u.MulVectorT(in.data(), b.data());
  EXPECT_EQ(a, b);

  // Assigning it to a matrix with a modal block sets the flag and leaves that block as it was.
  auto plain = MakeForm({7, 3, false, ""}, 3, 3, rng);
  auto& p = dynamic_cast<smatrix6H&>(*plain);
  const Dense modalBefore = dense::Of(p.modalBlock);
  p.Assign(u);
  EXPECT_TRUE(p.modalIsUnit);
  EXPECT_EQ(MaxDiff(dense::Of(p.modalBlock), modalBefore), 0.0);
  EXPECT_EQ(MaxDiff(RefForm(p), RefForm(u)), 0.0);
}

// ---- the inverse of the generalised mass matrix -------------------------------------------------------

// A = [[R, C], [Cᵀ, I]] with R positive definite and S = R − C·Cᵀ kept positive definite.
struct MassCase {
  Dense R, C;
};

MassCase MakeMass(dense::Rng& rng, int h, double cond) {
  MassCase m;
  m.R = rng.Spd(6, cond);
  m.C = Dense(6, h);
  for (double& x : m.C.a) x = rng() * 0.35 / std::sqrt(std::max(h, 1));
  m.R = m.R + m.C * dense::Transpose(m.C);  // S = R − C·Cᵀ is the positive definite matrix drawn
  return m;
}

void Load(const MassCase& mc, smatrix6H& A) {
  const int h = mc.C.cols;
  A.SetRigidPart(new smatrix6);
  A.Init(h, h);
  smatrix6& r = *A.RigidSym();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      (*r.Block11())(i, j) = mc.R(i, j);
      (*r.Block22())(i, j) = mc.R(i + 3, j + 3);
      r.Block12()->a[i][j] = mc.R(i, j + 3);
    }
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < h; ++k) {
      A.transRows(i, k) = mc.C(i, k);
      A.rotRows(i, k) = mc.C(i + 3, k);
    }
  if (!A.modalIsUnit) A.modalBlock.SetIdentity(1.0);
}

Dense FullMass(const MassCase& mc) {
  const int h = mc.C.cols;
  Dense A(6 + h, 6 + h);
  dense::SetBlock(A, 0, 0, mc.R);
  dense::SetBlock(A, 0, 6, mc.C);
  dense::SetBlock(A, 6, 0, dense::Transpose(mc.C));
  dense::SetBlock(A, 6, 6, Dense::Identity(h));
  return A;
}

TEST(InvertGenMassMatrix, InverseAgainstLapackForSeveralModeCounts) {
  dense::Rng rng(7);
  for (int h : {0, 1, 5, 20}) {
    for (double cond : {1.0, 1e3, 1e6}) {
      SCOPED_TRACE(::testing::Message() << "H " << h << ", cond " << cond);
      const MassCase mc = MakeMass(rng, h, cond);
      smatrix6H A, B;
      Load(mc, A);
      ASSERT_TRUE(InvertGenMassMatrix(A, B));
      EXPECT_TRUE(B.IsValid());
      EXPECT_FALSE(B.modalIsUnit);
      const Dense full = FullMass(mc);
      const Dense inv = RefForm(B);  // the Hx6 part is the transpose of the 6xH part
      const double c = dense::SymCond(full);
      EXPECT_LE(MaxDiff(full * inv, Dense::Identity(6 + h)), 1e-11 * c);
      const Dense L = dense::LapackInverse(full);
      EXPECT_LE(MaxDiff(inv, L), 1e-11 * c * dense::MaxAbs(L));
    }
  }
}

TEST(InvertGenMassMatrix, UncoupledModalPartAndUnitFlag) {
  dense::Rng rng(8);
  // Without coupling: R⁻¹, zero coupling, unit modal part.
  MassCase mc = MakeMass(rng, 4, 100.0);
  for (double& x : mc.C.a) x = 0.0;
  smatrix6H A, B;
  Load(mc, A);
  ASSERT_TRUE(InvertGenMassMatrix(A, B));
  const Dense inv = RefForm(B);
  EXPECT_LT(MaxDiff(dense::Block(inv, 0, 0, 6, 6), dense::LapackSpdInverse(mc.R)), 1e-11 * 100);
  EXPECT_EQ(dense::MaxAbs(dense::Block(inv, 0, 6, 6, 4)), 0.0);
  EXPECT_EQ(MaxDiff(dense::Block(inv, 6, 6, 4, 4), Dense::Identity(4)), 0.0);

  // A's modal part is never read: a different one, or the unit flag, gives the same inverse.
  const MassCase coupled = MakeMass(rng, 3, 10.0);
  smatrix6H A1, A2, A3, B1, B2, B3;
  Load(coupled, A1);
  Load(coupled, A2);
  rng.Fill(A2.modalBlock);
  A3.modalIsUnit = true;
  Load(coupled, A3);
  InvertGenMassMatrix(A1, B1);
  InvertGenMassMatrix(A2, B2);
  InvertGenMassMatrix(A3, B3);
  EXPECT_EQ(MaxDiff(RefForm(B1), RefForm(B2)), 0.0);
  EXPECT_EQ(MaxDiff(RefForm(B1), RefForm(B3)), 0.0);

  // In place.
  InvertGenMassMatrix(A1, A1);
  EXPECT_EQ(MaxDiff(RefForm(A1), RefForm(B1)), 0.0);

  // A singular condensed matrix is reported.
  MassCase singular = MakeMass(rng, 2, 10.0);
  singular.R = singular.C * dense::Transpose(singular.C);  // S = 0
  smatrix6H As, Bs;
  Load(singular, As);
  EXPECT_FALSE(InvertGenMassMatrix(As, Bs));
}

// ---- force derivative matrices ------------------------------------------------------------------------

struct Registrar : ForceDiffRegistrar {
  std::vector<std::pair<int, int>> rows, cols;
  void RegisterRowProduct(int a, baseMatrix6&) override { rows.push_back({a, 0}); }
  void RegisterColumnProduct(int a, baseMatrix6&) override { cols.push_back({a, 0}); }
};

TEST(ForceDiffMatrix, ProductsInTheBodyFramesAddedIntoTheSystem) {
  dense::Rng rng(9);
  ForceDiffMatrix fd(2, 2);
  // Entries: a general matrix, a symmetric one, a diagonal one and one that is not routed.
  fd.Entry(0, 0) = CreateMatrix6Like(4, 4, 4, 4);
  fd.Entry(0, 1) = new smatrix6;
  fd.Entry(1, 0) = new dmatrix6;
  fd.Entry(1, 1) = CreateMatrix6Like(4, 4, 4, 4);
  for (int k = 0; k < 4; ++k) rng.Fill(*fd.Entry(k));

  trans t0(rng.V(), rng.Rotation()), t1(vector3(), rng.Rotation());  // attachment 1 at the origin
  ForceDiffFrames frames;
  frames.frames = {&t0, &t1};

  // The system's destinations: one receives two products, one starts as a diagonal matrix, one is
  // empty, one a flexible body's block.
  baseMatrix6_or_6H* destA = nullptr;
  baseMatrix6_or_6H* destB = new dmatrix6;
  rng.Fill(*destB->Get6x6());
  matrix6H* flex = new matrix6H;
  flex->modalOnly = true;
  flex->Init(2, 2);
  rng.Fill(flex->modalBlock);
  baseMatrix6_or_6H* destC = flex;
  baseMatrix6_or_6H* unused = nullptr;
  const Dense B0 = dense::Ref6(*destB->Get6x6());
  const Dense C0 = RefForm(*destC);

  std::vector<ForceDiffRoute> routes(4);
  routes[0].whole = true;
  routes[0].destination[0] = &destA;
  routes[1].parts[ForceDiffRoute::Part6x6] = true;
  routes[1].destination[0] = &destA;
  routes[1].parts[ForceDiffRoute::Part6xH] = true;  // a 6x6 product has no coupling part: nothing added
  routes[1].destination[1] = &unused;
  routes[2].parts[ForceDiffRoute::Part6x6] = true;
  routes[2].destination[0] = &destB;
  routes[2].selector[0] = 1;  // only in distributions with "first"
  routes[3].parts[ForceDiffRoute::Part6x6] = true;
  routes[3].destination[0] = &destC;
  ASSERT_TRUE(fd.Prepare(routes, frames));
  for (int k = 0; k < 4; ++k) EXPECT_NE(fd.Product(k), nullptr);

  // The expected products: diag(Ti, Ti)·M·diag(Tj, Tj)ᵀ, rows moved to attachment i's origin.
  auto expectedProduct = [&](int i, int j) {
    const trans* ti = frames.frames[i];
    const trans* tj = frames.frames[j];
    const Dense Ri = dense::BlockDiag(dense::Of(ti->rotation)), Rj = dense::BlockDiag(dense::Of(tj->rotation));
    Dense L = Dense::Identity(6);
    dense::SetBlock(L, 3, 0, dense::Tilde(ti->origin));
    return L * Ri * dense::Ref6(*fd.Entry(i * 2 + j)) * dense::Transpose(Rj);
  };

  Registrar reg;
  ASSERT_TRUE(fd.Distribute(&reg, true, true));
  for (int k = 0; k < 4; ++k)
    EXPECT_LT(MaxDiff(dense::Ref6(*fd.Product(k)), expectedProduct(k / 2, k % 2)), 1e-12) << k;
  ASSERT_NE(destA, nullptr);
  EXPECT_LT(MaxDiff(dense::Ref6(*destA->Get6x6()), expectedProduct(0, 0) + expectedProduct(0, 1)), 1e-12);
  EXPECT_EQ(unused, nullptr);
  // The diagonal destination could not hold the general product: replaced by a general sum.
  EXPECT_EQ(destB->Get6x6()->GetKind(), 4);
  EXPECT_LT(MaxDiff(dense::Ref6(*destB->Get6x6()), B0 + expectedProduct(1, 0)), 1e-12);
  // The flexible block took the product into its rigid part.
  Dense C1 = C0;
  dense::SetBlock(C1, 0, 0, expectedProduct(1, 1));
  EXPECT_LT(MaxDiff(RefForm(*destC), C1), 1e-12);
  EXPECT_EQ(reg.rows.size(), 4u);
  EXPECT_EQ(reg.cols.size(), 4u);

  // A distribution without "first" skips the selected part.
  const Dense B1 = dense::Ref6(*destB->Get6x6());
  ASSERT_TRUE(fd.Distribute(nullptr, false, true));
  EXPECT_EQ(MaxDiff(dense::Ref6(*destB->Get6x6()), B1), 0.0);

  EXPECT_EQ(fd.MaxAbs(), std::max({fd.Entry(0)->MaxAbs(), fd.Entry(1)->MaxAbs(), fd.Entry(2)->MaxAbs(),
                                   fd.Entry(3)->MaxAbs()}));
  fd.ClearMatrices();
  EXPECT_EQ(fd.Entry(0), nullptr);
  EXPECT_EQ(fd.Product(0), nullptr);
  EXPECT_EQ(fd.MaxAbs(), 0.0);
  delete destA;
  delete destB;
  delete destC;
}

TEST(ForceDiffMatrix, UnroutedEntriesAndTheKeptFirstOrientation) {
  dense::Rng rng(10);
  ForceDiffMatrix fd(1, 2);
  fd.Entry(0, 0) = CreateMatrix6Like(4, 4, 4, 4);
  fd.Entry(0, 1) = CreateMatrix6Like(4, 4, 4, 4);
  rng.Fill(*fd.Entry(0));
  rng.Fill(*fd.Entry(1));
  trans t0(rng.V(), rng.Rotation());
  ForceDiffFrames frames;
  frames.frames = {&t0};  // column 1 is an extra object of the element: identity frame
  frames.keepFirstOrientation = true;
  baseMatrix6_or_6H* dest = nullptr;
  std::vector<ForceDiffRoute> routes(2);
  routes[0].parts[0] = true;
  routes[0].destination[0] = &dest;
  ASSERT_TRUE(fd.Prepare(routes, frames));
  EXPECT_EQ(fd.Product(1), nullptr);
  const Dense M1 = dense::Ref6(*fd.Entry(1));
  ASSERT_TRUE(fd.Distribute(nullptr, true, true));
  EXPECT_EQ(MaxDiff(dense::Ref6(*fd.Entry(1)), M1), 0.0);
  Dense L = Dense::Identity(6);
  dense::SetBlock(L, 3, 0, dense::Tilde(t0.origin));
  ASSERT_NE(dest, nullptr);
  EXPECT_LT(MaxDiff(dense::Ref6(*dest->Get6x6()), L * dense::Ref6(*fd.Entry(0))), 1e-12);
  delete dest;
}

}  // namespace
