// Flexible bodies in the 3-D views: the mesh primitive of a flexible body (its finite-element faces over
// its deformed grid points, with the colours of the finite-element display), the drawing that the views
// install for flexible bodies, the swing of a mode shape or of the present deformation (the view's
// finite-element animation), and the rules of the finite-element settings page.
//
// A view hands its finite-element settings to the drawing of the flexible bodies while it builds its
// scene; a flexible body is drawn deformed by its modal coordinates (scaled by the settings' deformation
// scale when that is on), or, when the view animates it, by the animation's current frame.
#pragma once

#include "kvcore/vector3.h"
#include "model/geometry/GeomPrimitives.h"
#include "render/FEMesh.h"

#include <cstdint>
#include <string>
#include <vector>

class mvkFlexBody;
template <class I, class T>
class TVector_r;
using DVector = TVector_r<unsigned int, double>;

namespace velto::render {

class Easel3D;
struct FEMDisplaySettings;

// The mesh primitive of a flexible body (kind 11): faces (a copy of the body's), node points in world
// coordinates and their view copies, the direction vectors of its line faces and their edge points (the
// control points of the curved edges, none while the body is undeformed), and at most one of face
// colours and node colours.
class FEMeshPrimitive : public mvkGeomPrimitive {
 public:
  FEMeshPrimitive(std::vector<FlexDrawFace> faces, std::vector<vector3> nodes, std::uint32_t colour);
  int GetKind() const override { return 11; }
  // View node points = M · node points, view edge points likewise; the box spans them; the depth key is
  // the box minimum's z.
  void Transform(const matrix& view) override;
  // The nearest outline segment of a face (each face walked as an open line through its nodes).
  double PickDistance(double x, double y, vector3& out) const override;
  // New node points when their count equals the stored one (true); otherwise nothing changes (false).
  bool UpdatePoints(const std::vector<vector3>& nodes);
  // The line faces (places in the faces) and their direction vectors at rest (MakeEdgeVectors).
  void SetEdgeVectors(std::vector<std::int32_t> lineFaces, std::vector<std::vector<vector3>> edgeVectors);
  // The edge points for the present node points, each direction vector turned by its node's rotation
  // (a rotation vector per node in the body frame) and the body frame's; an empty turn list: none.
  void PlaceEdges(const std::vector<vector3>& turns, const matrix& frameRotation);
  const std::vector<std::vector<vector3>>& GetEdgePoints() const { return edgePoints_; }
  const std::vector<std::int32_t>& GetLineFaces() const { return lineFaces_; }
  void ClearColours();
  void SetFaceColours(std::vector<COLORREF> colours);
  void SetNodeColours(std::vector<COLORREF> colours);
  const std::vector<FlexDrawFace>& GetFaces() const { return faces_; }
  const std::vector<vector3>& GetNodes() const { return nodes_; }
  const std::vector<COLORREF>& GetNodeColours() const { return nodeColours_; }
  const std::vector<COLORREF>& GetFaceColours() const { return faceColours_; }
  // The colours' palette: full (five bands) or two-colour.
  void SetFullPalette(bool on) { fullPalette_ = on; }
  // Draws the mesh on the canvas, its points placed by the scene's placing matrix.
  void Draw(Easel3D& canvas, const matrix& placing);

 private:
  std::vector<FlexDrawFace> faces_;
  std::vector<vector3> nodes_, viewNodes_;
  std::vector<std::int32_t> lineFaces_;
  std::vector<std::vector<vector3>> edgeVectors_, edgePoints_;
  std::vector<COLORREF> faceColours_, nodeColours_;
  bool fullPalette_ = true;
};

// Whether the flexible bodies are drawn whole (false) or by their boundary faces only (true); program-wide.
bool& BoundaryOnlyFlag();

// The settings the flexible bodies are drawn with while a view builds its scene (null: none, the bodies
// drawn deformed by their modal coordinates at true size, uncoloured).
void SetFlexDrawSettings(const FEMDisplaySettings* settings);
const FEMDisplaySettings* GetFlexDrawSettings();
// Installs the drawing of flexible bodies (label and mesh primitive) in place of their polyline set.
void InstallFlexBodyDrawing();
// What the drawing does for one body under the given settings (null: none): its label and mesh.
void DrawFlexBody(mvkFlexBody& body, PrimitiveList& primitives, const FEMDisplaySettings* settings);

// Per grid point of a displacement field (6 values per independent point), the magnitude the
// deformation colouring shows: the translation, the rotation, or sqrt(L²·r² + t²) (L the length factor).
// The indices run over the independent points.
std::vector<double> FieldMagnitudes(const std::vector<double>& field, int kind, double lengthFactor);

// ---- the finite-element animation ----

// The frame shown at a tick of the swing: frames 0..n grow to full amplitude, n..0 go back, n+1..2n grow
// to full negative amplitude (frame n + k is −frame k), and back again.
int FEMFrameIndex(int tick, int steps);

// One row of the mode list: its value (the mode's frequency in Hz) and kind (0 when the rows carry none).
struct FlexModeRow {
  double value = 0.0;
  int kind = 0;
};

// The swing of one body's mode shape (or present deformation) in a view. The control dialog sets the row,
// the factors and the flags; the dialog's timer calls Tick.
class FEMAnimation {
 public:
  FEMAnimation(mvkFlexBody* body, FEMDisplaySettings* settings);
  ~FEMAnimation();
  FEMAnimation(const FEMAnimation&) = delete;
  FEMAnimation& operator=(const FEMAnimation&) = delete;

  // The rows of the mode list: in mode-shape mode one per shape of the body's variant (frequency in Hz
  // from its eigenvalue), else one row for the present deformation. False (no rows) when the body has no
  // shapes or, for the present deformation, no deformation.
  bool Start(std::vector<FlexModeRow>& rows);
  int RowCount() const { return rowCount_; }
  // Builds the 2·steps + 1 frames of row s with the amplitude and frequency factors (both > 0, s below
  // the row count; otherwise the frames stay as they are and the answer is false). reset puts the tick
  // at full positive amplitude.
  bool BuildFrames(int s, double amplitudeFactor, double frequencyFactor, bool reset);
  // The timer period in milliseconds of the frames last built: floor(250 / (frequency · d · steps)).
  int TimerPeriod() const { return timerPeriod_; }
  // Publishes the current frame to the settings; advance moves the tick on by one (cyclically).
  void Tick(bool advance);
  const std::vector<double>* CurrentFrame() const;
  void PublishFrame();
  void ResetTick() { tick_ = steps_; }
  // The frame of full positive amplitude (what a stopped animation shows).
  void ShowFullAmplitude() { ResetTick(); }
  // The body's nodes back to their undeformed places; the settings forget the frame.
  void Stop();
  int GetTick() const { return tick_; }
  int GetSteps() const { return steps_; }
  int GetTicksPerCycle() const { return ticksPerCycle_; }
  int GetFrameCount() const { return static_cast<int>(frames_.size()); }
  const std::vector<double>& GetFrame(int k) const { return frames_[static_cast<std::size_t>(k)]; }
  double GetTranslationTarget() const { return translationTarget_; }
  double GetRotationTarget() const { return rotationTarget_; }
  // The scale the deformation of the built row was multiplied by at full amplitude.
  double GetScale() const { return scale_; }
  mvkFlexBody* GetBody() const { return body_; }
  bool modeShapes = true;

 private:
  mvkFlexBody* body_;
  FEMDisplaySettings* settings_;
  int rowCount_ = 0;
  int steps_ = -1;
  int ticksPerCycle_ = 32;
  int tick_ = 0;
  int timerPeriod_ = 62;
  double translationTarget_ = 0.0;
  double rotationTarget_ = 0.5;
  double frequency_ = 0.5;
  double scale_ = 0.0;
  std::vector<std::vector<double>> frames_;
  std::vector<double> present_;
  const std::vector<DVector>* shapes_ = nullptr;
};

// ---- the finite-element settings page ----

// One spin step of a legend factor: up adds the leading power of ten, down subtracts it, dropping to the
// next lower power when the result would fall below 0.9 of it (1 → 0.9, 0.1 → 0.09, 2 → 1, 0.9 → 1).
double StepFactor(double value, bool up);

}  // namespace velto::render
