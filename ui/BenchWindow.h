// A 3-D view of a project: an MDI child window of the "bench" kind with a 3-D display on it that shows
// the project's root assembly. Views are numbered 1..32 (the lowest free number; no 33rd view) and
// captioned with the number. A view follows the project: a change of an object rebuilds the scene,
// every output step of a run (and the research of a journal) draws the model where it is now, and a
// resize fits the picture anew. The view is drawn while the run thread waits for the broadcast to be
// handled, so every picture shows one state of the model.
//
// Navigation: the view turns (a trackball drag), shifts and zooms (steps of the zoom factor, the wheel,
// a rubber band), fits the scene, and levels itself to the world axes; every move is kept in the view
// record. What a left press does is the mouse mode of the view's tool bar: 0 (none) and 2 pick objects,
// 3 rotates, 4 shifts, 5 and 6 zoom in and out. A picked object is highlighted, named beside the cursor
// and in the status line; Ctrl+Z and Ctrl+Y undo and redo edits of the project.
#pragma once

#include "desk/WindowShell.h"
#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "ui/GroupAttributes.h"
#include "ui/ViewNavigation.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class IDropTarget;
class manager;
class project;
class mvkImage;
class mvkPassport;
class assembly;
class mvkVideo;
class mvkFlexBody;
class camera;

namespace velto::render {
class Display3D;
}

namespace velto::ui {

class ViewPicker;
class BenchTools;
class BenchBar;
class BodyForceView;
class TopView;
class CoordWindow;
class ViewConsole;

class BenchWindow : public kvWindow {
 public:
  // Mouse modes of the tool bar.
  enum Mode {
    kNoTool = 0, kPlacePoint = 1, kSelect = 2, kRotate = 3, kShift = 4, kZoomIn = 5, kZoomOut = 6,
    kBodyChoice = 7, kNoClickAction = 8
  };
  // Navigation states.
  enum NavState { kIdle = 0, kRotating = 1, kRubberBand = 2, kPanning = 3, kPanAnchor = 4 };
  static constexpr int kMaxViews = 32;

  ~BenchWindow() override;
  // Opens the 3-D view of the current project in the frame's client area when it has none (an open one
  // is activated instead); null without a project or a client area.
  static BenchWindow* Open();
  // Opens one more view of the current project; null (after a message box when all view numbers are in
  // use) when none can be made.
  static BenchWindow* OpenNew();
  // A view of the project on the whole screen: a top-most window of its own holding a complete view,
  // built as a view window is; null when one is being made.
  static BenchWindow* FullScreen();
  bool IsFullScreen() const { return fullScreen_; }
  // Stereo drawing on the whole screen: this view when it is the full-screen one, else a new full-screen
  // view of the project, its stereo switched on (nothing when no full-screen view can be made).
  void StereoFullScreen();
  // Opens a view of the current project that shows one flexible body alone and animates its mode shapes
  // (modeShapes) or its present deformation, with the animation's control dialog beside it
  // (FlexAnimationOpener); null when no view can be made. The view closes itself when research begins
  // while the dialog is open.
  static BenchWindow* OpenFlexBodyView(mvkFlexBody* body, bool modeShapes);
  // Opens the animation and its dialog for a view of a flexible body (installed by the dialogs; false:
  // none was opened). The dialog registers itself as a companion of the view.
  static std::function<bool(BenchWindow&, mvkFlexBody&, bool modeShapes)>& FlexAnimationOpener();
  // The commands of a flexible body's object menu: 1048 to 1051 a monitor of its modal coordinates, velocities,
  // accelerations or energies (all modes), 1052 and 1053 a view of its mode shapes or present
  // deformation. False for another command.
  static bool RunFlexBodyCommand(int command, mvkFlexBody* body);
  // The flexible body a view shows alone (null for a view of the project).
  mvkFlexBody* GetFlexBody() const { return flexBody_; }
  // A companion window of the view (the animation's dialog): closer is called once when the view loses
  // its objects or goes, while its display still stands, and must let go of the view.
  void AddCompanion(std::function<void()> closer) { companions_.push_back(std::move(closer)); }
  bool HasCompanions() const { return !companions_.empty(); }
  // A companion that went by itself is no longer closed with the view.
  void ClearCompanions() { companions_.clear(); }
  // The message table of the "bench" window kind.
  static const MessageWorker* KindTable();
  // The first open 3-D view of the manager's project, or null; all open views.
  static BenchWindow* Find(manager* m);
  static std::vector<BenchWindow*> All();
  // The lowest free view number 1..32, marked as used (0 when all are used); frees a number.
  static int AllocViewNumber();
  static void FreeViewNumber(int n);

  HWND GetWindow() const { return window_; }
  velto::render::Display3D& GetDisplay() { return *display_; }
  int GetViewNumber() const { return viewNumber_; }
  const kvstring& GetCaption() const { return caption_; }
  assembly* GetShownAssembly() const { return shown_; }
  // The assembly chosen with the assembly choice (command 2102): the view shows it from now on, and
  // again when the project is read anew (by its dotted name; empty: the root assembly).
  void ChooseAssembly();
  void ShowChosenAssembly(assembly* a);
  const kvstring& GetShownAssemblyName() const { return shownName_; }
  // Makes the view look through the camera: the tool bar takes the camera layout (with the viewing
  // angle) and goes hidden with the coordinate bar.
  void SetCamera(camera* c);
  // Collects the project's visible objects anew and draws them, the view fitted to them (fit) or not.
  void Rebuild(bool fit);
  // Draws the model as it is now.
  void Redraw();
  // Whether a picture has been drawn on the window since it opened.
  bool HasPicture() const { return drawn_; }
  // Opens the display settings of the view (a modal sheet) and applies what the user chose.
  void EditSettings();
  // The view's film recording, made on first use; the view offers it every picture of a run or a replay.
  mvkVideo& GetVideo();
  // Whether the frame gave up its minimise and maximise boxes for a recording film.
  bool IsFilmFrame() const { return filmFrame_; }
  // Makes the drop target of each new view window (the program installs it; none: the views take no
  // drops). The view owns the target and deletes it first when it goes.
  static std::function<std::unique_ptr<IDropTarget>(BenchWindow&)>& DropTargetMaker();
  // Called after every picture a view draws (tests and recordings look at what was drawn).
  static std::function<void(BenchWindow&)>& DrawObserver();
  // The least time between two pictures of a live run (1/60 s): the run goes on at its own speed and the
  // view shows its latest state; steps that come sooner are drawn by a timer after it, or by the next
  // step. A film being recorded, a frame sequence and a run paced by the real-time display see every
  // step; 0 draws every step.
  static std::chrono::milliseconds& LiveDrawInterval();

  // ---- the view: orientation (view axes in world coordinates), target, scale
  matrix GetOrientation() const;
  vector3 GetTarget() const;
  // The view looks in the frame of the object (a local system; null: the world): its orientation
  // becomes the object's, its target the object's origin.
  void FollowObject(mvkPassport* object);
  double GetScale() const;
  double GetZoomFactor() const { return zoomFactor_; }
  void SetZoomFactor(double f) {
    if (f > 0) zoomFactor_ = f;
  }
  double GetPixelStep() const { return pixelStep_; }
  const ViewRecord& GetViewRecord() const { return record_; }
  // The picture's client size in pixels.
  SIZE GetClientSize() const;
  // A picture point (client pixels) as a point of the view plane in view axes (world units), and a world
  // point as the picture point it is drawn at.
  vector3 PixelToView(double x, double y) const;
  vector3 WorldToPixel(const vector3& world) const;
  double GetPixelsPerUnit() const;

  // ---- navigation (nothing while the view has nothing to show)
  void Zoom(bool out);
  // A zoom step that keeps the picture's point (x, y) in place.
  void ZoomAbout(int x, int y, bool out);
  void Rotate(const matrix& turn);
  void Shift(const vector3& viewVector);
  void ResetShift();
  void ResetRotation();
  void FitScene(bool refresh);
  void CalcPixelStep(int width, int height);
  void AlignToNearestAxis();
  // Status 0 applied, 1 the named object was not found (the record's scale and target are used), 2 it
  // is not a local system; true for status 0.
  bool ApplyViewRecord(const ViewRecord& record, int* status, bool force);
  void ReapplyViewRecord();

  // ---- mouse: the mode is the tool bar's (its checked mode button)
  int GetMode() const;
  // Makes a mode the tool bar's current one, as its button does.
  void SetMode(int mode);
  // The tool bar across the top of the window (null before the window stands).
  BenchBar* GetBar() const { return bar_.get(); }
  // The height of the band above the picture that the tool bar takes; messages of the mouse come in the
  // window's client coordinates and are taken to the picture's.
  int GetPictureTop() const;
  // Places the tool bar, the picture and the coordinate bar in the window's client area.
  void Layout();
  // Parts of the window the composition page switches: each flag given turns its part over.
  static constexpr int kToolBarPart = 0x2000, kCoordinateBarPart = 0x4000, kTopViewPart = 0x10000,
                       kCoordinateWindowPart = 0x8000;
  bool IsToolBarShown() const;
  // Command 2133: the tool bar shown when hidden, hidden when shown. A camera view keeps its picture's
  // size and the frame grows or shrinks by the bar.
  void SwitchToolBar();
  // The top view (command 2128): made when the view has none, else taken away. Not in a camera view.
  void SwitchTopView();
  bool HasTopView() const { return top_ != nullptr; }
  // The group display attributes: applied at every rebuild of the scene while in effect.
  GroupAttributeSet& GetGroupAttributes() { return groups_; }
  // Puts them in effect or out of effect and rebuilds the picture.
  void SetGroupAttributesInEffect(bool on);
  // Edits them (the dialog); once confirmed the picture is rebuilt when they are in effect, else the
  // user is asked whether to put them in effect.
  void EditGroupAttributes();
  TopView* GetTopView() const { return top_.get(); }
  // The coordinate-system window in the picture's top right corner (null in a camera view); command 2129
  // shows or hides it.
  CoordWindow* GetCoordinateWindow() const { return coord_.get(); }
  bool IsCoordinateWindowShown() const;
  void SwitchCoordinateWindow();
  // The view's console (command 1316): made hidden on first use, then shown when hidden and hidden when
  // shown. Null before its first use.
  ViewConsole* GetConsole() const { return console_.get(); }
  bool IsConsoleShown() const;
  void SwitchConsole();
  // The console's steps, kept with the view (degrees or radians, and the console's shift unit).
  void SetRotationStep(float step) { rotationStep_ = step; }
  void SetShiftStep(float step) { shiftStep_ = step; }
  float GetRotationStep() const { return rotationStep_; }
  float GetShiftStep() const { return shiftStep_; }
  // The picture's rectangle in the window's client area (between the tool bar and the coordinate bar).
  RECT GetPictureRect() const;
  // WM_SIZING of a camera view: corrects the frame's rectangle (screen coordinates) being dragged at
  // `edge` so that the picture keeps the camera's aspect; false for a project view, which takes any size.
  bool KeepCameraAspect(WPARAM edge, RECT& frame) const;
  void ApplyComposition(int flags);
  // Switches the points on in the view's type filter (point placement shows them).
  void ShowPoints();
  // The view's type filter for a type code: assemblies are always shown; with the filter on, a kind whose
  // catalogue record lists accepted types follows its own switch, any other kind is hidden by the switch
  // of type 0 as well.
  bool IsTypeShown(int type) const;
  // Shows a kind the views draw that the filter hides (its switch and that of type 0 cleared).
  void ShowType(int type);

  // ---- the body-force display (forces of a run drawn at their points)
  BodyForceView* GetForceView() const { return forces_.get(); }
  bool IsForceDisplayOn() const;
  void SwitchForceDisplay(bool on);
  void ShowAllBodyForces();
  int GetNavigationState() const { return navState_; }
  bool IsNavigating() const { return navigating_; }
  void TrackNavigation(const vector3& point);
  void EndNavigation(bool escape);
  void ZoomToRect(vector3 from, vector3 to, double factor);
  // The rubber band's rectangle (empty when none is shown).
  bool HasRubberBand() const { return hasBand_; }
  // A zoom or shift release that waits for a possible second click.
  bool IsReleasePending() const { return releasePending_; }
  RECT GetRubberBand() const { return band_; }

  // ---- the work grid and its coordinate aids (never null)
  BenchTools& GetTools() { return *tools_; }

  // ---- picking and highlight
  ViewPicker* GetPicker() const { return picker_.get(); }
  void ClosePicker();
  mvkImage* GetHighlighted() const;
  // Highlights an object of the view (null clears); redraws when it changed.
  void Highlight(mvkImage* object);
  POINT GetLastMousePoint() const { return lastMouse_; }
  void SetLastMousePoint(POINT p) { lastMouse_ = p; }
  // Whether the view shows the object (hidden objects and those outside the shown assembly are not).
  bool IsObjectShown(mvkPassport* object);

  // ---- dragging
  // Whether the object can be dragged in this view: movable, in the shown root assembly, not a read-only
  // system object, and the project not busy.
  bool CanDragObject(mvkImage* object);
  // One drag step: the object travels to where the cursor (x, y) puts it in the plane through its own
  // point parallel to the picture; false when it refuses.
  bool MoveObjectToCursor(mvkImage* object, int x, int y);
  bool IsDragging() const { return dragTimer_ != 0; }

  // Handlers of the kind's messages.
  LRESULT OnSize();
  LRESULT OnTimer(UINT_PTR id);
  LRESULT OnModel(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnLeftDown(int x, int y);
  LRESULT OnMouseMove(int x, int y, WPARAM keys);
  LRESULT OnLeftUp(int x, int y);
  LRESULT OnLeftDoubleClick(int x, int y);
  LRESULT OnKeyDown(WPARAM key);
  LRESULT OnKeyUp(WPARAM key);
  // The wheel at the picture's point (x, y).
  LRESULT OnWheel(WPARAM wParam, int x, int y);
  LRESULT OnRightDown(int x, int y);
  LRESULT OnCommand(UINT id);
  LRESULT OnSetCursor();

 private:
  explicit BenchWindow(HWND window, int number);
  static BenchWindow* Create(manager* m, project* p);
  void Collect(mvkImage* object);
  // A message of the model, before the tool bar re-evaluates its buttons.
  LRESULT HandleModel(UINT message, WPARAM wParam, LPARAM lParam);
  // Whether the view's project is still open.
  bool HasProject() const;
  bool IsReady() const;
  // The project closes: the view lets go of its objects and its window goes.
  void Close();
  // Shows the root assembly: caption, objects, fitted view.
  void ShowAssembly(assembly* a);
  void SetRecordFromView();
  // Draws the scene after a change of the view.
  void ShowView(bool rebuild);
  void TrackRubberBand(const vector3& point);
  void ZoomToRubberBand();
  void DestroyBand();
  void HandleRelease(int x, int y);
  void StartPick(int x, int y, int wanted, bool showPanel);
  void Announce(mvkImage* object);

  void CloseCompanions();

  HWND window_;
  std::unique_ptr<velto::render::Display3D> display_;
  mvkFlexBody* flexBody_ = nullptr;
  std::vector<std::function<void()>> companions_;
  int viewNumber_;
  kvstring caption_;
  assembly* shown_ = nullptr;
  kvstring shownName_;
  bool drawn_ = false;
  // The live run's pictures: when the last one was drawn, and whether a later step waits for the timer.
  std::chrono::steady_clock::time_point lastLiveDraw_{};
  bool livePending_ = false;
  // The model's state (its number and time) the picture was last drawn for, until the project tells
  // of another change: a run hands each state over twice (the new state, then the step done), and the
  // second finds it drawn.
  bool liveStateDrawn_ = false;
  double liveStateNumber_ = 0.0, liveStateTime_ = 0.0;
  bool ShowsLiveState() const;
  bool SkipsLiveStep(UINT message);
  bool fitted_ = false;
  bool closed_ = false;
  double zoomFactor_ = nav::kZoomFactor;
  double pixelStep_ = 0.01;
  ViewRecord record_;
  bool recordApplied_ = false;
  bool navigating_ = false;
  int navState_ = kIdle;
  vector3 anchor_;
  bool hasBand_ = false;
  RECT band_{};
  HWND bandWindow_ = nullptr;
  std::unique_ptr<ViewPicker> picker_;
  std::unique_ptr<IDropTarget> dropTarget_;
  std::unique_ptr<mvkVideo> video_;
  // The played step a film counts from (-1 until the first played step of a recording).
  int playbackFrame_ = -1;
  bool filmFrame_ = false;
  void FeedFilm(UINT message, WPARAM wParam, LPARAM lParam);
  void SetFilmFrame(bool recording);
  bool announce_ = false;
  POINT lastMouse_{0, 0};
  bool releasePending_ = false;
  UINT_PTR dragTimer_ = 0;
  bool dragging_ = false;
  void DragStep();
  void EndDrag(int x, int y);
  POINT pendingRelease_{0, 0};
  std::unique_ptr<BenchTools> tools_;
  std::unique_ptr<BenchBar> bar_;
  std::unique_ptr<BodyForceView> forces_;
  GroupAttributeSet groups_;
  std::unique_ptr<TopView> top_;
  std::unique_ptr<CoordWindow> coord_;
  std::unique_ptr<ViewConsole> console_;
  float rotationStep_ = 15.0f;
  float shiftStep_ = 5.0f;
  // The picture's width at the last layout (the top view keeps its share of it).
  int pictureWidth_ = 0;
  bool placePending_ = false;
  // The kind of object a dialog waits for a pick of (0: none); the body-choice mode then offers it.
  int pickKind_ = 0;
  bool fullScreen_ = false;
};

}  // namespace velto::ui
