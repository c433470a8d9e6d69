// The colour dialog: the hook, nobody (headless: cancelled) or a modal QColorDialog.
#include "platform/WinColorDialog.h"

#include "platform/Resources.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"

#include <QtWidgets/QColorDialog>

#include <mutex>

namespace {

std::mutex& ColorHookMutex() {
  static auto* m = new std::mutex;
  return *m;
}

platform::ColorDialogHook& ColorHookLocked() {
  static auto* hook = new platform::ColorDialogHook;
  return *hook;
}

bool AskColourOnUiThread(HWND owner, COLORREF* colour, const COLORREF* custom) {
  QWidget* parent = owner ? platform::internal::WidgetOf(owner) : nullptr;
  QColorDialog dialog(QColor(GetRValue(*colour), GetGValue(*colour), GetBValue(*colour)), parent ? parent->window() : nullptr);
  if (custom)
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
      QColorDialog::setCustomColor(i, QColor(GetRValue(custom[i]), GetGValue(custom[i]), GetBValue(custom[i])));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QColor c = dialog.selectedColor();
  if (!c.isValid()) return false;
  *colour = RGB(c.red(), c.green(), c.blue());
  return true;
}

}  // namespace

BOOL ChooseColor(LPCHOOSECOLOR request) {
  if (!request) return FALSE;
  platform::ColorDialogHook hook;
  {
    std::lock_guard<std::mutex> lock(ColorHookMutex());
    hook = ColorHookLocked();
  }
  COLORREF colour = (request->Flags & CC_RGBINIT) ? request->rgbResult : RGB(0, 0, 0);
  bool chosen = false;
  if (hook) chosen = hook(&colour);
  else if (platform::IsHeadless()) chosen = false;
  else if (platform::internal::IsUiThread()) chosen = AskColourOnUiThread(request->hwndOwner, &colour, request->lpCustColors);
  else platform::internal::RunOnUiThread([&] { chosen = AskColourOnUiThread(request->hwndOwner, &colour, request->lpCustColors); });
  if (!chosen) return FALSE;
  request->rgbResult = colour & 0xFFFFFF;
  return TRUE;
}

namespace platform {

ColorDialogHook SetColorDialogHook(ColorDialogHook hook) {
  std::lock_guard<std::mutex> lock(ColorHookMutex());
  ColorDialogHook previous = std::move(ColorHookLocked());
  ColorHookLocked() = std::move(hook);
  return previous;
}

}  // namespace platform
