// The colour dialog with a hook procedure: what the hook hears and may decide, and the custom colours
// the dialog takes from the caller and gives back.
#include "platform/WinColorDialog.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QColorDialog>
#include <QtGui/QWindow>

#include <string>
#include <vector>

namespace {

// What the hook heard: the messages of interest in order, and the request WM_INITDIALOG brought.
struct Heard {
  std::vector<std::string> messages;
  LPARAM request = 0;
  bool okIsControlOne = false;
  int keepOpenAtOk = 0;  // the number of OK presses the hook refuses
};
Heard* g_heard = nullptr;

UINT_PTR RecordingHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_heard) return 0;
  switch (message) {
    case WM_INITDIALOG:
      g_heard->messages.push_back("init");
      g_heard->request = lParam;
      g_heard->okIsControlOne = GetDlgItem(dialog, IDOK) != nullptr && GetDlgItem(dialog, IDCANCEL) != nullptr;
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        g_heard->messages.push_back("ok");
        if (g_heard->keepOpenAtOk > 0) {
          --g_heard->keepOpenAtOk;
          return 1;
        }
      } else if (LOWORD(wParam) == IDCANCEL) {
        g_heard->messages.push_back("cancel");
      }
      return 0;
    case WM_DESTROY:
      g_heard->messages.push_back("destroy");
      return 0;
    default:
      return 0;
  }
}

QAbstractButton* ButtonOf(HWND dialog, int id) {
  return qobject_cast<QAbstractButton*>(platform::internal::WidgetOf(GetDlgItem(dialog, id)));
}

TEST(ColourDialog, AHookHearsTheDialogKeepsItOpenAtOkAndTheCustomColoursComeBack) {
  struct Case {
    bool ok;
    int refusals;
    std::vector<std::string> expected;
  } cases[] = {
      {true, 1, {"init", "ok", "ok", "destroy"}},
      {false, 0, {"init", "cancel", "destroy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok ? "ok" : "cancel");
    Heard heard;
    heard.keepOpenAtOk = c.refusals;
    g_heard = &heard;
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i) custom[i] = RGB(i, 2 * i, 3 * i);
    CHOOSECOLOR request;
    request.rgbResult = RGB(200, 100, 50);
    request.lpCustColors = custom;
    request.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    request.lpfnHook = RecordingHook;
    QColor shownFirst, customOffered;
    bool openAfterRefusal = false, onScreen = false;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      ASSERT_STREQ(name, "CHOOSECOLOR");
      auto* colours = qobject_cast<QColorDialog*>(platform::internal::WidgetOf(dialog));
      ASSERT_NE(colours, nullptr);
      onScreen = colours->windowHandle() && colours->windowHandle()->isExposed();
      shownFirst = colours->currentColor();
      customOffered = QColorDialog::customColor(5);
      colours->setCurrentColor(QColor(10, 20, 30));
      QColorDialog::setCustomColor(3, QColor(1, 2, 3));
      if (!c.ok) {
        QTest::mouseClick(ButtonOf(dialog, IDCANCEL), Qt::LeftButton);
        return;
      }
      for (int press = 0; press <= c.refusals; ++press) {
        openAfterRefusal = IsWindow(dialog) && IsWindowVisible(dialog);
        QTest::mouseClick(ButtonOf(dialog, IDOK), Qt::LeftButton);
      }
    });
    const BOOL chosen = ChooseColor(&request);
    platform::SetModalDialogHook(nullptr);
    g_heard = nullptr;
    EXPECT_EQ(chosen != FALSE, c.ok);
    EXPECT_EQ(heard.messages, c.expected);
    EXPECT_EQ(heard.request, reinterpret_cast<LPARAM>(&request));
    EXPECT_TRUE(onScreen) << "the hook answers the dialog once it is on the screen";
    EXPECT_TRUE(heard.okIsControlOne);
    EXPECT_EQ(shownFirst, QColor(200, 100, 50));
    EXPECT_EQ(customOffered, QColor(5, 10, 15));
    EXPECT_EQ(request.rgbResult, c.ok ? RGB(10, 20, 30) : RGB(200, 100, 50));
    if (c.ok) {
      EXPECT_TRUE(openAfterRefusal) << "a refused OK keeps the dialog open";
    }
    // The custom colours the user changed come back in place, confirmed or not.
    EXPECT_EQ(custom[3], RGB(1, 2, 3));
    EXPECT_EQ(custom[5], RGB(5, 10, 15));
  }
}

}  // namespace
