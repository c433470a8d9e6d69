#include "cadbridge/Translator.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>

#include <IGESCAFControl_Reader.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <XSControl_WorkSession.hxx>

#include "cadbridge/Text.h"

namespace cadbridge {

namespace {

std::filesystem::path FsPath(const kvstring& path) { return std::filesystem::path(path.ToUtf8()); }

// The kernel's file reader under a document reader (the IGES one is its own).
XSControl_Reader& BaseReader(STEPCAFControl_Reader& r) { return r.ChangeReader(); }
XSControl_Reader& BaseReader(IGESCAFControl_Reader& r) { return r; }

// The kernel's STEP and IGES readers trust the file: a truncated or damaged one can make them read
// through invalid memory or abort. A file is therefore first read and transferred in a child process;
// only a file that the child reads cleanly, within a time limit that grows with the file, is read here.
template <class Reader>
bool TranslatesCleanly(const Handle_ExApp& application, const std::string& file, std::uintmax_t bytes) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    int code = 1;
    try {
      Handle(TDocStd_Document) doc;
      application->NewDocument(kDocumentFormat, doc);
      Reader reader;
      reader.SetColorMode(true);
      reader.SetNameMode(true);
      reader.SetLayerMode(true);
      if (reader.ReadFile(file.c_str()) == IFSelect_RetDone && reader.Transfer(doc)) code = 0;
    } catch (...) {
    }
    ::_exit(code);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(10) + std::chrono::milliseconds(bytes / 20);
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
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
  if (document.IsNull() || path.empty()) return false;
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FsPath(path), ec)) return false;
    const std::uintmax_t bytes = std::filesystem::file_size(FsPath(path), ec);
    // A damaged file is refused here rather than taking the program down.
    if (ec || !TranslatesCleanly<Reader>(application, path.ToUtf8(), bytes)) return false;
    Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    reader.SetLayerMode(true);
    if (reader.ReadFile(path.ToUtf8().c_str()) != IFSelect_RetDone) return false;
    const XSControl_Reader& base = BaseReader(reader);
    base.PrintCheckLoad(false, IFSelect_ItemsByEntity);
    if (!reader.Transfer(document)) return false;
    base.PrintStatsTransfer(2, 1);
  } catch (const Standard_Failure&) {
    return false;
  }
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
