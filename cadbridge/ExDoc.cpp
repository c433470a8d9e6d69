#include "cadbridge/ExDoc.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <map>
#include <string>
#include <thread>

#include <Standard_Failure.hxx>
#include <TDataStd_Name.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_DocumentTool.hxx>

#include "cadbridge/ExApp.h"
#include "cadbridge/Text.h"

namespace cadbridge {

namespace {

// Number of wrappers holding each open document, by path. Only the interface thread uses documents.
std::map<std::string, int>& Holders() {
  static std::map<std::string, int> holders;
  return holders;
}

// The kernel's binary reader trusts the file: an empty, truncated or damaged document can make it read
// through invalid memory. A document is therefore first read in a child process; only a file that the
// child reads cleanly, within a time limit that grows with the file, is opened here.
bool ReadsCleanly(const Handle_ExApp& app, const TCollection_ExtendedString& file, std::uintmax_t bytes) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    int code = 1;
    try {
      Handle(TDocStd_Document) doc;
      if (app->Open(file, doc) == PCDM_RS_OK && !doc.IsNull()) code = 0;
    } catch (...) {
    }
    ::_exit(code);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(1) + std::chrono::milliseconds(bytes / 100);
  auto pause = std::chrono::microseconds(200);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 || Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
        if (ec || !ReadsCleanly(app, file, bytes) || app->Open(file, doc) != PCDM_RS_OK) {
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
