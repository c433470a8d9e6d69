#include "render/AviWriter.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include <cstring>
#include <unistd.h>

namespace velto::render {

namespace {

constexpr std::uint32_t kKeyFrame = 0x10;
constexpr std::uint32_t kHasIndex = 0x10;
constexpr std::size_t kHeaderBytes = 230;          // RIFF header, the hdrl list
constexpr std::uint64_t kMoviData = kHeaderBytes + 12;  // the first chunk after "LIST" size "movi"
constexpr std::uint64_t kMoviFourcc = kHeaderBytes + 8;

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutCC(std::vector<std::uint8_t>& b, const char* cc) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(cc[i]));
}
std::uint32_t CC(const char* cc) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(cc[0])) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(cc[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(cc[2])) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(cc[3])) << 24;
}

}  // namespace

std::vector<std::uint8_t> AviWriter::Headers() const {
  const std::uint32_t frames = static_cast<std::uint32_t>(index_.size());
  const std::uint32_t w = static_cast<std::uint32_t>(format_.width), h = static_cast<std::uint32_t>(format_.height);
  const std::uint32_t image = ImageSize(format_.width, format_.height);
  const bool jpeg = format_.codec == kMotionJpeg;
  const std::uint32_t buffer = largest_ > 0 ? largest_ : image;
  const std::uint64_t indexBytes = 8 + 16ull * frames;
  const std::uint64_t riff = (end_ > kMoviData ? end_ : kMoviData) + indexBytes - 8;
  std::vector<std::uint8_t> b;
  PutCC(b, "RIFF");
  Put32(b, static_cast<std::uint32_t>(riff));
  PutCC(b, "AVI ");
  PutCC(b, "LIST");
  Put32(b, 210);
  PutCC(b, "hdrl");
  PutCC(b, "avih");
  Put32(b, 56);
  Put32(b, static_cast<std::uint32_t>(1000000 / (format_.rate > 0 ? format_.rate : 1)));
  Put32(b, buffer * static_cast<std::uint32_t>(format_.rate));
  Put32(b, 0);
  Put32(b, kHasIndex);
  Put32(b, frames);
  Put32(b, 0);
  Put32(b, 1);
  Put32(b, buffer);
  Put32(b, w);
  Put32(b, h);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  PutCC(b, "LIST");
  Put32(b, 4 + 64 + 48 + 18);
  PutCC(b, "strl");
  PutCC(b, "strh");
  Put32(b, 56);
  PutCC(b, "vids");
  Put32(b, jpeg ? CC("MJPG") : 0);
  Put32(b, 0);  // flags
  Put16(b, 0);  // priority
  Put16(b, 0);  // language
  Put32(b, 0);  // initial frames
  Put32(b, 1);  // scale
  Put32(b, static_cast<std::uint32_t>(format_.rate));
  Put32(b, 0);  // start
  Put32(b, frames);
  Put32(b, buffer);
  Put32(b, 0);  // quality
  Put32(b, 0);  // sample size
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, static_cast<std::uint16_t>(w));
  Put16(b, static_cast<std::uint16_t>(h));
  PutCC(b, "strf");
  Put32(b, 40);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);  // positive: bottom-up rows
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, jpeg ? CC("MJPG") : 0);
  Put32(b, image);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  PutCC(b, "strn");
  Put32(b, 10);
  const char name[10] = "Velto AVI";
  b.insert(b.end(), name, name + 10);
  PutCC(b, "LIST");
  Put32(b, static_cast<std::uint32_t>((end_ > kMoviData ? end_ : kMoviData) - kMoviFourcc));
  PutCC(b, "movi");
  return b;
}

bool AviWriter::Fail() {
  std::fclose(file_);
  file_ = nullptr;
  return false;
}

AviWriter::Status AviWriter::Open(const std::string& path, const Format& format) {
  Close();
  if (format.width <= 0 || format.height <= 0 || format.width > 0xFFFF || format.height > 0xFFFF || format.rate <= 0)
    return kCannotEncode;
  if (format.codec == kMotionJpeg && !QImageWriter::supportedImageFormats().contains("jpeg")) return kCannotEncode;
  format_ = format;
  index_.clear();
  last_.clear();
  largest_ = 0;
  end_ = kMoviData;
  file_ = std::fopen(path.c_str(), "w+b");
  if (!file_) return kCannotOpen;
  const std::vector<std::uint8_t> h = Headers();
  if (!WriteAt(0, h.data(), h.size())) {
    Fail();
    return kCannotOpen;
  }
  return kOk;
}

bool AviWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 && std::fwrite(data, 1, n, file_) == n;
}

bool AviWriter::Encode(const std::uint8_t* rgb, std::vector<std::uint8_t>& out) const {
  const int w = format_.width, h = format_.height;
  if (format_.codec == kMotionJpeg) {
    const QImage image(rgb, w, h, 3 * w, QImage::Format_RGB888);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(format_.quality);
    if (!writer.write(image)) return false;
    const QByteArray& bytes = buffer.data();
    out.assign(bytes.begin(), bytes.end());
    return !out.empty();
  }
  const std::size_t row = ((24 * static_cast<std::size_t>(w) + 31) / 32) * 4;
  out.assign(row * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = rgb + static_cast<std::size_t>(h - 1 - y) * 3 * static_cast<std::size_t>(w);
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * row;
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return true;
}

bool AviWriter::AppendChunk(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> chunk;
  PutCC(chunk, format_.codec == kMotionJpeg ? "00dc" : "00db");
  Put32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.insert(chunk.end(), data.begin(), data.end());
  if (chunk.size() % 2) chunk.push_back(0);
  if (!WriteAt(end_, chunk.data(), chunk.size())) return false;
  index_.push_back({static_cast<std::uint32_t>(end_ - kMoviFourcc), static_cast<std::uint32_t>(data.size())});
  end_ += chunk.size();
  if (data.size() > largest_) largest_ = static_cast<std::uint32_t>(data.size());
  return true;
}

AviWriter::Status AviWriter::WriteFrame(int position, const std::uint8_t* rgb) {
  if (!file_) return kNotOpen;
  const int count = GetFrameCount();
  if (position < count - 1 || position < 0) return kOutOfOrder;
  std::vector<std::uint8_t> data;
  if (!Encode(rgb, data)) return kCannotEncode;
  const bool replace = position == count - 1;
  // A gap repeats the last frame (the new one when there is none yet).
  const std::vector<std::uint8_t>& fill = last_.empty() ? data : last_;
  const std::uint64_t padded = data.size() + (data.size() % 2);
  const std::uint64_t lastPadded = last_.size() + (last_.size() % 2);
  const std::uint64_t fillPadded = fill.size() + (fill.size() % 2);
  // The size the file would have with this frame (and the copies that fill a gap) and its index.
  const std::uint64_t copies = replace ? 0 : static_cast<std::uint64_t>(position - count);
  const std::uint64_t base = replace ? end_ - 8 - lastPadded : end_;
  const std::uint64_t frames = replace ? index_.size() : index_.size() + copies + 1;
  const std::uint64_t total = base + copies * (8 + fillPadded) + 8 + padded + 8 + 16 * frames;
  if (total > sizeLimit_) return kLimitReached;
  if (replace) {
    index_.pop_back();
    end_ = base;
  }
  for (std::uint64_t i = 0; i < copies; ++i)
    if (!AppendChunk(fill)) return kWriteFailed;
  if (!AppendChunk(data)) return kWriteFailed;
  last_ = std::move(data);
  return kOk;
}

bool AviWriter::Close() {
  if (!file_) return true;
  std::vector<std::uint8_t> idx;
  PutCC(idx, "idx1");
  Put32(idx, static_cast<std::uint32_t>(16 * index_.size()));
  const char* id = format_.codec == kMotionJpeg ? "00dc" : "00db";
  for (const IndexEntry& e : index_) {
    PutCC(idx, id);
    Put32(idx, kKeyFrame);
    Put32(idx, e.offset);
    Put32(idx, e.size);
  }
  bool ok = WriteAt(end_, idx.data(), idx.size());
  const std::vector<std::uint8_t> h = Headers();
  ok = ok && WriteAt(0, h.data(), h.size()) && std::fflush(file_) == 0;
  // A replaced last frame may have left bytes past the new end.
  ok = ok && ftruncate(fileno(file_), static_cast<off_t>(end_ + idx.size())) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace velto::render
