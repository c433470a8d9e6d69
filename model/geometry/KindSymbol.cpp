#include "model/geometry/KindSymbol.h"

#include "desk/WindowShell.h"
#include "model/NameTable.h"
#include "model/geometry/PickMath.h"
#include "platform/Resources.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinLibrary.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <memory>

namespace velto::model {

namespace {

constexpr std::size_t kIconBytes = static_cast<std::size_t>(kSymbolIconSide) * kSymbolIconSide * 4;

struct IconEntry {
  int kind;
  int subKind;
  int variant;
  int uses;
  bool loaded;
  std::array<std::uint8_t, kIconBytes> pixels;
};

// The cache of the UI thread; entries are held by pointer so that the pixels stay where they are.
std::vector<std::unique_ptr<IconEntry>>& IconCache() {
  static std::vector<std::unique_ptr<IconEntry>> cache;
  return cache;
}

std::vector<std::unique_ptr<IconEntry>>::iterator FindIcon(int kind, int subKind, int variant) {
  auto& cache = IconCache();
  return std::find_if(cache.begin(), cache.end(), [&](const std::unique_ptr<IconEntry>& e) {
    return e->kind == kind && e->subKind == subKind && e->variant == variant;
  });
}

HBITMAP LoadStrip(int id) {
  if (kvShell && kvShell->GetResources()) return LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(id));
  // Without the program's shell (tools, tests): the current language of the resource store.
  HINSTANCE module = platform::LoadResourceLibrary(platform::ResourceSet::Language);
  if (!module) return nullptr;
  HBITMAP bitmap = LoadBitmap(module, MAKEINTRESOURCE(id));
  FreeLibrary(module);
  return bitmap;
}

// Cuts cell `index` out of the strip: rows bottom first, R, G, B and the key alpha.
bool CutIcon(int bitmapId, int index, std::array<std::uint8_t, kIconBytes>& out) {
  HBITMAP strip = LoadStrip(bitmapId);
  if (!strip) return false;
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  const bool read = platform::GetBitmapPixels(strip, &w, &h, &pixels);
  DeleteObject(strip);
  const int x0 = index * h;
  if (!read || h < kSymbolIconSide || x0 + kSymbolIconSide > w) return false;
  std::size_t k = 0;
  for (int row = 0; row < kSymbolIconSide; ++row) {
    const int y = h - 1 - row;
    for (int x = x0; x < x0 + kSymbolIconSide; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
      const std::uint8_t r = static_cast<std::uint8_t>(p >> 16), g = static_cast<std::uint8_t>(p >> 8),
                         b = static_cast<std::uint8_t>(p);
      out[k++] = r;
      out[k++] = g;
      out[k++] = b;
      out[k++] = (r == 0 && g == 0 && b == 0) ? 255 : 0;
    }
  }
  return true;
}

}  // namespace

int KindIconIndex(int kind, int subKind) {
  if (kind == kJointSymbolCode) {
    if (subKind >= 72 && subKind <= 85) return subKind - 72;
    if (subKind == 0) return 14;
    if (subKind == 87) return 15;
    if (subKind == 88) return 16;
    if (subKind == 86) return 17;
    if (subKind >= 89 && subKind <= 96) return subKind - 89 + 18;
    if (subKind >= 274 && subKind <= 276) return subKind - 274 + 26;
    return 0;
  }
  if (kind == kForceSymbolCode) {
    if (subKind >= 97 && subKind <= 121) return subKind - 97;
    if (subKind >= 123 && subKind <= 128) return subKind - 123 + 25;
    return 0;
  }
  return 0;
}

int KindIconBitmap(int kind, int variant) {
  if (variant != 0 && variant != 1) return 0;
  if (kind == kJointSymbolCode) return variant == 0 ? 104 : 107;
  if (kind == kForceSymbolCode) return variant == 0 ? 105 : 108;
  return 0;
}

const std::uint8_t* LoadKindIcon(int kind, int subKind, int variant) {
  if (variant == 2) return nullptr;
  if (auto it = FindIcon(kind, subKind, variant); it != IconCache().end()) {
    ++(*it)->uses;
    return (*it)->loaded ? (*it)->pixels.data() : nullptr;
  }
  const int bitmap = KindIconBitmap(kind, variant);
  if (bitmap == 0) return nullptr;
  auto entry = std::make_unique<IconEntry>();
  entry->kind = kind;
  entry->subKind = subKind;
  entry->variant = variant;
  entry->uses = 1;
  entry->loaded = CutIcon(bitmap, KindIconIndex(kind, subKind), entry->pixels);
  const std::uint8_t* icon = entry->loaded ? entry->pixels.data() : nullptr;
  IconCache().push_back(std::move(entry));
  return icon;
}

void ReleaseKindIcon(int kind, int subKind, int variant) {
  auto it = FindIcon(kind, subKind, variant);
  if (it == IconCache().end()) return;
  if (--(*it)->uses <= 0) IconCache().erase(it);
}

int GetKindIconEntryCount() { return static_cast<int>(IconCache().size()); }

int GetKindIconUses(int kind, int subKind, int variant) {
  auto it = FindIcon(kind, subKind, variant);
  return it == IconCache().end() ? 0 : (*it)->uses;
}

}  // namespace velto::model

using namespace velto::model;

mvkBitmap::mvkBitmap(int kindCode, int subKind, std::int16_t cornerCount, std::uint32_t colour, int style)
    : mvkGeomPrimitive(colour, style, 0), kindCode_(kindCode), subKind_(subKind) {
  SetCornerCount(cornerCount);
  icon_ = LoadKindIcon(kindCode_, subKind_, variant_);
}

mvkBitmap::~mvkBitmap() { ReleaseKindIcon(kindCode_, subKind_, variant_); }

void mvkBitmap::SetCornerCount(std::int16_t n) {
  corners_.clear();
  viewCorners_.clear();
  boxMax = vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  boxMin = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  if (n > 0) {
    corners_.assign(static_cast<std::size_t>(n), vector3());
    viewCorners_.assign(static_cast<std::size_t>(n), vector3());
  }
}

vector3 mvkBitmap::GetCentre() {
  vector3 sum;
  for (const vector3& c : corners_) sum = sum + c;
  centre_ = corners_.empty() ? vector3() : (1.0 / static_cast<double>(corners_.size())) * sum;
  return centre_;
}

void mvkBitmap::Transform(const matrix& view) {
  boxMax = vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  boxMin = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  auto widen = [this](const vector3& p) {
    boxMax = vector3(std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z));
    boxMin = vector3(std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z));
  };
  viewCentre_ = vector3();
  for (std::size_t i = 0; i < corners_.size(); ++i) {
    viewCorners_[i] = view * corners_[i];
    viewCentre_ = viewCentre_ + viewCorners_[i];
    widen(viewCorners_[i]);
  }
  if (corners_.empty()) return;
  viewCentre_ = (1.0 / static_cast<double>(corners_.size())) * viewCentre_;
  widen(viewCentre_);
}

double mvkBitmap::PickDistance(double x, double y, vector3& out) const {
  out = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  double best = DBL_MAX;
  for (const vector3& c : viewCorners_)
    if (velto::pick::PickSegment(x, y, viewCentre_, c, out, best)) return 0.0;
  return best;
}

int mvkBitmap::GetPlacement() const {
  if (kindCode_ == kJointSymbolCode) return -1;
  if (kindCode_ == kForceSymbolCode) return 1;
  return 0;
}

bool mvkBitmap::ShowsIcon(const TypeFilter* filter) const {
  if (!filter || filter->mode != 1) return true;
  return (kindCode_ == kJointSymbolCode ? filter->switchA : filter->switchB) == 0;
}

mvkBitmap& velto::model::UpdateKindSymbol(PrimitiveList& list, int kind, int subKind,
                                          const std::vector<vector3>& points, std::uint32_t colour) {
  mvkBitmap* symbol = nullptr;
  for (int i = 0; i < list.GetCount() && !symbol; ++i) symbol = dynamic_cast<mvkBitmap*>(list.At(i));
  if (!symbol) {
    auto made = std::make_unique<mvkBitmap>(kind, subKind, static_cast<std::int16_t>(points.size()), colour, 0);
    symbol = made.get();
    list.Add(std::move(made));
  }
  if (symbol->GetCornerCount() != static_cast<int>(points.size()))
    symbol->SetCornerCount(static_cast<std::int16_t>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) symbol->SetCorner(static_cast<int>(i), points[i]);
  symbol->GetCentre();
  symbol->SetColor(colour);
  return *symbol;
}
