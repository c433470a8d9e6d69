#include "render/DisplaySettingsSheet.h"

#include "model/ImageLeast.h"
#include "platform/WinControls.h"
#include "render/Display3D.h"
#include "render/DisplaySettings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velto::render {

namespace {
struct SheetState {
  Display3D* view = nullptr;
  int flags = 0;
  std::vector<int> changed;
  int remembered = -1;
};
SheetState& State() {
  static SheetState s;
  return s;
}
// Truncated to whole page units. The margin takes in the representation error of a value the page
// stored itself (the arrow size is a float: 0.35f times 100 is 34.9999994), which would otherwise show
// one unit less and be written back smaller at the next Apply.
int Truncated(double v) { return static_cast<int>(v + 1e-4); }
}  // namespace

namespace sheet {

void Begin(Display3D* view) {
  SheetState& s = State();
  s.view = view;
  s.flags = 0;
  s.changed.clear();
  if (s.remembered < 0) s.remembered = 0;
}

Display3D* View() { return State().view; }

void PageChanged(int page) {
  auto& c = State().changed;
  if (std::find(c.begin(), c.end(), page) == c.end()) c.push_back(page);
}

void PageUnchanged(int page) {
  auto& c = State().changed;
  c.erase(std::remove(c.begin(), c.end(), page), c.end());
}

bool IsChanged(int page) {
  const auto& c = State().changed;
  return std::find(c.begin(), c.end(), page) != c.end();
}

void PageApplied(int flags, int page) {
  SheetState& s = State();
  PageUnchanged(page);
  if (flags != 0) s.flags |= flags;
  if (s.changed.empty() && s.flags != 0) {
    if (s.view) s.view->Invalidate(s.flags);
    s.flags = 0;
  }
}

void ClearChangedPages() { State().changed.clear(); }
int RememberedPage() { return State().remembered; }
void SetRememberedPage(int page) { State().remembered = page; }
int AccumulatedFlags() { return State().flags; }

}  // namespace sheet

ImagePageValues ReadImagePage(const DisplaySettings& s) {
  ImagePageValues v;
  v.font = s.font;
  v.arrowSize = Truncated(s.arrowSize * 100.0);
  v.shaded = s.IsShaded();
  v.trail = s.KeepsTrail();
  v.depthShading = s.depthShading;
  v.trailShading = s.trailShading;
  v.material = Truncated(s.material * 100.0);
  v.projection = Truncated(s.projection * 10.0);
  return v;
}

bool ImagePageMatches(const ImagePageValues& v, const DisplaySettings& s) {
  const ImagePageValues view = ReadImagePage(s);
  return v.arrowSize == view.arrowSize && v.shaded == view.shaded && v.trail == view.trail &&
         v.depthShading == view.depthShading && v.trailShading == view.trailShading && v.material == view.material &&
         v.projection == view.projection;
}

int ApplyImagePage(const ImagePageValues& v, DisplaySettings& s) {
  int flags = 0;
  if (v.font && v.font != s.font) {
    s.ReleaseFont();
    s.font = v.font;
    flags |= kFontChanged;
  }
  const float arrow = static_cast<float>(v.arrowSize * 0.01);
  if (arrow != s.arrowSize) {
    s.arrowSize = arrow;
    flags |= kArrowSizeChanged;
  }
  if (v.shaded != s.IsShaded()) {
    s.flags = static_cast<std::int16_t>(v.shaded ? (s.flags | 1) : (s.flags & ~1));
    flags |= kDrawModeChanged;
  }
  if (v.trail != s.KeepsTrail()) {
    s.flags = static_cast<std::int16_t>(v.trail ? (s.flags | 2) : (s.flags & ~2));
    flags |= kTrailChanged;
  }
  if (v.depthShading != s.depthShading) {
    s.depthShading = static_cast<std::int16_t>(v.depthShading);
    flags |= kDepthShadingChanged;
  }
  if (v.trailShading != s.trailShading) {
    s.trailShading = static_cast<std::int16_t>(v.trailShading);
    flags |= kTrailShadingChanged;
  }
  const double material = v.material / 100.0;
  if (material != s.material) {
    s.material = material;
    flags |= kMaterialChanged;
  }
  const double projection = v.projection / 10.0;
  if (projection != s.projection) {
    s.projection = projection;
    flags |= kProjectionChanged;
  }
  return flags;
}

int GetQualityLevel() { return mvkImage::GetSegmentExponent(); }

int ApplyQualityLevel(int level, Display3D& view) {
  if (std::clamp(level, 4, 9) == GetQualityLevel()) return 0;
  mvkImage::SetSegmentExponent(level);
  view.RebuildPrimitives();
  return kQualityChanged;
}

std::function<bool(Display3D&)>& DisplaySettingsEditor() {
  static std::function<bool(Display3D&)> editor;
  return editor;
}

}  // namespace velto::render
