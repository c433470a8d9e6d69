#include "elements/soil/SoilSurface.h"

#include "elements/soil/Soil.h"
#include "elements/soil/SoilObject.h"
#include "kvcore/kvmath.h"
#include "storage/MemStream.h"
#include "model/geometry/Plane.h"

#include <algorithm>
#include <cmath>

// ===== SoilGrid =====

std::int32_t SoilGrid::CountFor(double length, double step) {
  const double t = std::floor(length / step - 1e-8) + 1.0;
  // Compared as unsigned: a count below zero (or none at all) counts as huge and is kept as computed.
  const auto n = static_cast<std::int64_t>(t);
  if (n >= 0 && n < 2) return 2;
  return static_cast<std::int32_t>(n);
}

void SoilGrid::SetUp(double len, double st) {
  cellCount = CountFor(len, st);
  step = st;
  halfStep = st / 2.0;
  length = cellCount * st;
  lowerBound = -1e-32;
  upperBound = length + 1e-32;
  isSet = true;
}

int SoilGrid::CellIndex(double x) const {
  const double t = x / step;
  if (t <= 0.0) return 0;
  if (t >= cellCount) return cellCount - 1;
  return static_cast<int>(std::floor(t + 1e-32));
}

bool SoilGrid::HasSameSize(double len, double st) const { return st == step && CountFor(len, st) == cellCount; }

void SoilGrid::ExtendTouched(std::uint32_t first, std::uint32_t last) {
  touchedFirst = std::min(touchedFirst, first);
  touchedLast = std::max(touchedLast, last);
}

void SoilGrid::ResetTouched() {
  touchedFirst = static_cast<std::uint32_t>(cellCount);
  touchedLast = 0;
}

bool SoilGrid::ShiftedCellIndex(double x, int* i) const {
  const double xs = x - halfStep;
  if (IsInside(xs)) {
    *i = CellIndex(xs);
    return true;
  }
  *i = -1;
  return false;
}

// ===== columns =====

void SoilColumn::Clear() {
  const double base = baseHeight, saved = savedSlipSinkage;
  *this = SoilColumn();
  baseHeight = base;
  savedSlipSinkage = saved;
}

// ===== SoilSurface =====

void SoilSurface::ClearColumnsOnce() {
  if (columnsCleared) return;
  for (SoilColumn& c : columns) c.Clear();
  columnsCleared = true;
  disturbedFirst = 0xFFFFFFFFu;
  disturbedLast = 0;
}

void SoilSurface::NoteDisturbed(std::uint32_t first, std::uint32_t last) {
  if (columns.empty() || first > last) return;
  const auto top = static_cast<std::uint32_t>(columns.size() - 1);
  disturbedFirst = std::min(disturbedFirst, std::min(first, top));
  disturbedLast = std::max(disturbedLast, std::min(last, top));
}

bool SoilSurface::WriteJournalState(MemStream& stream) const {
  const bool any = disturbedFirst <= disturbedLast && disturbedLast < columns.size();
  const std::uint32_t first = any ? disturbedFirst : 0;
  const std::uint32_t count = any ? disturbedLast - disturbedFirst + 1 : 0;
  if (!stream.WriteInt32(static_cast<std::int32_t>(columns.size())) ||
      !stream.WriteInt32(static_cast<std::int32_t>(first)) || !stream.WriteInt32(static_cast<std::int32_t>(count)))
    return false;
  for (std::uint32_t i = first; i < first + count; ++i) {
    const SoilColumn& c = columns[i];
    const double triple[3] = {c.plasticSinkage, c.slipDisplacement, c.slipSinkage};
    if (!stream.WriteDoubles(triple, 3)) return false;
  }
  return true;
}

bool SoilSurface::ReadJournalState(MemStream& stream) {
  std::int32_t n = 0, first = 0, count = 0;
  if (!stream.ReadInt32(n) || !stream.ReadInt32(first) || !stream.ReadInt32(count)) return false;
  if (n != static_cast<std::int32_t>(columns.size()) || first < 0 || count < 0 || count > n - first) return false;
  std::vector<double> values(static_cast<std::size_t>(count) * 3);
  if (count > 0 && stream.Read(values.data(), sizeof(double), count * 3) != count * 3 * static_cast<int>(sizeof(double)))
    return false;
  const auto f = static_cast<std::uint32_t>(first), c = static_cast<std::uint32_t>(count);
  for (std::uint32_t i = disturbedFirst; i <= disturbedLast && i < columns.size(); ++i)
    if (i < f || i >= f + c) columns[i].Clear();
  for (std::uint32_t k = 0; k < c; ++k) {
    SoilColumn& col = columns[f + k];
    col.plasticSinkage = values[3 * k];
    col.slipDisplacement = values[3 * k + 1];
    col.slipSinkage = values[3 * k + 2];
    col.pendingSlipSinkage = col.slipSinkage;
  }
  disturbedFirst = c > 0 ? f : 0xFFFFFFFFu;
  disturbedLast = c > 0 ? f + c - 1 : 0;
  return true;
}

void SoilSurface::Setup(double, double, double, double) {
  columns.assign(static_cast<std::size_t>(std::max(0, GetColumnCount())), SoilColumn());
}

bool SoilSurface::IsReady() const { return static_cast<int>(columns.size()) == GetColumnCount(); }

bool SoilSurface::Matches(int dimensionKind, int shapeKind, double, double, double, double) const {
  return dimensionKind == GetDimensionKind() && shapeKind == GetShapeKind();
}

void SoilSurface::SurfaceToWorld(const vector3& s, const trans& placement, vector3* world) const {
  vector3 local;
  SurfaceToLocal(s, &local);
  *world = TxV(placement, local);
}

void SoilSurface::WorldToSurface(const vector3& world, const trans& placement, vector3* s) const {
  LocalToSurface(VxT(world, placement), s);
}

void SoilSurface::GetNormal(const vector3&, const matrix& rotation, vector3* normal) const {
  *normal = rotation.col(3);
}

// ===== SoilSurface_1D =====

void SoilSurface_1D::Setup(double lengthX, double stepX, double lengthY, double stepY) {
  gridX.SetUp(lengthX, stepX);
  SoilSurface::Setup(lengthX, stepX, lengthY, stepY);
}

bool SoilSurface_1D::IsReady() const { return SoilSurface::IsReady() && gridX.isSet; }

void SoilSurface_1D::CommitTouched() {
  const auto n = static_cast<std::uint32_t>(columns.size());
  for (std::uint32_t i = gridX.touchedFirst; i <= gridX.touchedLast && i < n; ++i)
    columns[i].pendingSlipSinkage = columns[i].slipSinkage;
  gridX.ResetTouched();
}

void SoilSurface_1D::ExtendTouchedRange(std::uint32_t firstX, std::uint32_t lastX, std::uint32_t, std::uint32_t) {
  gridX.ExtendTouched(firstX, lastX);
  NoteDisturbed(firstX, lastX);
}

bool SoilSurface_1D::RegisterTrack(double yLeft, double yRight, double factor) {
  const double f = (yRight - yLeft) * factor;
  const double g = std::max(f, 0.002);
  const double hi = yRight + g, lo = yLeft - g;
  if (!trackSet) {
    trackUpper = hi;
    trackLower = lo;
    trackSet = true;
    return true;
  }
  return std::fabs(trackUpper - hi) < f && std::fabs(trackLower - lo) < f;
}

bool SoilSurface_1D::IsInTrack(double y, double factor) const {
  if (factor == 0.5) return trackLower <= y && y <= trackUpper;
  const double b = (factor - 0.5) * (trackUpper - trackLower);
  return trackLower - b <= y && y <= trackUpper + b;
}

bool SoilSurface_1D::Matches(int dimensionKind, int shapeKind, double lengthX, double stepX, double lengthY,
                             double stepY) const {
  return SoilSurface::Matches(dimensionKind, shapeKind, lengthX, stepX, lengthY, stepY) &&
         gridX.HasSameSize(lengthX, stepX);
}

void SoilSurface_1D::ApplySoilLaw(Soil& soil) {
  const auto n = static_cast<std::uint32_t>(columns.size());
  for (std::uint32_t i = gridX.touchedFirst; i <= gridX.touchedLast && i < n; ++i) soil.ApplyLawToColumn(columns[i]);
}

void SoilSurface_1D::GetClearance(const vector3& p, double halfWindow, double* clearance) const {
  vector3 q = p;
  int i0 = 0, i1 = gridX.cellCount, j = 0;
  q.x = p.x - halfWindow;
  if (IsInside(q)) GetNodeIndex(q, &i0, &j);
  q.x = p.x + halfWindow;
  if (IsInside(q)) GetNodeIndex(q, &i1, &j);
  double c = -3.4028234663852886e38;
  for (int i = i0; i <= i1; ++i) c = std::max(c, Column(i).SurfaceHeight());
  *clearance = c - p.z;
}

// ===== SoilSurface_2D =====

void SoilSurface_2D::Setup(double lengthX, double stepX, double lengthY, double stepY) {
  gridY.SetUp(lengthY, stepY);
  SoilSurface_1D::Setup(lengthX, stepX, lengthY, stepY);
}

bool SoilSurface_2D::IsReady() const { return SoilSurface_1D::IsReady() && gridY.isSet; }

void SoilSurface_2D::ExtendTouchedRange(std::uint32_t firstX, std::uint32_t lastX, std::uint32_t firstY,
                                        std::uint32_t lastY) {
  gridX.ExtendTouched(firstX, lastX);
  gridY.ExtendTouched(firstY, lastY);
}

bool SoilSurface_2D::Matches(int dimensionKind, int shapeKind, double lengthX, double stepX, double lengthY,
                             double stepY) const {
  return SoilSurface_1D::Matches(dimensionKind, shapeKind, lengthX, stepX, lengthY, stepY) &&
         gridY.HasSameSize(lengthY, stepY);
}

// ===== picture =====

void PlaneSoilSurface_1D::UpdatePicture(mvkSoil& soil) {
  mvkGeomRectMesh* mesh = soil.Mesh();
  if (!mesh) return;
  mesh->SetStyle(soil.GetStoredStyle());
  mesh->SetColor(static_cast<std::uint32_t>(soil.GetCachedColour()));
  const bool showBase = soil.HasBaseSurface();
  const bool showSinkage = showBase || soil.IsResearchState();
  const trans& P = soil.GetPlacement();
  const vector3 O = P.origin, ex = P.rotation.col(1), ey = P.rotation.col(2);
  const double W = soil.GetWidth();
  const vector3 dx = ex * gridX.step;
  vector3 n;
  GetNormal(vector3(), P.rotation, &n);
  vector3 left = O + ey * (W / 2), right = O - ey * (W / 2);
  vector3 upper = O + ey * trackUpper, lower = O + ey * trackLower;
  const int rows = std::min(GetNodeCountX(), mesh->GetRows());
  const int cols = mesh->GetPointsPerRow();
  for (int i = 0; i < rows; ++i) {
    const SoilColumn& c = Column(i);
    const vector3 base = showBase ? n * c.baseHeight : vector3();
    if (trackSet && cols >= 6) {
      const vector3 sunk = showSinkage ? n * c.SurfaceHeight() : vector3();
      mesh->GetPoint(i, 0) = left + base;
      mesh->GetPoint(i, 1) = upper + base;
      mesh->GetPoint(i, 2) = upper + sunk;
      mesh->GetPoint(i, 3) = lower + sunk;
      mesh->GetPoint(i, 4) = lower + base;
      mesh->GetPoint(i, 5) = right + base;
    } else if (cols >= 2) {
      mesh->GetPoint(i, 0) = left + base;
      mesh->GetPoint(i, 1) = right + base;
    }
    left = left + dx;
    right = right + dx;
    upper = upper + dx;
    lower = lower + dx;
  }
}

SoilSurface* CreateSoilSurface(int dimensionKind) {
  if (dimensionKind == 0) return new PlaneSoilSurface_1D();
  if (dimensionKind == 1) return new PlaneSoilSurface_2D();
  return nullptr;
}
