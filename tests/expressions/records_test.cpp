// The records of expressions and function expressions in a project image: written and read back.
#include "ExprTestSupport.h"
#include "storage/ProjectBinFile.h"
#include "tests/support/TestSupport.h"

#include <cstring>

namespace {

using exprtest::ExprFixture;
using exprtest::Units;

class ExpressionRecordTest : public ExprFixture {
 protected:
  void SetUp() override {
    ExprFixture::SetUp();
    AddValue("a", 3.0);
    AddValue("b", 2.0, Units(1, 0, 0, 0, 1));
  }
  std::string Path(const char* name) { return (dir / name).string(); }
  // Writes the object's record into a new project file.
  void Write(mvkPassport* obj, const char* name) {
    ProjectBinFile f;
    ASSERT_TRUE(f.Open(kvstring::FromUtf8(Path(name)), BinaryFile::kWrite, false));
    ASSERT_TRUE(obj->WritePassport(f));
    ASSERT_TRUE(f.FlushStream());
  }
  static std::string Record(const saUnits& u) {
    unsigned char r[saUnits::kRecordSize];
    u.ToRecord(r);
    return std::string(reinterpret_cast<const char*>(r), sizeof r);
  }
  velto::test::TempDir dir;
};

TEST_F(ExpressionRecordTest, FunctionExpressionRoundTrip) {
  const std::vector<ExpressionArgument> args = {{"x", Units(1e-3, 0, 1, 0)}, {"y", Units(1, 0, 0, 1)}};
  auto* f = CompileFunction("#x * #y * a + sin(b) * 1 [m s] - #x * 2 [s]", args);
  ASSERT_TRUE(f->Verify());
  f->SetObjectNumber(12);
  f->SetComment("закон силы"_kv);
  mvkPassport* list = f->GetObjectList();
  list->SetObjectNumber(11);
  Write(f, "f.vbp");

  ProjectBinFile r;
  ASSERT_TRUE(r.Open(kvstring::FromUtf8(Path("f.vbp")), BinaryFile::kRead, false));
  r.MapNumber(11, list);
  auto* back = new mvkFunctionExpression();
  AddObject("back", back);
  ASSERT_TRUE(back->ReadPassport(r));
  EXPECT_EQ(back->GetNumber(), 12);
  EXPECT_EQ(r.FindNumber(12), back);
  EXPECT_EQ(back->GetFlags(), f->GetFlags());
  EXPECT_EQ(back->GetComment(), f->GetComment());
  EXPECT_EQ(back->GetText(), f->GetText());
  ASSERT_EQ(back->GetArgCount(), 2);
  for (short i = 0; i < 2; ++i) EXPECT_EQ(Record(*back->GetArgUnits(i)), Record(*f->GetArgUnits(i))) << i;
  EXPECT_EQ(back->GetObjectList(), list);
  EXPECT_EQ(Dump(back->GetTree()), Dump(f->GetTree()));
  // Read objects are built: units, derivative order and values are those of the original.
  EXPECT_TRUE(back->GetUnits()->IsSameDimension(*f->GetUnits()));
  EXPECT_EQ(back->GetDerivOrderByArg(), 3);
  EXPECT_DOUBLE_EQ(back->Function(2, 5, 0, 0, 0), f->Function(2, 5, 0, 0, 0));
  EXPECT_DOUBLE_EQ(back->ddFunctionMixed(0, 1, 2, 5, 0, 0, 0), 3.0);
}

TEST_F(ExpressionRecordTest, ExpressionKeepsItsDerivativeSlots) {
  auto* e = dynamic_cast<mvkExpression*>(Compile("a * sin(b) + 1"));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->Verify());
  e->EvaluateDerivative(e->GetTree(), 3, 2, 1, 0, 0, 0, 0, 0, 0);
  e->SetObjectNumber(7);
  e->GetObjectList()->SetObjectNumber(6);
  Write(e, "e.vbp");

  ProjectBinFile r;
  ASSERT_TRUE(r.Open(kvstring::FromUtf8(Path("e.vbp")), BinaryFile::kRead, false));
  r.MapNumber(6, e->GetObjectList());
  auto* back = new mvkExpression(9, 2);
  AddObject("back", back);
  ASSERT_TRUE(back->ReadPassport(r));
  EXPECT_EQ(back->GetNumber(), 7);
  EXPECT_EQ(back->GetText(), "a * sin(b) + 1");
  EXPECT_EQ(Dump(back->GetTree()), Dump(e->GetTree()));
  const int sizes[3] = {5, 15, 35};
  int filled = 0;
  for (int order = 1; order <= 3; ++order)
    for (int s = 0; s < sizes[order - 1]; ++s) {
      EXPECT_EQ(Dump(back->GetDerivativeTree(order, s)), Dump(e->GetDerivativeTree(order, s))) << order << "/" << s;
      filled += e->GetDerivativeTree(order, s) != nullptr;
    }
  EXPECT_EQ(filled, 3);
  double v = 0;
  ASSERT_TRUE(back->calc_value(&v));
  EXPECT_DOUBLE_EQ(v, 3 * std::sin(2.0) + 1);
}

TEST_F(ExpressionRecordTest, TruncatedRecordsFail) {
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}};
  auto* f = CompileFunction("#x * a + 1", args);
  ASSERT_TRUE(f->Verify());
  f->GetObjectList()->SetObjectNumber(3);
  Write(f, "whole.vbp");
  const std::string bytes = velto::test::ReadFile(dir / "whole.vbp");
  // The file: 7-byte tag and 4-byte flags word; the record ends with the tree of 4 nodes (12 bytes each),
  // 55 empty derivative slots (4 bytes each), the parameter count and one reference (8 bytes).
  const std::size_t tail = 55 * 4 + 4 + 8;
  ASSERT_GT(bytes.size(), tail + 48);
  // Cut inside the argument units, the tree, the derivative slots and the parameter reference.
  for (std::size_t cut : {std::size_t{7 + 4 + 2 + 4 + 4 + 4 + 20}, bytes.size() - tail - 20, bytes.size() - 100,
                          bytes.size() - 2}) {
    SCOPED_TRACE(cut);
    velto::test::WriteFile(dir / "cut.vbp", bytes.substr(0, cut));
    ProjectBinFile r;
    ASSERT_TRUE(r.Open(kvstring::FromUtf8(Path("cut.vbp")), BinaryFile::kRead, false));
    r.MapNumber(3, f->GetObjectList());
    GetInfoDesk()->SetTop(0);
    mvkFunctionExpression back;
    EXPECT_FALSE(back.ReadPassport(r));
    ASSERT_GE(DeskCount(), 1);
    EXPECT_EQ(LastMessage().group, 5300);
    EXPECT_EQ(LastMessage().number, 71);
  }
}

// A tree nested beyond any formula (a damaged or forged file) is refused with the reader's message
// instead of exhausting the stack; a deep but reasonable one still reads.
TEST_F(ExpressionRecordTest, TreesNestedTooDeeplyAreRefused) {
  for (const int depth : {500, 200000}) {
    SCOPED_TRACE(depth);
    {
      ProjectBinFile f;
      ASSERT_TRUE(f.Open(kvstring::FromUtf8(Path("deep.vbp")), BinaryFile::kWrite, false));
      f.WriteInt32(5);
      f.WriteText("x");
      for (int i = 0; i < depth; ++i) {
        f.WriteInt32(kOpNeg);
        f.WriteInt32(0);
        f.WriteInt32(1);
      }
      for (std::int32_t v : {static_cast<int>(kOpZero), 0, 0}) f.WriteInt32(v);
      for (int i = 0; i < 55 + 1; ++i) f.WriteInt32(0);  // empty derivative slots, no parameters
      ASSERT_TRUE(f.FlushStream());
    }
    ProjectBinFile r;
    ASSERT_TRUE(r.Open(kvstring::FromUtf8(Path("deep.vbp")), BinaryFile::kRead, false));
    GetInfoDesk()->SetTop(0);
    mvkExpression e(9, 2);
    const bool read = e.ReadPassport(r);
    if (depth <= mvkTreeExpr::kMaxReadDepth) {
      EXPECT_TRUE(read);
    } else {
      EXPECT_FALSE(read);
      ASSERT_GE(DeskCount(), 1);
      EXPECT_EQ(LastMessage().group, 5300);
      EXPECT_EQ(LastMessage().number, 71);
    }
  }
}

}  // namespace
