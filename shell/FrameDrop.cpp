#include "shell/FrameDrop.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/catalogue/ObjectStruct.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorTables.h"
#include "plots/TableViewer.h"
#include "shell/FrameCommands.h"
#include "shell/Startup.h"
#include "ui/BenchWindow.h"
#include "ui/ViewPicker.h"

#include <memory>

namespace {

using velto::kinds::kAssemblyType;
using velto::kinds::kNodeType;
using velto::kinds::kStringType;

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

bool VeltoDropTarget::TakesProjectFile(const kvstring& name) {
  manager* m = GetCurrentManager();
  return !name.IsEmpty() && !(m && m->IsProjectBusy()) && !(m && name == m->GetFileName());
}

HRESULT VeltoDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  if (DropsRefused()) return E_UNEXPECTED;
  if (!TakesProjectFile(GetDroppedFileName(data))) return E_INVALIDARG;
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

// ===== 3-D views =====

BenchDropTarget::BenchDropTarget(HWND window, velto::ui::BenchWindow& view) : VeltoDropTarget(window), view_(view) {}

HRESULT BenchDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  if (DropsRefused()) return E_UNEXPECTED;
  if (!TakesProjectFile(GetDroppedFileName(data))) return E_INVALIDARG;
  // What the drop makes stands on a node: the bars offer that kind meanwhile.
  if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, kNodeType, -1);
  if (effect) *effect = DROPEFFECT_COPY;
  return S_OK;
}

mvkPassport* BenchDropTarget::ObjectAt(POINTL point) {
  POINT p{point.x, point.y};
  ScreenToClient(window_, &p);
  const velto::ui::ViewPicker picker(view_, kNodeType, p.x, p.y - view_.GetPictureTop(), -1, false);
  return picker.GetCurrent();
}

HRESULT BenchDropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
  // The object the sub-assembly would stand on is highlighted; away from every one, nothing is.
  mvkPassport* under = ObjectAt(point);
  mvkImage* image = under && under->IsKindOf(1) ? under->GetImage() : nullptr;
  if (view_.GetHighlighted() != image) {
    view_.Highlight(image);
    if (!image && kvShell) kvShell->SendAll(velto::broadcast::kHighlightCleared, 0, 0);
  }
  if (effect) *effect = DROPEFFECT_COPY;
  return S_OK;
}

HRESULT BenchDropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  const kvstring name = GetDroppedFileName(data);
  if (effect) *effect = DROPEFFECT_COPY;
  if (name.IsEmpty()) return E_INVALIDARG;
  mvkPassport* on = view_.GetHighlighted();
  if (!on || !GetObjectStruct()->IsCompatible(kNodeType, on->GetType(false), on)) on = ObjectAt(point);
  manager* m = view_.GetManager();
  // Nothing under the drop point: nothing is made, and the drop is still taken.
  if (on && m && m->GetProject()) AddSubAssemblyFromFile(m->GetProject(), name, on);
  return S_OK;
}

bool AddSubAssemblyFromFile(project* prj, const kvstring& fileName, mvkPassport* on) {
  assembly* root = prj ? prj->GetRoot() : nullptr;
  auto* text = dynamic_cast<mvkString*>(project::MakeObject(kStringType, 2));
  auto* a = dynamic_cast<assembly*>(project::MakeObject(kAssemblyType, 2));
  if (!root || !text || !a || a->GetParameterCount() < 3) {
    delete text;
    delete a;
    return false;
  }
  auto* flag = new mvkFLAG(8, 0);
  flag->Set(22);
  text->SetString(fileName);
  mvkPassport::MarkAnonymous(flag, true);
  mvkPassport::MarkAnonymous(text, false);
  for (mvkPassport* obj : {static_cast<mvkPassport*>(text), static_cast<mvkPassport*>(flag), static_cast<mvkPassport*>(a)}) {
    root->SetChild(obj, false);
    root->RegisterWorker(obj);
    prj->Insert(obj);
  }
  a->SetParameter(0, text, true);
  a->SetParameterChecked(1, on, kNodeType, true);
  a->SetParameter(static_cast<std::int16_t>(a->GetParameterCount() - 1), flag, true);
  kvstring name;
  mvkTableName* table = root->GetTableObject();
  prj->GenerateName(name, table, kAssemblyType);
  if (table) table->Add(name, a, false);
  if (!a->Build()) {
    // Nothing of it stays: the assembly and the objects made for it go again.
    prj->Remove(a);
    prj->Remove(flag);
    prj->Remove(text);
    if (kvShell) kvShell->SendAll(velto::broadcast::kManyChanged, 0, 0);
    if (InfoDesk* desk = GetInfoDesk()) desk->Flush();
    return false;
  }
  if (kvShell) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(a)));
  if (manager* m = prj->GetManager()) m->SetModified(true);
  return true;
}

// ===== Monitors =====

MonitorDropTarget::MonitorDropTarget(HWND window, velto::monitors::monitor& owner)
    : VeltoDropTarget(window), monitor_(owner) {}

namespace {
kvstring DroppedTable(IDataObject* data) {
  const kvstring name = GetDroppedFileName(data);
  return velto::plots::IsTableFileName(name) ? name : kvstring();
}
}  // namespace

HRESULT MonitorDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  if (DropsRefused()) return E_UNEXPECTED;
  if (DroppedTable(data).IsEmpty()) return E_INVALIDARG;
  if (effect) *effect = DROPEFFECT_COPY;
  return S_OK;
}

HRESULT MonitorDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_COPY;
  return S_OK;
}

HRESULT MonitorDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  const kvstring name = DroppedTable(data);
  if (effect) *effect = DROPEFFECT_COPY;
  if (name.IsEmpty() || !velto::monitors::DrawTableFile(monitor_.GetWindow(), name)) return E_INVALIDARG;
  return S_OK;
}

void CreateFrameDropTarget(HWND frame) {
  if (!g_frameTarget && frame && IsWindow(frame)) g_frameTarget = std::make_unique<VeltoDropTarget>(frame);
  velto::ui::BenchWindow::DropTargetMaker() = [](velto::ui::BenchWindow& view) -> std::unique_ptr<IDropTarget> {
    return std::make_unique<BenchDropTarget>(view.GetWindow(), view);
  };
  velto::monitors::monitor::DropTargetMaker() = [](velto::monitors::monitor& m) -> std::unique_ptr<IDropTarget> {
    return std::make_unique<MonitorDropTarget>(m.GetWindow(), m);
  };
}

void DeleteFrameDropTarget() {
  g_frameTarget.reset();
  velto::ui::BenchWindow::DropTargetMaker() = nullptr;
  velto::monitors::monitor::DropTargetMaker() = nullptr;
}
