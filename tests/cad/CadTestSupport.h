// Fixtures of the CAD tests: documents of the geometry kernel written as STEP, IGES or the program's own
// CAD documents, and a project fixture with the imported classes and the assembly file readers installed.
#pragma once

#include "cadbridge/ExApp.h"
#include "cadbridge/ExDoc.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "elements/cad/CadImport.h"
#include "elements/cad/ImportedSolid.h"
#include "elements/cad/OCAssembly.h"
#include "tests/bodies/BodyProjectFixture.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <Quantity_Color.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <functional>
#include <string>
#include <vector>

namespace velto::test {

inline constexpr double kDensity = 1000.0;  // kg/m³, that is 1e-6 kg/mm³
inline const char* const kBoxName = "Box-1.a (x)";
inline const char* const kCylinderName = "Корпус";  // UTF-8 here, code page 1251 in the program

inline gp_Trsf Placement(double x, double y, double z, double turnAboutZ = 0.0) {
  gp_Trsf r, t;
  r.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), turnAboutZ);
  t.SetTranslation(gp_Vec(x, y, z));
  return t * r;
}

inline kvstring Cp1251(const char* utf8) { return kvstring::FromUtf8(utf8); }

// A document of the kernel's own, written to a STEP or IGES file.
class FixtureDocument {
 public:
  FixtureDocument() {
    cadbridge::ExApp::GetApplication()->NewDocument(cadbridge::kDocumentFormat, doc);
    shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    colors = XCAFDoc_DocumentTool::ColorTool(doc->Main());
  }
  ~FixtureDocument() {
    if (!doc.IsNull()) cadbridge::ExApp::GetApplication()->Close(doc);
  }

  TDF_Label Part(const TopoDS_Shape& s, const char* name) {
    const TDF_Label l = shapes->AddShape(s, false);
    TDataStd_Name::Set(l, TCollection_ExtendedString(name, Standard_True));
    return l;
  }
  TDF_Label Assembly(const char* name) {
    const TDF_Label l = shapes->NewShape();
    TDataStd_Name::Set(l, TCollection_ExtendedString(name, Standard_True));
    return l;
  }
  TDF_Label Place(const TDF_Label& into, const TDF_Label& part, const gp_Trsf& where) {
    return shapes->AddComponent(into, part, TopLoc_Location(where));
  }
  bool Write(const std::string& path, bool step) {
    shapes->UpdateAssemblies();
    if (step) {
      STEPCAFControl_Writer writer;
      return writer.Transfer(doc, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
    }
    IGESCAFControl_Writer writer;
    return writer.Transfer(doc) && writer.Write(path.c_str());
  }
  // Stores the document itself as one of the program's CAD documents and closes it (the program then
  // opens the file as its own document).
  bool Save(const std::string& path) {
    shapes->UpdateAssemblies();
    const Handle(cadbridge::ExApp) app = cadbridge::ExApp::GetApplication();
    const bool saved = app->SaveAs(doc, TCollection_ExtendedString(path.c_str(), Standard_True)) == PCDM_SS_OK;
    app->Close(doc);
    doc.Nullify();
    return saved;
  }

  Handle(TDocStd_Document) doc;
  Handle(XCAFDoc_ShapeTool) shapes;
  Handle(XCAFDoc_ColorTool) colors;
};

class CadProjectFixture : public BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    savedLinks = velto::model::GetModelLinks();
    InstallAssemblyFileReader();
    velto::cad::InstallCadMakers();
    for (const std::string& c : velto::cad::CadMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    platform::SetMessageBoxHook([this](HWND, const char*, const char*, UINT type) {
      if ((type & 0xF) != MB_YESNO) return IDOK;
      ++questions;
      return answer;
    });
  }
  void TearDown() override {
    BodyProjectFixture::TearDown();
    velto::model::GetModelLinks() = savedLinks;
  }

  // Two instances of a red box part (the second turned a quarter about z) and one cylinder part.
  std::string WritePump(const std::string& file, bool step) {
    FixtureDocument d;
    const TDF_Label box = d.Part(BRepPrimAPI_MakeBox(100, 200, 300).Shape(), kBoxName);
    d.colors->SetColor(box, Quantity_Color(Quantity_NOC_RED), XCAFDoc_ColorSurf);
    const TDF_Label cylinder = d.Part(BRepPrimAPI_MakeCylinder(50, 120).Shape(), kCylinderName);
    const TDF_Label pump = d.Assembly("pump");
    d.Place(pump, box, Placement(0, 0, 0));
    d.Place(pump, box, Placement(500, 0, 0, M_PI / 2));
    d.Place(pump, cylinder, Placement(0, 600, 50));
    const std::string path = (dir.path() / file).string();
    EXPECT_TRUE(d.Write(path, step));
    return path;
  }

  // A new project with the file imported into it (the question answered Yes).
  assembly* ImportInto(manager* m, const std::string& path, int fileType) {
    EXPECT_NE(m, nullptr);
    assembly* a = nullptr;
    EXPECT_TRUE(velto::cad::DoImport(fileType, kvstring::FromUtf8(path), &a)) << Desk();
    return a;
  }

  // An assembly of the project's root that reads the CAD document at path (built; null when that fails).
  assembly* Mount(const std::string& path, const char* name = "cad") {
    project* prj = GetCurrentProject();
    assembly* root = prj->GetRoot();
    auto* file = new mvkStringDef(-1, nullptr);
    root->SetChild(file, false);
    prj->Add(file);
    file->SetString(kvstring::FromUtf8(path));
    auto* a = new assembly(2, 3);
    root->SetChild(a, false);
    root->RegisterWorker(a);
    a->SetParameter(0, file, true);
    prj->Add(a);
    root->GetTableObject()->Add(name, a, false);
    return a->Build() ? a : nullptr;
  }

  manager* NewProject() {
    manager* m = NewManager();
    EXPECT_TRUE(m && m->New());
    return m;
  }

  static std::vector<mvkImportedSolid*> Solids(mvkPassport* a) {
    std::vector<mvkImportedSolid*> out;
    for (mvkPassport* p : velto::model::detail::Items(*GetCurrentProject()))
      if (auto* s = dynamic_cast<mvkImportedSolid*>(p); s && AssemblyContains(a, s, false)) out.push_back(s);
    return out;
  }

  velto::model::ModelLinks savedLinks;
  int answer = IDYES;
  int questions = 0;
};

}  // namespace velto::test
