// The 3-D display behind a 3-D view window: the canvas, the objects the view shows (its own set and
// view records grouped in levels), the view point and orientation, and the scene build that prepares
// the objects' drawing primitives in this view and draws them.
//
// Drawing order: levels 0, 1, ... (a level's records last-added first, each with its transparency and
// fade), then the own set, then the highlighted object over everything. In shaded pictures the
// primitives of one level are drawn from the farthest to the nearest (depth-sorted), so transparent
// objects blend over what lies behind them.
//
// The display that built its scene last is the current display: the primitives of the shared model
// objects carry its view transform, so any other display prepares fully before it draws.
//
// While a run writes the model on the run thread, the preparation of the own set and the highlighted
// object holds the model lock; drawing happens after the lock is released.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "model/ImageLeast.h"
#include "render/DisplaySettings.h"

#include <memory>
#include <vector>

class camera;

namespace velto::render {

class Easel3D;
class GLSurface;
class ScenePainter;

class Display3D : public mvkDisplay {
 public:
  // projectionKind: 0 zoom (radius), 1 fixed window width, other fixed window height.
  Display3D(std::unique_ptr<GLSurface> surface, short canvasMode, int projectionKind = 0, float fixedWidth = 1.0f,
            float fixedHeight = 1.0f);
  ~Display3D() override;

  Easel3D& GetCanvas() { return *canvas_; }
  DisplaySettings& GetSettings() { return settings_; }
  FEMDisplaySettings& GetFEMSettings() { return fem_; }

  // ---- what the view shows
  void AddObject(mvkImage* object) { objects_.push_back(object); }
  // Takes an object out of the view (its own set and every record; the highlight when it is that).
  void RemoveObject(mvkImage* object);
  const std::vector<mvkImage*>& GetObjects() const { return objects_; }
  // A new record (group of objects with its own transparency and fade) at a level; its number.
  int AddViewRecord(int level, short transparency, short fade);
  void AddToViewRecord(int record, mvkImage* object);
  int GetLevelCount() const { return static_cast<int>(levels_.size()); }
  // The records as made: their number, and one record's level, transparency, fade and objects.
  struct ViewRecordInfo {
    int level;
    short transparency;
    short fade;
    const std::vector<mvkImage*>* objects;
  };
  int GetViewRecordCount() const { return static_cast<int>(records_.size()); }
  ViewRecordInfo GetViewRecord(int record) const;
  void ClearScene();
  // Every object of the view drops its primitives; the next build makes them anew.
  void RebuildPrimitives();
  void SetHighlighted(mvkImage* object) { highlighted_ = object; }
  mvkImage* GetHighlighted() const { return highlighted_; }
  // Drawn into every frame after the objects (the view's grid): a function and its argument; null none.
  using SceneOverlay = void (*)(void* context);
  void SetSceneOverlay(SceneOverlay overlay, void* context) {
    overlay_ = overlay;
    overlayContext_ = context;
  }

  // ---- the view
  // A display with a camera sees the model from it: at every scene build the view takes the camera's
  // axes and eye and draws in perspective with the camera's view angle; the object the camera sits on
  // is left out. Null: the view's own orientation and projection.
  void SetCamera(::camera* c) { camera_ = c; }
  ::camera* GetCamera() const { return camera_; }
  // The distance from the eye to the view point of a camera view (any positive length would do).
  static constexpr double kCameraEyeDistance = 1.0;
  // A view that follows an object (a local system) looks in that object's frame: its orientation and
  // view point are taken relative to the object's world placing at every scene build, so that the
  // object keeps its place in the picture while it moves. Null: the world frame.
  void SetFollowed(mvkPassport* object) { followed_ = object; }
  mvkPassport* GetFollowed() const { return followed_; }
  // The view point in world coordinates (through the followed object).
  vector3 GetViewOrigin();
  // The orientation as set, relative to the followed object.
  const matrix& GetOwnViewMatrix() const { return viewMatrix_; }
  const vector3& GetViewPointMember() const { return viewPoint_; }
  void SetViewPoint(const vector3& p) { viewPoint_ = p; }
  void SetViewMatrix(const matrix& m) { viewMatrix_ = m; }
  double GetZoom() const { return zoom_; }
  void SetZoom(double z) { zoom_ = z; }
  // The window's extents of a display that shows a fixed width (projection kind 1) or height (other
  // kinds but 0): a secondary view takes those of its main view's picture.
  void SetFixedExtents(float width, float height) {
    fixedWidth_ = width;
    fixedHeight_ = height;
  }
  // The primitives whose size follows the scale (arrows) take the present one.
  void ScalePrimitives() { ScaleArrows(); }
  double GetArrowSize() const { return settings_.arrowSize * zoom_; }
  void FitToScene();
  void ResetView();
  void ApplyPerspective();
  void SetProjection(const vector3& viewPointInView, int eye);
  int GetDrawMode() const { return settings_.IsShaded() ? 1 : 2; }
  const vector3& GetBoundsMin() const { return boundsMin_; }
  const vector3& GetBoundsMax() const { return boundsMax_; }

  // ---- the scene
  void BuildScene(bool full, bool keepTrail);
  void UpdateScene() { BuildScene(!IsCurrent(), false); }
  void RebuildScene(bool keepTrail) { BuildScene(true, keepTrail); }
  void ShowScene();
  void DrawNow();
  void Redraw() { UpdateScene(); ShowScene(); }
  // Changed settings (any non-zero change flags): the view takes them (light, projection) and is built
  // anew.
  void Invalidate(int flags);
  bool IsCurrent() const;
  static Display3D* GetCurrentDisplay();
  // Whether a picture was drawn and not yet shown.
  bool HasUnshownPicture() const { return changed_; }

  // Waits for the model lock and takes it unless no run writes the model (program states 0, 1, 5, 9);
  // true when taken (the caller releases it).
  static bool LockModel();

  // ---- mvkDisplay
  // The orientation in world axes: the followed object's orientation times the view's own.
  matrix GetViewMatrix() override;
  int GetMode() override { return settings_.flags; }
  TypeFilter* GetTypeFilter() override { return &settings_.filter; }
  mvkPassport* GetSelected() override;
  bool Contains(mvkPassport* object) override;
  void* GetDrawContext() override;
  void Collect(mvkGeomPrimitive* p, bool temporary, mvkGeomPrimitive* owned) override;
  // Flexible bodies are drawn anew at every scene build, with this view's finite-element settings
  // (render/FEDisplay.cpp).
  bool HasPendingFlexChanges() override { return true; }
  void ApplyFlexChanges() override;
  // Whether the view holds a flexible body it can colour: only views that zoom or show a fixed width;
  // stressOnly asks for a body whose data carry stresses.
  bool HasFlexBody(bool stressOnly) const;
  // The colour legend is drawn while a run goes on or a body's shape swings in the view, when the view
  // colours its flexible bodies.
  bool ShowsLegend() const;
  // While a run goes on, the amplitudes of the colouring grow to the largest deformation of the view's
  // flexible bodies seen since the run began (a swinging shape sets its own); when the view colours by
  // stress, its stress maximum grows to the largest element stress seen.
  void UpdateDeformationScale();

  // Tests: the number of scene builds that took the full path.
  int GetFullBuildCount() const { return fullBuilds_; }

  // ---- the marker bank that all displays share: bitmap 110 of the resources, a strip of 15 × 15 cells
  // (one per marker kind, as Easel3D::MarkerBitmapOffset chooses them), loaded by the first display
  // made and freed with the last one; its bit mask is made on first use and freed with it.
  static int GetLiveCount();
  static bool HasMarkerBitmap();
  static bool HasMarkerMask();
  // The mask (made when missing); null when the resources have no marker bitmap.
  static const unsigned char* GetMarkerMask();

 private:
  struct Record {
    std::vector<mvkImage*> objects;
    short transparency;
    short fade;
  };
  void NormalizeBounds();
  void BuildObjects(bool full);
  void DrawLevel(int level);
  void PrepareLevel(int fade, int eye);
  void DrawRecord(const std::vector<mvkImage*>& objects, bool lastPass);
  void ScaleArrows();
  void TakeCameraView();
  // Whether the object is drawn (not the one the camera sits on).
  bool IsDrawn(const mvkImage* o) const;

  DisplaySettings settings_;
  FEMDisplaySettings fem_;
  bool changed_ = false;
  std::unique_ptr<Easel3D> canvas_;
  std::unique_ptr<ScenePainter> painter_;
  std::vector<mvkImage*> objects_;
  vector3 boundsMin_, boundsMax_;
  mvkImage* highlighted_ = nullptr;
  SceneOverlay overlay_ = nullptr;
  void* overlayContext_ = nullptr;
  int projectionKind_;
  float fixedWidth_, fixedHeight_;
  vector3 viewPoint_;
  matrix viewMatrix_ = matrix::Identity();
  double zoom_ = 1.0;
  std::vector<Record> records_;
  std::vector<std::vector<int>> levels_;
  int fullBuilds_ = 0;
  int currentEye_ = 0;
  bool researching_ = false;
  ::camera* camera_ = nullptr;
  mvkPassport* followed_ = nullptr;
};

}  // namespace velto::render
