#include "cadbridge/Translator.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include <IGESCAFControl_Reader.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_WorkSession.hxx>

#include "cadbridge/ChildRun.h"
#include "cadbridge/Text.h"

namespace cadbridge {

namespace {

std::filesystem::path FsPath(const kvstring& path) { return std::filesystem::path(path.ToUtf8()); }

// How the reading child ends.
constexpr int kReadDone = 0;
constexpr int kReadRefused = 10;
constexpr int kReadNoShapes = 11;
constexpr int kReadNotStored = 12;

// Scratch documents of this process are numbered.
int scratchCounter = 0;

// The kernel's file reader under a document reader (the IGES one is its own).
XSControl_Reader& BaseReader(STEPCAFControl_Reader& r) { return r.ChangeReader(); }
XSControl_Reader& BaseReader(IGESCAFControl_Reader& r) { return r; }

}  // namespace

Translator::Translator() : application(ExApp::GetApplication()) {
  application->NewDocument(kDocumentFormat, document);
}

Translator::~Translator() {
  try {
    CloseDocument();
  } catch (const Standard_Failure&) {
  }
}

kvstring Translator::DocumentPathOf(const kvstring& source) {
  std::filesystem::path p = FsPath(source);
  p.replace_extension(std::string(".") + kDocumentExtension);
  return kvstring::FromUtf8(p.string());
}

template <class Reader>
bool Translator::Read(const kvstring& path) {
  failure = Failure::Missing;
  if (document.IsNull() || path.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FsPath(path), ec)) return false;
  const std::uintmax_t bytes = std::filesystem::file_size(FsPath(path), ec);
  // The child reads the file into its copy of the document and stores the result in a scratch
  // document, which this process then opens in place of its own.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path(ec) /
      ("velto-cad-" + std::to_string(::getpid()) + "-" + std::to_string(++scratchCounter) + "." +
       kDocumentExtension);
  const TCollection_ExtendedString scratchName(scratch.string().c_str(), Standard_True);
  Handle(TDocStd_Document) mine = document;
  const Handle_ExApp app = application;
  // A read time that grows with the file: a minute, and a second more for every 20 KB.
  const auto limit = std::chrono::milliseconds(60000 + bytes / 20);
  const int code = RunInChild(
      [&] {
        Reader reader;
        reader.SetColorMode(true);
        reader.SetNameMode(true);
        reader.SetLayerMode(true);
        if (reader.ReadFile(path.ToUtf8().c_str()) != IFSelect_RetDone) return kReadRefused;
        const XSControl_Reader& base = BaseReader(reader);
        base.PrintCheckLoad(false, IFSelect_ItemsByEntity);
        if (!reader.Transfer(mine)) return kReadRefused;
        base.PrintStatsTransfer(2, 1);
        TDF_LabelSequence roots;
        XCAFDoc_DocumentTool::ShapeTool(mine->Main())->GetFreeShapes(roots);
        bool any = false;
        for (int i = 1; i <= roots.Length() && !any; ++i) {
          TopoDS_Shape shape;
          any = XCAFDoc_ShapeTool::GetShape(roots(i), shape) && !shape.IsNull();
        }
        if (!any) return kReadNoShapes;
        return app->SaveAs(mine, scratchName) == PCDM_SS_OK ? kReadDone : kReadNotStored;
      },
      limit);
  switch (code) {
    case kReadDone:
      break;
    case kReadRefused:
      failure = Failure::NotReadable;
      return false;
    case kReadNoShapes:
      failure = Failure::NoShapes;
      return false;
    default:  // crashed, hung, threw, or could not store what it read
      std::filesystem::remove(scratch, ec);
      failure = Failure::Damaged;
      return false;
  }
  Handle(TDocStd_Document) read;
  bool opened = false;
  try {
    opened = application->Open(scratchName, read) == PCDM_RS_OK && !read.IsNull();
  } catch (const Standard_Failure&) {
    opened = false;
  }
  std::filesystem::remove(scratch, ec);
  if (!opened) {
    if (!read.IsNull() && application->IsInSession(scratchName) > 0) application->Close(read);
    failure = Failure::Damaged;
    return false;
  }
  CloseDocument();
  document = read;
  failure = Failure::None;
  sourcePath = path;
  documentPath = DocumentPathOf(path);
  return true;
}

bool Translator::ReadStepFile(kvstring path) { return Read<STEPCAFControl_Reader>(path); }

bool Translator::ReadStepFile(TCollection_ExtendedString path) { return ReadStepFile(FromExtended(path)); }

bool Translator::ReadIgesFile(kvstring path) { return Read<IGESCAFControl_Reader>(path); }

bool Translator::ReadIgesFile(TCollection_ExtendedString path) { return ReadIgesFile(FromExtended(path)); }

bool Translator::Save(bool replace) {
  if (document.IsNull() || documentPath.empty()) return false;
  std::error_code ec;
  if (!replace && documentPath != savedPath && std::filesystem::exists(FsPath(documentPath), ec)) return false;
  try {
    if (application->SaveAs(document, ToExtended(documentPath)) != PCDM_SS_OK) return false;
  } catch (const Standard_Failure&) {
    return false;
  }
  savedPath = documentPath;
  return true;
}

bool Translator::SaveAs(kvstring newPath, bool replace) {
  documentPath = std::move(newPath);
  return Save(replace);
}

void Translator::CloseDocument() {
  if (document.IsNull() || application.IsNull()) return;
  if (document->IsOpened()) application->Close(document);
}

}  // namespace cadbridge
