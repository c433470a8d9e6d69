#include "shell/FrameDrop.h"

#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "plots/TableViewer.h"
#include "shell/FrameCommands.h"
#include "shell/Startup.h"

#include <memory>

namespace {

std::unique_ptr<VeltoDropTarget> g_frameTarget;

bool AcceptedExtension(const kvstring& name) {
  const std::string text = name.str();
  const std::size_t dot = text.rfind('.');
  const std::size_t slash = text.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const kvstring extension = kvstring(text.substr(dot + 1)).ToLower();
  return extension == "vlr" || extension == "tbl" || extension == "vbp" || extension == "vpp";
}

}  // namespace

kvstring GetDroppedFileName(IDataObject* data) {
  if (!data) return {};
  const std::vector<std::string> files = data->GetFiles();
  if (files.size() != 1) return {};
  const kvstring name = kvstring::FromUtf8(files.front());
  // A name with characters the program's texts cannot hold would name another file.
  if (name.ToUtf8() != files.front()) return {};
  return AcceptedExtension(name) ? name : kvstring();
}

VeltoDropTarget::VeltoDropTarget(HWND window) : window_(window) { RegisterDragDrop(window, this); }

VeltoDropTarget::~VeltoDropTarget() {
  if (IsWindow(window_)) RevokeDragDrop(window_);
}

bool VeltoDropTarget::DropsRefused() { return GetModalFlag() || mvkPassport::IsEditing(); }

HRESULT VeltoDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  if (DropsRefused()) return E_UNEXPECTED;
  const kvstring name = GetDroppedFileName(data);
  manager* m = GetCurrentManager();
  if (name.IsEmpty() || (m && m->IsProjectBusy()) || (m && name == m->GetFileName())) return E_INVALIDARG;
  if (effect) *effect = DROPEFFECT_MOVE;
  return S_OK;
}

HRESULT VeltoDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_MOVE;
  return S_OK;
}

HRESULT VeltoDropTarget::DragLeave() { return S_OK; }

HRESULT VeltoDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  const kvstring name = GetDroppedFileName(data);
  if (effect) *effect = DROPEFFECT_MOVE;
  if (name.IsEmpty()) return E_INVALIDARG;
  if (velto::plots::IsTableFileName(name)) {
    velto::plots::OpenTableFile(window_, name);
    return S_OK;
  }
  velto::frame::OpenInNewDocument(name);
  return S_OK;
}

void CreateFrameDropTarget(HWND frame) {
  if (!g_frameTarget && frame && IsWindow(frame)) g_frameTarget = std::make_unique<VeltoDropTarget>(frame);
}

void DeleteFrameDropTarget() { g_frameTarget.reset(); }
