// Group display attributes of a 3-D view: rows that give chosen objects (groups, assemblies, bodies,
// ...) a drawing level, a transparency and a colour intensity of their own, and a row for all other
// objects. While the set is in effect, every scene rebuild of the view distributes the view's visible
// images into display groups of its canvas (Apply); an image belongs to the first row that claims it,
// rows being taken from the highest level down (at one level, the later row in the list first).
#pragma once

#include "kvcore/kvstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class mvkImage;
class mvkPassport;

namespace velto::render {
class Display3D;
}

namespace velto::ui {

struct GroupAttribute {
  mvkPassport* object = nullptr;
  std::uint16_t level = 0;        // 0..65535
  std::int16_t transparency = 0;  // percent, 0 opaque
  std::int16_t intensity = 100;   // percent of the objects' own colours
  std::int16_t order = 0;         // the row's place in the list
};

class GroupAttributeSet {
 public:
  static constexpr std::int16_t kFullIntensity = 100;

  // Deletes the rows; the all-objects row back (level 0, transparency 0, intensity 100, first), not in
  // effect.
  void Reset();
  // Deletes the rows of the object (it leaves the project); the number of rows left.
  int RemoveObject(mvkPassport* object);
  // Distributes the display's own objects (the view's visible images) into display groups. Out of
  // effect: they stay as they are, without groups.
  void Apply(render::Display3D& display) const;
  // The images a row claims: the object's own image when it is visible; a group's images; for any
  // other object the images of the groups and the visible explicit objects linked to it.
  static std::vector<mvkImage*> RowImages(mvkPassport* object);

  // Numbers typed into the list: levels clamped to 0..65535, percentages to 0..100 (a text that is
  // no number reads as 0).
  static std::uint16_t ReadLevel(const kvstring& text);
  static std::int16_t ReadPercent(const kvstring& text);

  std::vector<std::unique_ptr<GroupAttribute>> rows;
  bool noAllRow = false;
  std::uint16_t allLevel = 0;
  std::int16_t allTransparency = 0;
  std::int16_t allIntensity = kFullIntensity;
  std::int16_t allPosition = 0;
  bool inEffect = false;
};

class BenchWindow;
// Runs the dialog "BENCHCONTENTS" on the view's set; true when it closed with OK (the rows stored).
bool RunGroupAttributeDialog(BenchWindow& view);

}  // namespace velto::ui
