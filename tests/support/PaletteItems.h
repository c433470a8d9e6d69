// What a creation palette shows of its items, as the tests that measure them read it.
#pragma once

#include "desk/WindowShell.h"
#include "kit/MagicBox.h"
#include "platform/WinGdi.h"

namespace velto::test {

// Whether the palette's item `id` has a picture of its own wider than a kind's 24-pixel picture: such an
// item stands alone, without its name beside it.
inline bool HasOwnWidePicture(mvkMagicBox* box, UINT id) {
  if (!box || id >= box->GetRecords().size()) return false;
  HBITMAP picture = LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(box->GetRecords()[id].bitmap));
  if (!picture) return false;
  BITMAP info{};
  GetObject(picture, sizeof info, &info);
  DeleteObject(picture);
  return info.bmWidth > 24;
}

}  // namespace velto::test
