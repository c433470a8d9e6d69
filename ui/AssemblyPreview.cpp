#include "ui/AssemblyPreview.h"

#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/DisplaySettings.h"
#include "render/Easel3D.h"
#include "render/FramebufferSurface.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace velto::ui {

namespace {

constexpr int kPreviewAssemblyType = 102;

// The turn by the rotation vector v: about v's direction by |v| radians.
matrix TurnByRotationVector(const vector3& v) {
  const double angle = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (angle <= 0.0) return matrix::Identity();
  const double x = v.x / angle, y = v.y / angle, z = v.z / angle;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  return matrix::FromRows(t * x * x + c, t * x * y - s * z, t * x * z + s * y,  //
                          t * x * y + s * z, t * y * y + c, t * y * z - s * x,  //
                          t * x * z - s * y, t * y * z + s * x, t * z * z + c);
}

}  // namespace

// An assembly draws nothing itself: its members are the objects of the picture.
void AddPreviewImages(render::Display3D& display, mvkImage* object, const TypeFilter* filter) {
  if (!object) return;
  if (object->GetType(false) == kPreviewAssemblyType) {
    for (mvkPassport* c : velto::model::detail::Items(object->GetChildren()))
      if (c->IsKindOf(1)) AddPreviewImages(display, c->GetImage(), filter);
    return;
  }
  if (filter && !filter->ShowsObject(object)) return;
  display.AddObject(object);
}

matrix DefaultPreviewOrientation() { return transpose(TurnByRotationVector(vector3(0.555, -0.555, 0.0))); }

HBITMAP RenderAssemblyBitmap(int width, int height, assembly* a, const matrix& orientation, const TypeFilter* filter,
                             bool realImage, const render::DisplaySettings* settings) {
  if (!a || width <= 0 || height <= 0) return nullptr;
  auto surface = std::make_unique<render::FramebufferSurface>(width, height, GetWindowColor("bench") & 0xFFFFFF);
  if (!surface->HasContext()) return nullptr;
  render::GLSurface* picture = surface.get();
  render::Display3D display(std::move(surface), 4);
  if (settings) display.GetSettings().Assign(*settings);
  if (filter) display.GetSettings().filter = *filter;
  if (realImage) display.GetSettings().flags |= 1;
  else display.GetSettings().flags &= ~1;
  AddPreviewImages(display, a->GetImage(), filter);

  display.GetCanvas().UpdateViewport();
  display.RebuildPrimitives();
  display.SetViewMatrix(orientation);
  // The scene's box comes from a first build; the picture is drawn fitted to it.
  display.RebuildScene(false);
  display.FitToScene();
  display.RebuildScene(false);
  display.ShowScene();

  HBITMAP bitmap = nullptr;
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  if (picture->ReadPicture(w, h, rgb) && w > 0 && h > 0) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = 0xFF000000u | (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    bitmap = platform::CreateBitmapFromPixels(w, h, pixels.data(), 4 * w);
  }
  // The objects' primitives stay the model's: the display lets them go before it goes.
  display.ClearScene();
  return bitmap;
}

SIZE PreviewSize(HWND dialog, int picture) {
  RECT r{};
  HWND control = GetDlgItem(dialog, picture);
  if (!control || !GetClientRect(control, &r) || r.right <= 0 || r.bottom <= 0) return SIZE{200, 150};
  return SIZE{r.right, r.bottom};
}

void ShowPreview(HWND dialog, int picture, HBITMAP bitmap, HBITMAP* held) {
  SendDlgItemMessage(dialog, picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  if (held && *held && *held != bitmap) DeleteObject(*held);
  if (held) *held = bitmap;
}

}  // namespace velto::ui
