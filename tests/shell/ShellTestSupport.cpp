#include "tests/shell/ShellTestSupport.h"

#include "platform/Resources.h"
#include "platform/WinRegistry.h"
#include "platform/internal/Core.h"
#include "platform/internal/Settings.h"
#include "shell/OutputWindow.h"
#include "shell/Startup.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "model/Manager.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#ifdef VELTO_TEST_XCB
#include <QtPlatformHeaders/QXcbWindowFunctions>
#include <xcb/xcb.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <fstream>

namespace velto::test {

namespace {

// Messages the pumping has dispatched, counted.
unsigned long long g_dispatched = 0;

// Starts counting the events Qt delivers (for the settles to tell what happened between them).
void CountDeliveredEvents();

}  // namespace

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_shell";
  static char* argv[] = {name, nullptr};
  static bool done = false;
  if (!done) {
    platform::SetResourceFolder((SourceDir() / "resources").c_str());
    platform::InitApplication(argc, argv);
    CountDeliveredEvents();
    done = true;
  }
}

void WriteSettings(const std::string& text) {
  const std::filesystem::path file = platform::SettingsFilePath();
  std::filesystem::create_directories(file.parent_path());
  WriteFile(file, text);
  platform::internal::ReloadSettings();
}

void ResetSettings() { WriteSettings(""); }

BoxRecorder::BoxRecorder(int answer) {
  platform::SetMessageBoxHook([this, answer](HWND owner, const char* text, const char* caption, UINT type) {
    boxes.push_back({owner, kvstring(text ? text : ""), kvstring(caption ? caption : ""), type});
    return answer;
  });
}

BoxRecorder::~BoxRecorder() { platform::SetMessageBoxHook({}); }

void PumpMessages() {
  // As the program's own loop does between messages: widgets of closed windows go once nothing of
  // theirs can be running (left to pile up, every turn of Qt's loop walks them again).
  platform::internal::FlushDeferredDeletesIfOutermost();
  for (int round = 0; round < 4; ++round) {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      ++g_dispatched;
    }
  }
}

namespace {

// Whether a command of an open project runs: its steps arm the drawing timers again and again (the
// view's live picture, the project bar's step field), so some timer is always due soon.
bool ACommandRuns() {
  if (!kvShell) return false;
  for (const VeltoDoc* doc : kvShell->GetDocuments())
    if (doc && doc->GetManager() && doc->GetManager()->GetCommandLockCount() > 0) return true;
  return false;
}

// When the last of the program's timers due within half a second of `now` comes due: while a command
// runs, what those timers were armed for (a paint of the view, the step field redrawn) was asked for before
// a settle began and is done before it ends; the timers its steps arm again after that do not hold it.
std::chrono::steady_clock::time_point LastTimerDueSoon(std::chrono::steady_clock::time_point now) {
  auto latest = std::chrono::steady_clock::time_point::min();
  const std::shared_ptr<platform::internal::ThreadQueue> q = platform::internal::CurrentQueue();
  if (!q) return latest;
  platform::internal::CoreLock lock(platform::internal::CoreMutex());
  for (const platform::internal::TimerEntry& t : q->timers)
    if (t.due <= now + std::chrono::milliseconds(500)) latest = std::max(latest, t.due);
  return latest;
}

// How long the queue stays idle before the program counts as settled. A window system answers what was
// shown a moment later (the window manager places, maps and activates the windows), and a run thread posts
// its steps: a twentieth of a second. The offscreen platform hands its answers over while Qt's queue runs,
// so without a command running two idle looks in a row do.
std::chrono::milliseconds IdleStreak(bool commandRuns) {
  static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  return offscreen && !commandRuns ? std::chrono::milliseconds(5) : std::chrono::milliseconds(50);
}

// Whether Qt holds something to deliver now: a posted event (a paint a window asked for, a slot queued
// to the next turn), an answer of the window system read in, a timer of its own that is due. The
// program's queue does not hold these, and a settle that ended with one waiting would leave a window
// unpainted or a popup's answer undelivered.
bool QtHasPending() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher && dispatcher->hasPendingEvents();
}

// A mark sent through the window system on the program's own connection, and seen coming back: Qt reads
// the window system's events on a thread of its own and hands them over a moment later, which a busy
// machine stretches. The mark is a property changed on a window of its own that is never shown (no
// window manager looks at it); its change comes back as an event after every event the window system
// sent before it, so once Qt has handed the mark over, it has handed those over too.
class WindowSystemMarks final : public QAbstractNativeEventFilter {
 public:
  // Sends a mark; false where there is no window system to send it through.
  bool Send() {
#ifdef VELTO_TEST_XCB
    if (!Ready()) return false;
    ++sent_;
    QXcbWindowFunctions::setWmWindowRole(window_, QByteArray::number(sent_));
    return true;
#else
    return false;
#endif
  }
  // How many marks were sent; whether the mark of that number has come back.
  unsigned long long Sent() const { return sent_; }
  bool SeenSince(unsigned long long mark) const { return seen_ >= mark; }
  bool IsMarkWindow(QObject* object) const { return window_ && object == window_; }

  bool nativeEventFilter(const QByteArray& type, void* message, long* /*result*/) override {
#ifdef VELTO_TEST_XCB
    if (window_ && type == "xcb_generic_event_t") {
      const auto* event = static_cast<const xcb_generic_event_t*>(message);
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window == windowId_ && change->atom == role_) ++seen_;
      }
    }
#else
    (void)type;
    (void)message;
#endif
    return false;
  }

 private:
#ifdef VELTO_TEST_XCB
  bool Ready() {
    if (window_) return true;
    if (tried_ || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    tried_ = true;
    // The name of the property is the window system's, the same on every connection to it.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
      if (connection) xcb_disconnect(connection);
      return false;
    }
    static const char kRole[] = "WM_WINDOW_ROLE";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kRole - 1, kRole), nullptr);
    if (reply) role_ = reply->atom;
    free(reply);
    xcb_disconnect(connection);
    if (!role_) return false;
    window_ = new QWindow;
    window_->create();
    windowId_ = static_cast<xcb_window_t>(window_->winId());
    QCoreApplication::instance()->installNativeEventFilter(this);
    // A later application object (a test program may make another) gets a window of its own.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [this] {
      window_ = nullptr;
      tried_ = false;
      sent_ = seen_ = 0;
    });
    return true;
  }

  QWindow* window_ = nullptr;
  xcb_window_t windowId_ = 0;
  xcb_atom_t role_ = 0;
  bool tried_ = false;
#else
  QWindow* window_ = nullptr;
#endif
  unsigned long long sent_ = 0, seen_ = 0;
};

WindowSystemMarks& Marks() {
  static auto* marks = new WindowSystemMarks;
  return *marks;
}

// Whether the window manager takes part in what an event tells: a window it frames shown, hidden, moved,
// resized, exposed or (de)activated, or the pointer crossing into or out of one. Menus and tips are the
// program's own business with the window system.
bool TellsOfTheWindowManager(QObject* object, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::Enter:
    case QEvent::Leave:
      break;
    default:
      return false;
  }
  Qt::WindowType type;
  if (auto* widget = qobject_cast<QWidget*>(object)) {
    if (!widget->isWindow()) return false;
    type = widget->windowType();
  } else if (auto* window = qobject_cast<QWindow*>(object)) {
    type = window->type();
  } else {
    return false;
  }
  return type != Qt::Popup && type != Qt::ToolTip;
}

// Every event Qt delivers on this thread, counted (the window system's answers among them), and those
// the window manager takes part in.
class DeliveredEvents : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (Marks().IsMarkWindow(object)) return false;  // the settles' own window
    ++count;
    if (TellsOfTheWindowManager(object, event)) ++managed;
    return false;
  }
  unsigned long long count = 0, managed = 0;
};

DeliveredEvents* Delivered() {
  static DeliveredEvents* counter = nullptr;
  if (!counter && QCoreApplication::instance()) {
    counter = new DeliveredEvents;
    QCoreApplication::instance()->installEventFilter(counter);
  }
  return counter;
}

void CountDeliveredEvents() { Delivered(); }

unsigned long long EventsDelivered() { return Delivered() ? Delivered()->count : 0; }
unsigned long long ManagedEvents() { return Delivered() ? Delivered()->managed : 0; }

// Where the last settle that ended idle left the program: its queue idle since `idleSince`, `events`
// delivered by then, `managed` of them with the window manager taking part. Before the first such settle
// nothing is known of what the window manager still has to answer (`known`); one that ran out of time
// leaves this as it was, and the next counts the window manager's part from where that one began.
struct SettledState {
  bool idle = false;
  bool known = false;
  std::chrono::steady_clock::time_point idleSince;
  unsigned long long events = 0, managed = 0;
};
SettledState g_settled;

// Whether every top-level window shown (menus and tips aside) is on the screen: one the window system
// has not mapped yet waits for the window manager, which a round trip to the window system does not
// bring in.
bool ShownWindowsAreExposed() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible() || window->type() == Qt::Popup || window->type() == Qt::ToolTip) continue;
    if (!window->isExposed() && window->windowState() != Qt::WindowMinimized) return false;
  }
  return true;
}

}  // namespace

void Settle(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto idleSince = Clock::time_point::max();
  // A settle right after one that ended idle, with nothing delivered between them (no input, no window
  // shown, no answer of the window system): the program has stayed as that one left it, and its idle
  // time goes on, as long as its first look finds nothing to do. Two settles in a row wait no longer
  // than one.
  const unsigned long long delivered = EventsDelivered();
  bool carried = g_settled.idle && g_settled.events == delivered && delivered != 0;
  if (carried) idleSince = g_settled.idleSince;
  // On a display, the program counts as settled only once the window system's answers to all it asked
  // for until its queue went idle are handed over: a mark sent then has come back. Where the window
  // manager has had no part since the last settle (a menu opened and closed, a click in a window, a
  // child window drawn) and no run thread posts, those answers are all that can still come, and the
  // queue idle after them is settled.
  const auto askedBefore = LastTimerDueSoon(start);
  const bool managedKnown = g_settled.known;
  const unsigned long long managedBefore = g_settled.managed;
  unsigned long long managedSeen = ManagedEvents();
  bool marked = false;
  bool marking = true;
  unsigned long long mark = 0;
  g_settled.idle = false;
  while (Clock::now() - start < limit) {
    const unsigned long long deliveredBefore = EventsDelivered(), dispatchedBefore = g_dispatched;
    PumpMessages();
    const auto now = Clock::now();
    // What this look ran restarts the idle time it would have gone on with.
    if (carried && (EventsDelivered() != deliveredBefore || g_dispatched != dispatchedBefore))
      idleSince = Clock::time_point::max();
    carried = false;
    // An answer of the window manager (a window placed, mapped, activated) starts the idle time anew:
    // more of its answers may follow.
    if (ManagedEvents() != managedSeen) {
      managedSeen = ManagedEvents();
      idleSince = Clock::time_point::max();
      marked = false;
    }
    // While a command runs, only what waits now holds the settle, and the timers due soon when it began:
    // a timer its next step arms again is no answer the program is waiting for.
    const bool commandRuns = ACommandRuns();  // as this look left the program
    const auto horizon = commandRuns ? std::chrono::milliseconds(0) : std::chrono::milliseconds(500);
    if (!platform::internal::QueueIsIdle(horizon) || QtHasPending()) {
      idleSince = Clock::time_point::max();
      marked = false;
    } else {
      if (idleSince == Clock::time_point::max()) idleSince = now;
      if (marking && !marked) {
        marking = Marks().Send();
        if (marking) {
          marked = true;
          mark = Marks().Sent();
          QGuiApplication::sync();  // the mark goes out, and the window system has taken it in
          continue;                 // what came meanwhile is run, then the queue looked at again
        }
      }
      const bool handedOver = !marking || Marks().SeenSince(mark);
      const bool unmanaged = marking && managedKnown && ManagedEvents() == managedBefore && !commandRuns &&
                             ShownWindowsAreExposed();
      const bool askedDone = !commandRuns || now >= askedBefore;
      if (handedOver && askedDone && (unmanaged || now - idleSince >= IdleStreak(commandRuns))) {
        g_settled = SettledState{true, true, idleSince, EventsDelivered(), ManagedEvents()};
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Out of time: what the window manager had to answer may still be on its way, and the next settle
  // waits for it as this one did.
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  while (!done() && std::chrono::steady_clock::now() - start < limit) {
    PumpMessages();
    if (done()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool held = done();
  Settle();
  return held;
}

bool SaveWindowPicture(HWND window, const std::string& path) {
  const auto w = platform::internal::FindWindowRecord(window);
  return w && w->widget && w->widget->grab().save(QString::fromStdString(path));
}

std::vector<std::vector<unsigned>> ShownPixels(HWND window) {
  std::vector<std::vector<unsigned>> rows;
  const auto w = platform::internal::FindWindowRecord(window);
  if (!w || !w->widget) return rows;
  QWidget* top = w->widget->window();
  QWindow* handle = top ? top->windowHandle() : nullptr;
  QScreen* screen = handle ? handle->screen() : QGuiApplication::primaryScreen();
  if (!top || !screen) return rows;
  // The paints the program asked for and the toolkit still holds are made first: the window system
  // shows what was last painted, which a busy machine may not have reached yet.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  const QPoint at = w->widget->mapTo(top, QPoint(0, 0));
  const QImage image = screen->grabWindow(top->winId(), at.x(), at.y(), w->widget->width(), w->widget->height())
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    std::vector<unsigned> row(static_cast<std::size_t>(image.width()));
    for (int x = 0; x < image.width(); ++x) row[static_cast<std::size_t>(x)] = image.pixel(x, y);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool ShowsAllOfItself(HWND window) {
  const auto w = platform::internal::FindWindowRecord(window);
  return w && w->widget && w->widget->sizeHint().width() <= w->widget->width();
}

RunningProgram::RunningProgram(int show) {
  EnsureApplication();
  // The splash is for a person watching the start: its pause would only add a second and a half of
  // waiting to every test that shows the program, and the splash left standing would stay the active
  // window, which the frame's commands would then go to instead of the active MDI child.
  SetSplashPause(0);
  if (HWND splash = InitVelto(nullptr, show)) DestroyWindow(splash);
  // A person's program starts as the active window; the window system makes it so in its own time, which
  // a busy machine stretches, and the frame's commands and new windows go to the active window.
  if (show != SW_HIDE && kvShell) ActivateAndWait(kvShell->GetFrame());
}

RunningProgram::RunningProgram(WithoutFile, int show) {
  EnsureApplication();
  SetSplashPause(0);
  ProgramMain(nullptr, kvstring(), show);
}

bool ActivateAndWait(HWND window) {
  const auto w = platform::internal::FindWindowRecord(window);
  QWidget* top = w && w->widget ? w->widget->window() : nullptr;
  if (!top || !top->isVisible()) return false;
  top->activateWindow();
  return WaitFor([top] { return QApplication::activeWindow() == top; });
}

RunningProgram::~RunningProgram() {
  ShutdownProgram();
  // A quit posted by the frame's end is not for the next test.
  MSG msg{};
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  SetCurrentProjectProbe(nullptr);
  SetCurrentManagerProbe(nullptr);
  SetObjectEditorWindowProbe(nullptr);
  SetDeskServices({});
  SetErrorBoxHandler(nullptr);
  SetErrorLineSink(nullptr);
  GetShellHooks() = ShellHooks();
}

std::string OutputLog() {
  std::string log;
  OutputWindow* output = GetOutputWindow();
  if (!output) return log;
  output->MovePendingLines();
  HWND list = output->GetListBox();
  const int n = list ? static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0)) : 0;
  for (int i = 0; i < n; ++i) {
    const int length = static_cast<int>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    std::string line(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<std::size_t>(std::max(length, 0)));
    log += line + "\n";
  }
  return log;
}

}  // namespace velto::test
