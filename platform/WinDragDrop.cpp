#include "platform/WinDragDrop.h"

#include "platform/internal/Core.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragLeaveEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <map>

namespace {

struct Registration {
  IDropTarget* target = nullptr;
  IDataObject* entered = nullptr;  // the data of the drag in progress
};

std::map<HWND, Registration>& Targets() {
  static auto* targets = new std::map<HWND, Registration>;
  return *targets;
}

class FileData final : public IDataObject {
 public:
  explicit FileData(std::vector<std::string> files) : files_(std::move(files)) {}
  ULONG AddRef() override { return static_cast<ULONG>(++count_); }
  ULONG Release() override {
    const int left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left < 0 ? 0 : left);
  }
  std::vector<std::string> GetFiles() const override { return files_; }

 private:
  ~FileData() override = default;
  int count_ = 1;
  std::vector<std::string> files_;
};

std::vector<std::string> LocalFiles(const QMimeData* mime) {
  std::vector<std::string> files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  }
  return files;
}

DWORD KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  DWORD keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

POINTL ScreenPoint(QWidget* widget, const QPoint& p) {
  const QPoint g = widget->mapToGlobal(p);
  return {g.x(), g.y()};
}

Qt::DropAction ActionOf(DWORD effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  return Qt::IgnoreAction;
}

void ForgetDrag(Registration& r) {
  if (r.entered) r.entered->Release();
  r.entered = nullptr;
}

}  // namespace

bool RegisterDragDrop(HWND window, IDropTarget* target) {
  if (!target || !IsWindow(window) || Targets().count(window)) return false;
  Targets()[window] = Registration{target, nullptr};
  if (platform::internal::IsUiThread()) {
    if (QWidget* w = platform::internal::WidgetOf(window)) w->setAcceptDrops(true);
  }
  return true;
}

bool RevokeDragDrop(HWND window) {
  const auto it = Targets().find(window);
  if (it == Targets().end()) return false;
  ForgetDrag(it->second);
  Targets().erase(it);
  if (platform::internal::IsUiThread() && IsWindow(window)) {
    if (QWidget* w = platform::internal::WidgetOf(window)) w->setAcceptDrops(false);
  }
  return true;
}

namespace platform::internal {

bool TranslateDropEvent(HWND hwnd, QWidget* widget, QEvent* e) {
  const auto it = Targets().find(hwnd);
  if (it == Targets().end()) return false;
  Registration& r = it->second;
  switch (e->type()) {
    case QEvent::DragEnter: {
      auto* d = static_cast<QDragEnterEvent*>(e);
      ForgetDrag(r);
      const std::vector<std::string> files = LocalFiles(d->mimeData());
      if (files.empty()) {
        d->ignore();
        return true;
      }
      r.entered = new FileData(files);
      DWORD effect = DROPEFFECT_NONE;
      const HRESULT hr = r.target->DragEnter(r.entered, KeyState(d->mouseButtons(), d->keyboardModifiers()),
                                             ScreenPoint(widget, d->pos()), &effect);
      if (hr == S_OK && effect != DROPEFFECT_NONE) {
        d->setDropAction(ActionOf(effect));
        d->accept();
      } else {
        // The window under the cursor refuses the drag: it keeps it (with no action), or Qt would offer
        // the drag to the windows that hold it.
        ForgetDrag(r);
        d->setDropAction(Qt::IgnoreAction);
        d->accept();
      }
      return true;
    }
    case QEvent::DragMove: {
      auto* d = static_cast<QDragMoveEvent*>(e);
      if (!r.entered) {
        d->ignore();
        return true;
      }
      DWORD effect = DROPEFFECT_NONE;
      const HRESULT hr = r.target->DragOver(KeyState(d->mouseButtons(), d->keyboardModifiers()),
                                            ScreenPoint(widget, d->pos()), &effect);
      if (hr == S_OK && effect != DROPEFFECT_NONE) {
        d->setDropAction(ActionOf(effect));
        d->accept();
      } else {
        d->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      if (r.entered) r.target->DragLeave();
      ForgetDrag(r);
      e->accept();
      return true;
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(e);
      if (!r.entered) {
        d->ignore();
        return true;
      }
      IDataObject* data = r.entered;
      r.entered = nullptr;
      DWORD effect = DROPEFFECT_NONE;
      // The target may be revoked or the window destroyed during the drop (a project opens).
      IDropTarget* target = r.target;
      const HRESULT hr = target->Drop(data, KeyState(d->mouseButtons(), d->keyboardModifiers()),
                                      ScreenPoint(widget, d->pos()), &effect);
      data->Release();
      if (hr == S_OK) {
        d->setDropAction(ActionOf(effect));
        d->accept();
      } else {
        d->ignore();
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace platform::internal

platform::DropOutcome platform::DragFilesOnto(HWND window, const std::vector<std::string>& files, int x, int y) {
  DropOutcome out;
  QWidget* widget = internal::IsUiThread() ? internal::WidgetOf(window) : nullptr;
  if (!widget) return out;
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
  mime.setUrls(urls);
  const QPoint at(x, y);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  out.entered = enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
  if (!out.entered) return out;
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
  out.dropped = drop.isAccepted();
  if (out.dropped) {
    const Qt::DropAction a = drop.dropAction();
    out.effect = a == Qt::MoveAction ? DROPEFFECT_MOVE : a == Qt::CopyAction ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  return out;
}
