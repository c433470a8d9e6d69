// The picture request of message 6046: a window is asked to draw its picture into a device context
// (wParam: the HDC; lParam: this record). The windows that answer it are the output window, the plots
// and the monitors.
#pragma once

#include <cstdint>

struct PictureRequest {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
  std::int16_t noClipping;    // not 0: drawing may leave the rectangle
  std::int16_t noBackground;  // not 0: the rectangle is not filled first
  std::int16_t drawFrame;     // not 0: the rectangle is outlined at the end
  double fontSize;            // text scale of the target: a 10-point text is 10 * fontSize / 72 pixels high
};

constexpr unsigned kPictureRequestMessage = 6046;
