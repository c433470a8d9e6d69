// The 6x6 block matrices, every operation checked against the dense expansion of the same matrix.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "numerics/Matrix6.h"
#include "numerics/Matrix6Sparse.h"
#include "desk/VeltoError.h"
#include "tests/numerics/DenseRef.h"

#include "numerics/RMatrix.h"

namespace {

using dense::Dense;
using dense::MaxDiff;
using dense::Ref6;

constexpr double kTol = 1e-13;

struct Structure {
  const char* name;
  std::function<baseMatrix6*()> make;
};

// Every class, and general matrices with a variety of block kinds and absent blocks.
const std::vector<Structure>& Structures() {
  static const std::vector<Structure> s = {
      {"dmatrix6", [] { return new dmatrix6; }},
      {"bmatrix6", [] { return new bmatrix6; }},
      {"smatrix6", [] { return new smatrix6; }},
      {"matrix6 general", [] { return CreateMatrix6Like(4, 4, 4, 4); }},
      {"matrix6 kinds 1 2 3 4", [] { return CreateMatrix6Like(1, 2, 3, 4); }},
      {"matrix6 kinds 3 0 4 2", [] { return CreateMatrix6Like(3, 0, 4, 2); }},
      {"matrix6 only A12", [] { return CreateMatrix6Like(0, 4, 0, 0); }},
      {"matrix6 lower row", [] { return CreateMatrix6Like(0, 0, 4, 1); }},
      {"matrix6 block diagonal", [] { return CreateMatrix6Like(2, 0, 0, 3); }},
      {"matrix6 without blocks", [] { return new matrix6; }},
  };
  return s;
}

std::unique_ptr<baseMatrix6> MakeRandom(const Structure& s, dense::Rng& rng) {
  std::unique_ptr<baseMatrix6> m(s.make());
  rng.Fill(*m);
  return m;
}

Dense Expand6(const baseMatrix6& m) { return dense::Expand(m, 6, 6); }

std::vector<double> Cat(const vector3& a, const vector3& b) { return {a.x, a.y, a.z, b.x, b.y, b.z}; }

TEST(Matrix6, ExpansionProductsAndScalingAgainstDense) {
  dense::Rng rng(11);
  for (const Structure& s : Structures()) {
    for (int rep = 0; rep < 4; ++rep) {
      SCOPED_TRACE(s.name);
      auto m = MakeRandom(s, rng);
      const Dense A = Ref6(*m);
      EXPECT_EQ(MaxDiff(Expand6(*m), A), 0.0);

      // Products accumulate into their output.
      const std::vector<double> in = rng.Vec(6), out0 = rng.Vec(6);
      std::vector<double> out = out0;
      m->MulVector(in.data(), out.data());
      const std::vector<double> Ain = dense::Mul(A, in);
      std::vector<double> expected(6);
      for (int i = 0; i < 6; ++i) expected[i] = out0[i] + Ain[i];
      EXPECT_LT(MaxDiff(out, expected), kTol);
      m->MulVector(in.data(), out.data());
      for (int i = 0; i < 6; ++i) expected[i] = out0[i] + 2 * Ain[i];
      EXPECT_LT(MaxDiff(out, expected), kTol);

      out = out0;
      m->MulVectorT(in.data(), out.data());
      const std::vector<double> ATin = dense::Mul(dense::Transpose(A), in);
      for (int i = 0; i < 6; ++i) expected[i] = out0[i] + ATin[i];
      EXPECT_LT(MaxDiff(out, expected), kTol);

      // The overwriting products.
      const vector3 u = rng.V(), w = rng.V();
      vector3 o1 = rng.V(), o2 = rng.V();
      m->MulVector3Pair(u, w, o1, o2);
      EXPECT_LT(MaxDiff(Cat(o1, o2), dense::Mul(A, Cat(u, w))), kTol);
      m->MulFirstColumn(u, o1, o2);
      EXPECT_LT(MaxDiff(Cat(o1, o2), dense::Mul(A, Cat(u, vector3()))), kTol);

      EXPECT_EQ(m->MaxAbs(), dense::MaxAbs(A));

      // Blocks read out, the symmetric lower-left one as the transpose.
      matrix b;
      m->GetBlock11(b);
      EXPECT_EQ(MaxDiff(dense::Of(b), dense::Block(A, 0, 0, 3, 3)), 0.0);
      m->GetBlock12(b);
      EXPECT_EQ(MaxDiff(dense::Of(b), dense::Block(A, 0, 3, 3, 3)), 0.0);
      m->GetBlock21(b);
      EXPECT_EQ(MaxDiff(dense::Of(b), dense::Block(A, 3, 0, 3, 3)), 0.0);
      m->GetBlock22(b);
      EXPECT_EQ(MaxDiff(dense::Of(b), dense::Block(A, 3, 3, 3, 3)), 0.0);

      // Copies are deep and of the same class.
      std::unique_ptr<baseMatrix6> c(m->Clone());
      EXPECT_EQ(c->GetKind(), m->GetKind());
      EXPECT_TRUE(c->GetBlockTypes() == m->GetBlockTypes());
      c->Scale(-1.75);
      EXPECT_LT(MaxDiff(Expand6(*c), -1.75 * A), kTol);
      EXPECT_EQ(MaxDiff(Expand6(*m), A), 0.0);
      c->Negate();
      EXPECT_LT(MaxDiff(Expand6(*c), 1.75 * A), kTol);
      c->SetZero();
      EXPECT_EQ(dense::MaxAbs(Expand6(*c)), 0.0);
      EXPECT_TRUE(c->GetBlockTypes() == m->GetBlockTypes());
    }
  }
}

TEST(Matrix6, BlockRecordsOfTheClasses) {
  struct Case {
    const char* name;
    std::function<baseMatrix6*()> make;
    int kind;
    Matrix6BlockKinds kinds;
    int presence[4];
    int congruentKind;
  };
  const Case cases[] = {
      {"dmatrix6", [] { return new dmatrix6; }, 1, {{2, 0, 0, 2}}, {1, 0, 0, 1}, 2},
      {"bmatrix6", [] { return new bmatrix6; }, 2, {{3, 0, 0, 3}}, {1, 0, 0, 1}, 2},
      {"smatrix6", [] { return new smatrix6; }, 3, {{3, 4, 4, 3}}, {1, 1, 1, 1}, 3},
      {"matrix6 (1,0,4,3)", [] { return CreateMatrix6Like(1, 0, 4, 3); }, 4, {{1, 0, 4, 3}}, {1, 0, 1, 1}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<baseMatrix6> m(c.make());
    EXPECT_EQ(m->GetKind(), c.kind);
    EXPECT_EQ(m->GetFormCode(), 0);
    EXPECT_EQ(m->GetRows(), 6);
    EXPECT_EQ(m->GetCols(), 6);
    EXPECT_EQ(m->GetH(), 0);
    EXPECT_EQ(m->Get6x6(), m.get());
    EXPECT_EQ(m->Get6xH(), nullptr);
    EXPECT_EQ(m->GetHxH(), nullptr);
    EXPECT_TRUE(m->GetBlockTypes() == c.kinds);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m->GetBlockPresence().p[k], c.presence[k]);
    EXPECT_EQ(m->GetCongruentKind(), c.congruentKind);
    EXPECT_EQ(m->GetCongruent2Kind(), 4);
    for (int kind = 0; kind <= 5; ++kind) EXPECT_EQ(m->FitsInto(kind), kind >= c.kind && kind <= 4) << kind;
    EXPECT_TRUE(m->IsNull());
  }
}

TEST(Matrix6, FactoriesAndStructureEdges) {
  struct Case {
    Matrix6BlockKinds record;
    int kind;
  };
  const Case cases[] = {{{{2, 0, 0, 2}}, 1}, {{{3, 0, 0, 3}}, 2}, {{{3, 4, 4, 3}}, 3},
                        {{{4, 4, 4, 4}}, 4}, {{{0, 0, 0, 0}}, 4}, {{{2, 0, 0, 3}}, 4}};
  for (const Case& c : cases) {
    std::unique_ptr<baseMatrix6> m(CreateMatrix6Like(c.record));
    EXPECT_EQ(m->GetKind(), c.kind);
    EXPECT_TRUE(m->GetBlockTypes() == c.record);
    EXPECT_TRUE(m->IsNull());
  }
  for (int kind = -1; kind <= 5; ++kind) {
    std::unique_ptr<baseMatrix6> m(CreateMatrix6(kind));
    if (kind < 1 || kind > 4) {
      EXPECT_EQ(m, nullptr);
    } else {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->GetKind(), kind);
    }
  }
  matrix6 empty;
  EXPECT_EQ(empty.MaxAbs(), 0.0);
  EXPECT_EQ(empty.GetBlockPresence().p[0], 0);

  matrix6 g;
  EXPECT_TRUE(g.CreateBlocks(4, 0, 2, 1));
  EXPECT_FALSE(g.CreateBlocks(4, 4, 4, 4));
  EXPECT_TRUE((g.GetBlockTypes() == Matrix6BlockKinds{{4, 0, 2, 1}}));
  smatrix6 s;
  EXPECT_FALSE(g.CopyFrom(s));
  matrix6 h;
  EXPECT_TRUE(h.CopyFrom(s));
  EXPECT_TRUE((h.GetBlockTypes() == Matrix6BlockKinds{{3, 4, 4, 3}}));

  // The symmetric class: A21 reads as A12ᵀ, is not stored, and has no element addresses.
  dense::Rng rng(3);
  rng.Fill(s);
  matrix t;
  s.GetBlock21(t);
  EXPECT_EQ(MaxDiff(dense::Of(t), dense::Transpose(dense::Of(*s.Block12()))), 0.0);
  EXPECT_EQ(s.TypedBlock21(), nullptr);
  EXPECT_EQ(s.Elem(4, 1), nullptr);
  *s.Elem(1, 0) = 5.0;
  EXPECT_EQ((*s.Block11())(0, 1), 5.0);
  *s.Elem(2, 5) = -3.0;
  EXPECT_EQ(s.Block12()->a[2][2], -3.0);
  *s.Elem(5, 4) = 9.0;
  EXPECT_EQ((*s.Block22())(1, 2), 9.0);

  // Columns of a general matrix.
  matrix6 col;
  col.SetColumn(true, 1, vector3(1, 2, 3), vector3(4, 5, 6));
  col.SetColumn(false, 2, vector3(7, 8, 9), vector3(10, 11, 12));
  const Dense C = Ref6(col);
  EXPECT_EQ(C(2, 1), 3.0);
  EXPECT_EQ(C(3, 1), 4.0);
  EXPECT_EQ(C(0, 5), 7.0);
  EXPECT_EQ(C(5, 5), 12.0);
  EXPECT_EQ(C(0, 0), 0.0);
}

// Dense predicates, exact.
bool DenseNull(const Dense& A) { return dense::MaxAbs(A) == 0.0; }
bool DenseIdentity(const Dense& A) { return MaxDiff(A, Dense::Identity(6)) == 0.0; }
bool DenseDiagonal(const Dense& A) {
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      if (i != j && A(i, j) != 0.0) return false;
  return true;
}
bool DenseBlockDiagonal(const Dense& A) {
  return dense::MaxAbs(dense::Block(A, 0, 3, 3, 3)) == 0.0 && dense::MaxAbs(dense::Block(A, 3, 0, 3, 3)) == 0.0;
}
bool DenseSymmetric(const Dense& A) { return MaxDiff(A, dense::Transpose(A)) == 0.0; }

TEST(Matrix6, PredicatesAgreeWithTheDenseMatrix) {
  std::vector<std::unique_ptr<baseMatrix6>> ms;
  dense::Rng rng(5);
  for (const Structure& s : Structures()) ms.push_back(MakeRandom(s, rng));
  for (const Structure& s : Structures()) ms.emplace_back(s.make());  // zero matrices of every structure
  // Identities.
  auto d = std::make_unique<dmatrix6>();
  d->Block11()->Fill(1.0);
  d->Block22()->Fill(1.0);
  ms.push_back(std::move(d));
  auto gi = std::unique_ptr<baseMatrix6>(CreateMatrix6Like(1, 4, 0, 3));
  static_cast<imatrix*>(gi->BlockAt(0))->s = 1.0;
  *static_cast<smatrix*>(gi->BlockAt(3)) = smatrix(1, 1, 1);
  ms.push_back(std::move(gi));
  auto half = std::unique_ptr<baseMatrix6>(CreateMatrix6Like(2, 0, 0, 0));
  half->BlockAt(0)->Fill(1.0);
  ms.push_back(std::move(half));  // identity upper half only: not the identity
  // Diagonal values in general blocks.
  auto dg = std::unique_ptr<baseMatrix6>(CreateMatrix6Like(4, 4, 0, 4));
  static_cast<matrix*>(dg->BlockAt(0))->SetDiagonal(1, 2, 3);
  static_cast<matrix*>(dg->BlockAt(3))->SetDiagonal(4, 5, 6);
  ms.push_back(std::move(dg));
  // Symmetric general matrices: A21 = A12ᵀ, and a symmetric one without coupling.
  auto sg = std::make_unique<matrix6>();  // the symmetric record made general (not a smatrix6)
  sg->CreateBlocks(3, 4, 4, 3);
  rng.Fill(*sg);
  static_cast<matrix*>(sg->BlockAt(1))->TransposeInto(*static_cast<matrix*>(sg->BlockAt(2)));
  ms.push_back(std::move(sg));
  auto only12 = std::unique_ptr<baseMatrix6>(CreateMatrix6Like(3, 4, 0, 3));
  rng.Fill(*only12);
  ms.push_back(std::move(only12));
  auto zero12 = std::unique_ptr<baseMatrix6>(CreateMatrix6Like(3, 4, 0, 3));
  rng.Fill(*zero12);
  zero12->BlockAt(1)->SetZero();
  ms.push_back(std::move(zero12));

  for (const auto& m : ms) {
    const Dense A = Ref6(*m);
    SCOPED_TRACE(::testing::Message() << "kind " << m->GetKind() << " record " << m->GetBlockTypes().k[0]
                                      << m->GetBlockTypes().k[1] << m->GetBlockTypes().k[2]
                                      << m->GetBlockTypes().k[3]);
    EXPECT_EQ(m->IsNull(), DenseNull(A));
    EXPECT_EQ(m->IsIdentity(), DenseIdentity(A));
    EXPECT_EQ(m->IsDiagonal(), DenseDiagonal(A));
    EXPECT_EQ(m->IsBlockDiagonal(), DenseBlockDiagonal(A));
    EXPECT_EQ(m->IsSymmetric(), DenseSymmetric(A));
  }

  // Tolerances reach the block tests.
  matrix6 near;
  near.CreateBlocks(3, 4, 0, 3);
  near.BlockAt(1)->Fill(1e-9);
  EXPECT_FALSE(near.IsBlockDiagonal());
  EXPECT_TRUE(near.IsBlockDiagonal(1e-8));
  EXPECT_TRUE(near.IsNull(1e-8));
  EXPECT_TRUE(near.IsSymmetric(1e-8));
  EXPECT_FALSE(near.IsSymmetric());
}

TEST(Matrix6, CongruenceAgainstDense) {
  dense::Rng rng(17);
  for (const Structure& s : Structures()) {
    SCOPED_TRACE(s.name);
    auto m = MakeRandom(s, rng);
    const Dense A = Ref6(*m);
    const matrix T = rng.Rotation(), T2 = rng.Rotation();
    const Dense R = dense::BlockDiag(dense::Of(T)), R2 = dense::BlockDiag(dense::Of(T2));
    const Dense expected = R * A * dense::Transpose(R);

    // The smallest target the class names, an empty general matrix, and a general matrix holding
    // stale values: the result overwrites every block.
    std::vector<std::unique_ptr<baseMatrix6>> targets;
    targets.emplace_back(CreateMatrix6(m->GetCongruentKind()));
    targets.emplace_back(new matrix6);
    targets.emplace_back(CreateMatrix6Like(4, 4, 4, 4));
    rng.Fill(*targets.back());
    if (m->GetCongruentKind() < 3) {
      targets.emplace_back(new smatrix6);
      rng.Fill(*targets.back());
    }
    for (auto& out : targets) {
      // A general target without blocks gets the blocks it needs (its kind test alone may refuse it).
      if (out->GetKind() != 4 || out->GetBlockPresence().p[0]) {
        EXPECT_TRUE(m->CanHoldCongruent(*out));
      }
      m->Congruent(T, *out);
      EXPECT_LT(MaxDiff(Expand6(*out), expected), 1e-12) << "target kind " << out->GetKind();
    }

    std::unique_ptr<baseMatrix6> out2(CreateMatrix6Like(4, 4, 4, 4));
    rng.Fill(*out2);
    EXPECT_TRUE(m->CanHoldCongruent2(*out2));
    m->Congruent2(T, T2, *out2);
    EXPECT_LT(MaxDiff(Expand6(*out2), R * A * dense::Transpose(R2)), 1e-12);
  }

  // Targets of too small a kind are refused.
  smatrix6 s;
  bmatrix6 b;
  matrix6 g(Matrix6BlockKinds{{4, 4, 4, 4}});
  EXPECT_FALSE(s.CanHoldCongruent(b));
  EXPECT_FALSE(g.CanHoldCongruent(s));
  EXPECT_FALSE(s.CanHoldCongruent2(s));
  EXPECT_TRUE(dmatrix6().CanHoldCongruent(b));
  // A general target whose every block is of a lower kind than the result needs is refused.
  matrix6 narrow(Matrix6BlockKinds{{2, 0, 0, 3}});
  EXPECT_FALSE(g.CanHoldCongruent(narrow));
  EXPECT_FALSE(g.CanHoldCongruent(matrix6()));
  EXPECT_TRUE(g.CanHoldCongruent(g));
}

TEST(Matrix6, ShiftsOfTheReferencePoint) {
  dense::Rng rng(23);
  for (const Structure& s : Structures()) {
    std::unique_ptr<baseMatrix6> probe(s.make());
    if (probe->GetKind() != 4) continue;
    SCOPED_TRACE(s.name);
    auto m = MakeRandom(s, rng);
    const Dense A = Ref6(*m);
    const vector3 r = rng.V();
    Dense L = Dense::Identity(6), Rt = Dense::Identity(6);
    dense::SetBlock(L, 3, 0, dense::Tilde(r));
    dense::SetBlock(Rt, 0, 3, -1.0 * dense::Tilde(r));

    std::unique_ptr<baseMatrix6> rows(m->Clone()), cols(m->Clone());
    rows->ShiftRows(r);
    EXPECT_LT(MaxDiff(Expand6(*rows), L * A), kTol);
    cols->ShiftColumns(r);
    EXPECT_LT(MaxDiff(Expand6(*cols), A * Rt), kTol);
  }
  // A fixed structure cannot take the shifted blocks.
  dmatrix6 d;
  kvstring text;
  try {
    d.ShiftRows(vector3(1, 0, 0));
  } catch (const VeltoProgException& e) {
    text = e.Text();
  }
  EXPECT_EQ(text.ToUtf8(), "baseMatrix6::ShiftRows: структура матрицы не вмещает результат");
}

// Whether x's structure holds the sum with y without widening.
bool Holds(const baseMatrix6& x, const baseMatrix6& y) {
  if (x.GetKind() != 4) return y.GetKind() <= x.GetKind();
  return x.GetBlockTypes() == Matrix6BlockKinds{{4, 4, 4, 4}};
}

TEST(Matrix6, SumsAndAssignmentsAgainstDense) {
  dense::Rng rng(29);
  std::vector<std::unique_ptr<baseMatrix6>> ms;
  for (const Structure& s : Structures()) ms.push_back(MakeRandom(s, rng));
  for (const auto& x : ms)
    for (const auto& y : ms) {
      SCOPED_TRACE(::testing::Message() << "x kind " << x->GetKind() << ", y kind " << y->GetKind());
      const Dense X = Ref6(*x), Y = Ref6(*y);

      std::unique_ptr<baseMatrix6> sum(x->Clone());
      const bool expectAdded = x->GetKind() == 4 || y->FitsInto(x->GetKind());
      EXPECT_EQ(sum->Add(*y), expectAdded);
      EXPECT_LT(MaxDiff(Expand6(*sum), expectAdded ? X + Y : X), kTol);

      if (x->GetKind() == 4) {
        // A general matrix takes over the structure when assigned one.
        std::unique_ptr<baseMatrix6> st(x->Clone());
        st->AssignStructure(*y);
        EXPECT_EQ(MaxDiff(Expand6(*st), Y), 0.0);
      }
      if (!Holds(*x, *y)) continue;
      std::unique_ptr<baseMatrix6> scaled(x->Clone());
      scaled->AddScaled(*y, -0.625);
      EXPECT_LT(MaxDiff(Expand6(*scaled), X + -0.625 * Y), kTol);
      std::unique_ptr<baseMatrix6> assigned(x->Clone());
      assigned->Assign(*y);
      EXPECT_EQ(MaxDiff(Expand6(*assigned), Y), 0.0);
    }

  // The documented refusal: a general matrix into a diagonal one leaves it unchanged.
  dmatrix6 d;
  rng.Fill(d);
  const Dense before = Ref6(d);
  matrix6 g(Matrix6BlockKinds{{4, 0, 0, 0}});
  EXPECT_FALSE(d.AddIfFits(g));
  EXPECT_EQ(MaxDiff(Ref6(d), before), 0.0);
  // A general matrix widens its blocks to hold the sum.
  matrix6 narrow(Matrix6BlockKinds{{1, 0, 0, 2}});
  rng.Fill(narrow);
  smatrix6 s;
  rng.Fill(s);
  const Dense expected = Ref6(narrow) + Ref6(s);
  EXPECT_TRUE(narrow.AddIfFits(s));
  EXPECT_TRUE((narrow.GetBlockTypes() == Matrix6BlockKinds{{3, 4, 4, 3}}));
  EXPECT_LT(MaxDiff(Ref6(narrow), expected), kTol);
}

// A stand-in with the two operations the entering uses: element creation and the value address by
// element number.
struct RecordingSparse {
  struct Element {
    int i, j;
    double value;
  };
  std::vector<Element> elements;
  void crtElem(int i, int j) { elements.push_back({i, j, 0.0}); }
  double* operator()(int k) { return &elements.at(static_cast<size_t>(k)).value; }
};

TEST(Matrix6, EnteringIntoASparseMatrix) {
  dense::Rng rng(31);
  struct Case {
    std::function<baseMatrix6*()> make;
    std::vector<std::pair<int, int>> order;
  };
  std::vector<std::pair<int, int>> diag, blocks, all;
  for (int i = 0; i < 6; ++i) diag.push_back({i, i});
  for (int b = 0; b < 2; ++b)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) blocks.push_back({3 * b + i, 3 * b + j});
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) all.push_back({i, j});
  const Case cases[] = {{[] { return new dmatrix6; }, diag},
                        {[] { return new bmatrix6; }, blocks},
                        {[] { return new smatrix6; }, all},
                        {[] { return CreateMatrix6Like(4, 4, 4, 4); }, {}}};
  for (const Case& c : cases) {
    std::unique_ptr<baseMatrix6> m(c.make());
    rng.Fill(*m);
    const Dense A = Ref6(*m);
    RecordingSparse R;
    EnterMatrix6(*m, R);
    ASSERT_EQ(R.elements.size(), c.order.size());
    for (size_t k = 0; k < c.order.size(); ++k) {
      EXPECT_EQ(R.elements[k].i, c.order[k].first);
      EXPECT_EQ(R.elements[k].j, c.order[k].second);
      EXPECT_EQ(R.elements[k].value, A(c.order[k].first, c.order[k].second));
    }
    RMatrix sparse(6, 6, 40);
    m->FillRMatrix(sparse);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        const bool stored = std::find(c.order.begin(), c.order.end(), std::make_pair(i, j)) != c.order.end();
        EXPECT_EQ(sparse.elementIJ(i, j), stored ? A(i, j) : 0.0);
      }
  }
}

// ---- the symmetric inverse --------------------------------------------------------------------------

void Load(const Dense& A, smatrix6& m) {
  smatrix& a11 = *m.Block11();
  smatrix& a22 = *m.Block22();
  matrix& a12 = *m.Block12();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      a11(i, j) = A(i, j);
      a22(i, j) = A(i + 3, j + 3);
      a12.a[i][j] = A(i, j + 3);
    }
}

TEST(InvertSmatrix6, AgainstLapackOnRandomPositiveDefiniteMatrices) {
  dense::Rng rng(37);
  double worst = 0.0;
  for (int rep = 0; rep < 100; ++rep) {
    const double cond = std::pow(10.0, 6.0 * rep / 99.0);
    Dense A = rng.Spd(6, cond);
    const double scale = std::pow(10.0, 4.0 * rng());  // magnitudes 1e-4 … 1e4
    A = scale * A;
    smatrix6 m, inv;
    Load(A, m);
    ASSERT_TRUE(InvertSmatrix6(m, inv));
    const Dense X = Ref6(inv);
    const double c = dense::SymCond(A);
    const double residual = MaxDiff(A * X, Dense::Identity(6));
    EXPECT_LE(residual, 1e-11 * c) << "cond " << c;
    const Dense L = dense::LapackSpdInverse(A);
    EXPECT_LE(MaxDiff(X, L), 1e-11 * c * dense::MaxAbs(L)) << "cond " << c;
    EXPECT_LE(MaxDiff(X, dense::LapackInverse(A)), 1e-11 * c * dense::MaxAbs(L));
    worst = std::max(worst, residual / c);
  }
  RecordProperty("worst_residual_over_cond", std::to_string(worst));
}

TEST(InvertSmatrix6, UncoupledBlocksAliasingAndSingularity) {
  dense::Rng rng(41);
  Dense A = rng.Spd(6, 50.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 3; j < 6; ++j) A(i, j) = A(j, i) = 0.0;
  smatrix6 m, inv;
  Load(A, m);
  EXPECT_TRUE(InvertSmatrix6(m, inv));
  EXPECT_EQ(inv.Block12()->MaxAbs(), 0.0);
  const Dense I11 = dense::LapackInverse(dense::Block(A, 0, 0, 3, 3));
  const Dense I22 = dense::LapackInverse(dense::Block(A, 3, 3, 3, 3));
  EXPECT_LT(MaxDiff(dense::Of(*inv.Block11()), I11), 1e-12 * dense::MaxAbs(I11));
  EXPECT_LT(MaxDiff(dense::Of(*inv.Block22()), I22), 1e-12 * dense::MaxAbs(I22));

  // In place.
  Dense B = rng.Spd(6, 10.0);
  smatrix6 inPlace;
  Load(B, inPlace);
  EXPECT_TRUE(InvertSmatrix6(inPlace, inPlace));
  EXPECT_LT(MaxDiff(B * Ref6(inPlace), Dense::Identity(6)), 1e-12);

  // A singular upper-left block or Schur complement is reported.
  smatrix6 singular;
  Load(Dense::Identity(6), singular);
  (*singular.Block11())(2, 2) = 0.0;
  EXPECT_FALSE(InvertSmatrix6(singular, inv));
  Load(Dense::Identity(6), singular);
  singular.Block12()->a[0][0] = 1.0;  // A22 − A12ᵀ·A12 loses its (0,0) element
  EXPECT_FALSE(InvertSmatrix6(singular, inv));
}

TEST(SymmetricBlockProducts, SubtractTheUpperTriangleOfTheProducts) {
  dense::Rng rng(43);
  smatrix P;
  rng.Fill(P);
  matrix M, N;
  rng.Fill(M);
  rng.Fill(N);
  smatrix out;
  SymSubTransProduct(P, M, N, out);
  const Dense a = dense::Of(P) - dense::Transpose(dense::Of(M)) * dense::Of(N);
  const Dense b = dense::Of(P) - dense::Of(M) * dense::Transpose(dense::Of(N));
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) EXPECT_NEAR(out(i, j), a(i, j), kTol);
  SymSubProductTrans(P, M, N, P);  // in place
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) EXPECT_NEAR(P(i, j), b(i, j), kTol);
}

}  // namespace
