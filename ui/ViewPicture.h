// The picture of a 3-D view for those who ask for it: picture files, recorders and the clipboard send
// the view message 6046 with a device context and a picture options record, and the view copies the
// pixels it shows into the context's area.
#pragma once

#include "platform/WinTypes.h"

namespace velto::ui {

class BenchWindow;

// Draws the view now and copies its picture into dc at the area of the options record (a
// velto::plots::PictureOptions, in lParam form), then gives dc the canvas's centred mapping (not for a
// stereo pair); answers 0. While the view keeps a motion trail of a run,
// which a new drawing loses, a request that is not a plain copy of the whole view (with askRedraw set)
// asks first (5400/66); No draws nothing.
LRESULT DrawViewPicture(BenchWindow& view, HDC dc, LPARAM options);
// Puts the view's picture on the clipboard as a bitmap of the picture's size; false when there is no
// picture or the clipboard refused it.
bool CopyViewPicture(BenchWindow& view);

}  // namespace velto::ui
