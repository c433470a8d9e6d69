#include "cadbridge/ExDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <map>
#include <string>

#include <BRep_Tool.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Quantity_Color.hxx>
#include <Standard_Failure.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_DocumentTool.hxx>

#include "cadbridge/ChildRun.h"
#include "cadbridge/ExApp.h"
#include "cadbridge/Text.h"

namespace cadbridge {

namespace {

// Number of wrappers holding each open document, by path. Only the interface thread uses documents.
std::map<std::string, int>& Holders() {
  static std::map<std::string, int> holders;
  return holders;
}

// The labels below a shape agree with what it is: those of an assembly that hold anything are its
// components, each a reference to a part; those of a part are its sub-shapes, none a reference. A damaged
// byte that takes a component's reference or an assembly's mark breaks that, and the document would
// read with parts missing and nothing to tell it.
bool ChildrenAgree(const TDF_Label& label) {
  const bool assembly = XCAFDoc_ShapeTool::IsAssembly(label);
  for (TDF_ChildIterator it(label); it.More(); it.Next()) {
    const TDF_Label child = it.Value();
    const bool reference = XCAFDoc_ShapeTool::IsReference(child);
    if (assembly ? !reference && child.NbAttributes() > 0 : reference) return false;
  }
  return true;
}

// Walks what the program reads of a document: the free shapes and, through references and assembly
// components, every shape below them, with their names, colours, placements and sub-shapes. False for a
// structure the program could not use: an assembly that holds itself, or nesting deeper than any real
// assembly. A damaged document may instead crash the walk, which is why it runs in a child.
bool WalkShapes(const Handle(XCAFDoc_ShapeTool)& shapes, const Handle(XCAFDoc_ColorTool)& colors,
                const TDF_LabelSequence& labels, int depth) {
  constexpr int kDeepest = 64;
  if (depth > kDeepest) return false;
  for (int i = 1; i <= labels.Length(); ++i) {
    TDF_Label label = labels.Value(i);
    if (label.IsNull()) return false;
    (void)XCAFDoc_ShapeTool::GetLocation(label);
    if (XCAFDoc_ShapeTool::IsReference(label)) {
      TDF_Label referred;
      if (!XCAFDoc_ShapeTool::GetReferredShape(label, referred) || referred.IsNull()) return false;
      // A part that a component refers to is no free shape: one that reads as free lost its side of the
      // tie, and would show as a part of its own beside the assembly.
      if (referred == label || XCAFDoc_ShapeTool::IsFree(referred)) return false;
      label = referred;
    }
    if (!ChildrenAgree(label)) return false;
    Handle(TDataStd_Name) name;
    if (label.FindAttribute(TDataStd_Name::GetID(), name) && !name.IsNull()) (void)name->Get().Length();
    Quantity_Color colour;
    if (!colors.IsNull()) (void)colors->GetColor(label, XCAFDoc_ColorSurf, colour);
    TopoDS_Shape shape;
    if (XCAFDoc_ShapeTool::GetShape(label, shape) && !shape.IsNull()) {
      for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        TopLoc_Location where;
        (void)BRep_Tool::Surface(TopoDS::Face(e.Current()), where);
      }
      for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
        TopLoc_Location where;
        Standard_Real first = 0, last = 0;
        (void)BRep_Tool::Curve(TopoDS::Edge(e.Current()), where, first, last);
      }
    }
    if (XCAFDoc_ShapeTool::IsAssembly(label)) {
      TDF_LabelSequence components;
      XCAFDoc_ShapeTool::GetComponents(label, components, false);
      if (!WalkShapes(shapes, colors, components, depth + 1)) return false;
    }
  }
  return true;
}

// Takes what the kernel's reader tells while it reads, in place of printing it: a warning or worse means
// that it passed over part of the document (an attribute of an unknown kind, one it could not read), and
// the document it answers then lacks what the file holds.
class ReadDamage : public Message_Printer {
 public:
  bool Told() const { return told; }

 protected:
  void send(const TCollection_AsciiString&, const Message_Gravity gravity) const override {
    if (gravity >= Message_Warning) told = true;
  }

 private:
  mutable bool told = false;
};

// The kernel's reader of a file by its path passes over what it cannot read of the file's head: a
// document cut inside it opens as one without parts. Its reader of a stream refuses such a head, so a
// document is read from a stream first; the whole of it must read.
bool StreamReads(const Handle_ExApp& app, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Handle(TDocStd_Document) doc;
  const bool read = app->Open(in, doc) == PCDM_RS_OK && !doc.IsNull();
  if (!doc.IsNull() && app->CanClose(doc) == CDM_CCS_OK) app->Close(doc);
  return read;
}

// The kernel's binary reader trusts the file: an empty, truncated or damaged document can make it read
// through invalid memory, and a damaged label structure can do the same to the code that walks it. A
// document is therefore first read and walked in a child process; only a file that the child reads
// whole and walks cleanly, within a time limit that grows with the file, is opened here.
bool ReadsCleanly(const Handle_ExApp& app, const kvstring& path, std::uintmax_t bytes) {
  const auto limit = std::chrono::seconds(2) + std::chrono::milliseconds(bytes / 100);
  const TCollection_ExtendedString file = ToExtended(path);
  return RunInChild(
             [&] {
               const Handle(ReadDamage) damage = new ReadDamage;
               for (const Handle(Message_Messenger)& m : {Message::DefaultMessenger(), app->MessageDriver()}) {
                 m->ChangePrinters().Clear();
                 m->AddPrinter(damage);
               }
               if (!StreamReads(app, path.ToUtf8()) || damage->Told()) return 1;
               Handle(TDocStd_Document) doc;
               if (app->Open(file, doc) != PCDM_RS_OK || doc.IsNull()) return 1;
               const TDF_Label main = doc->Main();
               const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(main);
               if (shapes.IsNull()) return 1;
               TDF_LabelSequence free;
               shapes->GetFreeShapes(free);
               return WalkShapes(shapes, XCAFDoc_DocumentTool::ColorTool(main), free, 0) && !damage->Told() ? 0 : 1;
             },
             std::chrono::duration_cast<std::chrono::milliseconds>(limit)) == 0;
}

}  // namespace

ExDoc::ExDoc() = default;

ExDoc::ExDoc(kvstring p) : path(std::move(p)) {}

ExDoc::ExDoc(Handle(TDocStd_Document) doc) : document(std::move(doc)) {}

ExDoc::~ExDoc() { Release(); }

void ExDoc::Release() {
  if (!opened) return;
  opened = false;
  auto& holders = Holders();
  const auto it = holders.find(path.str());
  if (it != holders.end() && --it->second > 0) return;  // another wrapper still uses the document
  if (it != holders.end()) holders.erase(it);
  try {
    const Handle_ExApp app = ExApp::GetApplication();
    if (!document.IsNull() && app->IsInSession(ToExtended(path)) > 0) app->Close(document);
  } catch (const Standard_Failure&) {
  }
}

void ExDoc::Init(kvstring newPath) {
  if (newPath == path) return;
  Release();
  path = std::move(newPath);
}

bool ExDoc::Perform() {
  if (path.empty()) return false;
  try {
    if (document.IsNull()) {
      const Handle_ExApp app = ExApp::GetApplication();
      const TCollection_ExtendedString file = ToExtended(path);
      Handle(TDocStd_Document) doc;
      if (const int index = app->IsInSession(file); index > 0) {
        app->GetDocument(index, doc);
      } else {
        // Anything but a clean read is a failure: a foreign, damaged or truncated file is refused.
        std::error_code ec;
        const std::uintmax_t bytes = std::filesystem::file_size(path.ToUtf8(), ec);
        if (ec || !ReadsCleanly(app, path, bytes) || app->Open(file, doc) != PCDM_RS_OK) {
          if (!doc.IsNull() && app->IsInSession(file) > 0) app->Close(doc);
          return false;
        }
      }
      if (doc.IsNull()) return false;
      document = doc;
    }
    if (!opened && !path.empty() && ExApp::GetApplication()->IsInSession(ToExtended(path)) > 0) {
      opened = true;
      ++Holders()[path.str()];
    }
    const TDF_Label main = document->Main();
    shapeTool = XCAFDoc_DocumentTool::ShapeTool(main);
    colorTool = XCAFDoc_DocumentTool::ColorTool(main);
    rootLabel = main;
    shapesLabel = XCAFDoc_DocumentTool::ShapesLabel(main);
    colorsLabel = XCAFDoc_DocumentTool::ColorsLabel(main);
    layersLabel = XCAFDoc_DocumentTool::LayersLabel(main);
    dgtsLabel = XCAFDoc_DocumentTool::DGTsLabel(main);
    materialsLabel = XCAFDoc_DocumentTool::MaterialsLabel(main);
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

bool ExDoc::GetShape(const TDF_Label& label, TopoDS_Shape& out) const {
  if (label.IsNull()) return false;
  return XCAFDoc_ShapeTool::GetShape(label, out);
}

bool ExDoc::GetReferredShape(TDF_Label label, TDF_Label& out) const {
  if (label.IsNull()) return false;
  return XCAFDoc_ShapeTool::GetReferredShape(label, out);
}

bool ExDoc::IsComponent(TDF_Label label) const {
  return !label.IsNull() && XCAFDoc_ShapeTool::IsComponent(label);
}

TopLoc_Location ExDoc::GetLocation(const TDF_Label& label) const {
  if (label.IsNull()) return {};
  TDF_Label target = label;
  TDF_Label referred;
  if (XCAFDoc_ShapeTool::GetReferredShape(target, referred)) target = referred;
  return XCAFDoc_ShapeTool::GetLocation(target);
}

int ExDoc::GetKvstringFromLabel(TDF_Label label, kvstring& out) const {
  Handle(TDataStd_Name) name;
  if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), name)) return 0;
  out = name.IsNull() ? kvstring() : FromExtended(name->Get());
  return 1;
}

kvstring ExDoc::ReplaceMinus(const kvstring& name) {
  kvstring out = name;
  for (char& c : out.str()) {
    if (c == '-' || c == '.' || c == ' ' || c == '/' || c == '(' || c == ')') c = '_';
  }
  return out;
}

bool ExDoc::Save() {
  if (document.IsNull()) return false;
  try {
    return ExApp::GetApplication()->Save(document) == PCDM_SS_OK;
  } catch (const Standard_Failure&) {
    return false;
  }
}

}  // namespace cadbridge
