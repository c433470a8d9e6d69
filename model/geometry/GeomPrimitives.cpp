#include "model/geometry/GeomPrimitives.h"

#include "desk/VeltoError.h"
#include "kvcore/kvtolerance.h"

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

void mvkGeomPrimitive::ClearBox() {
  boxMax = vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  boxMin = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
}

void mvkGeomPrimitive::Enclose(const vector3& v) {
  for (int k = 0; k < 3; ++k) {
    boxMin[k] = std::min(boxMin[k], v[k]);
    boxMax[k] = std::max(boxMax[k], v[k]);
  }
}

void mvkGeomPrimitive::TransformPoints(const matrix& view, const std::vector<vector3>& points,
                                       std::vector<vector3>& out) {
  out.resize(points.size());
  ClearBox();
  for (std::size_t i = 0; i < points.size(); ++i) {
    out[i] = view * points[i];
    Enclose(out[i]);
  }
  depth = points.empty() ? DBL_MAX : boxMin.z;
}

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

vector3 mvkGeomText::GetPosition() const {
  return arrow && arrow->IsAimed() ? arrow->GetPoint() + arrow->GetAxis() : position;
}

void mvkGeomArrow::ScaleTo(double s) {
  if (!aimed || style > 3 || s < 1e-16) return;
  const double length = EuclidNorm(axis);
  if (length <= 0.0) return;
  axis = axis * (s / length);
  viewAxis = viewAxis * (s / length);
  scaled = 1;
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
  // Axis arrows (kinds 1..3) are picked at their origin only; the others along the shaft.
  out = viewPoint;
  if (style < 1 || style > 3) {
    const double vx = viewAxis.x, vy = viewAxis.y, len2 = vx * vx + vy * vy;
    const double t = len2 <= GetGeomZERO() ? 0.0 : ((x - viewPoint.x) * vx + (y - viewPoint.y) * vy) / len2;
    if (t > 0.0) out = out + viewAxis * std::min(t, 1.0);
  }
  return std::max(std::fabs(x - out.x), std::fabs(y - out.y));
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

namespace {

constexpr std::uint32_t kDefaultObjectColors[ObjectColors::kColorWords] = {
    0x676767, 0x96969E, 0xFFA4A4, 0xFF8080, 0x84C62B, 0xFFFFFF, 0xFF00FF,
    0xC080FF, 0xA00000, 0x000040, 0x800000, 0x9FCCAD, 0xFF0000, 0x0000FF,
};

// The colour word of a type code, -1 for none.
int ColorWordOf(int code) {
  switch (code) {
    case 111: return 0;
    case 109: return 1;
    case 110: return 2;
    case 108: return 3;
    case 106: return 4;
    case 112: return 5;
    case 114: return 6;
    case 113: return 8;
    case 1: return 9;
    case 107: return 10;
    case 105: return 11;
    case 125: return 12;
    default: return -1;
  }
}

int SlotWordOf(int code) {
  switch (code) {
    case 4: return 16;
    case 105: return 31;
    case 106: return 23;
    case 108: return 22;
    case 109: return 18;
    case 110: return 20;
    case 111: return 14;
    case 112: return 24;
    case 113: return 26;
    case 114: return 25;
    case 135: return 32;
    case 201: return 28;
    case 202: return 29;
    case 203: return 27;
    case 205: return 30;
    default: return -1;
  }
}

// The fixed palette, row by row.
constexpr std::uint32_t kPalette[CustomColor::kCount] = {
    0xFFFFFF, 0xE5E5E5, 0xCCCCCC, 0xB2B2B2, 0x999999, 0x7F7F7F, 0x666666, 0x4C4C4C, 0x333333, 0x000000,
    0xCCCCFF, 0x9999FF, 0x7F7FFF, 0x6666FF, 0x6600FF, 0x0000FF, 0x004CCC, 0x0000C0, 0x000099, 0x00007F,
    0x99CCFF, 0x6699FF, 0x3399FF, 0x0066FF, 0x3366CC, 0x6633CC, 0x336699, 0x663399, 0x33337F, 0x001B66,
    0xCCFFFF, 0x99FFFF, 0x66FFFF, 0x00FFFF, 0x00CCFF, 0x33CCCC, 0x3399CC, 0x339999, 0x336666, 0x003333,
    0xCCFFCC, 0x66FFCC, 0x99FF99, 0x00FF99, 0x00FF00, 0x66CC33, 0x00CC33, 0x339900, 0x336600, 0x333300,
    0x99CC99, 0x33CC99, 0x669966, 0x339966, 0x669933, 0xCCFF66, 0xCCCC99, 0x99CC33, 0x999966, 0x666633,
    0xFFFF99, 0xFFFF00, 0xFFCC00, 0xFF9966, 0xFF6666, 0xFFCCCC, 0xFF9999, 0xFF0099, 0x993366, 0x660033,
    0xFF7F7F, 0xCC6666, 0xFF3366, 0xFF0000, 0xCC0066, 0x996633, 0xFF0033, 0xCC0033, 0x990000, 0x660000,
    0xFF99FF, 0xCC99FF, 0x9966FF, 0xCC00FF, 0x9933FF, 0x9966CC, 0x9933CC, 0x990099, 0x660066, 0x330033,
    0xCC99CC, 0xFF99CC, 0xFF66CC, 0xCC66CC, 0xFF33CC, 0x996699, 0xCC6699, 0xCC0099, 0x990066, 0x660033,
};

}  // namespace

ObjectColors::ObjectColors() {
  for (int i = 0; i < kColorWords; ++i) words[i] = kDefaultObjectColors[i];
}

std::uint32_t ObjectColors::GetColor(int code) const {
  const int word = code >= 1 && code <= 125 ? ColorWordOf(code) : -1;
  return word < 0 ? CustomColor().GetColor(5) : words[word];
}

void ObjectColors::SetColor(int code, std::uint32_t color) {
  if (const int word = ColorWordOf(code); word >= 0) words[word] = color;
}

std::uint32_t* ObjectColors::GetSlot(int code) {
  const int word = SlotWordOf(code);
  return word < 0 ? nullptr : &words[word];
}

std::uint32_t GetTypeColor(int typeCode) { return GetObjectColors().GetColor(typeCode); }

std::uint32_t CustomColor::GetColor(int index) const {
  // A negative index is refused as well as one above 99: both would read outside the table.
  if (index < 0 || index >= kCount) ReportError("CustomColor::некорректное значение индекса цвета"_kv);
  return Filter(kPalette[index]);
}

std::uint32_t CustomColor::Filter(std::uint32_t color) const { return printing && color == 0xFFFFFF ? 0u : color; }

vector3 ColorToVector(std::uint32_t color) {
  return vector3(static_cast<double>(color & 0xFF), static_cast<double>((color >> 8) & 0xFF),
                 static_cast<double>((color >> 16) & 0xFF));
}

namespace {
std::atomic<int> g_bodyColorCounter{1};
}  // namespace

void SetBodyColorCounter(int value) { g_bodyColorCounter = value; }
int GetBodyColorCounter() { return g_bodyColorCounter; }

