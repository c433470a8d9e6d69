#include "platform/WinImageList.h"

#include "platform/internal/Gdi.h"
#include "platform/internal/ImageLists.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct PictureList {
  int cx = 0;
  int cy = 0;
  COLORREF background = CLR_NONE;
  std::vector<QImage> pictures;  // ARGB32, cx x cy each
};

struct ListStore {
  std::mutex mutex;
  std::map<const void*, std::unique_ptr<PictureList>> lists;
};

ListStore& Lists() {
  static auto* store = new ListStore;
  return *store;
}

// The picture of the list at index i, null when there is none.
QImage PictureOf(HIMAGELIST list, int i) {
  ListStore& s = Lists();
  std::lock_guard lock(s.mutex);
  const auto it = s.lists.find(list);
  if (it == s.lists.end() || i < 0 || i >= static_cast<int>(it->second->pictures.size())) return {};
  return it->second->pictures[static_cast<std::size_t>(i)];
}

HIMAGELIST AddList(int cx, int cy, std::vector<QImage> pictures) {
  auto made = std::make_unique<PictureList>();
  made->cx = cx;
  made->cy = cy;
  made->pictures = std::move(pictures);
  const auto handle = reinterpret_cast<HIMAGELIST>(made.get());
  ListStore& s = Lists();
  std::lock_guard lock(s.mutex);
  s.lists.emplace(handle, std::move(made));
  return handle;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx < 1 || cy < 1) return nullptr;
  return AddList(cx, cy, {});
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  ListStore& s = Lists();
  std::lock_guard lock(s.mutex);
  return s.lists.erase(list) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  ListStore& s = Lists();
  std::lock_guard lock(s.mutex);
  const auto it = s.lists.find(list);
  return it == s.lists.end() ? 0 : static_cast<int>(it->second->pictures.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  ListStore& s = Lists();
  std::lock_guard lock(s.mutex);
  const auto it = s.lists.find(list);
  if (it == s.lists.end()) return FALSE;
  if (cx) *cx = it->second->cx;
  if (cy) *cy = it->second->cy;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  ListStore& s = Lists();
  std::lock_guard lock(s.mutex);
  const auto it = s.lists.find(list);
  if (it == s.lists.end()) return CLR_NONE;
  const COLORREF old = it->second->background;
  it->second->background = color;
  return old;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  const QIcon source = platform::internal::IconOf(icon);
  int cx = 0, cy = 0;
  if (source.isNull() || !ImageList_GetIconSize(list, &cx, &cy)) return -1;
  // The icon's largest picture up to twice the list's size, scaled to it.
  QImage picture = source.pixmap(QSize(2 * cx, 2 * cy)).toImage().convertToFormat(QImage::Format_ARGB32);
  if (picture.size() != QSize(cx, cy)) picture = picture.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ListStore& s = Lists();
  std::lock_guard lock(s.mutex);
  const auto it = s.lists.find(list);
  if (it == s.lists.end()) return -1;
  auto& pictures = it->second->pictures;
  if (index < 0) {
    pictures.push_back(std::move(picture));
    return static_cast<int>(pictures.size()) - 1;
  }
  if (index >= static_cast<int>(pictures.size())) return -1;
  pictures[static_cast<std::size_t>(index)] = std::move(picture);
  return index;
}

HIMAGELIST ImageList_Merge(HIMAGELIST list1, int i1, HIMAGELIST list2, int i2, int dx, int dy) {
  const QImage under = PictureOf(list1, i1);
  const QImage over = PictureOf(list2, i2);
  if (under.isNull() || over.isNull()) return nullptr;
  // The merged picture covers both (as the larger of the two when they are shifted apart).
  const int width = std::max(under.width(), over.width() + dx);
  const int height = std::max(under.height(), over.height() + dy);
  QImage merged(width, height, QImage::Format_ARGB32);
  merged.fill(Qt::transparent);
  {
    QPainter painter(&merged);
    painter.drawImage(0, 0, under);
    painter.drawImage(dx, dy, over);
  }
  return AddList(width, height, {merged});
}

HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT) {
  const QImage picture = PictureOf(list, i);
  return picture.isNull() ? nullptr : platform::internal::IconFromImage(picture);
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT) {
  const QImage picture = PictureOf(list, i);
  if (picture.isNull()) return FALSE;
  HICON icon = platform::internal::IconFromImage(picture);
  if (!icon) return FALSE;
  const BOOL drawn = DrawIconEx(dc, x, y, icon, picture.width(), picture.height(), 0, nullptr, 0);
  DestroyIcon(icon);
  return drawn;
}

namespace {

// Appends the pictures of a strip cut into the list's width, left to right; the index of the first.
int AddStrip(HIMAGELIST list, const QImage& strip) {
  ListStore& s = Lists();
  std::lock_guard lock(s.mutex);
  const auto it = s.lists.find(list);
  if (it == s.lists.end() || strip.isNull()) return -1;
  PictureList& d = *it->second;
  const int first = static_cast<int>(d.pictures.size());
  const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
  for (int x = 0; x + d.cx <= argb.width(); x += d.cx) {
    QImage picture(d.cx, d.cy, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawImage(0, 0, argb, x, 0, d.cx, std::min(d.cy, argb.height()));
    painter.end();
    d.pictures.push_back(std::move(picture));
  }
  return first;
}

}  // namespace

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
  return AddStrip(list, platform::internal::BitmapOf(image));
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  QImage strip = platform::internal::BitmapOf(image).convertToFormat(QImage::Format_ARGB32);
  if (strip.isNull()) return -1;
  const QRgb transparent = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask)) & 0xFFFFFFu;
  for (int y = 0; y < strip.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < strip.width(); ++x)
      if ((line[x] & 0xFFFFFFu) == transparent) line[x] = 0;
  }
  return AddStrip(list, strip);
}

QIcon platform::internal::ImageListIcon(HIMAGELIST list, int index) {
  const QImage picture = PictureOf(list, index);
  return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

QSize platform::internal::ImageListSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  return ImageList_GetIconSize(list, &cx, &cy) ? QSize(cx, cy) : QSize();
}
