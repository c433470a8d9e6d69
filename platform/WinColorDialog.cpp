// The colour dialog: the hook, nobody (headless: cancelled) or a modal QColorDialog.
#include "platform/WinColorDialog.h"

#include "platform/Resources.h"
#include "platform/WinUser.h"
#include "platform/internal/Controls.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QEventLoop>
#include <QtGui/QWindow>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>

#include <exception>
#include <string>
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

void OfferCustomColours(const COLORREF* custom) {
  if (custom)
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
      QColorDialog::setCustomColor(i, QColor(GetRValue(custom[i]), GetGValue(custom[i]), GetBValue(custom[i])));
}

void TakeCustomColours(COLORREF* custom) {
  if (custom)
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
      const QColor c = QColorDialog::customColor(i);
      custom[i] = RGB(c.red(), c.green(), c.blue());
    }
}

bool AskColourOnUiThread(HWND owner, COLORREF* colour, COLORREF* custom) {
  QWidget* parent = owner ? platform::internal::WidgetOf(owner) : nullptr;
  QColorDialog dialog(QColor(GetRValue(*colour), GetGValue(*colour), GetBValue(*colour)), parent ? parent->window() : nullptr);
  OfferCustomColours(custom);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  TakeCustomColours(custom);
  if (!accepted) return false;
  const QColor c = dialog.selectedColor();
  if (!c.isValid()) return false;
  *colour = RGB(c.red(), c.green(), c.blue());
  return true;
}

// ---- the dialog with a hook procedure

constexpr const char* kColourDialogClass = "VeltoColorDialog";

// The colour dialog whose OK and Cancel ask the hook first.
class HookedColourDialog final : public QColorDialog {
 public:
  using QColorDialog::QColorDialog;
  HWND window = nullptr;
  LPCCHOOKPROC hook = nullptr;

  void done(int result) override {
    if (window && hook && IsWindow(window)) {
      const int id = result == QDialog::Accepted ? IDOK : IDCANCEL;
      UINT_PTR keep = 0;
      try {
        keep = hook(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
      } catch (...) {
        platform::internal::HoldException(std::current_exception());
        QColorDialog::done(QDialog::Rejected);
        return;
      }
      if (keep) return;
    }
    QColorDialog::done(result);
  }
};

HookedColourDialog* ColourDialogOf(HWND window) {
  return window ? reinterpret_cast<HookedColourDialog*>(GetWindowLongPtr(window, GWLP_USERDATA)) : nullptr;
}

LRESULT CALLBACK ColourDialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HookedColourDialog* d = ColourDialogOf(hwnd);
  if (d && d->hook && message != WM_COMMAND)
    if (const UINT_PTR answer = d->hook(hwnd, message, wParam, lParam)) return static_cast<LRESULT>(answer);
  switch (message) {
    case WM_COMMAND:
      // OK and Cancel sent to the dialog act as their buttons do.
      if (d && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        if (LOWORD(wParam) == IDOK) d->accept();
        else d->reject();
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CLOSE:
      if (d) d->reject();
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterColourDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ColourDialogWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kColourDialogClass;
    platform::internal::RegisterSystemClass(wc, nullptr);
  });
}

// The child dialogs the hook made on the window join the dialog's layout above its buttons.
void PlaceHookPanels(HookedColourDialog& dialog, HWND window) {
  auto* layout = qobject_cast<QBoxLayout*>(dialog.layout());
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[64] = {};
    GetClassName(child, name, sizeof name);
    if (std::string(name) != "#32770") continue;
    QWidget* panel = platform::internal::WidgetOf(child);
    if (!panel || !layout) continue;
    // As tall as what it holds (a hook may have made it taller for a dialog of fixed layout).
    const QRect held = panel->childrenRect();
    panel->setMinimumWidth(held.right() + 1);
    panel->setFixedHeight(held.bottom() + 2);
    const int at = buttons ? layout->indexOf(buttons) : -1;
    layout->insertWidget(at >= 0 ? at : layout->count(), panel);
  }
}

bool AskHookedColourOnUiThread(CHOOSECOLOR* request, COLORREF* colour) {
  using namespace platform::internal;
  RegisterColourDialogClass();
  QWidget* parent = request->hwndOwner ? WidgetOf(request->hwndOwner) : nullptr;
  // The window owns the dialog: DestroyWindow deletes it. It has no parent widget, which would take it
  // along when the hook disables the program's other windows; it stays above its owner all the same.
  auto* dialog = new HookedColourDialog(QColor(GetRValue(*colour), GetGValue(*colour), GetBValue(*colour)));
  dialog->setOption(QColorDialog::DontUseNativeDialog, true);
  OfferCustomColours(request->lpCustColors);
  HWND window = AttachWidget(dialog, kColourDialogClass, nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS,
                             0, 0, ToCp1251(dialog->windowTitle()).c_str(), nullptr);
  if (!window) {
    delete dialog;
    return false;
  }
  if (request->hwndOwner && IsWindow(request->hwndOwner))
    SetWindowLongPtr(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(request->hwndOwner));
  if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
      AttachWidget(ok, "Button", window, WS_CHILD | WS_TABSTOP, 0, IDOK, ToCp1251(ok->text()).c_str(), nullptr);
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
      AttachWidget(cancel, "Button", window, WS_CHILD | WS_TABSTOP, 0, IDCANCEL, ToCp1251(cancel->text()).c_str(), nullptr);
  }
  dialog->adjustSize();
  if (parent) {
    QWidget* owner = parent->window();
    dialog->move(owner->frameGeometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->winId();
    if (owner->windowHandle() && dialog->windowHandle()) dialog->windowHandle()->setTransientParent(owner->windowHandle());
  }
  SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
  dialog->window = window;
  dialog->hook = request->lpfnHook;
  bool accepted = false;
  QColor chosen;
  try {
    request->lpfnHook(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(request));
    PlaceHookPanels(*dialog, window);
    dialog->setWindowModality(Qt::ApplicationModal);
    ShowWindow(window, SW_SHOW);
    if (platform::ModalDialogHook modal = CurrentModalDialogHook()) {
      WaitOnScreenForHook(window);
      modal(window, "CHOOSECOLOR");
    }
    if (dialog->isVisible()) {
      QEventLoop loop;
      QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
      loop.exec(QEventLoop::DialogExec);
    }
    accepted = dialog->result() == QDialog::Accepted;
    chosen = dialog->selectedColor();
  } catch (...) {
    HoldException(std::current_exception());
  }
  TakeCustomColours(request->lpCustColors);
  // The hook hears WM_DESTROY while the window and its children can still be reached.
  if (IsWindow(window)) DestroyWindow(window);
  RethrowHeldException();
  if (!accepted || !chosen.isValid()) return false;
  *colour = RGB(chosen.red(), chosen.green(), chosen.blue());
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
  const bool hooked = (request->Flags & CC_ENABLEHOOK) && request->lpfnHook;
  const auto ask = [&] {
    chosen = hooked ? AskHookedColourOnUiThread(request, &colour)
                    : AskColourOnUiThread(request->hwndOwner, &colour, request->lpCustColors);
  };
  if (hook) chosen = hook(&colour);
  else if (platform::IsHeadless() && !(hooked && platform::internal::CurrentModalDialogHook())) chosen = false;
  else if (platform::internal::IsUiThread()) ask();
  else platform::internal::RunOnUiThread(ask);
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
