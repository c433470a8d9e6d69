// Files dropped on the program's windows. On the frame a single "vlr", "tbl", "vbp" or "vpp" file (the
// extension in any letter case) opens in a new document; on a 3-D view such a file becomes a new
// sub-assembly of the project placed on the object under the drop point; on a monitor a text table
// ("tbl") is drawn over the plot when its argument has the dimension of the plot's. Drops are refused
// while a modal step runs (the welcome dialog, a file dialog) or an object editor is open; the frame and
// the views refuse them too while the current project is in its research, and for the file the current
// project was read from.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinDragDrop.h"

class mvkPassport;
class project;

namespace velto::ui {
class BenchWindow;
}
namespace velto::monitors {
class monitor;
}

class VeltoDropTarget : public IDropTarget {
 public:
  // Registers itself as the window's drop target.
  explicit VeltoDropTarget(HWND window);
  // Revokes the registration when the window still exists.
  ~VeltoDropTarget() override;
  VeltoDropTarget(const VeltoDropTarget&) = delete;
  VeltoDropTarget& operator=(const VeltoDropTarget&) = delete;

  // The count only; the owner deletes the object.
  ULONG AddRef() override { return static_cast<ULONG>(++count_); }
  ULONG Release() override { return static_cast<ULONG>(--count_); }
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

 protected:
  // The refusal common to every target: a modal step or an object editor.
  static bool DropsRefused();
  // The frame's test of a dragged project file: a name, no research, not the open project's file.
  static bool TakesProjectFile(const kvstring& name);

  HWND window_;
  int count_ = 0;
};

// A 3-D view's target: the object under the cursor that the new sub-assembly would stand on is
// highlighted while the drag moves.
class BenchDropTarget : public VeltoDropTarget {
 public:
  BenchDropTarget(HWND window, velto::ui::BenchWindow& view);
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

 private:
  // The object of the node kind under the screen point (null: none).
  mvkPassport* ObjectAt(POINTL point);
  velto::ui::BenchWindow& view_;
};

// A monitor's target: text tables only.
class MonitorDropTarget : public VeltoDropTarget {
 public:
  MonitorDropTarget(HWND window, velto::monitors::monitor& owner);
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

 private:
  velto::monitors::monitor& monitor_;
};

// A new sub-assembly read from the file, placed on `on` (an object that may stand for a node), put into
// the project and built; false (the assembly taken out again, the reasons on the desk) when it is not
// built.
bool AddSubAssemblyFromFile(project* prj, const kvstring& fileName, mvkPassport* on);

// The single dropped file when it is one of the accepted kinds; empty for anything else (several files,
// another extension, a name the program's texts cannot hold).
kvstring GetDroppedFileName(IDataObject* data);

// The frame's target, made with the frame and deleted before it; from then on every new 3-D view and
// monitor window gets its own.
void CreateFrameDropTarget(HWND frame);
void DeleteFrameDropTarget();
