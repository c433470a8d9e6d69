// The system colour dialog as a test meets it: the window the modal dialog hook is given as "CHOOSECOLOR"
// (a dialog with a hook procedure), its colours, its OK and Cancel buttons (controls 1 and 2) and, for a
// colour object, the name panel below the colours (the name field 700, the remark button 701 and the
// parameter button 702, both one-button tool bars).
#pragma once

#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/internal/QtBridge.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <string>

namespace velto::test {

// The button of a one-button tool bar (the bar's extension button aside); null for none.
inline QAbstractButton* OneButtonOfBar(HWND bar) {
  QWidget* w = bar ? platform::internal::WidgetOf(bar) : nullptr;
  QList<QAbstractButton*> buttons = w ? w->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
  buttons.erase(std::remove_if(buttons.begin(), buttons.end(),
                               [](QAbstractButton* b) { return b->objectName() == QLatin1String("qt_toolbar_ext_button"); }),
                buttons.end());
  return buttons.size() == 1 ? buttons.front() : nullptr;
}

class ColourDialogWindow {
 public:
  explicit ColourDialogWindow(HWND window) : window_(window) {}

  HWND Window() const { return window_; }
  bool IsOpen() const { return IsWindow(window_) && Colours() && Colours()->isVisible(); }
  QColorDialog* Colours() const { return qobject_cast<QColorDialog*>(platform::internal::WidgetOf(window_)); }
  QAbstractButton* OkButton() const { return ButtonOf(GetDlgItem(window_, IDOK)); }
  QAbstractButton* CancelButton() const { return ButtonOf(GetDlgItem(window_, IDCANCEL)); }
  // The name panel: the dialog's child dialog (null without one).
  HWND Panel() const {
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (ClassOf(child) == "#32770") return child;
    return nullptr;
  }
  QLineEdit* NameEdit() const {
    HWND panel = Panel();
    return panel ? qobject_cast<QLineEdit*>(platform::internal::WidgetOf(GetDlgItem(panel, 700))) : nullptr;
  }
  // The tool bar of the panel that holds the command, and its one button.
  HWND PanelBar(int id) const {
    HWND panel = Panel();
    for (HWND child = panel ? GetWindow(panel, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
      if (ClassOf(child) == "ToolbarWindow32" && SendMessage(child, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0) >= 0)
        return child;
    return nullptr;
  }
  QAbstractButton* PanelButton(int id) const { return OneButtonOfBar(PanelBar(id)); }
  QAbstractButton* ParameterButton() const { return PanelButton(702); }
  bool ParameterChecked() const {
    HWND bar = PanelBar(702);
    return bar && SendMessage(bar, TB_ISBUTTONCHECKED, 702, 0) > 0;
  }
  bool ParameterEnabled() const {
    HWND bar = PanelBar(702);
    return bar && SendMessage(bar, TB_ISBUTTONENABLED, 702, 0) > 0;
  }
  // Presses as a user does: a click on the button.
  static void Click(QAbstractButton* button) {
    if (button) QTest::mouseClick(button, Qt::LeftButton);
  }
  void Cancel() const {
    if (IsOpen()) Click(CancelButton());
  }

 private:
  static std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassName(window, name, sizeof name);
    return name;
  }
  static QAbstractButton* ButtonOf(HWND control) {
    return control ? qobject_cast<QAbstractButton*>(platform::internal::WidgetOf(control)) : nullptr;
  }
  HWND window_;
};

}  // namespace velto::test
