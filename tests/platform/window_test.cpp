// Window classes and windows: creation and destruction order, subclassing, long values, relations,
// geometry messages, visibility, focus, and Qt events turned into messages.
#include "platform/internal/Core.h"
#include "platform/internal/QtBridge.h"
#include "tests/platform/WinTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <stdexcept>

namespace {

using velto::test::MessageLog;
using velto::test::PumpUntil;
using velto::test::RecordedMessage;
using velto::test::RecordingProc;
using velto::test::ScopedClass;

// The whole test program shares one application on the main thread, as the program does.
class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void TearDown() override { platform::ShutdownApplication(); }
};
::testing::Environment* const g_windowUi = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// "Окно" in code page 1251.
constexpr const char* kWindowText = "\xCE\xEA\xED\xEE";

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { MessageLog::Clear(); }
  void TearDown() override {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    velto::test::DrainQueue();
  }

  HWND Make(const char* cls, DWORD style, HWND parent = nullptr, int id = 0, int x = 0, int y = 0, int w = 100,
            int h = 50, LPCSTR name = "", LPVOID param = nullptr) {
    HWND hwnd = CreateWindowEx(0, cls, name, style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, param);
    if (hwnd) created_.push_back(hwnd);
    return hwnd;
  }

  ScopedClass recorder_{"WinTestRecorder", RecordingProc, 16, 8};
  std::vector<HWND> created_;
};

// ---- creation

struct CreationSeen {
  LPVOID param = nullptr;
  int cx = 0, cy = 0;
  std::string name;
  bool validDuringCreate = false;
  HWND parentDuringCreate = nullptr;
} g_creation;

LRESULT CreationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    g_creation.param = cs->lpCreateParams;
    g_creation.cx = cs->cx;
    g_creation.cy = cs->cy;
    g_creation.name = cs->lpszName ? cs->lpszName : "";
    g_creation.validDuringCreate = IsWindow(hwnd);
    g_creation.parentDuringCreate = GetParent(hwnd);
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, CreationSendsItsMessagesInOrder) {
  ScopedClass cls("WinTestCreation", CreationProc);
  int param = 5;
  HWND top = Make(cls.name(), WS_OVERLAPPEDWINDOW, nullptr, 0, 10, 20, 300, 200, kWindowText, &param);
  ASSERT_NE(top, nullptr);

  const auto seq = MessageLog::Only({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}, top);
  ASSERT_GE(seq.size(), 4u);
  EXPECT_EQ(seq[0].message, WM_NCCREATE);
  EXPECT_EQ(seq[1].message, WM_CREATE);
  EXPECT_EQ(seq[2].message, WM_SIZE);
  EXPECT_EQ(seq[2].wParam, SIZE_RESTORED);
  EXPECT_EQ(LOWORD(seq[2].lParam), 300);
  EXPECT_EQ(HIWORD(seq[2].lParam), 200);
  EXPECT_EQ(seq[3].message, WM_MOVE);
  EXPECT_EQ(GET_X_LPARAM(seq[3].lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(seq[3].lParam), 20);

  EXPECT_EQ(g_creation.param, &param);
  EXPECT_EQ(g_creation.cx, 300);
  EXPECT_EQ(g_creation.cy, 200);
  EXPECT_EQ(g_creation.name, kWindowText);
  EXPECT_TRUE(g_creation.validDuringCreate);

  // The text is the window's own (code page 1251) and the widget's title in Unicode.
  char text[32] = {};
  EXPECT_EQ(GetWindowText(top, text, sizeof text), 4);
  EXPECT_STREQ(text, kWindowText);
  QWidget* widget = platform::internal::WidgetOf(top);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->windowTitle(), QString::fromUtf8("Окно"));
  EXPECT_FALSE(widget->isVisible());

  // A visible child: its parent hears of it, the child is shown, but it is not visible on screen
  // while its parent is hidden.
  MessageLog::Clear();
  HWND child = Make(cls.name(), WS_CHILD | WS_VISIBLE, top, 1041, 5, 6, 50, 40);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(g_creation.parentDuringCreate, top);
  const auto notes = MessageLog::Only({WM_PARENTNOTIFY}, top);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(LOWORD(notes[0].wParam), WM_CREATE);
  EXPECT_EQ(HIWORD(notes[0].wParam), 1041);
  EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lParam), child);
  const auto shows = MessageLog::Only({WM_SHOWWINDOW}, child);
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_TRUE(GetWindowLongPtr(child, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(child));
}

struct Refusal {
  UINT message;
  LRESULT answer;
  bool expectDestroy;
};
Refusal g_refusal;

LRESULT RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog::Add({hwnd, message, wParam, lParam, GetCurrentThreadId()});
  if (message == g_refusal.message) return g_refusal.answer;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, RefusedCreationGivesNoWindow) {
  ScopedClass cls("WinTestRefusing", RefusingProc);
  for (const Refusal& r : {Refusal{WM_NCCREATE, FALSE, false}, Refusal{WM_CREATE, -1, true}}) {
    SCOPED_TRACE(r.message);
    MessageLog::Clear();
    g_refusal = r;
    EXPECT_EQ(Make(cls.name(), WS_OVERLAPPEDWINDOW), nullptr);
    const auto all = MessageLog::All();
    ASSERT_FALSE(all.empty());
    const HWND hwnd = all.front().hwnd;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(MessageLog::Count(WM_DESTROY, hwnd), r.expectDestroy ? 1 : 0);
    EXPECT_EQ(MessageLog::Count(WM_NCDESTROY, hwnd), 1);
    EXPECT_EQ(all.back().message, WM_NCDESTROY);
  }
  // Nothing of the refused windows is left: the class can go.
  g_refusal = Refusal{0, 0, false};
}

// ---- destruction

std::vector<std::pair<HWND, int>> g_descendantsAtDestroy;

BOOL CALLBACK CountChild(HWND, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

LRESULT DestroyProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY || message == WM_NCDESTROY) {
    int n = 0;
    EnumChildWindows(hwnd, CountChild, reinterpret_cast<LPARAM>(&n));
    g_descendantsAtDestroy.emplace_back(hwnd, n);
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, DestroyGoesOwnedFirstThenParentsBeforeChildrenThenChildrenFirst) {
  ScopedClass cls("WinTestDestroyProbe", DestroyProbeProc);
  HWND top = Make(cls.name(), WS_OVERLAPPEDWINDOW);
  HWND c1 = Make(cls.name(), WS_CHILD, top, 1);
  HWND g = Make(cls.name(), WS_CHILD, c1, 11);
  HWND c2 = Make(cls.name(), WS_CHILD, top, 2);
  HWND c3 = Make(cls.name(), WS_CHILD, top, 3);
  HWND popup = Make(cls.name(), WS_POPUP, top);
  ASSERT_TRUE(top && c1 && g && c2 && c3 && popup);

  // A child destroyed on its own tells its parent.
  MessageLog::Clear();
  ASSERT_TRUE(DestroyWindow(c3));
  const auto notes = MessageLog::Only({WM_PARENTNOTIFY}, top);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(LOWORD(notes[0].wParam), WM_DESTROY);
  EXPECT_EQ(HIWORD(notes[0].wParam), 3);
  EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lParam), c3);

  ASSERT_TRUE(PostMessage(c1, WM_USER + 1, 0, 0));
  MessageLog::Clear();
  g_descendantsAtDestroy.clear();
  ASSERT_TRUE(DestroyWindow(top));

  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& m : MessageLog::Only({WM_DESTROY, WM_NCDESTROY})) order.emplace_back(m.hwnd, m.message);
  const std::vector<std::pair<HWND, UINT>> expected = {
      {popup, WM_DESTROY}, {popup, WM_NCDESTROY},                                            // owned first
      {top, WM_DESTROY},   {c1, WM_DESTROY},    {g, WM_DESTROY},      {c2, WM_DESTROY},    // parents first
      {g, WM_NCDESTROY},   {c1, WM_NCDESTROY},  {c2, WM_NCDESTROY},   {top, WM_NCDESTROY}  // children first
  };
  EXPECT_EQ(order, expected);

  // During its WM_DESTROY the frame still has its three descendants; at WM_NCDESTROY none is left.
  ASSERT_GE(g_descendantsAtDestroy.size(), 4u);
  EXPECT_EQ(g_descendantsAtDestroy[2], std::make_pair(top, 3));
  EXPECT_EQ(g_descendantsAtDestroy.back(), std::make_pair(top, 0));

  for (HWND h : {top, c1, g, c2, popup}) EXPECT_FALSE(IsWindow(h));
  SetLastError(0);
  EXPECT_EQ(GetParent(c1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(DestroyWindow(top));
  // Messages posted to a destroyed window are gone with it.
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
}

// A window whose destruction hands its child over to another window, as a list kept between the
// showings of its window is.
HWND g_keeper = nullptr;
LRESULT HandingOverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY && g_keeper) {
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(hwnd, GW_CHILD)) SetParent(c, g_keeper);
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, AChildHandedOverWhileItsParentIsDestroyedLivesOnWithItsWidget) {
  ScopedClass cls("WinTestHandingOver", HandingOverProc);
  HWND keeper = Make(recorder_.name(), WS_OVERLAPPEDWINDOW);
  HWND holder = Make(cls.name(), WS_OVERLAPPEDWINDOW);
  HWND list = Make("listbox", WS_CHILD | WS_VISIBLE, holder, 5);
  ASSERT_TRUE(keeper && holder && list);
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("kept"));
  g_keeper = keeper;
  ASSERT_TRUE(DestroyWindow(holder));
  g_keeper = nullptr;
  // The widgets of destroyed windows go at the next turn of the loop; the list's must not be among them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(IsWindow(holder));
  ASSERT_TRUE(IsWindow(list));
  EXPECT_EQ(GetParent(list), keeper);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 1);
  const auto record = platform::internal::FindWindowRecord(list);
  ASSERT_TRUE(record && record->widget);
  // It is a window like any other: destroyed with its new parent.
  ASSERT_TRUE(DestroyWindow(keeper));
  EXPECT_FALSE(IsWindow(list));
}

// ---- subclassing and long values

LRESULT AnsweringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) return 70;
  if (message == WM_USER + 8) return 88;
  return RecordingProc(hwnd, message, wParam, lParam);
}

WNDPROC g_previous = nullptr;
int g_subclassSaw = 0;

LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ++g_subclassSaw;
  if (message == WM_USER + 7) return 77;
  return CallWindowProc(g_previous, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassingReplacesOneWindowsProcedureAndForwardsTheRest) {
  ScopedClass cls("WinTestAnswering", AnsweringProc);
  HWND a = Make(cls.name(), WS_OVERLAPPEDWINDOW);
  HWND b = Make(cls.name(), WS_OVERLAPPEDWINDOW);
  ASSERT_EQ(SendMessage(a, WM_USER + 7, 0, 0), 70);

  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(g_previous, &AnsweringProc);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtr(a, GWLP_WNDPROC)), &SubclassProc);
  g_subclassSaw = 0;
  EXPECT_EQ(SendMessage(a, WM_USER + 7, 0, 0), 77);  // taken by the subclass
  EXPECT_EQ(SendMessage(a, WM_USER + 8, 0, 0), 88);  // passed on with CallWindowProc
  EXPECT_EQ(g_subclassSaw, 2);

  // Only that window: the class and its other windows keep the original procedure.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetClassLongPtr(a, GCLP_WNDPROC)), &AnsweringProc);
  EXPECT_EQ(SendMessage(b, WM_USER + 7, 0, 0), 70);
  // Posted messages reach the subclass through DispatchMessage as well.
  ASSERT_TRUE(PostMessage(a, WM_USER + 7, 0, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, a, WM_USER + 7, WM_USER + 7, PM_REMOVE));
  EXPECT_EQ(DispatchMessage(&msg), 77);

  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  EXPECT_EQ(SendMessage(a, WM_USER + 7, 0, 0), 70);
  EXPECT_EQ(CallWindowProc(nullptr, a, WM_USER + 7, 0, 0), 0);
}

TEST_F(WindowTest, ExtraBytesUserDataAndClassValues) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW);
  HWND child = Make(recorder_.name(), WS_CHILD, top, 1041);
  ASSERT_TRUE(top && child);

  for (int index = 0; index + 4 <= 16; index += 4) EXPECT_EQ(GetWindowLong(top, index), 0) << index;
  EXPECT_EQ(SetWindowLongPtr(top, 0, static_cast<LONG_PTR>(0x1122334455667788LL)), 0);
  EXPECT_EQ(GetWindowLongPtr(top, 0), static_cast<LONG_PTR>(0x1122334455667788LL));
  EXPECT_EQ(GetWindowLong(top, 0), 0x55667788);
  EXPECT_EQ(GetWindowLong(top, 4), 0x11223344);
  EXPECT_EQ(SetWindowLong(top, 12, -5), 0);
  EXPECT_EQ(GetWindowLong(top, 12), -5);
  EXPECT_EQ(GetWindowLongPtr(child, 0), 0) << "extra bytes belong to each window";

  // Indexes past the extra bytes fail.
  for (auto [index, pointerSized] : {std::pair{12, true}, std::pair{16, false}, std::pair{-100, true}}) {
    SetLastError(0);
    EXPECT_EQ(pointerSized ? GetWindowLongPtr(top, index) : GetWindowLong(top, index), 0) << index;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << index;
  }

  // The user data carries a whole pointer, under either name.
  int object = 0;
  SetWindowLongPtr(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLong(top, GWL_USERDATA)), &object);

  EXPECT_EQ(GetWindowLongPtr(child, GWLP_ID), 1041);
  EXPECT_EQ(GetDlgCtrlID(child), 1041);
  EXPECT_TRUE(GetWindowLongPtr(child, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtr(child, GWLP_HWNDPARENT)), top);

  // Class values are shared by the class's windows.
  EXPECT_EQ(SetClassLongPtr(top, 0, 42), 0u);
  EXPECT_EQ(GetClassLongPtr(child, 0), 42u);
  EXPECT_EQ(GetClassLongPtr(top, GCL_CBWNDEXTRA), 16u);
  EXPECT_EQ(GetClassLongPtr(top, GCL_CBCLSEXTRA), 8u);
  EXPECT_EQ(GetClassLongPtr(top, GCW_ATOM), recorder_.atom());
  SetLastError(0);
  EXPECT_EQ(GetClassLongPtr(top, 4), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  char name[8];
  EXPECT_EQ(GetClassName(top, name, sizeof name), 7);
  EXPECT_STREQ(name, "WinTest");

  DestroyWindow(child);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, ClassRegistrationRules) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "wintestrecorder";  // names compare without letter case
  SetLastError(0);
  EXPECT_EQ(RegisterClass(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  wc.lpszClassName = "";
  EXPECT_EQ(RegisterClass(&wc), 0);

  // Windows by atom, and a class with windows cannot go.
  HWND h = Make(MAKEINTATOM(recorder_.atom()), WS_OVERLAPPEDWINDOW);
  ASSERT_NE(h, nullptr);
  SetLastError(0);
  EXPECT_FALSE(UnregisterClass("WinTestRecorder", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));

  WNDCLASS info{};
  ASSERT_TRUE(GetClassInfo(nullptr, "WINTESTRECORDER", &info));
  EXPECT_EQ(info.lpfnWndProc, &RecordingProc);
  EXPECT_EQ(info.cbWndExtra, 16);

  SetLastError(0);
  EXPECT_EQ(Make("NoSuchClass", WS_OVERLAPPEDWINDOW), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  EXPECT_EQ(Make(recorder_.name(), WS_CHILD, nullptr), nullptr) << "a child window needs a parent";

  DestroyWindow(h);
  ScopedClass temporary("WinTestTemporary", RecordingProc);
  EXPECT_TRUE(UnregisterClass("WinTestTemporary", nullptr));
  SetLastError(0);
  EXPECT_FALSE(UnregisterClass("WinTestTemporary", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

// ---- relations

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

TEST_F(WindowTest, RelationsControlIdsAndEnumeration) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW);
  HWND a = Make(recorder_.name(), WS_CHILD, top, 1041);
  HWND b = Make(recorder_.name(), WS_CHILD, top, 1042);
  HWND inner = Make(recorder_.name(), WS_CHILD, b, 1043);
  HWND c = Make(recorder_.name(), WS_CHILD, top, 1044);
  HWND popup = Make(recorder_.name(), WS_POPUP, a);  // owner: the top-level window of a
  HWND owned = Make(recorder_.name(), WS_OVERLAPPED, top);
  ASSERT_TRUE(top && a && b && inner && c && popup && owned);

  EXPECT_EQ(GetDlgItem(top, 1042), b);
  EXPECT_EQ(GetDlgItem(top, 1043), nullptr) << "only direct children";
  EXPECT_EQ(GetDlgItem(b, 1043), inner);
  EXPECT_EQ(GetDlgCtrlID(inner), 1043);

  EXPECT_EQ(GetParent(inner), b);
  EXPECT_EQ(GetParent(popup), top) << "a pop-up's parent is its owner";
  EXPECT_EQ(GetParent(owned), nullptr) << "an overlapped window has no parent";
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
  EXPECT_EQ(GetWindow(a, GW_OWNER), nullptr);
  EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(inner, GA_PARENT), b);
  EXPECT_TRUE(IsChild(top, inner));
  EXPECT_FALSE(IsChild(top, popup));

  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);

  std::vector<HWND> descendants;
  EXPECT_TRUE(EnumChildWindows(top, CollectWindow, reinterpret_cast<LPARAM>(&descendants)));
  EXPECT_EQ(descendants, (std::vector<HWND>{a, b, inner, c}));

  std::vector<HWND> tops;
  EXPECT_TRUE(EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&tops)));
  for (HWND h : {top, popup, owned}) EXPECT_NE(std::find(tops.begin(), tops.end(), h), tops.end());
  for (HWND h : {a, b, inner, c}) EXPECT_EQ(std::find(tops.begin(), tops.end(), h), tops.end());
  EXPECT_FALSE(EnumThreadWindows(0x7FFFFFF0, CollectWindow, reinterpret_cast<LPARAM>(&tops))) << "no windows there";

  // A child moves to another parent.
  EXPECT_EQ(SetParent(inner, c), b);
  EXPECT_EQ(GetParent(inner), c);
  EXPECT_EQ(GetDlgItem(c, 1043), inner);
  EXPECT_EQ(GetWindow(b, GW_CHILD), nullptr);
  EXPECT_EQ(platform::internal::WidgetOf(inner)->parentWidget(), platform::internal::WidgetOf(c));
  EXPECT_EQ(SetParent(c, inner), nullptr) << "a window cannot go below its own descendant";
}

// ---- geometry

LRESULT ShrinkingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGING) {
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    wp->cx -= 10;
    wp->flags |= SWP_NOMOVE;
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

// Walks over siblings: forwards and backwards in order, from any window (not only the one the last call
// returned), past a sibling destroyed during the walk, and message-only windows walk only among their own
// sort.
TEST_F(WindowTest, SiblingWalksFollowTheOrderFromAnyWindow) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPED);
  ASSERT_TRUE(top);
  std::vector<HWND> kids;
  for (int i = 0; i < 40; ++i) kids.push_back(Make(recorder_.name(), WS_CHILD, top, 2000 + i));
  const auto walk = [&](HWND from, UINT command) {
    std::vector<HWND> seen;
    for (HWND w = from; w; w = GetWindow(w, command)) seen.push_back(w);
    return seen;
  };
  EXPECT_EQ(walk(GetWindow(top, GW_CHILD), GW_HWNDNEXT), kids);
  EXPECT_EQ(walk(GetWindow(kids[5], GW_HWNDLAST), GW_HWNDPREV), std::vector<HWND>(kids.rbegin(), kids.rend()));
  // Out of step with the walk before.
  EXPECT_EQ(GetWindow(kids[20], GW_HWNDNEXT), kids[21]);
  EXPECT_EQ(GetWindow(kids[3], GW_HWNDNEXT), kids[4]);
  EXPECT_EQ(GetWindow(kids[4], GW_HWNDPREV), kids[3]);
  EXPECT_EQ(GetWindow(kids[0], GW_HWNDPREV), nullptr);
  EXPECT_EQ(GetWindow(kids[39], GW_HWNDNEXT), nullptr);
  // The next sibling goes while the walk stands before it.
  std::vector<HWND> seen;
  for (HWND w = kids[0]; w; w = GetWindow(w, GW_HWNDNEXT)) {
    seen.push_back(w);
    if (w == kids[9]) DestroyWindow(kids[10]);
  }
  std::vector<HWND> left = kids;
  left.erase(left.begin() + 10);
  EXPECT_EQ(seen, left);
  EXPECT_EQ(GetWindow(kids[10], GW_HWNDNEXT), nullptr) << "a window gone has no siblings";

  HWND m1 = Make(recorder_.name(), 0, HWND_MESSAGE);
  HWND plain = Make(recorder_.name(), WS_OVERLAPPED);
  HWND m2 = Make(recorder_.name(), 0, HWND_MESSAGE);
  ASSERT_TRUE(m1 && plain && m2);
  const std::vector<HWND> messageOnly = walk(GetWindow(m1, GW_HWNDFIRST), GW_HWNDNEXT);
  EXPECT_NE(std::find(messageOnly.begin(), messageOnly.end(), m1), messageOnly.end());
  EXPECT_NE(std::find(messageOnly.begin(), messageOnly.end(), m2), messageOnly.end());
  EXPECT_EQ(std::find(messageOnly.begin(), messageOnly.end(), plain), messageOnly.end());
  const std::vector<HWND> plainOnes = walk(GetWindow(plain, GW_HWNDFIRST), GW_HWNDNEXT);
  EXPECT_NE(std::find(plainOnes.begin(), plainOnes.end(), top), plainOnes.end());
  EXPECT_EQ(std::find(plainOnes.begin(), plainOnes.end(), m1), plainOnes.end());
}

TEST_F(WindowTest, MovingAndSizingSendPositionMessages) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW, nullptr, 0, 0, 0, 400, 300);
  HWND child = Make(recorder_.name(), WS_CHILD, top, 1, 10, 20, 100, 50);
  ASSERT_TRUE(top && child);

  MessageLog::Clear();
  ASSERT_TRUE(MoveWindow(child, 30, 40, 120, 60, TRUE));
  const auto seq = MessageLog::Only({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, child);
  ASSERT_EQ(seq.size(), 4u);
  EXPECT_EQ(seq[0].message, WM_WINDOWPOSCHANGING);
  EXPECT_EQ(seq[1].message, WM_WINDOWPOSCHANGED);
  EXPECT_EQ(seq[2].message, WM_MOVE);
  EXPECT_EQ(GET_X_LPARAM(seq[2].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(seq[2].lParam), 40);
  EXPECT_EQ(seq[3].message, WM_SIZE);
  EXPECT_EQ(seq[3].wParam, SIZE_RESTORED);
  EXPECT_EQ(LOWORD(seq[3].lParam), 120);
  EXPECT_EQ(HIWORD(seq[3].lParam), 60);

  RECT rc{};
  ASSERT_TRUE(GetClientRect(child, &rc));
  EXPECT_EQ(rc.right, 120);
  EXPECT_EQ(rc.bottom, 60);
  POINT origin{0, 0};
  ASSERT_TRUE(ClientToScreen(top, &origin));
  RECT wr{};
  ASSERT_TRUE(GetWindowRect(child, &wr));
  EXPECT_EQ(wr.left, origin.x + 30);
  EXPECT_EQ(wr.top, origin.y + 40);
  EXPECT_EQ(wr.right - wr.left, 120);
  POINT p{wr.left + 7, wr.top + 9};
  ASSERT_TRUE(ScreenToClient(child, &p));
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);

  // A move alone sends no WM_SIZE; the same rectangle again sends neither.
  MessageLog::Clear();
  SetWindowPos(child, nullptr, 1, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(MessageLog::Count(WM_MOVE, child), 1);
  EXPECT_EQ(MessageLog::Count(WM_SIZE, child), 0);
  MessageLog::Clear();
  MoveWindow(child, 1, 2, 120, 60, TRUE);
  EXPECT_EQ(MessageLog::Count(WM_MOVE, child), 0);
  EXPECT_EQ(MessageLog::Count(WM_SIZE, child), 0);

  // The procedure may change the position record before it takes effect.
  ScopedClass shrinking("WinTestShrinking", ShrinkingProc);
  HWND s = Make(shrinking.name(), WS_CHILD, top, 2, 5, 5, 50, 50);
  ASSERT_TRUE(MoveWindow(s, 60, 70, 100, 100, TRUE));
  ASSERT_TRUE(GetClientRect(s, &rc));
  EXPECT_EQ(rc.right, 90);
  EXPECT_EQ(rc.bottom, 100);
  RECT sr{};
  GetWindowRect(s, &sr);
  EXPECT_EQ(sr.left, origin.x + 5) << "SWP_NOMOVE added by the procedure";
}

// ---- visibility, enabling, text

TEST_F(WindowTest, ShowEnableAndText) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW, nullptr, 0, 0, 0, 200, 100);
  HWND child = Make(recorder_.name(), WS_CHILD, top, 1, 0, 0, 50, 20);
  ASSERT_TRUE(top && child);
  QWidget* cw = platform::internal::WidgetOf(child);
  ASSERT_NE(cw, nullptr);

  MessageLog::Clear();
  EXPECT_FALSE(ShowWindow(child, SW_SHOW)) << "it was hidden";
  EXPECT_TRUE(ShowWindow(child, SW_SHOW)) << "it was shown";
  const auto shows = MessageLog::Only({WM_SHOWWINDOW}, child);
  ASSERT_EQ(shows.size(), 1u) << "no message when nothing changes";
  EXPECT_EQ(shows[0].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_FALSE(IsWindowVisible(child)) << "the parent is hidden";
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(cw->isVisible());
  ShowWindow(top, SW_HIDE);
  EXPECT_TRUE(GetWindowLongPtr(child, GWL_STYLE) & WS_VISIBLE) << "hiding the parent leaves the child's own state";
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(child));
  ShowWindow(child, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child));
  EXPECT_TRUE(cw->isHidden());
  EXPECT_EQ(MessageLog::Only({WM_SHOWWINDOW}, child).back().wParam, static_cast<WPARAM>(FALSE));

  MessageLog::Clear();
  EXPECT_FALSE(EnableWindow(child, FALSE)) << "it was enabled";
  EXPECT_TRUE(EnableWindow(child, FALSE)) << "it was disabled";
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_FALSE(cw->isEnabled());
  const auto enables = MessageLog::Only({WM_ENABLE}, child);
  ASSERT_EQ(enables.size(), 1u);
  EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
  EXPECT_TRUE(EnableWindow(child, TRUE));
  EXPECT_TRUE(IsWindowEnabled(child));

  ASSERT_TRUE(SetWindowText(top, kWindowText));
  EXPECT_EQ(platform::internal::WidgetOf(top)->windowTitle(), QString::fromUtf8("Окно"));
  EXPECT_EQ(GetWindowTextLength(top), 4);
  char small[3];
  EXPECT_EQ(GetWindowText(top, small, sizeof small), 2);
  EXPECT_STREQ(small, "\xCE\xEA");
  ShowWindow(top, SW_HIDE);
}

TEST_F(WindowTest, FocusMovesWithOneMessageEach) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 0, 0, 200, 100);
  HWND a = Make(recorder_.name(), WS_CHILD | WS_VISIBLE, top, 1, 0, 0, 50, 20);
  HWND b = Make(recorder_.name(), WS_CHILD | WS_VISIBLE, top, 2, 60, 0, 50, 20);
  ASSERT_TRUE(top && a && b);
  PumpUntil([] { return false; }, 100);  // let Qt settle the new window

  MessageLog::Clear();
  SetFocus(a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  PumpUntil([] { return false; }, 100);  // Qt's own focus events must not repeat the messages

  std::vector<RecordedMessage> focus;
  for (const auto& m : MessageLog::Only({WM_SETFOCUS, WM_KILLFOCUS}))
    if (m.hwnd == a || m.hwnd == b) focus.push_back(m);
  ASSERT_EQ(focus.size(), 3u);
  EXPECT_EQ(focus[0].message, WM_SETFOCUS);
  EXPECT_EQ(focus[0].hwnd, a);
  EXPECT_EQ(focus[1].message, WM_KILLFOCUS);
  EXPECT_EQ(focus[1].hwnd, a);
  EXPECT_EQ(reinterpret_cast<HWND>(focus[1].wParam), b);
  EXPECT_EQ(focus[2].message, WM_SETFOCUS);
  EXPECT_EQ(focus[2].hwnd, b);
  EXPECT_EQ(reinterpret_cast<HWND>(focus[2].wParam), a);
  EXPECT_EQ(GetActiveWindow(), top);

  MessageLog::Clear();
  EXPECT_EQ(SetFocus(nullptr), b);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(MessageLog::Count(WM_KILLFOCUS, b), 1);

  // Disabling the focus window takes the focus away.
  SetFocus(a);
  EnableWindow(a, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  ShowWindow(top, SW_HIDE);
}

// A window the program made active that never got the window system's activation (a busy window
// manager refuses the focus to a dialog it has not mapped yet) goes: the window the window system kept
// active all along is the program's active one again, and hears so.
TEST_F(WindowTest, TheWindowSystemsActiveWindowFollowsOneThatNeverGotTheActivation) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 0, 0, 200, 100);
  ASSERT_NE(top, nullptr);
  QWidget* topWidget = platform::internal::WidgetOf(top);
  topWidget->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == topWidget && GetActiveWindow() == top; }, 3000));
  // Not shown, so the window system is not asked.
  HWND dialog = Make(recorder_.name(), WS_POPUP | WS_CAPTION, top, 0, 10, 10, 100, 60);
  ASSERT_NE(dialog, nullptr);
  SetActiveWindow(dialog);
  ASSERT_EQ(GetActiveWindow(), dialog);
  MessageLog::Clear();
  DestroyWindow(dialog);
  EXPECT_EQ(GetActiveWindow(), top);
  const auto activations = MessageLog::Only({WM_ACTIVATE}, top);
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(LOWORD(activations[0].wParam), WA_ACTIVE);
  // One that goes while another window was made active changes nothing.
  HWND other = Make(recorder_.name(), WS_POPUP | WS_CAPTION, top, 0, 10, 10, 100, 60);
  HWND second = Make(recorder_.name(), WS_POPUP | WS_CAPTION, top, 0, 10, 10, 100, 60);
  SetActiveWindow(other);
  DestroyWindow(second);
  EXPECT_EQ(GetActiveWindow(), other);
  DestroyWindow(other);
  EXPECT_EQ(GetActiveWindow(), top);
  ShowWindow(top, SW_HIDE);
}

// A window given the focus while its parent is disabled (a field under the modal dialog it opened, the
// dialog closing) gets it back when the window system hands the activation back to its window, and no
// other window of it takes the focus.
TEST_F(WindowTest, TheFocusGivenWhileTheParentWasDisabledComesBackWithTheActivation) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 0, 0, 200, 100);
  ASSERT_NE(top, nullptr);
  HWND parent = Make(recorder_.name(), WS_CHILD | WS_VISIBLE, top, 1, 0, 0, 150, 60);
  HWND field = Make(recorder_.name(), WS_CHILD | WS_VISIBLE, parent, 2, 10, 10, 80, 20);
  HWND other = Make(recorder_.name(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 220, 0, 200, 100);
  ASSERT_TRUE(parent && field && other);
  QWidget* topWidget = platform::internal::WidgetOf(top);
  QWidget* otherWidget = platform::internal::WidgetOf(other);
  // Asked again every second: a busy window manager may not have mapped the window at the first request.
  const auto activate = [](QWidget* window) {
    DWORD asked = GetTickCount() - 1000;
    return PumpUntil([&] {
      if (QApplication::activeWindow() == window) return true;
      if (GetTickCount() - asked >= 1000) {
        window->activateWindow();
        asked = GetTickCount();
      }
      return false;
    }, 20000);
  };
  ASSERT_TRUE(activate(topWidget));
  SetFocus(field);
  EnableWindow(parent, FALSE);
  SetFocus(field);
  EnableWindow(parent, TRUE);
  SetFocus(field);
  ASSERT_EQ(GetFocus(), field);

  ASSERT_TRUE(activate(otherWidget)) << "another window takes the activation";
  MessageLog::Clear();
  ASSERT_TRUE(activate(topWidget)) << "the window system hands it back";
  PumpUntil([] { return false; }, 100);  // whatever focus events Qt has left
  EXPECT_EQ(GetFocus(), field);
  EXPECT_EQ(QApplication::focusWidget(), platform::internal::WidgetOf(field));
  EXPECT_EQ(MessageLog::Count(WM_SETFOCUS, field), 1);
  EXPECT_EQ(MessageLog::Count(WM_SETFOCUS, top), 0) << "the window itself took the focus";
  ShowWindow(other, SW_HIDE);
  ShowWindow(top, SW_HIDE);
}

// ---- Qt events

bool g_paintHadContext = false;
bool g_throwOnPaint = false;

LRESULT PaintProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    g_paintHadContext = platform::internal::ActivePaint(hwnd) != nullptr;
    if (g_throwOnPaint) throw std::runtime_error("paint failed");
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, QtInputBecomesQueuedMessages) {
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 0, 0, 300, 200);
  HWND child = Make(recorder_.name(), WS_CHILD | WS_VISIBLE, top, 7, 20, 30, 100, 80);
  ASSERT_TRUE(top && child);
  QWidget* cw = platform::internal::WidgetOf(child);
  ASSERT_NE(cw, nullptr);
  PumpUntil([] { return false; }, 50);
  MessageLog::Clear();

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(cw->mapToGlobal(QPoint(5, 6))), Qt::LeftButton,
                    Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(cw, &press);
  // The parent hears of the click at once, at the point in its own client area.
  const auto notes = MessageLog::Only({WM_PARENTNOTIFY}, top);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(LOWORD(notes[0].wParam), WM_LBUTTONDOWN);
  EXPECT_EQ(GET_X_LPARAM(notes[0].lParam), 25);
  EXPECT_EQ(GET_Y_LPARAM(notes[0].lParam), 36);
  EXPECT_GE(MessageLog::Count(WM_SETCURSOR, child), 1);
  // The button message itself waits in the queue.
  EXPECT_EQ(MessageLog::Count(WM_LBUTTONDOWN, child), 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, child, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 6);
  EXPECT_TRUE(msg.wParam & MK_LBUTTON);
  EXPECT_TRUE(msg.wParam & MK_SHIFT);

  struct KeyCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    WPARAM vk;
    int character;  // -1: none
  };
  const KeyCase keys[] = {
      {Qt::Key_A, Qt::NoModifier, "a", 'A', 'a'},
      {0x0416, Qt::NoModifier, QString::fromUtf8("ж"), 0, 0xE6},  // a Cyrillic letter: CP1251 character
      {Qt::Key_Left, Qt::NoModifier, "", VK_LEFT, -1},
      {Qt::Key_S, Qt::ControlModifier, "\x13", 'S', 0x13},
      {Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN, '\r'},
      {Qt::Key_Delete, Qt::NoModifier, "\x7f", VK_DELETE, -1},
      {Qt::Key_F1, Qt::NoModifier, "", VK_F1, -1},
  };
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.key);
    QKeyEvent event(QEvent::KeyPress, k.key, k.modifiers, k.text);
    QApplication::sendEvent(cw, &event);
    ASSERT_TRUE(PeekMessage(&msg, child, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    if (k.vk) {
      EXPECT_EQ(msg.wParam, k.vk);
    }
    EXPECT_EQ(TranslateMessage(&msg) != FALSE, k.character >= 0);
    MSG ch;
    if (k.character >= 0) {
      ASSERT_TRUE(PeekMessage(&ch, nullptr, 0, 0, PM_REMOVE)) << "WM_CHAR comes next";
      EXPECT_EQ(ch.message, WM_CHAR);
      EXPECT_EQ(ch.hwnd, child);
      EXPECT_EQ(ch.wParam, static_cast<WPARAM>(k.character));
    }
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(cw, &release);
  ASSERT_TRUE(PeekMessage(&msg, child, WM_KEYUP, WM_KEYUP, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
  EXPECT_TRUE(static_cast<DWORD>(msg.lParam) & 0x80000000u);
  ShowWindow(top, SW_HIDE);
}

TEST_F(WindowTest, QtPaintSizeAndCloseReachTheProcedure) {
  ScopedClass painter("WinTestPainter", PaintProbeProc);
  HWND top = Make(recorder_.name(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 0, 0, 300, 200);
  HWND child = Make(painter.name(), WS_CHILD | WS_VISIBLE, top, 1, 10, 10, 100, 80);
  ASSERT_TRUE(top && child);
  PumpUntil([] { return false; }, 50);

  MessageLog::Clear();
  g_paintHadContext = false;
  ASSERT_TRUE(UpdateWindow(child));
  EXPECT_GE(MessageLog::Count(WM_PAINT, child), 1);
  EXPECT_TRUE(g_paintHadContext) << "WM_PAINT runs inside Qt's paint event";

  // An exception from a procedure that Qt called comes out of the layer's call that let Qt run.
  g_throwOnPaint = true;
  EXPECT_THROW(UpdateWindow(child), std::runtime_error);
  g_throwOnPaint = false;

  // Sizing the widget from Qt's side reaches the procedure.
  MessageLog::Clear();
  platform::internal::WidgetOf(top)->resize(310, 210);
  EXPECT_TRUE(PumpUntil([&] {
    for (const auto& m : MessageLog::Only({WM_SIZE}, top))
      if (LOWORD(m.lParam) == 310 && HIWORD(m.lParam) == 210) return true;
    return false;
  }));

  // Closing from Qt's side goes through WM_SYSCOMMAND and WM_CLOSE; the default closes the window.
  MessageLog::Clear();
  QCloseEvent close;
  QApplication::sendEvent(platform::internal::WidgetOf(top), &close);
  EXPECT_FALSE(close.isAccepted()) << "Qt never closes the widget itself";
  const auto seq = MessageLog::Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}, top);
  ASSERT_EQ(seq.size(), 3u);
  EXPECT_EQ(seq[0].wParam, SC_CLOSE);
  EXPECT_EQ(seq[1].message, WM_CLOSE);
  EXPECT_EQ(seq[2].message, WM_DESTROY);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
}

}  // namespace
