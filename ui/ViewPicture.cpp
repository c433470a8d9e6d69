#include "ui/ViewPicture.h"

#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "plots/Easel.h"
#include "plots/PictureExport.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/GLSurface.h"
#include "ui/BenchWindow.h"

#include <cstdint>
#include <vector>

namespace velto::ui {

LRESULT DrawViewPicture(BenchWindow& view, HDC dc, LPARAM options) {
  const auto* o = reinterpret_cast<const velto::plots::PictureOptions*>(options);
  if (!dc || !o) return 0;
  view.Redraw();
  std::vector<std::uint8_t> rgb;
  int width = 0, height = 0;
  if (!view.GetDisplay().GetCanvas().GetSurface().ReadPicture(width, height, rgb)) return 0;
  std::vector<std::uint32_t> pixels(rgb.size() / 3);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  HBITMAP picture = platform::CreateBitmapFromPixels(width, height, pixels.data(), width * 4);
  if (!picture) return 0;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, picture);
  BitBlt(dc, o->left, o->top, o->right - o->left, o->bottom - o->top, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(picture);
  return 0;
}

bool CopyViewPicture(BenchWindow& view) {
  const SIZE size = view.GetClientSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
  if (!bitmap) {
    DeleteDC(dc);
    return false;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  velto::plots::PictureOptions options;
  options.right = size.cx;
  options.bottom = size.cy;
  options.noBackground = 0;
  SendMessage(view.GetWindow(), velto::plots::kDrawPictureMessage, reinterpret_cast<WPARAM>(dc),
              reinterpret_cast<LPARAM>(&options));
  SelectObject(dc, old);
  DeleteDC(dc);
  const bool placed = platform::SetClipboardBitmap(bitmap);
  DeleteObject(bitmap);
  return placed;
}

}  // namespace velto::ui
