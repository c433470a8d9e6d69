#include "model/geometry/GeomPrimitives.h"

#include "desk/VeltoError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>

mvkGeomPrimitive::mvkGeomPrimitive(std::uint32_t colour, int style, int flag)
    : flag(static_cast<std::uint8_t>(flag)),
      colour(colour),
      style(style),
      depth(DBL_MAX),
      boxMax(-DBL_MAX, -DBL_MAX, -DBL_MAX),
      boxMin(DBL_MAX, DBL_MAX, DBL_MAX) {}

bool mvkGeomPrimitive::SetStyle(int s) {
  style = s;
  return true;
}

double mvkGeomPrimitive::PickDistance(double, double, vector3& out) const {
  out = vector3();
  return DBL_MAX;
}

mvkGeomText::mvkGeomText(int offsetX, int offsetY, std::uint32_t colour, int flag)
    : mvkGeomPrimitive(colour, 0, flag), offsetX(offsetX), offsetY(offsetY) {}

// ===== Marker =====

mvkGeomMarker::mvkGeomMarker(std::uint32_t colour, int style) : mvkGeomPrimitive(colour, style > 5 ? 4 : style, 0) {}

bool mvkGeomMarker::SetStyle(int s) {
  style = s;
  return true;
}

void mvkGeomMarker::Transform(const matrix& view) {
  viewPoint = view * modelPoint;
  boxMax = boxMin = viewPoint;
  depth = viewPoint.z;
}

double mvkGeomMarker::PickDistance(double x, double y, vector3& out) const {
  out = viewPoint;
  return std::max(std::fabs(viewPoint.x - x), std::fabs(viewPoint.y - y));
}

// ===== Arrow =====

mvkGeomArrow::mvkGeomArrow(std::uint32_t colour, int style)
    : mvkGeomMarker(colour, style), standardStyle(style < 6 ? 1 : 0) {}

bool mvkGeomArrow::SetStyle(int s) {
  style = s > 5 ? 4 : s;
  standardStyle = s < 6 ? 1 : 0;
  return standardStyle != 0;
}

void mvkGeomArrow::SetAxis(const vector3& start, const vector3& newAxis) {
  modelPoint = start;
  vector3 a = newAxis;
  if (aimed && style <= 3) {
    const double oldLength = EuclidNorm(axis);
    const double newLength = EuclidNorm(newAxis);
    if (oldLength >= kRescaleThreshold && newLength > 0.0) a = newAxis * (oldLength / newLength);
  }
  axis = a;
  aimed = 1;
}

void mvkGeomArrow::Transform(const matrix& view) {
  viewPoint = view * modelPoint;
  viewAxis = view * axis;
  const vector3 end = viewPoint + viewAxis;
  boxMax = vector3(std::max(viewPoint.x, end.x), std::max(viewPoint.y, end.y), std::max(viewPoint.z, end.z));
  boxMin = vector3(std::min(viewPoint.x, end.x), std::min(viewPoint.y, end.y), std::min(viewPoint.z, end.z));
  depth = std::min(viewPoint.z, end.z);
  fitted = 1;
}

double mvkGeomArrow::PickDistance(double x, double y, vector3& out) const {
  // The nearest point of the segment in the view plane.
  const double dx = viewAxis.x, dy = viewAxis.y;
  const double len2 = dx * dx + dy * dy;
  double t = 0.0;
  if (len2 > 0.0) t = std::clamp(((x - viewPoint.x) * dx + (y - viewPoint.y) * dy) / len2, 0.0, 1.0);
  out = viewPoint + t * viewAxis;
  return std::hypot(out.x - x, out.y - y);
}

// ===== Lists and colours =====

std::unique_ptr<mvkGeomPrimitive> PrimitiveList::PopFront() {
  if (items.empty()) return nullptr;
  std::unique_ptr<mvkGeomPrimitive> first = std::move(items.front());
  items.erase(items.begin());
  return first;
}

ObjectColors& GetObjectColors() {
  static ObjectColors colors;
  return colors;
}

std::uint32_t GetTypeColor(int typeCode) {
  switch (typeCode) {
    case 109:  // nodes: dark green
      return 0x00008000;
    case 110:  // vectors: blue
      return 0x00FF0000;
    case 111:  // points: black
      return 0x00000000;
    case 125:  // mass objects: dark red
      return 0x00000080;
    default:
      return 0x00000000;
  }
}

namespace {

// Ten hues in steps of 36° by the last digit of the index, darker with every ten.
std::array<std::uint32_t, CustomColor::kCount> DefaultCustomColors() {
  std::array<std::uint32_t, CustomColor::kCount> out{};
  for (int i = 0; i < CustomColor::kCount; ++i) {
    const double h = (i % 10) * 36.0 / 60.0;
    const double v = (255 - (i / 10) * 16) / 255.0;
    const double s = 0.8;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - static_cast<int>(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
      case 1: r = q; g = v; b = p; break;
      case 2: r = p; g = v; b = t; break;
      case 3: r = p; g = q; b = v; break;
      case 4: r = t; g = p; b = v; break;
      case 5: r = v; g = p; b = q; break;
      default: break;
    }
    auto byte = [](double x) { return static_cast<std::uint32_t>(x * 255.0 + 0.5) & 0xFF; };
    out[static_cast<std::size_t>(i)] = byte(r) | (byte(g) << 8) | (byte(b) << 16);
  }
  return out;
}

std::array<std::uint32_t, CustomColor::kCount>& CustomColors() {
  static std::array<std::uint32_t, CustomColor::kCount> table = DefaultCustomColors();
  return table;
}

}  // namespace

namespace {
std::atomic<int> g_bodyColorCounter{1};
}  // namespace

void SetBodyColorCounter(int value) { g_bodyColorCounter = value; }
int GetBodyColorCounter() { return g_bodyColorCounter; }

std::uint32_t CustomColor::GetColor(int index) {
  if (index < 0 || index >= kCount) ReportError("CustomColor::некорректное значение индекса цвета"_kv);
  return CustomColors()[static_cast<std::size_t>(index)];
}

void CustomColor::SetColor(int index, std::uint32_t colour) {
  if (index < 0 || index >= kCount) ReportError("CustomColor::некорректное значение индекса цвета"_kv);
  CustomColors()[static_cast<std::size_t>(index)] = colour;
}
