#include "kit/ColorChoice.h"

#include "desk/WindowShell.h"
#include "kit/BitmapButtons.h"
#include "model/geometry/GeomPrimitives.h"
#include "platform/WinColorDialog.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

namespace {

constexpr int kFirstSwatch = 101;
constexpr int kSample = 300;
constexpr int kChoose = 506;
constexpr int kDrop = 507;

// The index shown while the dialog is open (one dialog at a time).
int g_currentColour = 0;

COLORREF PaletteColour(int index) {
  if (index < 0 || index >= CustomColor::GetColorCount()) return GetSysColor(COLOR_BTNFACE);
  return static_cast<COLORREF>(CustomColor().GetColor(index));
}

bool IsSwatch(int id) { return id >= kFirstSwatch && id - kFirstSwatch < CustomColor::GetColorCount(); }

}  // namespace

INT_PTR SimpleColorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_currentColour = static_cast<int>(lParam);
      return FALSE;  // the dialog sets no focus itself
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlType != ODT_BUTTON) return FALSE;
      const int id = static_cast<int>(item->CtlID);
      if (IsSwatch(id))
        PaintColorSwatch(PaletteColour(id - kFirstSwatch), (item->itemState & ODS_FOCUS) != 0, item->hwndItem, item->hDC);
      else if (id == kSample)
        PaintColorSwatch(PaletteColour(g_currentColour), false, item->hwndItem, item->hDC);
      else
        return FALSE;
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (IsSwatch(id)) {
        g_currentColour = id - kFirstSwatch;
        if (HWND sample = GetDlgItem(dialog, kSample)) InvalidateRect(sample, nullptr, TRUE);
        return TRUE;
      }
      if (id == kChoose || id == IDOK) {
        EndDialog(dialog, g_currentColour);
        return TRUE;
      }
      if (id == kDrop || id == IDCANCEL) {
        EndDialog(dialog, -1);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

int ChooseColorIndex(HWND owner, int initial) {
  if (!kvShell) return -1;
  const int outer = g_currentColour;
  const INT_PTR chosen = DialogBoxParam(kvShell->GetResources(), "mvkChooseColorSimple", owner ? owner : kvShell->GetFrame(),
                                        SimpleColorDialogProc, static_cast<LPARAM>(initial));
  g_currentColour = outer;
  return static_cast<int>(chosen);
}

bool ChooseColorDialog(COLORREF* colour, HWND owner) {
  if (!colour) return false;
  // The program's custom colours, changed in place by the dialog and kept for every dialog after it.
  COLORREF custom[16];
  for (int i = 0; i < 16; ++i) custom[i] = GetCustomColor(i);
  CHOOSECOLOR request;
  request.hwndOwner = owner ? owner : (kvShell ? kvShell->GetFrame() : nullptr);
  request.hInstance = nullptr;
  request.rgbResult = *colour;
  request.lpCustColors = custom;
  request.Flags = CC_RGBINIT | CC_FULLOPEN;
  const bool chosen = ChooseColor(&request) != FALSE;
  for (int i = 0; i < 16; ++i) SetCustomColor(i, custom[i]);
  if (chosen) *colour = request.rgbResult;
  return chosen;
}
