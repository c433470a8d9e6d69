// The project image: byte layout of a small project, write-read-write identity, and refusal of damaged
// files (every truncation, and corrupt words at every 4-byte boundary) without a crash.
#include "expressions/TimeFunctions.h"
#include "expressions/Variable.h"
#include "storage/BinaryEncoding.h"
#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;

namespace {

// An object whose record reader fails with an exception.
class ThrowingReader : public mvkPassport {
 public:
  ThrowingReader() : mvkPassport(121, 4, 0, -1, nullptr, false) {}
  bool ReadPassport(ProjectBinFile&) override { throw std::runtime_error("damaged record"); }
};

// Kinds whose classes live in higher subsystems are stood in for by plain passports: a scalar with the
// catalogue's positions, and a string without positions.
mvkPassport* MakeScalarProbe(int t, int s, int) { return new mvkPassport(t, s); }
mvkPassport* MakeBareProbe(int t, int s, int) { return new mvkPassport(t, s, 0, -1, nullptr, false); }

std::string ImageLe32(std::int32_t v) {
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
    platform::SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
      ++boxes;
      lastBox = {text ? text : "", caption ? caption : ""};
      return IDOK;
    });
    GetInfoDesk()->SetTop(0);
    BuildTypeCatalogue();
    ClearUnitSystems();
    InitUnitSystems();
    // Only the model's own classes and none of the services the layers above lend the project (an
    // earlier test's experiment makers leave the main dynamics command's, which makes a command read
    // the current one), whatever earlier tests installed.
    makers.RemoveProgramMakers();
    services = velto::model::GetProjectServices();
    velto::model::GetProjectServices() = {};
    UseMaker("mvkScalarRef", &MakeScalarProbe);
    UseMaker("mvkStringDef", &MakeBareProbe);
    NewProject();
  }
  void TearDown() override {
    // No project of this test is left current once deleted: a later test would otherwise keep the
    // program's current commands pointing into it (a project deleted while current clears them).
    if (GetCurrentProject() == prj.get()) prj.reset();
    SetCurrentProject(nullptr);
    prj.reset();
    // The factory and the services are left as the test found them.
    makers.Restore();
    velto::model::GetProjectServices() = services;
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

  // Installs a class maker for the test; TearDown puts back the one the factory had before.
  void UseMaker(const std::string& className, velto::model::ObjectMaker maker) { makers.Use(className, maker); }

  // The real classes of every kind built so far (the commands, which live higher up, by a stand-in).
  void UseRealKinds() {
    for (const char* c : {"mvkFLAG", "mvkRefFLAG", "mvkStringDef", "mvkStringRef", "mvkStringCat", "mvkList",
                          "mvkComment"})
      UseMaker(c, velto::model::GetClassMaker(c));
    velto::model::InstallFlagStringMakers();
    UseMaker("mvkValue", [](int, int, int) -> mvkPassport* { return new mvkValue(); });
    UseMaker("mvkScalarDef", [](int, int, int) -> mvkPassport* { return new mvkScalarDef(); });
    UseMaker("mvkScalarDist", [](int, int, int) -> mvkPassport* { return new mvkScalarDist(); });
    UseMaker("mvkScalarRef", [](int, int, int) -> mvkPassport* { return new mvkScalarRef(); });
    UseMaker("JumpFunction", [](int, int, int) -> mvkPassport* { return new JumpFunction(); });
    UseMaker("RefFunction", [](int, int, int) -> mvkPassport* { return new RefFunction(); });
    // The system dynamics command marks itself as a system object.
    UseMaker("ComDynamicsSys", [](int t, int s, int) -> mvkPassport* {
      return mvkPassport::MarkSystem(new mvkPassport(t, s, 0, -1, nullptr, false));
    });
  }

  // A project that holds every kind built so far: strings of each kind, a list, a flag, a comment, values,
  // scalars defined by a value, by PI and by the model time, a scalar reference, a function of time and
  // one standing for it, a sub-assembly (with members when packed), a chosen command, a remark, a ground
  // and a filter, in the CGS units. The root must have its system objects.
  void BuildEveryKind(bool packed) {
    ASSERT_NE(root->FindChild("PI"), nullptr);
    if (packed) root->SetFlags(assembly::kSubprojectMark | assembly::kPacked, true);
    auto* text = static_cast<mvkStringDef*>(Make(122, 2, "text"));
    text->SetString("hello");
    text->SetComment("first string");
    Make(122, 4, "alias")->SetParameter(0, text, true);
    auto* world = static_cast<mvkStringDef*>(Make(122, 2, "world"));
    world->SetString(" world");
    mvkPassport* parts = Make(3, 2, nullptr);
    parts->SetParameter(0, text, true);
    parts->SetParameter(1, world, true);
    mvkPassport* joined = Make(122, 263, "joined");
    joined->SetParameter(0, parts, true);
    ASSERT_TRUE(joined->Verify());
    static_cast<mvkFLAG*>(Make(136, 8, nullptr))->Set(89);
    auto* note = new mvkComment(true);
    note->SetText("a remark of the model");

    // Scalars: defined by a value, by the constant PI and by the model time (system objects, written by
    // name) and a reference to a scalar.
    mvkPassport* value = Make(7, 7, nullptr);
    static_cast<mvkValue*>(value)->SetNumber(2.5);
    mvkPassport* byValue = Make(121, 2, "byValue");
    byValue->SetParameter(0, value, true);
    Make(121, 2, "byPi")->SetParameter(0, root->FindChild("PI"), true);
    Make(121, 2, "byTime")->SetParameter(0, root->FindChild("time"), true);
    Make(121, 4, "viaRef")->SetParameter(0, byValue, true);
    Make(121, 11, "gap");  // a distance scalar (its two points are not set here)
    // Functions of time: a jump from four values (which come before it, as every parameter does) and a
    // function that stands for it.
    std::vector<mvkPassport*> jumpValues;
    for (int i = 0; i < 4; ++i) {
      jumpValues.push_back(Make(7, 7, nullptr));
      static_cast<mvkValue*>(jumpValues.back())->SetNumber(i + 1.0);
    }
    mvkPassport* jump = Make(120, 18, "lift");
    for (int i = 0; i < 4; ++i) jump->SetParameter(static_cast<std::int16_t>(i), jumpValues[i], true);
    Make(120, 4, "sameLift")->SetParameter(0, jump, true);

    // A sub-assembly with its own system objects; a packed file also holds its members.
    auto* sub = static_cast<assembly*>(Make(102, 3, "sub"));
    sub->SetTableObject(new mvkTableName);
    ASSERT_NE(sub->FindChild("PI"), nullptr);
    sub->SetRemark("inner");
    sub->SetFilePath("parts/sub.vlr");
    if (packed) {
      sub->SetFlags(assembly::kSubprojectMark | assembly::kPacked, true);
      auto* inner = static_cast<mvkStringDef*>(Make(122, 2, "inner", sub));
      inner->SetString("in the sub-assembly");
      Make(121, 2, "subTime", sub)->SetParameter(0, sub->FindChild("time"), true);
      sub->SetGroundBody(inner);
      // A formal scalar of the sub-assembly standing for a scalar of the root; a scalar after the
      // sub-assembly refers to it (object and referent).
      mvkPassport* formal = Make(121, 2, "formal", sub);
      formal->MarkFormal();
      ASSERT_TRUE(formal->SetFactValue(byValue, 1));
      sub->AddIndirectObject(formal);
      Make(121, 2, "viaFormal")->SetParameter(0, formal, true);
    }
    Make(121, 2, "after")->SetParameter(0, byValue, true);

    // The root's own dynamics command is the chosen one (a system object: referred to by name).
    mvkPassport* dynamics = root->FindChild("comDynamics");
    ASSERT_NE(dynamics, nullptr);
    prj->AddCommand(dynamics);
    prj->RescanCommands();
    root->SetRemark("project remark");
    root->GetFilter().types = {112, 113};
    root->GetFilter().objects = {byValue, text};
    root->GetFilter().lastFlag = 1;
    prj->SetGround(text);
    root->SetGroundBody(text);
    SelectUnitSystem("CGS");
  }

  // Reads a damaged file into a fresh project beside the open one; true when it is refused. A refusal
  // must come with a message and leave the program's unit names as they were; a damaged file that still
  // reads brings units of its own, which are put back.
  bool ReadDamaged(const std::string& bytes, const std::string& what) {
    const saUnitSystem units = *GetCurrentUnitNames();
    WriteFile(dir / "bad.vbp", bytes);
    GetInfoDesk()->SetTop(0);
    boxes = 0;
    std::unique_ptr<project> other;
    assembly* otherRoot = nullptr;
    const bool ok = ReadInto("bad.vbp", other, otherRoot);
    const bool told = GetInfoDesk()->count() > 0 || boxes > 0;
    other.reset();
    SetCurrentProject(prj.get());
    prj->RescanCommands();  // the project made current again takes its chosen commands back
    if (!ok) {
      EXPECT_TRUE(told) << what << ": refused without a message";
      for (unsigned i = 0; i < saUnitSystem::kEntries; ++i) EXPECT_EQ(units[i], (*GetCurrentUnitNames())[i]) << what;
    }
    SetCurrentUnitsNames(units);
    return !ok;
  }

  TempDir dir;
  manager mgr;
  std::unique_ptr<project> prj;
  assembly* root = nullptr;
  int boxes = 0;
  std::pair<std::string, std::string> lastBox;  // text, caption
  velto::test::MakerScope makers;
  velto::model::ProjectServices services;
};

// A description of a project, object by object in project order, with every link given as the position
// of the object it leads to: two projects with equal descriptions hold the same objects in the same
// relations.
std::vector<std::string> Describe(project& p) {
  std::vector<mvkPassport*> order;
  for (ListNode* n = p.GetHeadNode(); n; n = n->next) order.push_back(static_cast<mvkPassport*>(n->item));
  auto at = [&](mvkPassport* x) -> std::string {
    if (!x) return "-";
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] == x) return std::to_string(i);
    return "outside";
  };
  std::vector<std::string> out;
  for (mvkPassport* x : order) {
    std::ostringstream d;
    kvstring full;
    x->GetFullName(full);
    d << x->GetType(false) << "/" << x->GetSubtype() << " " << full.ToUtf8() << " flags " << x->GetFlags()
      << " owner " << at(x->GetOwner()) << " host " << at(x->GetContainer()) << " comment '"
      << x->GetComment().ToUtf8() << "' params";
    for (int i = 0; i < x->GetParameterCount(); ++i) d << " " << at(x->GetParameterRaw(i));
    if (x->HasReferent()) d << " referent " << at(x->GetSemantic(false));
    if (auto* s = dynamic_cast<mvkString*>(x)) d << " text '" << s->GetString().ToUtf8() << "'";
    if (auto* f = dynamic_cast<mvkFLAG*>(x)) d << " option " << f->GetValue();
    if (auto* c = dynamic_cast<mvkComment*>(x)) d << " comment text '" << c->GetText().ToUtf8() << "'";
    if (auto* v = dynamic_cast<mvkValue*>(x)) {
      double number = 0.0;
      v->calc_value(&number);
      d << " value " << number << " as '" << v->GetText().ToUtf8() << "'";
    }
    if (auto* a = dynamic_cast<assembly*>(x)) {
      d << " asm " << a->GetAssemblyFlags() << " '" << a->GetRemark().ToUtf8() << "' '" << a->GetFilePath().ToUtf8()
        << "' ground " << at(a->GetGroundBody()) << " filter";
      for (mvkPassport* o : a->GetFilter().objects) d << " " << at(o);
      for (int t : a->GetFilter().types) d << " t" << t;
      d << " " << int(a->GetFilter().lastFlag);
      // A sub-assembly keeps unit names of its own; the root's are the program's.
      if (a->GetOwner()) d << " units " << a->GetUnitNames().GetName().ToUtf8();
    }
    out.push_back(d.str());
  }
  out.push_back("ground " + at(p.GetGround()) + " dynamics " + at(GetActiveDynamicsCommand()));
  return out;
}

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

  std::string table = ImageLe32(122) + ImageLe32(2) +                                   // kind, subtype
                      ImageLe32(0) + Le16(f1) + ImageLe32(b1->GetNameIndex()) + Text("b1") +  // number, flags, name
                      ImageLe32(1) + Text("x") + ImageLe32(0) + ImageLe32(0) +               // comment, P = E = 0
                      ImageLe32(0) + ImageLe32(0) +                                     // hosted, container
                      ImageLe32(121) + ImageLe32(4) + ImageLe32(1) + Le16(f2) + ImageLe32(-1) +   // unnamed object 1
                      ImageLe32(0) + ImageLe32(p) + ImageLe32(e) + ImageLe32(1) + ImageLe32(0);        // parameter 0: object 0
  for (int i = 1; i < p + e; ++i) table += ImageLe32(0);
  table += ImageLe32(0) + ImageLe32(0) + ImageLe32(140);
  // The filter of a new assembly: no objects, the 40 kinds 100..139, inactive.
  std::string filter = ImageLe32(0) + ImageLe32(40);
  for (int kind = 100; kind < 140; ++kind) filter += ImageLe32(kind);
  filter += std::string(1, '\0');
  const std::string rest = ImageLe32(2) + Text("rm") + ImageLe32(0x10) +  // remark, flags with 0x10
                           ImageLe32(1) + ImageLe32(0) +                   // ground: object 0
                           filter + UnitNamesBytes() + ImageLe32(0);
  const std::string image = table + rest;
  const std::string expected = Text("vpp003") + ImageLe32(0) + Le64(static_cast<std::int64_t>(image.size())) + image;
  EXPECT_EQ(bytes.size(), expected.size());
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.substr(7, 4), ImageLe32(0));  // the flags word at offset 7, the image from 11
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

// Every kind built so far, in a plain (.vbp) and a packed (.vpp) file: read into a fresh project, the
// project is the same object for object, and written again it gives the same bytes.
TEST_F(ProjectImageTest, EveryKindRoundTripsByteIdentical) {
  UseRealKinds();
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    NewProject();
    BuildEveryKind(packed);
    if (HasFatalFailure()) return;

    const std::string file = packed ? "every.vpp" : "every.vbp";
    const std::string first = WriteProject(file, packed);
    const std::vector<std::string> before = Describe(*prj);
    SelectUnitSystem("SI");
    GetInfoDesk()->SetTop(0);
    std::unique_ptr<project> other;
    assembly* otherRoot = nullptr;
    const bool read = ReadInto(file, other, otherRoot);
    // Read without a single message.
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const InfoDesk::Pending m = GetInfoDesk()->GetPending(i);
      ADD_FAILURE() << "message " << m.group << "/" << m.number << " " << m.args[0].ToUtf8();
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(GetCurrentUnitNames()->GetName(), "CGS");
    if (packed) {
      mvkPassport* formal = otherRoot->FindChild("sub.formal");
      ASSERT_NE(formal, nullptr);
      EXPECT_EQ(formal->GetSemantic(false), otherRoot->FindChild("byValue"));
    }

    // The same objects in the same relations; written again, the same bytes.
    std::swap(prj, other);
    std::swap(root, otherRoot);
    const std::string second = WriteProject(packed ? "again.vpp" : "again.vbp", packed);
    EXPECT_EQ(Describe(*prj), before);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.substr(7, 4), ImageLe32(packed ? 1 : 0));
    std::swap(prj, other);
    std::swap(root, otherRoot);
    other.reset();
    SetCurrentProject(prj.get());
  }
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

  auto readFails = [&](const std::string& bytes, const std::string& what) { return ReadDamaged(bytes, what); };

  // Every truncation is refused.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_TRUE(readFails(good.substr(0, n), "cut at " + std::to_string(n))) << n;

  // Corrupt words at every 4-byte boundary of the image: refused with a message or read as some
  // project, never a crash or a runaway allocation.
  int refused = 0;
  for (std::size_t at = 11; at + 4 <= good.size(); ++at) {
    for (std::int32_t v : {-1, 0x7fffffff, 1000000, 140, 3, 2}) {
      std::string bad = good;
      bad.replace(at, 4, ImageLe32(v));
      if (readFails(bad, "word " + std::to_string(v) + " at " + std::to_string(at))) ++refused;
    }
  }
  EXPECT_GT(refused, 0);

  // The open project is unchanged: it writes the same bytes as before.
  EXPECT_EQ(WriteProject("again.vbp"), good);
}

// A file refused near its end leaves the program's unit names as they were before the read.
TEST_F(ProjectImageTest, RefusedFileLeavesTheUnitNamesAlone) {
  Make(122, 2, "s1");
  SelectUnitSystem("CGS");
  const std::string good = WriteProject("units.vbp");
  ASSERT_EQ(good.substr(good.size() - 4), ImageLe32(0));  // the active-command count ends the image
  SelectUnitSystem("SI");
  for (const std::string& bad : {good.substr(0, good.size() - 4) + ImageLe32(7), good.substr(0, good.size() - 1)}) {
    WriteFile(dir / "bad.vbp", bad);
    GetInfoDesk()->SetTop(0);
    std::unique_ptr<project> other;
    assembly* otherRoot = nullptr;
    EXPECT_FALSE(ReadInto("bad.vbp", other, otherRoot));
    EXPECT_GT(GetInfoDesk()->count(), 0);
    other.reset();
    SetCurrentProject(prj.get());
    EXPECT_EQ(GetCurrentUnitNames()->GetName(), "SI");
  }
}

// The packed file of a project with every kind, cut at every byte and with corrupt words at every byte:
// refused with a message or read as some project, never a crash; the open project stays as it was.
TEST_F(ProjectImageTest, DamagedFilesOfEveryKindAreRefusedWithAMessage) {
  UseRealKinds();
  NewProject();
  BuildEveryKind(true);
  if (HasFatalFailure()) return;
  const std::string good = WriteProject("every.vpp", true);
  const std::vector<std::string> before = Describe(*prj);

  for (std::size_t n = 0; n < good.size(); ++n) EXPECT_TRUE(ReadDamaged(good.substr(0, n), "cut at " + std::to_string(n)));
  int refused = 0;
  for (std::size_t at = 11; at + 4 <= good.size(); ++at) {
    for (std::int32_t v : {-1, 0x7fffffff, 2}) {
      std::string bad = good;
      bad.replace(at, 4, ImageLe32(v));
      if (ReadDamaged(bad, "word " + std::to_string(v) + " at " + std::to_string(at))) ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(Describe(*prj), before);
  EXPECT_EQ(WriteProject("every-again.vpp", true), good);
}

// The object table: an empty root writes only its end mark, a system object is stored only for the kinds
// 306 and 138, an unknown kind and a record reader that fails are refused with their boxes.
TEST_F(ProjectImageTest, ObjectTableEdgesAndRefusals) {
  std::string bytes = WriteProject("empty.vbp");
  EXPECT_EQ(bytes.substr(11, 8), Le64(static_cast<std::int64_t>(bytes.size()) - 19));
  EXPECT_EQ(bytes.substr(19, 12), ImageLe32(140) + ImageLe32(0) + ImageLe32(0x10));  // the table, the empty remark, flags

  auto* element = new mvkPassport(306, 1, 0, -1, nullptr, false);
  prj->Insert(element);
  root->SetChild(element, false);
  mvkPassport::MarkAnonymous(element, true);
  mvkPassport* hidden = Make(122, 2, nullptr);
  mvkPassport::MarkSystem(hidden);
  bytes = WriteProject("system.vpp", true);
  ASSERT_GE(element->GetNumber(), 0);
  ASSERT_GE(hidden->GetNumber(), 0);
  EXPECT_EQ(bytes.substr(19, 46), ImageLe32(306) + ImageLe32(1) + ImageLe32(element->GetNumber()) + Le16(element->GetFlags()) +
                                      ImageLe32(-1) + ImageLe32(0) + ImageLe32(0) + ImageLe32(0) + ImageLe32(0) + ImageLe32(0) + ImageLe32(140) +
                                      ImageLe32(0))
      << "the 306 object and the end mark, then the empty remark";

  struct Case {
    const char* what;
    std::string table;
    const char* text;
    const char* caption;
  };
  UseMaker("mvkScalarRef", [](int, int, int) -> mvkPassport* { return new ThrowingReader(); });
  const Case cases[] = {
      {"unknown kind", ImageLe32(9999) + ImageLe32(1), "MakeObject(Unknown object type)", "Read"},
      {"reader throws", ImageLe32(121) + ImageLe32(4), nullptr, "Error read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "refused.vbp", Text("vpp003") + ImageLe32(0) + Le64(static_cast<std::int64_t>(c.table.size())) + c.table);
    boxes = 0;
    std::unique_ptr<project> other;
    assembly* otherRoot = nullptr;
    EXPECT_FALSE(ReadInto("refused.vbp", other, otherRoot));
    other.reset();
    SetCurrentProject(prj.get());
    EXPECT_EQ(boxes, 1);
    if (c.text) {
      EXPECT_EQ(lastBox.first, c.text);
    }
    EXPECT_EQ(lastBox.second, c.caption);
  }
}
