// Message boxes: a hook (tests), the headless answer (standard error and the default button), or a
// modal QMessageBox on the UI thread.
#include "platform/internal/Core.h"
#include "platform/WinBeep.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex& BoxHookMutex() {
  static auto* m = new std::mutex;
  return *m;
}

platform::MessageBoxHook& BoxHookLocked() {
  static auto* hook = new platform::MessageBoxHook;
  return *hook;
}

std::vector<int> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int DefaultButton(UINT type) {
  const auto buttons = ButtonsOf(type);
  const size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

QMessageBox::StandardButton StandardOf(int id) {
  switch (id) {
    case IDOK:
      return QMessageBox::Ok;
    case IDCANCEL:
      return QMessageBox::Cancel;
    case IDABORT:
      return QMessageBox::Abort;
    case IDRETRY:
      return QMessageBox::Retry;
    case IDIGNORE:
      return QMessageBox::Ignore;
    case IDYES:
      return QMessageBox::Yes;
    default:
      return QMessageBox::No;
  }
}

int ShowQtBox(HWND owner, const char* text, const char* caption, UINT type) {
  using namespace platform::internal;
  QWidget* parent = nullptr;
  if (owner)
    if (QWidget* w = WidgetOf(GetAncestor(owner, GA_ROOT))) parent = w;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      icon = QMessageBox::Critical;
      break;
    case MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case MB_ICONWARNING:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONINFORMATION:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  const auto ids = ButtonsOf(type);
  QMessageBox box(icon, FromCp1251(caption), FromCp1251(text), QMessageBox::NoButton, parent);
  for (int id : ids) box.addButton(StandardOf(id));
  box.setDefaultButton(StandardOf(DefaultButton(type)));
  // Escape: Cancel where there is one, OK in a box with OK alone; a Yes/No box has no escape.
  if (std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end())
    box.setEscapeButton(QMessageBox::Cancel);
  else if (ids.size() == 1)
    box.setEscapeButton(QMessageBox::Ok);
  if (type & (MB_SYSTEMMODAL | MB_TOPMOST)) box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  // A short text makes a narrow box: it is kept wide enough for its caption (with room for the title
  // bar's icon and buttons), which would be cut off otherwise. The box sizes itself from its layout.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  box.exec();
  RethrowHeldException();
  auto* clicked = box.clickedButton();
  const auto standard = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
  for (int id : ids)
    if (StandardOf(id) == standard) return id;
  return ids.size() == 1 ? ids.front() : IDCANCEL;
}

}  // namespace

namespace platform {

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(BoxHookMutex());
  MessageBoxHook previous = std::move(BoxHookLocked());
  BoxHookLocked() = std::move(hook);
  return previous;
}

}  // namespace platform

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  using namespace platform::internal;
  if (!text) text = "";
  if (!caption) caption = "Error";
  platform::MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(BoxHookMutex());
    hook = BoxHookLocked();
  }
  if (hook) return hook(owner, text, caption, type);
  if (platform::IsHeadless()) {
    const QByteArray out = (FromCp1251(caption) + QStringLiteral(": ") + FromCp1251(text)).toUtf8();
    std::fprintf(stderr, "%s\n", out.constData());
    std::fflush(stderr);
    return DefaultButton(type);
  }
  if (IsUiThread()) return ShowQtBox(owner, text, caption, type);
  int answer = DefaultButton(type);
  const std::string t(text), c(caption);
  if (!RunOnUiThread([&] { answer = ShowQtBox(owner, t.c_str(), c.c_str(), type); })) return DefaultButton(type);
  return answer;
}

namespace {
std::atomic<long> g_beeps{0};
}  // namespace

long platform::GetBeepCount() { return g_beeps.load(); }

BOOL MessageBeep(UINT type) {
  (void)type;
  ++g_beeps;
  if (!platform::IsHeadless() && platform::internal::IsUiThread()) QApplication::beep();
  return TRUE;
}
