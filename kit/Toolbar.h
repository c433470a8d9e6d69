// One-button tool bars in place of placeholder controls of dialogs and bars.
//
// A dialog template holds an ordinary control where an image button belongs; Create replaces it by a
// tool bar with exactly one button whose command id is the placeholder's control id, so the dialog keeps
// its WM_COMMAND handling. The button's data word is the string id of its tool tip (-1: none), read from
// the language library when the tool bar asks (TTN_NEEDTEXT, answered through GetTooltipText).
#pragma once

#include "platform/WinTypes.h"

#include <vector>

struct NMTTDISPINFO;

// The image source of a button: module null, the bitmap is a bitmap handle; this value, a standard
// image; any other module, the bitmap's resource id in that library.
inline HINSTANCE const kStandardImages = reinterpret_cast<HINSTANCE>(static_cast<LONG_PTR>(-1));
// The strip of the standard images in the language library (15 cells of 24 x 24).
constexpr int kStandardImagesStrip = 6500;

// Clears WS_EX_NOPARENTNOTIFY on every child window of the window (and their children), so that the tool
// bars and other controls report mouse presses to the dialog (WM_PARENTNOTIFY). The result of the
// enumeration.
BOOL ClearNoParentNotify(HWND window);

class Toolbar {
 public:
  explicit Toolbar(HWND owner) : owner_(owner) {}
  ~Toolbar() = default;
  Toolbar(const Toolbar&) = delete;
  Toolbar& operator=(const Toolbar&) = delete;

  // Replaces the placeholder by a one-button tool bar of at least its size (at least the button size
  // + 8); the result of the last tool-bar message.
  LRESULT Create(HWND placeholder, BYTE state, BYTE style, int tooltipId, HINSTANCE module, int bitmap, int buttonWidth,
                 int buttonHeight, int image);
  // The same at (x, y) of the owner's client area, (button width + 8) x (button height + 8).
  LRESULT CreateAt(int x, int y, int command, BYTE state, BYTE style, int tooltipId, HINSTANCE module, int bitmap,
                   int buttonWidth, int buttonHeight, int image);

  // The message's result on the first tool bar holding the command; the number of tool bars when none.
  LRESULT EnableButton(int id);
  LRESULT DisableButton(int id);
  LRESULT CheckButton(int id, int check);
  bool IsButtonEnabled(int id) const;
  bool IsButtonChecked(int id) const;
  // In screen coordinates; all zeros when no tool bar holds the command.
  RECT GetButtonRect(int id) const;
  void SetButtonImage(int id, int image);
  // Answers the tool tip request of a button: the string of its data word from the language library.
  bool GetTooltipText(NMTTDISPINFO* info) const;
  void DestroyAll();
  // While a drag goes on, the owner's cursor shows over the tool bars.
  void HideCursors();
  void RestoreCursors();

  const std::vector<HWND>& GetBars() const { return bars_; }
  // The tool bar holding the command, or null.
  HWND FindBar(int id) const;

 private:
  LRESULT Make(int x, int y, int width, int height, bool tabStop, int command, BYTE state, BYTE style, int tooltipId,
               HINSTANCE module, int bitmap, int buttonWidth, int buttonHeight, int image);

  std::vector<HWND> bars_;
  HWND owner_;
  ULONG_PTR savedCursor_ = 0;
};
