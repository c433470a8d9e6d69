// The message loop, the broadcasts and the dialog runners, with the rule that binds them to the UI thread.
#include "model/ProjectLeast.h"
#include "platform/WinThread.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using velto::test::BoxRecorder;
using velto::test::RunningProgram;

// Every message a recording window receives: (window, message, thread).
struct Received {
  HWND window;
  UINT message;
  DWORD thread;
};
std::mutex g_mutex;
std::vector<Received> g_received;

void Note(HWND hwnd, UINT message) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_received.push_back({hwnd, message, GetCurrentThreadId()});
}

std::vector<Received> Taken() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_received;
}

bool IsProbe(UINT m) { return m == 6036 || m == 6048 || (m >= WM_USER + 100 && m < WM_USER + 110); }

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsProbe(message)) {
    Note(hwnd, message);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT KindProbe(HWND hwnd, UINT message, WPARAM, LPARAM) {
  Note(hwnd, message);
  return 0;
}
LRESULT KindDestroy(HWND hwnd, UINT, WPARAM, LPARAM) {
  delete GetWindowObject(hwnd);
  return 0;
}
const MessageWorker kProbeKind[] = {
    {6036, KindProbe}, {6048, KindProbe}, {6058, KindProbe}, {WM_DESTROY, KindDestroy}, {0, nullptr}};

class WindowObject : public kvWindow {};

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_received.clear();
    }
    program_ = std::make_unique<RunningProgram>();
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "LoopProbe";
    RegisterClass(&wc);
    kvShell->AddChild(new WindowChild("ProbeKind", kProbeKind, 1001, 5, 0, 0, CS_HREDRAW | CS_VREDRAW));
  }
  void TearDown() override {
    for (HWND w : made_) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    program_.reset();
    UnregisterClass("LoopProbe", nullptr);
    SetHighlightSetting(true);
  }
  HWND TopLevel() {
    HWND w = CreateWindowEx(0, "LoopProbe", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(w);
    return w;
  }
  HWND Child(manager* m) {
    MDICREATESTRUCT mcs{"ProbeKind", "p", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 100, 80, WS_VISIBLE, 0};
    HWND w = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    if (m) {
      velto::SetCurrentManagerProbe([m] { return m; });
      SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new WindowObject));
    }
    return w;
  }
  std::unique_ptr<RunningProgram> program_;
  std::vector<HWND> made_;
};

TEST_F(Loop, SendAllReachesListedWindowsThenTheClientsChildrenOfThisProject) {
  manager current, other;
  std::vector<UINT> updates;
  GetShellHooks().updateFrameCommands = [&](UINT m) { updates.push_back(m); };
  HWND a = TopLevel(), b = TopLevel(), gone = TopLevel();
  kvShell->AddOwnWindow(a);
  kvShell->AddOwnWindow(gone);
  kvShell->AddOwnWindow(b);
  HWND mine = Child(&current);
  HWND foreign = Child(&other);
  HWND plain = Child(nullptr);
  velto::SetCurrentManagerProbe([&] { return &current; });
  DestroyWindow(gone);

  kvShell->SendAll(6036, 0, 0);
  std::vector<HWND> order;
  for (const auto& r : Taken()) order.push_back(r.window);
  // The listed windows in list order, then the children; the other project's window is skipped, a
  // window without a window object is reached.
  EXPECT_EQ(order, (std::vector<HWND>{a, b, mine, plain}));
  EXPECT_EQ(updates, std::vector<UINT>{6036});
  // The entry of the destroyed window was dropped.
  for (const auto& w : kvShell->GetWindowList()) EXPECT_NE(w.window, gone);
  (void)foreign;
}

TEST_F(Loop, HighlightBroadcastNeedsCtrlOrTheSetting) {
  HWND a = TopLevel();
  kvShell->AddOwnWindow(a);
  int updates = 0;
  GetShellHooks().updateFrameCommands = [&](UINT) { ++updates; };
  SetHighlightSetting(false);
  kvShell->SendAll(6048, 0, 0);
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(updates, 0);
  SetHighlightSetting(true);
  kvShell->SendAll(6048, 0, 0);
  EXPECT_EQ(Taken().size(), 1u);
  EXPECT_EQ(updates, 1);
}

TEST_F(Loop, SendAllFromAWorkerRunsEveryHandlerOnTheUiThreadAndWaitsForThem) {
  HWND a = TopLevel();
  kvShell->AddOwnWindow(a);
  Child(nullptr);
  Child(nullptr);
  std::atomic<std::size_t> seenWhenReturned{0};
  DWORD worker = 0;
  HANDLE thread = platform::StartThread(
      [&] {
        kvShell->SendAll(6036, 0, 0);
        seenWhenReturned = Taken().size();
        return DWORD{0};
      },
      &worker);
  // The UI thread waits; its wait runs the sends made to it.
  ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
  CloseHandle(thread);
  const auto received = Taken();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(seenWhenReturned.load(), 3u);
  for (const auto& r : received) {
    EXPECT_EQ(r.thread, kvShell->GetThreadId());
    EXPECT_NE(r.thread, worker);
  }
}

// Runs fn on a worker thread and answers the text of the programming error it raised.
kvstring ErrorOnWorker(const std::function<void()>& fn) {
  kvstring text = "(none)";
  HANDLE thread = platform::StartThread([&] {
    try {
      fn();
    } catch (const VeltoProgException& e) {
      text = e.Text();
    }
    return DWORD{0};
  });
  WaitForSingleObject(thread, 20000);
  CloseHandle(thread);
  return text;
}

DWORD g_dialogThread = 0;
INT_PTR EndAtOnce(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    g_dialogThread = GetCurrentThreadId();
    EndDialog(hwnd, 1);
    return TRUE;
  }
  return FALSE;
}

TEST_F(Loop, WorkersMayNotOpenDialogsPumpOrPost) {
  BoxRecorder boxes;
  velto::SetErrorLineSink([](const kvstring&) {});
  g_dialogThread = 0;
  struct {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[] { kvShell->RunDialog("SETLANGUAGE", EndAtOnce); }, "WindowShell.RunDialog:открытие окна из потока"},
      {[] { kvShell->RunDialogParam("SETLANGUAGE", EndAtOnce, 5); }, "WindowShell.RunDialogParam:открытие окна из потока"},
      {[] { kvShell->RunModalDialog("SETLANGUAGE", EndAtOnce); }, "WindowShell.RunModalDialog:открытие окна из потока"},
      {[] { kvShell->RunModalDialogParam("SETLANGUAGE", EndAtOnce, 5, true); },
       "WindowShell.RunModalDialogParam:открытие окна из потока"},
      {[] { kvShell->LocalRun(); }, "LocalRun::called from other thread"},
      {[] { kvShell->PostAll(6036, 0, 0); }, "PostAll:called from thread"},
  };
  const std::size_t listed = kvShell->GetWindowList().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorOnWorker(c.call), kvstring::FromUtf8(c.text));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().caption, "Message");
    EXPECT_EQ(boxes.boxes.back().text, kvstring::FromUtf8(c.text));
  }
  EXPECT_EQ(g_dialogThread, 0u);  // nothing was opened
  EXPECT_EQ(kvShell->GetWindowList().size(), listed);
  EXPECT_TRUE(Taken().empty());  // nothing was posted
}

TEST_F(Loop, DialogRunnersOnTheUiThread) {
  // A missing template: the modal runner answers 65535, the modeless one null (its entry goes at the
  // next broadcast).
  EXPECT_EQ(kvShell->RunModalDialog("NOSUCHTEMPLATE", EndAtOnce), 65535);
  // The runner with a parameter does not take a dialog that never opened for an answer.
  EXPECT_FALSE(kvShell->RunModalDialogParam("NOSUCHTEMPLATE", EndAtOnce, 0, true));
  const std::size_t before = kvShell->GetWindowList().size();
  EXPECT_EQ(kvShell->RunDialog("NOSUCHTEMPLATE", EndAtOnce), nullptr);
  EXPECT_EQ(kvShell->GetWindowList().size(), before + 1);
  kvShell->SendAll(6036, 0, 0);
  EXPECT_EQ(kvShell->GetWindowList().size(), before);
  // A template that ends itself at once.
  EXPECT_EQ(kvShell->RunModalDialog("SETLANGUAGE", EndAtOnce), 1);
  EXPECT_EQ(g_dialogThread, kvShell->GetThreadId());
}

TEST_F(Loop, AModalDialogLeavesTheObjectEditorAsAsked) {
  HWND editor = TopLevel();
  velto::SetObjectEditorWindowProbe([editor] { return editor; });
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    EnableWindow(editor, FALSE);
    EXPECT_TRUE(kvShell->RunModalDialogParam("SETLANGUAGE", EndAtOnce, 0, keep));
    EXPECT_EQ(IsWindowEnabled(editor) != 0, keep);
  }
  velto::SetObjectEditorWindowProbe(nullptr);
}

TEST_F(Loop, PostAllDeliversLaterOnTheUiThread) {
  HWND a = TopLevel();
  kvShell->AddOwnWindow(a);
  kvShell->PostAll(6036, 0, 0);
  EXPECT_TRUE(Taken().empty());
  velto::test::PumpMessages();
  EXPECT_EQ(Taken().size(), 1u);
}

TEST_F(Loop, LocalRunTakesOneMessageAndKeepsAQuit) {
  HWND a = TopLevel();
  for (int i = 0; i < 3; ++i) PostMessage(a, WM_USER + 100, 0, 0);
  kvShell->LocalRun();
  EXPECT_EQ(Taken().size(), 1u);
  kvShell->LocalRun();
  kvShell->LocalRun();
  EXPECT_EQ(Taken().size(), 3u);
  EXPECT_EQ(kvShell->LocalRun(), 0);  // nothing left

  // A quit taken by a local step is not lost: the main loop still ends with it.
  ShowWindow(kvShell->GetFrame(), SW_SHOW);
  PostQuitMessage(7);
  EXPECT_FALSE(kvShell->IsQuitPending());
  kvShell->LocalRun();
  EXPECT_TRUE(kvShell->IsQuitPending());
  EXPECT_EQ(kvShell->Run(), 7);
  EXPECT_FALSE(kvShell->IsQuitPending());
}

// A property sheet stand-in: it takes every message offered to it and reports a current page while
// `g_sheetOpen` is set.
bool g_sheetOpen = true;
int g_sheetTook = 0;
LRESULT SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PSM_ISDIALOGMESSAGE) {
    ++g_sheetTook;
    return TRUE;
  }
  if (message == PSM_GETCURRENTPAGEHWND) return g_sheetOpen ? reinterpret_cast<LRESULT>(hwnd) : 0;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Loop, APropertySheetWithoutAPageIsDestroyedByTheLoop) {
  WNDCLASS wc{};
  wc.lpfnWndProc = SheetProc;
  wc.lpszClassName = "LoopSheet";
  RegisterClass(&wc);
  HWND sheet = CreateWindowEx(0, "LoopSheet", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND a = TopLevel();
  g_sheetOpen = true;
  g_sheetTook = 0;
  PostMessage(a, WM_USER + 103, 0, 0);
  kvShell->LocalRun();
  EXPECT_EQ(g_sheetTook, 1);
  EXPECT_TRUE(IsWindow(sheet));
  EXPECT_TRUE(Taken().empty()) << "the sheet took the message";
  // Its last page closed: the next message it takes ends it.
  g_sheetOpen = false;
  PostMessage(a, WM_USER + 103, 0, 0);
  kvShell->LocalRun();
  EXPECT_FALSE(IsWindow(sheet));
  if (IsWindow(sheet)) DestroyWindow(sheet);
  UnregisterClass("LoopSheet", nullptr);
}

TEST_F(Loop, RunEndsWhenTheFrameIsHiddenOrAtQuit) {
  // The frame is hidden: the loop looks at one message and ends with its wParam's low 16 bits.
  PostMessage(nullptr, WM_USER + 101, 0x12345, 0);
  EXPECT_EQ(kvShell->Run(), 0x2345);
  // A visible frame runs until WM_QUIT.
  ShowWindow(kvShell->GetFrame(), SW_SHOW);
  HWND a = TopLevel();
  PostMessage(a, WM_USER + 102, 0, 0);
  PostQuitMessage(0x10003);
  EXPECT_EQ(kvShell->Run(), 3);
  EXPECT_EQ(Taken().size(), 1u);
}

TEST_F(Loop, LanguageChangeReachesTheMdiChildren) {
  HWND child = Child(nullptr);
  kvShell->SetLanguage(true, 1000, 0);
  bool got = false;
  for (const auto& r : Taken()) got = got || (r.window == child && r.message == 6058);
  EXPECT_TRUE(got);
}

}  // namespace
