// The 3-D view of a project: an MDI child window of the "bench" kind with a 3-D display on it that
// shows the project's model. It opens with the project and follows it: a change of an object rebuilds
// the scene, every output step of a run (and the research of a journal) draws the model where it is
// now, and a resize fits the picture anew. The view is drawn while the run thread waits for the
// broadcast to be handled, so every picture shows one state of the model.
#pragma once

#include "desk/WindowShell.h"

#include <functional>
#include <memory>

class manager;
class mvkImage;

namespace velto::render {
class Display3D;
}

namespace velto::ui {

class BenchWindow : public kvWindow {
 public:
  ~BenchWindow() override;
  // Opens the 3-D view of the current project in the frame's client area (one per project; an open
  // one is activated instead); null without a project or a client area.
  static BenchWindow* Open();
  // The message table of the "bench" window kind.
  static const MessageWorker* KindTable();
  // The 3-D view of the manager's project, or null.
  static BenchWindow* Find(manager* m);

  HWND GetWindow() const { return window_; }
  velto::render::Display3D& GetDisplay() { return *display_; }
  // Collects the project's visible objects anew and draws them, the view fitted to them.
  void Rebuild(bool fit);
  // Draws the model as it is now.
  void Redraw();
  // Whether a picture has been drawn on the window since it opened.
  bool HasPicture() const { return drawn_; }
  // Opens the display settings of the view (a modal sheet) and applies what the user chose.
  void EditSettings();
  // Called after every picture a view draws (tests and recordings look at what was drawn).
  static std::function<void(BenchWindow&)>& DrawObserver();

  // Handlers of the kind's messages.
  LRESULT OnSize();
  LRESULT OnTimer(UINT_PTR id);
  LRESULT OnModel(UINT message);

 private:
  explicit BenchWindow(HWND window);
  void Collect(mvkImage* object);
  // Whether the view's project is still open.
  bool HasProject() const;
  // The project closes: the view lets go of its objects and its window goes.
  void Close();

  HWND window_;
  std::unique_ptr<velto::render::Display3D> display_;
  bool drawn_ = false;
  bool fitted_ = false;
  bool closed_ = false;
};

}  // namespace velto::ui
