// The display-settings sheet of a 3-D view, without its windows: the state through which every page
// applies its changes to the view, and the values and apply rules of the image and quality pages.
//
// A page reports that its values differ from the view's (PageChanged) or equal them again
// (PageUnchanged). On OK or Apply every page writes its values and reports the change flags
// (PageApplied); the view is rebuilt once, when the last changed page has applied and some flag is set.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

namespace velto::render {

class Display3D;
struct DisplaySettings;

// The pages, in the order of the sheet.
enum DisplaySettingsPage : int {
  kFilterPage = 0,
  kImagePage = 1,
  kFEMPage = 2,
  kQualityPage = 3,
  kGridPage = 4,
  kCompositionPage = 5,
  kStereoPage = 6,
  kColourPage = 7,
};

// Change flags the pages report.
enum DisplaySettingsChange : int {
  kFontChanged = 0x1,
  kArrowSizeChanged = 0x2,
  kFilterChanged = 0x4,
  kDrawModeChanged = 0x8,
  kQualityChanged = 0x10,
  kTrailChanged = 0x40,
  kDepthShadingChanged = 0x80,
  kTrailShadingChanged = 0x100,
  kColoursChanged = 0x200,
  kMaterialChanged = 0x20000,
  kProjectionChanged = 0x40000,
};

// The sheet's state (one sheet is open at a time).
namespace sheet {
// The view being edited; accumulated flags 0; no changed page; a remembered page of −1 becomes 0.
void Begin(Display3D* view);
Display3D* View();
void PageChanged(int page);
void PageUnchanged(int page);
bool IsChanged(int page);
// The page has applied: it leaves the changed list, its flags join the accumulated ones; when no
// changed page is left and flags are set, the view is rebuilt with them and they are cleared.
void PageApplied(int flags, int page);
void ClearChangedPages();
int RememberedPage();
void SetRememberedPage(int page);
int AccumulatedFlags();
}  // namespace sheet

// The image page's values in the units of its controls.
struct ImagePageValues {
  HFONT font = nullptr;  // the pending font (the view's own unless the user chose another)
  int arrowSize = 20;    // hundredths, 5..55
  bool shaded = true;
  bool trail = false;
  int depthShading = 7;  // 0..32
  int trailShading = 7;  // 0..32
  int material = 30;     // hundredths, 0..100
  int projection = 0;    // tenths, 0..11
};
// The view's values in the page's units (truncated).
ImagePageValues ReadImagePage(const DisplaySettings& s);
// Whether the page shows the view's values (its font aside).
bool ImagePageMatches(const ImagePageValues& v, const DisplaySettings& s);
// Writes the values into the view's settings and answers the change flags: a pending font other than
// the view's (and not null) replaces it, the old one deleted; each other value is stored when it differs.
int ApplyImagePage(const ImagePageValues& v, DisplaySettings& s);

// The program-wide quality level (4..9): round primitives are made of 2^level segments.
int GetQualityLevel();
// Sets the level (clamped to 4..9) and, when it changed, makes the view's primitives anew; the change
// flags (quality or 0).
int ApplyQualityLevel(int level, Display3D& view);

// The dialog that edits a view's display settings (installed by the program's dialogs); true when the
// user applied something.
std::function<bool(Display3D&)>& DisplaySettingsEditor();

}  // namespace velto::render
