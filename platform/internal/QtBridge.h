// The Qt side of windows, for the rest of the platform layer (dialogs, controls, MDI, menus, drawing).
// Internal: included only by platform's own sources.
#pragma once

#include "platform/WinUser.h"

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QKeyEvent;

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::internal {

// True on the UI thread (the one that called platform::InitApplication).
bool IsUiThread();

// Drag and drop events of a window's widget for its registered drop target (WinDragDrop.cpp); false
// when the window has none.
bool TranslateDropEvent(HWND hwnd, QWidget* widget, QEvent* e);

// Qt's own texts in the language ("ru", "en") from the toolkit's installed translations, and the texts the
// program's Qt dialogs are written with (in Russian) as the language's "dialog-texts.txt" gives them: pairs
// of CP1251 texts, the dialog's own and the one to show.
void UseToolkitLanguage(const std::string& language,
                        std::vector<std::pair<std::string, std::string>> dialogTexts = {});

// The widget that backs a window; null for a message-only window. UI thread only.
QWidget* WidgetOf(HWND hwnd);
// The window a widget backs, or null.
HWND WindowOf(const QWidget* widget);

// The available area (the screen less the desktop's panels) of the screen that holds the point, or of the
// primary screen; 1024 × 768 without a screen.
QRect AvailableScreenArea(const QPoint& at);
// Moves a top-level widget (its frame, the title bar taken as SM_CYCAPTION when it has no frame yet) by the
// least that puts it inside the available area of its screen, below the client top of the program's main
// window that owns it when it fits there or can be sized (WS_THICKFRAME); one that can be sized and is
// larger than the area is made as large as the area, another larger one goes to the area's top left
// corner. Every owned window with a title bar goes through it at its first normal show (and once more
// when the window manager has decorated it).
void KeepInsideScreen(QWidget* window);
// The window of the widget or of its nearest ancestor that backs one.
HWND NearestWindowOf(const QWidget* widget);

// Makes the widget of a new window of a class registered with RegisterSystemClass. `parent` is the
// widget of the parent window (child windows) or of the owner (owned windows), or null.
using WidgetFactory = std::function<QWidget*(HWND hwnd, const CREATESTRUCT& cs, QWidget* parent)>;
// Registers a class whose windows are backed by widgets the factory makes (controls, the MDI client,
// dialogs). Such a widget keeps its own painting and input; the layer reports its size, position,
// focus and activation changes to the window procedure. UnregisterClass refuses system classes.
ATOM RegisterSystemClass(const WNDCLASSEX& windowClass, WidgetFactory factory);

// Makes a window for a widget that already exists (a control of a dialog loaded from a template): the
// window gets the class's procedure, the control id and the text, and WM_NCCREATE and WM_CREATE are
// sent as by CreateWindowEx. `parent` must be the window of the nearest ancestor widget that backs one.
HWND AttachWidget(QWidget* widget, LPCSTR className, HWND parent, DWORD style, DWORD exStyle, int id,
                  LPCSTR text, LPVOID createParam);

// The paint in progress for a window: set while its WM_PAINT, sent from Qt's paint event, runs.
struct PaintInProgress {
  QWidget* widget = nullptr;
  QRect rect;  // the region Qt asks to be painted, in client coordinates
};
const PaintInProgress* ActivePaint(HWND hwnd);

// Colour of a background brush that is not a system colour (COLOR_x + 1); set by the drawing services.
void SetBrushColorResolver(std::function<bool(HBRUSH brush, QColor* color)> resolver);
// Called when SetMenu gives a top-level window a menu (or null); set by the menu services.
void SetMenuBarHandler(std::function<void(HWND hwnd, HMENU menu)> handler);

// Runs fn on the UI thread and waits for it, servicing sends meanwhile. False when there is none.
bool RunOnUiThread(const std::function<void()>& fn);

// Procedures that Qt calls (paint, input, close) may throw; the exception is held and re-thrown from
// the layer's call that let Qt run (GetMessage, PeekMessage, a wait, MessageBox, ShowWindow ...).
// Code that runs a Qt modal loop of its own calls RethrowHeldException when the loop returns.
void HoldException(std::exception_ptr error);
void RethrowHeldException();

// The virtual-key code of a Qt key event (0 when it has none).
int VirtualKeyOfEvent(const QKeyEvent* e);

// While a key event of a control is handed to the control's window procedure, the keyboard state asked
// for (GetKeyState of Shift, Ctrl, Alt) is the one the event carries.
class RoutedKeyModifiers {
 public:
  explicit RoutedKeyModifiers(int modifiers);
  ~RoutedKeyModifiers();
  RoutedKeyModifiers(const RoutedKeyModifiers&) = delete;
  RoutedKeyModifiers& operator=(const RoutedKeyModifiers&) = delete;
  // The modifiers of the key being handed on (Qt::KeyboardModifiers), or -1 outside one.
  static int Current();

 private:
  int saved_;
};

// Program text (code page 1251) and Qt text.
QString FromCp1251(const char* text, int length = -1);
std::string ToCp1251(const QString& text);

}  // namespace platform::internal
