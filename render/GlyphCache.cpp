#include "render/GlyphCache.h"

#include "platform/internal/Gdi.h"

#include <GL/gl.h>
#include <QtCore/QTextCodec>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <vector>

namespace velto::render {

unsigned GlyphCache::Lists(HFONT font) {
  if (auto it = lists_.find(font); it != lists_.end()) return it->second.base;
  QFont qfont;
  if (!font || !platform::internal::FontOf(font, &qfont)) return 0;
  const GLuint base = glGenLists(256);
  if (base == 0) {
    glGetError();
    return 0;
  }
  QTextCodec* codec = QTextCodec::codecForName("CP1251");
  const QFontMetrics metrics(qfont);
  const int height = metrics.height();
  const int descent = metrics.descent();
  Entry entry{base, height, descent, {}};
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const QString ch = b < 32 ? QString() : (codec ? codec->toUnicode(&byte, 1) : QString(QChar(b)));
    const int advance = ch.isEmpty() ? 0 : metrics.horizontalAdvance(ch);
    entry.advances[static_cast<std::size_t>(b)] = advance;
    const int width = advance > 0 ? advance : 1;
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(0);
    if (!ch.isEmpty()) {
      QPainter painter(&image);
      painter.setFont(qfont);
      painter.setPen(Qt::white);
      painter.drawText(0, metrics.ascent(), ch);
    }
    // glBitmap rows run bottom up, most significant bit leftmost, rows padded to whole bytes.
    const int rowBytes = (width + 7) / 8;
    std::vector<GLubyte> bits(static_cast<std::size_t>(rowBytes * height), 0);
    for (int y = 0; y < height; ++y) {
      const uchar* line = image.constScanLine(height - 1 - y);
      for (int x = 0; x < width; ++x)
        if (line[x] >= 128) bits[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<GLubyte>(0x80 >> (x % 8));
    }
    glNewList(base + b, GL_COMPILE);
    glBitmap(width, height, 0.0f, static_cast<GLfloat>(descent), static_cast<GLfloat>(advance), 0.0f, bits.data());
    glEndList();
  }
  lists_[font] = entry;
  return base;
}

int GlyphCache::Height(HFONT font) const {
  auto it = lists_.find(font);
  return it == lists_.end() ? 0 : it->second.height;
}

int GlyphCache::Descent(HFONT font) const {
  auto it = lists_.find(font);
  return it == lists_.end() ? 0 : it->second.descent;
}

int GlyphCache::Width(HFONT font, const std::string& text) const {
  auto it = lists_.find(font);
  if (it == lists_.end()) return 0;
  int width = 0;
  for (char c : text) width += it->second.advances[static_cast<unsigned char>(c)];
  return width;
}

void GlyphCache::Release() {
  for (auto& [font, entry] : lists_) glDeleteLists(entry.base, 256);
  lists_.clear();
}

}  // namespace velto::render
