// A writer of RIFF AVI files (AVI 1.0 with an idx1 index) holding one video stream: every frame a key
// frame, either uncompressed (24-bit BI_RGB, bottom-up rows, chunks "00db") or Motion JPEG (one baseline
// JPEG per frame, FourCC "MJPG", chunks "00dc"). The stream is named "Velto AVI".
//
// Frames are written at positions (frame numbers) so that frame k is shown at k / rate seconds:
//   - a position past the next one fills the gap with copies of the last frame (a film keeps the time of
//     what it shows);
//   - the position of the last frame written replaces that frame;
//   - an earlier position is refused (kOutOfOrder) and writes nothing.
// The file never grows past the size limit (1 GiB by default; an AVI 1.0 file holds at most 2 GiB):
// a frame that would pass it is refused with kLimitReached and the file stays complete up to the frame
// before. Every write is checked; Close writes the index and the frame counts and may be called any
// number of times.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velto::render {

class AviWriter {
 public:
  enum Codec { kUncompressed = 0, kMotionJpeg = 1 };
  enum Status { kOk = 0, kNotOpen, kCannotOpen, kWriteFailed, kLimitReached, kOutOfOrder, kCannotEncode };
  struct Format {
    int width = 0, height = 0;
    int rate = 15;  // frames per second
    Codec codec = kUncompressed;
    int quality = 90;  // JPEG quality 1..100
  };
  static constexpr std::uint64_t kDefaultSizeLimit = 1ull << 30;

  AviWriter() = default;
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;
  ~AviWriter() { Close(); }

  // Creates (or empties) the file and writes the headers. kCannotOpen when the file cannot be written,
  // kCannotEncode for a format the codec cannot take (no size, or no JPEG encoder).
  Status Open(const std::string& path, const Format& format);
  // The picture: width × height pixels, top-down rows of R, G, B bytes.
  Status WriteFrame(int position, const std::uint8_t* rgb);
  // Completes the file (index, counts, sizes); false when that could not be written. Safe when nothing
  // is open.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  int GetFrameCount() const { return static_cast<int>(index_.size()); }
  void SetSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }
  // The bytes of one uncompressed frame (rows padded to four bytes).
  static std::uint32_t ImageSize(int width, int height) { return static_cast<std::uint32_t>(((24 * width + 31) / 32) * 4 * height); }

 private:
  struct IndexEntry {
    std::uint32_t offset, size;
  };
  bool Encode(const std::uint8_t* rgb, std::vector<std::uint8_t>& out) const;
  std::vector<std::uint8_t> Headers() const;
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);
  bool AppendChunk(const std::vector<std::uint8_t>& data);
  bool Fail();

  std::FILE* file_ = nullptr;
  Format format_;
  std::uint64_t sizeLimit_ = kDefaultSizeLimit;
  std::uint64_t end_ = 0;  // the end of the movi data
  std::uint32_t largest_ = 0;
  std::vector<IndexEntry> index_;
  std::vector<std::uint8_t> last_;  // the last frame's data
};

}  // namespace velto::render
