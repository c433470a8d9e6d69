// Projects through the program's own open and save: every example project and a table of small projects
// of every kind go text -> *.vbp -> *.vpp -> text, each file reopening with the same objects (kind, name,
// value) and the second write of each form giving the same bytes. The faults found that way stay here
// with their failing inputs: formulas and functions in binary files, the names of flags, texts the
// reader refuses, a block that reopens its own object, nesting deep enough to exhaust the stack, and a
// fuzz loop over damaged texts and binary files.
#include "studies/StudyMakers.h"
#include "files/ProjectManager.h"

#include "expressions/ExpressionCompiler.h"
#include "files/TextForm.h"
#include "experiments/DynamicsCommands.h"
#include "model/Gravity.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/forces/ForceMakers.h"
#include "elements/roads/RoadMakers.h"
#include "elements/soil/SoilObject.h"
#include "elements/tires/TireMakers.h"
#include "elements/joints/JointMakers.h"
#include "model/AssemblyLeast.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/Resources.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/DeskPlatform.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/files/RunMakers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// What a round trip must keep of one object: kind, full name, comment and value.
std::string DescribeObject(mvkPassport* obj) {
  std::ostringstream s;
  kvstring name;
  if (obj->GetNameIndex() >= 0) obj->GetFullName(name);
  s << obj->GetType(false) << "/" << obj->GetSubtype() << " " << name.str() << " \"" << obj->GetComment().str()
    << "\"";
  if (auto* str = dynamic_cast<mvkString*>(obj)) s << " text=" << str->GetString().str();
  if (auto* flag = dynamic_cast<mvkFLAG*>(obj)) s << " flag=" << flag->GetValue();
  if (auto* v = dynamic_cast<mvkBaseVariable*>(obj)) {
    double x = 0;
    if (v->GetCachedValue(&x)) s << " value=" << x;
    if (obj->GetType(false) != 7 && obj->GetType(false) != 9) s << " def=" << v->GetText().str();
  }
  s << " params=" << obj->GetParameterCount();
  return s.str();
}

// The named objects of a project (and the comments), sorted: what the user sees of it.
std::vector<std::string> Contents(project* p) {
  std::vector<std::string> out;
  project* current = GetCurrentProject();
  SetCurrentProject(p);
  for (mvkPassport* obj : velto::model::detail::Items(*p)) {
    if (obj == p->GetRoot()) continue;
    if (obj->GetNameIndex() < 0 && obj->GetType(false) != 20) continue;
    out.push_back(DescribeObject(obj));
  }
  SetCurrentProject(current);
  std::sort(out.begin(), out.end());
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

class ProjectRoundTripTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::model::InstallBuiltinVariableMakers();
  }

  // Saves the open project under name, closes it and opens that file again.
  void SaveAndReopen(manager* m, const std::string& name) {
    GetInfoDesk()->SetTop(0);
    m->SetFileName(Path(name));
    ASSERT_TRUE(m->Save()) << name << "\n" << Desk();
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(Path(name), true, false)) << name << " does not reopen\n" << Desk();
  }

  // Saves in one form and reopens, `saves` times: the contents stay, and the last two writes of the
  // reopened project are the same bytes (the file is stable). Answers the last write.
  std::string Form(manager* m, const std::string& name, const std::vector<std::string>& original, int saves) {
    SCOPED_TRACE(name);
    std::string previous, last;
    for (int i = 0; i < saves; ++i) {
      SaveAndReopen(m, name);
      EXPECT_EQ(Joined(Contents(m->GetProject())), Joined(original));
      previous = last;
      last = ReadFile(dir / name);
    }
    if (saves > 1) {
      EXPECT_EQ(last, previous) << "the written file is not stable";
    }
    return last;
  }

  // text -> *.vbp -> *.vpp -> text through the program's own open and save. A packed file read back
  // carries the subproject mark, so its first write differs from the later ones by that bit.
  void RoundTrip(const std::string& text, const std::string& label) {
    SCOPED_TRACE(label);
    GetInfoDesk()->SetTop(0);
    WriteFile(dir / "source.vlr", text);
    manager* m = NewManager();
    ASSERT_TRUE(m->Open(Path("source.vlr"), true, false)) << Desk() << text;
    const std::vector<std::string> original = Contents(m->GetProject());
    const std::string firstText = Form(m, "first.vlr", original, 1);
    Form(m, "model.vbp", original, 2);
    Form(m, "model.vpp", original, 3);
    EXPECT_EQ(Form(m, "last.vlr", original, 2), firstText) << "the text after the binary forms differs";
    m->Close(false);
  }

};

// Small projects of every kind the program reads and writes.
const char* const kProjects[] = {
    "scalar a=1;",
    "scalar a=2 [m], b=1+1;",
    "scalar a=2 [m];\nscalar b=a*2;",
    "scalar a=3 [kg];\nscalar r=a;",
    "scalar a=1;\nscalar c=a<2 <= 1, 3;",
    "scalar x \"the remark of x\"=sin( 0.5 )*2 [m];",
    "function g(x [m]) = #x*2;",
    "function h(x [m], y [s]) \"two arguments\"= #x/#y+1 [m/s];\nscalar v=h( 1 [m], 2 [s] );",
    "flag f=show:;",
    "flag f \"a flag\"=hide:;\nflag g=f;",
    "string s \"a comment\"=\"text\";",
    "string s=\"x\";\nstring r=s;\nstring cat=concat( list( s, \"y\", r ) );",
    "flag u=nosuch:;",
    "string s=\"x\";\nscalar k=1;\nstring s ={ string s ={ scalar q=k; }; };",
    "// a note\nscalar a=1;\n/* a block\n   comment */\nstring t=\"w\";",
    "string s=\"x\";\nstring s ={ string inner=\"y\"; };",
    "string s=\"x\";\nstring s ={ string inner=\"y\"; };\nstring s ={ string inner ={ scalar deep=5 [kg]; }; };\n"
    "scalar use=s.inner.deep*2;",
    "set remark = \"The remark of the model\";\nscalar a=1;\nset length = mm;",
    "scalar k=1;\nset parameter = k;",
    "set units = CGS;\nscalar a=1 [cm];",
    "string \xc8\xec\xff=\"\xd2\xe5\xea\xf1\xf2\";\nscalar \xe4\xeb\xe8\xed\xe0=2 [m];",
};

}  // namespace

TEST_F(ProjectRoundTripTest, SmallProjectsOfEveryKind) {
  for (const char* text : kProjects) RoundTrip(text, text);
}

TEST_F(ProjectRoundTripTest, EveryExampleProject) {
  // The examples hold geometry, bodies, joints, gravity, sensors, roads, soil, tires, commands and studies:
  // every class the program installs at start-up.
  velto::forces::InstallForceMakers();
  velto::roads::InstallRoadMakers();
  velto::soil::InstallSoilMakers();
  velto::tires::InstallTireMakers();
  velto::studies::InstallStudyMakers();
  const std::vector<std::string> studies = velto::studies::StudyMakerClasses();
  velto::test::UseRunMakers(makers, {&velto::forces::ForceMakerClasses(), &velto::roads::RoadMakerClasses(),
                                     &velto::soil::SoilMakerClasses(), &velto::tires::TireMakerClasses(), &studies});
  int examples = 0;
  for (const auto& e : fs::directory_iterator(velto::test::SourceDir() / "examples")) {
    if (e.path().extension() != ".vlr") continue;
    ++examples;
    RoundTrip(ReadFile(e.path()), e.path().filename().string());
  }
  EXPECT_GT(examples, 0);
}

// ===================== Faults found by round trips, with their failing inputs =====================

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// An unknown flag word reads as 0, and 0 is written as a word the reader reads as 0 again.
TEST_F(ProjectRoundTripTest, AFlagWithoutAWordIsWrittenSoThatItReadsBack) {
  WriteFile(dir / "u.vlr", "flag u=nosuch:;");
  manager* m = NewManager();
  ASSERT_TRUE(m->Open(Path("u.vlr"), true, false)) << Desk();
  m->SetFileName(Path("u.vlr"));
  ASSERT_TRUE(m->Save()) << Desk();
  EXPECT_NE(ReadFile(dir / "u.vlr").find("flag u=none:;"), std::string::npos) << ReadFile(dir / "u.vlr");
  ASSERT_TRUE(m->Close(false));
  ASSERT_TRUE(m->Open(Path("u.vlr"), true, false)) << Desk();
}

// What the text form cannot hold (a string with a double quote, a name that is no identifier, as a
// damaged binary file may bring) is never written into a text the program cannot open: the save is
// refused with a message and leaves the previous file alone; the binary forms still save.
TEST_F(ProjectRoundTripTest, ASaveThatWouldNotReopenIsRefused) {
  for (const char* bad : {"quote", "name"}) {
    SCOPED_TRACE(bad);
    GetInfoDesk()->SetTop(0);
    const std::string file = std::string(bad) + ".vlr";
    WriteFile(dir / file, "string s=\"x\";");
    manager* m = NewManager();
    ASSERT_TRUE(m->Open(Path(file), true, false)) << Desk();
    mvkPassport* s = m->GetRoot()->FindChild("s");
    ASSERT_NE(s, nullptr);
    if (std::string(bad) == "quote") {
      dynamic_cast<mvkStringDef*>(s)->SetString("say \"hi\"");
    } else {
      mvkTableName* table = m->GetRoot()->GetTableObject();
      table->Delete(table->FindObject(s));
      ASSERT_EQ(table->Add("two words", s, false), 0);
    }
    const std::string before = ReadFile(dir / file);
    m->SetFileName(Path(file));
    EXPECT_FALSE(m->Save());
    bool told = false;
    for (int i = 0; i < GetInfoDesk()->count(); ++i)
      told |= GetInfoDesk()->GetPending(i).group == 5300 && GetInfoDesk()->GetPending(i).number == 96;
    EXPECT_TRUE(told) << Desk();
    EXPECT_EQ(ReadFile(dir / file), before);
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().extension() == ".tmp", false) << e.path();
    // A name the program never gives is refused by the binary reader as well; a quote in a string is
    // only beyond the text form.
    m->SetFileName(Path(std::string(bad) + ".vbp"));
    EXPECT_EQ(m->Save(), std::string(bad) == "quote") << Desk();
    m->Close(false);
  }
}

// "set publicType = ALL" makes every kind from 100 to 139 public, as a text that says nothing of its kinds
// reads too: every form reads back with every kind public, and the text form writes no kinds line.
TEST_F(ProjectRoundTripTest, EveryKindPublicIsWrittenAndReadsBack) {
  std::set<std::int32_t> all;
  for (int t = 100; t <= 139; ++t) all.insert(t);
  WriteFile(dir / "public.vlr", "set publicType = ALL;\nscalar a=1;\n");
  manager* m = NewManager();
  ASSERT_TRUE(m->Open(Path("public.vlr"), true, false)) << Desk();
  ASSERT_EQ(m->GetRoot()->GetFilter().types, all);
  for (const char* file : {"again.vlr", "again.vbp", "again.vpp", "last.vlr"}) {
    SCOPED_TRACE(file);
    SaveAndReopen(m, file);
    EXPECT_EQ(m->GetRoot()->GetFilter().types, all);
  }
  EXPECT_EQ(ReadFile(dir / "last.vlr").find("Type = "), std::string::npos) << ReadFile(dir / "last.vlr");
  WriteFile(dir / "silent.vlr", "scalar a=1;\n");
  ASSERT_TRUE(m->Close(false));
  ASSERT_TRUE(m->Open(Path("silent.vlr"), true, false)) << Desk();
  EXPECT_EQ(m->GetRoot()->GetFilter().types, all) << "a text without kinds lines";
  m->Close(false);
}

// A binary project whose unit names are damaged is refused when it is opened, with the file named (it
// would fail every conversion once open); the same file undamaged opens.
TEST_F(ProjectRoundTripTest, ABinaryProjectWithADamagedUnitNameIsRefused) {
  WriteFile(dir / "units.vlr", "set units = SI;\nscalar a=2 [m];\n");
  manager* m = NewManager();
  ASSERT_TRUE(m->Open(Path("units.vlr"), true, false)) << Desk();
  m->SetFileName(Path("units.vbp"));
  ASSERT_TRUE(m->Save()) << Desk();
  ASSERT_TRUE(m->Close(false));
  std::string bytes = ReadFile(dir / "units.vbp");
  // The unit names follow each other, each with its NUL: the mass's "kg" after the length's "m".
  const std::size_t at = bytes.find(std::string("\0m\0kg\0s\0", 8));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 3] = 'q';
  WriteFile(dir / "damaged.vbp", bytes);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(m->Open(Path("damaged.vbp"), true, false));
  bool named = false;
  for (int i = 0; i < GetInfoDesk()->count(); ++i) {
    const auto p = GetInfoDesk()->GetPending(i);
    named |= p.group == 5300 && p.number == 71 && p.args[0].str() == Path("damaged.vbp").str();
  }
  EXPECT_TRUE(named) << Desk();
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(m->Open(Path("units.vbp"), true, false)) << Desk();
  m->Close(false);
}

// A body made again under its name after it was given parts (`body b < ( c );` then `body b=body();`)
// leaves the first body without a name; the text writer names it "body1", the binary writers keep it
// unnamed. Every form keeps it through the program's own saves: each form written straight from the text
// as read, a packed copy, and the forms one after another.
TEST_F(ProjectRoundTripTest, ABodyLeftWithoutANameSurvivesEveryForm) {
  velto::test::UseRunMakers(makers);
  // Every body of the project: its name (or none) and the names of its points and solids.
  const auto bodies = [](manager* m) {
    std::vector<std::string> out;
    project* current = GetCurrentProject();
    SetCurrentProject(m->GetProject());
    for (mvkPassport* obj : velto::model::detail::Items(*m->GetProject())) {
      if (obj->GetType(false) != 112 || obj->IsFlag4()) continue;
      kvstring name;
      if (obj->GetNameIndex() >= 0) obj->GetFullName(name);
      std::string line = name.str().empty() ? std::string("(none)") : name.str();
      for (mvkPassport* part : velto::model::detail::Items(obj->GetChildren())) {
        kvstring partName;
        if (part->GetNameIndex() >= 0) part->GetFullName(partName);
        line += " " + partName.str();
      }
      out.push_back(line);
    }
    SetCurrentProject(current);
    std::sort(out.begin(), out.end());
    return out;
  };
  const char* const texts[] = {
      "point c=point( 0 [m], 0 [m], 0 [m] );\nbody b=body(  );\nbody b < ( c );\nbody b=body(  );\n",
      "point c=point( 0 [m], 0 [m], 1 [m] );\nsolid s=sphere( c, 0.1 [m], mass = 2 [kg] );\nbody b=body(  );\n"
      "body b < ( c, s );\nbody b=body(  );\nbody base=body(  );\nset ground = base;\n",
      "point c=point( 0 [m], 0 [m], 0 [m] );\npoint d=point( 1 [m], 0 [m], 0 [m] );\nbody b=body(  );\n"
      "body b < ( c );\nbody b=body(  );\nbody b < ( d );\n",
  };

  for (const char* text : texts) {
    SCOPED_TRACE(text);
    GetInfoDesk()->SetTop(0);
    WriteFile(dir / "parts.vlr", text);
    manager* m = NewManager();
    ASSERT_TRUE(m->Open(Path("parts.vlr"), true, false)) << Desk();
    const std::vector<std::string> read = bodies(m);
    ASSERT_GE(read.size(), 2u) << Joined(read);
    ASSERT_EQ(read.front().rfind("(none)", 0), 0u) << "the first body has no name\n" << Joined(read);
    ASSERT_TRUE(m->Close(false));
    for (const char* file : {"direct.vbp", "direct.vpp", "direct.vlr"}) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(m->Open(Path("parts.vlr"), true, false)) << Desk();
      SaveAndReopen(m, file);
      const std::vector<std::string> again = bodies(m);
      EXPECT_EQ(again.size(), read.size()) << Joined(again);
      ASSERT_TRUE(m->Close(false));
    }
    ASSERT_TRUE(m->Open(Path("parts.vlr"), true, false)) << Desk();
    ASSERT_TRUE(m->Packing(Path("copy.vpp"))) << Desk();
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(Path("copy.vpp"), true, false)) << Desk();
    EXPECT_EQ(bodies(m).size(), read.size()) << "the packed copy\n" << Joined(bodies(m));
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(Path("parts.vlr"), true, false)) << Desk();
    SaveAndReopen(m, "named.vlr");
    const std::vector<std::string> named = bodies(m);
    EXPECT_EQ(named.size(), read.size()) << Joined(named);
    for (const char* file : {"model.vbp", "model.vpp", "again.vpp", "last.vlr"}) {
      SCOPED_TRACE(file);
      SaveAndReopen(m, file);
      EXPECT_EQ(Joined(bodies(m)), Joined(named));
    }
    m->Close(false);
  }
}

// A block that reopens its object inside a block of itself reads into the table the open block reads
// into (no table on the reader's stack is freed under it).
TEST_F(ProjectRoundTripTest, ABlockReopeningItsOwnObjectReads) {
  WriteFile(dir / "b.vlr", "string s=\"x\"; scalar k=1; string s ={ string s ={ scalar q=k; }; };");
  manager* m = NewManager();
  ASSERT_TRUE(m->Open(Path("b.vlr"), true, false)) << Desk();
  EXPECT_NE(m->GetRoot()->FindChild("s.q"), nullptr);
}

// Nesting beyond the readers' limit is refused with the reader's message (file, line and column), in
// formulas, lists and blocks alike; a long sum is refused once its tree would be too deep. Nesting
// within the limit reads and round-trips.
TEST_F(ProjectRoundTripTest, DeepNestingIsRefusedWithTheReadersMessage) {
  const int deep = 50000;
  struct Case {
    const char* label;
    std::string text;
  };
  const Case cases[] = {
      {"parentheses", "scalar a=" + Repeat("(", deep) + "1" + Repeat(")", deep) + ";"},
      {"functions", "scalar a=" + Repeat("sin( ", deep) + "1" + Repeat(" )", deep) + ";"},
      {"conditions", "scalar a=" + Repeat("1<2 <= 1, ", deep) + "0;"},
      {"lists", "string c=concat( " + Repeat("list( ", deep) + "\"y\"" + Repeat(" )", deep) + " );"},
      {"blocks", "string s=\"x\"; string s ={ " + Repeat("string s ={ ", deep) + "string t=\"y\";" +
                     Repeat(" };", deep) + " };"},
      {"sum", "scalar a=1" + Repeat("+1", 20000) + ";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GetInfoDesk()->SetTop(0);
    WriteFile(dir / "deep.vlr", c.text);
    manager* m = NewManager();
    EXPECT_FALSE(m->Open(Path("deep.vlr"), true, false));
    ASSERT_GE(GetInfoDesk()->count(), 1);
    const auto message = GetInfoDesk()->GetPending(0);
    EXPECT_EQ(message.group, 5100);
    EXPECT_EQ(message.number, 56) << Desk();
    EXPECT_EQ(message.args[0], Path("deep.vlr"));
    EXPECT_EQ(message.args[1], "1") << "the line";
    EXPECT_NE(message.args[2], "") << "the column";
  }
  // Within the limit.
  const int fine = kMaxTextNesting - 10;
  RoundTrip("scalar a=" + Repeat("(", fine) + "1" + Repeat(")", fine) + ";", "parentheses within the limit");
  RoundTrip("string s=\"x\";\nscalar b=1" + Repeat("+1", 500) + ";", "a sum within the limit");
}

// ===================== Fuzzing =====================

namespace {

const char* const kFuzzBase =
    "// a model with formulas, flags and nested blocks\n"
    "scalar a=2 [m], b=a*3+1 [m];\n"
    "function g(x [m]) \"twice\"= #x*2;\n"
    "scalar c=g( a )/2;\n"
    "flag f=show:;\n"
    "flag h=f;\n"
    "string s=\"x\";\n"
    "string s ={ string inner=\"y\"; };\n"
    "string s ={ string inner ={ scalar deep=a/2+(b-a)*3; }; };\n"
    "scalar use=s.inner.deep+b;\n"
    "string cat=concat( list( s, \"z\", s.inner ) );\n"
    "set remark = \"fuzz\";\n";

}  // namespace

// A binary file whose function definition text is damaged (its compiled form intact) is refused: its
// text would name what does not exist, and the project would be saved as a text that reads no more.
TEST_F(ProjectRoundTripTest, ABinaryFunctionWhoseDefinitionTextDoesNotReadIsRefused) {
  WriteFile(dir / "f.vlr", "scalar a=2 [m];\nfunction g(x [m]) \"twice\"= #x*2+a;\nscalar c=g( a )/2;\n");
  manager* m = NewManager();
  ASSERT_TRUE(m->Open(Path("f.vlr"), true, false)) << Desk();
  m->SetFileName(Path("f.vbp"));
  ASSERT_TRUE(m->Save()) << Desk();
  ASSERT_TRUE(m->Close(false));
  ASSERT_TRUE(m->Open(Path("f.vbp"), true, false)) << "the undamaged file opens\n" << Desk();
  EXPECT_NE(m->GetRoot()->FindChild(kvstring("g")), nullptr);
  ASSERT_TRUE(m->Close(false));
  std::string bytes = ReadFile(dir / "f.vbp");
  const std::size_t at = bytes.find("#x*2+a");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = '!';
  WriteFile(dir / "damaged.vbp", bytes);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(m->Open(Path("damaged.vbp"), true, false));
  EXPECT_NE(Desk().find("5300/71"), std::string::npos) << Desk();
  m->Close(false);
}

// Damaged texts and damaged binary files of a project with formulas, flags and nested blocks: each is
// refused with a message, or read; and whatever is read saves, in both forms, to files that reopen.
TEST_F(ProjectRoundTripTest, FuzzedTextsAndBinaryFilesAreRefusedOrSaveToFilesThatReopen) {
  std::mt19937 random(20261214);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const char junk[] = {'{', '}', ';', '"', '#', '(', ')', ',', '=', '<', '[', ']', '.', ':', '*', '+', '-',
                       '/', '~', '&', '!', ' ', '\n', '\xff', 'a', '0', '\0'};

  // The binary form of the base project.
  WriteFile(dir / "base.vlr", kFuzzBase);
  {
    manager* m = NewManager();
    ASSERT_TRUE(m->Open(Path("base.vlr"), true, false)) << Desk();
    m->SetFileName(Path("base.vbp"));
    ASSERT_TRUE(m->Save()) << Desk();
    m->Close(false);
  }
  const std::string texts = kFuzzBase;
  const std::string image = ReadFile(dir / "base.vbp");
  ASSERT_GT(image.size(), 100u);

  int refused = 0, read = 0;
  auto attempt = [&](const std::string& bytes, const char* file, const std::string& label) {
    SCOPED_TRACE(label);
    GetInfoDesk()->SetTop(0);
    WriteFile(dir / file, bytes);
    manager* m = NewManager();
    if (!m->Open(Path(file), true, false)) {
      ++refused;
      EXPECT_GE(GetInfoDesk()->count(), 1) << "refused without a message";
      EXPECT_EQ(m->GetProject(), nullptr);
      return;
    }
    ++read;
    for (const char* saved : {"saved.vlr", "saved.vbp"}) {
      GetInfoDesk()->SetTop(0);
      m->SetFileName(Path(saved));
      ASSERT_TRUE(m->Save()) << saved << "\n" << Desk();
      ASSERT_TRUE(m->Close(false));
      ASSERT_TRUE(m->Open(Path(saved), true, false)) << saved << " does not reopen\n" << Desk();
    }
    m->Close(false);
  };

  for (int i = 0; i < 60; ++i) {
    std::string t = texts;
    switch (i % 4) {
      case 0: t.resize(pick(t.size())); break;
      case 1: t[pick(t.size())] = junk[pick(sizeof junk)]; break;
      case 2: t.erase(pick(t.size()), 1 + pick(8)); break;
      default: {
        const std::size_t from = pick(t.size());
        t.insert(pick(t.size()), t.substr(from, 1 + pick(20)));
      }
    }
    attempt(t, "fuzz.vlr", "text " + std::to_string(i));
  }
  for (int i = 0; i < 60; ++i) {
    std::string b = image;
    switch (i % 3) {
      case 0: b.resize(7 + pick(b.size() - 7)); break;
      case 1: b[7 + pick(b.size() - 7)] = static_cast<char>(pick(256)); break;
      default: {
        const std::size_t at = 7 + pick((b.size() - 11) / 4) * 4;
        const std::int32_t v = std::array<std::int32_t, 6>{-1, 0, 1, 140, 141, 0x7fffffff}[pick(6)];
        std::memcpy(&b[at], &v, 4);
      }
    }
    attempt(b, "fuzz.vbp", "binary " + std::to_string(i));
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

// ===================== Temporary files and messages =====================

// A save killed part-way leaves its temporary file beside the target; the name carries the process, so
// a later save removes the files of processes that are gone, and only those.
TEST_F(ProjectRoundTripTest, TemporaryFilesOfKilledSavesAreRemovedByTheNextSave) {
  // A process id that is certainly gone: a child that has ended and been waited for.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string gone = std::to_string(child);
  const std::string alive = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  for (const char* file : {"model.vbp", "model.vlr"}) {
    SCOPED_TRACE(file);
    const std::string abandoned = "." + std::string(file) + "." + gone + "-abcdefghij.tmp";
    const std::string running = "." + std::string(file) + "." + alive + "-abcdefghij.tmp";
    const std::string mine = "." + std::string(file) + "." + own + "-abcdefghij.tmp";
    const std::string foreign = "." + std::string(file) + ".notours.tmp";
    for (const std::string& f : {abandoned, running, mine, foreign}) WriteFile(dir / f, "partial");
    WriteFile(dir / "source.vlr", "scalar a=1;");
    manager* m = NewManager();
    ASSERT_TRUE(m->Open(Path("source.vlr"), true, false)) << Desk();
    m->SetFileName(Path(file));
    ASSERT_TRUE(m->Save()) << Desk();
    m->Close(false);
    EXPECT_FALSE(fs::exists(dir / abandoned));
    EXPECT_TRUE(fs::exists(dir / running));
    EXPECT_TRUE(fs::exists(dir / mine));
    EXPECT_TRUE(fs::exists(dir / foreign));
    // The save's own temporary file is gone too.
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) temporaries += e.path().extension() == ".tmp";
    EXPECT_EQ(temporaries, 3);
    for (const std::string& f : {running, mine, foreign}) fs::remove(dir / f);
  }
}

// A full disk and the other common system errors are told in words, in the language of the program.
TEST_F(ProjectRoundTripTest, SystemErrorsAreToldInWordsInBothLanguages) {
  platform::SetResourceFolder((velto::test::SourceDir() / "resources").string().c_str());
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(platform::SetResourceLanguage(language));
    for (DWORD code : {DWORD(ERROR_DISK_FULL), DWORD(ERROR_HANDLE_DISK_FULL), DWORD(ERROR_ACCESS_DENIED)}) {
      const kvstring text = velto::desk_platform::SystemErrorText(code);
      EXPECT_EQ(text.Find(kvstring("System error")), -1) << text.ToUtf8();
      EXPECT_GT(text.Length(), 10);
    }
  }
  EXPECT_EQ(velto::desk_platform::SystemErrorText(ERROR_DISK_FULL).ToUtf8(), "Недостаточно места на диске.");
  ASSERT_TRUE(platform::SetResourceLanguage("en"));
  EXPECT_EQ(velto::desk_platform::SystemErrorText(ERROR_DISK_FULL), "There is not enough space on the disk.");
  platform::SetResourceLanguage("ru");
  platform::SetResourceFolder(nullptr);
}
