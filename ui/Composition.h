// What the animation and illustration dialogs share: a composition area on the dialog holding small
// movable and resizable element windows, each a live picture of one of the program's open windows or a
// free text, placed from the dialog's candidate list or added as texts.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"
#include "ui/AnimationDialog.h"

#include <memory>
#include <vector>

struct WNDCLASSEX;

namespace velto::plots {
struct PictureOptions;
}

namespace velto::ui {

struct ElementComposition {
  HWND dialog = nullptr;
  HWND area = nullptr;  // the composition area, parent of the element windows
  std::vector<std::unique_ptr<AnimationElement>> elements;
  // The placed elements, bottom of the z-order first.
  std::vector<AnimationElement*> placed;
  std::vector<AnimationElement*> view;
  int textCounter = 0;
  bool classes = false;
  // A drag of an element by its client area.
  HWND dragged = nullptr;
  POINT dragFrom{0, 0};
  // The dialog's candidate list, the element windows' class, and whether a name taken from the list
  // places only pictures of windows.
  int candidates = 0;
  const char* elementClass = "";
  bool picturesOnly = false;
  // Whether the element menu offers transparency (item 704).
  bool offersTransparency = true;
};

using CompositionWindowProc = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// The element an element window shows (null for another window).
AnimationElement* CompositionElementOf(HWND window);
SIZE CompositionClientSize(HWND window);
// The elements' view made again from the elements.
void RefreshCompositionView(ElementComposition& c);
// The program's open windows as picture elements, listed in the candidate list.
void CollectCompositionCandidates(ElementComposition& c);
// An element window of the element at (x, y, w, h) of the area, on top of the others.
HWND MakeCompositionElementWindow(ElementComposition& c, AnimationElement* e, int x, int y, int w, int h);
// A placed element's window closed; a picture goes back to the candidate list.
void ReturnCompositionElement(ElementComposition& c, AnimationElement* e);
// The list's chosen names (only >= 0: that line alone) placed at their default places and taken off
// the list.
void PlaceListedElements(ElementComposition& c, int only);
// A free text typed by the user, placed across the bottom quarter of the area.
void AddCompositionText(ElementComposition& c);
// A text element laid out in w x h and drawn in black into dc by an easel of the window owner.
void DrawCompositionText(AnimationElement& e, HWND owner, HDC dc, int w, int h, const velto::plots::PictureOptions& options);
// An element window's messages but painting: sized, it draws again; dragged by its client area while
// movable, it moves; while movable the right button shows the element menu (700) whose commands edit a
// text's lines (701), switch the frame (702) and the transparency (704) and remove the element (703).
LRESULT CompositionElementMessage(ElementComposition& c, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                  bool movable);
// The area's class and the element windows' class registered from wc (its instance and cursor filled
// in); false, with the error reported, when one is refused.
bool RegisterCompositionClasses(ElementComposition& c, WNDCLASSEX& wc, CompositionWindowProc areaProc, const char* areaClass,
                                CompositionWindowProc elementProc);

}  // namespace velto::ui
