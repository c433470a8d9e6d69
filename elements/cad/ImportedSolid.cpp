#include "elements/cad/ImportedSolid.h"

#include "cadbridge/ExDoc.h"
#include "cadbridge/Text.h"
#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "model/ProjectLeast.h"
#include "model/Values.h"
#include "elements/cad/CadLabels.h"
#include "model/geometry/Node.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_Color.hxx>
#include <Standard_Failure.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Comment.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Mat.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kFlagShown = 22;
constexpr int kFlagHidden = 23;
constexpr int kDeskGroup = 3300;

const char* const kVisibleComment = "VISIBLE";
const char* const kHiddenComment = "HIDE";

// The level code of the program's drawing quality: 16 → 1, 32 → 2, 64 → 3, other → 4.
int QualityLevel() { return mvkSolid::QualityIndex(velto::model::GetDrawingQuality()); }

// The comment text of a label; false without one.
bool CommentOf(const TDF_Label& label, TCollection_ExtendedString& out) {
  Handle(TDataStd_Comment) comment;
  if (!label.FindAttribute(TDataStd_Comment::GetID(), comment)) return false;
  out = comment->Get();
  return true;
}

void SetVisibilityInDocument(cadbridge::ExDoc* doc, const TDF_Label& label, bool visible) {
  doc->GetColorNode()->SetVisibility(label, visible);
  TDataStd_Comment::Set(label, TCollection_ExtendedString(visible ? kVisibleComment : kHiddenComment));
}

// A number in [0, 1] of the document as a colour byte, cut (0.999 gives 254).
int ColorByte(double c) { return std::clamp(static_cast<int>(c * 255.0), 0, 255); }

}  // namespace

struct mvkImportedSolid::Binding {
  TDF_Label label;
  TDF_Label referredLabel;
  TopoDS_Shape shape;  // as the document gives it, with the component's location
  TopLoc_Location location;  // the label's location: the solid's frame in its owner's

  // The shape in the solid's own frame.
  TopoDS_Shape Local() const { return shape.Moved(location.Inverted()); }
};

// ===== Binding to the document =====

cadbridge::ExDoc* FindCadDocument(mvkPassport* object, bool& found) {
  found = false;
  for (mvkPassport* o = object ? object->GetOwner() : nullptr; o; o = o->GetOwner()) {
    auto* a = o->GetType(false) == 102 ? dynamic_cast<assembly*>(o) : nullptr;
    if (!a) return nullptr;
    if (a->GetStorageMode() == 2) {
      found = true;
      return a->GetCadDocument();
    }
  }
  return nullptr;
}

mvkImportedSolid::mvkImportedSolid() : mvkSolid(292) {
  const int n = std::max<int>(16, mvkImage::GetSegmentCount());
  detailLevel = static_cast<std::int16_t>(std::floor(std::log2(n / 16.0)));
}

mvkImportedSolid::~mvkImportedSolid() = default;

void mvkImportedSolid::Desk(int number) { velto::cad::DeskWithName(number, this); }

bool mvkImportedSolid::Verify() {
  bool found = false;
  cadbridge::ExDoc* doc = FindCadDocument(this, found);
  if (!found) {
    Desk(5);
    return false;
  }
  if (!doc) {
    Desk(3);
    return false;
  }
  if (doc->GetDocument().IsNull()) ReportError("mvkImportedSolid::Verify : imposible to retrieve OCAF document"_kv);
  auto b = std::make_unique<Binding>();
  b->label = velto::cad::LabelOf(*doc, velto::cad::EntryParameter(this));
  if (b->label.IsNull()) {
    Desk(3);
    return false;
  }
  b->referredLabel = b->label;
  if (XCAFDoc_ShapeTool::IsComponent(b->label) && !XCAFDoc_ShapeTool::GetReferredShape(b->label, b->referredLabel)) {
    Desk(3);
    return false;
  }
  if (!doc->GetShape(b->label, b->shape) || b->shape.IsNull()) {
    Desk(3);
    return false;
  }
  if (b->shape.ShapeType() != TopAbs_COMPOUND && b->shape.ShapeType() != TopAbs_SOLID) {
    Desk(4);
    return false;
  }
  b->location = XCAFDoc_ShapeTool::GetLocation(b->label);
  const bool newShape = !binding || !binding->shape.IsSame(b->shape);
  cadDocument = doc;
  binding = std::move(b);
  if (newShape) {
    faceNodes.clear();
    faceTriangles.clear();
    triangulated = false;
  }
  if (!TakeColor()) return false;
  TakeVisibility();
  return true;
}

bool mvkImportedSolid::TakeColor() {
  mvkPassport* own = GetParameterRaw(1);
  const Handle(XCAFDoc_ColorTool)& colors = cadDocument->GetColorNode();
  if (own && !own->IsAnonymousSystem()) {
    // The user's colour goes into the document.
    const std::uint32_t c = GetColor();
    WriteColorToDocument(cadDocument, binding->label, static_cast<std::int16_t>(c & 0xFF),
                         static_cast<std::int16_t>((c >> 8) & 0xFF), static_cast<std::int16_t>((c >> 16) & 0xFF));
    return true;
  }
  int rgb[3];
  Quantity_Color color;
  if (colors->GetColor(binding->label, XCAFDoc_ColorSurf, color) ||
      colors->GetColor(binding->referredLabel, XCAFDoc_ColorSurf, color)) {
    rgb[0] = ColorByte(color.Red());
    rgb[1] = ColorByte(color.Green());
    rgb[2] = ColorByte(color.Blue());
  } else {
    const std::uint32_t c = GetTypeColor(105);
    rgb[0] = static_cast<int>(c & 0xFF);
    rgb[1] = static_cast<int>((c >> 8) & 0xFF);
    rgb[2] = static_cast<int>((c >> 16) & 0xFF);
  }
  project* prj = GetCurrentProject();
  mvkPassport* owner = GetOwner();
  auto setValue = [](mvkPassport* v, int number) {
    if (auto* value = dynamic_cast<mvkValue*>(v)) {
      value->SetNumber(number);
      value->SetText(kvstring(number));
    }
  };
  if (own) {
    for (int i = 0; i < 3; ++i) setValue(own->GetParameterRaw(i), rgb[i]);
    return own->Build();
  }
  auto* colour = new mvkColorRGB();
  for (int i = 0; i < 3; ++i) {
    auto* value = new mvkValue();
    setValue(value, rgb[i]);
    if (owner) owner->SetChild(value, false);
    mvkPassport::MarkAnonymous(value, false);
    if (prj) prj->InsertBefore(this, value);
    colour->SetParameter(static_cast<std::int16_t>(i), value, true);
  }
  if (owner) owner->SetChild(colour, false);
  mvkPassport::MarkAnonymous(colour, true);
  if (prj) prj->InsertBefore(this, colour);
  colour->Build();
  SetParameter(1, colour, true);
  return true;
}

void mvkImportedSolid::TakeVisibility() {
  mvkPassport* own = GetParameterRaw(2);
  const Handle(XCAFDoc_ColorTool)& colors = cadDocument->GetColorNode();
  if (own && !own->IsAnonymousSystem()) {
    auto* flag = dynamic_cast<mvkFLAG*>(own);
    SetVisibilityInDocument(cadDocument, binding->label, flag && flag->GetValue() == kFlagShown);
    return;
  }
  TCollection_ExtendedString comment;
  if (CommentOf(binding->label, comment))
    colors->SetVisibility(binding->label, comment == TCollection_ExtendedString(kVisibleComment));
  if (own) return;
  auto* flag = new mvkFLAG(8, 0);
  flag->Set(colors->IsVisible(binding->label) ? kFlagShown : kFlagHidden);
  mvkPassport::MarkAnonymous(flag, true);
  if (mvkPassport* owner = GetOwner()) owner->SetChild(flag, false);
  if (project* prj = GetCurrentProject()) prj->InsertBefore(this, flag);
  SetParameter(2, flag, true);
}

bool mvkImportedSolid::Build() {
  // A damaged document makes the geometry kernel throw: the solid is then not built, and says so.
  try {
    return BuildFromDocument();
  } catch (const Standard_Failure&) {
    Desk(3);
    return false;
  }
}

bool mvkImportedSolid::BuildFromDocument() {
  if (!Verify()) return false;
  if (!frameNode) AdoptFrameNode(new mvkNodeConst(false, true), false);
  PlaceNode();
  frameNode->Build();
  MakeMassCentre();
  if (!UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    mvkSolid::Desk(5500, 16);
    return false;
  }
  return true;
}

bool mvkImportedSolid::PlaceNode() {
  auto* node = dynamic_cast<mvkNodeConst*>(frameNode);
  if (!node || !binding) return false;
  node->SetConstPlacement(velto::cad::LocationToTrans(binding->location, 0.001));
  return true;
}

void mvkImportedSolid::Reset() {
  mvkSolid::Reset();
  PlaceNode();
}

bool mvkImportedSolid::MakeMIC() {
  massProperties.SetZero();
  return true;
}

bool mvkImportedSolid::MakeGeometry() {
  if (!binding) return false;
  TopoDS_Shape local = binding->Local();
  SetGeometry(BaseGeometry::MakeGeomShape(static_cast<void*>(&local)));
  return GetGeometry() != nullptr;
}

std::uint32_t mvkImportedSolid::GetColor() {
  auto* colour = dynamic_cast<mvkColor*>(GetParam(1));
  return colour ? colour->GetColorValue() : mvkSolid::GetColor();
}

void mvkImportedSolid::SetVisible(bool show) {
  if (binding && cadDocument) SetVisibilityInDocument(cadDocument, binding->label, show);
  mvkSolid::SetVisible(show);
}

void mvkImportedSolid::WriteColorToDocument(cadbridge::ExDoc* doc, const TDF_Label& label, std::int16_t red,
                                            std::int16_t green, std::int16_t blue) {
  if (!doc || doc->GetColorNode().IsNull()) return;
  doc->GetColorNode()->SetColor(label, Quantity_Color(red / 255.0, green / 255.0, blue / 255.0, Quantity_TOC_RGB),
                                XCAFDoc_ColorSurf);
}

void mvkImportedSolid::RemoveFromDocument() {
  if (!binding || !cadDocument) return;
  const Handle(XCAFDoc_ShapeTool)& shapes = cadDocument->GetRootNode();
  shapes->RemoveComponent(binding->label);
  if (binding->referredLabel != binding->label && shapes->IsFree(binding->referredLabel))
    shapes->RemoveShape(binding->referredLabel);
  shapes->UpdateAssemblies();
}

// ===== Mass properties of the shape =====

double mvkImportedSolid::ShapeVolume() const {
  if (!binding) return 0.0;
  GProp_GProps props;
  try {
    BRepGProp::VolumeProperties(binding->shape, props);
  } catch (const Standard_Failure&) {
    return 0.0;
  }
  return props.Mass() * 1e-9;
}

bool mvkImportedSolid::ShapeMassProperties(double density, MIC& out) const {
  if (!binding) return false;
  GProp_GProps props;
  try {
    BRepGProp::VolumeProperties(binding->Local(), props);
  } catch (const Standard_Failure&) {
    return false;
  }
  const double volume = props.Mass();  // mm³
  if (!(volume > 0.0)) return false;
  const gp_Pnt c = props.CentreOfMass();
  const gp_Mat J = props.MatrixOfInertia();  // about the centre, mm⁵ per unit density
  const double k = density * 1e-15;          // kg/m³ · mm⁵ → kg·m²
  out = MIC(density * volume * 1e-9, vector3(c.X(), c.Y(), c.Z()) * 0.001,
            smatrix(J(1, 1) * k, J(1, 2) * k, J(1, 3) * k, J(2, 2) * k, J(2, 3) * k, J(3, 3) * k));
  return true;
}

// ===== Triangulation and display =====

double mvkImportedSolid::BaseDeflection(int level) { return std::pow(10.0, 2 - level); }

bool mvkImportedSolid::MakeTriangulation() {
  faceNodes.clear();
  faceTriangles.clear();
  if (!binding) return false;
  const TopoDS_Shape local = binding->Local();
  const double base = BaseDeflection(detailLevel);
  auto mesh = [](const TopoDS_Shape& s, double deflection) {
    try {
      BRepMesh_IncrementalMesh(s, deflection, false, 0.5, false);
    } catch (const Standard_Failure&) {
    }
  };
  mesh(local, base);
  for (TopExp_Explorer e(local, TopAbs_FACE); e.More(); e.Next()) {
    const TopoDS_Face& face = TopoDS::Face(e.Current());
    TopLoc_Location where;
    Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(face, where);
    // Coarser first, then finer.
    for (int round = 0; round < 2 && t.IsNull(); ++round) {
      double factor = 1.0;
      for (int attempt = 0; attempt < 7 && t.IsNull(); ++attempt) {
        factor *= round == 0 ? 10.0 : 0.1;
        mesh(face, base * factor);
        t = BRep_Tool::Triangulation(face, where);
      }
    }
    if (t.IsNull()) {
      Desk(198);
      GetInfoDesk()->Flush();
      continue;
    }
    const TopAbs_Orientation orientation = face.Orientation();
    // A face that is neither forward nor reversed bounds no volume: it is not drawn.
    if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) continue;
    // The nodes in the part's frame: the face's location within the part applied.
    const gp_Trsf place = where.Transformation();
    std::vector<BaseDraw3D::XYZ> nodes;
    nodes.reserve(static_cast<std::size_t>(t->NbNodes()));
    for (int i = 1; i <= t->NbNodes(); ++i) {
      const gp_Pnt p = t->Node(i).Transformed(place);
      nodes.emplace_back(p.X(), p.Y(), p.Z());
    }
    std::vector<std::array<int, 3>> triangles;
    triangles.reserve(static_cast<std::size_t>(t->NbTriangles()));
    for (int i = 1; i <= t->NbTriangles(); ++i) {
      int n1 = 0, n2 = 0, n3 = 0;
      t->Triangle(i).Get(n1, n2, n3);
      if (orientation == TopAbs_FORWARD)
        triangles.push_back({n3 - 1, n2 - 1, n1 - 1});
      else
        triangles.push_back({n1 - 1, n2 - 1, n3 - 1});
    }
    faceNodes.push_back(std::move(nodes));
    faceTriangles.push_back(std::move(triangles));
  }
  return true;
}

void mvkImportedSolid::RebuildPrimitives() {
  GetPrimitives().Clear();
  const int code = QualityLevel();
  if (code != detailLevel && binding) {
    BRepTools::Clean(binding->shape);
    detailLevel = static_cast<std::int16_t>(code);
    triangulated = MakeTriangulation();
  }
  GetPrimitives().Add(std::make_unique<mvkGeomText>(0, 0, 0, 0));
  if (!triangulated) {
    detailLevel = static_cast<std::int16_t>(code);
    triangulated = MakeTriangulation();
  }
  auto set = std::make_unique<mvkGeomOCTriangleSet>(0, 0, 0);
  set->SetVertices(faceNodes, GetWorldFrame());
  set->SetTriangles(faceTriangles);
  set->SetColor(GetColor());
  GetPrimitives().Add(std::move(set));
  MarkPrimitivesBuilt();
}

void mvkImportedSolid::UpdatePrimitives() {
  if (GetPrimitives().GetCount() == 0 || QualityLevel() != detailLevel) RebuildPrimitives();
  PrimitiveList& list = GetPrimitives();
  if (list.GetCount() < 2) return;
  if (auto* label = dynamic_cast<mvkGeomText*>(list.At(0))) {
    label->SetPosition(GetPosition());
    label->SetText(GetName());
  }
  auto* set = dynamic_cast<mvkGeomOCTriangleSet*>(list.At(1));
  if (!set) return;
  mvkPassport* own = GetParameterRaw(1);
  if (own && !own->IsAnonymousSystem() && binding) {
    const std::uint32_t c = GetColor();
    WriteColorToDocument(cadDocument, binding->label, static_cast<std::int16_t>(c & 0xFF),
                         static_cast<std::int16_t>((c >> 8) & 0xFF), static_cast<std::int16_t>((c >> 16) & 0xFF));
    set->SetColor(c);
  }
  if (!set->SetVertices(faceNodes, GetWorldFrame())) RebuildPrimitives();
}

// ===== Shared label helpers =====

namespace velto::cad {

kvstring EntryOf(const TDF_Label& label) {
  TCollection_AsciiString entry;
  TDF_Tool::Entry(label, entry);
  return kvstring(entry.ToCString());
}

TDF_Label LabelOf(const cadbridge::ExDoc& doc, const kvstring& entry) {
  TDF_Label label;
  if (entry.IsEmpty() || doc.GetDocument().IsNull()) return label;
  TDF_Tool::Label(doc.GetDocument()->GetData(), TCollection_AsciiString(entry.c_str()), label, false);
  return label;
}

trans LocationToTrans(const TopLoc_Location& location, double scale) {
  const gp_Trsf t = location.Transformation();
  const gp_Mat m = t.VectorialPart();
  const gp_XYZ o = t.TranslationPart();
  const matrix R(vector3(m(1, 1), m(2, 1), m(3, 1)), vector3(m(1, 2), m(2, 2), m(3, 2)),
                 vector3(m(1, 3), m(2, 3), m(3, 3)));
  return trans(R, vector3(o.X(), o.Y(), o.Z()) * scale);
}

void DeskWithName(int number, mvkPassport* object) {
  kvstring name;
  object->GetFullName(name, '.');
  GetInfoDesk()->Add(kDeskGroup, number, name);
}

kvstring EntryParameter(mvkPassport* object) {
  mvkPassport* p = object->GetParameterCount() > 0 ? object->GetParam(0) : nullptr;
  return p ? velto::model::GetStringText(p) : kvstring();
}

}  // namespace velto::cad
