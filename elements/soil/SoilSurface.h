// The top of a strip of deformable soil: a row (or grid) of soil columns at a fixed spacing, each
// remembering how far the soil at its node has sunk. Coordinates of the surface: x along the strip (from
// the placement origin), y across, z up; for the plane surfaces they are the local coordinates of the
// soil's placement. Node i of an axis lies at i·step, i = 0 … cellCount.
//
// During a run the tires write the columns they pass over and extend the touched node range; the soil
// applies its law to the touched range at every accepted step and commits it at every new model time, so
// the per-step work is proportional to the track covered, never to the strip's length.
#pragma once

#include "kvcore/trans.h"
#include "kvcore/vector3.h"

#include <cstdint>
#include <vector>

class MemStream;
class Soil;
class mvkSoil;

// The discretisation of one axis.
struct SoilGrid {
  double length = 0.0;
  bool isSet = false;
  std::int32_t cellCount = 0;
  double step = 0.0;
  double halfStep = 0.0;
  double lowerBound = 0.0;
  double upperBound = 0.0;
  std::uint32_t touchedFirst = 4294967295u;
  std::uint32_t touchedLast = 0;

  // cellCount = max(2, ⌊length/step − 1e-8⌋ + 1); length rounded up to whole steps.
  void SetUp(double length, double step);
  bool IsInside(double x) const { return lowerBound < x && x < upperBound; }
  // 0 for x ≤ 0, cellCount − 1 for x ≥ length, else the cell holding x.
  int CellIndex(double x) const;
  bool HasSameSize(double length, double step) const;
  void ExtendTouched(std::uint32_t first, std::uint32_t last);
  void ResetTouched();
  // x − halfStep inside the strip: i its cell (x lies in column i + 1), true; else i = −1, false.
  bool ShiftedCellIndex(double x, int* i) const;
  static std::int32_t CountFor(double length, double step);
};

struct SoilColumn {
  double baseHeight = 0.0;
  double plasticSinkage = 0.0;
  double slipDisplacement = 0.0;
  double slipSinkage = 0.0;
  double writtenSinkage = 0.0;
  bool written = false;
  double pendingSlipSinkage = 0.0;
  double savedSlipSinkage = 0.0;

  double SurfaceHeight() const { return baseHeight - slipSinkage - plasticSinkage; }
  // Every field but the base height and the saved slip sinkage to zero.
  void Clear();
  // The triple (plasticSinkage, slipDisplacement, slipSinkage).
  void CopyTriple(const SoilColumn& c) {
    plasticSinkage = c.plasticSinkage;
    slipDisplacement = c.slipDisplacement;
    slipSinkage = c.slipSinkage;
  }
  void AddTriple(const SoilColumn& c, double k) {
    plasticSinkage += k * c.plasticSinkage;
    slipDisplacement += k * c.slipDisplacement;
    slipSinkage += k * c.slipSinkage;
  }
  void ScaleTriple(double k) {
    plasticSinkage *= k;
    slipDisplacement *= k;
    slipSinkage *= k;
  }
};

class SoilSurface {
 public:
  virtual ~SoilSurface() = default;

  void ClearColumnsOnce();
  void MarkColumnsForClearing() { columnsCleared = false; }

  // 0: plane.
  virtual int GetShapeKind() const { return 0; }
  // 0 one-dimensional, 1 two-dimensional.
  virtual int GetDimensionKind() const = 0;
  virtual const SoilGrid& GetGridX() const = 0;
  virtual SoilGrid& GetGridXForUpdate() = 0;
  virtual const SoilGrid& GetGridY() const { return GetGridX(); }
  virtual SoilGrid& GetGridYForUpdate() { return GetGridXForUpdate(); }
  virtual void Setup(double lengthX, double stepX, double lengthY, double stepY);
  virtual bool IsReady() const;
  virtual void CommitTouched() = 0;
  virtual void ExtendTouchedRange(std::uint32_t firstX, std::uint32_t lastX, std::uint32_t firstY,
                                  std::uint32_t lastY) = 0;
  virtual bool RegisterTrack(double yLeft, double yRight, double factor) { return false; }
  virtual void ClearTrack() {}
  virtual bool IsInTrack(double y, double factor) const { return false; }
  virtual bool Matches(int dimensionKind, int shapeKind, double lengthX, double stepX, double lengthY,
                       double stepY) const;
  virtual void ApplySoilLaw(Soil& soil) = 0;
  virtual int GetNodeCountX() const = 0;
  virtual int GetNodeCountY() const { return 0; }
  virtual int GetColumnCount() const = 0;
  virtual bool IsInside(const vector3& p) const = 0;
  virtual void GetNodeIndex(const vector3& p, int* i, int* j) const = 0;
  virtual void GetClearance(const vector3& p, double halfWindow, double* clearance) const = 0;
  // Plane surfaces: the surface coordinates are the placement's local ones.
  virtual void SurfaceToLocal(const vector3& s, vector3* local) const { *local = s; }
  virtual void LocalToSurface(const vector3& local, vector3* s) const { *s = local; }
  void SurfaceToWorld(const vector3& s, const trans& placement, vector3* world) const;
  void WorldToSurface(const vector3& world, const trans& placement, vector3* s) const;
  // The surface normal in the axes of `rotation`'s columns: its third column.
  virtual void GetNormal(const vector3& s, const matrix& rotation, vector3* normal) const;
  // Fills the soil's picture (the one-dimensional plane surface only).
  virtual void UpdatePicture(mvkSoil& soil) {}

  // The columns tires have written since the columns were last cleared (a node range along x; empty
  // while first > last).
  void NoteDisturbed(std::uint32_t first, std::uint32_t last);
  // The disturbed columns as a journal record: int32 column count, uint32 first column, uint32 number of
  // columns k, then k times the triple (plastic sinkage, slip displacement, slip sinkage) as doubles.
  bool WriteJournalState(MemStream& stream) const;
  // Takes the columns from such a record: the columns disturbed now but not in the record are cleared.
  // False when the record is cut short or does not fit the columns.
  bool ReadJournalState(MemStream& stream);
  SoilColumn& Column(int i) { return columns.at(static_cast<std::size_t>(i)); }
  const SoilColumn& Column(int i) const { return columns.at(static_cast<std::size_t>(i)); }

  bool columnsCleared = false;
  std::vector<SoilColumn> columns;
  std::uint32_t disturbedFirst = 0xFFFFFFFFu;
  std::uint32_t disturbedLast = 0;
};

class SoilSurface_1D : public SoilSurface {
 public:
  int GetDimensionKind() const override { return 0; }
  const SoilGrid& GetGridX() const override { return gridX; }
  SoilGrid& GetGridXForUpdate() override { return gridX; }
  void Setup(double lengthX, double stepX, double lengthY, double stepY) override;
  bool IsReady() const override;
  void CommitTouched() override;
  void ExtendTouchedRange(std::uint32_t firstX, std::uint32_t lastX, std::uint32_t firstY,
                          std::uint32_t lastY) override;
  bool RegisterTrack(double yLeft, double yRight, double factor) override;
  void ClearTrack() override { trackSet = false; }
  bool IsInTrack(double y, double factor) const override;
  bool Matches(int dimensionKind, int shapeKind, double lengthX, double stepX, double lengthY,
               double stepY) const override;
  void ApplySoilLaw(Soil& soil) override;
  int GetNodeCountX() const override { return gridX.cellCount + 1; }
  int GetNodeCountY() const override { return trackSet ? 6 : 2; }
  int GetColumnCount() const override { return GetNodeCountX(); }
  bool IsInside(const vector3& p) const override { return gridX.IsInside(p.x); }
  void GetNodeIndex(const vector3& p, int* i, int* j) const override { *i = gridX.CellIndex(p.x); }
  void GetClearance(const vector3& p, double halfWindow, double* clearance) const override;

  SoilGrid gridX;
  bool trackSet = false;
  double trackUpper = 0.0;
  double trackLower = 0.0;
};

class SoilSurface_2D : public SoilSurface_1D {
 public:
  int GetDimensionKind() const override { return 1; }
  const SoilGrid& GetGridY() const override { return gridY; }
  SoilGrid& GetGridYForUpdate() override { return gridY; }
  void Setup(double lengthX, double stepX, double lengthY, double stepY) override;
  bool IsReady() const override;
  void CommitTouched() override {}
  void ExtendTouchedRange(std::uint32_t firstX, std::uint32_t lastX, std::uint32_t firstY,
                          std::uint32_t lastY) override;
  bool Matches(int dimensionKind, int shapeKind, double lengthX, double stepX, double lengthY,
               double stepY) const override;
  void ApplySoilLaw(Soil&) override {}
  int GetNodeCountY() const override { return gridY.cellCount + 1; }
  int GetColumnCount() const override { return GetNodeCountX() * GetNodeCountY(); }
  bool IsInside(const vector3& p) const override { return gridX.IsInside(p.x) && gridY.IsInside(p.y); }
  void GetNodeIndex(const vector3& p, int* i, int* j) const override {
    *i = gridX.CellIndex(p.x);
    *j = gridY.CellIndex(p.y);
  }
  void GetClearance(const vector3&, double, double*) const override {}

  SoilGrid gridY;
};

class PlaneSoilSurface_1D : public SoilSurface_1D {
 public:
  void UpdatePicture(mvkSoil& soil) override;
};

class PlaneSoilSurface_2D : public SoilSurface_2D {};

// 0: a one-dimensional plane surface; 1: a two-dimensional one; otherwise null. The caller owns it.
SoilSurface* CreateSoilSurface(int dimensionKind);
