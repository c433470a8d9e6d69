// Acts on a window the program is about to show in a loop of its own (a popup menu, a message box): the
// test's check runs while that loop runs, as soon as the window is shown, not after a fixed time that a
// busy machine may not keep. The watch polls every 20 ms for at most `limit`, and stops when it goes out
// of scope.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
  // The dialog that is the active window now (a modal one of Qt's, or one of the program's own dialogs,
  // which keeps its owner disabled while it runs), if any.
  static QWidget* ActiveDialog() {
    if (QWidget* modal = ActiveModal()) return modal;
    auto* w = qobject_cast<QDialog*>(QApplication::activeWindow());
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

// Item `item` of an open menu clicked where it is drawn, on the widget there (an item may be drawn by a
// widget of its own).
inline void ClickMenuItem(QMenu* menu, QAction* item) {
  const QPoint at = menu->actionGeometry(item).center();
  QWidget* target = menu->childAt(at);
  if (!target) target = menu;
  QTest::mouseMove(target, target->mapFrom(menu, at));
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(menu, at));
}

// Clicks the item of the next popup menu shown whose command is `id` (its action's data), as the pointer
// does; a menu without that item, or with it greyed, is closed with Escape. `chosen` tells which.
inline std::unique_ptr<ShownWidgetWatch> ChooseWhenMenuShown(unsigned id, bool* chosen) {
  *chosen = false;
  return WhenMenuShown([id, chosen](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || a->menu() || a->data().toUInt() != id || !a->isEnabled()) continue;
      ClickMenuItem(menu, a);
      *chosen = true;
      return;
    }
    QTest::keyClick(menu, Qt::Key_Escape);
  });
}

// Answers the next file dialog as a person does: the whole name typed into the file-name field after a
// click there; the completion list the typing brings up (it comes as the dialog reads the folders) left
// with Escape once the field has rested for half a second; Enter pressed. `typed` tells whether the dialog
// went.
inline std::unique_ptr<ShownWidgetWatch> TypeInNextFileDialog(const std::string& name, bool* typed) {
  *typed = false;
  return std::make_unique<ShownWidgetWatch>([] { return qobject_cast<QFileDialog*>(ShownWidgetWatch::ActiveDialog()); },
                                            [name, typed](QWidget* dialog) {
                                              auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                              if (!field) return static_cast<QFileDialog*>(dialog)->reject();
                                              QTest::mouseClick(field, Qt::LeftButton);
                                              QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                                              QTest::keyClicks(field, QString::fromStdString(name));
                                              const auto rest = [dialog](int ms) {
                                                QElapsedTimer wait;
                                                wait.start();
                                                while (dialog->isVisible() && wait.elapsed() < ms) {
                                                  QApplication::processEvents(QEventLoop::AllEvents, 20);
                                                  if (QWidget* list = QApplication::activePopupWidget())
                                                    QTest::keyClick(list, Qt::Key_Escape);
                                                }
                                              };
                                              for (int tries = 0; tries < 3 && dialog->isVisible(); ++tries) {
                                                rest(500);
                                                QTest::keyClick(field, Qt::Key_Return);
                                                rest(2000);
                                              }
                                              *typed = !dialog->isVisible();
                                            });
}

// Fills the next dialog to come up as a person does: each field (by its object name) clicked and its text
// typed over what it held, each check box of `ticks` (by its object name) clicked when it is not ticked,
// then the dialog's OK button clicked; a dialog without one of them is left with Escape. `filled` tells
// whether OK was clicked. With `dialogName` the dialog is the shown window of that name, whether or not the
// window system has made it the active one yet.
inline std::unique_ptr<ShownWidgetWatch> FillNextDialog(std::vector<std::pair<QString, QString>> fields, bool* filled,
                                                        std::vector<QString> ticks = {}, QString dialogName = {}) {
  *filled = false;
  std::function<QWidget*()> find = &ShownWidgetWatch::ActiveDialog;
  if (!dialogName.isEmpty())
    find = [dialogName]() -> QWidget* {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == dialogName) return w;
      return nullptr;
    };
  return std::make_unique<ShownWidgetWatch>(find, [fields, filled, ticks](QWidget* dialog) {
    for (const auto& [name, text] : fields) {
      auto* field = dialog->findChild<QLineEdit*>(name);
      if (!field) return QTest::keyClick(dialog, Qt::Key_Escape);
      QTest::mouseClick(field, Qt::LeftButton);
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field, text);
    }
    for (const QString& tick : ticks) {
      auto* box = dialog->findChild<QAbstractButton*>(tick);
      if (!box || !box->isCheckable()) return QTest::keyClick(dialog, Qt::Key_Escape);
      if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
      if (!box->isChecked()) return QTest::keyClick(dialog, Qt::Key_Escape);
    }
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok"));
    if (!ok) return QTest::keyClick(dialog, Qt::Key_Escape);
    *filled = true;
    QTest::mouseClick(ok, Qt::LeftButton);
  });
}

}  // namespace velto::test
