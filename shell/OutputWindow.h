// The output window: the program's log of messages. Every flushed desk message and every programming
// error becomes one line of a list box. The window is either a docked strip across the frame under the
// main tool bar or an MDI child window; the list box survives the switches and is moved between them.
//
// Lines may come from any thread. Before the list box exists they wait in a pending list; afterwards a
// line from another thread is also put in the pending list and the UI thread is asked, by a posted
// message, to move it into the list box. The pending list is guarded, so no line is lost or doubled.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinControls.h"
#include "desk/WindowShell.h"

#include <deque>
#include <mutex>

class OutputWindow {
 public:
  OutputWindow(HWND frame, HINSTANCE instance);
  ~OutputWindow();
  OutputWindow(const OutputWindow&) = delete;
  OutputWindow& operator=(const OutputWindow&) = delete;

  void AddLine(const char* text);
  // Empties the list and the pending lines.
  void Clear();
  // Removes the latest line with that text (shown or waiting); false when there is none.
  bool RemoveLastLine(const char* text);
  // Shows the window in its current form, creating that form when needed, or hides it.
  void Show(bool show);
  bool IsVisible() const;
  // The docked strip when docked, else the MDI child.
  HWND GetWindow() const { return docked_ ? dockWindow_ : mdiChild_; }
  // Switches between the docked and the MDI form.
  void ToggleForm();
  // The frame's width changed.
  void ResizeDock(int width);
  // Text, enabling and check mark of the commands 2201, 2203 and 2204 in a menu.
  void PrepareMenu(HMENU menu);
  void CreateListBox(int width, int height, HWND parent);

  HWND GetDockWindow() const { return dockWindow_; }
  HWND GetMdiChild() const { return mdiChild_; }
  HWND GetListBox() const { return listBox_; }
  bool IsDocked() const { return docked_; }
  // Lines still waiting for the list box.
  int PendingCount() const;
  // Whether a line shown or waiting to be shown reports an error (its text begins with the error
  // marker, a Latin or Cyrillic "E").
  bool HoldsError() const;
  // The UI thread moves the pending lines into the list box.
  void MovePendingLines();

  // The message table of the kind "VeltoOutputWindow" (the MDI form).
  static const MessageWorker* KindTable();

  // Internal: the windows report their going.
  void DockDestroyed() { dockWindow_ = nullptr; }
  void MdiDestroyed() { mdiChild_ = nullptr; }

 private:
  void AddToList(const char* text);
  int TopOfDock() const;

  HWND frame_ = nullptr;
  HWND dockWindow_ = nullptr;
  HWND client_ = nullptr;
  HWND mdiChild_ = nullptr;
  HWND listBox_ = nullptr;
  bool docked_ = true;
  HFONT font_ = nullptr;
  mutable std::mutex pendingMutex_;
  std::deque<kvstring> pending_;
  bool drainPosted_ = false;
};

// The single output window object; null before the frame's bars are made and after they are gone.
OutputWindow* GetOutputWindow();

// Window procedures of the output window.
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DockWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
