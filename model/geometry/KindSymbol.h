// The symbol of a joint or a force element in a 3-D view: markers at the object's attachment points,
// dotted spokes from their centre and a 40 × 40 picture of the object's kind at the centre.
//
// The pictures come from a process-wide cache of icons cut from the strip bitmaps of the resources
// (one square cell of side = the strip's height per sub-kind, in the order KindIconIndex gives): one
// entry per (kind, sub-kind, variant), shared by every symbol of that key and freed with the last one.
// An icon is 40 rows of 40 pixels R, G, B, A, bottom row first; the key colour black gets alpha 255 and
// every other pixel alpha 0, so that the canvas (which blends with 1 − alpha) shows key pixels as
// transparent. UI thread only.
#pragma once

#include "model/geometry/GeomPrimitives.h"

#include <cstdint>
#include <vector>

struct TypeFilter;

namespace velto::model {

constexpr int kSymbolKind = 12;        // the primitive kind of a kind symbol
constexpr int kSymbolIconSide = 40;    // icon width and height in pixels
constexpr int kJointSymbolCode = 113;  // the kind codes that have symbols
constexpr int kForceSymbolCode = 114;

// The strip cell of a sub-kind of joints (113) or force elements (114); 0 for a sub-kind the strips do
// not hold and for every other kind.
int KindIconIndex(int kind, int subKind);
// The resource bitmap of a kind's strip and variant (0 or 1); 0 for kinds and variants without one.
int KindIconBitmap(int kind, int variant);
// The icon of (kind, sub-kind, variant): the cache entry's pixels, its use count raised (a new entry
// cut from the strip with one use). Variant 2 and kinds without a strip: null and nothing cached. Null
// too when the strip cannot be loaded; the entry is then kept (and counted) all the same.
const std::uint8_t* LoadKindIcon(int kind, int subKind, int variant);
// One use less of the entry; the last use frees it. Nothing for a key without an entry.
void ReleaseKindIcon(int kind, int subKind, int variant);
// Tests: the number of cache entries and the uses of one (0 without an entry).
int GetKindIconEntryCount();
int GetKindIconUses(int kind, int subKind, int variant);

}  // namespace velto::model

// The symbol primitive (kind 12). Corners are attachment points in world coordinates; Transform makes
// their view copies and the view centre, their mean.
class mvkBitmap : public mvkGeomPrimitive {
 public:
  // Variant 0; the icon of the kind and sub-kind from the cache.
  mvkBitmap(int kindCode, int subKind, std::int16_t cornerCount, std::uint32_t colour, int style);
  ~mvkBitmap() override;

  int GetKind() const override { return velto::model::kSymbolKind; }
  // View corners = M · corners, each widening the box; the view centre = their mean, widening it too.
  // The depth key stays as it is.
  void Transform(const matrix& view) override;
  // The nearest spoke (centre to corner) by PickSegment; 0 at an exact hit.
  double PickDistance(double x, double y, vector3& out) const override;

  // Frees the corners and empties the box; n > 0 makes n corners (at the origin).
  void SetCornerCount(std::int16_t n);
  int GetCornerCount() const { return static_cast<int>(corners_.size()); }
  void SetCorner(int i, const vector3& p) { corners_.at(static_cast<std::size_t>(i)) = p; }
  // The mean of the corners (the origin without corners).
  vector3 GetCentre();

  int GetKindCode() const { return kindCode_; }
  int GetSubKind() const { return subKind_; }
  int GetVariant() const { return variant_; }
  const std::uint8_t* GetIcon() const { return icon_; }
  const std::vector<vector3>& GetViewCorners() const { return viewCorners_; }
  const vector3& GetViewCentre() const { return viewCentre_; }
  // Where the icon sits beside the centre: joints −1, force elements 1; 0 for kinds without a symbol.
  int GetPlacement() const;
  // Whether the icon is drawn under the view's type filter: not while the filters are on and the
  // kind's pictogram word (joints: the first, force elements: the second) is non-zero.
  bool ShowsIcon(const TypeFilter* filter) const;

 private:
  int variant_ = 0;
  int kindCode_;
  int subKind_;
  std::vector<vector3> corners_;
  std::vector<vector3> viewCorners_;
  vector3 viewCentre_;
  vector3 centre_;
  const std::uint8_t* icon_ = nullptr;
};

namespace velto::model {
// The symbol among the primitives (added, of the kind and sub-kind, when there is none yet), its
// corners set to the attachment points and its colour to the object's.
mvkBitmap& UpdateKindSymbol(PrimitiveList& list, int kind, int subKind, const std::vector<vector3>& points,
                            std::uint32_t colour);
}  // namespace velto::model
