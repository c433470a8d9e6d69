// Small pictures of assemblies for the dialogs that choose one: the assembly drawn by a throw-away 3-D
// display off the screen, on the background of the project views, into a bitmap the caller owns.
#pragma once

#include "kvcore/matrix.h"
#include "platform/WinTypes.h"

class assembly;
class mvkImage;
struct TypeFilter;

namespace velto::render {
class Display3D;
struct DisplaySettings;
}

namespace velto::ui {

// The orientation the previews start from: the transpose of the turn by the rotation vector
// (0.555, -0.555, 0), the model seen obliquely from above.
matrix DefaultPreviewOrientation();

// The objects an object shows in a preview: an assembly its visible members (through its sub-assemblies),
// any other object itself, each only when the filter (when given) lets it through.
void AddPreviewImages(render::Display3D& display, mvkImage* object, const TypeFilter* filter = nullptr);

// The assembly's visible objects (those the filter lets through; every one without a filter) drawn into
// a new bitmap of width x height pixels, seen in the orientation and fitted to the picture. The display
// takes the settings when given (a view's), then the filter, and draws shaded with real image, as a wire
// frame without. Null when there is no assembly or no off-screen OpenGL context.
HBITMAP RenderAssemblyBitmap(int width, int height, assembly* a, const matrix& orientation, const TypeFilter* filter,
                             bool realImage, const render::DisplaySettings* settings = nullptr);

// The picture control of a dialog that shows previews: its size in pixels (200 x 150 when it has none).
SIZE PreviewSize(HWND dialog, int picture);
// Shows the bitmap in the picture control (none: the control empties); the bitmap shown before, which
// *held keeps, is deleted and *held takes the new one.
void ShowPreview(HWND dialog, int picture, HBITMAP bitmap, HBITMAP* held);

}  // namespace velto::ui
