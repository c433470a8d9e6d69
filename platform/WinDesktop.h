// Settings and files of the desktop the program runs on: the double-click time and pictures read from
// image files.
#pragma once

#include "platform/WinTypes.h"

// The longest time in milliseconds between the two clicks of a double click.
UINT GetDoubleClickTime();

namespace platform {

// The picture of an image file (program text, code page 1251) as a new bitmap of width x height pixels,
// the picture stretched to it; null when the file is missing or is no picture.
HBITMAP LoadBitmapFile(const char* path, int width, int height);

}  // namespace platform
