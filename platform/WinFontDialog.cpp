// The font families from Qt's font database, and the font dialog: the hook, nobody (headless: cancelled)
// or a modal QFontDialog.
#include "platform/WinFontDialog.h"

#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QFontDialog>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex& FontHookMutex() {
  static auto* m = new std::mutex;
  return *m;
}

platform::FontDialogHook& FontHookLocked() {
  static auto* hook = new platform::FontDialogHook;
  return *hook;
}

void CopyFace(const QString& family, char* face) {
  const std::string bytes = platform::internal::ToCp1251(family);
  const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(LF_FACESIZE - 1));
  std::memcpy(face, bytes.data(), n);
  face[n] = '\0';
}

// Pixels of a point on the screen the dialogs use.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

bool AskFontOnUiThread(CHOOSEFONT* request) {
  QWidget* owner = request->hwndOwner ? platform::internal::WidgetOf(request->hwndOwner) : nullptr;
  QFont initial;
  if ((request->Flags & CF_INITTOLOGFONTSTRUCT) && request->lpLogFont) {
    const LOGFONT& lf = *request->lpLogFont;
    if (lf.lfFaceName[0]) initial.setFamily(platform::internal::FromCp1251(lf.lfFaceName));
    if (lf.lfHeight != 0) initial.setPointSizeF(std::abs(lf.lfHeight) / kPixelsPerPoint);
    initial.setBold(lf.lfWeight >= 600);
    initial.setItalic(lf.lfItalic != 0);
  }
  bool accepted = false;
  const QFont chosen = QFontDialog::getFont(&accepted, initial, owner ? owner->window() : nullptr);
  if (!accepted) return false;
  double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : 10.0;
  if (request->Flags & CF_LIMITSIZE) points = std::clamp(points, static_cast<double>(request->nSizeMin), static_cast<double>(request->nSizeMax));
  if (request->lpLogFont) {
    LOGFONT& lf = *request->lpLogFont;
    CopyFace(chosen.family(), lf.lfFaceName);
    lf.lfHeight = -static_cast<LONG>(std::lround(points * kPixelsPerPoint));
    lf.lfWeight = chosen.bold() ? 700 : 400;
    lf.lfItalic = chosen.italic() ? 1 : 0;
  }
  request->iPointSize = static_cast<INT>(std::lround(points * 10));
  return true;
}

}  // namespace

int EnumFontFamiliesEx(HDC, const LOGFONT* font, FONTENUMPROC proc, LPARAM data, DWORD) {
  if (!proc) return 0;
  const QFontDatabase base;
  QFontDatabase::WritingSystem system = QFontDatabase::Any;
  if (font && font->lfCharSet == RUSSIAN_CHARSET) system = QFontDatabase::Cyrillic;
  else if (font && font->lfCharSet == ANSI_CHARSET) system = QFontDatabase::Latin;
  const QString only = font && font->lfFaceName[0] ? platform::internal::FromCp1251(font->lfFaceName) : QString();
  int answer = 1;
  for (const QString& family : base.families(system)) {
    if (!only.isEmpty() && family.compare(only, Qt::CaseInsensitive) != 0) continue;
    LOGFONT lf{};
    if (font) lf = *font;
    CopyFace(family, lf.lfFaceName);
    const DWORD type = base.isScalable(family) ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
    answer = proc(&lf, nullptr, type, data);
    if (answer == 0) break;
  }
  return answer;
}

BOOL ChooseFont(LPCHOOSEFONT request) {
  if (!request) return FALSE;
  platform::FontDialogHook hook;
  {
    std::lock_guard<std::mutex> lock(FontHookMutex());
    hook = FontHookLocked();
  }
  bool chosen = false;
  if (hook) {
    chosen = hook(request);
    if (chosen && (request->Flags & CF_LIMITSIZE) && request->iPointSize > 0)
      request->iPointSize = std::clamp(request->iPointSize, request->nSizeMin * 10, request->nSizeMax * 10);
  } else if (platform::IsHeadless()) {
    chosen = false;
  } else if (platform::internal::IsUiThread()) {
    chosen = AskFontOnUiThread(request);
  } else {
    platform::internal::RunOnUiThread([&] { chosen = AskFontOnUiThread(request); });
  }
  return chosen ? TRUE : FALSE;
}

namespace platform {

FontDialogHook SetFontDialogHook(FontDialogHook hook) {
  std::lock_guard<std::mutex> lock(FontHookMutex());
  FontDialogHook previous = std::move(FontHookLocked());
  FontHookLocked() = std::move(hook);
  return previous;
}

}  // namespace platform
