// A reader of AVI files for tests, independent of the program's writer: it walks the RIFF chunks,
// checks every size and the idx1 index against the frames of the 'movi' list, and gives the stream's
// header values and the frames' bytes. Also ffprobe and ffmpeg (Debian's ffmpeg) as outside readers.
#pragma once

#include "platform/WinTypes.h"
#include "tests/support/TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velto::test {

inline std::uint32_t AviU32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// What the test's reader finds in an AVI file; `ok` false with `fault` when its structure is wrong.
struct AviFile {
  bool ok = false;
  std::string fault;
  std::uint32_t totalFrames = 0, streams = 0, width = 0, height = 0;
  std::string type, handler, name;
  std::uint32_t scale = 0, rate = 0, length = 0, compression = 0, bitCount = 0;
  std::vector<std::string> frames;  // the chunks' data in stream order
  std::vector<std::uint32_t> indexFlags;
};

inline AviFile ReadAviFile(const std::filesystem::path& path) {
  AviFile f;
  const std::string b = ReadFile(path);
  auto fail = [&](const std::string& why) {
    f.fault = why;
    return f;
  };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "AVI ") != 0) return fail("no RIFF AVI");
  if (AviU32(b, 4) + 8 != b.size()) return fail("RIFF size " + std::to_string(AviU32(b, 4)) + " in a file of " + std::to_string(b.size()));
  std::size_t moviFourcc = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> chunks;  // offset from 'movi', size
  // Walks the chunks of [from, to); lists are entered.
  std::function<bool(std::size_t, std::size_t)> walk = [&](std::size_t from, std::size_t to) -> bool {
    while (from + 8 <= to) {
      const std::string id = b.substr(from, 4);
      const std::uint32_t size = AviU32(b, from + 4);
      if (from + 8 + size > to) return false;
      const std::size_t data = from + 8;
      if (id == "LIST") {
        const std::string kind = b.substr(data, 4);
        if (kind == "movi") {
          moviFourcc = data;
          for (std::size_t c = data + 4; c + 8 <= data + size;) {
            const std::uint32_t n = AviU32(b, c + 4);
            chunks.emplace_back(static_cast<std::uint32_t>(c - moviFourcc), n);
            f.frames.push_back(b.substr(c + 8, n));
            c += 8 + n + (n % 2);
          }
        } else if (!walk(data + 4, data + size)) {
          return false;
        }
      } else if (id == "avih") {
        f.totalFrames = AviU32(b, data + 16);
        f.streams = AviU32(b, data + 24);
        f.width = AviU32(b, data + 32);
        f.height = AviU32(b, data + 36);
      } else if (id == "strh") {
        f.type = b.substr(data, 4);
        f.handler = b.substr(data + 4, 4);
        f.scale = AviU32(b, data + 20);
        f.rate = AviU32(b, data + 24);
        f.length = AviU32(b, data + 32);
      } else if (id == "strf") {
        f.bitCount = AviU32(b, data + 12) >> 16;
        f.compression = AviU32(b, data + 16);
      } else if (id == "strn") {
        f.name = b.substr(data, std::strlen(b.c_str() + data));
      } else if (id == "idx1") {
        if (size != 16 * chunks.size()) return false;
        for (std::size_t k = 0; k < chunks.size(); ++k) {
          const std::size_t e = data + 16 * k;
          if (AviU32(b, e + 8) != chunks[k].first || AviU32(b, e + 12) != chunks[k].second) return false;
          f.indexFlags.push_back(AviU32(b, e + 4));
        }
      }
      from = data + size + (size % 2);
    }
    return from == to;
  };
  if (!walk(12, b.size())) return fail("a chunk or the index does not fit");
  if (f.indexFlags.size() != f.frames.size()) return fail("no index entry for every frame");
  f.ok = true;
  return f;
}

// The pixel (x, y) from the top of an uncompressed 24-bit frame (bottom-up rows of B, G, R).
inline COLORREF FramePixel(const AviFile& f, int k, int x, int y) {
  const std::size_t row = ((24 * f.width + 31) / 32) * 4;
  const std::size_t i = (f.height - 1 - static_cast<std::size_t>(y)) * row + 3 * static_cast<std::size_t>(x);
  const std::string& d = f.frames.at(static_cast<std::size_t>(k));
  return RGB(static_cast<unsigned char>(d[i + 2]), static_cast<unsigned char>(d[i + 1]), static_cast<unsigned char>(d[i]));
}


// ffprobe's answer for the first video stream ("codec_name=...", "nb_read_frames=..." lines); empty when
// ffprobe is missing.
inline std::string Probe(const std::filesystem::path& file) {
  std::string out;
  const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 '" +
                          file.string() + "' 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) out += line;
    pclose(p);
  }
  return out;
}

inline bool HaveFfprobe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

// What ffmpeg says while decoding every frame (nothing for a sound file).
inline std::string DecodeErrors(const std::filesystem::path& file) {
  std::string out;
  const std::string cmd = "ffmpeg -nostdin -v error -i '" + file.string() + "' -f null - 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) out += line;
    pclose(p);
  }
  return out;
}


}  // namespace velto::test
