#include "platform/SharedLibrary.h"

#include <QtCore/QLibrary>

namespace platform {

SharedLibrary::SharedLibrary() : library_(std::make_unique<QLibrary>()) {
  library_->setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

SharedLibrary::~SharedLibrary() { Unload(); }

bool SharedLibrary::Load(const std::string& path) {
  library_->setFileName(QString::fromStdString(path));
  loaded_ = library_->load();
  error_ = loaded_ ? std::string() : library_->errorString().toStdString();
  return loaded_;
}

void* SharedLibrary::Resolve(const char* name) {
  QFunctionPointer entry = loaded_ && name ? library_->resolve(name) : nullptr;
  error_.clear();
  if (!entry) {
    // The loader's words when they name the export; else the export and the file are named here.
    error_ = library_->errorString().toStdString();
    if (!name || error_.find(name) == std::string::npos)
      error_ = FileName() + ": no export \"" + (name ? name : "") + "\"" + (loaded_ ? "" : " (the library is not loaded)");
  }
  return reinterpret_cast<void*>(entry);
}

bool SharedLibrary::Unload() {
  if (!loaded_) return false;
  // The file stays in memory while another object holds it: this one no longer does.
  library_->unload();
  loaded_ = false;
  return true;
}

bool SharedLibrary::IsLoaded() const { return loaded_; }

std::string SharedLibrary::FileName() const { return library_->fileName().toStdString(); }

}  // namespace platform
