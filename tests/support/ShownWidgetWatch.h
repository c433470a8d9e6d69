// Acts on a window the program is about to show in a loop of its own (a popup menu, a message box): the
// test's check runs while that loop runs, as soon as the window is shown, not after a fixed time that a
// busy machine may not keep. The watch polls every 20 ms for at most `limit`, and stops when it goes out
// of scope.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <chrono>
#include <functional>
#include <memory>

namespace velto::test {

class ShownWidgetWatch {
 public:
  ShownWidgetWatch(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                   std::chrono::milliseconds limit = std::chrono::seconds(20))
      : state_(std::make_shared<State>()) {
    state_->find = std::move(find);
    state_->act = std::move(act);
    state_->limit = limit.count();
    state_->clock.start();
    QTimer::singleShot(0, [s = state_] { Poll(s); });
  }
  ~ShownWidgetWatch() { state_->active = false; }
  ShownWidgetWatch(const ShownWidgetWatch&) = delete;
  ShownWidgetWatch& operator=(const ShownWidgetWatch&) = delete;

  // Whether the window was found and acted on.
  bool Acted() const { return state_->acted; }

  // The popup menu shown now, if any.
  static QWidget* ActivePopupMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
  }
  // The modal window shown now, if any.
  static QWidget* ActiveModal() {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->isVisible() ? w : nullptr;
  }

 private:
  struct State {
    std::function<QWidget*()> find;
    std::function<void(QWidget*)> act;
    qint64 limit = 0;
    QElapsedTimer clock;
    bool active = true;
    bool acted = false;
  };
  static void Poll(const std::shared_ptr<State>& s) {
    if (!s->active) return;
    if (QWidget* w = s->find()) {
      s->active = false;
      s->acted = true;
      s->act(w);
      return;
    }
    if (s->clock.elapsed() < s->limit) QTimer::singleShot(20, [s] { Poll(s); });
  }
  std::shared_ptr<State> state_;
};

// Acts on the next popup menu the program shows.
inline std::unique_ptr<ShownWidgetWatch> WhenMenuShown(std::function<void(QMenu*)> act) {
  return std::make_unique<ShownWidgetWatch>(&ShownWidgetWatch::ActivePopupMenu,
                                            [act = std::move(act)](QWidget* w) { act(static_cast<QMenu*>(w)); });
}

// Clicks the item of the next popup menu shown whose command is `id` (its action's data), as the pointer
// does; a menu without that item, or with it greyed, is closed with Escape. `chosen` tells which.
inline std::unique_ptr<ShownWidgetWatch> ChooseWhenMenuShown(unsigned id, bool* chosen) {
  *chosen = false;
  return WhenMenuShown([id, chosen](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || a->menu() || a->data().toUInt() != id || !a->isEnabled()) continue;
      const QPoint at = menu->actionGeometry(a).center();
      QWidget* target = menu->childAt(at);
      if (!target) target = menu;
      QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(menu, at));
      *chosen = true;
      return;
    }
    QTest::keyClick(menu, Qt::Key_Escape);
  });
}

}  // namespace velto::test
