// Property sheets: pages made when first shown, switching with the pages' consent, and the
// notifications of OK, Apply and Cancel.
#include "platform/Resources.h"
#include "platform/WinPropSheet.h"
#include "platform/internal/QtBridge.h"
#include "tests/platform/WinTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// What the pages heard: (page index, message or notification code, lParam of the notification).
struct SheetHeard {
  int page;
  UINT what;
  LPARAM arg;
  bool operator==(const SheetHeard& o) const { return page == o.page && what == o.what && arg == o.arg; }
};
std::vector<SheetHeard> g_sheetHeard;
// The pages' answers: to PSN_KILLACTIVE, PSN_APPLY and PSN_QUERYCANCEL, per page.
LRESULT g_keep[2] = {0, 0};
LRESULT g_applyAnswer[2] = {PSNRET_NOERROR, PSNRET_NOERROR};
LRESULT g_queryCancel = 0;

INT_PTR SheetPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* record = reinterpret_cast<const PROPSHEETPAGE*>(lParam);
    g_sheetHeard.push_back({static_cast<int>(record->lParam), WM_INITDIALOG, 0});
    SetWindowLongPtr(page, DWLP_USER, record->lParam);
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  const auto* note = reinterpret_cast<const PSHNOTIFY*>(lParam);
  const int index = static_cast<int>(GetWindowLongPtr(page, DWLP_USER));
  g_sheetHeard.push_back({index, note->hdr.code, note->lParam});
  LRESULT answer = 0;
  if (note->hdr.code == PSN_KILLACTIVE) answer = g_keep[index];
  if (note->hdr.code == PSN_APPLY) answer = g_applyAnswer[index];
  if (note->hdr.code == PSN_QUERYCANCEL) answer = g_queryCancel;
  SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
  return TRUE;
}

class PropSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetResourceFolder((velto::test::SourceDir() / "resources").c_str());
    platform::SetResourceLanguage("ru");
    InitCommonControls();
    library_ = platform::LoadResourceLibrary(platform::ResourceSet::Language, "ru");
    g_sheetHeard.clear();
    g_keep[0] = g_keep[1] = 0;
    g_applyAnswer[0] = g_applyAnswer[1] = PSNRET_NOERROR;
    g_queryCancel = 0;
    for (int i = 0; i < 2; ++i) {
      pages_[i] = PROPSHEETPAGE{};
      pages_[i].dwSize = sizeof(PROPSHEETPAGE);
      pages_[i].hInstance = library_;
      pages_[i].pfnDlgProc = SheetPageProc;
      pages_[i].lParam = i;
    }
    pages_[0].pszTemplate = "SETLANGUAGE";
    pages_[1].pszTemplate = "LINEWIDTH";
    pages_[1].dwFlags = PSP_USETITLE | PSP_HASHELP;
    pages_[1].pszTitle = "Second";
    header_ = PROPSHEETHEADER{};
    header_.dwSize = sizeof header_;
    header_.dwFlags = PSH_PROPSHEETPAGE;
    header_.hInstance = library_;
    header_.pszCaption = "Sheet";
    header_.nPages = 2;
    header_.ppsp = pages_;
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    velto::test::DrainQueue();
    platform::SetResourceFolder(nullptr);
  }
  static QPushButton* Button(HWND sheet, const char* text) {
    for (auto* b : platform::internal::WidgetOf(sheet)->findChildren<QPushButton*>())
      if (b->text() == QString::fromLatin1(text) && b->window() == platform::internal::WidgetOf(sheet)) return b;
    return nullptr;
  }
  static QTabBar* Tabs(HWND sheet) { return platform::internal::WidgetOf(sheet)->findChild<QTabBar*>(); }
  static int Current(HWND sheet) { return static_cast<int>(SendMessage(sheet, PSM_GETCURRENTPAGEIDX, 0, 0)); }
  static std::vector<SheetHeard> Taken() {
    std::vector<SheetHeard> out;
    out.swap(g_sheetHeard);
    return out;
  }

  HINSTANCE library_ = nullptr;
  PROPSHEETPAGE pages_[2]{};
  PROPSHEETHEADER header_{};
};

TEST_F(PropSheet, PagesAreMadeWhenShownAndSwitchOnlyWithTheirConsent) {
  INT_PTR result = -2;
  platform::SetModalDialogHook([&](HWND sheet, const char* name) {
    EXPECT_STREQ(name, "SETLANGUAGE");
    char caption[32] = {};
    GetWindowText(sheet, caption, sizeof caption);
    EXPECT_STREQ(caption, "Sheet");
    // Only the start page is made, inside the sheet; it heard its set-up and its activation.
    HWND first = reinterpret_cast<HWND>(SendMessage(sheet, PSM_INDEXTOHWND, 0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetParent(first), sheet);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)), first);
    EXPECT_EQ(SendMessage(sheet, PSM_INDEXTOHWND, 1, 0), 0);
    EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{0, WM_INITDIALOG, 0}, {0, PSN_SETACTIVE, 0}}));
    QTabBar* tabs = Tabs(sheet);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Second"));
    // The help button answers only on the page that has help; there is an Apply button, greyed.
    QPushButton* help = Button(sheet, "Help");
    QPushButton* apply = Button(sheet, "Apply");
    ASSERT_TRUE(help && apply);
    EXPECT_FALSE(help->isEnabled());
    EXPECT_FALSE(apply->isEnabled());

    // A page that keeps the focus (its data is not valid) is not left, by message or by its tab.
    g_keep[0] = TRUE;
    EXPECT_EQ(SendMessage(sheet, PSM_SETCURSEL, 1, 0), FALSE);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(Current(sheet), 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{0, PSN_KILLACTIVE, 0}, {0, PSN_KILLACTIVE, 0}}));
    // Let go, the tab shows the second page, made now.
    g_keep[0] = FALSE;
    tabs->setCurrentIndex(1);
    EXPECT_EQ(Current(sheet), 1);
    HWND second = reinterpret_cast<HWND>(SendMessage(sheet, PSM_INDEXTOHWND, 1, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsWindowVisible(second));
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_TRUE(help->isEnabled());
    EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{0, PSN_KILLACTIVE, 0}, {1, WM_INITDIALOG, 0}, {1, PSN_SETACTIVE, 0}}));
    // Back: the page is not made twice.
    EXPECT_EQ(SendMessage(sheet, PSM_SETCURSEL, 0, 0), TRUE);
    EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{1, PSN_KILLACTIVE, 0}, {0, PSN_SETACTIVE, 0}}));
    EXPECT_EQ(SendMessage(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(second), 0), 1);

    // A change enables Apply; Apply asks the page shown, then applies every page and stays open.
    SendMessage(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(second), 0);
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{0, PSN_KILLACTIVE, 0}, {0, PSN_APPLY, FALSE}, {1, PSN_APPLY, FALSE}}));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(IsWindowVisible(sheet));

    // OK refused by the second page with "show me": the sheet stays, on that page.
    g_applyAnswer[1] = PSNRET_INVALID_NOCHANGEPAGE;
    Button(sheet, "OK")->click();
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(Current(sheet), 1);
    EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{0, PSN_KILLACTIVE, 0}, {0, PSN_APPLY, TRUE}, {1, PSN_APPLY, TRUE},
                                           {1, PSN_SETACTIVE, 0}}));
    help->click();
    EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{1, PSN_HELP, 0}}));
    // Accepted: the loop ends with 1.
    g_applyAnswer[1] = PSNRET_NOERROR;
    PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  HWND owner = CreateWindowEx(0, "Static", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  header_.hwndParent = owner;
  result = PropertySheet(&header_);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{1, PSN_KILLACTIVE, 0}, {0, PSN_APPLY, TRUE}, {1, PSN_APPLY, TRUE}}));
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(PropSheet, CancelResetsThePagesMadeUnlessThePageShownKeepsTheSheet) {
  header_.dwFlags |= PSH_NOAPPLYNOW;
  header_.nStartPage = 1;
  platform::SetModalDialogHook([&](HWND sheet, const char* name) {
    EXPECT_STREQ(name, "LINEWIDTH");
    EXPECT_EQ(Button(sheet, "Apply"), nullptr);
    Taken();
    // Esc on the page is the sheet's Cancel, which the page shown may refuse.
    g_queryCancel = TRUE;
    HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(platform::internal::WidgetOf(page), &esc);
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{1, PSN_QUERYCANCEL, 0}}));
    g_queryCancel = FALSE;
    // A close of the window: the pages made (only the second) hear PSN_RESET with TRUE.
    PostMessage(sheet, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(PropertySheet(&header_), 0);
  EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{1, PSN_QUERYCANCEL, 0}, {1, PSN_RESET, TRUE}}));
}

TEST_F(PropSheet, RefusedHeaders) {
  platform::SetModalDialogHook([](HWND sheet, const char*) { PostMessage(sheet, WM_CLOSE, 0, 0); });
  PROPSHEETHEADER h = header_;
  h.dwFlags = 0;  // page handles are not taken
  EXPECT_EQ(PropertySheet(&h), -1);
  h = header_;
  h.nStartPage = 2;
  EXPECT_EQ(PropertySheet(&h), -1);
  h = header_;
  h.nPages = 0;
  EXPECT_EQ(PropertySheet(&h), -1);
  h = header_;
  h.dwFlags |= PSH_MODELESS;
  EXPECT_EQ(PropertySheet(&h), -1);
  PROPSHEETPAGE missing[2] = {pages_[0], pages_[1]};
  missing[1].pszTemplate = "NOSUCHTEMPLATE";
  h = header_;
  h.ppsp = missing;
  EXPECT_EQ(PropertySheet(&h), -1);
  EXPECT_TRUE(g_sheetHeard.empty()) << "no page was made for a refused sheet";
  EXPECT_EQ(PropertySheet(&header_), 0);
  // EndDialog, as hooks answer modal dialogs, ends a sheet too; its pages hear the reset.
  Taken();
  platform::SetModalDialogHook([](HWND sheet, const char*) { EXPECT_TRUE(EndDialog(sheet, IDCANCEL)); });
  EXPECT_EQ(PropertySheet(&header_), 0);
  EXPECT_EQ(Taken(), (std::vector<SheetHeard>{{0, WM_INITDIALOG, 0}, {0, PSN_SETACTIVE, 0}, {0, PSN_RESET, FALSE}}));
}

}  // namespace
