// Files dragged onto windows: a window registers a drop target, and the layer turns Qt's drag and drop
// events of the window's widget (and of its children that take no drops themselves) into the target's
// calls. Only drags that carry local files are offered; their names are handed over in UTF-8. A window
// whose target refuses a drag keeps it with no action: the windows that hold it are not asked.
//
// Everything here runs on the UI thread.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;

// The dragged data: the files of the drag. Counted references; the layer's object goes with its last one.
class IDataObject {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The dragged local files (full names, UTF-8), in the order of the drag.
  virtual std::vector<std::string> GetFiles() const = 0;

 protected:
  virtual ~IDataObject() = default;
};

// A window's drop target. S_OK takes the drag (or the drop) with the effect written to *effect; any
// other result refuses it. The point is in screen coordinates.
class IDropTarget {
 public:
  virtual ~IDropTarget() = default;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

// The target of a window (not owned; the owner revokes it before it goes). A second registration of
// the same window is refused (false).
bool RegisterDragDrop(HWND window, IDropTarget* target);
bool RevokeDragDrop(HWND window);

namespace platform {

// What a drag of files over a window came to.
struct DropOutcome {
  bool entered = false;  // the drag was taken
  bool dropped = false;  // the drop was taken
  DWORD effect = DROPEFFECT_NONE;
};
// Drags the files over the window at its client point (x, y) and, when the drag is taken, drops them,
// through the same Qt events a drag from the desktop sends to the window's widget (tests).
DropOutcome DragFilesOnto(HWND window, const std::vector<std::string>& files, int x = 10, int y = 10);

}  // namespace platform
