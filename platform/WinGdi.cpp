// Drawing objects (brushes, pens, fonts, bitmaps, regions, icons and cursors) and memory device contexts
// that draw into bitmaps with QPainter, with the few device-context queries the program makes of the
// screen.
#include "platform/WinClipboard.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/Resources.h"
#include "platform/internal/Core.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"
#include "platform/internal/RasterWriters.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <initializer_list>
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
  int escapement = 0;  // tenths of a degree, counter-clockwise
};
struct Bitmap {
  std::shared_ptr<QImage> image;  // shared with the device contexts it is selected into
};
struct Pen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};
struct Region {
  QRect rect;
};
struct Icon {
  QIcon icon;
};
struct Cursor {
  Qt::CursorShape shape = Qt::ArrowCursor;
};

using Object = std::variant<Brush, Font, Bitmap, Icon, Cursor, Pen, Region>;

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

namespace {

struct SysColorBrushes {
  std::mutex mutex;
  std::map<int, HBRUSH> brushes;
};

SysColorBrushes& SysBrushes() {
  static auto* b = new SysColorBrushes;
  return *b;
}

}  // namespace

HBRUSH GetSysColorBrush(int index) {
  auto& s = SysBrushes();
  std::lock_guard lock(s.mutex);
  auto& b = s.brushes[index];
  if (!b) b = static_cast<HBRUSH>(AddObject(Brush{GetSysColor(index), false}, true));
  return b;
}

void platform::internal::RefreshSysColorBrushes() {
  auto& s = SysBrushes();
  std::lock_guard lock(s.mutex);
  auto& g = G();
  std::lock_guard objects(g.mutex);
  for (const auto& [index, brush] : s.brushes) {
    const auto it = g.objects.find(brush);
    if (it == g.objects.end()) continue;
    if (Brush* b = std::get_if<Brush>(&it->second)) b->color = GetSysColor(index);
  }
}

HGDIOBJ GetStockObject(int index) {
  static std::mutex mutex;
  static std::map<int, HGDIOBJ> objects;
  std::lock_guard lock(mutex);
  auto& o = objects[index];
  if (!o) {
    if (index == NULL_BRUSH) o = AddObject(Brush{0, true}, true);
    else if (index == DEFAULT_GUI_FONT || index == ANSI_VAR_FONT) o = AddObject(Font{-12, FW_NORMAL, false, ""}, true);
    else if (index == SYSTEM_FONT) o = AddObject(Font{-13, FW_BOLD, false, ""}, true);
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
    const QImage& image = *bm.image;
    *out = BITMAP{0, image.width(), image.height(), image.width() * 4, 1, 32, nullptr};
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

HFONT CreateFont(int height, int, int escapement, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD,
                 DWORD, DWORD, LPCSTR faceName) {
  return static_cast<HFONT>(AddObject(Font{height, weight, italic != 0, faceName ? faceName : "", escapement}));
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
  return Get(bitmap, &b) && b.image ? *b.image : QImage();
}

QIcon platform::internal::IconOf(HICON icon) {
  Icon i;
  return Get(icon, &i) ? i.icon : QIcon();
}

HICON platform::internal::IconFromImage(const QImage& picture) {
  if (picture.isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return static_cast<HICON>(AddObject(Icon{QIcon(QPixmap::fromImage(picture))}));
}

HDC GetDC(HWND) {
  static const HDC screen = reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0x7FFF0));
  return screen;
}

int ReleaseDC(HWND, HDC) { return 1; }

int GetDeviceCaps(HDC dc, int index) {
  if (int value = 0; dc && platform::internal::PrinterCaps(dc, index, &value)) return value;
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
  if (!IS_INTRESOURCE(name)) return nullptr;
  static std::mutex mutex;
  static std::map<UINT, HCURSOR> cursors;
  UINT id = ResourceId(name);
  Qt::CursorShape shape;
  if (instance) {
    // The cursors of a resource module (the 3-D view's, the monitors' axes and curve picking): each stands
    // for a shape of the window system.
    std::string language;
    if (!ResourceLanguage(instance, &language)) return nullptr;
    switch (id) {
      case 206: shape = Qt::CrossCursor; break;         // placing a point
      case 207: shape = Qt::PointingHandCursor; break;  // choosing an object
      case 208: shape = Qt::ClosedHandCursor; break;    // dragging an object
      case 209: shape = Qt::ForbiddenCursor; break;     // a refused drag
      case 210: shape = Qt::OpenHandCursor; break;      // turning the view
      case 211: shape = Qt::SizeAllCursor; break;       // shifting the view
      case 212: shape = Qt::SizeFDiagCursor; break;     // zooming in
      case 213: shape = Qt::UpArrowCursor; break;       // choosing a body
      case 214: shape = Qt::WhatsThisCursor; break;     // no click action
      case 215: shape = Qt::SizeBDiagCursor; break;     // zooming out
      case 217: shape = Qt::DragCopyCursor; break;      // handing one curve to another monitor
      case 218: shape = Qt::DragLinkCursor; break;      // handing all curves to another monitor
      case 300: shape = Qt::SizeVerCursor; break;       // over a y axis
      case 302: shape = Qt::SizeHorCursor; break;       // over the x axis
      case 303: shape = Qt::SplitVCursor; break;        // dragging a y axis
      case 304: shape = Qt::SplitHCursor; break;        // dragging the x axis
      default: return nullptr;
    }
    std::lock_guard lock(mutex);
    auto& c = cursors[0x10000u + id];
    if (!c) c = static_cast<HCURSOR>(AddObject(Cursor{shape}, true));
    return c;
  }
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

namespace {

// A picture file decoded once: the bars are built again at every change of the program's mode, and each
// build asks for the same strips, whose decoding cost more than the rest of the build. A file changed
// since (its time or its size) is decoded again.
QImage DecodedPictureFile(const std::string& path) {
  struct Decoded {
    qint64 size = 0;
    QDateTime modified;
    QImage image;
  };
  static std::mutex mutex;
  static std::map<std::string, Decoded> decoded;
  const QFileInfo info(QString::fromStdString(path));
  const qint64 size = info.size();
  const QDateTime modified = info.lastModified();
  std::lock_guard<std::mutex> lock(mutex);
  auto it = decoded.find(path);
  if (it == decoded.end() || it->second.size != size || it->second.modified != modified)
    it = decoded.insert_or_assign(path, Decoded{size, modified, QImage(QString::fromStdString(path))}).first;
  return it->second.image;
}

}  // namespace

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  std::string language;
  if (!ResourceLanguage(instance, &language)) return nullptr;
  const std::string path = platform::FindBitmapFile(ResourceId(name), language.c_str());
  QImage image;
  if (path.empty()) {
    // A strip composed of the theme's icons over the transparent light grey.
    const std::vector<std::string> cells = platform::FindThemeStrip(ResourceId(name));
    if (cells.empty()) return nullptr;
    image = QImage(24 * static_cast<int>(cells.size()), 24, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&image);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (!cells[i].empty()) painter.drawImage(QRect(24 * static_cast<int>(i), 0, 24, 24), DecodedPictureFile(cells[i]));
    }
  } else {
    // A copy of its own: the bitmap may be drawn on.
    image = DecodedPictureFile(path).copy();
  }
  if (image.isNull()) return nullptr;
  return static_cast<HBITMAP>(AddObject(Bitmap{std::make_shared<QImage>(std::move(image))}));
}

// ---------------------------------------------------------------------------------------------------
// Pens, regions and device contexts

namespace {

// What a metafile context records: the records of a Windows metafile (16-bit words) and the pen, brush,
// font, text colour and background mode last put into it, so that each drawing call brings along only
// the objects that changed. Objects live in the metafile's table at the lowest free slot.
class MetafileRecorder {
 public:
  MetafileRecorder(int width, int height) {
    Record(0x020B, {0, 0});                                                              // SETWINDOWORG (y, x)
    Record(0x020C, {static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(width)});  // SETWINDOWEXT (y, x)
    Record(0x012E, {0});                                                                 // SETTEXTALIGN top left
  }
  void Record(std::uint16_t function, std::initializer_list<std::uint16_t> params) {
    Record(function, std::vector<std::uint16_t>(params));
  }
  void Record(std::uint16_t function, const std::vector<std::uint16_t>& params) {
    const std::uint32_t size = 3 + static_cast<std::uint32_t>(params.size());
    words_.push_back(static_cast<std::uint16_t>(size & 0xFFFF));
    words_.push_back(static_cast<std::uint16_t>(size >> 16));
    words_.push_back(function);
    words_.insert(words_.end(), params.begin(), params.end());
    maxRecord_ = std::max(maxRecord_, size);
  }
  static std::uint16_t W(int v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768, 32767))); }
  void UsePen(const Pen& p) {
    if (penSet_ && p.style == pen_.style && p.width == pen_.width && p.color == pen_.color) return;
    pen_ = p;
    penSet_ = true;
    Replace(&penSlot_, 0x02FA, {static_cast<std::uint16_t>(p.style), W(p.width), 0, Low(p.color), High(p.color)});
  }
  void UseBrush(const Brush& b) {
    if (brushSet_ && b.null == brush_.null && b.color == brush_.color) return;
    brush_ = b;
    brushSet_ = true;
    Replace(&brushSlot_, 0x02FC, {static_cast<std::uint16_t>(b.null ? 1 : 0), Low(b.color), High(b.color), 0});
  }
  void UseFont(const Font& f) {
    if (fontSet_ && f.height == font_.height && f.weight == font_.weight && f.italic == font_.italic &&
        f.face == font_.face && f.escapement == font_.escapement)
      return;
    font_ = f;
    fontSet_ = true;
    std::vector<std::uint16_t> p = {W(f.height), 0, W(f.escapement), W(f.escapement), W(f.weight),
                                    static_cast<std::uint16_t>(f.italic ? 1 : 0), 204,  // italic, underline 0; charset
                                    0, 0};                                              // precisions, quality, pitch
    char face[32] = {};
    f.face.copy(face, sizeof face - 1);
    for (int i = 0; i < 32; i += 2)
      p.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(face[i]) | (static_cast<unsigned char>(face[i + 1]) << 8)));
    Replace(&fontSlot_, 0x02FB, p);
  }
  void UseText(COLORREF colour, int bkMode) {
    if (!textSet_ || colour != textColour_) Record(0x0209, {Low(colour), High(colour)});  // SETTEXTCOLOR
    if (!textSet_ || bkMode != bkMode_) Record(0x0102, {static_cast<std::uint16_t>(bkMode)});  // SETBKMODE
    textSet_ = true;
    textColour_ = colour;
    bkMode_ = bkMode;
  }
  std::vector<unsigned char> Finish() {
    Record(0x0000, {});  // end of the metafile
    std::vector<std::uint16_t> header = {1, 9, 0x0300};
    const std::uint32_t total = 9 + static_cast<std::uint32_t>(words_.size());
    header.push_back(static_cast<std::uint16_t>(total & 0xFFFF));
    header.push_back(static_cast<std::uint16_t>(total >> 16));
    header.push_back(static_cast<std::uint16_t>(slots_.size()));
    header.push_back(static_cast<std::uint16_t>(maxRecord_ & 0xFFFF));
    header.push_back(static_cast<std::uint16_t>(maxRecord_ >> 16));
    header.push_back(0);
    std::vector<unsigned char> bytes;
    for (const auto* part : {&header, &words_})
      for (const std::uint16_t w : *part) {
        bytes.push_back(static_cast<unsigned char>(w & 0xFF));
        bytes.push_back(static_cast<unsigned char>(w >> 8));
      }
    return bytes;
  }

 private:
  static std::uint16_t Low(COLORREF c) { return static_cast<std::uint16_t>(c & 0xFFFF); }
  static std::uint16_t High(COLORREF c) { return static_cast<std::uint16_t>((c >> 16) & 0xFF); }
  // A new object in place of the one in *slot: created, selected, and the old one deleted.
  void Replace(int* slot, std::uint16_t create, const std::vector<std::uint16_t>& params) {
    Record(create, params);
    int fresh = 0;
    while (fresh < static_cast<int>(slots_.size()) && slots_[static_cast<std::size_t>(fresh)]) ++fresh;
    if (fresh == static_cast<int>(slots_.size())) slots_.push_back(true);
    else slots_[static_cast<std::size_t>(fresh)] = true;
    Record(0x012D, {static_cast<std::uint16_t>(fresh)});  // SELECTOBJECT
    if (*slot >= 0) {
      Record(0x01F0, {static_cast<std::uint16_t>(*slot)});  // DELETEOBJECT
      slots_[static_cast<std::size_t>(*slot)] = false;
    }
    *slot = fresh;
  }
  std::vector<std::uint16_t> words_;
  std::uint32_t maxRecord_ = 0;
  std::vector<bool> slots_;
  int penSlot_ = -1, brushSlot_ = -1, fontSlot_ = -1;
  Pen pen_;
  Brush brush_;
  Font font_;
  bool penSet_ = false, brushSet_ = false, fontSet_ = false, textSet_ = false;
  COLORREF textColour_ = 0;
  int bkMode_ = 0;
};

struct DeviceContext {
  HBITMAP bitmap = nullptr;
  HBITMAP ownBitmap = nullptr;  // the 1x1 bitmap a new context starts with
  HFONT font = nullptr;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0}, viewportOrg{0, 0};
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  bool clipped = false;
  QRect clip;
  QPoint position;  // MoveToEx / LineTo
  std::shared_ptr<MetafileRecorder> metafile;  // a metafile context records instead of painting
};

struct DcStore {
  std::mutex mutex;
  std::map<HDC, DeviceContext> contexts;
  std::uintptr_t next = 0x7800000;
};

DcStore& D() {
  static auto* store = new DcStore;
  return *store;
}

// The stock objects a new context starts with: a black one-pixel pen and a white brush.
HPEN DefaultPen() {
  static const HPEN pen = static_cast<HPEN>(AddObject(Pen{PS_SOLID, 1, 0}, true));
  return pen;
}

HBRUSH DefaultBrush() {
  static const HBRUSH brush = static_cast<HBRUSH>(AddObject(Brush{0xFFFFFF, false}, true));
  return brush;
}

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// What a drawing call needs of a context, read under the lock.
struct Snapshot {
  std::shared_ptr<QImage> image;
  DeviceContext dc;
};

bool TakeSnapshot(HDC dc, Snapshot* out) {
  DeviceContext copy;
  {
    auto& d = D();
    std::lock_guard lock(d.mutex);
    const auto it = d.contexts.find(dc);
    if (it == d.contexts.end()) return false;
    copy = it->second;
  }
  Bitmap b;
  if (!Get(copy.bitmap, &b) || !b.image) return false;
  out->image = b.image;
  out->dc = copy;
  return true;
}

QFont FontOfContext(const DeviceContext& dc) {
  QFont font;
  if (!dc.font || !platform::internal::FontOf(dc.font, &font)) {
    platform::internal::FontOf(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), &font);
  }
  return font;
}

// A painter on the context's bitmap with its clipping region.
void Begin(QPainter& painter, const Snapshot& s) {
  painter.begin(s.image.get());
  if (s.dc.clipped) painter.setClipRect(s.dc.clip);
}

// Painters held on bitmaps between platform::BeginHeldPainting and EndHeldPainting (a picture's texts,
// rectangles and copies drawn in one painter rather than a painter started for each). Keyed by the
// bitmap's picture, which the entry keeps alive; used only by the thread that holds it.
struct HeldPainter {
  std::shared_ptr<QImage> image;
  HDC dc = nullptr;
  std::thread::id thread;
  int depth = 0;
  QPainter painter;
};

struct HeldPainters {
  std::mutex mutex;
  std::vector<std::unique_ptr<HeldPainter>> held;
  std::atomic<int> count{0};
};

HeldPainters& H() {
  static auto* held = new HeldPainters;
  return *held;
}

QPainter* HeldPainterOn(const QImage* image) {
  auto& h = H();
  if (h.count.load(std::memory_order_relaxed) == 0) return nullptr;
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(h.mutex);
  for (const auto& p : h.held)
    if (p->image.get() == image && p->thread == self) return &p->painter;
  return nullptr;
}

// The painter a drawing call paints with: the one held on the context's bitmap (its state saved and
// given back afterwards, so that each call starts as on a painter of its own), else one of its own.
class PainterFor {
 public:
  explicit PainterFor(const Snapshot& s) : held_(HeldPainterOn(s.image.get())) {
    if (held_) {
      held_->save();
      if (s.dc.clipped) held_->setClipRect(s.dc.clip);
    } else {
      Begin(own_, s);
    }
  }
  ~PainterFor() {
    if (held_) held_->restore();
  }
  PainterFor(const PainterFor&) = delete;
  PainterFor& operator=(const PainterFor&) = delete;
  QPainter& operator*() { return held_ ? *held_ : own_; }
  QPainter* operator->() { return held_ ? held_ : &own_; }

 private:
  QPainter* held_;
  QPainter own_;
};

// Ends the painters the context holds (all of them: the context goes away).
void DropHeldPainters(HDC dc) {
  auto& h = H();
  if (h.count.load(std::memory_order_relaxed) == 0) return;
  std::vector<std::unique_ptr<HeldPainter>> ended;
  {
    std::lock_guard lock(h.mutex);
    for (auto it = h.held.begin(); it != h.held.end();) {
      if ((*it)->dc == dc) {
        ended.push_back(std::move(*it));
        it = h.held.erase(it);
      } else {
        ++it;
      }
    }
    h.count.store(static_cast<int>(h.held.size()), std::memory_order_relaxed);
  }
  for (auto& p : ended) p->painter.end();
}

// Pixels per logical unit along x and y.
void MappingScales(const DeviceContext& c, double* sx, double* sy) {
  if (c.mapMode == MM_TEXT) {
    *sx = *sy = 1.0;
    return;
  }
  *sx = static_cast<double>(c.viewportExt.cx) / c.windowExt.cx;
  *sy = static_cast<double>(c.viewportExt.cy) / c.windowExt.cy;
  if (c.mapMode == MM_ISOTROPIC) {
    const double m = std::min(std::abs(*sx), std::abs(*sy));
    *sx = std::copysign(m, *sx);
    *sy = std::copysign(m, *sy);
  }
}

bool IsIdentityMapping(const DeviceContext& c) {
  return c.mapMode == MM_TEXT && c.windowOrg.x == c.viewportOrg.x && c.windowOrg.y == c.viewportOrg.y;
}

QPoint ToDevice(const DeviceContext& c, int x, int y) {
  if (IsIdentityMapping(c)) return QPoint(x, y);
  double sx = 1.0, sy = 1.0;
  MappingScales(c, &sx, &sy);
  return QPoint(static_cast<int>(std::lround((x - c.windowOrg.x) * sx + c.viewportOrg.x)),
                static_cast<int>(std::lround((y - c.windowOrg.y) * sy + c.viewportOrg.y)));
}

QPoint ToLogical(const DeviceContext& c, int x, int y) {
  if (IsIdentityMapping(c)) return QPoint(x, y);
  double sx = 1.0, sy = 1.0;
  MappingScales(c, &sx, &sy);
  return QPoint(static_cast<int>(std::lround((x - c.viewportOrg.x) / sx + c.windowOrg.x)),
                static_cast<int>(std::lround((y - c.viewportOrg.y) / sy + c.windowOrg.y)));
}

// The pixels of a logical rectangle (left..right, top..bottom), its corners in order whatever the
// mapping turns round.
QRect ToDeviceRect(const DeviceContext& c, int left, int top, int right, int bottom) {
  const QPoint a = ToDevice(c, left, top), b = ToDevice(c, right, bottom);
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}

template <class F>
auto WithContext(HDC dc, F&& f) {
  auto& d = D();
  std::lock_guard lock(d.mutex);
  const auto it = d.contexts.find(dc);
  return f(it == d.contexts.end() ? nullptr : &it->second);
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
  auto image = std::make_shared<QImage>(1, 1, QImage::Format_RGB32);
  image->fill(Qt::black);
  const HBITMAP own = static_cast<HBITMAP>(AddObject(Bitmap{std::move(image)}));
  DeviceContext context;
  context.bitmap = context.ownBitmap = own;
  context.pen = DefaultPen();
  context.brush = DefaultBrush();
  context.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  auto& d = D();
  std::lock_guard lock(d.mutex);
  d.next += 0x10;
  const HDC h = reinterpret_cast<HDC>(d.next);
  d.contexts.emplace(h, context);
  return h;
}

BOOL DeleteDC(HDC dc) {
  platform::internal::ForgetPrinter(dc);
  DropHeldPainters(dc);
  HBITMAP own = nullptr;
  {
    auto& d = D();
    std::lock_guard lock(d.mutex);
    const auto it = d.contexts.find(dc);
    if (it == d.contexts.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    own = it->second.ownBitmap;
    d.contexts.erase(it);
  }
  DeleteObject(own);
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto image = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
  if (image->isNull()) return nullptr;
  image->fill(Qt::black);
  return static_cast<HBITMAP>(AddObject(Bitmap{std::move(image)}));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  return static_cast<HPEN>(AddObject(Pen{style, width < 1 ? 1 : width, color & 0xFFFFFF}));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  const QRect r = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                        QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
  return static_cast<HRGN>(AddObject(Region{r}));
}

int SelectClipRgn(HDC dc, HRGN region) {
  Region r;
  const bool known = region && Get(region, &r);
  if (region && !known) return ERROR_REGION;
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c) return ERROR_REGION;
    c->clipped = known;
    c->clip = known ? r.rect : QRect();
    if (!known) return SIMPLEREGION;
    return r.rect.isEmpty() ? NULLREGION : SIMPLEREGION;
  });
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Bitmap bm;
  Font font;
  Pen pen;
  Brush brush;
  Region region;
  if (Get(object, &region)) {
    const int kind = SelectClipRgn(dc, static_cast<HRGN>(object));
    return kind == ERROR_REGION ? nullptr : reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(kind));
  }
  const bool isBitmap = Get(object, &bm);
  const bool isFont = !isBitmap && Get(object, &font);
  const bool isPen = !isBitmap && !isFont && Get(object, &pen);
  const bool isBrush = !isBitmap && !isFont && !isPen && Get(object, &brush);
  return WithContext(dc, [&](DeviceContext* c) -> HGDIOBJ {
    if (!c) return nullptr;
    HGDIOBJ previous = nullptr;
    if (isBitmap) {
      previous = c->bitmap;
      c->bitmap = static_cast<HBITMAP>(object);
    } else if (isFont) {
      previous = c->font;
      c->font = static_cast<HFONT>(object);
    } else if (isPen) {
      previous = c->pen;
      c->pen = static_cast<HPEN>(object);
    } else if (isBrush) {
      previous = c->brush;
      c->brush = static_cast<HBRUSH>(object);
    }
    return previous;
  });
}

int SetMapMode(HDC dc, int mode) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
    const int previous = c->mapMode;
    c->mapMode = mode;
    if (mode == MM_TEXT) c->windowExt = c->viewportExt = SIZE{1, 1};
    return previous;
  });
}

int GetMapMode(HDC dc) {
  return WithContext(dc, [&](DeviceContext* c) { return c ? c->mapMode : 0; });
}

namespace {

bool IsZeroExtent(const SIZE& s) { return s.cx == 0 || s.cy == 0; }
bool IsZeroExtent(const POINT&) { return false; }

// Extents (scales) are refused when zero and in MM_TEXT; origins always taken.
template <class T>
BOOL SetMappingPart(HDC dc, T DeviceContext::*part, T value, T* previous, bool extent) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c) return FALSE;
    if (extent && (c->mapMode == MM_TEXT || IsZeroExtent(value))) return FALSE;
    if (previous) *previous = c->*part;
    c->*part = value;
    return TRUE;
  });
}

}  // namespace

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
  return SetMappingPart(dc, &DeviceContext::windowExt, SIZE{x, y}, previous, true);
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
  return SetMappingPart(dc, &DeviceContext::viewportExt, SIZE{x, y}, previous, true);
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetMappingPart(dc, &DeviceContext::windowOrg, POINT{x, y}, previous, false);
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetMappingPart(dc, &DeviceContext::viewportOrg, POINT{x, y}, previous, false);
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c || (!points && count > 0)) return FALSE;
    for (int k = 0; k < count; ++k) {
      const QPoint p = ToDevice(*c, points[k].x, points[k].y);
      points[k] = POINT{p.x(), p.y()};
    }
    return TRUE;
  });
}

BOOL DPtoLP(HDC dc, POINT* points, int count) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c || (!points && count > 0)) return FALSE;
    for (int k = 0; k < count; ++k) {
      const QPoint p = ToLogical(*c, points[k].x, points[k].y);
      points[k] = POINT{p.x(), p.y()};
    }
    return TRUE;
  });
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c) return CLR_INVALID;
    const COLORREF previous = c->textColor;
    c->textColor = color & 0xFFFFFF;
    return previous;
  });
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c) return CLR_INVALID;
    const COLORREF previous = c->bkColor;
    c->bkColor = color & 0xFFFFFF;
    return previous;
  });
}

int SetBkMode(HDC dc, int mode) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int previous = c->bkMode;
    c->bkMode = mode;
    return previous;
  });
}

UINT SetTextAlign(HDC dc, UINT align) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c) return GDI_ERROR;
    const UINT previous = c->align;
    c->align = align;
    return previous;
  });
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Snapshot s;
  Brush b;
  if (!rect || !TakeSnapshot(dc, &s) || !Get(brush, &b)) return 0;
  if (b.null) return 1;
  if (s.dc.metafile) {
    // The rectangle's inside in the brush, without an outline.
    auto& m = *s.dc.metafile;
    m.UseBrush(b);
    m.UsePen(Pen{PS_NULL, 0, 0});
    m.Record(0x041B, {MetafileRecorder::W(rect->bottom + 1), MetafileRecorder::W(rect->right + 1),
                      MetafileRecorder::W(rect->top), MetafileRecorder::W(rect->left)});  // RECTANGLE
    return 1;
  }
  PainterFor painter(s);
  painter->fillRect(ToDeviceRect(s.dc, rect->left, rect->top, rect->right, rect->bottom), ColorOf(b.color));
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  Snapshot s;
  if (!TakeSnapshot(dc, &s)) return FALSE;
  Pen pen;
  Brush brush;
  const bool outline = Get(s.dc.pen, &pen) && pen.style != PS_NULL;
  const bool fill = Get(s.dc.brush, &brush) && !brush.null;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (s.dc.metafile) {
    auto& m = *s.dc.metafile;
    m.UsePen(outline ? pen : Pen{PS_NULL, 0, 0});
    m.UseBrush(fill ? brush : Brush{0, true});
    m.Record(0x041B, {MetafileRecorder::W(bottom), MetafileRecorder::W(right), MetafileRecorder::W(top),
                      MetafileRecorder::W(left)});  // RECTANGLE
    return TRUE;
  }
  const QRect area = ToDeviceRect(s.dc, left, top, right, bottom);
  left = area.left(), top = area.top(), right = area.left() + area.width(), bottom = area.top() + area.height();
  PainterFor painter(s);
  if (fill) painter->fillRect(QRect(left, top, right - left, bottom - top), ColorOf(brush.color));
  if (outline) {
    // The pen's width lies inside the rectangle, one pixel-wide ring after the other.
    painter->setPen(QPen(ColorOf(pen.color), 0));
    painter->setBrush(Qt::NoBrush);
    for (int k = 0; k < pen.width; ++k) {
      const int w = right - left - 1 - 2 * k, h = bottom - top - 1 - 2 * k;
      if (w < 0 || h < 0) break;
      painter->drawRect(QRect(left + k, top + k, w, h));
    }
  }
  return TRUE;
}

namespace {

// Measured texts: a picture measures the same labels in the same fonts at every drawing, and measuring
// one costs the font engine's layout of it.
struct TextExtentKey {
  QFont font;
  int dpiX, dpiY;
  QString text;
  bool operator<(const TextExtentKey& o) const {
    if (dpiX != o.dpiX) return dpiX < o.dpiX;
    if (dpiY != o.dpiY) return dpiY < o.dpiY;
    if (text != o.text) return text < o.text;
    return font < o.font;
  }
};
std::mutex g_extentsMutex;
std::map<TextExtentKey, SIZE> g_extents;
constexpr std::size_t kMaxExtents = 4096;

}  // namespace

namespace {

// The ascents of the fonts texts are drawn in, by font and resolution (a picture draws its labels in the
// same few fonts at every drawing).
struct FontAscentKey {
  QFont font;
  int dpiX, dpiY;
  bool operator<(const FontAscentKey& o) const {
    if (dpiX != o.dpiX) return dpiX < o.dpiX;
    if (dpiY != o.dpiY) return dpiY < o.dpiY;
    return font < o.font;
  }
};
std::mutex g_ascentsMutex;
std::map<FontAscentKey, int> g_ascents;

int FontAscent(const QFont& font, const QImage& image) {
  FontAscentKey key{font, image.logicalDpiX(), image.logicalDpiY()};
  std::lock_guard lock(g_ascentsMutex);
  if (const auto it = g_ascents.find(key); it != g_ascents.end()) return it->second;
  const int ascent = QFontMetrics(font, const_cast<QImage*>(&image)).ascent();
  if (g_ascents.size() >= kMaxExtents) g_ascents.clear();
  g_ascents.emplace(std::move(key), ascent);
  return ascent;
}

}  // namespace

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* size) {
  Snapshot s;
  if (!size || !TakeSnapshot(dc, &s)) return FALSE;
  TextExtentKey key{FontOfContext(s.dc), s.image->logicalDpiX(), s.image->logicalDpiY(),
                    platform::internal::FromCp1251(text ? text : "", text ? length : 0)};
  {
    std::lock_guard lock(g_extentsMutex);
    if (const auto it = g_extents.find(key); it != g_extents.end()) {
      *size = it->second;
      return TRUE;
    }
  }
  const QFontMetrics fm(key.font, s.image.get());
  size->cx = fm.horizontalAdvance(key.text);
  size->cy = fm.height();
  std::lock_guard lock(g_extentsMutex);
  if (g_extents.size() >= kMaxExtents) g_extents.clear();
  g_extents.emplace(std::move(key), *size);
  return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  Snapshot s;
  if (!metrics || !TakeSnapshot(dc, &s)) return FALSE;
  const QFontMetrics fm(FontOfContext(s.dc), s.image.get());
  *metrics = TEXTMETRIC{fm.height(), fm.ascent(), fm.descent(), 0, fm.leading(), fm.averageCharWidth(), fm.maxWidth()};
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
  Snapshot s;
  if (!text || length < 0 || !TakeSnapshot(dc, &s)) return FALSE;
  if (s.dc.metafile) {
    auto& m = *s.dc.metafile;
    Font f;
    if (s.dc.font && Get(s.dc.font, &f)) m.UseFont(f);
    m.UseText(s.dc.textColor, s.dc.bkMode);
    std::vector<std::uint16_t> p = {static_cast<std::uint16_t>(length)};
    for (int i = 0; i < length; i += 2) {
      const unsigned lo = static_cast<unsigned char>(text[i]), hi = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0u;
      p.push_back(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    p.push_back(MetafileRecorder::W(y));
    p.push_back(MetafileRecorder::W(x));
    m.Record(0x0521, p);  // TEXTOUT
    return TRUE;
  }
  const QFont font = FontOfContext(s.dc);
  const QString t = platform::internal::FromCp1251(text, length);
  const QPoint at = ToDevice(s.dc, x, y);
  x = at.x(), y = at.y();
  PainterFor painter(s);
  painter->setFont(font);
  if (s.dc.bkMode == OPAQUE) {
    const QFontMetrics fm(font, s.image.get());
    painter->fillRect(QRect(x, y, fm.horizontalAdvance(t), fm.height()), ColorOf(s.dc.bkColor));
  }
  const int ascent = FontAscent(font, *s.image);
  painter->setPen(ColorOf(s.dc.textColor));
  Font f;
  if (s.dc.font && Get(s.dc.font, &f) && f.escapement != 0) {
    // Turned about its reference point, the top left corner of its cell.
    painter->translate(x, y);
    painter->rotate(-f.escapement / 10.0);
    painter->drawText(QPoint(0, ascent), t);
    return TRUE;
  }
  painter->drawText(QPoint(x, y + ascent), t);
  return TRUE;
}

BOOL DrawState(HDC dc, HBRUSH, DRAWSTATEPROC, LPARAM data, WPARAM, int x, int y, int cx, int cy, UINT flags) {
  if ((flags & 0x000F) != DST_BITMAP) return FALSE;
  Snapshot s;
  Bitmap b;
  if (!TakeSnapshot(dc, &s) || !Get(reinterpret_cast<HBITMAP>(data), &b) || !b.image) return FALSE;
  QImage picture = b.image->convertToFormat(QImage::Format_ARGB32);
  if (flags & DSS_DISABLED) {
    // Grey and faint, keeping the picture's own transparency.
    for (int row = 0; row < picture.height(); ++row) {
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
      for (int col = 0; col < picture.width(); ++col) {
        const int grey = qGray(line[col]);
        line[col] = qRgba(grey, grey, grey, qAlpha(line[col]) / 2);
      }
    }
  }
  const int w = cx > 0 ? cx : picture.width(), h = cy > 0 ? cy : picture.height();
  PainterFor painter(s);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRect(ToDevice(s.dc, x, y), QSize(w, h)), picture);
  return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
  Snapshot s;
  Icon i;
  if (!TakeSnapshot(dc, &s) || !Get(icon, &i) || i.icon.isNull()) return FALSE;
  const int w = cx > 0 ? cx : 24, h = cy > 0 ? cy : 24;
  const QImage picture = i.icon.pixmap(QSize(w, h)).toImage();
  PainterFor painter(s);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRect(ToDevice(s.dc, x, y), QSize(w, h)), picture);
  return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Snapshot s;
  if (!TakeSnapshot(dc, &s)) return CLR_INVALID;
  const QPoint at = ToDevice(s.dc, x, y);
  if (!s.image->valid(at)) return CLR_INVALID;
  const QRgb p = s.image->pixel(at);
  return RGB(static_cast<BYTE>(qRed(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qBlue(p)));
}

// ---------------------------------------------------------------------------------------------------
// Lines, ellipses and copies between contexts

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  return WithContext(dc, [&](DeviceContext* c) {
    if (!c) return FALSE;
    if (previous) *previous = POINT{c->position.x(), c->position.y()};
    c->position = QPoint(x, y);
    return TRUE;
  });
}

namespace {

// The pixels of the lines a pen draws: a square of the pen's width at each step of a segment, the end point
// not drawn. A thin pen sets the pixels of a 32-bit picture directly; a wide one fills the squares of each
// row (or column) of steps as one rectangle (the same pixels, the colour being opaque), in a 32-bit
// picture directly too, in another with one painter for all the segments drawn.
class LinePixels {
 public:
  LinePixels(const Snapshot& s, QColor color, int width) : s_(s), color_(color), w_(std::max(1, width)) {}

  void Draw(QPoint from, QPoint to) {
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const auto pixel = [&](int i) {
      return QPoint(from.x() + static_cast<int>(std::lround(static_cast<double>(dx) * i / steps)),
                    from.y() + static_cast<int>(std::lround(static_cast<double>(dy) * i / steps)));
    };
    if (w_ == 1 && s_.image->format() == QImage::Format_RGB32) {
      QRect bounds = s_.image->rect();
      if (s_.dc.clipped) bounds &= s_.dc.clip;
      const QRgb rgb = color_.rgb();
      const int stride = s_.image->bytesPerLine() / 4;
      auto* bits = reinterpret_cast<QRgb*>(s_.image->bits());
      for (int i = 0; i < steps; ++i) {
        const QPoint p = pixel(i);
        if (bounds.contains(p)) bits[static_cast<std::ptrdiff_t>(p.y()) * stride + p.x()] = rgb;
      }
      return;
    }
    const bool direct = s_.image->format() == QImage::Format_RGB32;
    if (!direct && !painter_) painter_.emplace(s_);
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const int half = (w_ - 1) / 2;
    QPoint runStart;
    int runLength = 0;
    const auto fill = [&](const QRect& r) {
      if (!direct) {
        (*painter_)->fillRect(r, color_);
        return;
      }
      // The rectangle's pixels inside the picture and the clipping region, as a painter fills them.
      QRect bounds = s_.image->rect();
      if (s_.dc.clipped) bounds &= s_.dc.clip;
      const QRect inside = r & bounds;
      if (inside.isEmpty()) return;
      const QRgb rgb = color_.rgb();
      const int stride = s_.image->bytesPerLine() / 4;
      auto* bits = reinterpret_cast<QRgb*>(s_.image->bits());
      for (int y = inside.top(); y <= inside.bottom(); ++y) {
        QRgb* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
        std::fill(row + inside.left(), row + inside.right() + 1, rgb);
      }
    };
    const auto fillRun = [&] {
      if (runLength == 0) return;
      if (alongX) fill(QRect(runStart.x() - half, runStart.y() - half, runLength + w_ - 1, w_));
      else fill(QRect(runStart.x() - half, runStart.y() - half, w_, runLength + w_ - 1));
    };
    for (int i = 0; i < steps; ++i) {
      const QPoint p = pixel(i);
      if (runLength > 0 && (alongX ? p.y() == runStart.y() : p.x() == runStart.x())) {
        // The next pixel of the run, one step on (forwards or backwards) along the longer direction.
        if (alongX) runStart.setX(std::min(runStart.x(), p.x()));
        else runStart.setY(std::min(runStart.y(), p.y()));
        ++runLength;
        continue;
      }
      fillRun();
      runStart = p;
      runLength = 1;
    }
    fillRun();
  }

 private:
  const Snapshot& s_;
  QColor color_;
  int w_;
  std::optional<PainterFor> painter_;
};

}  // namespace

BOOL LineTo(HDC dc, int x, int y) {
  Snapshot s;
  if (!TakeSnapshot(dc, &s)) return FALSE;
  const QPoint from = s.dc.position, to(x, y);
  WithContext(dc, [&](DeviceContext* c) {
    if (c) c->position = to;
    return 0;
  });
  Pen pen;
  if (!Get(s.dc.pen, &pen) || pen.style == PS_NULL || from == to) return TRUE;
  if (s.dc.metafile) {
    auto& m = *s.dc.metafile;
    m.UsePen(pen);
    m.Record(0x0214, {MetafileRecorder::W(from.y()), MetafileRecorder::W(from.x())});  // MOVETO
    m.Record(0x0213, {MetafileRecorder::W(to.y()), MetafileRecorder::W(to.x())});      // LINETO
    return TRUE;
  }
  LinePixels(s, ColorOf(pen.color), pen.width)
      .Draw(ToDevice(s.dc, from.x(), from.y()), ToDevice(s.dc, to.x(), to.y()));
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  Snapshot s;
  if (!points || count < 2 || !TakeSnapshot(dc, &s)) return FALSE;
  Pen pen;
  if (!Get(s.dc.pen, &pen) || pen.style == PS_NULL) return TRUE;
  if (s.dc.metafile) {
    auto& m = *s.dc.metafile;
    m.UsePen(pen);
    std::vector<std::uint16_t> p = {static_cast<std::uint16_t>(count)};
    for (int k = 0; k < count; ++k) {
      p.push_back(MetafileRecorder::W(points[k].x));
      p.push_back(MetafileRecorder::W(points[k].y));
    }
    m.Record(0x0325, p);  // POLYLINE
    return TRUE;
  }
  // The pixels LineTo sets for each segment; the last point itself is not drawn.
  LinePixels line(s, ColorOf(pen.color), pen.width);
  for (int k = 1; k < count; ++k)
    line.Draw(ToDevice(s.dc, points[k - 1].x, points[k - 1].y), ToDevice(s.dc, points[k].x, points[k].y));
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  Snapshot s;
  if (!TakeSnapshot(dc, &s)) return FALSE;
  Pen pen;
  Brush brush;
  const bool outline = Get(s.dc.pen, &pen) && pen.style != PS_NULL;
  const bool fill = Get(s.dc.brush, &brush) && !brush.null;
  const QRect area = ToDeviceRect(s.dc, left, top, right, bottom);
  left = area.left(), top = area.top(), right = area.left() + area.width(), bottom = area.top() + area.height();
  PainterFor painter(s);
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(outline ? QPen(ColorOf(pen.color), std::max(1, pen.width)) : QPen(Qt::NoPen));
  painter->setBrush(fill ? QBrush(ColorOf(brush.color)) : QBrush(Qt::NoBrush));
  painter->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  Snapshot d;
  if (!TakeSnapshot(dest, &d) || width <= 0 || height <= 0) return FALSE;
  // The destination's place in pixels (a mapping that scales 1:1 keeps the size).
  const QRect place = ToDeviceRect(d.dc, x, y, x + width, y + height);
  x = place.left(), y = place.top();
  if (rop == SRCCOPY) {
    // A plain copy from inside the source (a back buffer shown at every paint): the source's pixels, made
    // opaque, drawn at once; the loop below gives the same.
    Snapshot src;
    if (!TakeSnapshot(source, &src)) return FALSE;
    if (src.image->rect().contains(QRect(sx, sy, width, height))) {
      PainterFor painter(d);
      painter->setCompositionMode(QPainter::CompositionMode_Source);
      if (src.image != d.image && src.image->format() == QImage::Format_RGB32) {
        // Straight from the other picture (its pixels opaque already).
        painter->drawImage(QPoint(x, y), *src.image, QRect(sx, sy, width, height));
        return TRUE;
      }
      QImage copied = src.image->copy(sx, sy, width, height);
      if (copied.format() != QImage::Format_RGB32) copied = copied.convertToFormat(QImage::Format_RGB32);
      painter->drawImage(x, y, copied);
      return TRUE;
    }
  }
  QImage part;
  if (rop != BLACKNESS && rop != WHITENESS) {
    Snapshot src;
    if (!TakeSnapshot(source, &src)) return FALSE;
    part = src.image->copy(sx, sy, width, height).convertToFormat(QImage::Format_RGB32);
  }
  QImage target = d.image->copy(x, y, width, height).convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < height; ++row) {
    auto* t = reinterpret_cast<QRgb*>(target.scanLine(row));
    const auto* p = part.isNull() ? nullptr : reinterpret_cast<const QRgb*>(part.constScanLine(row));
    for (int col = 0; col < width; ++col) {
      const QRgb a = p ? p[col] & 0xFFFFFF : 0, b = t[col] & 0xFFFFFF;
      QRgb r = a;
      switch (rop) {
        case SRCCOPY: r = a; break;
        case SRCAND: r = a & b; break;
        case SRCPAINT: r = a | b; break;
        case SRCINVERT: r = a ^ b; break;
        case NOTSRCCOPY: r = ~a & 0xFFFFFF; break;
        case BLACKNESS: r = 0; break;
        case WHITENESS: r = 0xFFFFFF; break;
        default: return FALSE;
      }
      t[col] = 0xFF000000u | r;
    }
  }
  PainterFor painter(d);
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  painter->drawImage(x, y, target);
  return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    COLORREF transparent) {
  Snapshot d, src;
  if (!TakeSnapshot(dest, &d) || !TakeSnapshot(source, &src) || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
    return FALSE;
  QImage part = src.image->copy(sx, sy, sw, sh).convertToFormat(QImage::Format_ARGB32);
  const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent)) & 0xFFFFFF;
  for (int row = 0; row < part.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
    for (int col = 0; col < part.width(); ++col)
      if ((line[col] & 0xFFFFFF) == key) line[col] = 0;
  }
  PainterFor painter(d);
  painter->drawImage(ToDeviceRect(d.dc, x, y, x + width, y + height), part);
  return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  Snapshot d, src;
  if (rop != SRCCOPY || !TakeSnapshot(dest, &d) || !TakeSnapshot(source, &src) || width <= 0 || height <= 0 || sw <= 0 ||
      sh <= 0)
    return FALSE;
  const QImage part = src.image->copy(sx, sy, sw, sh);
  PainterFor painter(d);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(ToDeviceRect(d.dc, x, y, x + width, y + height), part);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------------
// Painting windows and writing pictures

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  RECT client{};
  GetClientRect(hwnd, &client);
  const int w = std::max(1, static_cast<int>(client.right - client.left));
  const int h = std::max(1, static_cast<int>(client.bottom - client.top));
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ first = SelectObject(dc, bitmap);
  WithContext(dc, [&](DeviceContext* c) {
    if (c) c->ownBitmap = bitmap;  // deleted with the context
    return 0;
  });
  DeleteObject(first);
  HBRUSH background = reinterpret_cast<HBRUSH>(GetClassLongPtr(hwnd, GCLP_HBRBACKGROUND));
  RECT all{0, 0, w, h};
  FillRect(dc, &all, background ? background : GetSysColorBrush(COLOR_WINDOW));
  paint->hdc = dc;
  paint->rcPaint = all;
  // What the window draws in its paint goes through one painter.
  platform::BeginHeldPainting(dc);
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  platform::EndHeldPainting(paint->hdc);
  Snapshot s;
  if (TakeSnapshot(paint->hdc, &s)) {
    if (const auto* active = platform::internal::ActivePaint(hwnd); active && active->widget) {
      QPainter painter(active->widget);
      painter.drawImage(0, 0, *s.image);
    }
  }
  DeleteDC(paint->hdc);
  return TRUE;
}

void platform::BeginHeldPainting(HDC dc) {
  Snapshot s;
  if (!TakeSnapshot(dc, &s) || s.dc.metafile) return;
  auto& h = H();
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(h.mutex);
  for (const auto& p : h.held)
    if (p->image == s.image && p->thread == self) {
      ++p->depth;
      return;
    }
  auto held = std::make_unique<HeldPainter>();
  held->image = s.image;
  held->dc = dc;
  held->thread = self;
  held->depth = 1;
  if (!held->painter.begin(held->image.get())) return;
  h.held.push_back(std::move(held));
  h.count.store(static_cast<int>(h.held.size()), std::memory_order_relaxed);
}

void platform::EndHeldPainting(HDC dc) {
  auto& h = H();
  if (h.count.load(std::memory_order_relaxed) == 0) return;
  Snapshot s;
  const bool known = TakeSnapshot(dc, &s);
  const std::thread::id self = std::this_thread::get_id();
  std::unique_ptr<HeldPainter> ended;
  {
    std::lock_guard lock(h.mutex);
    // The entry of the context's picture, or the one the context began (its bitmap changed since).
    auto it = std::find_if(h.held.begin(), h.held.end(), [&](const auto& p) {
      return p->thread == self && known && p->image == s.image;
    });
    if (it == h.held.end())
      it = std::find_if(h.held.begin(), h.held.end(), [&](const auto& p) { return p->thread == self && p->dc == dc; });
    if (it == h.held.end() || --(*it)->depth > 0) return;
    ended = std::move(*it);
    h.held.erase(it);
    h.count.store(static_cast<int>(h.held.size()), std::memory_order_relaxed);
  }
  ended->painter.end();
}

HDC platform::CreateMetafileContext(int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  WithContext(dc, [&](DeviceContext* c) {
    if (c) c->metafile = std::make_shared<MetafileRecorder>(width, height);
    return 0;
  });
  return dc;
}

std::vector<unsigned char> platform::FinishMetafile(HDC dc) {
  std::shared_ptr<MetafileRecorder> recorder;
  WithContext(dc, [&](DeviceContext* c) {
    if (c) recorder = c->metafile;
    return 0;
  });
  if (!recorder) return {};
  DeleteDC(dc);
  return recorder->Finish();
}

namespace {

// The JPEG input smoothing in integer arithmetic: the weights scaled by 65536 and the sum rounded.
QImage SmoothedForJpeg(const QImage& picture, int factor) {
  const int w = picture.width(), h = picture.height();
  QImage out(w, h, QImage::Format_RGB888);
  const long member = 65536L - factor * 512L, neighbour = factor * 64L;
  for (int y = 0; y < h; ++y) {
    const uchar* rows[3] = {picture.constScanLine(std::max(y - 1, 0)), picture.constScanLine(y),
                            picture.constScanLine(std::min(y + 1, h - 1))};
    uchar* line = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const int columns[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
      for (int c = 0; c < 3; ++c) {
        long around = 0;
        for (const uchar* row : rows)
          for (int column : columns) around += row[3 * column + c];
        const long self = rows[1][3 * x + c];
        around -= self;
        line[3 * x + c] = static_cast<uchar>((self * member + around * neighbour + 32768) >> 16);
      }
    }
  }
  return out;
}

}  // namespace

bool platform::SaveBitmapFile(HBITMAP bitmap, const char* path, const char* format, int quality, int smoothing) {
  Bitmap b;
  if (!path || !format || !Get(bitmap, &b) || !b.image) return false;
  if (std::strcmp(format, "GIF") == 0) return internal::WriteGifFile(*b.image, path);
  if (std::strcmp(format, "PCX") == 0) return internal::WritePcxFile(*b.image, path);
  if (std::strcmp(format, "TIF") == 0 || std::strcmp(format, "TIFF") == 0) return internal::WriteTiffFile(*b.image, path);
  QImage picture = b.image->convertToFormat(QImage::Format_RGB888);
  const bool jpeg = std::strcmp(format, "JPG") == 0 || std::strcmp(format, "JPEG") == 0;
  if (jpeg && smoothing > 0 && !picture.isNull()) picture = SmoothedForJpeg(picture, std::min(smoothing, 100));
  return picture.save(QString::fromLocal8Bit(path), format, quality);
}

bool platform::GetBitmapSize(HBITMAP bitmap, int* width, int* height) {
  Bitmap b;
  if (!Get(bitmap, &b) || !b.image) return false;
  if (width) *width = b.image->width();
  if (height) *height = b.image->height();
  return true;
}

bool platform::GetBitmapPixels(HBITMAP bitmap, int* width, int* height, std::vector<std::uint32_t>* pixels) {
  Bitmap b;
  if (!Get(bitmap, &b) || !b.image || !pixels) return false;
  const QImage picture = b.image->convertToFormat(QImage::Format_RGB32);
  if (width) *width = picture.width();
  if (height) *height = picture.height();
  pixels->resize(static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
    std::copy(row, row + picture.width(), pixels->begin() + static_cast<std::ptrdiff_t>(y) * picture.width());
  }
  return true;
}

bool platform::FadeArea(HDC dc, const RECT& area, COLORREF background, COLORREF fade, bool light) {
  Snapshot s;
  if (!TakeSnapshot(dc, &s)) return false;
  QImage& image = *s.image;
  const QRect r = QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1)).intersected(image.rect());
  const QRgb b = qRgb(GetRValue(background), GetGValue(background), GetBValue(background)) & 0xFFFFFF;
  const QRgb f = qRgb(GetRValue(fade), GetGValue(fade), GetBValue(fade)) & 0xFFFFFF;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = line[x] & 0xFFFFFF;
      if (p == b) continue;
      line[x] = 0xFF000000u | (light ? (p | f) : (p & f));
    }
  }
  return true;
}

HBITMAP platform::CreateBitmapFromPixels(int width, int height, const void* pixels, int stride) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || !pixels) return nullptr;
  const QImage rows(static_cast<const uchar*>(pixels), width, height, stride, QImage::Format_RGB32);
  auto image = std::make_shared<QImage>(rows.copy());
  if (image->isNull()) return nullptr;
  return static_cast<HBITMAP>(AddObject(Bitmap{std::move(image)}));
}

bool platform::AddClipboardData(const char* mimeType, const std::vector<unsigned char>& bytes) {
  if (!mimeType || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::clipboard()) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto* data = new QMimeData;
  if (const QMimeData* held = clipboard->mimeData())
    for (const QString& format : held->formats()) data->setData(format, held->data(format));
  if (const QMimeData* held = clipboard->mimeData(); held && held->hasImage()) data->setImageData(held->imageData());
  data->setData(QString::fromLatin1(mimeType),
                QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
  clipboard->setMimeData(data);
  return true;
}

bool platform::SetClipboardText(const char* text) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::clipboard()) return false;
  QGuiApplication::clipboard()->setText(platform::internal::FromCp1251(text ? text : ""));
  return true;
}

bool platform::SetClipboardBitmap(HBITMAP bitmap) {
  Bitmap b;
  if (!Get(bitmap, &b) || !b.image || b.image->isNull()) return false;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::clipboard()) return false;
  QGuiApplication::clipboard()->setImage(b.image->copy());
  return true;
}
