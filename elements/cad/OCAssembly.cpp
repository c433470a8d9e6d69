#include "elements/cad/OCAssembly.h"

#include "cadbridge/ExDoc.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "elements/cad/CadLabels.h"
#include "elements/cad/ImportedSolid.h"
#include "model/TypeCodes.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/Node.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TopoDS_Shape.hxx>

namespace {

using velto::kinds::kAssemblyType;
using velto::kinds::kSolidType;

// The name a member takes in its assembly's table: the part's name made fit for a name, a generated one
// when it still is not an identifier, then "_2", "_3", ... while the table refuses it.
void NameMember(assembly* parent, mvkPassport* member, kvstring name, int kindForGenerated, bool report) {
  mvkTableName* table = parent->GetTableObject();
  project* prj = GetCurrentProject();
  name = cadbridge::ExDoc::ReplaceMinus(name);
  if (!IsIdentifier(name) && prj) prj->GenerateName(name, table, kindForGenerated);
  if (!table) return;
  const kvstring base = name;
  for (int counter = 2; table->Add(name, member, report) != 0; ++counter)
    name = base + "_" + kvstring(counter);
}

// Makes a member of `parent` for each label (a component or a free shape), in order: an OCAssembly for
// an assembly shape, an imported solid otherwise, with the label's entry at parameter 0. A member whose
// build fails is deleted and the next label taken. A shape without a name ends the making (the member
// is deleted, those made before stay): false.
bool MakeMembers(assembly* parent, const cadbridge::ExDoc& doc, const TDF_LabelSequence& labels, bool report) {
  project* prj = GetCurrentProject();
  for (int i = 1; i <= labels.Length(); ++i) {
    const TDF_Label& label = labels.Value(i);
    TDF_Label shapeLabel = label;
    if (XCAFDoc_ShapeTool::IsReference(label) && !XCAFDoc_ShapeTool::GetReferredShape(label, shapeLabel)) continue;
    const bool isAssembly = XCAFDoc_ShapeTool::IsAssembly(shapeLabel);
    mvkPassport* member = MakeModelObject(isAssembly ? kAssemblyType : kSolidType, 292);
    if (!member) return false;
    auto* entry = new mvkStringDef(-1, nullptr);
    parent->SetChild(entry, false);
    parent->RegisterWorker(entry);
    mvkPassport::MarkAnonymous(entry, false);
    if (prj) prj->Add(entry);
    entry->SetString(velto::cad::EntryOf(label));
    member->SetParameter(0, entry, true);
    parent->SetChild(member, false);
    parent->RegisterWorker(member);
    if (prj) prj->Add(member);
    if (!member->Build()) {
      mvkPassport::DeleteObjectWithDependents(member, false, false);
      continue;
    }
    kvstring name;
    if (doc.GetKvstringFromLabel(shapeLabel, name) != 1 || name.IsEmpty()) {
      mvkPassport::DeleteObjectWithDependents(member, false, false);
      return false;
    }
    NameMember(parent, member, name, isAssembly ? kAssemblyType : kSolidType, report);
  }
  return true;
}

}  // namespace

struct OCAssembly::Binding {
  TDF_Label label;
  TDF_Label shapeLabel;
  TopoDS_Shape shape;
};

OCAssembly::OCAssembly() : assembly(292, 1) {}

OCAssembly::~OCAssembly() = default;

bool OCAssembly::Verify() {
  bool found = false;
  cadbridge::ExDoc* doc = FindCadDocument(this, found);
  if (!found) {
    velto::cad::DeskWithName(7, this);
    return false;
  }
  if (!doc) {
    velto::cad::DeskWithName(3, this);
    return false;
  }
  if (doc->GetDocument().IsNull()) {
    ReportError("OCAssembly::Verify : imposible to retrieve OCAF document"_kv);
    return false;
  }
  auto b = std::make_unique<Binding>();
  b->label = velto::cad::LabelOf(*doc, velto::cad::EntryParameter(this));
  b->shapeLabel = b->label;
  if (b->label.IsNull() ||
      (!XCAFDoc_ShapeTool::IsAssembly(b->label) && !XCAFDoc_ShapeTool::GetReferredShape(b->label, b->shapeLabel)) ||
      !doc->GetShape(b->shapeLabel, b->shape)) {
    velto::cad::DeskWithName(3, this);
    return false;
  }
  document = doc;
  binding = std::move(b);
  return true;
}

bool OCAssembly::Build() {
  try {
    return BuildFromDocument();
  } catch (const Standard_Failure&) {
    velto::cad::DeskWithName(3, this);
    return false;
  }
}

bool OCAssembly::BuildFromDocument() {
  if (!Verify()) return false;
  project* prj = GetCurrentProject();
  if (!definingNode) {
    auto* node = new mvkNodeConst(false, true);
    node->SetConstPlacement(velto::cad::LocationToTrans(XCAFDoc_ShapeTool::GetLocation(binding->label), 0.001));
    SetDefiningNode(node);
    AddWorker(node);
    mvkPassport::MarkAnonymous(node, true);
    if (mvkPassport* owner = GetOwner()) owner->SetChild(node, false);
    if (mvkPassport* host = GetContainer()) host->RegisterWorker(node);
    node->Build();
    if (prj) prj->InsertBefore(this, node);
  }
  if (prj && !IsInProject()) prj->Insert(this);
  if (!GetTableObject()) SetTableObject(new mvkTableName);
  BuildComponents();
  return true;
}

bool OCAssembly::BuildComponents() {
  if (!binding || !document) return false;
  TDF_LabelSequence components;
  XCAFDoc_ShapeTool::GetComponents(binding->shapeLabel, components, false);
  return MakeMembers(this, *document, components, false);
}

vector3 OCAssembly::GetPosition() { return GetRelativeTrans(nullptr, this).origin; }

void OCAssembly::RemoveFromDocument() {
  if (!binding || !document) return;
  const Handle(XCAFDoc_ShapeTool)& shapes = document->GetRootNode();
  if (XCAFDoc_ShapeTool::IsComponent(binding->label))
    shapes->RemoveComponent(binding->label);
  else
    shapes->RemoveShape(binding->label);
  shapes->UpdateAssemblies();
}

namespace velto::cad {

namespace {

void ReleaseDocument(cadbridge::ExDoc* doc) { delete doc; }

// Makes the assembly's members from the document: the components of its one free assembly shape, or
// else every free shape.
bool BuildFromCadDocument(assembly* a, const cadbridge::ExDoc& doc) {
  TDF_LabelSequence free;
  doc.GetRootNode()->GetFreeShapes(free);
  TDF_LabelSequence labels;
  if (free.Length() == 1 && XCAFDoc_ShapeTool::IsAssembly(free.Value(1)))
    XCAFDoc_ShapeTool::GetComponents(free.Value(1), labels, false);
  else
    labels = free;
  return MakeMembers(a, doc, labels, true);
}

}  // namespace

bool ReadCadDocument(assembly* a, const kvstring& path) {
  // The geometry kernel tells of a document it cannot make sense of by throwing: whatever it throws
  // while the document is opened and its members made refuses the file, and never ends the program.
  try {
    auto doc = std::make_unique<cadbridge::ExDoc>(path);
    if (!doc->Perform()) {
      GetInfoDesk()->Add(3300, 6, path);
      return false;
    }
    a->SetCadDocument(doc.release(), ReleaseDocument);
    a->SetTableObject(new mvkTableName);
    if (!BuildFromCadDocument(a, *a->GetCadDocument())) {
      GetInfoDesk()->Add(3300, 1, path);
      return false;
    }
    // A document cut short in front of its labels reads as one without parts: told at once, since the
    // reading goes on and nothing else would show it.
    TDF_LabelSequence free;
    a->GetCadDocument()->GetRootNode()->GetFreeShapes(free);
    if (free.IsEmpty()) {
      GetInfoDesk()->Add(3300, 62, path);
      GetInfoDesk()->Flush();
    }
    return true;
  } catch (const Standard_Failure&) {
    GetInfoDesk()->Add(3300, 6, path);
    return false;
  }
}

namespace {
const std::vector<velto::model::ClassMakerEntry> kMakers = {
    {"OCAssembly", velto::model::MakeDefault<OCAssembly>},
    {"mvkImportedSolid", velto::model::MakeDefault<mvkImportedSolid>},
};
}  // namespace

void InstallCadMakers() {
  velto::model::SetClassMakers(kMakers);
  velto::model::ModelLinks& links = velto::model::GetModelLinks();
  links.readCadDocument = ReadCadDocument;
  links.saveCadDocument = [](assembly* a) { return a->GetCadDocument() && a->GetCadDocument()->Save(); };
  links.removeImportedObject = [](mvkPassport* obj) {
    if (auto* s = dynamic_cast<mvkImportedSolid*>(obj))
      s->RemoveFromDocument();
    else if (auto* a = dynamic_cast<OCAssembly*>(obj))
      a->RemoveFromDocument();
  };
}

const std::vector<std::string>& CadMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(kMakers);
  return names;
}

}  // namespace velto::cad
