// CAD files brought into a project: STEP and IGES fixtures written with the geometry kernel's own
// writers are imported; the imported solids must carry the parts' names, colours and placements, their
// shapes the analytic mass properties, and the project must save and open again with the same objects.
#include "model/FactoryProducts.h"
#include "model/Manager.h"
#include "model/Values.h"
#include "tests/cad/CadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace velto::test;

namespace {

using CadImportTest = CadProjectFixture;

void ExpectNear(const vector3& a, const vector3& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

TEST_F(CadImportTest, StepAssemblyBecomesNamedPlacedSolidsWithAnalyticMassProperties) {
  const std::string source = WritePump("pump.step", true);
  NewProject();
  assembly* a = ImportInto(managers.back(), source, 1);
  ASSERT_NE(a, nullptr) << Desk();
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(fs::exists(dir.path() / "pump.vbg"));
  EXPECT_EQ(Pending(3300, 8), 1);
  EXPECT_EQ(a->GetStorageMode(), 2);
  EXPECT_EQ(a->GetName(), kvstring("assembly1"));

  const std::vector<mvkImportedSolid*> solids = Solids(a);
  ASSERT_EQ(solids.size(), 3u) << Desk();
  auto* box1 = dynamic_cast<mvkImportedSolid*>(a->FindChild("Box_1_a__x_"));
  auto* box2 = dynamic_cast<mvkImportedSolid*>(a->FindChild("Box_1_a__x__2"));
  auto* cylinder = dynamic_cast<mvkImportedSolid*>(a->FindChild(Cp1251(kCylinderName)));
  ASSERT_TRUE(box1 && box2 && cylinder) << Desk();

  // Placements: millimetres of the document as metres; the turned instance keeps its turn.
  ExpectNear(box1->GetWorldFrame().origin, vector3(0, 0, 0), 1e-12);
  ExpectNear(box2->GetWorldFrame().origin, vector3(0.5, 0, 0), 1e-12);
  ExpectNear(cylinder->GetWorldFrame().origin, vector3(0, 0.6, 0.05), 1e-12);

  // Box 0.1 × 0.2 × 0.3 m: m = ρabc, I = m(b² + c²)/12 ... about its centre, in its own frame.
  const double m = kDensity * 0.1 * 0.2 * 0.3;
  for (mvkImportedSolid* box : {box1, box2}) {
    MIC r;
    ASSERT_TRUE(box->ShapeMassProperties(kDensity, r));
    EXPECT_NEAR(r.mass, m, 1e-9 * m);
    ExpectNear(r.centre, vector3(0.05, 0.1, 0.15), 1e-12);
    EXPECT_NEAR(r.tensor(0, 0), m * (0.04 + 0.09) / 12, 1e-9);
    EXPECT_NEAR(r.tensor(1, 1), m * (0.01 + 0.09) / 12, 1e-9);
    EXPECT_NEAR(r.tensor(2, 2), m * (0.01 + 0.04) / 12, 1e-9);
    EXPECT_NEAR(r.tensor(0, 1), 0.0, 1e-12);
    EXPECT_NEAR(box->ShapeVolume(), 0.006, 1e-12);
    // Imported solids carry no mass of their own.
    EXPECT_EQ(box->GetMIC().mass, 0.0);
  }
  // The turned box: its centre and tensor in the world follow the quarter turn about z.
  MIC turned;
  ASSERT_TRUE(box2->ShapeMassProperties(kDensity, turned));
  const MIC world = turned.Moved(box2->GetWorldFrame());
  ExpectNear(world.centre, vector3(0.4, 0.05, 0.15), 1e-12);
  EXPECT_NEAR(world.tensor(0, 0), m * (0.01 + 0.09) / 12, 1e-9);

  // Cylinder r = 0.05, h = 0.12 along z: m = ρπr²h, Izz = mr²/2, Ixx = Iyy = m(3r² + h²)/12.
  MIC c;
  ASSERT_TRUE(cylinder->ShapeMassProperties(kDensity, c));
  const double mc = kDensity * M_PI * 0.05 * 0.05 * 0.12;
  EXPECT_NEAR(c.mass, mc, 1e-9 * mc);
  ExpectNear(c.centre, vector3(0, 0, 0.06), 1e-9);
  EXPECT_NEAR(c.tensor(0, 0), mc * (3 * 0.0025 + 0.0144) / 12, 1e-8);
  EXPECT_NEAR(c.tensor(1, 1), mc * (3 * 0.0025 + 0.0144) / 12, 1e-8);
  EXPECT_NEAR(c.tensor(2, 2), mc * 0.0025 / 2, 1e-8);

  // Colours from the document: the red box part, the default colour of solids for the cylinder.
  EXPECT_EQ(box1->GetColor(), 0x0000FFu);
  EXPECT_EQ(box2->GetColor(), 0x0000FFu);
  EXPECT_EQ(cylinder->GetColor(), GetTypeColor(105));
}

TEST_F(CadImportTest, ProjectWithImportedSolidsSavesAndOpensIdentically) {
  const std::string source = WritePump("pump.stp", true);
  manager* m = NewProject();
  assembly* a = ImportInto(m, source, 1);
  ASSERT_NE(a, nullptr) << Desk();
  auto snapshot = [this](assembly* at) {
    std::map<std::string, std::vector<double>> out;
    for (mvkImportedSolid* s : Solids(at)) {
      MIC r;
      EXPECT_TRUE(s->ShapeMassProperties(kDensity, r));
      const trans T = s->GetWorldFrame();
      std::vector<double>& v = out[s->GetName().str()];
      v = {r.mass, r.centre.x, r.centre.y, r.centre.z, r.tensor(0, 0), r.tensor(1, 1), r.tensor(2, 2),
           static_cast<double>(s->GetColor())};
      for (int i = 0; i < 3; ++i) v.push_back(T.origin[i]);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v.push_back(T.rotation(i, j));
    }
    return out;
  };
  const auto reference = snapshot(a);
  ASSERT_EQ(reference.size(), 3u);
  const kvstring assemblyName = a->GetName();

  for (const char* file : {"pump-project.vlr", "pump-project.vbp", "pump-project.vpp"}) {
    SCOPED_TRACE(file);
    m->SetFileName(kvstring((dir.path() / file).string()));
    ASSERT_TRUE(m->Save()) << Desk();
    ASSERT_TRUE(m->Close(false));
    m = Open(file);
    ASSERT_NE(m, nullptr);
    auto* again = dynamic_cast<assembly*>(m->GetRoot()->FindChild(assemblyName));
    ASSERT_NE(again, nullptr) << Desk();
    EXPECT_EQ(again->GetStorageMode(), 2);
    EXPECT_EQ(snapshot(again), reference);
  }
}

TEST_F(CadImportTest, IgesPartsArriveWithTheirVolumes) {
  const std::string source = WritePump("pump.igs", false);
  NewProject();
  assembly* a = ImportInto(managers.back(), source, 2);
  ASSERT_NE(a, nullptr) << Desk();
  double volume = 0.0;
  for (mvkImportedSolid* s : Solids(a)) volume += s->ShapeVolume();
  EXPECT_NEAR(volume, 2 * 0.006 + M_PI * 0.05 * 0.05 * 0.12, 1e-6);
}

TEST_F(CadImportTest, RefusedAndDeclinedImportsChangeNothing) {
  const std::string source = WritePump("pump.step", true);
  manager* m = NewProject();
  const int before = GetCurrentProject()->GetCount();

  // A damaged STEP file: read by no one, no document, no question.
  const std::string cut = (dir.path() / "cut.step").string();
  {
    std::ifstream in(source, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << text.substr(0, text.size() / 3);
  }
  EXPECT_TRUE(velto::cad::DoImport(1, kvstring::FromUtf8(cut)));
  EXPECT_FALSE(fs::exists(dir.path() / "cut.vbg"));
  // Answering No keeps the document on disk and the project as it was.
  answer = IDNO;
  EXPECT_TRUE(velto::cad::DoImport(1, kvstring::FromUtf8(source)));
  EXPECT_TRUE(fs::exists(dir.path() / "pump.vbg"));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(GetCurrentProject()->GetCount(), before);
  EXPECT_FALSE(m->IsModified());
  // An existing document that the import did not write is kept: (3300, 2) and false.
  EXPECT_FALSE(velto::cad::DoImport(1, kvstring::FromUtf8(source)));
  EXPECT_EQ(Pending(3300, 2), 1);
  // A type other than STEP or IGES is a programming error (the error routine does not return).
  EXPECT_ANY_THROW(velto::cad::DoImport(3, kvstring::FromUtf8(source)));
}

TEST_F(CadImportTest, DamagedDocumentIsRefusedWithAMessage) {
  const std::string source = WritePump("pump.step", true);
  manager* m = NewProject();
  assembly* a = ImportInto(m, source, 1);
  ASSERT_NE(a, nullptr);
  m->SetFileName(kvstring((dir.path() / "p.vlr").string()));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  const fs::path doc = dir.path() / "pump.vbg";
  const auto size = fs::file_size(doc);
  fs::resize_file(doc, size / 2);
  GetInfoDesk()->SetTop(0);
  // The project does not open: its assembly cannot be read.
  manager* reopened = NewManager();
  EXPECT_FALSE(reopened->Open(Path("p.vlr"), false, false));
  EXPECT_EQ(Pending(3300, 6), 1) << Desk();
}

TEST_F(CadImportTest, CadDocumentOpensAsAProjectAndSavesInPlace) {
  const std::string source = WritePump("pump.step", true);
  ASSERT_TRUE(velto::cad::DoImport(1, kvstring::FromUtf8(source)));  // no project: only the document
  EXPECT_EQ(questions, 0);
  manager* m = Open("pump.vbg");
  ASSERT_NE(m, nullptr);
  assembly* root = m->GetRoot();
  ASSERT_EQ(Solids(root).size(), 3u) << Desk();
  mvkImportedSolid* box = dynamic_cast<mvkImportedSolid*>(root->FindChild("Box_1_a__x_"));
  ASSERT_NE(box, nullptr);

  // The user's colour reaches the document, which the project's save writes in place.
  auto* user = new mvkColorRGB();
  for (int i = 0; i < 3; ++i) {
    auto* v = new mvkValue();
    v->SetNumber(i == 1 ? 200 : 0);
    user->SetParameter(static_cast<std::int16_t>(i), v, true);
  }
  user->Build();
  box->SetParameter(1, user, true);
  ASSERT_TRUE(box->Verify());
  ASSERT_TRUE(m->Save()) << Desk();
  ASSERT_TRUE(m->Close(false));
  m = Open("pump.vbg");
  ASSERT_NE(m, nullptr);
  box = dynamic_cast<mvkImportedSolid*>(m->GetRoot()->FindChild("Box_1_a__x_"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetColor(), 200u << 8);
}

TEST_F(CadImportTest, DeletedPartsLeaveTheDocumentAndARefreshReadsTheNewFile) {
  const std::string source = WritePump("pump.step", true);
  manager* m = NewProject();
  assembly* a = ImportInto(m, source, 1);
  ASSERT_NE(a, nullptr) << Desk();
  const kvstring name = a->GetName();

  // Another file named in parameter 0: the assembly is read again from it, and going back to the
  // first file finds every part there (an unload takes nothing out of a document).
  FixtureDocument other;
  const TDF_Label ring = other.Part(BRepPrimAPI_MakeCylinder(30, 10).Shape(), "ring");
  other.Place(other.Assembly("top"), ring, Placement(0, 0, 0));
  const std::string otherPath = (dir.path() / "other.vbg").string();
  ASSERT_TRUE(other.Save(otherPath));
  auto* file = dynamic_cast<mvkStringDef*>(a->GetParameterRaw(0));
  ASSERT_NE(file, nullptr);
  const kvstring first = file->GetString();
  file->SetString(kvstring::FromUtf8(otherPath));
  ASSERT_TRUE(a->Verify()) << Desk();
  EXPECT_EQ(Solids(a).size(), 1u);
  EXPECT_NE(a->FindChild("ring"), nullptr);
  file->SetString(first);
  ASSERT_TRUE(a->Verify()) << Desk();
  ASSERT_EQ(Solids(a).size(), 3u);

  // The user deletes one box: the saved project opens without it, the other instance stays.
  mvkPassport* doomed = a->FindChild("Box_1_a__x__2");
  ASSERT_NE(doomed, nullptr);
  ASSERT_TRUE(GetCurrentProject()->Remove(doomed));
  m->SetFileName(kvstring((dir.path() / "p.vlr").string()));
  ASSERT_TRUE(m->Save()) << Desk();
  ASSERT_TRUE(m->Close(false));
  m = Open("p.vlr");
  ASSERT_NE(m, nullptr);
  auto* again = dynamic_cast<assembly*>(m->GetRoot()->FindChild(name));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Solids(again).size(), 2u);
  EXPECT_NE(again->FindChild("Box_1_a__x_"), nullptr);
  EXPECT_EQ(again->FindChild("Box_1_a__x__2"), nullptr);
}

}  // namespace

namespace {

// The instances placed in the document's one free assembly.
int DocumentComponents(const cadbridge::ExDoc* doc) {
  TDF_LabelSequence free, components;
  doc->GetRootNode()->GetFreeShapes(free);
  if (free.Length() != 1) return -1;
  XCAFDoc_ShapeTool::GetComponents(free.Value(1), components, false);
  return components.Length();
}

// Deleting an imported part inside the subproject of an imported assembly: the part leaves the CAD
// document and the main project (the other instance of its shape stays); the subproject's save writes
// the document in place, and the project reads it again without the part.
TEST_F(CadImportTest, APartDeletedInsideASubprojectLeavesTheDocumentAndTheMainProject) {
  const std::string source = WritePump("pump.step", true);
  manager* m = NewProject();
  assembly* a = ImportInto(m, source, 1);
  ASSERT_NE(a, nullptr) << Desk();
  const kvstring name = a->GetName();
  m->SetFileName(kvstring((dir.path() / "p.vlr").string()));
  ASSERT_TRUE(m->Save()) << Desk();
  ASSERT_NE(a->GetCadDocument(), nullptr);
  ASSERT_EQ(DocumentComponents(a->GetCadDocument()), 3);

  ASSERT_TRUE(m->StartSubproject(a)) << Desk();
  ASSERT_NE(m->GetCurrentSubproject(), nullptr);
  mvkPassport* doomed = a->FindChild("Box_1_a__x__2");
  ASSERT_NE(doomed, nullptr);
  ASSERT_TRUE(GetCurrentProject()->Remove(doomed));
  EXPECT_EQ(DocumentComponents(a->GetCadDocument()), 2);
  for (project* p : {m->GetProject(), m->GetMainProject()}) {
    const auto items = velto::model::detail::Items(*p);
    EXPECT_EQ(std::count(items.begin(), items.end(), doomed), 0) << (p == m->GetMainProject() ? "main" : "sub");
  }
  EXPECT_NE(a->FindChild("Box_1_a__x_"), nullptr);
  m->SetModified(true);
  ASSERT_TRUE(m->Save()) << Desk();
  ASSERT_TRUE(m->EndSubproject(true, false));
  ASSERT_TRUE(m->Close(false));

  m = Open("p.vlr");
  ASSERT_NE(m, nullptr);
  auto* again = dynamic_cast<assembly*>(m->GetRoot()->FindChild(name));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Solids(again).size(), 2u);
  EXPECT_NE(again->FindChild("Box_1_a__x_"), nullptr);
  EXPECT_EQ(again->FindChild("Box_1_a__x__2"), nullptr);
  EXPECT_EQ(DocumentComponents(again->GetCadDocument()), 2);
}

}  // namespace
