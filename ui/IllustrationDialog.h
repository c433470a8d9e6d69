// The illustration dialog (frame command 1209): pictures of the program's open windows and free texts
// laid out on a page of the chosen printer and printed, one page for each copy. The page is shown as a
// white area of the printer page's proportions; its elements are placed and moved as in the animation
// dialog, shown as they will be printed in the preview mode, and drawn at the printer's resolution.
#pragma once

#include "platform/WinTypes.h"
#include "ui/AnimationDialog.h"

#include <vector>

namespace velto::ui {

// Frame command 1209: runs the dialog modally when a project is open (nothing without one). The print
// dialog comes first; cancelled there, the dialog closes at once.
void OpenIllustrationDialog();

// The page area of a frame of frameWidth x frameHeight pixels for a page of pageWidthMm x pageHeightMm:
// its size and its offset from the frame's top left corner (a portrait page fills 0.9 of the frame's
// height, 5 % below its top and centred across it; a landscape page 0.9 of its width, 5 % right of its
// left edge and centred down it).
struct PageArea {
  int x = 0, y = 0, width = 0, height = 0;
};
PageArea IllustrationPageArea(int frameWidth, int frameHeight, int pageWidthMm, int pageHeightMm);

// The open dialog (null when none), its page area, its elements (placed or not) and the printer's page
// context and copies.
HWND GetIllustrationDialog();
HWND GetIllustrationArea();
const std::vector<AnimationElement*>& GetIllustrationElements();
HDC GetIllustrationPrinter();
int GetIllustrationCopies();

}  // namespace velto::ui
