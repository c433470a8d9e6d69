// Imported solids and imported sub-assemblies bound to a CAD document of the program's own format:
// labels, colours and visibility kept in step with the document, placements of nested components,
// member names, removal from the document, and the triangle mesh drawn for a solid.
#include "model/FactoryProducts.h"
#include "model/Values.h"
#include "elements/cad/CadLabels.h"
#include "model/geometry/GeomPrimitives.h"
#include "tests/cad/CadTestSupport.h"

#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeShell.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Plane.hxx>
#include <TDataStd_Comment.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace velto::test;

namespace {

class ImportedSolidTest : public CadProjectFixture {
 protected:
  void SetUp() override {
    CadProjectFixture::SetUp();
    savedQuality = velto::model::GetDrawingQuality();
    NewProject();
  }
  void TearDown() override {
    velto::model::SetDrawingQuality(savedQuality);
    CadProjectFixture::TearDown();
  }

  std::string Saved(FixtureDocument& d, const std::string& file) {
    const std::string path = (dir.path() / file).string();
    EXPECT_TRUE(d.Save(path));
    return path;
  }

  static mvkImportedSolid* Solid(mvkPassport* a, const char* name) {
    return dynamic_cast<mvkImportedSolid*>(a ? a->FindChild(Cp1251(name)) : nullptr);
  }

  int savedQuality = 32;
};

TEST_F(ImportedSolidTest, ColoursComeFromTheDocumentAndAUsersColourGoesIntoIt) {
  FixtureDocument d;
  // A part coloured (0.999, 0.5, 0): 254 and 127 by truncation.
  const TDF_Label shaded = d.Part(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), "shaded");
  d.colors->SetColor(shaded, Quantity_Color(0.999, 0.5, 0.0, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
  const TDF_Label plain = d.Part(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), "plain");
  const TDF_Label top = d.Assembly("top");
  d.Place(top, shaded, Placement(0, 0, 0));
  const TDF_Label own = d.Place(top, shaded, Placement(100, 0, 0));
  d.colors->SetColor(own, Quantity_Color(0.0, 0.0, 1.0, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
  d.Place(top, plain, Placement(200, 0, 0));
  assembly* a = Mount(Saved(d, "colours.vbg"));
  ASSERT_NE(a, nullptr) << Desk();

  EXPECT_EQ(Solid(a, "shaded")->GetColor(), 254u | (127u << 8)) << "the prototype's colour, truncated";
  EXPECT_EQ(Solid(a, "shaded_2")->GetColor(), 255u << 16) << "the component's own colour first";
  EXPECT_EQ(Solid(a, "plain")->GetColor(), GetTypeColor(105)) << "neither: the default colour of solids";

  // The program's colour follows the document at every Verify.
  mvkImportedSolid* s = Solid(a, "shaded");
  cadbridge::ExDoc* doc = s->GetCadDocument();
  const TDF_Label first = velto::cad::LabelOf(*doc, velto::cad::EntryParameter(s));
  doc->GetColorNode()->SetColor(first, Quantity_Color(0.0, 1.0, 0.0, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
  ASSERT_TRUE(s->Verify());
  EXPECT_EQ(s->GetColor(), 255u << 8);

  // A colour the user chose goes into the document instead.
  auto* user = new mvkColorRGB();
  for (int i = 0; i < 3; ++i) {
    auto* v = new mvkValue();
    v->SetNumber(i == 0 ? 10 : (i == 1 ? 20 : 30));
    user->SetParameter(static_cast<std::int16_t>(i), v, true);
  }
  user->Build();
  s->SetParameter(1, user, true);
  ASSERT_TRUE(s->Verify());
  Quantity_Color written;
  ASSERT_TRUE(doc->GetColorNode()->GetColor(first, XCAFDoc_ColorSurf, written));
  EXPECT_NEAR(written.Red() * 255, 10, 1e-5);
  EXPECT_NEAR(written.Green() * 255, 20, 1e-5);
  EXPECT_NEAR(written.Blue() * 255, 30, 1e-5);
}

TEST_F(ImportedSolidTest, VisibilityFollowsTheLabelsCommentAndIsWrittenBack) {
  FixtureDocument d;
  const TDF_Label part = d.Part(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), "part");
  const TDF_Label top = d.Assembly("top");
  const TDF_Label hidden = d.Place(top, part, Placement(0, 0, 0));
  TDataStd_Comment::Set(hidden, "HIDE");
  const TDF_Label shown = d.Place(top, part, Placement(0, 100, 0));
  TDataStd_Comment::Set(shown, "VISIBLE");
  const TDF_Label quiet = d.Place(top, part, Placement(0, 200, 0));
  d.colors->SetVisibility(quiet, false);  // no comment: the document's visibility stays
  assembly* a = Mount(Saved(d, "visibility.vbg"));
  ASSERT_NE(a, nullptr) << Desk();

  const struct {
    const char* name;
    bool visible;
  } cases[] = {{"part", false}, {"part_2", true}, {"part_3", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mvkImportedSolid* s = Solid(a, c.name);
    ASSERT_NE(s, nullptr);
    auto* flag = dynamic_cast<mvkFLAG*>(s->GetParameterRaw(2));
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->GetValue(), c.visible ? 22 : 23);
    const TDF_Label label = velto::cad::LabelOf(*s->GetCadDocument(), velto::cad::EntryParameter(s));
    EXPECT_EQ(s->GetCadDocument()->GetColorNode()->IsVisible(label), c.visible);
  }

  // Showing a solid shows its label and marks it so in the document.
  mvkImportedSolid* s = Solid(a, "part");
  s->SetVisible(true);
  const TDF_Label label = velto::cad::LabelOf(*s->GetCadDocument(), velto::cad::EntryParameter(s));
  EXPECT_TRUE(s->GetCadDocument()->GetColorNode()->IsVisible(label));
  Handle(TDataStd_Comment) comment;
  ASSERT_TRUE(label.FindAttribute(TDataStd_Comment::GetID(), comment));
  EXPECT_TRUE(comment->Get() == TCollection_ExtendedString("VISIBLE"));
}

TEST_F(ImportedSolidTest, BindingFailuresAreReportedWithTheSolidsName) {
  FixtureDocument d;
  // Free shapes: a compound of two solids (accepted) and a lone shell (refused with (3300, 4)).
  TopoDS_Compound pair;
  BRep_Builder b;
  b.MakeCompound(pair);
  b.Add(pair, BRepPrimAPI_MakeBox(10, 10, 10).Shape());
  b.Add(pair, BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), Placement(50, 0, 0)).Shape());
  d.Part(pair, "pair");
  TopoDS_Shell shell = BRepBuilderAPI_MakeShell(new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 1, 0, 1);
  d.Part(shell, "skin");
  assembly* a = Mount(Saved(d, "free.vbg"));
  ASSERT_NE(a, nullptr) << Desk();
  EXPECT_NE(Solid(a, "pair"), nullptr);
  EXPECT_EQ(Solid(a, "skin"), nullptr);
  EXPECT_EQ(Pending(3300, 4), 1) << Desk();

  // A label entry the document does not have: (3300, 3).
  mvkImportedSolid* s = Solid(a, "pair");
  auto* entry = dynamic_cast<mvkStringDef*>(s->GetParameterRaw(0));
  ASSERT_NE(entry, nullptr);
  entry->SetString("0:1:1:99");
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(s->Verify());
  EXPECT_EQ(Pending(3300, 3), 1);

  // No CAD assembly above: (3300, 5), and nothing is read from any document.
  auto* stray = dynamic_cast<mvkImportedSolid*>(MakeModelObject(105, 292));
  ASSERT_NE(stray, nullptr);
  GetCurrentProject()->GetRoot()->SetChild(stray, false);
  GetCurrentProject()->Add(stray);
  EXPECT_FALSE(stray->Verify());
  EXPECT_EQ(Pending(3300, 5), 1);
}

TEST_F(ImportedSolidTest, NestedAssembliesArePlacedAndNamedAfterTheirParts) {
  FixtureDocument d;
  const TDF_Label bolt = d.Part(BRepPrimAPI_MakeCylinder(4, 40).Shape(), "bolt-M8 (x2)");
  const TDF_Label odd = d.Part(BRepPrimAPI_MakeBox(5, 5, 5).Shape(), "8th plate");
  const TDF_Label flange = d.Assembly("flange");
  d.Place(flange, bolt, Placement(10, 0, 0));
  d.Place(flange, bolt, Placement(-10, 0, 0));
  d.Place(flange, odd, Placement(0, 0, 0));
  const TDF_Label frame = d.Assembly("1st frame");
  d.Place(frame, bolt, Placement(0, 0, 0));
  const TDF_Label top = d.Assembly("top");
  d.Place(top, flange, Placement(100, 0, 50, M_PI / 2));
  d.Place(top, frame, Placement(0, 0, 0));
  assembly* a = Mount(Saved(d, "nested.vbg"));
  ASSERT_NE(a, nullptr) << Desk();

  auto* sub = dynamic_cast<OCAssembly*>(a->FindChild("flange"));
  ASSERT_NE(sub, nullptr) << Desk();
  const trans placed = sub->GetPlacement();
  EXPECT_NEAR(placed.origin.x, 0.1, 1e-12);
  EXPECT_NEAR(placed.origin.z, 0.05, 1e-12);
  EXPECT_NE(Solid(sub, "bolt_M8__x2_"), nullptr);
  mvkImportedSolid* second = Solid(sub, "bolt_M8__x2__2");
  ASSERT_NE(second, nullptr);
  // The bolt at x = -10 mm in the flange, the flange turned a quarter about z at (100, 0, 50) mm.
  const vector3 at = second->GetWorldFrame().origin;
  EXPECT_NEAR(at.x, 0.1, 1e-12);
  EXPECT_NEAR(at.y, -0.01, 1e-12);
  EXPECT_NEAR(at.z, 0.05, 1e-12);
  // Names that are no identifiers become generated ones of the member's kind.
  int solids = 0, assemblies = 0;
  for (mvkPassport* c : velto::model::detail::Items(sub->GetChildren()))
    if (dynamic_cast<mvkImportedSolid*>(c)) ++solids;
  EXPECT_EQ(solids, 3);
  for (mvkPassport* c : velto::model::detail::Items(a->GetChildren()))
    if (dynamic_cast<OCAssembly*>(c)) {
      ++assemblies;
      if (c != sub) {
        EXPECT_EQ(c->GetName().str().rfind("assembly", 0), 0u) << c->GetName().str();
      }
    }
  EXPECT_EQ(assemblies, 2);
  bool generatedSolid = false;
  for (mvkPassport* c : velto::model::detail::Items(sub->GetChildren()))
    if (dynamic_cast<mvkImportedSolid*>(c) && c->GetName().str().rfind("solid", 0) == 0) generatedSolid = true;
  EXPECT_TRUE(generatedSolid);
}

TEST_F(ImportedSolidTest, RemovingInstancesRemovesThePrototypeWithTheLastOne) {
  FixtureDocument d;
  const TDF_Label part = d.Part(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), "part");
  const TDF_Label top = d.Assembly("top");
  d.Place(top, part, Placement(0, 0, 0));
  d.Place(top, part, Placement(0, 100, 0));
  assembly* a = Mount(Saved(d, "remove.vbg"));
  ASSERT_NE(a, nullptr) << Desk();
  cadbridge::ExDoc* doc = a->GetCadDocument();
  auto parts = [doc] {
    TDF_LabelSequence l;
    doc->GetRootNode()->GetShapes(l);
    int n = 0;
    for (int i = 1; i <= l.Length(); ++i) n += XCAFDoc_ShapeTool::IsSimpleShape(l.Value(i)) ? 1 : 0;
    return n;
  };
  auto components = [doc] {
    TDF_LabelSequence free, c;
    doc->GetRootNode()->GetFreeShapes(free);
    XCAFDoc_ShapeTool::GetComponents(free.Value(1), c, false);
    return c.Length();
  };
  ASSERT_EQ(components(), 2);
  Solid(a, "part")->RemoveFromDocument();
  EXPECT_EQ(components(), 1);
  EXPECT_EQ(parts(), 1);
  Solid(a, "part_2")->RemoveFromDocument();
  EXPECT_EQ(components(), 0);
  EXPECT_EQ(parts(), 0);
}

TEST_F(ImportedSolidTest, MeshFollowsTheDrawingQualityAndKeepsLocatedSubShapes) {
  // A part made of two boxes of 100 mm, the second moved 300 mm along x inside the part; the part is
  // placed at (1000, 0, 0) mm.
  TopoDS_Compound pair;
  BRep_Builder b;
  b.MakeCompound(pair);
  b.Add(pair, BRepPrimAPI_MakeBox(100, 100, 100).Shape());
  b.Add(pair, BRepPrimAPI_MakeBox(100, 100, 100).Shape().Moved(TopLoc_Location(Placement(300, 0, 0))));
  FixtureDocument d;
  const TDF_Label part = d.Part(pair, "pair");
  const TDF_Label round = d.Part(BRepPrimAPI_MakeCylinder(500, 100).Shape(), "round");
  const TDF_Label top = d.Assembly("top");
  d.Place(top, part, Placement(1000, 0, 0));
  d.Place(top, round, Placement(0, 0, 0));
  assembly* a = Mount(Saved(d, "mesh.vbg"));
  ASSERT_NE(a, nullptr) << Desk();
  mvkImportedSolid* s = Solid(a, "pair");
  ASSERT_NE(s, nullptr);

  velto::model::SetDrawingQuality(32);
  s->RebuildPrimitives();
  ASSERT_TRUE(s->IsTriangulated());
  EXPECT_EQ(s->GetDetailLevel(), 2);
  ASSERT_EQ(s->GetFaceNodes().size(), 12u);
  ASSERT_EQ(s->GetFaceTriangles().size(), 12u);
  // The nodes span both boxes in the part's frame; the placed vertices sit 1 m further along x.
  double lo = 1e9, hi = -1e9;
  for (const auto& face : s->GetFaceNodes())
    for (const auto& p : face) {
      lo = std::min(lo, p.X());
      hi = std::max(hi, p.X());
    }
  EXPECT_NEAR(lo, 0.0, 1e-9);
  EXPECT_NEAR(hi, 400.0, 1e-9);
  auto* set = dynamic_cast<mvkGeomOCTriangleSet*>(s->GetPrimitives().At(1));
  ASSERT_NE(set, nullptr);
  EXPECT_NEAR(set->GetPlacedVertices()[0][0].x, 1.0 + s->GetFaceNodes()[0][0].X() * 0.001, 1e-12);

  // Every stored triangle turns the same way about the outward normal (the face's orientation is
  // taken into account): its normal by the stored order points into the box.
  for (std::size_t f = 0; f < s->GetFaceNodes().size(); ++f) {
    const auto& n = s->GetFaceNodes()[f];
    for (const auto& t : s->GetFaceTriangles()[f]) {
      const vector3 p0(n[t[0]].X(), n[t[0]].Y(), n[t[0]].Z()), p1(n[t[1]].X(), n[t[1]].Y(), n[t[1]].Z()),
          p2(n[t[2]].X(), n[t[2]].Y(), n[t[2]].Z());
      const vector3 centre = (p0.x < 200 ? vector3(50, 50, 50) : vector3(350, 50, 50));
      const vector3 normal = VvV(p1 - p0, p2 - p0);
      EXPECT_LT(VxV(normal, (p0 + p1 + p2) * (1.0 / 3) - centre), 0.0) << "face " << f;
    }
  }

  // Deflection by drawing quality; a new level meshes again, the same level keeps the mesh.
  mvkImportedSolid* r = Solid(a, "round");
  ASSERT_NE(r, nullptr);
  const struct {
    int quality;
    int level;
    double deflection;
  } levels[] = {{16, 1, 10.0}, {32, 2, 1.0}, {64, 3, 0.1}, {128, 4, 0.01}};
  std::size_t nodes = 0;
  for (const auto& l : levels) {
    SCOPED_TRACE(l.quality);
    velto::model::SetDrawingQuality(l.quality);
    r->UpdatePrimitives();
    EXPECT_EQ(r->GetDetailLevel(), l.level);
    EXPECT_DOUBLE_EQ(mvkImportedSolid::BaseDeflection(r->GetDetailLevel()), l.deflection);
    std::size_t now = 0;
    for (const auto& face : r->GetFaceNodes()) now += face.size();
    EXPECT_GT(now, nodes) << "a finer level gives more nodes";
    nodes = now;
  }
  const auto* before = r->GetFaceNodes()[0].data();
  velto::model::SetDrawingQuality(256);
  r->UpdatePrimitives();
  EXPECT_EQ(r->GetFaceNodes()[0].data(), before) << "the same level keeps the mesh";
}

}  // namespace
