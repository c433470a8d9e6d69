#include "ui/GroupAttributes.h"

#include "model/Groups.h"
#include "model/ImageLeast.h"
#include "model/PassportInternal.h"
#include "render/Display3D.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unordered_set>

namespace velto::ui {

namespace {

using velto::model::detail::Items;

void AppendGroupImages(group* g, std::vector<mvkImage*>& out) {
  saList<mvkImage> images;
  g->AllImages(images);
  for (mvkImage* image; (image = images.Next()) != nullptr;) out.push_back(image);
}

long ReadClamped(const kvstring& text, long low, long high) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s, &end);
  if (end == s) return low;
  if (v <= static_cast<double>(low)) return low;
  if (v >= static_cast<double>(high)) return high;
  return static_cast<long>(v);
}

}  // namespace

void GroupAttributeSet::Reset() {
  rows.clear();
  noAllRow = false;
  inEffect = false;
  allLevel = 0;
  allTransparency = 0;
  allIntensity = kFullIntensity;
  allPosition = 0;
}

int GroupAttributeSet::RemoveObject(mvkPassport* object) {
  std::erase_if(rows, [object](const std::unique_ptr<GroupAttribute>& r) { return r->object == object; });
  return static_cast<int>(rows.size());
}

std::vector<mvkImage*> GroupAttributeSet::RowImages(mvkPassport* object) {
  std::vector<mvkImage*> out;
  if (!object) return out;
  if (object->IsKindOf(1))
    if (mvkImage* image = object->GetImage(); image && !image->IsHidden()) out.push_back(image);
  if (auto* g = dynamic_cast<group*>(object)) {
    AppendGroupImages(g, out);
    return out;
  }
  for (mvkPassport* linked : Items(object->GetLinked())) {
    if (auto* g = dynamic_cast<group*>(linked)) {
      AppendGroupImages(g, out);
      continue;
    }
    if (!linked->IsKindOf(1) || linked->IsFlag3()) continue;
    if (mvkImage* image = linked->GetImage(); image && !image->IsHidden()) out.push_back(image);
  }
  return out;
}

void GroupAttributeSet::Apply(render::Display3D& display) const {
  const std::vector<mvkImage*> all = display.GetObjects();
  display.ClearScene();
  if (!inEffect) {
    for (mvkImage* image : all) display.AddObject(image);
    return;
  }
  if (rows.empty()) {
    if (noAllRow) return;
    const int g = display.AddViewRecord(0, allTransparency, allIntensity);
    for (mvkImage* image : all) display.AddToViewRecord(g, image);
    return;
  }
  // The canvas draws its levels one after the other, each over the ones before: the levels in use are
  // numbered in their order (so that a level of 60000 does not make 60000 passes).
  std::vector<std::uint16_t> levels;
  for (const auto& r : rows) levels.push_back(r->level);
  levels.push_back(allLevel);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  auto pass = [&levels](std::uint16_t level) {
    return static_cast<int>(std::lower_bound(levels.begin(), levels.end(), level) - levels.begin());
  };
  const std::unordered_set<mvkImage*> shown(all.begin(), all.end());
  std::unordered_set<mvkImage*> placed;
  bool allDone = noAllRow;
  auto makeAllGroup = [&] {
    const int g = display.AddViewRecord(pass(allLevel), allTransparency, allIntensity);
    for (mvkImage* image : all)
      if (placed.insert(image).second) display.AddToViewRecord(g, image);
    allDone = true;
  };
  std::vector<const GroupAttribute*> sorted;
  for (const auto& r : rows) sorted.push_back(r.get());
  std::stable_sort(sorted.begin(), sorted.end(), [](const GroupAttribute* a, const GroupAttribute* b) {
    if (a->level != b->level) return a->level < b->level;
    return static_cast<std::uint16_t>(a->order) < static_cast<std::uint16_t>(b->order);
  });
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    const GroupAttribute& row = **it;
    if (!allDone && (row.level < allLevel || (row.level == allLevel && row.order < allPosition))) makeAllGroup();
    const int g = display.AddViewRecord(pass(row.level), row.transparency, row.intensity);
    for (mvkImage* image : RowImages(row.object))
      if (shown.count(image) && placed.insert(image).second) display.AddToViewRecord(g, image);
  }
  if (!allDone) makeAllGroup();
}

std::uint16_t GroupAttributeSet::ReadLevel(const kvstring& text) {
  return static_cast<std::uint16_t>(ReadClamped(text, 0, 65535));
}

std::int16_t GroupAttributeSet::ReadPercent(const kvstring& text) {
  return static_cast<std::int16_t>(ReadClamped(text, 0, 100));
}

}  // namespace velto::ui
