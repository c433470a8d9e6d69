// Property sheets: a modal pop-up of tabbed pages with OK, Cancel, Apply and Help (see WinControls.h).
//
// The sheet is a window of class "VeltoPropertySheet" whose procedure handles the buttons and the PSM_
// messages; its pages are child dialogs of it, laid over one page area as large as the largest
// template, and made when first shown.
#include "platform/WinPropSheet.h"
#include "platform/internal/Controls.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::internal::FromCp1251;
using platform::internal::WidgetOf;

constexpr const char* kSheetClass = "VeltoPropertySheet";
constexpr int kSheetMargin = 8;

struct SheetPage {
  PROPSHEETPAGE record{};
  std::string templateName;
  std::string title;
  HWND window = nullptr;
  bool changed = false;
};

struct Sheet {
  HWND hwnd = nullptr;
  DWORD flags = 0;
  std::vector<SheetPage> pages;
  int current = -1;
  bool ended = false;
  bool applied = false;
  bool switching = false;
  QTabBar* tabs = nullptr;
  QFrame* area = nullptr;
  QPushButton* apply = nullptr;
  QPushButton* help = nullptr;
};

std::recursive_mutex g_sheetMutex;
std::map<HWND, Sheet*> g_sheets;

Sheet* SheetOf(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(g_sheetMutex);
  const auto it = g_sheets.find(hwnd);
  return it == g_sheets.end() ? nullptr : it->second;
}

void SendSheetCommand(HWND sheet, int id) {
  try {
    SendMessage(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
  } catch (...) {
    platform::internal::HoldException(std::current_exception());
  }
}

// Enter and Esc that no page took: OK and Cancel.
class SheetKeys final : public QObject {
 public:
  SheetKeys(HWND sheet, QObject* parent) : QObject(parent), sheet_(sheet) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const int key = k->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    if (key != Qt::Key_Escape && qobject_cast<QPushButton*>(QApplication::focusWidget())) return false;
    SendSheetCommand(sheet_, key == Qt::Key_Escape ? IDCANCEL : IDOK);
    return true;
  }

 private:
  HWND sheet_;
};

// A notification to a page made; its answer (DWLP_MSGRESULT when its procedure took it, else 0).
LRESULT NotifyPage(Sheet& s, int index, UINT code, LPARAM lParam) {
  HWND page = s.pages[static_cast<std::size_t>(index)].window;
  if (!page || !IsWindow(page)) return 0;
  PSHNOTIFY note{};
  note.hdr.hwndFrom = s.hwnd;
  note.hdr.idFrom = 0;
  note.hdr.code = code;
  note.lParam = lParam;
  return SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
}

void ShowHelpButton(Sheet& s) {
  if (!s.help || s.current < 0) return;
  const bool pageHelp = (s.pages[static_cast<std::size_t>(s.current)].record.dwFlags & PSP_HASHELP) != 0;
  s.help->setEnabled(pageHelp || (s.flags & PSH_HASHELP) != 0);
}

void ShowApplyButton(Sheet& s) {
  if (!s.apply) return;
  s.apply->setEnabled(std::any_of(s.pages.begin(), s.pages.end(), [](const SheetPage& p) { return p.changed; }));
}

// Shows page `index`, making it the first time. `leave`: the page shown is asked first (PSN_KILLACTIVE)
// and may refuse. False when the page was refused or cannot be made.
bool SelectPage(Sheet& s, int index, bool leave) {
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
  if (index == s.current) return true;
  if (leave && s.current >= 0 && NotifyPage(s, s.current, PSN_KILLACTIVE, 0) != 0) return false;
  SheetPage& page = s.pages[static_cast<std::size_t>(index)];
  if (!page.window) {
    page.window = platform::internal::CreatePageDialog(page.record.hInstance, page.templateName.c_str(), s.hwnd,
                                                       page.record.pfnDlgProc, reinterpret_cast<LPARAM>(&page.record));
    if (!page.window) return false;
    if (QWidget* w = WidgetOf(page.window)) w->move(s.area->geometry().topLeft());
  }
  if (s.current >= 0) ShowWindow(s.pages[static_cast<std::size_t>(s.current)].window, SW_HIDE);
  s.current = index;
  ShowWindow(page.window, SW_SHOW);
  if (QWidget* w = WidgetOf(page.window)) w->raise();
  s.switching = true;
  s.tabs->setCurrentIndex(index);
  s.switching = false;
  ShowHelpButton(s);
  NotifyPage(s, index, PSN_SETACTIVE, 0);
  return true;
}

void EndSheet(Sheet& s) {
  s.ended = true;
  ShowWindow(s.hwnd, SW_HIDE);
  PostMessage(nullptr, WM_NULL, 0, 0);
}

// PSN_APPLY to every page made; false (and the refusing page shown when it asks so) when one refuses.
bool ApplyPages(Sheet& s, bool closing) {
  if (s.current >= 0 && NotifyPage(s, s.current, PSN_KILLACTIVE, 0) != 0) return false;
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) {
    const LRESULT answer = NotifyPage(s, i, PSN_APPLY, closing ? TRUE : FALSE);
    if (s.ended) return false;
    if (answer == PSNRET_INVALID_NOCHANGEPAGE) {
      SelectPage(s, i, false);
      return false;
    }
    if (answer == PSNRET_INVALID) return false;
  }
  s.applied = true;
  for (SheetPage& p : s.pages) p.changed = false;
  ShowApplyButton(s);
  return true;
}

void CancelSheet(Sheet& s, bool closing) {
  if (s.current >= 0 && NotifyPage(s, s.current, PSN_QUERYCANCEL, 0) != 0) return;
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) NotifyPage(s, i, PSN_RESET, closing ? TRUE : FALSE);
  EndSheet(s);
}

int PageIndexOf(const Sheet& s, HWND page) {
  for (std::size_t i = 0; i < s.pages.size(); ++i)
    if (page && s.pages[i].window == page) return static_cast<int>(i);
  return -1;
}

LRESULT SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Sheet* s = SheetOf(hwnd);
  if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      if (s->ended) return 0;
      switch (LOWORD(wParam)) {
        case IDOK:
          if (ApplyPages(*s, true)) EndSheet(*s);
          return 0;
        case IDCANCEL:
          CancelSheet(*s, false);
          return 0;
        case ID_APPLY_NOW:
          if (s->apply && s->apply->isEnabled()) ApplyPages(*s, false);
          return 0;
        case IDHELP:
          if (s->help && s->help->isEnabled() && s->current >= 0) NotifyPage(*s, s->current, PSN_HELP, 0);
          return 0;
        default:
          return 0;
      }
    case WM_CLOSE:
      if (!s->ended) CancelSheet(*s, true);
      return 0;
    case PSM_SETCURSEL:
      return SelectPage(*s, static_cast<int>(wParam), true) ? TRUE : FALSE;
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      const int i = PageIndexOf(*s, reinterpret_cast<HWND>(wParam));
      if (i >= 0) s->pages[static_cast<std::size_t>(i)].changed = message == PSM_CHANGED;
      ShowApplyButton(*s);
      return 0;
    }
    case PSM_PRESSBUTTON: {
      const int button = static_cast<int>(wParam);
      const int id = button == PSBTN_OK        ? IDOK
                     : button == PSBTN_CANCEL   ? IDCANCEL
                     : button == PSBTN_APPLYNOW ? ID_APPLY_NOW
                     : button == PSBTN_HELP     ? IDHELP
                                                : 0;
      if (id) PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
      return 0;
    }
    case PSM_ISDIALOGMESSAGE: {
      auto* msg = reinterpret_cast<MSG*>(lParam);
      if (!msg || (msg->hwnd != hwnd && !IsChild(hwnd, msg->hwnd))) return FALSE;
      if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(msg->wParam == VK_ESCAPE ? IDCANCEL : IDOK, 0), 0);
        return TRUE;
      }
      TranslateMessage(msg);
      DispatchMessage(msg);
      return TRUE;
    }
    case PSM_GETCURRENTPAGEHWND:
      return s->ended || s->current < 0 ? 0 : reinterpret_cast<LRESULT>(s->pages[static_cast<std::size_t>(s->current)].window);
    case PSM_GETCURRENTPAGEIDX:
      return s->ended ? -1 : s->current;
    case PSM_HWNDTOINDEX:
      return PageIndexOf(*s, reinterpret_cast<HWND>(wParam));
    case PSM_INDEXTOHWND:
      return wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam].window) : 0;
    case WM_NCDESTROY: {
      std::lock_guard<std::recursive_mutex> lock(g_sheetMutex);
      g_sheets.erase(hwnd);
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterSheetClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SheetProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kSheetClass;
    platform::internal::RegisterSystemClass(wc, nullptr);
  });
}

QPushButton* SheetButton(QWidget* root, HWND sheet, const char* text, int id) {
  auto* b = new QPushButton(FromCp1251(text), root);
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, b, [sheet, id] { SendSheetCommand(sheet, id); });
  return b;
}

// The sheet's widgets: the tabs, the page area (as large as the largest page) and the buttons' row.
void BuildSheet(Sheet& s, QWidget* root, int pageWidth, int pageHeight, bool hasHelp) {
  s.tabs = new QTabBar(root);
  for (const SheetPage& p : s.pages) s.tabs->addTab(FromCp1251(p.title.c_str()));
  s.tabs->setExpanding(false);
  const int tabHeight = s.tabs->sizeHint().height();
  s.tabs->setGeometry(kSheetMargin, kSheetMargin, pageWidth, tabHeight);
  s.area = new QFrame(root);
  s.area->setFrameShape(QFrame::StyledPanel);
  s.area->setGeometry(kSheetMargin, kSheetMargin + tabHeight, pageWidth, pageHeight);
  std::vector<QPushButton*> buttons;
  buttons.push_back(SheetButton(root, s.hwnd, "OK", IDOK));
  buttons.push_back(SheetButton(root, s.hwnd, "Cancel", IDCANCEL));
  if (!(s.flags & PSH_NOAPPLYNOW)) {
    s.apply = SheetButton(root, s.hwnd, "Apply", ID_APPLY_NOW);
    s.apply->setEnabled(false);
    buttons.push_back(s.apply);
  }
  if (hasHelp) {
    s.help = SheetButton(root, s.hwnd, "Help", IDHELP);
    buttons.push_back(s.help);
  }
  const int buttonTop = kSheetMargin * 2 + tabHeight + pageHeight;
  int right = kSheetMargin + pageWidth;
  int buttonHeight = 0;
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    const QSize hint = (*it)->sizeHint().expandedTo(QSize(85, 26));
    right -= hint.width();
    (*it)->setGeometry(right, buttonTop, hint.width(), hint.height());
    right -= kSheetMargin;
    buttonHeight = std::max(buttonHeight, hint.height());
  }
  root->setFixedSize(pageWidth + 2 * kSheetMargin, buttonTop + buttonHeight + kSheetMargin);
  QObject::connect(s.tabs, &QTabBar::currentChanged, s.tabs, [&s](int index) {
    if (s.switching || index == s.current) return;
    const int before = s.current;
    bool shown = false;
    try {
      shown = SelectPage(s, index, true);
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    if (!shown) {
      s.switching = true;
      s.tabs->setCurrentIndex(before);
      s.switching = false;
    }
  });
}

void PlaceOverOwner(QWidget* root, HWND owner) {
  QWidget* ownerWidget = owner && IsWindow(owner) ? WidgetOf(owner) : nullptr;
  if (ownerWidget) ownerWidget = ownerWidget->window();
  const QRect area = ownerWidget ? ownerWidget->frameGeometry()
                                 : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                      : QRect(0, 0, 1024, 768));
  root->move(area.center() - QPoint(root->width() / 2, root->height() / 2));
  root->winId();
  platform::internal::KeepInsideScreen(root);
  if (ownerWidget && ownerWidget->windowHandle() && root->windowHandle())
    root->windowHandle()->setTransientParent(ownerWidget->windowHandle());
}

}  // namespace

bool platform::internal::EndPropertySheet(HWND sheet) {
  Sheet* s = SheetOf(sheet);
  if (!s) return false;
  if (!s->ended) {
    for (int i = 0; i < static_cast<int>(s->pages.size()); ++i) NotifyPage(*s, i, PSN_RESET, FALSE);
    EndSheet(*s);
  }
  return true;
}

INT_PTR PropertySheet(LPCPROPSHEETHEADER header) {
  if (!header || !header->ppsp || header->nPages == 0 || !(header->dwFlags & PSH_PROPSHEETPAGE) ||
      (header->dwFlags & PSH_MODELESS) || header->nStartPage >= header->nPages)
    return -1;
  if (!platform::internal::IsUiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
  RegisterSheetClass();
  platform::internal::RegisterDialogClasses();
  Sheet s;
  s.flags = header->dwFlags;
  int pageWidth = 0, pageHeight = 0;
  bool hasHelp = (header->dwFlags & PSH_HASHELP) != 0;
  for (UINT i = 0; i < header->nPages; ++i) {
    SheetPage page;
    page.record = header->ppsp[i];
    if (!page.record.pszTemplate || IS_INTRESOURCE(page.record.pszTemplate)) return -1;
    page.templateName = page.record.pszTemplate;
    page.record.pszTemplate = nullptr;  // (the copy's name lives in templateName)
    int w = 0, h = 0;
    std::string caption;
    if (!platform::internal::DialogTemplateSize(page.record.hInstance, page.templateName.c_str(), &w, &h, &caption))
      return -1;
    pageWidth = std::max(pageWidth, w);
    pageHeight = std::max(pageHeight, h);
    page.title = (page.record.dwFlags & PSP_USETITLE) && page.record.pszTitle ? page.record.pszTitle : caption;
    page.record.pszTitle = nullptr;
    if (page.record.dwFlags & PSP_HASHELP) hasHelp = true;
    s.pages.push_back(std::move(page));
  }
  for (SheetPage& p : s.pages) p.record.pszTemplate = p.templateName.c_str();

  auto* root = new QWidget(nullptr, Qt::Dialog);
  root->hide();
  HWND sheet = platform::internal::AttachWidget(root, kSheetClass, nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS,
                                                0, 0, header->pszCaption ? header->pszCaption : "", nullptr);
  if (!sheet) {
    delete root;
    return -1;
  }
  s.hwnd = sheet;
  {
    std::lock_guard<std::recursive_mutex> lock(g_sheetMutex);
    g_sheets[sheet] = &s;
  }
  HWND owner = header->hwndParent;
  if (owner && IsWindow(owner)) SetWindowLongPtr(sheet, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  BuildSheet(s, root, pageWidth, pageHeight, hasHelp);
  root->installEventFilter(new SheetKeys(sheet, root));
  PlaceOverOwner(root, owner);
  if (!SelectPage(s, static_cast<int>(header->nStartPage), false)) {
    DestroyWindow(sheet);
    return -1;
  }
  const bool disableOwner = owner && IsWindow(owner) && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  if (!s.ended) {
    ShowWindow(sheet, SW_SHOW);
    if (HWND page = s.pages[static_cast<std::size_t>(s.current)].window) SetFocus(page);
  }
  if (platform::ModalDialogHook hook = platform::internal::CurrentModalDialogHook(); hook && !s.ended) {
    platform::internal::WaitOnScreenForHook(sheet);
    hook(sheet, s.pages[header->nStartPage].templateName.c_str());
  }
  while (!s.ended && IsWindow(sheet)) {
    MSG msg{};
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(sheet)) DestroyWindow(sheet);
  {
    std::lock_guard<std::recursive_mutex> lock(g_sheetMutex);
    g_sheets.erase(sheet);
  }
  if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  return s.applied ? 1 : 0;
}
