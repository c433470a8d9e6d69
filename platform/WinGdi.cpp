// Drawing objects: brushes, fonts, bitmaps, icons and cursors, with the few device-context queries the
// program makes of the screen.
#include "platform/WinControls.h"
#include "platform/Resources.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace {

struct Brush {
  COLORREF color = 0;
  bool null = false;
};
struct Font {
  int height = 0;
  int weight = 0;
  bool italic = false;
  std::string face;
};
struct Bitmap {
  QImage image;
};
struct Icon {
  QIcon icon;
};
struct Cursor {
  Qt::CursorShape shape = Qt::ArrowCursor;
};

using Object = std::variant<Brush, Font, Bitmap, Icon, Cursor>;

struct GdiStore {
  std::mutex mutex;
  std::map<const void*, Object> objects;
  std::map<const void*, bool> stock;  // never deleted
  std::uintptr_t next = 0x7000000;
  HCURSOR current = nullptr;
  bool overriding = false;
};

GdiStore& G() {
  static auto* store = new GdiStore;
  return *store;
}

void* AddObject(Object o, bool stock = false) {
  auto& g = G();
  std::lock_guard lock(g.mutex);
  g.next += 0x10;
  void* h = reinterpret_cast<void*>(g.next);
  g.objects.emplace(h, std::move(o));
  if (stock) g.stock[h] = true;
  return h;
}

template <class T>
bool Get(const void* h, T* out) {
  auto& g = G();
  std::lock_guard lock(g.mutex);
  const auto it = g.objects.find(h);
  if (it == g.objects.end()) return false;
  if (const T* v = std::get_if<T>(&it->second)) {
    *out = *v;
    return true;
  }
  return false;
}

struct ResolverInstaller {
  ResolverInstaller() {
    platform::internal::SetBrushColorResolver([](HBRUSH brush, QColor* color) {
      Brush b;
      if (!Get(brush, &b) || b.null) return false;
      *color = QColor(GetRValue(b.color), GetGValue(b.color), GetBValue(b.color));
      return true;
    });
  }
};
const ResolverInstaller g_resolver;

bool ResourceLanguage(HINSTANCE instance, std::string* language) {
  platform::ResourceSet set;
  return instance && platform::GetResourceLibraryInfo(instance, &set, language);
}

UINT ResourceId(LPCSTR name) { return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)); }

}  // namespace

HBRUSH CreateSolidBrush(COLORREF color) { return static_cast<HBRUSH>(AddObject(Brush{color & 0xFFFFFF, false})); }

HBRUSH GetSysColorBrush(int index) {
  static std::mutex mutex;
  static std::map<int, HBRUSH> brushes;
  std::lock_guard lock(mutex);
  auto& b = brushes[index];
  if (!b) b = static_cast<HBRUSH>(AddObject(Brush{GetSysColor(index), false}, true));
  return b;
}

HGDIOBJ GetStockObject(int index) {
  static std::mutex mutex;
  static std::map<int, HGDIOBJ> objects;
  std::lock_guard lock(mutex);
  auto& o = objects[index];
  if (!o) {
    if (index == NULL_BRUSH) o = AddObject(Brush{0, true}, true);
    else if (index == DEFAULT_GUI_FONT) o = AddObject(Font{-12, FW_NORMAL, false, ""}, true);
    else return nullptr;
  }
  return o;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto& g = G();
  std::lock_guard lock(g.mutex);
  if (g.stock.count(object)) return TRUE;
  if (!g.objects.erase(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  Brush b;
  if (Get(object, &b)) {
    if (!buffer) return sizeof(LOGBRUSH);
    if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
    auto* lb = static_cast<LOGBRUSH*>(buffer);
    lb->lbStyle = b.null ? BS_NULL : BS_SOLID;
    lb->lbColor = b.color;
    lb->lbHatch = 0;
    return sizeof(LOGBRUSH);
  }
  Bitmap bm;
  if (Get(object, &bm)) {
    if (!buffer) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    auto* out = static_cast<BITMAP*>(buffer);
    *out = BITMAP{0, bm.image.width(), bm.image.height(), bm.image.width() * 4, 1, 32, nullptr};
    return sizeof(BITMAP);
  }
  return 0;
}

bool platform::GetBrushColor(HBRUSH brush, COLORREF* color) {
  Brush b;
  if (!Get(brush, &b) || b.null) return false;
  if (color) *color = b.color;
  return true;
}

HFONT CreateFont(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                 LPCSTR faceName) {
  return static_cast<HFONT>(AddObject(Font{height, weight, italic != 0, faceName ? faceName : ""}));
}

bool platform::internal::FontOf(HFONT font, QFont* out) {
  Font f;
  if (!Get(font, &f)) return false;
  QFont q = QApplication::font();
  if (!f.face.empty()) q.setFamily(FromCp1251(f.face.c_str()));
  // Faces of the other system fall back to the desktop's own font when they are missing.
  if (f.face == "MS Sans Serif" || f.face == "Arial") q.setStyleHint(QFont::SansSerif);
  if (f.height < 0) q.setPixelSize(-f.height);
  else if (f.height > 0) q.setPixelSize(f.height);
  if (f.weight >= FW_BOLD) q.setBold(true);
  q.setItalic(f.italic);
  *out = q;
  return true;
}

QImage platform::internal::BitmapOf(HBITMAP bitmap) {
  Bitmap b;
  return Get(bitmap, &b) ? b.image : QImage();
}

QIcon platform::internal::IconOf(HICON icon) {
  Icon i;
  return Get(icon, &i) ? i.icon : QIcon();
}

HDC GetDC(HWND) {
  static const HDC screen = reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0x7FFF0));
  return screen;
}

int ReleaseDC(HWND, HDC) { return 1; }

int GetDeviceCaps(HDC, int index) {
  QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  switch (index) {
    case LOGPIXELSX:
      return screen ? static_cast<int>(screen->logicalDotsPerInchX() + 0.5) : 96;
    case LOGPIXELSY:
      return screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
    case HORZRES:
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    default:
      return 0;
  }
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long p = static_cast<long long>(number) * numerator;
  // Rounded to the nearest integer, halves away from zero.
  long long q = p / denominator;
  const long long r = p % denominator;
  if (2 * (r < 0 ? -r : r) >= (denominator < 0 ? -denominator : denominator)) q += ((p < 0) != (denominator < 0)) ? -1 : 1;
  return static_cast<int>(q);
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance || !IS_INTRESOURCE(name)) return nullptr;  // the program's resources hold no cursors
  static std::mutex mutex;
  static std::map<UINT, HCURSOR> cursors;
  const UINT id = ResourceId(name);
  Qt::CursorShape shape;
  switch (id) {
    case 32512: shape = Qt::ArrowCursor; break;
    case 32513: shape = Qt::IBeamCursor; break;
    case 32514: shape = Qt::WaitCursor; break;
    case 32515: shape = Qt::CrossCursor; break;
    case 32646: shape = Qt::SizeAllCursor; break;
    case 32648: shape = Qt::ForbiddenCursor; break;
    case 32649: shape = Qt::PointingHandCursor; break;
    default: return nullptr;
  }
  std::lock_guard lock(mutex);
  auto& c = cursors[id];
  if (!c) c = static_cast<HCURSOR>(AddObject(Cursor{shape}, true));
  return c;
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& g = G();
  HCURSOR previous;
  {
    std::lock_guard lock(g.mutex);
    previous = g.current;
    g.current = cursor;
  }
  if (!platform::internal::IsUiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return previous;
  Cursor c;
  const bool known = cursor && Get(cursor, &c);
  if (g.overriding) {
    QApplication::restoreOverrideCursor();
    g.overriding = false;
  }
  if (known && c.shape != Qt::ArrowCursor) {
    QApplication::setOverrideCursor(QCursor(c.shape));
    g.overriding = true;
  }
  return previous;
}

HCURSOR GetCursor() {
  auto& g = G();
  std::lock_guard lock(g.mutex);
  return g.current;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  std::string language;
  if (!ResourceLanguage(instance, &language)) return nullptr;
  const std::string path = platform::FindIconFile(ResourceId(name), language.c_str());
  if (path.empty()) return nullptr;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return static_cast<HICON>(AddObject(Icon{QIcon(QString::fromStdString(path))}));
}

BOOL DestroyIcon(HICON icon) { return DeleteObject(icon); }

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  std::string language;
  if (!ResourceLanguage(instance, &language)) return nullptr;
  const std::string path = platform::FindBitmapFile(ResourceId(name), language.c_str());
  if (path.empty()) return nullptr;
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return nullptr;
  return static_cast<HBITMAP>(AddObject(Bitmap{image}));
}
