// "fM_NASTRAN" (template 299): the finite-element model of flexible bodies, read from a NASTRAN bulk-data
// file (parameter 0) and punch file (parameter 1). The template owns the data read from them and keeps
// them in step with the files' time stamps, in the units of its units scale (parameter 4), with an
// optional total mass (5), a selection of modes (6, a mask text) and the damping kind (7) it offers the
// bodies. Parameters 2 and 3 are read by the bodies, not by the template.
#pragma once

#include "model/catalogue/ParameterObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velto::flex {
class FlexBodyData;
struct UnitsScaleRecord;
}  // namespace velto::flex

class mvkNastranTemplate : public Template {
 public:
  mvkNastranTemplate();
  ~mvkNastranTemplate() override;

  // The check, which loads the data when there are none.
  bool Build() override;
  // Reloads the data when a file name or a file's time stamp changed; rescales them when the units scale
  // changed; gives them the mass; selects the modes (a leading mode in the mask is confirmed in a box:
  // (3300, 120), then (3300, 121) on OK). Any failure answers false.
  bool Verify() override;
  int GetDependLevel(bool) override { return 2; }

  // The damping kind at dampingIndex when the user gave one, else null.
  mvkPassport* GetDamping();
  velto::flex::FlexBodyData* GetData() const { return data.get(); }

  // The mode mask: "0" and "1" per mode, a count in brackets repeating the character before it so that
  // it occurs that many times ("1(3)0(2)1" = 111001). False on any fault of the text.
  static bool ExpandModeMask(const std::string& text, std::string& mask);
  // With an empty mask, i ≥ leadingCount; otherwise i lies within the mask and its character is "1".
  static bool IsModeSelected(const std::string& mask, int i, int leadingCount);

  kvstring firstFile;
  std::int64_t firstTime = 0;
  kvstring secondFile;
  std::int64_t secondTime = 0;
  std::vector<std::int32_t> modeSelection;
  // The units the data are in (relative to the files' units); null until the first check.
  std::unique_ptr<velto::flex::UnitsScaleRecord> scale;
  std::int16_t dampingIndex = 7;
  std::int16_t scaleIndex = 4;
  std::unique_ptr<velto::flex::FlexBodyData> data;

 private:
  velto::flex::UnitsScaleRecord ScaleFromParameter();
  bool SelectModes(bool reloaded);
};
