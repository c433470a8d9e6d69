// The picture files the toolkit's image writers do not write: GIF (LZW-compressed, 256 colours at most)
// and PCX (24-bit, three planes of 8 bits, run-length encoded).
#include "platform/internal/RasterWriters.h"

#include <QtGui/QImage>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::internal {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

bool WriteAll(const char* path, const std::vector<std::uint8_t>& bytes) {
  File f(std::fopen(path, "wb"));
  if (!f) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
  return std::fclose(f.release()) == 0;
}

// The palette of a picture and each pixel's index in it: its own colours when there are at most 256,
// else the 256 it uses most, every other colour taking the nearest of them.
void Palette(const QImage& image, std::vector<QRgb>* palette, std::vector<std::uint8_t>* indices) {
  const int w = image.width(), h = image.height();
  std::unordered_map<QRgb, long> uses;
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) ++uses[line[x] & 0xFFFFFF];
  }
  std::vector<std::pair<long, QRgb>> byUse;
  byUse.reserve(uses.size());
  for (const auto& [c, n] : uses) byUse.emplace_back(-n, c);
  std::sort(byUse.begin(), byUse.end());
  if (byUse.size() > 256) byUse.resize(256);
  palette->clear();
  std::unordered_map<QRgb, int> index;
  for (const auto& [n, c] : byUse) {
    index.emplace(c, static_cast<int>(palette->size()));
    palette->push_back(c);
  }
  const auto nearest = [&](QRgb c) {
    const auto found = index.find(c);
    if (found != index.end()) return found->second;
    int best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < palette->size(); ++i) {
      const QRgb p = (*palette)[i];
      const long dr = qRed(p) - qRed(c), dg = qGreen(p) - qGreen(c), db = qBlue(p) - qBlue(c);
      const long d = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    index.emplace(c, best);
    return best;
  };
  indices->resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x)
      (*indices)[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(nearest(line[x] & 0xFFFFFF));
  }
}

// LZW codes packed from the lowest bit up, in sub-blocks of at most 255 bytes.
class GifCodeWriter {
 public:
  explicit GifCodeWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void Put(int code, int size) {
    bits_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += size;
    while (count_ >= 8) {
      Byte(static_cast<std::uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish() {
    if (count_ > 0) Byte(static_cast<std::uint8_t>(bits_ & 0xFF));
    bits_ = 0;
    count_ = 0;
    Flush();
    out_.push_back(0);  // block terminator
  }

 private:
  void Byte(std::uint8_t b) {
    block_.push_back(b);
    if (block_.size() == 255) Flush();
  }
  void Flush() {
    if (block_.empty()) return;
    out_.push_back(static_cast<std::uint8_t>(block_.size()));
    out_.insert(out_.end(), block_.begin(), block_.end());
    block_.clear();
  }
  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> block_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

void GifLzw(const std::vector<std::uint8_t>& indices, int depth, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(depth));
  GifCodeWriter writer(out);
  const int clear = 1 << depth, end = clear + 1;
  std::unordered_map<std::uint32_t, int> table;
  int next = clear + 2, size = depth + 1;
  writer.Put(clear, size);
  if (indices.empty()) {
    writer.Put(end, size);
    writer.Finish();
    return;
  }
  int prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const int c = indices[i];
    const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(c);
    const auto found = table.find(key);
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    writer.Put(prefix, size);
    if (next < 4096) {
      if (next == (1 << size)) ++size;
      table.emplace(key, next++);
    } else {
      // The table is full: start a fresh one.
      writer.Put(clear, size);
      table.clear();
      next = clear + 2;
      size = depth + 1;
    }
    prefix = c;
  }
  writer.Put(prefix, size);
  writer.Put(end, size);
  writer.Finish();
}

// TIFF's LZW: codes packed from the highest bit down, 9 to 12 bits wide, the width growing one code
// early (when the next free code no longer fits), a fresh table after code 4093.
void TiffLzw(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& out) {
  std::uint32_t bits = 0;
  int count = 0;
  const auto put = [&](int code, int size) {
    bits = (bits << size) | static_cast<std::uint32_t>(code);
    count += size;
    while (count >= 8) {
      out.push_back(static_cast<std::uint8_t>((bits >> (count - 8)) & 0xFF));
      count -= 8;
    }
  };
  constexpr int kClear = 256, kEnd = 257;
  std::unordered_map<std::uint32_t, int> table;
  int next = 258, size = 9;
  put(kClear, size);
  if (!bytes.empty()) {
    int prefix = bytes[0];
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      const int c = bytes[i];
      const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(c);
      const auto found = table.find(key);
      if (found != table.end()) {
        prefix = found->second;
        continue;
      }
      put(prefix, size);
      table.emplace(key, next++);
      if (next == 4094) {
        put(kClear, size);
        table.clear();
        next = 258;
        size = 9;
      } else if (next > (1 << size) - 1) {
        ++size;
      }
      prefix = c;
    }
    put(prefix, size);
  }
  put(kEnd, size);
  if (count > 0) out.push_back(static_cast<std::uint8_t>((bits << (8 - count)) & 0xFF));
}

}  // namespace

bool WriteTiffFile(const QImage& picture, const char* path) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return false;
  std::vector<std::uint8_t> samples;
  samples.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      samples.push_back(static_cast<std::uint8_t>(qRed(line[x])));
      samples.push_back(static_cast<std::uint8_t>(qGreen(line[x])));
      samples.push_back(static_cast<std::uint8_t>(qBlue(line[x])));
    }
  }
  std::vector<std::uint8_t> strip;
  TiffLzw(samples, strip);
  // Header, the one strip, the three sample widths, then the directory.
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
  };
  out.insert(out.end(), strip.begin(), strip.end());
  if (out.size() % 2) out.push_back(0);
  const auto widthsAt = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 3; ++i) Put16(out, 8);
  const auto directory = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((directory >> (8 * i)) & 0xFF);
  struct Entry {
    unsigned tag, type;
    std::uint32_t count, value;
  };
  constexpr unsigned kShort = 3, kLong = 4;
  const Entry entries[] = {
      {256, kLong, 1, static_cast<std::uint32_t>(w)},
      {257, kLong, 1, static_cast<std::uint32_t>(h)},
      {258, kShort, 3, widthsAt},
      {259, kShort, 1, 5},  // LZW
      {262, kShort, 1, 2},  // RGB
      {273, kLong, 1, 8},
      {277, kShort, 1, 3},
      {278, kLong, 1, static_cast<std::uint32_t>(h)},
      {279, kLong, 1, static_cast<std::uint32_t>(strip.size())},
      {284, kShort, 1, 1},  // samples of a pixel together
  };
  Put16(out, sizeof entries / sizeof entries[0]);
  for (const Entry& e : entries) {
    Put16(out, e.tag);
    Put16(out, e.type);
    put32(e.count);
    put32(e.value);
  }
  put32(0);
  return WriteAll(path, out);
}

bool WriteGifFile(const QImage& picture, const char* path) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  std::vector<QRgb> palette;
  std::vector<std::uint8_t> indices;
  Palette(image, &palette, &indices);
  int depth = 1;
  while ((1 << depth) < static_cast<int>(palette.size())) ++depth;
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, static_cast<unsigned>(w));
  Put16(out, static_cast<unsigned>(h));
  out.push_back(static_cast<std::uint8_t>(0x80 | ((depth - 1) << 4) | (depth - 1)));  // global colour table
  out.push_back(0);                                                                     // background index
  out.push_back(0);                                                                     // no aspect ratio
  for (int i = 0; i < (1 << depth); ++i) {
    const QRgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
    out.push_back(static_cast<std::uint8_t>(qRed(c)));
    out.push_back(static_cast<std::uint8_t>(qGreen(c)));
    out.push_back(static_cast<std::uint8_t>(qBlue(c)));
  }
  out.push_back(0x2C);  // image descriptor
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(w));
  Put16(out, static_cast<unsigned>(h));
  out.push_back(0);
  GifLzw(indices, std::max(2, depth), out);
  out.push_back(0x3B);  // trailer
  return WriteAll(path, out);
}

bool WritePcxFile(const QImage& picture, const char* path) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  const int bytesPerLine = (w + 1) / 2 * 2;
  std::vector<std::uint8_t> out(128, 0);
  out[0] = 0x0A;  // maker
  out[1] = 5;     // version 3.0 and later
  out[2] = 1;     // run-length encoding
  out[3] = 8;     // bits per pixel and plane
  const auto at16 = [&](std::size_t pos, unsigned v) {
    out[pos] = static_cast<std::uint8_t>(v & 0xFF);
    out[pos + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  };
  at16(4, 0);
  at16(6, 0);
  at16(8, static_cast<unsigned>(w - 1));
  at16(10, static_cast<unsigned>(h - 1));
  at16(12, 96);
  at16(14, 96);
  out[65] = 3;  // planes: red, green, blue
  at16(66, static_cast<unsigned>(bytesPerLine));
  at16(68, 1);  // colour
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(bytesPerLine));
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int p = 0; p < 3; ++p) {
      for (int x = 0; x < bytesPerLine; ++x) {
        const QRgb c = x < w ? line[x] : 0;
        plane[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(p == 0 ? qRed(c) : p == 1 ? qGreen(c) : qBlue(c));
      }
      for (int x = 0; x < bytesPerLine;) {
        const std::uint8_t v = plane[static_cast<std::size_t>(x)];
        int run = 1;
        while (x + run < bytesPerLine && run < 63 && plane[static_cast<std::size_t>(x + run)] == v) ++run;
        if (run > 1 || v >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(v);
        x += run;
      }
    }
  }
  return WriteAll(path, out);
}

}  // namespace platform::internal
