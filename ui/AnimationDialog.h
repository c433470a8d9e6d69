// The animation dialog (frame command 1108): a composition of live pictures of the program's open
// windows and of free texts, laid out as small movable and resizable windows on its composition area,
// and recorded into an AVI film, one frame per step of a run or of a played journal. In the forming
// mode the elements are placed and moved; in the recording mode they are hidden, the composition area
// shows the composed picture and the sizes are frozen.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class mvkVideo;

namespace velto::ui {

struct AnimationElement {
  kvstring name;           // the source window's title, or "текст " and a number
  HWND source = nullptr;   // a picture's window (a text's own element window)
  HWND window = nullptr;   // the element's window while placed, else null
  int kind = 1;            // 1 picture of a window, 0 text
  std::vector<std::string> lines;
  std::string face;
  bool framed = true;
  bool transparent = false;
};

// Frame command 1108: opens the dialog (activates an open one); nothing without a project; refused
// (5300/39) while the real-time display is open.
void OpenAnimationDialog();
// The open dialog (null when none), its composition area, its elements and its recorder (null until
// first used).
HWND GetAnimationDialog();
HWND GetAnimationComposition();
const std::vector<AnimationElement*>& GetAnimationElements();
mvkVideo* GetAnimationRecorder();
mvkVideo& MakeAnimationRecorder();
// The composed picture as the recorder takes it: rows from the top of 0xFFRRGGBB words.
bool ComposeAnimationPicture(int& width, int& height, std::vector<unsigned>& pixels);
// The default place of a picture of a sourceWidth x sourceHeight window in a composition of
// width x height: 0.7 of it, with the window's aspect ratio.
void AnimationDefaultSize(int width, int height, int sourceWidth, int sourceHeight, int& w, int& h);
// The text layout of an element of w x h: the character width and line height, and the place of each
// line (x, and y counted upwards from the bottom), first line first.
struct AnimationTextLayout {
  float charWidth = 0, lineHeight = 0;
  std::vector<double> x, y;
};
AnimationTextLayout LayoutAnimationText(const std::vector<std::string>& lines, int w, int h);

}  // namespace velto::ui
