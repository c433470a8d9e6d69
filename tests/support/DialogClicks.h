// A dialog answered as a person answers it: its buttons and boxes clicked with the mouse where a person clicks
// them, and Enter or Escape typed where its keys go. Each press runs the program's
// messages until nothing waits any more, so that what the press brought about has happened when it
// returns (inside a modal dialog's hook as well, before the dialog's own loop runs).
#pragma once

#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"
#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "tests/shell/ShellTestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace velto::test {

// Where a person clicks a control: a check box or a radio button on its box, anything else where a person clicks it.
inline QPoint ClickPoint(QWidget* widget) {
  auto* box = qobject_cast<QCheckBox*>(widget);
  auto* radio = qobject_cast<QRadioButton*>(widget);
  if (!box && !radio) return widget->rect().center();
  auto* button = static_cast<QAbstractButton*>(widget);
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  const QRect r = widget->style()->subElementRect(box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                                                  &option, widget);
  return r.isValid() ? r.center() : widget->rect().center();
}

// Whether a click on `widget` where a person clicks it lands on it: it is shown and enabled, and the widget
// its window has at that place is it or one of its own (not another control drawn over it, not outside its
// parents).
inline ::testing::AssertionResult ReachedByClick(QWidget* widget) {
  if (!widget) return ::testing::AssertionFailure() << "no such control";
  if (!widget->isVisible()) return ::testing::AssertionFailure() << "the control is not shown";
  if (!widget->isEnabled()) return ::testing::AssertionFailure() << "the control is greyed";
  QWidget* top = widget->window();
  const QPoint at = widget->mapTo(top, ClickPoint(widget));
  QWidget* there = top->childAt(at);
  if (there != widget && !widget->isAncestorOf(there))
    return ::testing::AssertionFailure() << "another widget (" << (there ? there->metaObject()->className() : "none")
                                         << ") lies over the control where it is clicked";
  return ::testing::AssertionSuccess();
}

// A left click on `widget` where a person clicks it, then the program's messages run until none waits. A
// dialog the click ended wakes its own loop with a message that this run takes away: a new one is posted for
// that loop (as the pointer's next move would bring one).
inline void ClickAsAPerson(QWidget* widget) {
  const QPoint at = ClickPoint(widget);
  QTest::mouseMove(widget, at);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  PumpMessages();
  PostMessage(nullptr, WM_NULL, 0, 0);
}

// The tab of the tab box page that holds `widget`, clicked when another page is shown (the page comes
// forward, as a person brings it forward before using what is on it).
inline void BringTabForward(QWidget* widget) {
  for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    auto* tabs = w->parentWidget() ? qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()) : nullptr;
    const int index = tabs ? tabs->indexOf(w) : -1;
    if (index < 0 || tabs->currentIndex() == index) continue;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    PumpMessages();
  }
}

// A button of a toolkit window (a push button, a check box, a radio button) clicked where a person clicks it,
// its tab page brought forward first when it lies on one that is not shown.
inline void ClickButton(QAbstractButton* button) {
  if (button && !button->isVisible()) BringTabForward(button);
  ASSERT_TRUE(ReachedByClick(button)) << "the button " << (button ? button->text().toStdString() : std::string());
  ClickAsAPerson(button);
}

// Clicks control `id` of `dialog` (a push button, a check box, a radio button) where a person clicks it. A
// control that is not there to be clicked fails the test and ends the dialog, which would otherwise wait
// for an answer that never comes.
inline void PressControl(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  const auto record = control ? platform::internal::FindWindowRecord(control) : nullptr;
  QWidget* widget = record ? record->widget.data() : nullptr;
  if (const ::testing::AssertionResult reached = ReachedByClick(widget); !reached) {
    ADD_FAILURE() << "control " << id << " of the dialog: " << reached.message();
    if (IsWindow(dialog)) EndDialog(dialog, IDCANCEL);
    return;
  }
  ClickAsAPerson(widget);
}

// A standard button (OK, Cancel, Apply) of the button box of a toolkit dialog clicked where a person clicks it.
inline void ClickBoxButton(QWidget& dialog, QDialogButtonBox::StandardButton which) {
  QPushButton* button = nullptr;
  for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
    if (QPushButton* b = box->button(which)) button = b;
  ASSERT_TRUE(ReachedByClick(button)) << "the dialog's button " << which;
  ClickAsAPerson(button);
}

// Check box `id` of `dialog` ticked, or not, with a click on it when it is not so already.
inline void TickByClick(HWND dialog, int id, bool ticked) {
  if ((IsDlgButtonChecked(dialog, id) == BST_CHECKED) != ticked) PressControl(dialog, id);
  EXPECT_EQ(IsDlgButtonChecked(dialog, id) == BST_CHECKED, ticked) << "box " << id << " after the click";
}

// Clicks a property sheet's own button: PSBTN_OK, PSBTN_CANCEL or PSBTN_APPLYNOW.
inline void PressSheetButton(HWND sheet, int button) {
  const char* text = button == PSBTN_OK ? "OK" : button == PSBTN_CANCEL ? "Cancel" : button == PSBTN_APPLYNOW ? "Apply" : "Help";
  const auto record = platform::internal::FindWindowRecord(sheet);
  QWidget* root = record ? record->widget.data() : nullptr;
  ASSERT_NE(root, nullptr) << "the sheet";
  QPushButton* found = nullptr;
  for (QPushButton* b : root->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (b->text() == QLatin1String(text)) found = b;
  ASSERT_TRUE(ReachedByClick(found)) << "the sheet's button " << text;
  ClickAsAPerson(found);
}

// A click on row `row` of a list box, scrolled into view first: the row is selected and the dialog told.
inline void ClickListRow(HWND list, int row) {
  const auto record = platform::internal::FindWindowRecord(list);
  auto* widget = record ? qobject_cast<QListWidget*>(record->widget.data()) : nullptr;
  ASSERT_TRUE(ReachedByClick(widget)) << "the list";
  ASSERT_TRUE(row >= 0 && row < widget->count()) << "row " << row << " of " << widget->count();
  widget->scrollToItem(widget->item(row));
  const QPoint at = widget->visualItemRect(widget->item(row)).center();
  QTest::mouseMove(widget->viewport(), at);
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  PumpMessages();
}

// Item `index` of a drop-down list chosen with the keys on the closed list, as a person may: Home or End
// when the item is nearer an end than the shown one, then the arrows; each step tells the dialog, as each
// does for a person. Nothing is typed when the item is shown already.
inline void ChooseComboItem(HWND combo, int index) {
  const auto record = platform::internal::FindWindowRecord(combo);
  auto* widget = record ? qobject_cast<QComboBox*>(record->widget.data()) : nullptr;
  ASSERT_TRUE(ReachedByClick(widget)) << "the list";
  ASSERT_TRUE(index >= 0 && index < widget->count()) << "item " << index << " of " << widget->count();
  int at = widget->currentIndex();
  if (at < 0 || index < std::abs(index - at)) {
    QTest::keyClick(widget, Qt::Key_Home);
    at = 0;
  } else if (widget->count() - 1 - index < std::abs(index - at)) {
    QTest::keyClick(widget, Qt::Key_End);
    at = widget->count() - 1;
  }
  for (; at < index; ++at) QTest::keyClick(widget, Qt::Key_Down);
  for (; at > index; --at) QTest::keyClick(widget, Qt::Key_Up);
  PumpMessages();
  EXPECT_EQ(widget->currentIndex(), index) << "the list shows the item chosen";
}

// Entry `index` of a drop-down list chosen with the pointer, as a person chooses it: the list's arrow
// clicked, and once the list has dropped down, the pointer moved onto the entry and the entry clicked.
inline void ClickComboEntry(HWND combo, int index) {
  const auto record = platform::internal::FindWindowRecord(combo);
  auto* widget = record ? qobject_cast<QComboBox*>(record->widget.data()) : nullptr;
  ASSERT_TRUE(ReachedByClick(widget)) << "the list";
  ASSERT_TRUE(index >= 0 && index < widget->count()) << "entry " << index << " of " << widget->count();
  QStyleOptionComboBox option;
  option.initFrom(widget);
  option.editable = widget->isEditable();
  option.subControls = QStyle::SC_All;
  const QRect arrow = widget->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, widget);
  const QPoint at = arrow.isValid() ? arrow.center() : QPoint(widget->width() - 6, widget->height() / 2);
  QAbstractItemView* view = widget->view();
  const QModelIndex entry = widget->model()->index(index, widget->modelColumn(), widget->rootModelIndex());
  QElapsedTimer wait;
  const auto waitWhile = [&](const std::function<bool()>& busy, qint64 limit) {
    wait.restart();
    while (busy() && wait.elapsed() < limit) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      PumpMessages();
    }
  };
  // A person whose click did not take the entry (the list closed without it, or did not drop down)
  // opens the list again and chooses once more: with the mouse first, then with the keys, which a busy
  // window system's late pointer reports cannot take from the list.
  std::string tried;
  for (int opening = 0; opening < 4 && (opening == 0 || widget->currentIndex() != index); ++opening) {
    if (!view->isVisible()) {
      QTest::mouseMove(widget, at);
      QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
      waitWhile([&] { return !view->isVisible(); }, 20000);
    }
    ASSERT_TRUE(view->isVisible()) << "the list dropped down (" << tried << ")";
    // The entry is chosen while the list is down: a list left down for long may close on its own when
    // the window manager moves the focus under the pointer, and is then opened again.
    view->scrollTo(entry);
    if (opening >= 2) {
      // The keys: to the first entry, down to the one wanted, Enter.
      tried += " keys";
      QTest::keyClick(view, Qt::Key_Home);
      for (int k = 0; k < index; ++k) QTest::keyClick(view, Qt::Key_Down);
      QTest::keyClick(view, Qt::Key_Return);
      PumpMessages();
      waitWhile([&] { return view->isVisible(); }, 5000);
      continue;
    }
    // A list that has just dropped down takes no click let go at once near where it was opened (that
    // would be the opening click's own release): a person whose click did nothing clicks again.
    for (int attempt = 0; attempt < 5 && view->isVisible(); ++attempt) {
      tried += " click";
      const QPoint on = view->visualRect(entry).center();
      QTest::mouseMove(view->viewport(), on);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, on);
      PumpMessages();
      waitWhile([&] { return view->isVisible(); }, 1000);
    }
    tried += widget->currentIndex() == index ? " (taken)" : " (not taken, list " + std::string(view->isVisible() ? "down)" : "closed)");
  }
  EXPECT_FALSE(view->isVisible()) << "the list closed with the choice (" << tried << ")";
  EXPECT_EQ(widget->currentIndex(), index) << "the list shows the entry chosen (" << tried << ")";
}

// An arrow of an up-down control (delta +1 the upper, -1 the lower) clicked where a person clicks it.
inline void ClickUpDown(HWND updown, int delta) {
  const auto record = platform::internal::FindWindowRecord(updown);
  QWidget* widget = record ? record->widget.data() : nullptr;
  ASSERT_NE(widget, nullptr) << "the up-down control";
  for (QToolButton* arrow : widget->findChildren<QToolButton*>())
    if (arrow->arrowType() == (delta > 0 ? Qt::UpArrow : Qt::DownArrow)) return ClickButton(arrow);
  ADD_FAILURE() << "no arrow of the up-down control";
}

// A click on the groove of a slider beside its thumb, after it (`after`) or before it: a page's step.
inline void ClickSliderGroove(HWND slider, bool after) {
  const auto record = platform::internal::FindWindowRecord(slider);
  auto* widget = record ? qobject_cast<QSlider*>(record->widget.data()) : nullptr;
  ASSERT_TRUE(ReachedByClick(widget)) << "the slider";
  QStyleOptionSlider option;
  option.initFrom(widget);
  option.orientation = widget->orientation();
  option.minimum = widget->minimum();
  option.maximum = widget->maximum();
  option.sliderPosition = widget->sliderPosition();
  option.sliderValue = widget->value();
  option.singleStep = widget->singleStep();
  option.pageStep = widget->pageStep();
  option.upsideDown = widget->invertedAppearance();
  option.tickPosition = widget->tickPosition();
  option.tickInterval = widget->tickInterval();
  option.subControls = QStyle::SC_All;
  const QRect thumb = widget->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, widget);
  const bool horizontal = widget->orientation() == Qt::Horizontal;
  const int from = horizontal ? (after ? thumb.right() : 0) : (after ? thumb.bottom() : 0);
  const int to = horizontal ? (after ? widget->width() : thumb.left()) : (after ? widget->height() : thumb.top());
  ASSERT_GT(to - from, 4) << "room on the groove beside the thumb";
  const QPoint at = horizontal ? QPoint((from + to) / 2, thumb.center().y()) : QPoint(thumb.center().x(), (from + to) / 2);
  QTest::mouseMove(widget, at);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  PumpMessages();
}

// A key (Enter, Escape) typed in `dialog` where its keys go: the control that has the focus when it is
// one of the dialog's, else the dialog itself.
inline void TypeInDialog(HWND dialog, Qt::Key key) {
  const auto record = platform::internal::FindWindowRecord(dialog);
  QWidget* root = record ? record->widget.data() : nullptr;
  ASSERT_NE(root, nullptr) << "the dialog";
  QWidget* focus = QApplication::focusWidget();
  QWidget* target = focus && (focus == root || root->isAncestorOf(focus)) ? focus : root;
  QTest::keyClick(target, key);
  PumpMessages();
  PostMessage(nullptr, WM_NULL, 0, 0);  // for the loop of a dialog the key ended (see ClickAsAPerson)
}

// A whole text put into an edit control as a person puts one in: copied to the clipboard, then everything
// in the field selected (Ctrl+A) and the clipboard pasted over it (Ctrl+V), typed where the field is.
inline void PasteWholeText(HWND control, const std::string& text) {
  const auto record = platform::internal::FindWindowRecord(control);
  QWidget* widget = record ? record->widget.data() : nullptr;
  ASSERT_TRUE(widget && widget->isVisible() && widget->isEnabled()) << "the field";
  QGuiApplication::clipboard()->setText(QString::fromUtf8(text.c_str()));
  QWidget* typedIn = widget->focusProxy() ? widget->focusProxy() : widget;
  QTest::keyClick(typedIn, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(typedIn, Qt::Key_V, Qt::ControlModifier);
  PumpMessages();
}

// A text typed into an edit field (or the field of a drop-down list) as a person types it there: the field
// clicked where a person clicks it,
// what it held selected (Ctrl+A) and the text's keys typed over it (Delete for an empty text).
inline void TypeIntoField(HWND control, const std::string& text) {
  const auto record = control ? platform::internal::FindWindowRecord(control) : nullptr;
  QWidget* widget = record ? record->widget.data() : nullptr;
  ASSERT_TRUE(ReachedByClick(widget)) << "the field";
  QWidget* typedIn = widget->focusProxy() ? widget->focusProxy() : widget;
  // The field of a drop-down list one may write in.
  if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) typedIn = combo->lineEdit();
  QTest::mouseMove(typedIn, typedIn->rect().center());
  QTest::mouseClick(typedIn, Qt::LeftButton, Qt::NoModifier, typedIn->rect().center());
  QTest::keyClick(typedIn, Qt::Key_A, Qt::ControlModifier);
  if (text.empty()) QTest::keyClick(typedIn, Qt::Key_Delete);
  // Each character's key with the character it types (a letter outside Latin-1 has no key code of its own).
  for (const QChar c : QString::fromUtf8(text.c_str())) {
    if (c.unicode() < 128) QTest::keyClick(typedIn, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, typedIn, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  PumpMessages();
}

// Waits until the dialog's window is the active one, as a person waits for a dialog to come up before
// typing in it; a window manager busy elsewhere may give the activation late or not at the first request,
// so it is asked for again every second. Whether the dialog became the active window.
inline bool WaitForDialogActivation(HWND dialog) {
  const auto record = dialog ? platform::internal::FindWindowRecord(dialog) : nullptr;
  QWidget* top = record && record->widget ? record->widget->window() : nullptr;
  if (!top || !top->isVisible()) return false;
  QElapsedTimer wait;
  wait.start();
  for (qint64 asked = -1000; QApplication::activeWindow() != top && wait.elapsed() < 20000;) {
    if (wait.elapsed() - asked >= 1000) {
      top->activateWindow();
      asked = wait.elapsed();
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    PumpMessages();
  }
  return QApplication::activeWindow() == top;
}

// Field `id` of the active `dialog`, which holds the focus, left with Tab for the next control, as a person
// leaves it (the field tells its dialog that it was left).
// TypeAndTabOut: a text typed into the field and the field left with Tab. The dialog is made the active
// window first: the focus of a window that is not active moves without telling anyone.
inline void TabOutOfField(HWND dialog, int id) {
  HWND field = GetDlgItem(dialog, id);
  const auto record = field ? platform::internal::FindWindowRecord(field) : nullptr;
  QWidget* widget = record ? record->widget.data() : nullptr;
  QWidget* typedIn = widget && widget->focusProxy() ? widget->focusProxy() : widget;
  ASSERT_TRUE(typedIn && typedIn->hasFocus()) << "the field clicked holds the focus";
  QTest::keyClick(typedIn, Qt::Key_Tab);
  PumpMessages();
  EXPECT_FALSE(typedIn->hasFocus()) << "Tab took the focus on from field " << id;
}
inline void TypeAndTabOut(HWND dialog, int id, const std::string& text) {
  ASSERT_TRUE(WaitForDialogActivation(dialog)) << "the dialog is the active window";
  ASSERT_NO_FATAL_FAILURE(TypeIntoField(GetDlgItem(dialog, id), text));
  TabOutOfField(dialog, id);
}
// The same with the whole text pasted at once (see PasteWholeText): the field never holds a part of it.
inline void PasteAndTabOut(HWND dialog, int id, const std::string& text) {
  ASSERT_TRUE(WaitForDialogActivation(dialog)) << "the dialog is the active window";
  HWND field = GetDlgItem(dialog, id);
  const auto record = field ? platform::internal::FindWindowRecord(field) : nullptr;
  QWidget* widget = record ? record->widget.data() : nullptr;
  ASSERT_TRUE(ReachedByClick(widget)) << "field " << id;
  ClickAsAPerson(widget->focusProxy() ? widget->focusProxy() : widget);
  ASSERT_NO_FATAL_FAILURE(PasteWholeText(field, text));
  TabOutOfField(dialog, id);
}

// Whether the dialog is still up (a press that ends it hides it at once).
inline bool DialogShown(HWND dialog) {
  return IsWindow(dialog) && (static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)) & WS_VISIBLE) != 0;
}

}  // namespace velto::test
