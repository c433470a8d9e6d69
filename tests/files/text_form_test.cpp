// The object text form: scanner tokens and errors with their place, the reader's error codes, the
// byte-identical round trip of a written project, reading damaged texts, error reports, text saves and
// assembly files resolved against the project's folder.
#include "expressions/ExpressionCompiler.h"
#include "files/TextForm.h"
#include "storage/BinaryFile.h"
#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/PassportInternal.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/saFile.h"
#include "platform/Resources.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;

namespace {

// Kinds whose classes live in higher subsystems stand in as plain passports.
mvkPassport* MakePlain(int t, int s, int) { return new mvkPassport(t, s); }

class TextFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
    platform::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDOK; });
    platform::SetResourceFolder((velto::test::SourceDir() / "resources").string().c_str());
    platform::SetResourceLanguage("en");
    if (!GetInfoDesk()) CreateInfoDesk();
    GetInfoDesk()->SetTop(0);
    BuildTypeCatalogue();
    ClearUnitSystems();
    InitUnitSystems();
    makers.UseProgramMakers();
    for (const char* c : {"bodyClassic", "mvkTypeList", "mvkPointDef", "mvkNodePoint"}) makers.Use(c, &MakePlain);
    // Assemblies read the files they name.
    savedFileReader = velto::model::GetModelLinks().readAssemblyFile;
    InstallAssemblyFileReader();
    NewProject();
  }
  void TearDown() override {
    prj.reset();
    makers.Restore();
    velto::model::GetModelLinks().readAssemblyFile = savedFileReader;
    platform::SetMessageBoxHook({});
    velto::SetErrorBoxHandler(nullptr);
    velto::SetErrorLineSink(nullptr);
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

  // Reads a whole text into the root; the error code (0 when read) and its place.
  int Read(const std::string& text, int* line = nullptr, int* column = nullptr) {
    saSFile file(kvstring(text), "rt");
    try {
      mvkTF reader;
      reader.Read(&file, root);
    } catch (mvkErrorTF& e) {
      if (line) *line = e.line;
      if (column) *column = e.column;
      return e.code;
    } catch (...) {
      ADD_FAILURE() << "an exception other than a text-form error for:\n" << text;
      return -1;
    }
    return 0;
  }
  std::string Write() { return WriteProjectTextToString(); }

  mvkPassport* Find(const char* name) { return root->FindChild(name); }

  // Names the project's own file (the root's parameter 0): assembly files resolve against its folder.
  void NameProjectFile(const std::filesystem::path& file) {
    auto* name = dynamic_cast<mvkString*>(project::MakeObject(122, 2));
    ASSERT_NE(name, nullptr);
    name->SetString(kvstring(file.string()));
    // As in a project of the manager: the root's own parameter objects are internal.
    mvkPassport::MarkInternal(name, false);
    mvkPassport::MarkAnonymous(name, false);
    root->SetChild(name, false);
    prj->Insert(name);
    root->SetParameter(0, name, false);
  }

  // The first argument of the first pending desk message (group, number); "(none)" without one.
  std::string DeskArgument(int group, int number) {
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto m = GetInfoDesk()->GetPending(i);
      if (m.group == group && m.number == number) return m.args[0].str();
    }
    return "(none)";
  }

  manager mgr;
  std::unique_ptr<project> prj;
  assembly* root = nullptr;
  velto::test::MakerScope makers;
  std::function<bool(assembly*)> savedFileReader;
};

// ===================== Scanner =====================

struct ScanCase {
  const char* text;
  bool unitsMode;
  int lastKind;    // kind of the last token read before the end or the error
  double number;   // its number when lastKind is 2
  int code;        // the error that ends the scan
  int line, column;
};

TEST_F(TextFormTest, ScannerTokensAndErrorsWithTheirPlace) {
  const ScanCase cases[] = {
      {"1.;", false, kTokSemicolon, 0, 15, 1, 5},
      {" . ", false, 0, 0, 3, 1, 4},
      {"2147483639", false, kTokNumber, 2147483639.0, 15, 1, 12},
      {"2147483640", false, kTokNumber, 2147483640.0, 15, 1, 12},
      {"1.25e2", false, kTokNumber, 125, 15, 1, 8},
      {"a\r\nb", false, kTokName, 0, 15, 3, 3},
      {"x y", true, 0, 0, 35, 1, 4},
      {"x;", false, kTokSemicolon, 0, 15, 1, 4},
      {"a /* open\n", false, kTokName, 0, 4, 2, 2},
      {"\"abc\ndef", false, 0, 0, 46, 2, 5},
      {"#1", false, 0, 0, 32, 1, 3},
      {"a ^", false, kTokName, 0, 5, 1, 4},
  };
  for (const auto& c : cases) {
    saSFile file(kvstring(c.text), "rt");
    file.Open();
    TextScanner s(&file, c.unitsMode);
    int lastKind = 0;
    double number = 0;
    try {
      for (;;) {
        s.Next();
        lastKind = s.GetKind();
        number = s.GetNumber();
      }
    } catch (mvkErrorTF& e) {
      EXPECT_EQ(e.code, c.code) << c.text;
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_EQ(e.column, c.column) << c.text;
      if (c.code == 15) {
        EXPECT_EQ(e.fileName, kvstring(c.text)) << "the source of an in-memory text is the text";
      }
    }
    EXPECT_EQ(lastKind, c.lastKind) << c.text;
    if (c.lastKind == kTokNumber) {
      EXPECT_EQ(number, c.number) << c.text;
    }
  }
  // Pushing back twice is error 1 at the current place.
  saSFile file(kvstring("a b"), "rt");
  file.Open();
  TextScanner s(&file);
  s.Next();
  s.Next();
  s.PushBack();
  try {
    s.PushBack();
    ADD_FAILURE();
  } catch (mvkErrorTF& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.line, 1);
    EXPECT_EQ(e.column, 4);
  }
}

TEST_F(TextFormTest, ScannerReadsTheLetterYaOfInMemoryTexts) {
  // The letter 0xFF of the code page must not be taken for the end of the text.
  const std::string text = ("моя_ячейка = 1;"_kv).str();
  saSFile file(kvstring(text), "rt");
  file.Open();
  TextScanner s(&file);
  s.Next();
  EXPECT_EQ(s.GetKind(), kTokName);
  EXPECT_EQ(s.GetText(), "моя_ячейка"_kv);
  s.Next();
  EXPECT_EQ(s.GetKind(), kTokAssign);
}

// ===================== Reader errors =====================

struct ReadCase {
  const char* text;
  int code;
  int line, column;
};

TEST_F(TextFormTest, ReaderErrorCodesWithTheirPlace) {
  const ReadCase cases[] = {
      {"scalar a=1 scalar b=2;", 6, 1, 19},
      {"set length = mm x;", 18, 1, 18},
      {"{ }", 2, 1, 2},
      {"blah x=1;", 12, 1, 6},
      {"string a=\"1\";\nstring a=\"2\";", 8, 2, 14},
      {"string zz ={ string q=\"1\"; };", 17, 1, 13},
      {"string s=\"1\";\nstring s ={ };", 2, 2, 14},
      {"string s=\"1\";\nstring s < ( s );", 40, 2, 11},
      {"string c=concat( list( ), #x = 1 );", 51, 1, 29},
      {"function g(x [m]) = #x*2;\nscalar i=_S( g, 0 );", 22, 2, 20},
      {"list lt=listT( show:, \"n\", 1 );", 19, 1, 22},
      {"set nosuch = 1;", 30, 1, 12},
      {"set ground = nobody;", 17, 1, 20},
      {"scalar v=1;\nset ground = v;", 12, 2, 15},
      {"set length = s;", 35, 1, 15},
      {"string t \"c\" < ( a );", 32, 1, 15},
      {"scalar q(x [m]) = 1;", 11, 1, 10},
      {"function q = 3;", 13, 1, 16},
  };
  for (const auto& c : cases) {
    NewProject();
    const int before = prj->GetCount();
    int line = 0, column = 0;
    EXPECT_EQ(Read(c.text, &line, &column), c.code) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(column, c.column) << c.text;
    EXPECT_EQ(prj->GetCount(), before) << "objects left behind by: " << c.text;
    EXPECT_EQ(LastTextFormError().code, c.code) << c.text;
  }
}

TEST_F(TextFormTest, ReaderAcceptsWhatThePartsAllow) {
  ASSERT_EQ(Read("string s=\"x\";\n"
                 "string e=concat( list( ) ), t=concat( list( s, ), );\n"
                 "flag u=nosuch:;\n"
                 "list lt=listT( line:, \"n\", 1 );\n"
                 "string a=\"1\";\n"
                 "string s ={ string in=\"2\"; };\n"
                 "string a=\"dup after a block\";"),
            0);
  EXPECT_EQ(Find("e")->GetParam(0)->GetParameterCount(), 0) << "list() is an empty list";
  EXPECT_EQ(velto::model::GetStringText(Find("t")), "x") << "a trailing comma before ) is accepted";
  auto* u = dynamic_cast<mvkFLAG*>(Find("u"));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->GetValue(), 0) << "an unknown word is the value 0";
  // "line:" is spelt for two codes: at the element-kind flag of listT only 166 is allowed.
  auto* word = dynamic_cast<mvkFLAG*>(Find("lt")->GetParameterRaw(0));
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->GetValue(), 166);
  EXPECT_NE(Find("s.in"), nullptr);
}

TEST_F(TextFormTest, SetInsideABlockIsNoSetting) {
  ASSERT_EQ(Read("string s=\"x\";"), 0);
  EXPECT_NE(Read("string s ={ set length = mm; };"), 0);
  ASSERT_NE(GetCurrentUnitNames(), nullptr);
  EXPECT_EQ(GetCurrentUnitNames()->GetName(), "SI");
}

TEST_F(TextFormTest, ParseOfOneValue) {
  const int before = prj->GetCount();
  saSFile trailing(kvstring("1 [m]; 2"), "rt");
  try {
    mvkSymbolTF reader(&trailing);
    reader.Parse(121, root, -1);
    ADD_FAILURE() << "text after the value was accepted";
  } catch (mvkErrorTF& e) {
    EXPECT_EQ(e.code, 32);
  }
  EXPECT_EQ(prj->GetCount(), before);

  saSFile empty(kvstring(), "rt");
  mvkSymbolTF r0(&empty);
  EXPECT_EQ(r0.Parse(121, root, -1), nullptr);

  mvkPassport* v = CreateObjectFromText(121, -1, "3 [mm]");
  ASSERT_NE(v, nullptr);
  auto* scalar = dynamic_cast<mvkBaseVariable*>(v);
  ASSERT_NE(scalar, nullptr);
  double x = 0;
  EXPECT_TRUE(scalar->GetCachedValue(&x));
  EXPECT_DOUBLE_EQ(x, 0.003);
  EXPECT_EQ(LastTextFormError().fileName, ";");

  // A text that only names an existing scalar gives that scalar.
  ASSERT_EQ(Read("scalar k=4;"), 0);
  const int count = prj->GetCount();
  EXPECT_EQ(CreateObjectFromText(121, -1, "k"), Find("k"));
  EXPECT_EQ(prj->GetCount(), count);

  saSFile def(kvstring("w = 7"), "rt");
  mvkSymbolTF r1(&def);
  mvkPassport* w = r1.ParseDefinition(121, root, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(root->GetTableObject()->GetObject(root->GetTableObject()->Find("w")), w);
}

// Number constants read as the C library's strtod reads them, in values and in expressions: subnormal
// magnitudes and integer parts of any length; written and read again they keep their values.
TEST_F(TextFormTest, NumberConstantsReadAsStrtodReadsThem) {
  const struct {
    const char* name;
    double value;
  } cases[] = {{"a", 1e-310}, {"b", 4.9e-324}, {"c", 1.2345678901234568e29}, {"d", 2 * 2.5e-320}, {"e", 4.9e-324}};
  ASSERT_EQ(Read("scalar a=1e-310;\nscalar b=4.9e-324;\nscalar c=123456789012345678901234567890;\n"
                 "scalar d=2.5e-320*2;\nscalar e=b;\n"),
            0);
  const auto check = [&](const char* when) {
    for (const auto& c : cases) {
      auto* v = dynamic_cast<mvkBaseVariable*>(Find(c.name));
      ASSERT_NE(v, nullptr) << c.name;
      double x = 0;
      EXPECT_TRUE(v->GetCachedValue(&x)) << c.name;
      EXPECT_EQ(x, c.value) << c.name << " " << when;
    }
  };
  check("read");
  const std::string text = Write();
  NewProject();
  ASSERT_EQ(Read(text), 0) << text;
  check("read again");
}

// ===================== Round trip =====================

const char* const kFullText =
    "/* the model */\n"
    "string s1 \"a remark\"=\"text\";\n"
    "scalar len=2 [m], h=len*3;\n"
    "flag f=show:;\n"
    "body b=body(  );\n"
    "body b ={ \n"
    "\tstring inner=\"x\";\n"
    "};\n"
    "body b ={ \n"
    "\tstring inner ={ \n"
    "\t\tscalar deep=5 [kg];\n"
    "\t};\n"
    "};\n"
    "function g(x [m]) = #x*2;\n"
    "string cat=concat( list( s1, \"y\", b.inner ) );\n"
    "list lt=listT( surface:, \"n\", deep2 );\n"
    "// a note\n"
    "scalar deep2=b.inner.deep;\n"
    "set ground = b;\n"
    "set remark = \"Remark of the model\";\n"
    "set length = mm;\n";

TEST_F(TextFormTest, RoundTripIsByteIdentical) {
  int line = 0, column = 0;
  // deep2 is used before it is declared: the first reading must fail with 17 and leave nothing.
  const int before = prj->GetCount();
  ASSERT_EQ(Read(kFullText, &line, &column), 17);
  EXPECT_EQ(line, 16);
  EXPECT_EQ(prj->GetCount(), before);

  std::string text = kFullText;
  const std::string listLine = "list lt=listT( surface:, \"n\", deep2 );\n";
  text.erase(text.find(listLine), listLine.size());
  text.insert(text.find("set ground"), listLine);
  ClearUnitSystems();
  InitUnitSystems();
  ASSERT_EQ(Read(text, &line, &column), 0) << line << ":" << column << " " << LastTextFormError().code;
  EXPECT_EQ(prj->GetGround(), Find("b"));
  EXPECT_EQ(root->GetRemark(), "Remark of the model");
  const std::string first = Write();

  // The layout the writer gives.
  EXPECT_EQ(first.rfind("\n/\\" + std::string(83, '/') + "\n/\\   ", 0), 0u) << first;
  EXPECT_NE(first.find("set remark=\n\"Remark of the model\";\n /* the model */"), std::string::npos) << first;
  EXPECT_NE(first.find("\nbody b ={ \n\tstring inner ={ \n\t\tscalar deep=5 [kg];\n\t};\n};"), std::string::npos)
      << first;
  EXPECT_NE(first.find("\nscalar len=2 [m];\nscalar h=len*3;"), std::string::npos) << first;
  EXPECT_NE(first.find("\nstring s1 \"a remark\"=\"text\";"), std::string::npos) << first;
  EXPECT_NE(first.find("\nset ground = b;"), std::string::npos) << first;
  EXPECT_NE(first.find("\nfunction g(x [m]) = #x*2;"), std::string::npos) << first;
  EXPECT_NE(first.find("\nstring cat=concat( list( s1, \"y\", b.inner ) );"), std::string::npos) << first;
  EXPECT_NE(first.find("\nlist lt=listT( surface:, \"n\", deep2 );"), std::string::npos) << first;
  EXPECT_NE(first.find("\nset length = mm;"), std::string::npos) << first;
  EXPECT_NE(first.find("\nset angle = rad;"), std::string::npos) << first;

  // Read into a fresh project and written again: the same bytes.
  NewProject();
  ClearUnitSystems();
  InitUnitSystems();
  ASSERT_EQ(Read(first, &line, &column), 0) << line << ":" << column << "\n" << first;
  const std::string second = Write();
  EXPECT_EQ(second, first);
  EXPECT_EQ(dynamic_cast<mvkFLAG*>(Find("lt")->GetParameterRaw(0))->GetValue(), 165);
}

TEST_F(TextFormTest, WriterLayout) {
  ASSERT_EQ(Read("string a=\"1\";"), 0);
  const std::string bare = Write();
  EXPECT_EQ(bare.rfind("string a=\"1\";", 0), 0u) << "no remark: no leading line break";

  kvstring line("x");
  AppendListItem(line, "y", 120);
  EXPECT_EQ(line, "x, y");
  kvstring longLine(std::string(115, 'a'));
  AppendListItem(longLine, "bbbb", 120);
  EXPECT_EQ(longLine.str(), std::string(115, 'a') + ",\n\tbbbb");

  // A parameter that refers to an object written later is left out, with (5300, 6).
  NewProject();
  ASSERT_EQ(Read("string s=\"x\";\nstring c=concat( list( s ) );"), 0);
  prj->MoveBefore(Find("s"), Find("c"));
  prj->MoveBefore(Find("c"), Find("c")->GetParameterRaw(0));
  GetInfoDesk()->SetTop(0);
  const std::string text = Write();
  ASSERT_GE(GetInfoDesk()->GetCount(), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).group, 5300);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 6);
  EXPECT_NE(text.find("string c=concat( list(  ) );"), std::string::npos) << text;
}

TEST_F(TextFormTest, SettingsStatements) {
  // A project with nothing chosen writes its kinds and units only; another unit system one line.
  ASSERT_EQ(Read("set publicType = ALL;\nset units = CGS;"), 0);
  std::string text = Write();
  EXPECT_EQ(text.find("privateType"), std::string::npos) << text;
  EXPECT_NE(text.find("\nset units = CGS;"), std::string::npos) << text;
  EXPECT_EQ(GetCurrentUnitNames()->GetName(), "CGS");

  // "all" in any case; a kind and the kinds related to it.
  ASSERT_EQ(Read("set privateType = aLL;\nset publicType = scalar;"), 0);
  EXPECT_TRUE(root->GetFilter().types.count(121));
  EXPECT_FALSE(root->GetFilter().types.count(122));
  text = Write();
  // Sensors may stand where scalars are required, so they become public with them.
  EXPECT_NE(text.find("\nset privateType = ALL;\nset publicType = sensor;\nset publicType = scalar;"),
            std::string::npos)
      << text;

  // A unit of the wrong kind is refused and leaves the unit systems as they were.
  EXPECT_EQ(Read("set length = kg;"), 35);
  EXPECT_EQ(GetCurrentUnitNames()->GetName(), "CGS");
  EXPECT_EQ(Read("set units = nosuch;"), 36);

  // The user set: sixteen lines, angle second.
  ASSERT_EQ(Read("set mass = g;"), 0);
  text = Write();
  const std::size_t at = text.find("\nset length = m;\nset angle = rad;\nset mass = g;\nset time = s;");
  ASSERT_NE(at, std::string::npos) << text;
  int lines = 0;
  for (std::size_t p = at; (p = text.find("\nset ", p + 1)) != std::string::npos;) ++lines;
  EXPECT_EQ(lines + 1, 16);

  // Parameters of the assembly.
  ASSERT_EQ(Read("scalar k=1;\nset parameter = k;"), 0);
  EXPECT_TRUE(Find("k")->HasReferent());
  text = Write();
  EXPECT_NE(text.find("\nset parameters = (k);"), std::string::npos) << text;
  EXPECT_EQ(Read("scalar k2=1;\nset parameters = (k2, zz);"), 17);
}

// The equilibrium tolerances: plain numbers above zero, kept by the project read; written only where they
// are not the defaults, with the digits that read back as the same number.
TEST_F(TextFormTest, EquilibriumTolerancesAreSetStatementsOfPlainNumbers) {
  ASSERT_EQ(Read("set equilibriumRestTolerance = 1e-13;\nset equilibriumRelTolerance = 0.1;"), 0);
  EXPECT_EQ(prj->GetReadEquilibriumTolerances(), (EquilibriumTolerances{0.01, 0.1, 1e-13}));
  mgr.SetEquilibriumTolerances({0.01, 0.1, 1.0 / 3.0});
  const std::string text = Write();
  EXPECT_EQ(text.find("equilibriumAbsTolerance"), std::string::npos) << text;
  EXPECT_NE(text.find("\nset equilibriumRelTolerance = 0.1;\nset equilibriumRestTolerance = 0.3333333333333333;"),
            std::string::npos)
      << text;
  mgr.SetEquilibriumTolerances(EquilibriumTolerances());
  EXPECT_EQ(Write().find("equilibrium"), std::string::npos);

  const struct {
    const char* text;
    int code;
  } refused[] = {{"set equilibriumAbsTolerance = 0;", 30},      {"set equilibriumAbsTolerance = -1;", 13},
                 {"set equilibriumAbsTolerance = 1 [m];", 13}, {"set equilibriumRelTolerance = big;", 13},
                 {"set equilibriumRestTolerance = 1e-9", 18},  {"set equilibriumRestTolerance = \"1\";", 13}};
  for (const auto& c : refused) {
    NewProject();
    EXPECT_EQ(Read(c.text), c.code) << c.text;
  }
}

TEST_F(TextFormTest, LinkStatementsAndCyrillicNamesReadBack) {
  TempDir dir;
  const std::string text = ("body b=body(  );\n"
                            "point p=point( 1 [m], 2 [m], 3 [m] );\n"
                            "body b < ( p );\n"
                            "string имя_ячейки=\"Текст я\";"_kv)
                               .str();
  ASSERT_EQ(Read(text), 0);
  EXPECT_EQ(Find("p")->GetContainer(), Find("b")) << "the point is linked to the body";
  const std::string first = Write();
  EXPECT_EQ(first.rfind(text + "\n\n/\\", 0), 0u) << first;
  WriteFile(dir / "cyr.vlr", first);
  NewProject();
  ASSERT_TRUE(ReadProjectTextFile(prj.get(), kvstring((dir / "cyr.vlr").string())));
  EXPECT_EQ(velto::model::GetStringText(root->FindChild("имя_ячейки"_kv)), "Текст я"_kv);
  EXPECT_EQ(Write(), first);
  // A link on an object that does not exist, and an item of a kind the container does not take.
  NewProject();
  EXPECT_EQ(Read("body b=body(  );\nbody b < ( nothing );"), 17);
  EXPECT_EQ(Read("body c=body(  );\nstring s=\"1\";\nbody c < ( s );"), 41);
}

// ===================== Damaged texts =====================

TEST_F(TextFormTest, DamagedTextsNeverCrashAndLeaveNothing) {
  std::string text = kFullText;
  const std::string listLine = "list lt=listT( surface:, \"n\", deep2 );\n";
  text.erase(text.find(listLine), listLine.size());
  text.insert(text.find("set ground"), listLine);
  ASSERT_EQ(Read(text), 0);
  const std::string valid = Write();
  const char junk[] = {'{', '}', ';', '"', '#', '(', ')', ',', '=', '<', '[', '.', ':', '\xff', ' '};
  int failures = 0;
  auto attempt = [&](const std::string& damaged) {
    NewProject();
    ClearUnitSystems();
    InitUnitSystems();
    const int before = prj->GetCount();
    const int children = root->GetChildren().GetCount();
    const int names = root->GetTableObject()->GetCount();
    if (Read(damaged) != 0) {
      ++failures;
      EXPECT_EQ(prj->GetCount(), before) << damaged;
      EXPECT_EQ(root->GetChildren().GetCount(), children) << damaged;
      EXPECT_EQ(root->GetTableObject()->GetCount(), names) << damaged;
    } else {
      Write();
    }
  };
  for (std::size_t n = 0; n < valid.size(); n += 3) attempt(valid.substr(0, n));
  for (std::size_t i = 0; i < valid.size(); i += 5) {
    std::string d = valid;
    d[i] = junk[i % sizeof junk];
    attempt(d);
  }
  EXPECT_GT(failures, 0);
}

// ===================== Error reports =====================

TEST_F(TextFormTest, ReadErrorsMapToDeskMessages) {
  struct Case {
    int code, column;
    const char* source;
    int number;
    bool hasColumn;
  };
  const Case cases[] = {
      {5, 4, "f.vlr", 6, true},   {12, 4, "f.vlr", 13, true}, {17, 4, "f.vlr", 18, true},
      {39, 4, "f.vlr", 1, true},  {40, 4, "f.vlr", 50, true}, {44, 4, "f.vlr", 53, true},
      {47, 4, "f.vlr", 43, true}, {15, 4, "f.vlr", 1, true},  {0, 4, "f.vlr", 1, true},
      {53, 3, "f.vlr", 73, false}, {15, 4, "x;", 55, false}, {0, 4, "1 +;", 55, false},
  };
  for (const auto& c : cases) {
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(project::ReportReadError(mvkErrorTF(c.source, c.code, 2, c.column)));
    ASSERT_EQ(GetInfoDesk()->GetCount(), 1) << c.code;
    const auto m = GetInfoDesk()->GetPending(0);
    EXPECT_EQ(m.group, 5100);
    EXPECT_EQ(m.number, c.number) << c.code;
    EXPECT_EQ(m.args[0], c.source);
    if (c.number == 55) {
      EXPECT_EQ(m.args[1], "4") << "source and column";
    } else {
      EXPECT_EQ(m.args[1], "2") << "the line";
      EXPECT_EQ(m.args[2], c.hasColumn ? "4" : "") << c.code;
    }
  }
  // A file source opens the editor at the place; its answer is the result.
  int openedLine = 0;
  SetTextEditorOpener([&](const kvstring&, int l, int) {
    openedLine = l;
    return true;
  });
  EXPECT_TRUE(project::ReportReadError(mvkErrorTF("f.vlr", 17, 9, 2)));
  EXPECT_EQ(openedLine, 9);
  SetTextEditorOpener({});
}

// ===================== Files =====================

TEST_F(TextFormTest, TextSavesReplaceTheNamedFileAndKeepABackup) {
  TempDir dir;
  ASSERT_EQ(Read("string a=\"1\";"), 0);
  const std::string expected = Write();

  WriteFile(dir / "model.txt", "old");
  ASSERT_TRUE(WriteProjectTextFile(kvstring((dir / "model.txt").string()), true));
  EXPECT_EQ(ReadFile(dir / "model.txt"), expected) << "the file under the kept name is written";
  EXPECT_EQ(ReadFile(dir / "model.bak"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir / "model.vlr"));

  // A file that cannot be written leaves the old one and reports it.
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(WriteProjectTextFile(kvstring((dir / "missing" / "m.vlr").string()), false));
  ASSERT_GE(GetInfoDesk()->GetCount(), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 7);

  WriteFile(dir / "name.vpp", "binary");
  ASSERT_TRUE(root->SaveAsText(kvstring((dir / "name.vpp").string()), true, true));
  EXPECT_EQ(ReadFile(dir / "name.bak"), "binary");
  EXPECT_EQ(ReadFile(dir / "name.vlr"), expected);
  EXPECT_EQ(ReadFile(dir / "name.vpp"), "binary");

  // Read back through the manager's entry point.
  NewProject();
  EXPECT_TRUE(ReadProjectTextFile(prj.get(), kvstring((dir / "name.vlr").string())));
  EXPECT_EQ(Write(), expected);
  // A damaged file is reported with the file, line and column, and leaves nothing.
  WriteFile(dir / "bad.vlr", "string a=\"1\";\nstring b=;\n");
  NewProject();
  const int before = prj->GetCount();
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(ReadProjectTextFile(prj.get(), kvstring((dir / "bad.vlr").string())));
  EXPECT_EQ(prj->GetCount(), before);
  ASSERT_EQ(GetInfoDesk()->GetCount(), 1);
  const auto m = GetInfoDesk()->GetPending(0);
  EXPECT_EQ(m.group, 5100);
  EXPECT_EQ(m.number, 33);
  EXPECT_NE(m.args[0].str().find("bad.vlr"), std::string::npos);
  EXPECT_EQ(m.args[1], "2");
}

TEST_F(TextFormTest, AssemblyFilesResolveAgainstTheProjectFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "parts");
  WriteFile(dir / "parts" / "sub.vlr", "string part=\"p\";\n");
  const auto cwd = std::filesystem::current_path();

  // The project's own file names the folder.
  auto* projectName = dynamic_cast<mvkString*>(project::MakeObject(122, 2));
  ASSERT_NE(projectName, nullptr);
  projectName->SetString(kvstring((dir / "main.vlr").string()));
  root->SetChild(projectName, false);
  prj->Insert(projectName);
  root->SetParameter(0, projectName, false);

  auto* sub = dynamic_cast<assembly*>(project::MakeObject(102, 2));
  ASSERT_NE(sub, nullptr);
  auto* subName = dynamic_cast<mvkString*>(project::MakeObject(122, 2));
  subName->SetString("parts/sub.vlr");
  root->SetChild(sub, false);
  prj->Insert(sub);
  root->GetTableObject()->Add("sub", sub, false);
  sub->SetChild(subName, false);
  prj->Insert(subName);
  sub->SetParameter(0, subName, false);

  ASSERT_TRUE(sub->BuildFromFile());
  EXPECT_TRUE(sub->IsRead());
  EXPECT_NE(sub->FindChild("part"), nullptr);
  EXPECT_EQ(std::filesystem::current_path(), cwd) << "the working directory is left alone";
  EXPECT_EQ(sub->GetFilePath(), kvstring((dir / "parts" / "sub.vlr").string()));

  // A missing file: (5300, 0) with the resolved path; parameters 0 and 1 cleared.
  auto* other = dynamic_cast<assembly*>(project::MakeObject(102, 2));
  auto* otherName = dynamic_cast<mvkString*>(project::MakeObject(122, 2));
  otherName->SetString("parts/none.vlr");
  root->SetChild(other, false);
  prj->Insert(other);
  other->SetChild(otherName, false);
  prj->Insert(otherName);
  other->SetParameter(0, otherName, false);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(other->BuildFromFile());
  ASSERT_EQ(GetInfoDesk()->GetCount(), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).group, 5300);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 0);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).args[0], kvstring((dir / "parts" / "none.vlr").string()));
  EXPECT_EQ(other->GetParameterRaw(0), nullptr);
}

// The node every assembly statement of the texts below places its assembly on.
const std::string kNode = "point p=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( p );\n";

TEST_F(TextFormTest, AssembliesReadTheirOwnFilesNestedTwoLevels) {
  TempDir dir;
  std::filesystem::create_directories(dir / "parts");
  NameProjectFile(dir / "main.vlr");
  // Names inside assembly files resolve against the project's folder, at every level.
  WriteFile(dir / "a.vlr", kNode + "string inA=\"a\";\nassembly inner=assembly( \"parts/b.vlr\", n );\n");
  WriteFile(dir / "parts" / "b.vlr", "string deep=\"d\";\n");
  const auto cwd = std::filesystem::current_path();

  ASSERT_EQ(Read(kNode + "assembly outer=assembly( \"a.vlr\", n );"), 0);
  auto* outer = dynamic_cast<assembly*>(Find("outer"));
  ASSERT_NE(outer, nullptr);
  auto* inner = dynamic_cast<assembly*>(outer->FindChild("inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(outer->IsRead());
  EXPECT_TRUE(inner->IsRead());
  EXPECT_EQ(velto::model::GetStringText(outer->FindChild("inA")), "a");
  EXPECT_EQ(velto::model::GetStringText(inner->FindChild("deep")), "d");
  EXPECT_EQ(Find("deep"), nullptr) << "members stay in their own assembly";
  EXPECT_EQ(outer->GetFilePath(), kvstring((dir / "a.vlr").string()));
  EXPECT_EQ(inner->GetFilePath(), kvstring((dir / "parts" / "b.vlr").string()));
  EXPECT_EQ(outer->GetReadName(), "a.vlr");
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0);

  // Built again under the same file name, nothing is read twice.
  const int count = prj->GetCount();
  EXPECT_TRUE(outer->Build());
  EXPECT_EQ(prj->GetCount(), count);
}

TEST_F(TextFormTest, AssemblyFilesThatIncludeThemselvesOrAreMissingAreRefused) {
  TempDir dir;
  std::filesystem::create_directories(dir / "parts");
  NameProjectFile(dir / "main.vlr");
  WriteFile(dir / "self.vlr", kNode + "assembly again=assembly( \"self.vlr\", n );\n");
  WriteFile(dir / "loopA.vlr", kNode + "assembly b=assembly( \"parts/loopB.vlr\", n );\n");
  WriteFile(dir / "parts" / "loopB.vlr", kNode + "assembly a=assembly( \"loopA.vlr\", n );\n");
  WriteFile(dir / "project.vlr", kNode + "string x=\"x\";\nassembly whole=assembly( \"main.vlr\", n );\n");
  WriteFile(dir / "holder.vlr", kNode + "assembly gone=assembly( \"parts/none.vlr\", n );\n");
  const auto path = [&](const std::filesystem::path& p) { return (dir / p).string(); };
  const struct {
    const char* file;
    int group, number;
    std::string argument;  // the resolved path the message names
  } cases[] = {
      {"self.vlr", 5100, 41, path("self.vlr")},
      {"loopA.vlr", 5100, 41, path("loopA.vlr")},
      // The project's own file counts as being read while its sub-assemblies are.
      {"project.vlr", 5100, 41, path("main.vlr")},
      {"holder.vlr", 5300, 0, path("parts/none.vlr")},
  };
  ASSERT_EQ(Read(kNode), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    GetInfoDesk()->SetTop(0);
    const int before = prj->GetCount();
    EXPECT_EQ(Read("assembly top=assembly( \"" + std::string(c.file) + "\", n );"), 38);
    EXPECT_EQ(DeskArgument(c.group, c.number), c.argument);
    EXPECT_EQ(Find("top"), nullptr);
    EXPECT_EQ(prj->GetCount(), before) << "nothing of the refused files stays in the project";
  }
  // The guard is released after each refusal: the file reads once nothing else holds it.
  WriteFile(dir / "self.vlr", "string s=\"s\";\n");
  GetInfoDesk()->SetTop(0);
  ASSERT_EQ(Read("assembly top=assembly( \"self.vlr\", n );"), 0);
  EXPECT_NE(Find("top")->FindChild("s"), nullptr);
}

TEST_F(TextFormTest, AssemblyLinksBindTheFormalObjectsOfItsFile) {
  TempDir dir;
  NameProjectFile(dir / "main.vlr");
  WriteFile(dir / "part.vlr", "scalar k=1;\nscalar fixed=3;\nset parameter = k;\n");
  ASSERT_EQ(Read(kNode + "scalar kk=2;"), 0);

  // The link names a formal object of the file; its value is an object of the project.
  ASSERT_EQ(Read("assembly s=assembly( \"part.vlr\", n, #k = kk );"), 0);
  auto* s = dynamic_cast<assembly*>(Find("s"));
  ASSERT_NE(s, nullptr);
  mvkPassport* k = s->FindChild("k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->GetSemantic(false), Find("kk"));
  EXPECT_TRUE(s->HasReferrers());
  const std::string text = Write();
  EXPECT_NE(text.find("assembly s=assembly( \"part.vlr\", n, #k = kk );"), std::string::npos) << text;
  // The written project reads back (the file beside it) and writes the same text again.
  WriteFile(dir / "copy.vlr", text);
  NewProject();
  ASSERT_TRUE(ReadProjectTextFile(prj.get(), kvstring((dir / "copy.vlr").string())));
  ASSERT_NE(Find("s"), nullptr);
  EXPECT_EQ(Find("s")->FindChild("k")->GetSemantic(false), Find("kk"));
  EXPECT_EQ(Write(), text);
  NewProject();
  NameProjectFile(dir / "main.vlr");
  ASSERT_EQ(Read(kNode + "scalar kk=2;"), 0);

  // Links that do not exist, values that are no objects, key parameters after a link.
  const struct {
    const char* text;
    int code;
  } errors[] = {
      {"assembly t=assembly( \"part.vlr\", n, #fixed = kk );", 49},
      {"assembly t=assembly( \"part.vlr\", n, #none = kk );", 49},
      {"assembly t=assembly( \"part.vlr\", n, #k = 5 );", 52},
      {"assembly t=assembly( \"part.vlr\", n, #k = kk, visible = yes );", 51},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.text);
    const int before = prj->GetCount();
    EXPECT_EQ(Read(e.text), e.code);
    EXPECT_EQ(Find("t"), nullptr);
    EXPECT_EQ(prj->GetCount(), before);
  }
}

TEST_F(TextFormTest, ReadingAProjectTextShowsItsProgress) {
  TempDir dir;
  std::vector<std::pair<std::string, int>> shown;
  SetTextReadProgressSink([&](const kvstring& text, int percent) { shown.emplace_back(text.str(), percent); });
  struct Unset {
    ~Unset() { SetTextReadProgressSink({}); }
  } unset;
  kvstring title;
  LoadResString(title, 129);
  ASSERT_FALSE(title.IsEmpty());

  // Five lines (the last one empty): statements start on lines 1, 2, 3 and 4.
  WriteFile(dir / "four.vlr", "string a=\"1\";\nstring b=\"2\";\nstring c=\"3\";\nstring d=\"4\";\n");
  NewProject();
  ASSERT_TRUE(ReadProjectTextFile(prj.get(), kvstring((dir / "four.vlr").string())));
  const std::vector<std::pair<std::string, int>> expected = {
      {title.str(), 0}, {title.str(), 20}, {title.str(), 40}, {title.str(), 60}, {title.str(), 80}, {title.str(), 100}};
  EXPECT_EQ(shown, expected);

  // A read that stops on an error ends the display as well.
  shown.clear();
  WriteFile(dir / "bad.vlr", "string a=\"1\";\nstring b=;\n");
  NewProject();
  EXPECT_FALSE(ReadProjectTextFile(prj.get(), kvstring((dir / "bad.vlr").string())));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().second, 0);
  EXPECT_EQ(shown.back().second, 100);

  // A long text shows each percentage once, in order: 1,000 statements on 1,000 lines give 0 to 100.
  shown.clear();
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "string s" + std::to_string(i) + "=\"x\";\n";
  WriteFile(dir / "many.vlr", many);
  NewProject();
  ASSERT_TRUE(ReadProjectTextFile(prj.get(), kvstring((dir / "many.vlr").string())));
  ASSERT_EQ(shown.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(shown[static_cast<std::size_t>(i)], std::make_pair(title.str(), i)) << i;

  // An assembly's own file, read beneath the root, shows nothing of its own.
  NewProject();
  NameProjectFile(dir / "main.vlr");
  WriteFile(dir / "sub.vlr", "string s=\"s\";\n");
  ASSERT_EQ(Read(kNode), 0);
  shown.clear();
  ASSERT_EQ(Read("assembly sub=assembly( \"sub.vlr\", n );"), 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().second, 0);
  for (std::size_t i = 1; i + 1 < shown.size(); ++i) EXPECT_LT(shown[i].second, 100) << i;
  EXPECT_EQ(shown.back().second, 100);
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& p) { return p.second == 100; }), 1);
}

TEST_F(TextFormTest, AssembliesReadBinaryProjectFiles) {
  TempDir dir;
  ASSERT_EQ(Read("string part=\"p\";\nscalar k=2;"), 0);
  prj->Renumber(false);
  {
    ProjectBinFile file;
    ASSERT_TRUE(file.Open(kvstring((dir / "part.vbp").string()), BinaryFile::kWrite, false));
    ASSERT_TRUE(root->WriteImage(file));
    file.Close();
  }
  WriteFile(dir / "broken.vbp", "not an image");

  NewProject();
  NameProjectFile(dir / "main.vlr");
  ASSERT_EQ(Read(kNode), 0);
  ASSERT_EQ(Read("assembly s=assembly( \"part.vbp\", n );"), 0);
  auto* s = dynamic_cast<assembly*>(Find("s"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(velto::model::GetStringText(s->FindChild("part")), "p");
  ASSERT_NE(s->FindChild("k"), nullptr);
  EXPECT_EQ(s->FindChild("k")->GetOwner(), s);
  EXPECT_EQ(s->GetStorageMode(), 1);
  EXPECT_EQ(Find("part"), nullptr);

  // A file that is no project image is refused with the file's own message and the open failure.
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(Read("assembly t=assembly( \"broken.vbp\", n );"), 38);
  EXPECT_EQ(Find("t"), nullptr);
  EXPECT_EQ(DeskArgument(5300, 69), (dir / "broken.vbp").string());
  EXPECT_EQ(DeskArgument(5300, 0), (dir / "broken.vbp").string());

  // An image cut short leaves none of the objects read before the cut in the project.
  const std::string image = ReadFile(dir / "part.vbp");
  WriteFile(dir / "short.vbp", image.substr(0, image.size() - 40));
  GetInfoDesk()->SetTop(0);
  const int before = prj->GetCount();
  EXPECT_EQ(Read("assembly u=assembly( \"short.vbp\", n );"), 38);
  EXPECT_EQ(Find("u"), nullptr);
  EXPECT_EQ(prj->GetCount(), before);
  EXPECT_EQ(DeskArgument(5300, 71), (dir / "short.vbp").string());
}

// ===================== Changing and unloading the file of an assembly =====================

// Points the file-name string of an assembly's parameter 0 at another file.
void RenameAssemblyFile(assembly* a, const char* name) {
  auto* text = dynamic_cast<mvkString*>(a->GetParameterRaw(0));
  ASSERT_NE(text, nullptr);
  text->SetString(kvstring(name));
}

TEST_F(TextFormTest, AnAssemblyWhoseFileChangesIsReadAgainWithoutItsOldMembers) {
  TempDir dir;
  NameProjectFile(dir / "main.vlr");
  WriteFile(dir / "a.vlr", "string inA=\"a\";\nscalar ka=1;\nscalar kb=ka+1;\n");
  WriteFile(dir / "b.vlr", "string inB=\"b\";\n");
  ASSERT_EQ(Read(kNode), 0);
  ASSERT_EQ(Read("assembly s=assembly( \"a.vlr\", n );"), 0);
  auto* s = dynamic_cast<assembly*>(Find("s"));
  ASSERT_NE(s, nullptr);
  const int withA = prj->GetCount();
  // The dotted names of everything under the assembly, its system objects included.
  std::vector<std::string> oldNames;
  saList<mvkPassport> under;
  s->AllChildren(under, 0, nullptr, false);
  for (mvkPassport* x : velto::model::detail::Items(under)) {
    kvstring name;
    x->GetFullName(name);
    if (!name.IsEmpty()) oldNames.push_back(name.str());
  }
  ASSERT_FALSE(oldNames.empty());

  GetInfoDesk()->SetTop(0);
  RenameAssemblyFile(s, "b.vlr");
  ASSERT_TRUE(s->Verify());
  EXPECT_TRUE(s->IsRead());
  EXPECT_EQ(s->GetReadName(), "b.vlr");
  EXPECT_EQ(velto::model::GetStringText(s->FindChild("inB")), "b");
  for (const char* gone : {"inA", "ka", "kb"}) {
    EXPECT_EQ(s->FindChild(gone), nullptr) << gone;
    EXPECT_EQ(s->GetTableObject()->Find(gone), -1) << gone;
  }
  // Every dotted name still in the map leads to an object of the project.
  for (const std::string& name : oldNames) {
    mvkPassport* entry = prj->FindFullName(kvstring(name.c_str()));
    EXPECT_TRUE(!entry || prj->Contains(entry)) << name;
  }
  EXPECT_NE(s->FindChild("PI"), nullptr) << "the system objects are made again";
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0);

  // Back to the first file: exactly as many objects as after its first read (nothing of b stays).
  RenameAssemblyFile(s, "a.vlr");
  ASSERT_TRUE(s->Build());
  EXPECT_EQ(prj->GetCount(), withA);
  EXPECT_EQ(s->FindChild("inB"), nullptr);
  EXPECT_NE(s->FindChild("kb"), nullptr);
  // The same name again (other letter case) reads nothing.
  RenameAssemblyFile(s, "A.VLR");
  EXPECT_TRUE(s->Verify());
  EXPECT_EQ(prj->GetCount(), withA);
  RenameAssemblyFile(s, "a.vlr");

  // Unloaded, the assembly holds nothing; a build reads the file again.
  s->Unload();
  EXPECT_FALSE(s->IsRead());
  EXPECT_EQ(s->FindChild("inA"), nullptr);
  EXPECT_EQ(s->GetTableObject(), nullptr);
  ASSERT_TRUE(mvkPassport::IsLiveObject(s->GetParameterRaw(0)));
  EXPECT_TRUE(prj->Contains(s->GetParameterRaw(0))) << "the file name stays";
  saList<mvkPassport> left;
  s->AllChildren(left, 0, nullptr, false);
  for (mvkPassport* x : velto::model::detail::Items(left)) EXPECT_EQ(x, s->GetParameterRaw(0)) << "only its file name";
  ASSERT_TRUE(s->Build());
  EXPECT_TRUE(s->IsRead());
  EXPECT_EQ(velto::model::GetStringText(s->FindChild("inA")), "a");
  EXPECT_EQ(prj->GetCount(), withA);
}

TEST_F(TextFormTest, AChangedFileIsRefusedForAnAssemblyThatCannotBeCutOut) {
  TempDir dir;
  NameProjectFile(dir / "main.vlr");
  WriteFile(dir / "outer.vlr", kNode + "assembly inner=assembly( \"in.vlr\", n );\n");
  WriteFile(dir / "in.vlr", "string old=\"o\";\n");
  WriteFile(dir / "new.vlr", "string fresh=\"f\";\n");
  ASSERT_EQ(Read(kNode), 0);
  ASSERT_EQ(Read("assembly outer=assembly( \"outer.vlr\", n );"), 0);
  auto* outer = dynamic_cast<assembly*>(Find("outer"));
  ASSERT_NE(outer, nullptr);
  auto* inner = dynamic_cast<assembly*>(outer->FindChild("inner"));
  ASSERT_NE(inner, nullptr);
  // The inner assembly does not lie directly in the root: it cannot be cut out on its own.
  ASSERT_FALSE(prj->IsSelfContained(inner));
  RenameAssemblyFile(inner, "new.vlr");
  const int count = prj->GetCount();
  const struct {
    const char* call;
    bool (*run)(assembly*);
  } calls[] = {
      {"Verify", [](assembly* a) { return a->Verify(); }},
      {"Build", [](assembly* a) { return a->Build(); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(c.run(inner));
    EXPECT_EQ(DeskArgument(2700, 0), "outer.inner");
    EXPECT_TRUE(inner->IsRead());
    EXPECT_NE(inner->FindChild("old"), nullptr) << "the old contents stay";
    EXPECT_EQ(inner->FindChild("fresh"), nullptr);
    EXPECT_EQ(prj->GetCount(), count);
  }
}

TEST_F(TextFormTest, BuildWithReportAddsItsMessageAfterAFailedBuild) {
  TempDir dir;
  NameProjectFile(dir / "main.vlr");
  WriteFile(dir / "good.vlr", "string g=\"g\";\n");
  // The error comes after an object was made.
  WriteFile(dir / "bad.vlr", "string made=\"m\";\nstring b=;\n");
  ASSERT_EQ(Read(kNode), 0);
  const int before = prj->GetCount();
  ASSERT_EQ(Read("assembly s=assembly( \"good.vlr\", n );"), 0);
  auto* s = dynamic_cast<assembly*>(Find("s"));
  ASSERT_NE(s, nullptr);
  const int withGood = prj->GetCount();

  GetInfoDesk()->SetTop(0);
  EXPECT_TRUE(s->BuildWithReport());
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0);

  // A text with an error: nothing of it stays, the report names the assembly.
  RenameAssemblyFile(s, "bad.vlr");
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(s->BuildWithReport());
  EXPECT_EQ(DeskArgument(2700, 3), "s");
  EXPECT_EQ(s->FindChild("made"), nullptr);
  EXPECT_EQ(s->FindChild("g"), nullptr);
  EXPECT_FALSE(s->IsRead());
  EXPECT_FALSE(IsAssemblyBuildReporting());

  // A missing file: its own message first, then the report.
  RenameAssemblyFile(s, "none.vlr");
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(s->BuildWithReport());
  EXPECT_EQ(DeskArgument(5300, 0), (dir / "none.vlr").string());
  EXPECT_EQ(DeskArgument(2700, 3), "s");
  EXPECT_LE(prj->GetCount(), withGood);
  EXPECT_GT(prj->GetCount(), before);  // the assembly itself stays
}

}  // namespace
