#include "ui/ViewPicture.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "plots/Easel.h"
#include "plots/PictureExport.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/DisplaySettings.h"
#include "render/GLSurface.h"
#include "ui/BenchWindow.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velto::ui {

namespace {
constexpr int kPictureCaption = 44;

bool ViewPictureNeedsRedraw(BenchWindow& view, const velto::plots::PictureOptions& o) {
  manager* m = view.GetManager();
  project* p = m ? m->GetProject() : nullptr;
  // Only a motion trail drawn during a run cannot be drawn again.
  if (!view.GetDisplay().GetSettings().KeepsTrail() || !p || !p->IsFixed()) return false;
  const SIZE client = view.GetClientSize();
  const bool whole = o.left == 0 && o.top == 0 && o.right == client.cx && o.bottom == client.cy;
  const bool white = !o.whiteBackground || (GetWindowColor("bench") & 0xFFFFFF) == 0xFFFFFF;
  return !(o.mapping == 0 && o.noBackground == 0 && o.screenCopy && white && whole);
}

}  // namespace

LRESULT DrawViewPicture(BenchWindow& view, HDC dc, LPARAM options) {
  const auto* o = reinterpret_cast<const velto::plots::PictureOptions*>(options);
  if (!dc || !o) return 0;
  // A picture that is not a plain copy of the view redraws it without its trail: asked first.
  if (o->askRedraw && ViewPictureNeedsRedraw(view, *o))
    if (InfoDesk* desk = GetInfoDesk()) {
      desk->Add(5400, 66);  // the redraw question
      if (desk->Show(view.GetWindow(), kPictureCaption, MB_ICONQUESTION | MB_YESNO) == IDNO) return 0;
    }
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
  // Only what the picture holds: an area larger than the picture keeps its own background there.
  BitBlt(dc, o->left, o->top, std::min(o->right - o->left, width), std::min(o->bottom - o->top, height), source, 0, 0,
         SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(picture);
  // Whoever draws over the picture with GDI does it in the view's centred pixels, y upwards (the copy
  // itself is placed in plain pixels, so an area other than the view's own does not come out mirrored
  // about the view's centre). A stereo pair has no one centre.
  velto::render::Easel3D& canvas = view.GetDisplay().GetCanvas();
  if (!canvas.GetStereo().enabled) canvas.SetCentredMapping(dc);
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
