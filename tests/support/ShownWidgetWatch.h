// Acts on a window the program is about to show in a loop of its own (a popup menu, a message box): the
// test's check runs while that loop runs, as soon as the window is shown, not after a fixed time that a
// busy machine may not keep. The watch polls every 20 ms for at most `limit`, and stops when it goes out
// of scope.
#pragma once

#include "tests/support/PointerPlace.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <cstdio>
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

// Runs events for `ms` milliseconds or until `dialog` goes; the completion list that typing in a file
// dialog's name field brings up (it comes as the dialog reads the folders) is left with Escape.
inline void RestInFileDialog(QWidget* dialog, int ms) {
  QElapsedTimer wait;
  wait.start();
  while (dialog->isVisible() && wait.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (QWidget* list = QApplication::activePopupWidget()) QTest::keyClick(list, Qt::Key_Escape);
  }
}

// Runs events until `done` holds or `ms` milliseconds have gone; whether it holds.
inline bool RunEventsUntil(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer wait;
  wait.start();
  while (!done() && wait.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The display's pointer put over `at` of the widget, as the hand is before it clicks there; waits until the
// display has it there.
inline void PointerOver(QWidget* widget, QPoint at) { PlacePointer(widget->mapToGlobal(at)); }

// The keys go to the active window: a person types into a dialog once the window system has brought it
// to the front, and Qt's file dialog lets the folders it selects in its list for the name typed go again
// only while its name field has the keyboard focus (typed before, a whole path left every folder on the
// way selected in the list, which then stood for the name and greyed the Save button). Waits for the
// dialog to become the active window, then clicks the name field; whether the field has the focus.
//
// The display's pointer goes over the field first, as the hand does before it clicks: left standing over
// another window, it took the dialog's activation away on a busy machine (the window manager gives the focus
// to the window under the pointer, and the completion list that came and went beside it made the pointer
// cross into that window). A dialog that is not the active window, or has stopped being it, is asked for
// the activation again every second, the pointer put over the field again each time (the window manager may
// have placed the dialog meanwhile).
inline bool FocusFileNameField(QFileDialog* dialog, QLineEdit* field) {
  QElapsedTimer wait;
  wait.start();
  PointerOver(field, field->rect().center());
  for (qint64 asked = 0; dialog->isVisible() && !dialog->isActiveWindow() && wait.elapsed() < 20000;) {
    if (wait.elapsed() - asked >= 1000) {
      PointerOver(field, field->rect().center());
      dialog->activateWindow();
      asked = wait.elapsed();
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!dialog->isVisible() || !dialog->isActiveWindow()) return false;
  PointerOver(field, field->rect().center());
  QTest::mouseClick(field, Qt::LeftButton);
  return RunEventsUntil([field] { return field->hasFocus(); });
}

// Answers the next file dialog as a person does: each text of `entries` typed into the file-name field
// after a click there, over what it held; the completion list the typing brings up left with Escape once
// the field has rested for half a second; Enter pressed. An entry before the last names a folder, which
// the dialog goes to (the typing goes on once it shows that folder); after the last the dialog goes.
// `typed` tells whether it went.
inline std::unique_ptr<ShownWidgetWatch> TypeInNextFileDialog(const std::vector<std::string>& entries, bool* typed) {
  *typed = false;
  return std::make_unique<ShownWidgetWatch>([] { return qobject_cast<QFileDialog*>(ShownWidgetWatch::ActiveDialog()); },
                                            [entries, typed](QWidget* w) {
                                              auto* dialog = static_cast<QFileDialog*>(w);
                                              auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                              std::string step = field ? "" : "no name field";
                                              for (std::size_t i = 0; field && i < entries.size(); ++i) {
                                                step = "entry " + std::to_string(i + 1) + " of " + std::to_string(entries.size()) + ": ";
                                                if (!FocusFileNameField(dialog, field)) {
                                                  step += "the name field took no focus";
                                                  break;
                                                }
                                                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                                                QTest::keyClicks(field, QString::fromStdString(entries[i]));
                                                if (i + 1 < entries.size()) {
                                                  RestInFileDialog(dialog, 500);
                                                  QTest::keyClick(field, Qt::Key_Return);
                                                  const QString folder = QFileInfo(QString::fromStdString(entries[i])).canonicalFilePath();
                                                  if (!RunEventsUntil([&] { return dialog->directory().canonicalPath() == folder; })) {
                                                    step += "the dialog did not go to the folder";
                                                    break;
                                                  }
                                                  continue;
                                                }
                                                step += "Enter left the dialog up";
                                                for (int tries = 0; tries < 3 && dialog->isVisible(); ++tries) {
                                                  RestInFileDialog(dialog, 500);
                                                  QTest::keyClick(field, Qt::Key_Return);
                                                  RestInFileDialog(dialog, 2000);
                                                }
                                              }
                                              *typed = !dialog->isVisible();
                                              if (!*typed) {
                                                // What the dialog held, for the failure the caller reports.
                                                QWidget* focus = QApplication::focusWidget();
                                                std::fprintf(stderr,
                                                             "file dialog not answered (%s): folder %s, name field \"%s\", selected \"%s\", "
                                                             "active %d, focus %s, popup %s\n",
                                                             step.c_str(), qPrintable(dialog->directory().path()),
                                                             field ? qPrintable(field->text()) : "-",
                                                             qPrintable(dialog->selectedFiles().join(QStringLiteral("\", \""))),
                                                             dialog->isActiveWindow() ? 1 : 0,
                                                             focus ? focus->metaObject()->className() : "none",
                                                             QApplication::activePopupWidget()
                                                                 ? QApplication::activePopupWidget()->metaObject()->className()
                                                                 : "none");
                                                dialog->reject();
                                              }
                                            });
}
inline std::unique_ptr<ShownWidgetWatch> TypeInNextFileDialog(const std::string& name, bool* typed) {
  return TypeInNextFileDialog(std::vector<std::string>{name}, typed);
}

// Answers the next file dialog with a double click on the file `name` in its list (of the folder the
// dialog shows), once the dialog is the active window and the list holds the file. `clicked` tells
// whether the dialog went.
inline std::unique_ptr<ShownWidgetWatch> DoubleClickInNextFileDialog(const std::string& name, bool* clicked) {
  *clicked = false;
  return std::make_unique<ShownWidgetWatch>([] { return qobject_cast<QFileDialog*>(ShownWidgetWatch::ActiveDialog()); },
                                            [name, clicked](QWidget* w) {
                                              auto* dialog = static_cast<QFileDialog*>(w);
                                              const QString file = QString::fromStdString(name);
                                              // The list or the detailed list, whichever the dialog shows.
                                              QAbstractItemView* view = nullptr;
                                              QModelIndex row;
                                              const auto listed = [&] {
                                                for (auto* v : dialog->findChildren<QAbstractItemView*>()) {
                                                  if (!v->isVisible() || !v->model() || v->objectName() == QStringLiteral("sidebar")) continue;
                                                  const QModelIndex root = v->rootIndex();
                                                  for (int r = 0; r < v->model()->rowCount(root); ++r)
                                                    if (v->model()->index(r, 0, root).data().toString() == file) {
                                                      view = v;
                                                      row = v->model()->index(r, 0, root);
                                                      return true;
                                                    }
                                                }
                                                return false;
                                              };
                                              if (RunEventsUntil([dialog] { return dialog->isActiveWindow(); }) && RunEventsUntil(listed)) {
                                                view->scrollTo(row);
                                                // Both clicks through the window, which makes a double click of them as it does of
                                                // the pointer's.
                                                const QPoint at = view->viewport()->mapTo(dialog, view->visualRect(row).center());
                                                PointerOver(dialog, at);
                                                QTest::mouseDClick(dialog->windowHandle(), Qt::LeftButton, {}, at);
                                                RunEventsUntil([dialog] { return !dialog->isVisible(); });
                                              }
                                              *clicked = !dialog->isVisible();
                                              if (!*clicked) dialog->reject();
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
