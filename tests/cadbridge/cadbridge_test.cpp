#include "cadbridge/cadbridge.h"

#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <gp_Trsf.hxx>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cadbridge/ChildRun.h"
#include "cadbridge/ExApp.h"
#include "cadbridge/ExDoc.h"
#include "cadbridge/Translator.h"

namespace fs = std::filesystem;
using cadbridge::ExApp;
using cadbridge::ExDoc;
using cadbridge::Handle_ExApp;
using cadbridge::Translator;

namespace {

constexpr double kBoxVolume = 100.0 * 200.0 * 300.0;       // mm³
const double kCylinderVolume = M_PI * 50.0 * 50.0 * 120.0;  // mm³
const char* const kBoxName = "Box-1.a (x)";
const char* const kCylinderName = "Корпус";  // UTF-8 in the source, code page 1251 in the program

gp_Trsf Translation(double x, double y, double z) {
  gp_Trsf t;
  t.SetTranslation(gp_Vec(x, y, z));
  return t;
}

// The three instances of the fixture assembly: two boxes and one cylinder.
const gp_Trsf kPlacements[3] = {Translation(0, 0, 0), Translation(500, 0, 0), Translation(0, 600, 50)};

double Volume(const TopoDS_Shape& s) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(s, props);
  return props.Mass();
}

// A fresh folder under the system's temporary folder.
class CadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel's readers list every entity they transfer; keep the test output readable.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    dir_ = fs::temp_directory_path() / ("velto-cad-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the assembly through the kernel's writers; `step` picks the format.
  kvstring WriteFixture(const std::string& file, bool step) {
    const Handle_ExApp app = ExApp::GetApplication();
    Handle(TDocStd_Document) doc;
    app->NewDocument(cadbridge::kDocumentFormat, doc);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    const Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    const TDF_Label box = shapes->AddShape(BRepPrimAPI_MakeBox(100, 200, 300).Shape(), false);
    TDataStd_Name::Set(box, kBoxName);
    colors->SetColor(box, Quantity_Color(Quantity_NOC_RED), XCAFDoc_ColorSurf);
    const TDF_Label cylinder = shapes->AddShape(BRepPrimAPI_MakeCylinder(50, 120).Shape(), false);
    TDataStd_Name::Set(cylinder, TCollection_ExtendedString(kCylinderName, Standard_True));
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "pump");
    shapes->AddComponent(assembly, box, TopLoc_Location(kPlacements[0]));
    shapes->AddComponent(assembly, box, TopLoc_Location(kPlacements[1]));
    shapes->AddComponent(assembly, cylinder, TopLoc_Location(kPlacements[2]));
    shapes->UpdateAssemblies();
    const std::string path = (dir_ / file).string();
    bool written = false;
    if (step) {
      STEPCAFControl_Writer writer;
      written = writer.Transfer(doc, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
    } else {
      IGESCAFControl_Writer writer;
      written = writer.Transfer(doc) && writer.Write(path.c_str());
    }
    app->Close(doc);
    EXPECT_TRUE(written) << path;
    return kvstring::FromUtf8(path);
  }

  // Translates a fixture and saves the document beside it.
  kvstring Convert(const kvstring& source, bool step) {
    Translator t;
    EXPECT_TRUE(step ? t.ReadStepFile(source) : t.ReadIgesFile(source));
    EXPECT_TRUE(t.Save());
    t.CloseDocument();
    return t.GetXDEPath();
  }

  kvstring Path(const std::string& name) const { return kvstring::FromUtf8((dir_ / name).string()); }

  fs::path dir_;
};

// The time limit of work on a file is the child's processor time: work that waits (as it does on a busy
// machine) past the limit ends with its own code, and work that loops is stopped near the limit.
TEST(CadBridgeChild, TheLimitIsTheChildsProcessorTimeNotTheClock) {
  using namespace std::chrono;
  using cadbridge::RunInChild;
  const auto waits = [] {
    ::usleep(1'500'000);
    return 7;
  };
  EXPECT_EQ(RunInChild(waits, milliseconds(1000)), 7);

  const auto start = steady_clock::now();
  const auto loops = [] {
    [[maybe_unused]] static volatile int sink;
    for (;;) sink = 0;
    return 0;
  };
  EXPECT_EQ(RunInChild(loops, milliseconds(1000)), cadbridge::kChildTimedOut);
  EXPECT_LT(steady_clock::now() - start, seconds(20));

  EXPECT_EQ(RunInChild([]() -> int { ::abort(); }, milliseconds(1000)), cadbridge::kChildCrashed);
  EXPECT_EQ(RunInChild([]() -> int { throw 1; }, milliseconds(1000)), 255);
}

TEST(CadBridgeLibrary, ReportsTheGeometryKernelItWasBuiltWith) {
  const int v = CadBridgeKernelVersion();
  EXPECT_GE(v, 70000);
  EXPECT_LT(v, 80000);
}

TEST(CadBridgeApplication, IsOneProcessWideApplicationWithTheProgramsFormat) {
  const Handle_ExApp app = ExApp::GetApplication();
  EXPECT_EQ(app.get(), ExApp::GetApplication().get());
  EXPECT_STREQ(app->DynamicType()->Name(), "ExApp");
  EXPECT_STREQ(app->ResourcesName(), "Resources");
  TColStd_SequenceOfExtendedString formats;
  formats.Append("other");
  app->Formats(formats);
  app->Formats(formats);
  ASSERT_EQ(formats.Length(), 3);
  EXPECT_TRUE(formats(2) == "VELTO-BINXCAF");
  EXPECT_TRUE(formats(3) == "VELTO-BINXCAF");
}

TEST(CadBridgeNames, ReplaceMinusTurnsTheSixSeparatorsIntoUnderscores) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"Box-1.a (x)", "Box_1_a__x_"}, {"a/b-c.d e(f)", "a_b_c_d_e_f_"}, {"plain_9", "plain_9"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(ExDoc::ReplaceMinus(c.in), c.out) << c.in;
}

TEST(CadBridgeNames, DocumentPathReplacesOnlyTheFileNamesExtension) {
  EXPECT_EQ(Translator::DocumentPathOf("/tmp/dir/pump.step"), "/tmp/dir/pump.vbg");
  EXPECT_EQ(Translator::DocumentPathOf("/tmp/dir/pump.igs"), "/tmp/dir/pump.vbg");
  // A dot in a folder name does not move the document out of the source's folder.
  EXPECT_EQ(Translator::DocumentPathOf("/tmp/dir.v2/file"), "/tmp/dir.v2/file.vbg");
}

// The STEP round trip keeps the assembly: components, prototypes, names, colours, placements, volumes.
TEST_F(CadFiles, StepAssemblyComesThroughTheDocument) {
  const kvstring source = WriteFixture("pump.step", true);
  const kvstring vbg = Convert(source, true);
  ASSERT_EQ(vbg, Path("pump.vbg"));
  ASSERT_TRUE(fs::exists(dir_ / "pump.vbg"));

  ExDoc doc(vbg);
  ASSERT_TRUE(doc.Perform());
  const Handle(XCAFDoc_ShapeTool) shapes = doc.GetRootNode();
  ASSERT_FALSE(shapes.IsNull());
  EXPECT_FALSE(doc.GetShapesLabel().IsNull());
  EXPECT_FALSE(doc.GetColorsLabel().IsNull());
  TDF_LabelSequence roots;
  shapes->GetFreeShapes(roots);
  ASSERT_EQ(roots.Length(), 1);
  ASSERT_TRUE(XCAFDoc_ShapeTool::IsAssembly(roots(1)));
  TDF_LabelSequence components;
  XCAFDoc_ShapeTool::GetComponents(roots(1), components);
  ASSERT_EQ(components.Length(), 3);

  const kvstring cylinderName = kvstring::FromUtf8(kCylinderName);
  int boxes = 0;
  int cylinders = 0;
  for (int i = 1; i <= components.Length(); ++i) {
    const TDF_Label c = components(i);
    EXPECT_TRUE(doc.IsComponent(c));
    TDF_Label proto;
    ASSERT_TRUE(doc.GetReferredShape(c, proto));
    EXPECT_FALSE(doc.IsComponent(proto));
    kvstring name;
    ASSERT_EQ(doc.GetKvstringFromLabel(proto, name), 1);
    TopoDS_Shape shape;
    ASSERT_TRUE(doc.GetShape(c, shape));
    const gp_XYZ at = shape.Location().Transformation().TranslationPart();
    if (name == kBoxName) {
      ++boxes;
      EXPECT_EQ(ExDoc::ReplaceMinus(name), "Box_1_a__x_");
      EXPECT_NEAR(Volume(shape), kBoxVolume, kBoxVolume * 1e-9);
      Quantity_Color colour;
      ASSERT_TRUE(doc.GetColorNode()->GetColor(proto, XCAFDoc_ColorSurf, colour));
      EXPECT_NEAR(colour.Red(), 1.0, 1e-6);
      EXPECT_NEAR(colour.Green(), 0.0, 1e-6);
      EXPECT_NEAR(colour.Blue(), 0.0, 1e-6);
    } else {
      ++cylinders;
      // Cyrillic names arrive in the program's code page (one byte a letter): "Корпус" in code page 1251.
      EXPECT_EQ(name.str(), cylinderName.str());
      EXPECT_EQ(name.str(), std::string("\xCA\xEE\xF0\xEF\xF3\xF1"));
      EXPECT_NEAR(Volume(shape), kCylinderVolume, kCylinderVolume * 1e-6);
    }
    bool placed = false;
    for (const gp_Trsf& t : kPlacements) placed = placed || (at - t.TranslationPart()).Modulus() < 1e-6;
    EXPECT_TRUE(placed) << at.X() << " " << at.Y() << " " << at.Z();
  }
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(cylinders, 1);
}

// IGES keeps less structure: the shapes and their volumes come through.
TEST_F(CadFiles, IgesShapesComeThroughTheDocument) {
  const kvstring vbg = Convert(WriteFixture("pump.igs", false), false);
  ASSERT_EQ(vbg, Path("pump.vbg"));
  ExDoc doc(vbg);
  ASSERT_TRUE(doc.Perform());
  TDF_LabelSequence roots;
  doc.GetRootNode()->GetFreeShapes(roots);
  ASSERT_GE(roots.Length(), 1);
  double total = 0;
  for (int i = 1; i <= roots.Length(); ++i) {
    TopoDS_Shape s;
    ASSERT_TRUE(doc.GetShape(roots(i), s));
    total += Volume(s);
  }
  const double expected = 2 * kBoxVolume + kCylinderVolume;
  EXPECT_NEAR(total, expected, expected * 1e-4);
}

// File names in Cyrillic letters reach the file system intact; a second read adds to the same document.
TEST_F(CadFiles, CyrillicFileNamesAndASecondReadIntoOneDocument) {
  const kvstring step = WriteFixture("насос.step", true);
  const kvstring iges = WriteFixture("насос-2.igs", false);
  Translator t;
  ASSERT_TRUE(t.ReadStepFile(step));
  ASSERT_TRUE(t.ReadIgesFile(TCollection_ExtendedString(iges.ToUtf8().c_str(), Standard_True)));
  EXPECT_EQ(t.GetXDEPath(), Path("насос-2.vbg"));
  TDF_LabelSequence roots;
  XCAFDoc_DocumentTool::ShapeTool(t.GetDocument()->Main())->GetFreeShapes(roots);
  EXPECT_GE(roots.Length(), 2);  // the STEP assembly and the IGES shapes
  ASSERT_TRUE(t.Save());
  t.CloseDocument();
  ASSERT_TRUE(fs::exists(dir_ / "насос-2.vbg"));
  ExDoc doc(t.GetXDEPath());
  EXPECT_TRUE(doc.Perform());
}

TEST_F(CadFiles, FailuresAnswerFalse) {
  {  // a missing file
    Translator t;
    EXPECT_FALSE(t.ReadStepFile(Path("missing.step")));
    EXPECT_FALSE(t.ReadIgesFile(Path("missing.igs")));
    EXPECT_TRUE(t.GetXDEPath().empty());
    EXPECT_FALSE(t.Save());  // nothing read: no path to store under
  }
  {  // a file that is not STEP
    std::ofstream(dir_ / "junk.step") << "this is not a STEP file\n";
    Translator t;
    EXPECT_FALSE(t.ReadStepFile(Path("junk.step")));
    EXPECT_TRUE(t.GetXDEPath().empty());
  }
  ExDoc empty;
  EXPECT_FALSE(empty.Perform());
  Translator t;
  ExDoc fromHandle(t.GetDocument());
  EXPECT_FALSE(fromHandle.Perform());  // a document alone is not enough: the path is needed
  ExDoc missing(Path("missing.vbg"));
  EXPECT_FALSE(missing.Perform());
  EXPECT_TRUE(missing.GetDocument().IsNull());
}

TEST_F(CadFiles, AnExistingDocumentIsNotOverwrittenSilently) {
  const kvstring source = WriteFixture("pump.step", true);
  std::ofstream(dir_ / "pump.vbg") << "keep me";
  Translator t;
  ASSERT_TRUE(t.ReadStepFile(source));
  EXPECT_FALSE(t.Save());
  {
    std::ifstream in(dir_ / "pump.vbg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  }
  EXPECT_TRUE(t.Save(true));  // replacing is the caller's explicit choice
  EXPECT_TRUE(t.Save());      // saving again in place replaces only the translator's own file
  EXPECT_TRUE(t.SaveAs(Path("copy.vbg")));
  EXPECT_EQ(t.GetXDEPath(), Path("copy.vbg"));
  t.CloseDocument();
  ExDoc copy(Path("copy.vbg"));
  EXPECT_TRUE(copy.Perform());
}

TEST_F(CadFiles, WrappersOfOnePathShareTheDocumentUntilTheLastGoes) {
  const kvstring vbg = Convert(WriteFixture("pump.step", true), true);
  const Handle_ExApp app = ExApp::GetApplication();
  const int before = app->NbDocuments();
  auto first = std::make_unique<ExDoc>(vbg);
  ASSERT_TRUE(first->Perform());
  ASSERT_TRUE(first->Perform());  // not opened twice
  EXPECT_EQ(app->NbDocuments(), before + 1);
  ExDoc second(vbg);
  ASSERT_TRUE(second.Perform());
  EXPECT_EQ(second.GetDocument().get(), first->GetDocument().get());
  EXPECT_EQ(app->NbDocuments(), before + 1);
  first.reset();
  EXPECT_EQ(app->NbDocuments(), before + 1);
  EXPECT_TRUE(second.Save());
  TDF_LabelSequence roots;
  second.GetRootNode()->GetFreeShapes(roots);
  EXPECT_EQ(roots.Length(), 1);
}

TEST_F(CadFiles, TranslatorsCloseTheirDocuments) {
  const Handle_ExApp app = ExApp::GetApplication();
  const int before = app->NbDocuments();
  {
    Translator t;
    EXPECT_FALSE(t.ReadStepFile(Path("missing.step")));
    EXPECT_EQ(app->NbDocuments(), before + 1);
  }
  EXPECT_EQ(app->NbDocuments(), before);
}

// Damaged documents are refused: truncations and a walk of flipped bytes over a small document.
TEST_F(CadFiles, DamagedDocumentsAreRefusedNeverACrash) {
  const kvstring vbg = Convert(WriteFixture("pump.step", true), true);
  std::ifstream in(fs::path(vbg.ToUtf8()), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 100u);
  const fs::path bad = dir_ / "bad.vbg";
  const auto tryOpen = [&](const std::vector<char>& data) {
    std::ofstream(bad, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    ExDoc doc(Path("bad.vbg"));
    return doc.Perform();
  };
  for (std::size_t n : {std::size_t{0}, std::size_t{10}, bytes.size() / 4, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(tryOpen(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
  }
  unsigned seed = 12345;
  for (int round = 0; round < 40; ++round) {
    std::vector<char> data = bytes;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      data[(seed >> 8) % data.size()] ^= static_cast<char>(1 + (seed >> 24) % 255);
    }
    tryOpen(data);  // either answer is fine; it must neither crash nor hang
  }
  EXPECT_TRUE(tryOpen(bytes));
}

// Truncated and corrupted STEP and IGES files are read or refused, never a crash or a hang: 150 of each,
// made from the fixture by cutting it at spread lengths and by overwriting bytes.
TEST_F(CadFiles, DamagedStepAndIgesFilesAreRefusedNeverACrash) {
  for (const bool step : {true, false}) {
    const std::string name = step ? "pump.step" : "pump.igs";
    const kvstring source = WriteFixture(name, step);
    std::ifstream in(fs::path(source.ToUtf8()), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 1000u);
    const fs::path bad = dir_ / (step ? "bad.step" : "bad.igs");
    const auto tryRead = [&](const std::vector<char>& data) {
      std::ofstream(bad, std::ios::binary | std::ios::trunc)
          .write(data.data(), static_cast<std::streamsize>(data.size()));
      Translator t;
      const kvstring path = kvstring::FromUtf8(bad.string());
      return step ? t.ReadStepFile(path) : t.ReadIgesFile(path);
    };
    for (int i = 0; i < 75; ++i) {
      const std::size_t n = bytes.size() * static_cast<std::size_t>(i) / 75;
      tryRead(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    unsigned seed = step ? 2024u : 4048u;
    for (int round = 0; round < 75; ++round) {
      std::vector<char> data = bytes;
      for (int k = 0; k < 1 + round % 8; ++k) {
        seed = seed * 1103515245u + 12345u;
        data[(seed >> 8) % data.size()] = static_cast<char>((seed >> 24) & 0xFF);
      }
      tryRead(data);  // either answer is fine; it must neither crash nor hang
    }
    EXPECT_TRUE(tryRead(bytes)) << name;
  }
}

}  // namespace
