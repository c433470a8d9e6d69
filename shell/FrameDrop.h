// Project files dropped on the frame: a single "vlr", "tbl", "vbp" or "vpp" file (the extension in any
// letter case) opens in a new document. Drops are refused while a modal step runs (the welcome dialog, a
// file dialog) or an object editor is open, while the current project is in its research, and for the
// file the current project was read from.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinDragDrop.h"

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

  HWND window_;
  int count_ = 0;
};

// The single dropped file when it is one of the accepted kinds; empty for anything else (several files,
// another extension, a name the program's texts cannot hold).
kvstring GetDroppedFileName(IDataObject* data);

// The frame's target, made with the frame and deleted before it.
void CreateFrameDropTarget(HWND frame);
void DeleteFrameDropTarget();
