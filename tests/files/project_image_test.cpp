// The project image: byte layout of a small project, write-read-write identity, and refusal of damaged
// files (every truncation, and corrupt words at every 4-byte boundary) without a crash.
#include "files/core/BinaryEncoding.h"
#include "files/core/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/VeltoError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;

namespace {

// Kinds whose classes live in higher subsystems are stood in for by plain passports: a scalar with the
// catalogue's positions, and a string without positions.
mvkPassport* MakeScalarProbe(int t, int s, int) { return new mvkPassport(t, s); }
mvkPassport* MakeBareProbe(int t, int s, int) { return new mvkPassport(t, s, 0, -1, nullptr, false); }

std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  velto::files::EncodeLE(static_cast<std::uint32_t>(v), reinterpret_cast<unsigned char*>(s.data()), 4);
  return s;
}
std::string Le16(std::int16_t v) {
  std::string s(2, '\0');
  velto::files::EncodeLE(static_cast<std::uint16_t>(v), reinterpret_cast<unsigned char*>(s.data()), 2);
  return s;
}
std::string Le64(std::int64_t v) {
  std::string s(8, '\0');
  velto::files::EncodeLE(static_cast<std::uint64_t>(v), reinterpret_cast<unsigned char*>(s.data()), 8);
  return s;
}
std::string Text(const char* s) { return std::string(s) + '\0'; }

class ProjectImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
    platform::SetMessageBoxHook([this](HWND, const char*, const char*, UINT) {
      ++boxes;
      return IDOK;
    });
    GetInfoDesk()->SetTop(0);
    BuildTypeCatalogue();
    ClearUnitSystems();
    InitUnitSystems();
    savedScalar = velto::model::GetClassMaker("mvkScalarRef");
    savedString = velto::model::GetClassMaker("mvkStringDef");
    velto::model::SetClassMaker("mvkScalarRef", &MakeScalarProbe);
    velto::model::SetClassMaker("mvkStringDef", &MakeBareProbe);
    NewProject();
  }
  void TearDown() override {
    prj.reset();
    velto::model::SetClassMaker("mvkScalarRef", savedScalar);
    velto::model::SetClassMaker("mvkStringDef", savedString);
    platform::SetMessageBoxHook({});
    velto::SetErrorBoxHandler(nullptr);
    GetInfoDesk()->SetTop(0);
    ClearUnitSystems();
  }

  void NewProject() {
    prj.reset();
    prj = std::make_unique<project>(&mgr, true);
    root = new assembly(2, 3);
    root->SetTableObject(new mvkTableName);
    prj->SetRoot(root);
    prj->Add(root);
  }

  // A new object of the factory in owner (the root by default), named in owner's table.
  mvkPassport* Make(int t, int s, const char* name, mvkPassport* owner = nullptr) {
    if (!owner) owner = root;
    mvkPassport* obj = project::MakeObject(t, s);
    EXPECT_NE(obj, nullptr) << t << "/" << s;
    prj->Insert(obj);
    owner->SetChild(obj, false);
    owner->RegisterWorker(obj);
    if (name) {
      mvkPassport* holder = owner;
      while (!holder->GetTableObject()) holder = holder->GetOwner();
      EXPECT_EQ(holder->GetTableObject()->Add(name, obj, false), 0);
    }
    return obj;
  }

  std::string WriteProject(const std::string& file, bool packed = false) {
    prj->Renumber(packed);
    ProjectBinFile f;
    f.SetFlags(packed ? 1 : 0);
    EXPECT_TRUE(f.Open(kvstring((dir / file).string()), BinaryFile::kWrite, false));
    EXPECT_TRUE(root->WriteImage(f));
    f.Close();
    return ReadFile(dir / file);
  }

  // Reads a file into a fresh project; the previous project is kept aside and made current again
  // afterwards, as the project manager does with a project it opens beside the open one.
  bool ReadInto(const std::string& file, std::unique_ptr<project>& into, assembly*& intoRoot) {
    into = std::make_unique<project>(&mgr, true);
    intoRoot = new assembly(2, 3);
    intoRoot->SetTableObject(new mvkTableName);
    into->SetRoot(intoRoot);
    into->Add(intoRoot);
    ProjectBinFile f;
    if (!f.Open(kvstring((dir / file).string()), BinaryFile::kRead, false)) return false;
    return intoRoot->ReadImage(f);
  }

  TempDir dir;
  manager mgr;
  std::unique_ptr<project> prj;
  assembly* root = nullptr;
  int boxes = 0;
  velto::model::ObjectMaker savedScalar = nullptr;
  velto::model::ObjectMaker savedString = nullptr;
};

std::string UnitNamesBytes() {
  std::string s;
  const saUnitSystem* u = GetCurrentUnitNames();
  for (unsigned i = 0; i < saUnitSystem::kEntries; ++i) s += Text(u ? (*u)[i].c_str() : "");
  return s;
}

}  // namespace

TEST_F(ProjectImageTest, GoldenBytesOfASmallProject) {
  mvkPassport* b1 = Make(122, 2, "b1");
  b1->SetComment("x");
  mvkPassport* s = Make(121, 4, nullptr);  // unnamed, positions from the catalogue
  const int positions = s->GetParameterCount();
  ASSERT_GE(positions, 1);
  s->SetParameter(0, b1, true);
  root->SetRemark("rm");
  prj->SetGround(b1);

  const std::string bytes = WriteProject("g.vbp");
  const std::int16_t f1 = b1->GetFlags(), f2 = s->GetFlags();
  const int a = GetObjectStruct()->GetParamCount(121, 4);
  const int total = GetObjectStruct()->GetTotalParamCount(121, 4);
  const int p = total == 0 ? positions : a, e = total == 0 ? 0 : total - a;

  std::string table = Le32(122) + Le32(2) +                                   // kind, subtype
                      Le32(0) + Le16(f1) + Le32(0) + Text("b1") +             // number, flags, name
                      Le32(1) + Text("x") + Le32(0) + Le32(0) +               // comment, P = E = 0
                      Le32(0) + Le32(0) +                                     // hosted, container
                      Le32(121) + Le32(4) + Le32(1) + Le16(f2) + Le32(-1) +   // unnamed object 1
                      Le32(0) + Le32(p) + Le32(e) + Le32(1) + Le32(0);        // parameter 0: object 0
  for (int i = 1; i < p + e; ++i) table += Le32(0);
  table += Le32(0) + Le32(0) + Le32(140);
  const std::string rest = Le32(2) + Text("rm") + Le32(0x10) +  // remark, flags with 0x10
                           Le32(1) + Le32(0) +                   // ground: object 0
                           Le32(0) + Le32(0) + std::string(1, '\0') + UnitNamesBytes() + Le32(0);
  const std::string image = table + rest;
  const std::string expected = Text("vpp003") + Le32(0) + Le64(static_cast<std::int64_t>(image.size())) + image;
  EXPECT_EQ(bytes.size(), expected.size());
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.substr(7, 4), Le32(0));  // the flags word at offset 7, the image from 11
}

TEST_F(ProjectImageTest, WriteReadWriteIsByteIdentical) {
  mvkPassport* s1 = Make(122, 2, "s1");
  s1->SetComment("first");
  mvkPassport* s2 = Make(121, 4, "s2");
  s2->SetParameter(0, s1, true);
  auto* sub = static_cast<assembly*>(Make(102, 3, "sub"));
  sub->SetRemark("inner");
  sub->SetFilePath("parts/sub.vlr");
  mvkPassport* t = Make(124, 2, nullptr);
  mvkPassport* tpl = Make(134, 4, "tpl");
  mvkPassport* scale = Make(304, 1, nullptr);
  (void)t;
  (void)tpl;
  (void)scale;
  root->SetRemark("project remark");
  root->GetFilter().types = {112, 113};
  root->GetFilter().objects = {s2};
  root->GetFilter().lastFlag = 1;
  prj->SetGround(s1);
  SelectUnitSystem("CGS");

  const std::string first = WriteProject("a.vbp");
  SelectUnitSystem("SI");
  std::unique_ptr<project> other;
  assembly* otherRoot = nullptr;
  ASSERT_TRUE(ReadInto("a.vbp", other, otherRoot));
  EXPECT_EQ(otherRoot->GetRemark(), "project remark");
  EXPECT_EQ(GetCurrentUnitNames()->GetName(), "CGS");
  mvkPassport* s2r = otherRoot->FindChild("s2");
  ASSERT_NE(s2r, nullptr);
  EXPECT_EQ(s2r->GetParameterRaw(0), otherRoot->FindChild("s1"));
  EXPECT_EQ(other->GetGround(), otherRoot->FindChild("s1"));
  EXPECT_EQ(otherRoot->GetFilter().objects, std::vector<mvkPassport*>{s2r});
  auto* subr = dynamic_cast<assembly*>(otherRoot->FindChild("sub"));
  ASSERT_NE(subr, nullptr);
  EXPECT_EQ(subr->GetRemark(), "inner");
  EXPECT_EQ(subr->GetFilePath(), "parts/sub.vlr");

  // The read project written again gives the same bytes.
  std::swap(prj, other);
  std::swap(root, otherRoot);
  const std::string second = WriteProject("b.vbp");
  EXPECT_EQ(first, second);
  std::swap(prj, other);
  std::swap(root, otherRoot);
  other.reset();
  SetCurrentProject(prj.get());
}

TEST_F(ProjectImageTest, DamagedFilesAreRefusedWithAMessage) {
  mvkPassport* s1 = Make(122, 2, "s1");
  s1->SetComment("c");
  mvkPassport* s2 = Make(121, 4, "s2");
  s2->SetParameter(0, s1, true);
  auto* sub = static_cast<assembly*>(Make(102, 3, "sub"));
  sub->SetRemark("r");
  root->GetFilter().objects = {s1};
  const std::string good = WriteProject("good.vbp");

  auto readFails = [&](const std::string& bytes, const std::string& what) {
    WriteFile(dir / "bad.vbp", bytes);
    GetInfoDesk()->SetTop(0);
    boxes = 0;
    std::unique_ptr<project> other;
    assembly* otherRoot = nullptr;
    const bool ok = ReadInto("bad.vbp", other, otherRoot);
    const bool told = GetInfoDesk()->count() > 0 || boxes > 0;
    other.reset();
    SetCurrentProject(prj.get());
    if (!ok) {
      EXPECT_TRUE(told) << what << ": refused without a message";
    }
    return !ok;
  };

  // Every truncation is refused.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_TRUE(readFails(good.substr(0, n), "cut at " + std::to_string(n))) << n;

  // Corrupt words at every 4-byte boundary of the image: refused with a message or read as some
  // project, never a crash or a runaway allocation.
  int refused = 0;
  for (std::size_t at = 11; at + 4 <= good.size(); ++at) {
    for (std::int32_t v : {-1, 0x7fffffff, 1000000, 140, 3, 2}) {
      std::string bad = good;
      bad.replace(at, 4, Le32(v));
      if (readFails(bad, "word " + std::to_string(v) + " at " + std::to_string(at))) ++refused;
    }
  }
  EXPECT_GT(refused, 0);

  // The open project is unchanged: it writes the same bytes as before.
  EXPECT_EQ(WriteProject("again.vbp"), good);
}
