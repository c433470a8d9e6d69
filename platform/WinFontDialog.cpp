// The font dialog: the hook, nobody (headless: cancelled) or a modal QFontDialog.
#include "platform/WinFontDialog.h"

#include "platform/Resources.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QFontDialog>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

std::mutex& FontHookMutex() {
  static auto* m = new std::mutex;
  return *m;
}

platform::FontDialogHook& FontHookLocked() {
  static auto* hook = new platform::FontDialogHook;
  return *hook;
}

bool AskFontOnUiThread(HWND owner, std::string* face, int* tenths, int minPoints, int maxPoints) {
  QWidget* parent = owner ? platform::internal::WidgetOf(owner) : nullptr;
  QFont initial(platform::internal::FromCp1251(face->c_str()));
  if (*tenths > 0) initial.setPointSizeF(*tenths / 10.0);
  QFontDialog dialog(initial, parent ? parent->window() : nullptr);
  dialog.setOption(QFontDialog::ScalableFonts, true);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QFont chosen = dialog.selectedFont();
  *face = platform::internal::ToCp1251(chosen.family());
  double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : 10.0;
  if (maxPoints > 0) points = std::clamp(points, static_cast<double>(minPoints), static_cast<double>(maxPoints));
  *tenths = static_cast<int>(std::lround(points * 10.0));
  return true;
}

}  // namespace

BOOL ChooseFont(LPCHOOSEFONT request) {
  if (!request) return FALSE;
  platform::FontDialogHook hook;
  {
    std::lock_guard<std::mutex> lock(FontHookMutex());
    hook = FontHookLocked();
  }
  std::string face(request->faceName, strnlen(request->faceName, sizeof request->faceName));
  int tenths = request->iPointSize;
  const int lo = (request->Flags & CF_LIMITSIZE) ? request->nSizeMin : 0;
  const int hi = (request->Flags & CF_LIMITSIZE) ? request->nSizeMax : 0;
  bool chosen = false;
  if (hook) chosen = hook(&face, &tenths);
  else if (platform::IsHeadless()) chosen = false;
  else if (platform::internal::IsUiThread()) chosen = AskFontOnUiThread(request->hwndOwner, &face, &tenths, lo, hi);
  else platform::internal::RunOnUiThread([&] { chosen = AskFontOnUiThread(request->hwndOwner, &face, &tenths, lo, hi); });
  if (!chosen) return FALSE;
  std::memset(request->faceName, 0, sizeof request->faceName);
  std::memcpy(request->faceName, face.data(), std::min(face.size(), sizeof request->faceName - 1));
  request->iPointSize = tenths;
  return TRUE;
}

namespace platform {

std::vector<std::string> ScalableFontFaces() {
  std::vector<std::string> faces;
  const auto collect = [&faces] {
    QFontDatabase db;
    for (const QString& family : db.families())
      if (db.isSmoothlyScalable(family)) faces.push_back(internal::ToCp1251(family));
  };
  if (internal::IsUiThread()) collect();
  else internal::RunOnUiThread(collect);
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  return faces;
}

FontDialogHook SetFontDialogHook(FontDialogHook hook) {
  std::lock_guard<std::mutex> lock(FontHookMutex());
  FontDialogHook previous = std::move(FontHookLocked());
  FontHookLocked() = std::move(hook);
  return previous;
}

}  // namespace platform
