// The application object and the meeting point of Qt's event loop with the layer's message queue.
//
// The UI thread's queue has a pump: a QObject that receives a wake-up event whenever something is put
// into the queue from anywhere, and a timer for the next due WM_TIMER or wait deadline. The layer's own
// waits on the UI thread (GetMessage, MsgWaitForMultipleObjects, WaitMessage) run one turn of Qt's event
// loop at a time, so Qt keeps painting and turning input into messages. Whenever Qt runs its events,
// the pump also runs the sends waiting for the UI thread. When a modal loop that is not the layer's
// own runs (a QMessageBox, a Qt dialog or menu started from a handler), the pump delivers the posted
// messages and due timers too, as a modal loop of the system would.
#include "platform/Resources.h"
#include "platform/internal/Core.h"
#include "platform/internal/QtBridge.h"

#include "kvcore/kvstring.h"

#include <QtCore/QBasicTimer>
#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>
#include <QtCore/QThread>
#include <QtCore/QTimerEvent>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <array>
#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace platform::internal {
namespace {

std::atomic<DWORD> g_uiThread{0};
QApplication* g_ownedApp = nullptr;
bool g_widgets = false;
std::shared_ptr<ThreadQueue> g_uiQueue;
std::atomic<int> g_screenWidth{1024};
std::atomic<int> g_screenHeight{768};

thread_local std::exception_ptr t_heldException;

QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class Pump final : public QObject {
 public:
  explicit Pump(ThreadQueue* queue) : queue_(queue) {}

  void Rearm() {
    Clock::time_point due;
    {
      CoreLock lock(CoreMutex());
      due = NextWakeForTimersLocked(*queue_, Clock::now());
    }
    if (!queue_->waitDeadlines.empty()) due = std::min(due, queue_->waitDeadlines.back());
    if (due == kNoDeadline) {
      timer_.stop();
      return;
    }
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    ms = std::clamp<long long>(ms, 1, 0x7FFFFFFF);
    timer_.start(static_cast<int>(ms), Qt::PreciseTimer, this);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == WakeEventType()) {
      {
        CoreLock lock(CoreMutex());
        queue_->wakePending = false;
      }
      Activity();
      return true;
    }
    if (e->type() == QEvent::Timer && static_cast<QTimerEvent*>(e)->timerId() == timer_.timerId()) {
      timer_.stop();
      Activity();
      return true;
    }
    return QObject::event(e);
  }

 private:
  // A modal loop that is not the layer's own is running (Qt's loop level is deeper than that of the
  // innermost wait of the layer).
  bool InForeignLoop() const {
    const int level = QThread::currentThread()->loopLevel();
    return queue_->ownLoopLevels.empty() ? level > 0 : level > queue_->ownLoopLevels.back();
  }

  void Activity() {
    try {
      {
        CoreLock lock(CoreMutex());
        ServicePendingSends(lock, *queue_);
      }
      if (InForeignLoop()) DispatchForForeignLoop(*queue_);
    } catch (...) {
      HoldException(std::current_exception());
    }
    Rearm();
  }

  ThreadQueue* queue_;
  QBasicTimer timer_;
};

Pump* PumpOf(ThreadQueue& q) { return static_cast<Pump*>(q.pump); }

}  // namespace

bool IsUiThread() {
  const DWORD ui = g_uiThread.load();
  return ui != 0 && ui == CurrentThreadId();
}

bool WidgetsAvailable() { return g_widgets; }

int& ProcDepth() {
  thread_local int depth = 0;
  return depth;
}

void PostPumpWake(QObject* pump) { QCoreApplication::postEvent(pump, new QEvent(WakeEventType())); }

void RearmPump(ThreadQueue& q) {
  if (auto* pump = PumpOf(q)) pump->Rearm();
}

void QtWaitOnce(ThreadQueue& q, Clock::time_point deadline) {
  q.ownLoopLevels.push_back(QThread::currentThread()->loopLevel());
  q.waitDeadlines.push_back(deadline);
  struct Pop {
    ThreadQueue& q;
    ~Pop() {
      q.waitDeadlines.pop_back();
      q.ownLoopLevels.pop_back();
      q.lastQtTurn = Clock::now();
      RearmPump(q);
    }
  } pop{q};
  RearmPump(q);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtProcessPending(ThreadQueue& q) {
  q.ownLoopLevels.push_back(QThread::currentThread()->loopLevel());
  struct Pop {
    ThreadQueue& q;
    ~Pop() {
      q.ownLoopLevels.pop_back();
      q.lastQtTurn = Clock::now();
    }
  } pop{q};
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void FlushDeferredDeletesIfOutermost() {
  // Widgets of destroyed windows are deleted later (their own event handler may be running). At the
  // outermost level of the message loop nothing of theirs can be running, so they go now.
  if (!IsUiThread() || !QCoreApplication::instance() || ProcDepth() != 0) return;
  if (g_uiQueue && !g_uiQueue->ownLoopLevels.empty()) return;
  if (QThread::currentThread()->loopLevel() != 0) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void HoldException(std::exception_ptr error) {
  if (!t_heldException) {
    t_heldException = error;
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Velto: a second error from a window procedure was dropped: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Velto: a second error from a window procedure was dropped\n");
  }
}

void RethrowHeldException() {
  if (!t_heldException) return;
  auto error = t_heldException;
  t_heldException = nullptr;
  std::rethrow_exception(error);
}

// The program's code page, converted as kvstring converts it.
QString FromCp1251(const char* text, int length) {
  if (!text) return {};
  if (length < 0) length = static_cast<int>(std::strlen(text));
  QString out;
  out.reserve(length);
  for (int i = 0; i < length; ++i) {
    const char32_t cp = Cp1251ToUnicode(static_cast<unsigned char>(text[i]));
    out.append(QChar(static_cast<char16_t>(cp)));  // the code page lies within the basic plane
  }
  return out;
}

std::string ToCp1251(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (const uint cp : text.toUcs4()) {
    const unsigned char c = UnicodeToCp1251(cp);
    out.push_back(c == 0 && cp != 0 ? '?' : static_cast<char>(c));  // not in the code page
  }
  return out;
}

}  // namespace platform::internal

namespace platform::internal {

namespace {

// The program's dialogs are written with their Russian texts; this gives them in another language.
class DialogTexts final : public QTranslator {
 public:
  explicit DialogTexts(const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [own, shown] : pairs) texts_.emplace(FromCp1251(own.c_str()).toStdString(), FromCp1251(shown.c_str()));
  }
  bool isEmpty() const override { return texts_.empty(); }
  QString translate(const char*, const char* source, const char* = nullptr, int = -1) const override {
    if (!source) return {};
    const auto it = texts_.find(source);
    return it == texts_.end() ? QString() : it->second;
  }

 private:
  std::unordered_map<std::string, QString> texts_;  // keyed by the dialog's UTF-8 text
};

}  // namespace

}  // namespace platform::internal

std::string platform::DialogText(const char* utf8) {
  if (!utf8) return {};
  if (!QCoreApplication::instance()) return internal::ToCp1251(QString::fromUtf8(utf8));
  return internal::ToCp1251(QCoreApplication::translate("", utf8));
}

namespace platform::internal {

void UseToolkitLanguage(const std::string& language, std::vector<std::pair<std::string, std::string>> dialogTexts) {
  // Qt's own texts (standard buttons, file dialogs) in the program's language: Debian's translations of
  // the toolkit; English is Qt's own.
  static QTranslator* translator = nullptr;
  static QTranslator* ownTexts = nullptr;
  if (!QCoreApplication::instance() || !IsUiThread()) return;
  if (ownTexts) {
    QCoreApplication::removeTranslator(ownTexts);
    delete ownTexts;
    ownTexts = nullptr;
  }
  if (!dialogTexts.empty()) {
    ownTexts = new DialogTexts(dialogTexts);
    QCoreApplication::installTranslator(ownTexts);
  }
  // Numbers, sizes and dates that Qt writes itself (the file dialog's list) follow the language too.
  QLocale::setDefault(language == "ru" ? QLocale(QLocale::Russian, QLocale::Russia)
                                       : QLocale(QLocale::English, QLocale::UnitedKingdom));
  if (translator) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
  }
  if (language == "en") return;
  auto* t = new QTranslator;
  if (t->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
              QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(t);
    translator = t;
  } else {
    delete t;
  }
}

}  // namespace platform::internal

using namespace platform::internal;

namespace {

QtMessageHandler g_nextMessageHandler = nullptr;

// Without a runtime folder (batch jobs, root) Qt warns that it takes one of its own: nothing the user
// can act on, and noise on the standard error of every run. Every other message goes on as before.
void QuietRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (g_nextMessageHandler) {
    g_nextMessageHandler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
  }
}

}  // namespace

namespace platform {

void InitApplication(int& argc, char** argv) {
  if (g_uiThread.load()) return;
  if (!std::getenv("XDG_RUNTIME_DIR") && !g_nextMessageHandler) g_nextMessageHandler = qInstallMessageHandler(QuietRuntimeFolderWarning);
  if (!QCoreApplication::instance()) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_ownedApp = new QApplication(argc, argv);
  }
  g_widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (g_widgets) QApplication::setQuitOnLastWindowClosed(false);
  if (g_widgets) InstallSizingFilter();
  if (g_widgets) InstallWindowMenuKey();
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* screen = gui->primaryScreen()) {
      g_screenWidth = screen->geometry().width();
      g_screenHeight = screen->geometry().height();
    }
  }
  g_uiThread = CurrentThreadId();
  g_uiQueue = CurrentQueue();
  auto* pump = new Pump(g_uiQueue.get());
  {
    CoreLock lock(CoreMutex());
    g_uiQueue->pump = pump;
    g_uiQueue->wakePending = false;
    WakeLocked(*g_uiQueue);
  }
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(gui, &QGuiApplication::applicationStateChanged, pump, [](Qt::ApplicationState state) {
      try {
        BroadcastActivateApp(state == Qt::ApplicationActive);
      } catch (...) {
        HoldException(std::current_exception());
      }
    });
    // The system reports new colours by a new application palette.
    QObject::connect(gui, &QGuiApplication::paletteChanged, pump, [](const QPalette& palette) {
      try {
        SetSystemColors(palette);
        BroadcastSysColorChange();
      } catch (...) {
        HoldException(std::current_exception());
      }
    });
  }
}

bool IsHeadless() {
  if (!QCoreApplication::instance() || !g_widgets) return true;
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name.startsWith(QLatin1String("minimal"));
}

void ShutdownApplication() {
  if (!g_uiThread.load() || !IsUiThread()) return;
  DropAllWindows();
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QObject* pump = nullptr;
  {
    CoreLock lock(CoreMutex());
    pump = g_uiQueue->pump;
    g_uiQueue->pump = nullptr;
    g_uiQueue->wakePending = false;
  }
  // A wake prepared before the pump went is posted to it still.
  while (PumpPostsInFlight().load() > 0) std::this_thread::yield();
  delete pump;
  if (g_ownedApp) {
    delete g_ownedApp;
    g_ownedApp = nullptr;
  }
  g_widgets = false;
  g_uiThread = 0;
  g_uiQueue.reset();
}

DWORD GetUiThreadId() { return g_uiThread.load(); }

}  // namespace platform

// ---------------------------------------------------------------------------------------------------
// Input state and system metrics

namespace {
thread_local int t_routedKeyModifiers = -1;
}  // namespace

namespace platform::internal {
RoutedKeyModifiers::RoutedKeyModifiers(int modifiers) : saved_(t_routedKeyModifiers) { t_routedKeyModifiers = modifiers; }
RoutedKeyModifiers::~RoutedKeyModifiers() { t_routedKeyModifiers = saved_; }
int RoutedKeyModifiers::Current() { return t_routedKeyModifiers; }
}  // namespace platform::internal

SHORT GetKeyState(int virtualKey) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  const Qt::KeyboardModifiers mods =
      t_routedKeyModifiers >= 0 ? Qt::KeyboardModifiers(t_routedKeyModifiers)
      : IsUiThread()            ? QGuiApplication::queryKeyboardModifiers()
                                : QGuiApplication::keyboardModifiers();
  bool down = false;
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
      down = mods & Qt::ShiftModifier;
      break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      down = mods & Qt::ControlModifier;
      break;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      down = mods & Qt::AltModifier;
      break;
    case VK_LBUTTON:
      down = QGuiApplication::mouseButtons() & Qt::LeftButton;
      break;
    case VK_RBUTTON:
      down = QGuiApplication::mouseButtons() & Qt::RightButton;
      break;
    case VK_MBUTTON:
      down = QGuiApplication::mouseButtons() & Qt::MiddleButton;
      break;
    default:
      break;
  }
  return down ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int virtualKey) { return GetKeyState(virtualKey); }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  if (IsUiThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
  }
  *point = LastCursorPos();
  return TRUE;
}

BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
  if (action != SPI_GETWORKAREA || !param) return FALSE;
  const QRect area = platform::internal::AvailableScreenArea(QPoint());
  *static_cast<RECT*>(param) = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  return TRUE;
}

int GetSystemMetrics(int index) {
  int width = g_screenWidth.load();
  int height = g_screenHeight.load();
  if (IsUiThread()) {
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      if (QScreen* screen = gui->primaryScreen()) {
        width = screen->geometry().width();
        height = screen->geometry().height();
        g_screenWidth = width;
        g_screenHeight = height;
      }
    }
  }
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
    case SM_CXMAXTRACK:
      return width;
    case SM_CYSCREEN:
    case SM_CYMAXIMIZED:
    case SM_CYMAXTRACK:
      return height;
    case SM_CYFULLSCREEN:
      return height - 23;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CYSMCAPTION:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYMENU:
      return 20;
    case SM_CXMIN:
      return 136;
    case SM_CYMIN:
      return 39;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 18;
    case SM_CXMINTRACK:
      return 136;
    case SM_CYMINTRACK:
      return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXMINSPACING:
      return 160;
    case SM_CYMINSPACING:
      return 28;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    default:
      return 0;
  }
}

namespace {

constexpr int kSysColorCount = 31;

// The system colours, as the program starts and after each change the system reports.
std::array<std::atomic<COLORREF>, kSysColorCount>& SysColors() {
  static auto* colors = [] {
    static const COLORREF initial[kSysColorCount] = {
        RGB(200, 200, 200),  // COLOR_SCROLLBAR
        RGB(0, 0, 0),        // COLOR_BACKGROUND
        RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
        RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
        RGB(240, 240, 240),  // COLOR_MENU
        RGB(255, 255, 255),  // COLOR_WINDOW
        RGB(100, 100, 100),  // COLOR_WINDOWFRAME
        RGB(0, 0, 0),        // COLOR_MENUTEXT
        RGB(0, 0, 0),        // COLOR_WINDOWTEXT
        RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
        RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
        RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
        RGB(171, 171, 171),  // COLOR_APPWORKSPACE
        RGB(51, 153, 255),   // COLOR_HIGHLIGHT
        RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
        RGB(240, 240, 240),  // COLOR_BTNFACE
        RGB(160, 160, 160),  // COLOR_BTNSHADOW
        RGB(109, 109, 109),  // COLOR_GRAYTEXT
        RGB(0, 0, 0),        // COLOR_BTNTEXT
        RGB(67, 78, 84),     // COLOR_INACTIVECAPTIONTEXT
        RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
        RGB(105, 105, 105),  // COLOR_3DDKSHADOW
        RGB(227, 227, 227),  // COLOR_3DLIGHT
        RGB(0, 0, 0),        // COLOR_INFOTEXT
        RGB(255, 255, 225),  // COLOR_INFOBK
        RGB(0, 0, 0),        // 25: not used
        RGB(0, 102, 204),    // COLOR_HOTLIGHT
        RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
        RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
        RGB(51, 153, 255),   // COLOR_MENUHILIGHT
        RGB(240, 240, 240),  // COLOR_MENUBAR
    };
    auto* table = new std::array<std::atomic<COLORREF>, kSysColorCount>;
    for (int i = 0; i < kSysColorCount; ++i) (*table)[static_cast<std::size_t>(i)] = initial[i];
    return table;
  }();
  return *colors;
}

}  // namespace

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  return SysColors()[static_cast<std::size_t>(index)].load();
}

namespace platform::internal {

void SetSystemColors(const QPalette& palette) {
  const auto set = [](int index, const QColor& c) {
    SysColors()[static_cast<std::size_t>(index)] = RGB(c.red(), c.green(), c.blue());
  };
  const QPalette::ColorGroup active = QPalette::Active;
  set(COLOR_SCROLLBAR, palette.color(active, QPalette::Button));
  set(COLOR_MENU, palette.color(active, QPalette::Window));
  set(COLOR_MENUBAR, palette.color(active, QPalette::Window));
  set(COLOR_WINDOW, palette.color(active, QPalette::Base));
  set(COLOR_WINDOWFRAME, palette.color(active, QPalette::Shadow));
  set(COLOR_MENUTEXT, palette.color(active, QPalette::WindowText));
  set(COLOR_WINDOWTEXT, palette.color(active, QPalette::Text));
  set(COLOR_APPWORKSPACE, palette.color(active, QPalette::Dark));
  set(COLOR_HIGHLIGHT, palette.color(active, QPalette::Highlight));
  set(COLOR_MENUHILIGHT, palette.color(active, QPalette::Highlight));
  set(COLOR_HIGHLIGHTTEXT, palette.color(active, QPalette::HighlightedText));
  set(COLOR_BTNFACE, palette.color(active, QPalette::Button));
  set(COLOR_BTNSHADOW, palette.color(active, QPalette::Mid));
  set(COLOR_GRAYTEXT, palette.color(QPalette::Disabled, QPalette::Text));
  set(COLOR_BTNTEXT, palette.color(active, QPalette::ButtonText));
  set(COLOR_BTNHIGHLIGHT, palette.color(active, QPalette::Light));
  set(COLOR_3DDKSHADOW, palette.color(active, QPalette::Shadow));
  set(COLOR_3DLIGHT, palette.color(active, QPalette::Midlight));
  set(COLOR_INFOTEXT, palette.color(active, QPalette::ToolTipText));
  set(COLOR_INFOBK, palette.color(active, QPalette::ToolTipBase));
  RefreshSysColorBrushes();
}

}  // namespace platform::internal
