// Zero tolerances, scalar helpers, growable vectors and the dense vector/matrix templates.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "kvcore/kvtolerance.h"
#include "kvcore/quaternion.h"
#include "kvcore/vector3.h"
#include "numerics/NVector.h"
#include "numerics/TVector_r.h"
#include "numerics/Tolerance.h"
#include "desk/VeltoError.h"
#include "tests/support/ProgramErrorOf.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Runs f and answers the text of the program error it raised ("" when none).
// ---- tolerances and scalar functions --------------------------------------------------------------

TEST(Tolerances, DefaultBoundsAreStrictAndMoveTogetherWithTheSettings) {
  EXPECT_DOUBLE_EQ(ZERO, 1e-12);
  EXPECT_DOUBLE_EQ(GeomZERO, 1e-6);
  EXPECT_DOUBLE_EQ(FineZERO, 1e-13);
  EXPECT_FALSE(IsZero(1e-12));
  EXPECT_FALSE(IsZero(-1e-12));
  EXPECT_TRUE(IsZero(-9.9e-13));
  EXPECT_FALSE(IsZero(kNaN));
  EXPECT_FALSE(IsGeomZero(1e-6));
  EXPECT_TRUE(IsGeomZero(9e-7));

  SetZeroTolerances(1e-9, 1e-4);
  EXPECT_TRUE(IsZero(9e-10));
  EXPECT_TRUE(IsZero(-9e-10));
  EXPECT_FALSE(IsZero(1e-9));
  EXPECT_TRUE(IsGeomZero(9e-5));
  EXPECT_DOUBLE_EQ(FineZERO, 1e-10);
  // The geometric library works with the same two values.
  EXPECT_DOUBLE_EQ(GetZERO(), 1e-9);
  EXPECT_DOUBLE_EQ(GetGeomZERO(), 1e-4);

  SetZeroTolerances(-1.0, std::numeric_limits<double>::quiet_NaN());  // refused by both sides
  EXPECT_DOUBLE_EQ(ZERO, 1e-9);
  EXPECT_DOUBLE_EQ(GetGeomZERO(), 1e-4);
  EXPECT_DOUBLE_EQ(GeomZERO, 1e-4);

  SetZeroTolerances(1e-12, 1e-6);
  EXPECT_FALSE(IsZero(9e-10));
  EXPECT_DOUBLE_EQ(FineZERO, 1e-13);
}

TEST(Tolerances, SignOfZeroNegativeZeroAndNaNIsZero) {
  EXPECT_EQ(Sign(-0.0), 0);
  EXPECT_EQ(Sign(0.0), 0);
  EXPECT_EQ(Sign(kNaN), 0);
  EXPECT_EQ(Sign(-1e-300), -1);
  EXPECT_EQ(Sign(kInf), 1);
  EXPECT_EQ(AbsInt(-7), 7);
  EXPECT_EQ(AbsValue(-2.5), 2.5);
  EXPECT_EQ(Sqr(-3.0), 9.0);
  EXPECT_FALSE(IsFinite(kNaN));
  EXPECT_FALSE(IsFinite(-kInf));
  EXPECT_TRUE(IsFinite(DBL_MAX));
}

TEST(Tolerances, SafeDivideGuardsUnderAndOverflow) {
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0},                // a = 0 wins over b = 0
      {1e-300, 1e10, 0.0},            // would underflow below DBL_MIN
      {1.0, 0.0, DBL_MAX},            // division by zero
      {1e300, 1e-10, DBL_MAX},        // overflow
      {6.0, 3.0, 2.0},
      {1e-300, 1e-10, 1e-300 / 1e-10},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeDivide(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(Tolerances, CloseRelativeAndAbsolute) {
  EXPECT_TRUE(IsCloseRel(0.0, 0.0, 1e-30));
  EXPECT_FALSE(IsCloseRel(0.0, 1e-300, 0.5));
  EXPECT_TRUE(IsCloseRel(1.0, 1.0 + 1e-13, 1e-12));
  EXPECT_FALSE(IsCloseRel(1.0, 1.1, 0.05));
  EXPECT_FALSE(IsCloseRel(kNaN, kNaN, 1.0));

  EXPECT_FALSE(IsCloseAbs(1.0, 1.0, 0.0));
  EXPECT_FALSE(IsCloseAbs(2.0, 2.5, 0.5));
  EXPECT_TRUE(IsCloseAbs(2.0, 2.4, 0.5));
  EXPECT_TRUE(IsCloseAbs(2.4, 2.0, 0.5));
  EXPECT_FALSE(IsCloseAbs(1.0, 1.0, -1.0));
  EXPECT_FALSE(IsCloseAbs(kNaN, 1.0, 10.0));
}

// ---- NVector --------------------------------------------------------------------------------------

NVector Make(std::initializer_list<double> values) {
  NVector v(static_cast<int>(values.size()));
  int i = 0;
  for (double x : values) v(i++) = x;
  return v;
}

std::vector<double> Values(const NVector& v) { return std::vector<double>(v.v, v.v + v.n); }

TEST(NVector, ConstructionAndCopyAllocateExactly) {
  NVector empty(0);
  EXPECT_EQ(empty.v, nullptr);
  EXPECT_EQ(empty.MaxAbs(), 0.0);
  NVector copyOfEmpty(empty);
  EXPECT_EQ(copyOfEmpty.v, nullptr);

  NVector three(3);
  EXPECT_EQ(Values(three), (std::vector<double>{0, 0, 0}));
  three.Reserve(10);
  const NVector copy(three);
  EXPECT_EQ(copy.n, 3);
  EXPECT_EQ(copy.nmax, 3);
  EXPECT_NE(copy.v, three.v);
}

TEST(NVector, SetNKeepsOrLosesTheBuffer) {
  NVector v = Make({1, 2, 3, 4});
  double* buffer = v.v;
  EXPECT_EQ(v.setN(2), 2);
  EXPECT_EQ(v.v, buffer);
  EXPECT_EQ(Values(v), (std::vector<double>{1, 2}));
  v.setN(4);
  EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3, 4}));  // same buffer, values kept
  v.setN(6, 7.0);
  EXPECT_EQ(v.nmax, 6);
  EXPECT_EQ(Values(v), (std::vector<double>(6, 7.0)));

  NVector w = Make({1, 2});
  w = Make({5, 6, 7});
  EXPECT_EQ(w.nmax, 3);
  EXPECT_EQ(Values(w), (std::vector<double>{5, 6, 7}));
}

TEST(NVector, GrowthRuleOfAppendAndReserve) {
  NVector v = Make({1, 2, 3, 4});
  ASSERT_EQ(v.nmax, 4);
  v.Append(5);
  EXPECT_EQ(v.nmax, 4 + 1 + 2);
  EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3, 4, 5}));
  v.Reserve(2);  // 7 ≥ 5 + 2: nothing
  EXPECT_EQ(v.nmax, 7);
  v.AppendVector(v);  // 5 more: 5 + 5 + 3
  EXPECT_EQ(v.nmax, 13);
  EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
}

TEST(NVector, ArithmeticTable) {
  NVector a = Make({1, 1});
  a.AddScaled(Make({1, 2, 3, 4}), 2.0);
  EXPECT_EQ(Values(a), (std::vector<double>{3, 5, 6, 8}));

  NVector b = Make({1, 2, 3});
  b.AddScaled(Make({10}), -1.0);  // longer this: its tail is left alone
  EXPECT_EQ(Values(b), (std::vector<double>{-9, 2, 3}));

  NVector c = Make({1, 2, 3});
  c.CopyRange(Make({9, 9}), 3, 0);
  EXPECT_EQ(Values(c), (std::vector<double>{1, 2, 3}));
  c.CopyRange(Make({7, 8, 9}), 1, 1);
  EXPECT_EQ(Values(c), (std::vector<double>{1, 8, 9}));

  NVector d = Make({1, -2, 3, -4});
  d.ScaleRange(1, 3, 10.0).AddScalar(1.0);
  EXPECT_EQ(Values(d), (std::vector<double>{2, -19, 31, -3}));
  EXPECT_EQ(d.MaxAbs(), 31.0);
  EXPECT_EQ(Values(-d), (std::vector<double>{-2, 19, -31, 3}));
  EXPECT_EQ(Values(d * 0.5), (std::vector<double>{1, -9.5, 15.5, -1.5}));

  NVector q;
  divElem(Make({1, 4}), Make({2, 8}), q);
  EXPECT_EQ(Values(q), (std::vector<double>{0.5, 0.5}));
  AbsElem(Make({-1, 2}), q);
  EXPECT_EQ(Values(q), (std::vector<double>{1, 2}));

  EXPECT_EQ(Make({1, kNaN, kInf}).FindNonFinite(), 1);
  EXPECT_EQ(Make({1, 2}).FindNonFinite(), -1);
}

TEST(NVector, PacksBodyStatesWithARunningPosition) {
  NVector s;
  s.AppendVector3(vector3(1, 2, 3)).AppendQuaternion(quaternion(0.5, 0.5, -0.5, 0.5)).Append(9);
  ASSERT_EQ(s.n, 8);
  int pos = 0;
  vector3 r;
  quaternion q;
  s.GetVector3(pos, r);
  s.GetQuaternion(pos, q);
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.z, 3);
  EXPECT_EQ(q.q0, 0.5);
  EXPECT_EQ(q.q2, -0.5);
}

TEST(NVector, ProgramErrorTexts) {
  struct Case {
    const char* expectedUtf8;
    std::function<void()> f;
  };
  NVector two = Make({1, 2});
  const NVector three = Make({1, 2, 3});
  NVectorT<int> ints;
  ints.setN(2);
  const Case cases[] = {
      {"NVector::NVector: nV < 0", [] { NVector v(-1); }},
      {"NVector::setN: nV < 0", [&] { two.setN(-1); }},
      {"NVector::operator (): Некорректное значение  i", [&] { two(2) = 0; }},
      {"NVector::operator (): Некорректное значение  i", [&] { (void)three(-1); }},
      {"NVector::operator +=: Не совпадают размеры векторов", [&] { two += three; }},
      {"NVector::operator -=: Не совпадают размеры векторов", [&] { two -= three; }},
      {"NVector::divElem(): Не совпадают размеры векторов", [&] {
         NVector c;
         divElem(two, three, c);
       }},
      {"NVectorT::operator (): Некорректное значение  i", [&] { ints(2) = 0; }},
      {"NVectorT::operator []: Некорректное значение  i", [&] { ints[-1] = 0; }},
      {"NVectorT::setN: nV < 0", [&] { ints.setN(-3); }},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramErrorOf(c.f).ToUtf8(), c.expectedUtf8);
  // Nothing changed before the checks.
  EXPECT_EQ(Values(two), (std::vector<double>{1, 2}));
  EXPECT_EQ(ints.n, 2);
}

TEST(NVectorT, StringsAreCreatedEmptyAndAppendGrowsGeometrically) {
  NVectorT<kvstring> names;
  names.setN(2);
  EXPECT_TRUE(names[0].IsEmpty());
  names[1] = "b";
  names.Append("c");  // 2 + 2/2 + 1
  EXPECT_EQ(names.nmax, 4);
  EXPECT_EQ(names[1], "b");
  EXPECT_EQ(names(2), "c");
  NVectorT<kvstring> copy = names;
  copy.setN(9);  // larger: new buffer of exactly 9 empty strings
  EXPECT_EQ(copy.nmax, 9);
  EXPECT_TRUE(copy[1].IsEmpty());

  NVectorT<short> codes;
  codes.setN(3, 5);
  EXPECT_EQ(codes(2), 5);
  codes.Clear();
  EXPECT_EQ(codes.v, nullptr);
  EXPECT_EQ(codes.nmax, 0);
}

// ---- dense vector and matrix templates --------------------------------------------------------------

TEST(DenseTemplates, VectorResizeReusesStorage) {
  DVector v(5);
  for (unsigned k = 0; k < 5; ++k) *v.At(k) = k + 1.0;
  double* storage = v.Data();
  v.Resize(0, true);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(v.Capacity(), 5u);
  v.Resize(4, false);  // within capacity: no new array, values in place
  EXPECT_EQ(v.Data(), storage);
  EXPECT_EQ(v[3], 4.0);

  v.Resize(8);  // keep
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[3], 4.0);
  EXPECT_EQ(v.Capacity(), 8u);

  v.Clear();
  EXPECT_EQ(v.Size(), 0u);
  EXPECT_EQ(v.Capacity(), 8u);
  EXPECT_EQ(v.begin(), v.end());

  DVector w(2);
  w.SetZero();
  w.Resize(10, false);  // beyond capacity without keep: a new array, values not carried over
  EXPECT_EQ(w.Capacity(), 10u);

  DVector shortOne(2), longOne(5);
  for (unsigned k = 0; k < 5; ++k) *longOne.At(k) = 10.0 + k;
  shortOne.Assign(longOne);
  EXPECT_EQ(shortOne.Size(), 2u);
  EXPECT_EQ(shortOne[1], 11.0);

  DVector none;
  DVector copy(none);
  EXPECT_EQ(copy.Data(), nullptr);
  EXPECT_TRUE(copy.IsEmpty());
  const DVector copy2(longOne);
  EXPECT_EQ(copy2.Capacity(), 5u);
  EXPECT_NE(copy2.Data(), longOne.Data());
  EXPECT_EQ(copy2[4], 14.0);
}

TEST(DenseTemplates, ElementwiseOperationsAndReductions) {
  DVector a(3), b(3);
  for (unsigned k = 0; k < 3; ++k) {
    a[k] = k + 1.0;       // 1 2 3
    b[k] = -2.0 * k;      // 0 -2 -4
  }
  EXPECT_EQ(DotProduct(a, b), -16.0);
  EXPECT_EQ(MaxAbsElement(b), 4.0);
  EXPECT_EQ(MaxAbsElement(DVector()), 0.0);
  a.AddScaled(b, 0.5).Scale(2.0);  // (1, 1, 1)·2
  EXPECT_EQ(a[0], 2.0);
  EXPECT_EQ(a[2], 2.0);
  a += b;  // (2, 0, -2)
  EXPECT_EQ(a[1], 0.0);
  a -= b;
  a.Divide(4.0);
  EXPECT_EQ(a[2], 0.5);

  // Views take part in the same operations.
  DVectorConstRange tail(b, 1, 3);
  EXPECT_EQ(tail.Size(), 2u);
  EXPECT_EQ(DotProduct(tail, tail), 20.0);
  DVectorRange head(a, 0, 2);
  *head.At(1) = 42.0;
  EXPECT_EQ(a[1], 42.0);
}

TEST(DenseTemplates, MatrixShapeAndIdentity) {
  DMatrix m;
  m.Resize(4, 3);
  double* storage = m.Data();
  m.Resize(3, 4);
  EXPECT_EQ(m.Data(), storage);
  EXPECT_EQ(m.Capacity(), 12u);
  EXPECT_EQ(m.RowStride(), 4u);
  EXPECT_EQ(m.DiagonalStep(), 5u);
  EXPECT_EQ(m.At(2, 1), storage + 9);

  DMatrix id(3, 3);
  id.SetIdentity(2.0);
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(id(i, j), i == j ? 2.0 : 0.0);

  const DMatrix copy(id);
  EXPECT_EQ(copy.Rows(), 3u);
  EXPECT_EQ(copy.RowStride(), 3u);
  EXPECT_EQ(copy(1, 1), 2.0);
  EXPECT_NE(copy.Data(), id.Data());
  EXPECT_EQ(DMatrix(DMatrix()).Data(), nullptr);
}

TEST(DenseTemplates, MatrixViewWalksItsRowsAndSkipsTheGap) {
  DMatrix m(4, 4);
  for (unsigned i = 0; i < 4; ++i)
    for (unsigned j = 0; j < 4; ++j) m(i, j) = 10.0 * i + j;
  DMatrixRange view(m, 1, 3, 1, 3);
  EXPECT_EQ(view.RowStride(), 4u);
  EXPECT_EQ(view.RowGap(), 2u);
  EXPECT_EQ(view.Size(), 4u);
  std::vector<double> seen;
  for (auto it = view.begin(); it != view.end(); ++it) seen.push_back(*it);
  EXPECT_EQ(seen, (std::vector<double>{11, 12, 21, 22}));
  EXPECT_EQ(view.end().Pointer(), m.At(1, 1) + 2 * 4);

  DVector src(4);
  for (unsigned k = 0; k < 4; ++k) src[k] = -1.0 - k;
  view.Assign(src);
  EXPECT_EQ(m(1, 1), -1.0);
  EXPECT_EQ(m(1, 2), -2.0);
  EXPECT_EQ(m(2, 1), -3.0);
  EXPECT_EQ(m(2, 2), -4.0);
  EXPECT_EQ(m(1, 3), 13.0);  // outside the view
  view.SetZero();
  EXPECT_EQ(m(2, 2), 0.0);
  EXPECT_EQ(m(3, 3), 33.0);

  // Views without rows or columns are empty and touch nothing.
  DMatrix before(m);
  DMatrixRange noRows(m, 2, 2, 0, 4), noCols(m, 0, 4, 3, 3);
  EXPECT_TRUE(noRows.IsEmpty());
  EXPECT_TRUE(noCols.IsEmpty());
  noRows.SetZero();
  noCols.SetZero();
  noCols.Assign(src);
  for (unsigned k = 0; k < 16; ++k) EXPECT_EQ(m.Data()[k], before.Data()[k]);
}

TEST(DenseTemplates, ProductsAgainstPlainLoops) {
  DMatrix a(3, 2);
  const double values[6] = {1, 2, 3, 4, 5, 6};
  for (unsigned k = 0; k < 6; ++k) a.Data()[k] = values[k];
  DVector v3(3), v2(2), out2(2), out3(3);
  v3[0] = 1;
  v3[1] = -1;
  v3[2] = 2;
  v2[0] = 0.5;
  v2[1] = -2;
  out2[0] = 100;
  out2[1] = 200;
  out3.SetZero();
  MulTransposeAdd(v3, a, out2);  // reads three elements of v3, adds into two
  EXPECT_EQ(out2[0], 100 + (1 * 1 - 3 * 1 + 5 * 2));
  EXPECT_EQ(out2[1], 200 + (2 * 1 - 4 * 1 + 6 * 2));
  MulAdd(a, v2, out3);
  EXPECT_EQ(out3[0], 0.5 - 4);
  EXPECT_EQ(out3[2], 2.5 - 12);
}

TEST(DenseTemplates, SparseVectorKeepsPairsInOrder) {
  DSparseVector s;
  s.SetDimension(10);
  s.Append(7, 1.5);
  EXPECT_EQ(s.Size(), 1u);
  EXPECT_EQ(s.Rows(), 10u);
  s.Append(2, -3.0);
  EXPECT_EQ(s[1].key, 2u);
  EXPECT_TRUE(s[0] == 1.5);
  EXPECT_TRUE(s.IsSparse());
  EXPECT_TRUE(s.IsVector());
  const DSparseVector copy(s);
  EXPECT_EQ(copy.Capacity(), 2u);
  EXPECT_EQ(copy[0].key, 7u);
  EXPECT_EQ(copy.Dimension(), 10u);
}

}  // namespace
